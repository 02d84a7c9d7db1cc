/*
 * Tests the snippet parser and the tab-stop sessions with Google Test. The parser runs over tables
 * of accepted and refused texts, random texts, very large ones and a file of snippets with their
 * expected fields. The session tests start from a hand-made session and then drive real editors:
 * keys pressed at the occurrences must change the text as plain selections would, and leaving the
 * fields must end the run.
 */
#include "editor/core/snippet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "editor/core/editor.h"
#include "editor/core/snippet_session.h"
#include "editor/core/typing.h"
#include "editor/document/line_endings.h"
#include "base/test_paths.h"

namespace kestrava::editor {

// Google Test finds this by argument-dependent lookup, so it must stay in the namespace of
// snippetField and outside the unnamed one.
void PrintTo(const snippetField& f, std::ostream* os) {
  *os << "{" << f.id << ", " << f.start << ", " << f.end << "}";
}

namespace {

using fields = std::vector<snippetField>;

TEST(ParseSnippet, Accepted) {
  struct Case {
    std::string in;
    std::string text;
    fields want;
    std::vector<int> stops;
  };
  // Placeholder texts are collected before the result is built, so in "${1}x${1:y}" the earlier
  // mirror is filled too and gives "yxy". The final stop is added at the end of the text when the
  // snippet has none, and two fields equal in number and range count once, as in "$1$1".
  const Case cases[] = {
      {"a$1b${2:cd}e$0", "abcde", {{1, 1, 1}, {2, 2, 4}, {0, 5, 5}}, {1, 2, 0}},
      {"x", "x", {{0, 1, 1}}, {0}},
      {"", "", {{0, 0, 0}}, {0}},
      {"${1:foo} and $1", "foo and foo", {{1, 0, 3}, {1, 8, 11}, {0, 11, 11}}, {1, 0}},
      {"${1:a} $1 ${1:a}", "a a a", {{1, 0, 1}, {1, 2, 3}, {1, 4, 5}, {0, 5, 5}}, {1, 0}},
      {"$10", "", {{10, 0, 0}, {0, 0, 0}}, {10, 0}},
      {"$010", "", {{10, 0, 0}, {0, 0, 0}}, {10, 0}},
      {"$2$1", "", {{2, 0, 0}, {1, 0, 0}, {0, 0, 0}}, {1, 2, 0}},
      {"$1$1", "", {{1, 0, 0}, {0, 0, 0}}, {1, 0}},
      {"${1:}", "", {{1, 0, 0}, {0, 0, 0}}, {1, 0}},
      {"${1}", "", {{1, 0, 0}, {0, 0, 0}}, {1, 0}},
      {"${1}x${1:y}", "yxy", {{1, 0, 1}, {1, 2, 3}, {0, 3, 3}}, {1, 0}},
      {"$ x", "$ x", {{0, 3, 3}}, {0}},
      {"cost: 5$", "cost: 5$", {{0, 8, 8}}, {0}},
      {"\\$1", "$1", {{0, 2, 2}}, {0}},
      {"\\n", "\\n", {{0, 2, 2}}, {0}},
      {"${1:a\\}b}", "a}b", {{1, 0, 3}, {0, 3, 3}}, {1, 0}},
      {"T{$0\\}", "T{}", {{0, 2, 2}}, {0}},
      {"a}b", "a}b", {{0, 3, 3}}, {0}},
      {"${2147483647:x}", "x", {{2147483647, 0, 1}, {0, 1, 1}}, {2147483647, 0}},
      {"a\r\nb\r${1:c}", "a\nb\nc", {{1, 4, 5}, {0, 5, 5}}, {1, 0}},
      {"Printf(${1:format string}, ${2:a ...any})",
       "Printf(format string, a ...any)",
       {{1, 7, 20}, {2, 22, 30}, {0, 31, 31}},
       {1, 2, 0}},
  };
  for (const Case& c : cases) {
    Result<Snippet> s = ParseSnippet(c.in);
    ASSERT_TRUE(s) << c.in << ": " << s.error().Text();
    EXPECT_EQ(s->Text(), c.text) << c.in;
    EXPECT_EQ(s->fields, c.want) << c.in;
    EXPECT_EQ(s->stops, c.stops) << c.in;
  }
}

TEST(ParseSnippet, Refused) {
  struct Case {
    std::string in;
    int at;  // -1: not UTF-8
  };
  // The byte is that of the "$" of the refused field. In "${1:a}${1:b}" the first field takes
  // bytes 0 to 5, so the clash is reported at 6; in "${1:a$2}" the nested "$" at 5 is named, not
  // the outer one. The run of nines checks that a number stops growing once it is past the limit,
  // before it could overflow.
  const Case cases[] = {
      {"${1:a}${1:b}", 6},
      {"${1:}x${1:y}", 6},
      {"$x", 0},
      {"${x}", 0},
      {"${name:default}", 0},
      {"${1:a$2}", 5},
      {"${1|a,b|}", 0},
      {"${1", 0},
      {"${1:abc", 0},
      {"ab$_x", 2},
      {"${}", 0},
      {"${1/a/b/}", 0},
      {"$2147483648", 0},
      {"x$" + std::string(30, '9'), 1},
      {"a\r\nb\r\n${1:a}${1:b}", 10},  // CR LF counts as one byte
      {"ok\xff", -1},
      {"\xc3", -1},
  };
  for (const Case& c : cases) {
    Result<Snippet> s = ParseSnippet(c.in);
    ASSERT_FALSE(s) << c.in;
    std::string want = c.at < 0 ? "editor: snippet is not UTF-8"
                                : "editor: unsupported or invalid snippet at byte " + std::to_string(c.at);
    EXPECT_EQ(s.error().Text(), want) << c.in;
  }
}

// Random snippets from the grammar, then mutated: the parser never crashes, a result is
// always well formed, and a refusal names a "$" of the normalised text.
TEST(ParseSnippet, GeneratedTexts) {
  std::mt19937 rng(5);
  // Some atoms are only parts, so that neighbours join into new fields: "${12:", "a" and "}" in a
  // row make a whole placeholder, and a lone backslash can escape what follows it.
  const std::vector<std::string> atoms = {"a",       "é",
                                          "中",      "$1",
                                          "$0",      "${2:x}",
                                          "${1:y}",  "${3}",
                                          "\\$",     "\\}",
                                          "\\\\",    "}",
                                          "{",       "$",
                                          "$v",      "${v}",
                                          "${1|a|}", "${1:a$2}",
                                          "\r\n",    "\r",
                                          "\n",      "$99999999999999999999999999999",
                                          "${12:",   "\\",
                                          " "};
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    for (int k = 0, n = 1 + int(rng() % 8); k < n; ++k) s += atoms[rng() % atoms.size()];
    if (rng() % 8 == 0) s[rng() % s.size()] = char(rng() % 256);  // may break UTF-8
    Result<Snippet> r = ParseSnippet(s);
    if (!r) {
      const std::string& msg = r.error().Text();
      if (msg == "editor: snippet is not UTF-8") {
        ASSERT_FALSE(utf8::Valid(s)) << s;
        continue;
      }
      const std::string prefix = "editor: unsupported or invalid snippet at byte ";
      ASSERT_EQ(msg.rfind(prefix, 0), 0u) << msg;
      size_t at = std::stoul(msg.substr(prefix.size()));
      std::string norm = readEnds(s).first;
      // Offsets count in the text with its line breaks normalised, so they are looked up there and
      // not in s. The range check comes first because the next line indexes with the offset.
      ASSERT_LT(at, norm.size()) << s;
      ASSERT_EQ(norm[at], '$') << s;
      continue;
    }
    ASSERT_TRUE(utf8::Valid(r->text)) << s;
    for (const snippetField& f : r->fields) {
      ASSERT_LE(0, f.start);
      ASSERT_LE(f.start, f.end);
      ASSERT_LE(f.end, int64_t(r->text.size())) << s;
    }
    ASSERT_FALSE(r->stops.empty());
    ASSERT_EQ(r->stops.back(), 0);
    ASSERT_TRUE(std::is_sorted(r->stops.begin(), r->stops.end() - 1));
  }
}

// Servers are outside input: many fields parse in one pass, and mirrors of a long placeholder
// cannot make the text explode.
TEST(ParseSnippet, LargeSnippets) {
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "a$1";
  Result<Snippet> r = ParseSnippet(many);
  ASSERT_TRUE(r);
  // One field for each of the 100000 "$1", none dropped as a repeat because an "a" separates each
  // from the one before, plus the final stop that the parser adds.
  EXPECT_EQ(r->fields.size(), 100001u);
  EXPECT_EQ(r->fields[99999], (snippetField{1, 100000, 100000, 0}));

  // No stop here has text, so all 100000 occurrences sit at offset 0 and share one start; this
  // loads the set that finds repeats as heavily as the snippet allows.
  std::string sameSpot;
  for (int i = 1; i <= 50000; ++i) sameSpot += "$" + std::to_string(i) + "$" + std::to_string(i);
  r = ParseSnippet(sameSpot);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->fields.size(), 50001u);  // each repeat at the same spot is one field
  EXPECT_EQ(r->stops.size(), 50001u);

  const std::string placeholder = "${1:" + std::string(1 << 20, 'x') + "}";
  std::string mirrors = placeholder;
  for (int i = 0; i < 4; ++i) mirrors += "$1";
  r = ParseSnippet(mirrors);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text.size(), 5u << 20);
  for (int i = 0; i < 1000; ++i) mirrors += "$1";  // a gigabyte of text
  // The limit is 16 MiB plus the snippet's own length of 1 MiB and about 2 KB, so 17 copies of the
  // placeholder fit and the eighteenth, which is the seventeenth mirror, is refused.
  r = ParseSnippet(mirrors);
  ASSERT_FALSE(r);
  const std::string prefix = "editor: unsupported or invalid snippet at byte ";
  ASSERT_EQ(r.error().Text().rfind(prefix, 0), 0u);
  const size_t at = std::stoul(r.error().Text().substr(prefix.size()));
  EXPECT_GT(at, placeholder.size());
  EXPECT_EQ(mirrors[at], '$');
}

// Snippets that gopls sent for completions, each with the text and fields that an independent
// reading of the grammar gives (testdata/lsp_snippets.txt, made by testdata/collect_snippets.py).
TEST(ParseSnippet, LanguageServerSnippets) {
  // KESTRAVA_SNIPPETS names a freshly collected file (the live test against gopls).
  const char* fresh = std::getenv("KESTRAVA_SNIPPETS");
  const std::string path = fresh ? fresh : std::string(KESTRAVA_TESTDATA) + "/lsp_snippets.txt";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // snippet <TAB> text <TAB> fields as "id:start:end,..." or "error:N"
    std::vector<std::string> cols;
    std::stringstream ss(line);
    // The columns are split before unescaping, so an escaped tab inside a text does not cut it. A
    // line that ends in a tab would yield no last column, but the third one has no need to be
    // empty: a parsed snippet has at least its final stop.
    for (std::string col; std::getline(ss, col, '\t');) cols.push_back(col);
    ASSERT_EQ(cols.size(), 3u) << line;
    auto unescape = [](const std::string& t) {
      std::string out;
      for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\\' && i + 1 < t.size()) {
          char c = t[++i];
          out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c);
        } else {
          out.push_back(t[i]);
        }
      }
      return out;
    };
    const std::string snippet = unescape(cols[0]);
    Result<Snippet> r = ParseSnippet(snippet);
    if (cols[2].rfind("error:", 0) == 0) {
      ASSERT_FALSE(r) << snippet;
      EXPECT_EQ(r.error().Text(), "editor: unsupported or invalid snippet at byte " + cols[2].substr(6));
      ++n;
      continue;
    }
    ASSERT_TRUE(r) << snippet << ": " << r.error().Text();
    EXPECT_EQ(r->text, unescape(cols[1])) << snippet;
    std::string got;
    for (const snippetField& f : r->fields) {
      if (!got.empty()) got += ',';
      got += std::to_string(f.id) + ":" + std::to_string(f.start) + ":" + std::to_string(f.end);
    }
    EXPECT_EQ(got, cols[2]) << snippet;
    ++n;
  }
  // Keeps the test from passing on a file that is empty or holds only comments.
  EXPECT_GE(n, 20);
}

}  // namespace
}  // namespace kestrava::editor

namespace kestrava::editor {
namespace {

// A session over "ab-ab": stop 1 at both "ab", stop 2 after the dash, the final stop at the end.
snippetSession twoSites() {
  // Stop 2 at offset 3 comes before the second occurrence of stop 1, which starts there as well
  // but belongs to site 1; the list goes site by site.
  snippetSession s;
  s.fields = {{1, 0, 2, 0}, {2, 3, 3, 0}, {1, 3, 5, 1}, {0, 5, 5, 1}};
  s.stops = {1, 2, 0};
  s.primarySite = 1;
  return s;
}

TEST(SnippetSession, ContainsAndAccepts) {
  const snippetSession s = twoSites();
  EXPECT_TRUE(s.contains({{0, 2, -1, 1}, {3, 5, -1, 2}}));
  // Carets need not cover a field, only sit equally deep in each: 1 - 0 and 4 - 3 are both 1,
  // while 5 - 3 in the next case is 2.
  EXPECT_TRUE(s.contains({{1, 1, -1, 1}, {4, 4, -1, 2}}));
  EXPECT_FALSE(s.contains({{1, 1, -1, 1}, {5, 5, -1, 2}}));  // not alike
  EXPECT_FALSE(s.contains({{1, 1, -1, 1}}));                 // one occurrence alone
  EXPECT_FALSE(s.contains({{0, 3, -1, 1}, {3, 6, -1, 2}}));  // beyond the field
  EXPECT_TRUE(s.accepts({{0, 2, "xy"}, {3, 5, "xy"}}));
  EXPECT_FALSE(s.accepts({{0, 2, "xy"}, {3, 5, "xz"}}));
  EXPECT_FALSE(s.accepts({{0, 2, "xy"}}));
}

TEST(SnippetSession, MovedFollowsOnlyItsOwnEdits) {
  snippetSession s = twoSites();
  // "ab" replaced by "xyz" at both occurrences.
  const changeList both{{0, 2, 0, 3, 0, 0, 0, 0}, {3, 5, 4, 7, 0, 0, 0, 0}};
  EXPECT_FALSE(s.moved(both));  // not marked as accepted here
  s = twoSites();
  s.local = true;
  // Each replacement grows its field by 1 and pushes what follows: stop 2 goes from 3 to 4, the
  // second occurrence from 3..5 to 4..7 and the final stop from 5 to 7.
  ASSERT_TRUE(s.moved(both));
  EXPECT_EQ(s.fields, (std::vector<snippetField>{{1, 0, 3, 0}, {2, 4, 4, 0}, {1, 4, 7, 1}, {0, 7, 7, 1}}));
  // moved() clears the mark on each call, so it is set again; otherwise the refusal would come
  // from the missing mark and not from the number of changes.
  s.local = true;
  EXPECT_FALSE(s.moved({{0, 2, 0, 3, 0, 0, 0, 0}}));  // one change for two occurrences
}

TEST(SnippetSession, TabStepsAndTheFinalStopEndsIt) {
  Editor e;
  e.init(NewBuffer("ab-ab"), nullptr, {});
  e.snippet = std::make_shared<snippetSession>(twoSites());
  e.setSels(sessionSelections(e, *e.snippet), 0);
  ASSERT_TRUE(e.snippet);
  EXPECT_EQ(e.sels.size(), 2u);
  EXPECT_EQ(e.sels[e.primary()].head, 5);  // the primary site's occurrence
  EXPECT_TRUE(stepSnippet(e, true));       // Shift+Tab at the first stop reselects it
  EXPECT_EQ(e.snippet->at, 0u);
  EXPECT_TRUE(stepSnippet(e, false));
  // Stop 2 occurs only at site 0 while the primary site is 1, so no selection gets a second id
  // here. The expected id is copied from the result because ids are handed out fresh.
  EXPECT_EQ(e.sels, (std::vector<sel>{{3, 3, -1, e.sels[0].id}}));
  EXPECT_TRUE(stepSnippet(e, false));  // the final stop
  // The index is now 2 of three stops, so no later one is left and stepSnippet does not put the
  // session back.
  EXPECT_FALSE(e.snippet);
  EXPECT_EQ(e.sels[0].head, 5);
  EXPECT_FALSE(stepSnippet(e, false));
  // A caret put into one occurrence alone ends a session.
  e.snippet = std::make_shared<snippetSession>(twoSites());
  e.setSels({e.newSel(1, 1)}, 0);
  EXPECT_FALSE(e.snippet);
}

// The keys a session sees, each as the typing pipeline runs it.
struct key {
  const char* name;
  std::function<bool(Editor&)> run;
};

// The last entry first empties the selected placeholder, so its second backspace finds an empty
// field and has to delete outside it, which the session cannot accept as its own edit.
const key keys[] = {
    {"type", [](Editor& e) { return insert(e, "pq"); }},
    {"backspace", [](Editor& e) { return backspace(e); }},
    {"paste", [](Editor& e) { return paste(e, "zz"); }},
    {"backspace twice", [](Editor& e) { return backspace(e) && backspace(e); }},
};

// An editor on k lines "a", a caret at the end of each.
std::shared_ptr<Buffer> linesOfA(int k, Editor& e) {
  std::string text;
  for (int i = 0; i < k; ++i) text += i + 1 < k ? "a\n" : "a";
  std::shared_ptr<Buffer> b = NewBuffer(text);
  e.init(b, nullptr, {});
  std::vector<sel> carets;
  for (int i = 0; i < k; ++i) {
    int64_t end = e.view.text.LineEnd(i);
    carets.push_back(e.newSel(end, end));
  }
  e.setSels(carets, 0);
  return b;
}

TEST(SnippetSession, KeysAtEveryOccurrenceMatchPlainCarets) {
  // Gives "(xy, xy)" with stop 1 at 1..3 and 5..7 and the final stop at 8, relative to each site.
  const Snippet snippet = *ParseSnippet("(${1:xy}, $1)$0");
  for (int k : {1, 2, 3}) {
    for (const key& first : keys) {
      for (const key& second : keys) {
        Editor inSession;
        linesOfA(k, inSession);
        std::vector<Edit> at;
        for (const sel& s : inSession.sels) at.push_back({s.head, s.head, ""});
        ASSERT_TRUE(insertSnippet(inSession, snippet, at));
        ASSERT_TRUE(inSession.snippet);
        ASSERT_EQ(inSession.sels.size(), size_t(2 * k));
        // the same text with plain selections on the same ranges and no session
        Editor plain;
        plain.init(NewBuffer(inSession.view.text.String()), nullptr, {});
        std::vector<sel> same;
        for (const sel& s : inSession.sels) same.push_back(plain.newSel(s.anchor, s.head));
        plain.setSels(same, 0);
        for (const key* step : {&first, &second}) {
          step->run(inSession);
          step->run(plain);
          // Compared after each key, so a difference points at the step that caused it.
          EXPECT_EQ(inSession.view.text.String(), plain.view.text.String())
              << k << " sites, " << first.name << " then " << second.name;
        }
      }
    }
  }
}

TEST(SnippetSession, EndsWhenLeftOrEditedElsewhere) {
  const Snippet snippet = *ParseSnippet("(${1:xy}, $1)$0");
  struct Case {
    const char* name;
    std::function<void(Editor&, Buffer&)> act;
  };
  const Case cases[] = {
      {"undo", [](Editor& e, Buffer&) { undo(e, false); }},
      {"one occurrence selected alone", [](Editor& e, Buffer&) { e.setSels({e.newSel(2, 2)}, 0); }},
      {"an edit by another editor of the buffer",
       [](Editor& e, Buffer& b) {
         // This edit goes straight to the buffer and not through the editor's typing functions, so
         // it is not one the session has accepted; sync() then brings the editor up to date.
         b.Edit({{0, 0, "q"}});
         e.sync();
       }},
      {"typing outside the fields",
       [](Editor& e, Buffer&) {
         e.setSels({e.newSel(0, 0)}, 0);
         insert(e, "q");
       }},
  };
  for (const Case& c : cases) {
    Editor e;
    std::shared_ptr<Buffer> b = linesOfA(2, e);
    std::vector<Edit> at;
    for (const sel& s : e.sels) at.push_back({s.head, s.head, ""});
    ASSERT_TRUE(insertSnippet(e, snippet, at));
    ASSERT_TRUE(e.snippet) << c.name;
    c.act(e, *b);
    EXPECT_FALSE(e.snippet) << c.name;
  }
}

}  // namespace
}  // namespace kestrava::editor
