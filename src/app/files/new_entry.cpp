// New files and folders of the project tree: the dialog, and creating the entry without ever
// replacing what is there.
#include "app/files/new_entry.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>

#include "app/app.h"
#include "app/views/dialog.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "files/go_move.h"
#include "i18n/catalog.h"
#include "look/ui_scale.h"
#include "sys/files.h"
#include "sys/no_replace.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

using i18n::T;

// Asks for the name of a new file or folder, then creates it and, for a Go file, picks its first
// content. beginNew() resets the App's new-entry fields, newEntryDialog() shows them while newOpen
// is set, and both the OK button and submitting the name field end in createEntry(). That checks
// the name, makes the folders, writes the file and opens it; a refusal goes to the output panel
// and leaves the dialog open.
char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equalFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerASCII(x) == lowerASCII(y);
         });
}

constexpr std::string_view kMainProgram =
    "package main\n\nimport \"fmt\"\n\nfunc main() {\n\tfmt.Println(\"Hello, World!\")\n}\n";

std::string templateFor(const std::string& pkg) {
  if (pkg == "main") return std::string(kMainProgram);
  return "package " + pkg +
         "\n\nimport \"fmt\"\n\n"
         "// Example 是一个可直接运行的示例：go test 会执行它，\n"
         "// 并把输出与下面的 Output 注释比对。\n"
         "func Example() {\n\tfmt.Println(\"Hello, World!\")\n\t// Output: Hello, World!\n}\n";
}

// Tests the prefix at the start of each line only, so "func main() {" matches "func main()" while
// "// func main()" does not. Empty text has no lines and never matches.
bool hasLineStarting(std::string_view text, std::string_view prefix) {
  for (size_t at = 0; at < text.size();) {
    if (text.substr(at).starts_with(prefix)) return true;
    const size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  return false;
}

// Whether a ".go" file of dir has a line beginning with prefix.
bool folderDeclares(const std::string& dir, std::string_view prefix) {
  DIR* d = opendir(dir.c_str());
  // A folder that cannot be opened counts as declaring nothing, and so does an unreadable file
  // below.
  if (!d) return false;
  bool found = false;
  while (!found) {
    const dirent* e = readdir(d);
    if (!e) break;
    const std::string_view name = e->d_name;
    // Some file systems leave the entry type unknown, so those entries are tried as well instead
    // of being passed over.
    if (!name.ends_with(".go") || (e->d_type != DT_REG && e->d_type != DT_UNKNOWN)) continue;
    auto bytes = sys::ReadFile(sys::JoinPath(dir, name));
    found = bytes && hasLineStarting(*bytes, prefix);
  }
  closedir(d);
  return found;
}

void newEntryBody(App& a, kit::Frame& f) {
  f.key("newName").element([&](kit::Element box) {
    // The field takes the keyboard in the first pass that builds it, each time the dialog opens.
    bool& built = box.state<bool>();
    kit::TextFieldOptions opts;
    opts.focus = !built;
    auto field = f.key("newField")
                     .textField(a.newName, opts)
                     .fillWidth()
                     .fontSize(look::uiText(13))
                     .padding(5, 8)
                     .radius(6)
                     .border(1, a.th.border)
                     .background(a.th.background)
                     .accessibleName(T(a.newIsDir ? "file.newFolder" : "file.new"));
    built = true;
    if (field.submitted()) a.createEntry();
  }).fillWidth();
  if (a.newIsDir) return;
  if (isGoFile(a.newName))
    f.key("example").checkBox(a.newExample, T("new.example"));
  else
    f.key("hint").text(T("new.emptyHint")).fontSize(look::uiText(10)).textColor(a.th.textMuted).singleLine();
}

}  // namespace

// The length test comes first because size() - 3 would wrap around on a shorter name and make
// substr() throw.
bool isGoFile(std::string_view name) { return name.size() >= 3 && equalFold(name.substr(name.size() - 3), ".go"); }

std::string goPackageName(const std::string& path) {
  // Comes before the look at the folder, so main.go is package main even where other files declare
  // something else.
  if (equalFold(sys::BaseName(path), "main.go")) return "main";
  const std::string dir = sys::DirName(path);
  std::string declared = files::targetPackageName(dir);
  return declared.empty() ? files::packageName(sys::BaseName(dir)) : declared;
}

std::string goFileTemplate(const std::string& path) { return templateFor(goPackageName(path)); }

std::string newFileContent(const std::string& path, bool example) {
  if (!isGoFile(sys::BaseName(path))) return {};
  const std::string pkg = goPackageName(path);
  // The line the template for this package would add. If the folder already has it, the new file
  // gets only its package clause, as for a second file in a folder with main.go.
  const std::string_view declares = pkg == "main" ? "func main()" : "func Example()";
  if (example && !folderDeclares(sys::DirName(path), declares)) return templateFor(pkg);
  return "package " + pkg + "\n";
}

// Steps by whole code points from both ends, so white space of several bytes goes too. The result
// points into s and must not outlive it.
std::string_view trimSpace(std::string_view s) {
  while (!s.empty()) {
    const utf8::Decoded r = utf8::DecodeRune(s);
    if (!unicode::IsSpace(r.rune)) break;
    s.remove_prefix(size_t(r.size));
  }
  while (!s.empty()) {
    const utf8::Decoded r = utf8::DecodeLastRune(s);
    if (!unicode::IsSpace(r.rune)) break;
    s.remove_suffix(size_t(r.size));
  }
  return s;
}

void App::beginNew(const std::string& folder, bool dir) {
  newDir = folder;
  newIsDir = dir;
  newName.clear();
  newExample = true;
  newOpen = newOpenDlg = true;
  refresh();
}

void App::newEntryDialog(kit::Frame& f) {
  if (!newOpen) return;
  auto close = [this] { newOpen = false; };
  dialogSpec d;
  d.title = T(newIsDir ? "file.newFolder" : "file.new");
  d.subtitle = newDir;
  d.width = 420;
  d.body = [&] { newEntryBody(*this, f); };
  d.buttons = {{.label = std::string(T("settings.ok")), .primary = true, .disabled = false,
                .click = [this] { createEntry(); }},
               {.label = std::string(T("palette.cancel")), .primary = false, .disabled = false, .click = close}};
  d.onClose = close;
  showDialog(f, newOpen, newOpenDlg, d);
  // True only when the dialog was closed during this very pass, because a closed one returns at
  // the top.
  if (!newOpen) focusEditorSoon();
}

void App::createEntry() {
  // A copy, since trimSpace() returns a view into newName, which is cleared further down.
  const std::string name(trimSpace(newName));
  if (name.empty() || !win) return;
  auto report = [this](std::string_view text) {
    appendOut(text);
    showOutputPage();
    refresh();
  };
  // Refused before anything is made, so a name like "sub/x.go" leaves no folder behind.
  if (name.find_first_of("/\\") != std::string::npos) return report(std::string(T("new.badName")) + name);
  const std::string target = sys::JoinPath(newDir, name);
  // A folder is made together with its missing parents, and one that already exists counts as
  // made. For a file only the parents are made here.
  Result<void> made = newIsDir ? sys::MakeDirs(target, 0755) : sys::MakeDirs(sys::DirName(target), 0755);
  // CreateNewFile() fails when the target exists, so the file there keeps its bytes.
  if (made && !newIsDir) made = sys::CreateNewFile(target, newFileContent(target, newExample), 0644);
  if (!made) return report(made.error().Text());
  newOpen = false;
  newName.clear();
  Refresh();
  refresh();
  // target is captured by value because it is a local of this call.
  if (!newIsDir) Go([this, target] { OpenFile(target); });
}

}  // namespace kestrava::app
