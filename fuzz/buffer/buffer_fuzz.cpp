// A buffer loaded from any bytes writes them back byte for byte, with the dominant line
// ending reported; an edit script then changes the text as a plain model of the edit rules
// says, every written state reads back to the same lines, and undoing every step restores
// each earlier state exactly (the loaded bytes last), as redoing restores the later ones.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/fuzz_input.h"
#include "editor/document/buffer.h"

namespace kestrava::fuzz {
namespace {

// The text with "\n" breaks only, and one code per break: 'n' LF, 'c' CRLF, 'r' CR.
std::pair<std::string, std::string> splitEnds(std::string_view s) {
  std::string text, codes;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '\n') {
      text += '\n';
      codes += 'n';
    } else if (s[i] == '\r') {
      text += '\n';
      bool crlf = i + 1 < s.size() && s[i + 1] == '\n';
      codes += crlf ? 'c' : 'r';
      if (crlf) i++;
    } else {
      text += s[i];
    }
  }
  return {text, codes};
}

// The break form most breaks have; on a tie the first break's, else LF, CRLF, CR in order.
std::string dominant(const std::string& codes) {
  char held = codes.empty() ? 'n' : codes[0];
  auto count = [&](char c) { return std::count(codes.begin(), codes.end(), c); };
  for (char c : {'n', 'c', 'r'})
    if (count(c) > count(held)) held = c;
  return held == 'c' ? "\r\n" : held == 'r' ? "\r" : "\n";
}

std::string written(const editor::Buffer& b) {
  std::string out;
  auto res = b.WriteTo([&](std::string_view p) -> rope::WriteResult {
    out += p;
    return {int64_t(p.size())};
  });
  FUZZ_CHECK(res.err.has_value() && res.n == int64_t(out.size()));
  return out;
}

// The text after an edit list: sorted by start when out of order, clamped, an overlap
// starting where the previous edit ended, a reversed range inserting at its start.
std::string applyModel(const std::string& text, std::vector<editor::Edit> edits) {
  std::stable_sort(edits.begin(), edits.end(),
                   [](const auto& a, const auto& b) { return a.Start < b.Start; });
  const int64_t len = int64_t(text.size());
  std::string out;
  int64_t prevEnd = 0;
  for (const auto& e : edits) {
    int64_t start = std::max(std::min(e.Start, len), prevEnd);
    int64_t end = std::max(start, std::min(e.End, len));
    out += text.substr(size_t(prevEnd), size_t(start - prevEnd));
    out += splitEnds(e.Text).first;
    prevEnd = end;
  }
  out += text.substr(size_t(prevEnd));
  return out;
}

struct state {
  std::string text;
  std::string bytes;
};

void checkState(const editor::Buffer& b, const state& want) {
  FUZZ_CHECK(b.String() == want.text);
  FUZZ_CHECK(written(b) == want.bytes);
}

// What a buffer writes reads back as the same lines and writes the same bytes again.
void checkReadBack(const state& s) {
  auto again = editor::NewBuffer(s.bytes);
  FUZZ_CHECK(again->String() == s.text);
  FUZZ_CHECK(written(*again) == s.bytes);
  FUZZ_CHECK(again->LineEnding() == dominant(splitEnds(s.bytes).second));
}

std::string editText(input& in) {
  static const char* pieces[] = {"\n", "\r\n", "\r", "\r\r\n", "x", "\xe4\xb8\xad", "\n\n"};
  std::string s;
  for (int k = int(in.in(0, 6)); k > 0; k--) {
    uint8_t c = in.byte();
    if (c < 128)
      s += pieces[c % 7];
    else
      s += char(c);
  }
  return s;
}

void run(input& in) {
  std::string loaded(in.bytes(size_t(in.in(0, 600))));
  auto buf = editor::NewBuffer(loaded);
  std::vector<state> states{{splitEnds(loaded).first, loaded}};
  checkState(*buf, states[0]);
  FUZZ_CHECK(buf->LineEnding() == dominant(splitEnds(loaded).second));
  FUZZ_CHECK(buf->Snapshot().Version() == 0);

  for (int step = 0; step < 16 && !in.empty(); step++) {
    const std::string& text = states.back().text;
    int64_t len = int64_t(text.size());
    std::vector<editor::Edit> edits;
    for (int k = int(in.in(1, 3)); k > 0; k--) {
      int64_t a = in.in(-2, len + 2), b = in.in(0, 3) == 0 ? in.in(-2, len + 2) : a + in.in(0, 12);
      edits.push_back({a, b, editText(in)});
    }
    uint64_t before = buf->Snapshot().Version();
    buf->Edit(edits);
    std::string want = applyModel(text, edits);
    FUZZ_CHECK(buf->String() == want);
    if (buf->Snapshot().Version() == before) {
      FUZZ_CHECK(want == text);  // nothing changed, nothing recorded
      checkState(*buf, states.back());
      continue;
    }
    FUZZ_CHECK(buf->Snapshot().Version() == before + 1);
    states.push_back({want, written(*buf)});
    checkReadBack(states.back());
    FUZZ_CHECK(buf->LineEnding() == dominant(splitEnds(states.back().bytes).second));
  }

  for (size_t i = states.size() - 1; i > 0; i--) {
    FUZZ_CHECK(buf->Undo());
    checkState(*buf, states[i - 1]);
  }
  FUZZ_CHECK(!buf->Undo());
  FUZZ_CHECK(written(*buf) == loaded);
  for (size_t i = 1; i < states.size(); i++) {
    FUZZ_CHECK(buf->Redo());
    checkState(*buf, states[i]);
  }
  FUZZ_CHECK(!buf->Redo());
}

}  // namespace
}  // namespace kestrava::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrava::fuzz::input in(data, size);
  kestrava::fuzz::run(in);
  return 0;
}
