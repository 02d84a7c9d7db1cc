// Invariants that every tokenizer keeps, over every language of the table: any bytes give
// a list that covers the line with strictly increasing ends and kinds in range, and the
// result depends only on (line, state), so resuming anywhere with the carried state gives
// the tokens of a run from the start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "editor/syntax/language.h"
#include "editor/syntax/token_test_util.h"
#include "base/test_paths.h"

namespace kestrava::syntax {
namespace {

struct Subject {
  std::string name;
  const Tokenizer* tok;
};

std::vector<Subject> subjects() {
  std::vector<Subject> out;
  for (const Language* l : Languages())
    if (l->Tokenizer) out.push_back({l->Name, l->Tokenizer.get()});
  // Template languages composed over another host.
  for (const char* path : {"a.js.erb", "site.yaml.j2", "x.txt.erb"})
    if (const Language* l = LanguageFor(path); l && l->Tokenizer) out.push_back({path, l->Tokenizer.get()});
  return out;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  std::istringstream in(text);
  while (std::getline(in, cur)) lines.push_back(cur);
  return lines;
}

// Bytes that open, close or escape something in one language or another, with letters,
// digits, multi-byte and invalid UTF-8 mixed in.
std::string randomLine(std::mt19937& rng, size_t maxLen) {
  static const std::vector<std::string> pieces = {
      "/*",      "*/",     "//",    "#",        "--",
      "<!--",    "-->",    "\"",    "'",        "`",
      "\"\"\"",  "'''",    "${",    "{",        "}",
      "(",       ")",      "[",     "]",        "<",
      ">",       "</",     "/>",    "<%",       "%>",
      "<%=",     "<%#",    "{{",    "}}",       "{%",
      "%}",      "{#",     "#}",    "```",      "~~~",
      "\\",      "$",      "@",     "&",        ";",
      ":",       "::",     "=",     "==",       "<<",
      "<<EOT",   "EOT",    "-",     "+",        "*",
      "_",       "~",      "|",     ".",        ",",
      " ",       "\t",     "\r",    "x",        "if",
      "func",    "script", "style", "<script>", "</script>",
      "<style>", "Abc",    "0x1f",  "1e+5",     ".5",
      "é",       "中文",   "\xff",  "\xe4\xb8", std::string(1, '\0'),
      "r\"",     "f'",     "@@",    "+++",      "[x] ",
      "# ",      "1. "};
  std::string s;
  size_t len = rng() % (maxLen + 1);
  while (s.size() < len) {
    if (rng() % 4 == 0)
      s.push_back(char(rng() % 256));
    else
      s += pieces[rng() % pieces.size()];
  }
  return s;
}

// Tokenizes lines from state 0 and returns every line's start state and tokens.
std::pair<std::vector<uint64_t>, std::vector<std::vector<Token>>> runAll(
    const Tokenizer& t, const std::vector<std::string>& lines) {
  std::vector<uint64_t> states{0};
  std::vector<std::vector<Token>> toks;
  std::vector<Token> scratch;
  for (const auto& l : lines) {
    scratch.clear();  // reused storage, as the highlighter does
    states.push_back(t.Tokenize(l, states.back(), scratch));
    toks.push_back(scratch);
  }
  return {states, toks};
}

// Checks coverage of every line and that resuming at any line matches the full run, with
// the resumed tokens appended after tokens that are already in the list.
void checkDocument(const Subject& s, const std::vector<std::string>& lines) {
  auto [states, toks] = runAll(*s.tok, lines);
  for (size_t i = 0; i < lines.size(); i++) {
    ASSERT_TRUE(testing::covers(lines[i], toks[i])) << s.name << " line " << i << ": " << lines[i];
    std::vector<Token> again{{999, TokenKeyword}, {1000, TokenPlain}};
    uint64_t st = s.tok->Tokenize(lines[i], states[i], again);
    ASSERT_EQ(st, states[i + 1]) << s.name << " line " << i;
    ASSERT_EQ(std::vector<Token>(again.begin() + 2, again.end()), toks[i]) << s.name << " line " << i;
  }
}

TEST(TokenizerInvariants, CoversTheTable) { EXPECT_GE(subjects().size(), 40u); }

TEST(TokenizerInvariants, RandomDocuments) {
  for (const Subject& s : subjects()) {
    std::mt19937 rng(std::hash<std::string>{}(s.name) & 0xFFFF);
    for (int doc = 0; doc < 30; doc++) {
      std::vector<std::string> lines;
      for (int i = 0; i < 12; i++) lines.push_back(randomLine(rng, 80));
      checkDocument(s, lines);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(TokenizerInvariants, ArbitraryStartStates) {
  std::mt19937_64 rng(11);
  for (const Subject& s : subjects()) {
    for (int i = 0; i < 200; i++) {
      uint64_t st = rng();
      if (i % 3 == 0) st &= 0xFFFF;
      std::mt19937 lineRng{uint32_t(st)};
      std::string line = randomLine(lineRng, 60);
      std::vector<Token> toks;
      s.tok->Tokenize(line, st, toks);
      ASSERT_TRUE(testing::covers(line, toks)) << s.name << " state " << st << ": " << line;
    }
  }
}

TEST(TokenizerInvariants, LongAndDeeplyNestedLines) {
  std::mt19937 rng(5);
  std::string noise;
  while (noise.size() < 20000) noise += randomLine(rng, 200);
  auto repeat = [](std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
  };
  std::vector<std::string> lines = {noise,
                                    repeat("{", 3000) + repeat("}", 3000),
                                    repeat("/*", 2000),
                                    "`" + repeat("${`", 300),
                                    repeat("<a ", 1000),
                                    repeat("(", 5000),
                                    repeat("{{", 500) + repeat("<%", 500),
                                    repeat("\\", 4001),
                                    repeat("é", 5000),
                                    std::string(10000, '\xff')};
  for (const Subject& s : subjects()) {
    checkDocument(s, lines);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(TokenizerInvariants, RealFiles) {
  int files = 0;
  for (const char* dir : {"languages", "tokens"}) {
    std::filesystem::path root = std::filesystem::path(KESTRAVA_TESTDATA) / dir;
    if (!std::filesystem::exists(root)) continue;
    for (const auto& e : std::filesystem::directory_iterator(root)) {
      const Language* lang = LanguageFor(e.path().filename().string());
      if (lang == nullptr || !lang->Tokenizer) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      checkDocument({e.path().filename().string(), lang->Tokenizer.get()}, splitLines(text.str()));
      files++;
    }
  }
  EXPECT_GE(files, 9);
}

}  // namespace
}  // namespace kestrava::syntax
