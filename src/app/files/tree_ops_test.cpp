/*
 * Drives the workbench's file tree without a window and checks what its operations do to rows,
 * selection, open documents and the disk. A workspace fixture writes real files and opens them; a
 * second one builds on it with a scripted answer to the delete question and a record of what was
 * asked. Tests set the expansion, selection and anchor state directly, run one operation, let
 * queued work finish and compare paths relative to the workspace root. Where a test needs a
 * failure, or proof that nothing was removed, it replaces the remove or trash step with a seam.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"
#include "base/format.h"
#include "i18n/catalog.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

// A workspace written by the test, opened in a headless workbench.
struct Ws {
  testing::HeadlessApp h;
  std::string root;
  explicit Ws(const Paths& files) {
    root = h.home() + "/proj";
    fs::create_directories(root);
    for (const std::string& f : files) {
      // A trailing slash makes an empty folder; any other entry becomes a small file, and
      // writeFile makes the folders above it.
      if (f.ends_with("/"))
        fs::create_directories(path(f));
      else
        testing::writeFile(path(f), "x\n");
    }
    h->setRoot(root);
    // Drained so that whatever setRoot queues has run before a test looks at the tree.
    h.drain();
  }
  // An empty relative path means the root itself, the counterpart of rel turning the root into "".
  std::string path(std::string_view rel) const { return rel.empty() ? root : root + "/" + std::string(rel); }
  // Expects paths at or below the root: it cuts off the root's length plus one for the slash
  // without comparing the prefix.
  Paths rel(const Paths& abs) const {
    Paths out;
    for (const auto& p : abs) out.push_back(p == root ? "" : p.substr(root.size() + 1));
    return out;
  }
  // Skips entries whose flag is false, since sel can hold a path that is not selected. The result
  // keeps sel's own order, not the tree's, so expectations list B.go before a/x.go.
  Paths selection() {
    Paths out;
    for (const auto& [p, on] : h->sel)
      if (on) out.push_back(p);
    return rel(out);
  }
  void open(std::string_view rel) { h->folderOpen(path(rel)) = true; }
  // Replaces the whole selection, which lets one workspace serve several cases in a row. The
  // anchor is left as it was.
  void select(const Paths& rels) {
    h->sel.clear();
    for (const auto& r : rels) h->sel[path(r)] = true;
  }
};

// Only a, c, B.go and z.go show at the top level. The hidden folders, __debug_bin1, x.exe and
// pkg.test are there to prove that the tree leaves them out.
const Paths kTree = {"a/x.go", "a/b/y.go", "c/", "z.go", ".git/config", "node_modules/m.js", "__debug_bin1",
                     "x.exe", "pkg.test", "B.go"};

TEST(TreeOps, VisiblePathsFollowTheExpansion) {
  Ws w(kTree);
  // Folders come before files, which is why c stands ahead of B.go.
  EXPECT_EQ(w.rel(w.h->visiblePaths()), (Paths{"a", "c", "B.go", "z.go"}));
  EXPECT_FALSE(*w.h->open.at(w.path("a"))) << "a folder met first is entered collapsed";
  w.open("a");
  EXPECT_EQ(w.rel(w.h->visiblePaths()), (Paths{"a", "a/b", "a/x.go", "c", "B.go", "z.go"}));
  w.open("a/b");
  EXPECT_EQ(w.rel(w.h->visiblePaths()), (Paths{"a", "a/b", "a/b/y.go", "a/x.go", "c", "B.go", "z.go"}));
  // Marks .git open by hand: if hidden folders were skipped only for being collapsed, its rows
  // would now push the count past the 7 listed just before.
  w.h->folderOpen(w.path(".git")) = true;
  EXPECT_EQ(w.h->visiblePaths().size(), 7u) << "hidden folders stay hidden";
}

// With a open the rows run a, a/b, a/x.go, c, B.go, z.go. A range from a/x.go to B.go therefore
// takes c as well, and the wanted lists give the same paths in selection order.
TEST(TreeOps, SelectRange) {
  const struct {
    std::string name, anchor, clicked;
    Paths want, wantAnchor;
  } cases[] = {
      {"down", "a/x.go", "B.go", {"B.go", "a/x.go", "c"}, {"a/x.go"}},
      {"up", "z.go", "a/b", {"B.go", "a/b", "a/x.go", "c", "z.go"}, {"z.go"}},
      {"itself", "c", "c", {"c"}, {"c"}},
      {"anchor collapsed away", "a/b/y.go", "z.go", {"z.go"}, {"z.go"}},
      {"no anchor", "", "c", {"c"}, {"c"}},
  };
  for (const auto& c : cases) {
    Ws w(kTree);
    w.open("a");
    w.h->selAnchor = c.anchor.empty() ? "" : w.path(c.anchor);
    // An earlier selection that the range has to replace: z.go must be gone after the "down" case.
    w.select({"z.go"});
    w.h->selectRange(w.path(c.clicked), w.h->visiblePaths());
    EXPECT_EQ(w.selection(), c.want) << c.name;
    // The anchor stays put while its row is visible, so a further click extends from the same
    // place. If it is empty or its row is collapsed away, the clicked row becomes the anchor and
    // the only selection.
    EXPECT_EQ(w.rel({w.h->selAnchor}), c.wantAnchor) << c.name;
  }
}

// The entries' labels, "-" for a divider and "(off)" after a disabled one.
Paths labels(const std::vector<menuEntry>& m) {
  Paths out;
  for (const auto& e : m) out.push_back(e.divider ? "-" : e.label + (e.disabled ? "(off)" : ""));
  return out;
}

// A row inside the selection acts for the whole selection, a row outside it for itself alone. With
// several targets Open and Rename… disappear, and a folder row loses the history entries too.
TEST(TreeOps, TargetsAndTheRowMenu) {
  const Paths head = {"New File", "New Folder", "-"};
  const Paths hist = {"-", "Git History…", "Local History…"};
  // Builds the expected list from the fixed head, the entries that vary and the fixed tail, with
  // the delete label as the other varying part.
  auto menu = [&](Paths middle, std::string del) {
    Paths out = head;
    out.insert(out.end(), middle.begin(), middle.end());
    for (const auto& s : {std::string("Open in File Manager"), std::string("-"), del, std::string("-"),
                          std::string("Refresh file tree")})
      out.push_back(s);
    return out;
  };
  auto with = [](Paths a, const Paths& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const struct {
    std::string name, row;
    bool folder;
    Paths selected, targets, entries;
  } cases[] = {
      {"a file alone", "z.go", false, {}, {"z.go"}, menu(with({"Open", "Rename…"}, hist), "Delete")},
      {"a folder alone", "c", true, {"c"}, {"c"}, menu(with({"Rename…"}, hist), "Delete")},
      {"one of three", "z.go", false, {"a", "c", "z.go"}, {"a", "c", "z.go"}, menu(hist, "Delete these 3 items")},
      {"a folder of three", "c", true, {"a", "c", "z.go"}, {"a", "c", "z.go"}, menu({}, "Delete these 3 items")},
      {"outside the three", "B.go", false, {"a", "c", "z.go"}, {"B.go"},
       menu(with({"Open", "Rename…"}, hist), "Delete")},
  };
  for (const auto& c : cases) {
    Ws w(kTree);
    // Set after the workspace is built, because a newly built one shows Chinese labels again, as
    // the check after the loop relies on.
    i18n::SetLang(i18n::kLangEnglish);
    w.select(c.selected);
    EXPECT_EQ(w.rel(w.h->targetsFor(w.path(c.row))), c.targets) << c.name;
    EXPECT_EQ(labels(w.h->treeEntries(w.path(c.row), c.folder)), c.entries) << c.name;
  }
  Ws w(kTree);
  w.select({"a", "c", "z.go"});
  // Index 5 is the delete entry of a folder row with several targets: New File, New Folder,
  // divider, Open in File Manager, divider, then delete.
  EXPECT_EQ(w.h->treeEntries(w.path("c"), true)[5].label, "删除这 3 项");
}

// One selected folder is used itself and one selected file gives its parent. No selection, several
// paths or the absent gone.go give the root.
TEST(TreeOps, TheAddMenusFolder) {
  Ws w(kTree);
  const struct {
    Paths selected;
    std::string want;
  } cases[] = {{{}, ""}, {{"a/x.go"}, "a"}, {{"a/b"}, "a/b"}, {{"a", "z.go"}, ""}, {{"gone.go"}, ""}};
  for (const auto& c : cases) {
    w.select(c.selected);
    EXPECT_EQ(w.h->newEntryFolder(), w.path(c.want)) << ::testing::PrintToString(c.selected);
    EXPECT_EQ(labels(w.h->addEntries()).size(), 2u);
  }
}

// The chain d1/d2/…/d13 is two levels deeper than the limit, so d11 must be open while d12 and d13
// stay closed.
TEST(TreeOps, ExpandAllOpensElevenLevelsAndNoHiddenFolder) {
  std::string deep;
  for (int i = 1; i <= 13; i++) deep += "d" + std::to_string(i) + "/";
  Ws w({deep + "f.go", ".git/objects/x", "node_modules/p/q.js"});
  w.h->ExpandAll();
  w.h.drain();
  std::string at;
  for (int i = 1; i <= 13; i++) {
    at += (at.empty() ? "" : "/") + std::string("d") + std::to_string(i);
    // Looked up with find, since a folder below the limit may have no entry at all; that counts as
    // closed, just like an entry set to false.
    const auto it = w.h->open.find(w.path(at));
    EXPECT_EQ(it != w.h->open.end() && *it->second, i <= 11) << at;
  }
  for (const char* hidden : {".git", ".git/objects", "node_modules", "node_modules/p"}) {
    const auto it = w.h->open.find(w.path(hidden));
    EXPECT_TRUE(it == w.h->open.end() || !*it->second) << hidden;
  }
}

TEST(TreeOps, UnderAny) {
  const struct {
    std::string path;
    Paths targets;
    bool want;
  } cases[] = {
      {"/w/foo", {"/w/foo"}, true},
      {"/w/foo/a.go", {"/w/foo"}, true},
      {"/w/foobar.go", {"/w/foo"}, false},
      {"/w/foo//b/../a.go", {"/w/foo/"}, true},
      {"/w/Foo/a.go", {"/w/foo"}, false},
      {"/w/x.go", {"/w/a", "/w/x.go"}, true},
      {"/anything", {"/"}, true},
      {"/w/a.go", {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(underAny(c.path, c.targets), c.want) << c.path;
}

// A workspace with open documents and a scripted answer to the delete question.
struct Deleting : Ws {
  std::vector<kit::qt::MessageBoxOptions> asked;
  // The answer is an index into the question's buttons: 0 moves to trash, 1 deletes permanently, 2
  // cancels. The callback holds this object's address, so the fixture must stay where it was
  // built.
  explicit Deleting(const Paths& files, Result<int> answer) : Ws(files) {
    h.window().script.messageBox = [this, answer](const kit::qt::MessageBoxOptions& o) {
      asked.push_back(o);
      return answer;
    };
  }
  // Returns void because ASSERT_TRUE leaves a function without a value.
  void openDoc(std::string_view rel) { ASSERT_TRUE(h->loadDoc(path(rel))); }
  Paths docs() {
    Paths out;
    for (const auto& d : h->docs) out.push_back(d->path);
    return rel(out);
  }
  void del(const Paths& rels) {
    Paths abs;
    for (const auto& r : rels) abs.push_back(path(r));
    h->deletePaths(abs);
    h.drain();
  }
};

// Cancel, a box that fails to show and an index beyond the three buttons must all count as a
// refusal.
TEST(TreeOps, CancelAndAFailingBoxDoNothing) {
  for (Result<int> answer : {Result<int>(2), Result<int>(Fail("no box")), Result<int>(7)}) {
    Deleting w({"a/x.go", "z.go"}, answer);
    w.openDoc("z.go");
    w.select({"z.go"});
    // Both seams fail the test when reached, so the check does not depend on what is left on disk.
    w.h->removeSeam = [](const std::string&) -> Result<void> { ADD_FAILURE() << "removed"; return Ok(); };
    w.h->trashSeam = [](const Paths&) -> std::expected<void, sys::trashFailure> {
      ADD_FAILURE() << "trashed";
      return {};
    };
    w.del({"z.go", "a"});
    EXPECT_EQ(w.asked.size(), 1u);
    EXPECT_EQ(w.docs(), Paths{"z.go"});
    EXPECT_EQ(w.selection(), Paths{"z.go"});
  }
}

// Each case answers Cancel, so only the wording is at stake. The missing path "gone" still counts
// towards the 3 items, and the line about directories appears because a is one.
TEST(TreeOps, TheQuestion) {
  const std::string hint = "\n\nMoving to trash can be undone; permanent deletion cannot.";
  const struct {
    Paths targets;
    std::string message;
  } cases[] = {
      {{"z.go"}, "Delete z.go?"},
      {{"a"}, "Delete directory a?\nThe directory and all its contents will be removed."},
      {{"z.go", "B.go"}, "Delete the selected 2 items?"},
      {{"z.go", "gone", "a"}, "Delete the selected 3 items?\nDirectories will be removed with their contents."},
  };
  for (const auto& c : cases) {
    Deleting w({"a/x.go", "z.go", "B.go"}, 2);
    i18n::SetLang(i18n::kLangEnglish);
    w.del(c.targets);
    ASSERT_EQ(w.asked.size(), 1u);
    const auto& o = w.asked[0];
    EXPECT_EQ(o.message, c.message + hint);
    EXPECT_EQ(o.title, "Delete");
    EXPECT_EQ(o.kind, kit::qt::MessageKind::Warning);
    EXPECT_EQ(o.buttons, (Paths{"Move to trash", "Delete permanently", "Cancel"}));
    EXPECT_EQ(o.defaultIndex, 0);
    EXPECT_EQ(o.cancelIndex, 2);
    EXPECT_EQ(o.destructiveIndex, 1);
  }
  i18n::SetLang(i18n::kLangChinese);
}

// The failure carries how many targets went before it, which is also the index of the one that
// failed. With 1, a counts as gone, b failed and c is left, so only a's document closes and only a
// leaves the selection.
TEST(TreeOps, TrashFailuresCloseOnlyWhatWent) {
  for (size_t moved : {size_t(0), size_t(1)}) {
    Deleting w({"a/x.go", "b/y.go", "c/z.go"}, 0);
    i18n::SetLang(i18n::kLangEnglish);
    for (const char* d : {"a/x.go", "b/y.go", "c/z.go"}) w.openDoc(d);
    w.select({"a", "b", "c"});
    // Moves nothing on disk: what closes must follow from the reported count alone.
    w.h->trashSeam = [&](const Paths& p) -> std::expected<void, sys::trashFailure> {
      return std::unexpected(sys::trashFailure{Error("移到回收站失败：" + p[moved] + " gone"), moved});
    };
    w.del({"a", "b", "c"});
    const auto msgs = w.h.window().record().messages;
    ASSERT_EQ(msgs.size(), 2u) << "the question, then the failure";
    EXPECT_EQ(msgs[1].title, "Move to trash failed");
    EXPECT_EQ(msgs[1].message, "移到回收站失败：" + w.path(moved ? "b" : "a") +
                                   " gone\n\nYou can retry, or choose Delete permanently.");
    if (moved == 0) {
      EXPECT_EQ(w.docs(), (Paths{"a/x.go", "b/y.go", "c/z.go"}));
      EXPECT_EQ(w.selection(), (Paths{"a", "b", "c"}));
    } else {
      EXPECT_EQ(w.docs(), (Paths{"b/y.go", "c/z.go"}));
      EXPECT_EQ(w.selection(), (Paths{"b", "c"}));
    }
  }
  i18n::SetLang(i18n::kLangChinese);
}

TEST(TreeOps, PermanentDeleteGoesOnPastAFailureAndLeavesLinkTargets) {
  Deleting w({"a/x.go", "keep/k.go", "b.go", "foobar.go", "foo/in.go"}, 1);
  fs::create_directory_symlink(w.path("keep"), w.path("link"));
  for (const char* d : {"a/x.go", "foobar.go", "foo/in.go"}) w.openDoc(d);
  // docs[0] is a/x.go, the first one opened; the edit leaves it with unsaved text when its folder
  // is deleted.
  w.h->docs[0]->buf->Edit({editor::Edit{0, 0, "unsaved "}});
  w.select({"a", "b.go", "link", "foo"});
  // Fails for the second target only, so the removal of link and foo shows that the loop went on.
  // For the link, remove_all takes away the link itself and does not follow it.
  w.h->removeSeam = [&](const std::string& p) -> Result<void> {
    if (p == w.path("b.go")) return Fail("删除 b.go 失败：busy");
    std::error_code ec;
    fs::remove_all(p, ec);
    return Ok();
  };
  w.del({"a", "b.go", "link", "foo"});
  EXPECT_FALSE(fs::exists(w.path("a")));
  EXPECT_TRUE(fs::exists(w.path("b.go")));
  // symlink_status looks at the link itself; a plain exists on the path would follow it to the
  // target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(w.path("link"))));
  EXPECT_TRUE(fs::exists(w.path("keep/k.go"))) << "the link's target stays";
  EXPECT_FALSE(fs::exists(w.path("foo")));
  EXPECT_EQ(w.docs(), Paths{"foobar.go"}) << "modified documents close too; foobar.go is not in foo";
  // The selection is cleared as a whole, even though b.go could not be removed.
  EXPECT_TRUE(w.selection().empty());
  EXPECT_TRUE(w.h->selAnchor.empty());
  ASSERT_FALSE(w.h->out.empty());
  // A failed permanent delete is reported as a line in the output, and the panel is shown so that
  // it is seen.
  EXPECT_EQ(w.h->out.back().Text, "删除 b.go 失败：busy");
  EXPECT_TRUE(w.h->panel);
}

// No removeSeam is set here, so the workbench's own removal meets the link, unlike in the test
// above.
TEST(TreeOps, PermanentDeleteRemovesALinkNotItsTarget) {
  Deleting w({"keep/k.go"}, 1);
  fs::create_directory_symlink(w.path("keep"), w.path("link"));
  w.del({"link"});
  EXPECT_FALSE(fs::exists(fs::symlink_status(w.path("link"))));
  EXPECT_TRUE(fs::exists(w.path("keep/k.go")));
}

}  // namespace
}  // namespace kestrava::app
