// The incremental highlighter under a script of edits, partial highlights on tight budgets
// and token requests, against the states of a plain run over the current text: tokens
// reported exact must be the tokens of that run, and after a full highlight every line's
// state and tokens must equal those of a fresh highlighter on the final text.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/fuzz_input.h"
#include "common/languages.h"
#include "editor/document/snapshot.h"
#include "editor/syntax/highlighter.h"

namespace kestrava::fuzz {
namespace {

using syntax::Token;

// Moves on by one microsecond each time it is read, so budgets behave the same every run.
class tickingClock final : public Clock {
 public:
  TimePoint Now() const override { return TimePoint(std::chrono::microseconds(++reads_)); }

 private:
  mutable int64_t reads_ = 0;
};

editor::Snapshot snapshotOf(const std::string& text, uint64_t version, std::vector<int64_t> restarts) {
  editor::restartList r;
  if (!restarts.empty()) r = std::make_shared<const std::vector<int64_t>>(std::move(restarts));
  return editor::Snapshot(rope::New(text), version, editor::lineEnds{}, r);
}

// The start state of every line, tokenizing from the top as the highlighter defines it.
std::vector<uint64_t> plainStates(const syntax::Tokenizer& t, const editor::Snapshot& s) {
  std::vector<int64_t> restarts = s.Restarts();
  std::vector<uint64_t> states{0};
  std::vector<Token> scratch;
  for (int64_t i = 0; i + 1 < s.LineCount(); i++) {
    std::string line = s.Line(i);
    uint64_t st = states.back();
    if (int64_t(line.size()) <= syntax::maxHighlightedLine) {
      scratch.clear();
      st = t.Tokenize(line, st, scratch);
    }
    if (std::binary_search(restarts.begin(), restarts.end(), i + 1)) st = 0;
    states.push_back(st);
  }
  return states;
}

std::vector<Token> plainTokens(const syntax::Tokenizer& t, const std::string& line, uint64_t state) {
  std::vector<Token> toks;
  if (int64_t(line.size()) <= syntax::maxHighlightedLine) t.Tokenize(line, state, toks);
  return toks;
}

std::string editText(input& in) {
  std::string s(in.text(24));
  if (!s.empty() && in.byte() % 8 == 0) {
    std::string r;
    while (r.size() < 10010) r += s;
    s = r;
  }
  return s;
}

Duration budgetOf(input& in) {
  switch (in.byte() % 4) {
    case 0: return Duration::zero();
    case 1: return std::chrono::microseconds(in.in(1, 200));
    default: return std::chrono::hours(1);
  }
}

void run(input& in) {
  const auto& langs = fuzzLanguages();
  const syntax::Language& lang = *langs[in.byte() % langs.size()];
  std::string text(in.bytes(size_t(in.in(0, 1500))));
  std::vector<int64_t> restarts;
  for (int k = in.in(0, 3); k > 0; k--) restarts.push_back(in.in(0, 40));
  restarts = syntax::cleanRestarts(std::move(restarts));

  tickingClock clock;
  uint64_t version = 0;
  std::vector<uint64_t> states;  // of the plain run over the current text; empty until needed
  editor::Snapshot snap = snapshotOf(text, version, restarts);
  auto h = syntax::newTokenHighlighter(lang.Tokenizer, snap, clock);

  for (int step = 0; step < 24 && !in.empty(); step++) {
    switch (in.byte() % 3) {
      case 0: {  // one to three sorted, separate replacements in one edit
        std::vector<editor::Change> changes;
        std::string next;
        int64_t len = int64_t(text.size()), copied = 0, minStart = 0;
        for (int k = int(in.in(1, 3)); k > 0 && minStart <= len; k--) {
          int64_t a = in.in(minStart, len);
          int64_t b = in.in(a, std::min(len, a + 40));
          std::string ins = editText(in);
          next += text.substr(size_t(copied), size_t(a - copied));
          int64_t ns = int64_t(next.size());
          next += ins;
          changes.push_back({a, b, ns, ns + int64_t(ins.size())});
          copied = b;
          minStart = b + 1;  // at least one byte between replacements
        }
        next += text.substr(size_t(copied));
        editor::Snapshot now = snapshotOf(next, ++version, {});
        restarts = syntax::moveRestarts(restarts, changes, snap.Text(), now.Text());
        now = snapshotOf(next, version, restarts);
        h->Edit(snap, now, changes);
        snap = now;
        states.clear();
        text = std::move(next);
        break;
      }
      case 1: h->Highlight(in.in(0, snap.LineCount() + 1), budgetOf(in)); break;
      default: {  // tokens said to be exact are the plain run's
        int64_t line = in.in(0, snap.LineCount());
        std::string lt = snap.Line(line);
        std::vector<Token> toks{{7, syntax::TokenString}};
        bool exact = h->Tokens(line, lt, toks);
        FUZZ_CHECK(!toks.empty() && toks[0] == (Token{7, syntax::TokenString}));
        if (exact && line < snap.LineCount()) {
          if (states.empty()) states = plainStates(*lang.Tokenizer, snap);
          FUZZ_CHECK(h->stateOf(line) == states[size_t(line)]);
          std::vector<Token> want = plainTokens(*lang.Tokenizer, lt, states[size_t(line)]);
          FUZZ_CHECK(std::equal(toks.begin() + 1, toks.end(), want.begin(), want.end()));
        }
        break;
      }
    }
  }

  FUZZ_CHECK(h->Highlight(snap.LineCount(), std::chrono::hours(1)));
  auto fresh = syntax::newTokenHighlighter(lang.Tokenizer, snap, clock);
  FUZZ_CHECK(fresh->Highlight(snap.LineCount(), std::chrono::hours(1)));
  if (states.empty()) states = plainStates(*lang.Tokenizer, snap);
  FUZZ_CHECK(h->frontier() == snap.LineCount() && fresh->frontier() == snap.LineCount());
  for (int64_t i = 0; i < snap.LineCount(); i++) {
    FUZZ_CHECK(h->stateOf(i) == states[size_t(i)]);
    FUZZ_CHECK(fresh->stateOf(i) == states[size_t(i)]);
    std::string lt = snap.Line(i);
    std::vector<Token> a, b;
    FUZZ_CHECK(h->Tokens(i, lt, a) && fresh->Tokens(i, lt, b));
    FUZZ_CHECK(a == b);
  }
}

}  // namespace
}  // namespace kestrava::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrava::fuzz::input in(data, size);
  kestrava::fuzz::run(in);
  return 0;
}
