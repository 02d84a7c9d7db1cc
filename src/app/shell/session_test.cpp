/*
 * Checks that a workspace's session survives the way to disk and back, first as bare text and file
 * names, then through a headless App that opens, switches and saves workspaces. Most App tests
 * build a Workspace, put files and a session into its temporary home, call setRoot and look at the
 * App's fields. Carets arrive later than the rest, so those tests move the App's clock with
 * advance(). Python and sha1sum serve as independent judges of the format and of the file name, so
 * both must be installed where the tests run.
 */
#include "app/shell/session.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "app/testing/test_files.h"
#include "app/testing/headless_app.h"
#include "base/log.h"
#include "settings/settings_json.h"
#include "sys/testing.h"

namespace kestrava::app {
namespace {

using testing::readFile;
using testing::runCommand;
using testing::writeFile;

namespace fs = std::filesystem;
using testing::HeadlessApp;
using namespace std::chrono_literals;

// A single-quoted shell word.
std::string shellWord(std::string_view s) {
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped quote
  // and opens it again: it's becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The file as python3 re-dumps it: two-space indentation, the maps keyed by path sorted,
// the records' members in the order read.
std::string pythonRedump(const std::string& path) {
  return runCommand("python3 -c 'import json,sys\n"
                    "d=json.load(open(sys.argv[1],encoding=\"utf-8\"))\n"
             "for k in (\"breakpoints\",\"cursors\"):\n"
             "  if k in d: d[k]=dict(sorted(d[k].items()))\n"
             "sys.stdout.write(json.dumps(d,indent=2,ensure_ascii=False))' " +
             shellWord(path));
}

// A workspace folder inside the headless App's temporary home.
struct Workspace {
  // h must stay declared before root: members are initialized in this order, and root is built
  // from h.home().
  HeadlessApp h;
  fs::path root = fs::path(h.home()) / "proj";
  Workspace() { fs::create_directories(root); }
  std::string at(std::string_view rel) const { return (root / rel).string(); }
  // Writes the workspace's session file, with $A, $B, $E, $F and $GONE standing for the
  // paths of a.go, b.go, e.go, f.go and the missing gone.go.
  void session(std::string text) {
    // The search resumes where the replacement was put in, so a path that itself held one of the $
    // names would never let the loop end. this->at is needed because the loop's own at hides the
    // method.
    for (auto [name, rel] : {std::pair{"$A", "a.go"}, {"$B", "b.go"}, {"$E", "e.go"}, {"$F", "f.go"}, {"$GONE", "gone.go"}})
      for (size_t at = 0; (at = text.find(name, at)) != std::string::npos;) text.replace(at, strlen(name), this->at(rel));
    writeFile(sessionPath(root.string()), text);
  }
  std::vector<std::string> tabs() {
    std::vector<std::string> out;
    for (const auto& d : h.app().docs) out.push_back(d->path);
    return out;
  }
};

// Gives each member a value other than its default, so one that is not written or not read back
// shows up in the comparison. The quotes and the Chinese characters in the paths test the
// escaping, and one breakpoint has a condition while the others have none.
sessionState fullSession() {
  sessionState s;
  s.root = "/w/项目";
  const std::string a = "/w/项目/a.go", b = "/w/项目/b \"q\".go";
  s.tabs = {a, b};
  s.active = b;
  s.breakpoints = {{b, {{2, "", true}}}, {a, {{3, "", true}, {5, "i == 3", false}}}};
  s.panel = true;
  s.panelTab = 4;
  s.panelH = 200.5f;
  s.panelOrder = {3, 0, 1, 2, 4, 5, 6};
  s.sidebar = true;
  s.sidebarW = 250;
  s.panelKind = 1;
  s.light = true;
  s.shellIdx = 2;
  s.terms = {0, 2};
  s.termIdx = 1;
  s.cursors = {{a, {12, 4, 96.5}}, {b, {0, 0, 0}}};
  return s;
}

// The exact bytes for fullSession(). "cond" is absent where the condition is empty, a.go comes
// before b "q".go, and the text ends at the brace without a line break.
constexpr std::string_view kFullGolden = R"({
  "root": "/w/项目",
  "tabs": [
    "/w/项目/a.go",
    "/w/项目/b \"q\".go"
  ],
  "active": "/w/项目/b \"q\".go",
  "breakpoints": {
    "/w/项目/a.go": [
      {
        "line": 3,
        "enabled": true
      },
      {
        "line": 5,
        "cond": "i == 3",
        "enabled": false
      }
    ],
    "/w/项目/b \"q\".go": [
      {
        "line": 2,
        "enabled": true
      }
    ]
  },
  "panel": true,
  "panelTab": 4,
  "panelH": 200.5,
  "panelOrder": [
    3,
    0,
    1,
    2,
    4,
    5,
    6
  ],
  "sidebar": true,
  "sidebarW": 250,
  "panelKind": 1,
  "light": true,
  "shellIdx": 2,
  "terms": [
    0,
    2
  ],
  "termIdx": 1,
  "cursors": {
    "/w/项目/a.go": {
      "line": 12,
      "column": 4,
      "scrollY": 96.5
    },
    "/w/项目/b \"q\".go": {
      "line": 0,
      "column": 0,
      "scrollY": 0
    }
  }
})";

// Of the members that can be empty lists or maps, only "tabs" is still written, as null;
// "breakpoints", "panelOrder", "terms" and "cursors" are left out. Plain zeros and false values
// are written.
constexpr std::string_view kEmptyGolden = R"({
  "root": "/w",
  "tabs": null,
  "active": "",
  "panel": false,
  "panelTab": 0,
  "panelH": 0,
  "sidebar": false,
  "sidebarW": 0,
  "panelKind": 0,
  "light": false,
  "shellIdx": 0,
  "termIdx": 0
})";

TEST(SessionFile, GoldenBytesThatPythonRedumpsTheSame) {
  sys::testing::TempDir dir;
  sessionState empty;
  empty.root = "/w";
  sessionState emptyWithAFileWithoutBreakpoints = empty;
  // A path with an empty list must leave no trace in the file. The session read back therefore
  // lacks this entry, which is why Case holds the expected result apart from the input.
  emptyWithAFileWithoutBreakpoints.breakpoints["/w/x.go"] = {};
  struct Case {
    std::string name;
    sessionState s;
    std::string_view golden;
    sessionState readBack;
  } cases[] = {{"full", fullSession(), kFullGolden, fullSession()},
               {"empty", emptyWithAFileWithoutBreakpoints, kEmptyGolden, empty}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = encodeSession(c.s);
    ASSERT_TRUE(text) << text.error().Text();
    EXPECT_EQ(*text, c.golden);
    sys::testing::WriteAll(dir / c.name, *text);
    // Equal text after a round trip through Python shows that the file is standard JSON and that
    // the hand-written indentation and number forms match those of json.dumps.
    EXPECT_EQ(pythonRedump(dir / c.name), c.golden);
    auto back = decodeSession(*text);
    ASSERT_TRUE(back) << back.error().Text();
    EXPECT_TRUE(*back == c.readBack);
  }
  sessionState inf = empty;
  inf.panelH = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(encodeSession(inf));  // no "inf" that no reader takes
}

TEST(SessionPath, TheCleanedAbsolutePathWithItsLetterCase) {
  HeadlessApp h;
  const std::string ws = h.home() + "/ws";
  const std::string path = sessionPath(ws);
  // A trailing slash and a detour through x/.. name the same folder, so they must lead to the same
  // session file.
  EXPECT_EQ(sessionPath(ws + "/"), path);
  EXPECT_EQ(sessionPath(ws + "//x/../"), path);
  EXPECT_NE(sessionPath(h.home() + "/Proj"), sessionPath(h.home() + "/proj"));
  // printf %s adds no line break, which would change the hash. The 6 bytes kept of the SHA-1 are
  // 12 hex digits, hence substr(0, 12).
  const std::string sha = runCommand("printf %s " + shellWord(ws) + " | sha1sum");
  EXPECT_EQ(path, h.configDir() + "/session-" + sha.substr(0, 12) + ".json");
  EXPECT_EQ(sessionPath(""), "");
  EXPECT_EQ(lastPath(), h.configDir() + "/last.json");
  // With both variables gone there is no configuration folder to be found, and both paths must be
  // empty. This stands last because the checks above need the folder.
  sys::testing::ScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt), noHome("HOME", std::nullopt);
  EXPECT_EQ(sessionPath(ws), "");
  EXPECT_EQ(lastPath(), "");
}

// Each case writes a small session file, opens the workspace and checks what the App made of it.
// Paths in the JSON are given as $A, $F and so on, which Workspace::session replaces.
TEST(SessionRestore, SmallSessionFiles) {
  using Check = std::function<void(App&, Workspace&, const std::vector<std::string>& log)>;
  struct Case {
    std::string name, session;
    // Sets a starting value before the session is applied, so that a refused value can be told
    // from an accepted one: a sidebar set to 210 stays 210 when the file says 150 and becomes 250
    // when it says 250.
    std::function<void(App&)> before;
    Check check;
  };
  using BP = std::map<int, breakpoint>;
  const Case cases[] = {
      {"a bare number and a disabled conditional record",
       R"({"breakpoints": {"$F": [3, {"line": 5, "cond": "i > 2", "enabled": false}]}})", nullptr,
       [](App& a, Workspace& w, auto&) {
         EXPECT_EQ(a.bps[w.at("f.go")], (BP{{3, {"", true}}, {5, {"i > 2", false}}}));
       }},
      {"a record without enabled is disabled", R"({"breakpoints": {"$F": [12, {"line": 20, "cond": "ok"}]}})",
       nullptr,
       [](App& a, Workspace& w, auto&) {
         EXPECT_EQ(a.bps[w.at("f.go")], (BP{{12, {"", true}}, {20, {"ok", false}}}));
       }},
      {"an element of another form costs itself only",
       R"({"tabs": ["$A"], "breakpoints": {"$F": [1, "two", {"line": 3, "enabled": true}]}})", nullptr,
       [](App& a, Workspace& w, const std::vector<std::string>& log) {
         // The string "two" is dropped, while the breakpoints on both sides of it and the tab
         // survive.
         EXPECT_EQ(a.bps[w.at("f.go")], (BP{{1, {"", true}}, {3, {"", true}}}));
         EXPECT_EQ(w.tabs(), std::vector<std::string>{w.at("a.go")});
         ASSERT_EQ(log.size(), 1u);
         // "two" is the second element and is logged as number 1, since the count starts at 0.
         EXPECT_NE(log[0].find("\"" + w.at("f.go") + "\" 的第 1 个断点"), std::string::npos) << log[0];
       }},
      {"a line given twice: the later wins",
       R"({"breakpoints": {"$F": [{"line": 7, "cond": "a", "enabled": true}, {"line": 7, "enabled": false}]}})",
       nullptr, [](App& a, Workspace& w, auto&) { EXPECT_EQ(a.bps[w.at("f.go")], (BP{{7, {"", false}}})); }},
      {"a sidebar of 150 is too narrow", R"({"sidebar": true, "sidebarW": 150})", [](App& a) { a.sidebar = 210; },
       [](App& a, auto&, auto&) { EXPECT_EQ(a.sidebar, 210); }},
      {"a sidebar of 250", R"({"sidebar": true, "sidebarW": 250})", [](App& a) { a.sidebar = 210; },
       [](App& a, auto&, auto&) { EXPECT_EQ(a.sidebar, 250); }},
      {"a panel of 60 is too low", R"({"panelH": 60})", [](App& a) { a.panelH = 170; },
       [](App& a, auto&, auto&) { EXPECT_EQ(a.panelH, 170); }},
      {"a panel of 200", R"({"panelH": 200})", [](App& a) { a.panelH = 170; },
       [](App& a, auto&, auto&) { EXPECT_EQ(a.panelH, 200); }},
      {"shell index 5 is none", R"({"shellIdx": 5})", [](App& a) { a.shellIdx = 1; },
       [](App& a, auto&, auto&) { EXPECT_EQ(a.shellIdx, 1); }},
      {"shell index 2", R"({"shellIdx": 2})", [](App& a) { a.shellIdx = 1; },
       [](App& a, auto&, auto&) { EXPECT_EQ(a.shellIdx, 2); }},
      {"a terminal index out of range", R"({"terms": [0, 5], "termIdx": 2})", [](App& a) { a.termIdx = 1; },
       [](App& a, auto&, auto&) { EXPECT_EQ(a.termIdx, 0); }},
      {"a terminal index in range", R"({"terms": [0, 5], "termIdx": 1})", nullptr,
       [](App& a, auto&, auto&) { EXPECT_EQ(a.termIdx, 1); }},
      {"the panel starts hidden", R"({"panel": true, "panelTab": 3})", [](App& a) { a.panel = true; },
       [](App& a, auto&, auto&) {
         EXPECT_FALSE(a.panel);
         EXPECT_EQ(a.panelTab, 3);
       }},
      {"another theme", R"({"light": true})", nullptr,
       [](App& a, Workspace& w, auto&) {
         EXPECT_TRUE(a.light);
         // Applying the theme also saves the settings, although session saves are held back during
         // a restore.
         auto s = settings::decodeSettings(readFile(w.h.configDir() + "/settings.json"));
         ASSERT_TRUE(s);
         EXPECT_TRUE(s->Light);
       }},
      {"a tab whose file is gone",
       R"({"tabs": ["$A", "$GONE", "$B"], "cursors": {"$GONE": {"line": 1}, "$B": {"line": 2}}})", nullptr,
       [](App& a, Workspace& w, auto&) {
         EXPECT_EQ(w.tabs(), (std::vector<std::string>{w.at("a.go"), w.at("b.go")}));
         // One caret is waiting, not two: gone.go has a saved caret but was never opened, and a.go
         // was opened but has no caret.
         ASSERT_EQ(a.pendingCursor.size(), 1u);
         EXPECT_EQ(a.pendingCursor[0].doc.lock()->path, w.at("b.go"));
         // The file names no active tab, so the document loaded last stays active.
         EXPECT_EQ(a.active, w.at("b.go"));
       }},
      {"the active tab", R"({"tabs": ["$A", "$B"], "active": "$A"})", nullptr,
       [](App& a, Workspace& w, auto&) { EXPECT_EQ(a.active, w.at("a.go")); }},
      {"an active path that is not open", R"({"tabs": ["$A", "$B"], "active": "$F"})", nullptr,
       [](App& a, Workspace& w, auto&) { EXPECT_EQ(a.active, w.at("b.go")); }},
      {"invalid JSON", R"({"tabs": ["$A"], "sidebar": false)", nullptr,
       [](App& a, Workspace& w, const std::vector<std::string>& log) {
         ASSERT_EQ(log.size(), 1u);
         EXPECT_TRUE(log[0].starts_with("读取会话失败: ")) << log[0];
         EXPECT_TRUE(w.tabs().empty());
         // The text says "sidebar": false but lacks its closing brace. Since it does not parse,
         // nothing of it is applied and the sidebar stays on.
         EXPECT_TRUE(a.sidebarOn);
         EXPECT_EQ(a.panelOrder, (std::vector<int64_t>{0, 1, 2, 4, 5, 6, 3}));
       }},
      {"member names in other letter case",
       R"({"TABS": ["$A"], "Active": "$A", "SideBar": false, "SIDEBARW": 300, "PanelOrder": [6],
           "BreakPoints": {"$F": [{"LINE": 4, "Cond": "x", "ENABLED": true}]}, "unknown": [1]})",
       nullptr,
       [](App& a, Workspace& w, auto&) {
         EXPECT_EQ(w.tabs(), std::vector<std::string>{w.at("a.go")});
         EXPECT_FALSE(a.sidebarOn);
         EXPECT_EQ(a.sidebar, 300);
         // The saved order names only 6, so 6 comes first and the rest follow in the default order
         // 0, 1, 2, 4, 5, 3.
         EXPECT_EQ(a.panelOrder, (std::vector<int64_t>{6, 0, 1, 2, 4, 5, 3}));
         EXPECT_EQ(a.bps[w.at("f.go")], (BP{{4, {"x", true}}}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new App and home for each case, so that no layout or breakpoint carries over to the next.
    Workspace w;
    for (const char* n : {"a.go", "b.go", "f.go"}) writeFile(w.at(n), "package p\n");
    w.session(c.session);
    if (c.before) c.before(w.h.app());
    // Capturing starts just before setRoot, so cases that expect exactly one line count only what
    // opening the workspace logs.
    LogCapture log;
    w.h->setRoot(w.root.string());
    c.check(w.h.app(), w, log.Lines());
    EXPECT_FALSE(w.h->restoring);
  }
}

TEST(SessionRestore, TerminalShellsOutsideTheThreeAreTheFirst) {
  // 5, -1 and 3 lie outside 0 to 2 and become 0; they are not removed, so the number of terminals
  // and the meaning of termIdx stay the same.
  EXPECT_EQ(restoredShells(std::vector<int64_t>{5, 0, 2, -1, 3, 1}), (std::vector<int64_t>{0, 0, 2, 0, 0, 1}));
}

TEST(SessionRestore, NothingIsWrittenWhileASessionIsApplied) {
  Workspace w;
  writeFile(w.at("a.go"), "package a\n");
  // Taking the light theme saves the settings and asks for a session save; opening the tab
  // asks too. Any write would drop the unknown member.
  w.session(R"({"tabs": ["$A"], "light": true, "unknown": 1})");
  const std::string path = sessionPath(w.root.string());
  const std::string bytes = readFile(path);
  struct stat before{}, after{};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  w.h->setRoot(w.root.string());
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_TRUE(w.h->light);
  EXPECT_EQ(w.tabs(), std::vector<std::string>{w.at("a.go")});
  EXPECT_EQ(readFile(path), bytes);
  // Equal bytes alone could hide a rewrite. A file put in place of the old one would show another
  // inode, and one written in place would show a new modification time.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_FALSE(w.h->restoring);
  // The counter-check: once the restore is over a save does go through, and it drops the unknown
  // member. This proves that the member would have revealed a write earlier.
  w.h->saveSession();
  EXPECT_EQ(readFile(path).find("unknown"), std::string::npos);
}

TEST(SessionSave, WhatIsSavedComesBack) {
  Workspace w;
  for (const char* n : {"a.go", "b.go"}) writeFile(w.at(n), "package p\n\nfunc f() {}\n");
  const fs::path other = fs::path(w.h.home()) / "other";
  fs::create_directories(other);
  App& a = w.h.app();
  a.setRoot(w.root.string());
  ASSERT_TRUE(a.loadDoc(w.at("a.go")));
  ASSERT_TRUE(a.loadDoc(w.at("b.go")));
  a.active = w.at("a.go");
  a.docs[0]->st.GoTo({2, 5});
  // Put in with 9 before 3; the map orders them by line, so the file lists 3 first.
  a.bps[w.at("b.go")] = {{9, {"", true}}, {3, {"n > 1", false}}};
  a.sidebar = 300;
  a.sidebarOn = false;
  a.panelH = 220;
  a.panelTab = 2;
  a.panelKind = 1;
  // An order with faults: the second 3 and the 9 are dropped and the missing numbers are added,
  // which gives 3, 0, 1, 2, 4, 5, 6 in the saved file.
  a.panelOrder = {3, 3, 9};
  a.shellIdx = 2;
  a.saveSession();
  auto saved = decodeSession(readFile(sessionPath(w.root.string())));
  ASSERT_TRUE(saved) << saved.error().Text();
  EXPECT_TRUE(*saved == a.currentSession());
  EXPECT_EQ(saved->panelOrder, (std::vector<int64_t>{3, 0, 1, 2, 4, 5, 6}));
  EXPECT_EQ(saved->breakpoints[w.at("b.go")], (std::vector<bpJSON>{{3, "n > 1", false}, {9, "", true}}));
  EXPECT_EQ(saved->cursors[w.at("a.go")], (cursorJSON{2, 5, 0}));

  // The switch saves the old workspace and names it in last.json; a start with no argument
  // reopens it with its tabs, layout and carets.
  a.setRoot(other.string());
  EXPECT_TRUE(a.bps.empty());
  // The sidebar and the panel order are moved away from what was saved, so the values expected
  // below can only come from the session file.
  a.sidebar = 250;
  a.sidebarOn = true;
  a.panelOrder = {};
  a.openFromArgs({});
  EXPECT_EQ(a.root, w.root.string());
  EXPECT_EQ(w.tabs(), (std::vector<std::string>{w.at("a.go"), w.at("b.go")}));
  EXPECT_EQ(a.active, w.at("a.go"));
  EXPECT_EQ(a.bps[w.at("b.go")], (std::map<int, breakpoint>{{3, {"n > 1", false}}, {9, {"", true}}}));
  EXPECT_EQ(a.sidebar, 300);
  EXPECT_FALSE(a.sidebarOn);
  EXPECT_EQ(a.panelH, 220);
  EXPECT_EQ(a.panelTab, 2);
  EXPECT_EQ(a.panelKind, 1);
  EXPECT_EQ(a.panelOrder, (std::vector<int64_t>{3, 0, 1, 2, 4, 5, 6}));
  EXPECT_EQ(a.shellIdx, 2);
  // Carets are put in place 500 ms after the workspace opens, so the position can be checked only
  // after the clock has moved.
  w.h.advance(500ms);
  EXPECT_EQ(a.docs[0]->st.CursorPos(), (editor::Pos{2, 5}));

  // A last workspace that is gone opens nothing.
  a.setRoot(other.string());
  // Leaving the workspace has just named it in last.json again. After the rename that path is no
  // folder any more, so lastWorkspace must answer with the empty string.
  fs::rename(w.root, fs::path(w.h.home()) / "moved");
  EXPECT_EQ(lastWorkspace(), "");
}

TEST(SessionCarets, ClampedIntoTheTextAtCharacterStarts) {
  Workspace w;
  std::string twenty;
  for (int i = 0; i < 20; i++) twenty += "line " + std::to_string(i) + (i < 19 ? "\n" : "");
  writeFile(w.at("a.go"), twenty);
  writeFile(w.at("b.go"), "aé b\n");
  writeFile(w.at("f.go"), "x\n");
  writeFile(w.at("e.go"), "x😀y\n");
  w.session(R"({"tabs": ["$A", "$B", "$F", "$E"], "cursors": {"$A": {"line": 500, "column": 999},
               "$B": {"line": 0, "column": 2}, "$F": {"line": -4, "column": -2}, "$E": {"line": 0, "column": 3}}})");
  w.h->setRoot(w.root.string());
  ASSERT_EQ(w.h->docs.size(), 4u);
  // One millisecond short of the wait, all carets must still be at the start; the next millisecond
  // places them.
  w.h.advance(499ms);
  for (const auto& d : w.h->docs) EXPECT_EQ(d->st.CursorPos(), (editor::Pos{0, 0})) << d->path;
  w.h.advance(1ms);
  EXPECT_EQ(w.h->docs[0]->st.CursorPos(), (editor::Pos{19, 7}));
  // In "aé b" the é takes bytes 1 and 2, so the saved column 2 falls inside it and moves back to
  // 1.
  EXPECT_EQ(w.h->docs[1]->st.CursorPos(), (editor::Pos{0, 1}));  // before "é", not inside it
  EXPECT_EQ(w.h->docs[2]->st.CursorPos(), (editor::Pos{0, 0}));
  // The emoji takes bytes 1 to 4. From column 3 the search goes back to byte 1, whose character
  // ends at 5, beyond 3, so the caret goes to 1.
  EXPECT_EQ(w.h->docs[3]->st.CursorPos(), (editor::Pos{0, 1}));  // before the emoji's 4 bytes
  EXPECT_TRUE(w.h->pendingCursor.empty());
}

TEST(SessionCarets, ASwitchWithinTheWaitLeavesTheNewDocumentsAlone) {
  Workspace w;
  writeFile(w.at("a.go"), "1\n2\n3\n4\n5\n");
  const fs::path other = fs::path(w.h.home()) / "other";
  fs::create_directories(other);
  w.session(R"({"tabs": ["$A"], "cursors": {"$A": {"line": 3, "column": 1}}})");
  w.h->setRoot(w.root.string());
  // Something may still hold the old tab's document (a background task's result, say).
  const std::shared_ptr<Doc> old = w.h->docs.at(0);
  // Part of the 500 ms wait passes before the switch, so the first workspace's caret is still
  // pending when its documents are closed.
  w.h.advance(200ms);
  w.h->setRoot(other.string());
  // The same file in a tab of the new workspace: another document.
  auto again = w.h->loadDoc(w.at("a.go"));
  ASSERT_TRUE(again);
  // This reaches the 500 ms counted from the first opening; the second after it outlasts a wait
  // started by the switch as well.
  w.h.advance(300ms);
  w.h.advance(1s);
  EXPECT_EQ((*again)->st.CursorPos(), (editor::Pos{0, 0}));
  // The test still holds this document, so the weak pointer of the pending caret can be locked.
  // Only the search through the open documents keeps the caret from being applied to it.
  EXPECT_EQ(old->st.CursorPos(), (editor::Pos{0, 0}));
}

TEST(LastJson, AnyPathRoundTripsAsStandardJson) {
  Workspace w;
  // A quote, a backslash and a line break all need escaping in JSON, and all three are allowed in
  // a Linux folder name.
  const fs::path odd = fs::path(w.h.home()) / "we\"ird\\back\nline";
  fs::create_directories(odd);
  w.h->setRoot(odd.string());
  w.h->saveSession();
  EXPECT_EQ(readFile(lastPath()), "{\"root\":\"" + w.h.home() + "/we\\\"ird\\\\back\\nline\"}");
  EXPECT_EQ(lastWorkspace(), odd.string());
  // Python reads the root back with a parser of its own, so a mistake shared by the App's writer
  // and reader would still be noticed.
  EXPECT_EQ(runCommand("python3 -c 'import json,sys; sys.stdout.write(json.load(open(sys.argv[1]))[\"root\"])' " +
                shellWord(lastPath())),
            odd.string());
}

// saveSession writes the session first and touches last.json only after that succeeds, so
// last.json must not come to name a workspace whose session could not be saved.
TEST(SessionSave, AFailedWriteLeavesLastJsonAsItWas) {
  Workspace w;
  const fs::path other = fs::path(w.h.home()) / "other";
  fs::create_directories(other);
  w.h->setRoot(w.root.string());
  w.h->saveSession();
  const std::string last = readFile(lastPath());
  ASSERT_NE(last.find(w.root.string()), std::string::npos);
  w.h->setRoot(other.string());
  // Opening the other workspace has not yet named it in last.json; a successful save would do
  // that. The comparison after the failure depends on this.
  ASSERT_EQ(readFile(lastPath()), last);
  // The session file cannot be replaced: a folder stands in its place.
  fs::create_directories(sessionPath(other.string()));
  {
    LogCapture log;
    w.h->saveSession();
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Lines()[0].starts_with("保存会话失败: ")) << log.Lines()[0];
  }
  EXPECT_EQ(readFile(lastPath()), last);
  // The configuration folder itself is a regular file.
  fs::remove_all(w.h.configDir());
  // Now even the folder for the session cannot be made. The save must log its single line and
  // leave the file that stands in the way alone.
  writeFile(w.h.configDir(), "not a folder");
  LogCapture log;
  w.h->saveSession();
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(log.Lines()[0].starts_with("保存会话失败: ")) << log.Lines()[0];
  EXPECT_EQ(readFile(w.h.configDir()), "not a folder");
}

TEST(SessionSave, PathsThatAreNotUtf8) {
  Workspace w;
  writeFile(w.at("good.go"), "package p\n");
  writeFile(w.at("bad\xFE.go"), "package p\n");
  w.h->setRoot(w.root.string());
  ASSERT_TRUE(w.h->loadDoc(w.at("good.go")));
  ASSERT_TRUE(w.h->loadDoc(w.at("bad\xFE.go")));
  w.h->bps[w.at("bp\xFD.go")] = {{1, {"", true}}};
  w.h->bps[w.at("good.go")] = {{2, {"", true}}};
  {
    LogCapture log;
    w.h->saveSession();
    // The bad tab is logged once although its caret is dropped with it, because currentSession
    // skips the document before it gets to the caret.
    EXPECT_EQ(log.Lines().size(), 2u) << log.Text();  // the tab with its caret, the breakpoint file
    auto s = decodeSession(readFile(sessionPath(w.root.string())));
    ASSERT_TRUE(s) << s.error().Text();
    EXPECT_EQ(s->tabs, std::vector<std::string>{w.at("good.go")});
    EXPECT_EQ(s->cursors.size(), 1u);
    EXPECT_EQ(s->breakpoints.size(), 1u);
    // The bad file was opened last and is the active one. Its path cannot be written either, so
    // the session names no active tab, and this adds no third log line.
    EXPECT_EQ(s->active, "");
  }
  // A workspace whose own path is not UTF-8 has no session; nothing else changes.
  const fs::path bad = fs::path(w.h.home()) / "ws\xFF";
  fs::create_directories(bad);
  const std::string last = readFile(lastPath());
  w.h->setRoot(bad.string());
  LogCapture log;
  w.h->saveSession();
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(log.Lines()[0].starts_with("保存会话失败: ")) << log.Lines()[0];
  // The session's file name is a hash of the path's bytes, so it exists even for this workspace.
  // The save stops before writing because the root itself could not be stored.
  EXPECT_FALSE(fs::exists(sessionPath(bad.string())));
  EXPECT_EQ(readFile(lastPath()), last);
}

}  // namespace
}  // namespace kestrava::app
