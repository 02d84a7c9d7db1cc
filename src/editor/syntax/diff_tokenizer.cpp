/*
 * Labels a diff line by how it begins: file headers first, then hunk marks, then the first
 * character. The order matters because "+++" and "---" also start with the marks for added and
 * removed lines.
 */
#include "editor/syntax/diff_tokenizer.h"

namespace kestrava::syntax {

namespace {

bool isFileHeader(std::string_view line) {
  for (std::string_view p : {"+++", "---", "diff ", "index ", "new file", "deleted file", "similarity",
                             "rename ", "old mode", "new mode"})
    if (line.starts_with(p)) return true;
  return false;
}

TokenKind lineKind(char first) {
  switch (first) {
    case '+':
    case '>': return TokenInserted;
    case '-':
    case '<': return TokenDeleted;
    case '\\': return TokenComment;
    default: return TokenPlain;
  }
}

}  // namespace

uint64_t tokenizeDiff(std::string_view line, uint64_t, std::vector<Token>& toks) {
  int64_t n = int64_t(line.size());
  if (n == 0) return 0;
  if (isFileHeader(line)) {
    toks.push_back({n, TokenMeta});
  } else if (line.starts_with("@@")) {
    // Searching from 2 keeps the opening mark from matching itself, so "@@@" has no second mark.
    size_t second = line.find("@@", 2);
    if (second == std::string_view::npos) {
      toks.push_back({n, TokenKeyword});
    } else {
      int64_t e = int64_t(second + 2);
      toks.push_back({e, TokenKeyword});
      // A line that ends at the second mark gets no empty token.
      if (e < n) toks.push_back({n, TokenFunction});
    }
  } else {
    toks.push_back({n, lineKind(line[0])});
  }
  return 0;
}

}  // namespace kestrava::syntax
