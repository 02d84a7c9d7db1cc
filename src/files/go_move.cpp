/*
 * Plans and applies the source changes needed when a Go folder or file moves. Edits are byte spans
 * into the untouched source: planImportEdits parses the head, records each import's line, lets
 * keepRunsSorted claim whole lines where order changes, then adds the remaining literals, and
 * applySpans splices everything in one pass. Package clauses take the same route with a single
 * span. The folder functions work on open descriptors, and listFolder consumes the one it is
 * given, so a caller that still needs it duplicates it first. Failures to open or list a folder
 * yield empty results, while source that does not parse yields an Error.
 */
#include "files/go_move.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <tuple>

#include "base/format.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "files/go_source.h"
#include "sys/files.h"
#include "sys/path.h"

namespace kestrava::files {
namespace {

// Counting "\r" as space lets the trimming here and in lineOf drop the carriage return of a CRLF
// line.
bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// s without a "//" comment that starts outside a quoted part.
std::string_view withoutComment(std::string_view s) {
  // Holds the quote character that opened the current part, or 0 outside one. A "//" inside
  // quotes, as in "example.com/a//b", is therefore kept.
  char quote = 0;
  for (size_t i = 0; i < s.size(); i++) {
    const char c = s[i];
    if (quote) {
      // A backslash escapes the next character between double quotes but is plain text between
      // backquotes.
      if (c == '\\' && quote == '"') i++;
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '`') {
      quote = c;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      return s.substr(0, i);
    }
  }
  return s;
}

Error syntaxError(const goSyntaxError& e) { return Error(e.text(), "goSyntax"); }

}  // namespace

std::string modulePath(std::string_view gomod) {
  // The bound includes gomod.size() so that an empty last line is still a valid start; with no
  // line feed left, at becomes size + 1 and ends the loop.
  for (size_t at = 0; at <= gomod.size();) {
    size_t nl = gomod.find('\n', at);
    if (nl == std::string_view::npos) nl = gomod.size();
    const std::string_view line = trim(gomod.substr(at, nl - at));
    at = nl + 1;
    if (!line.starts_with("module")) continue;
    std::string_view rest = line.substr(6);
    // The word must end after "module": "modules example.com/x" leaves "s example.com/x" and is
    // passed over, while a quote may follow directly.
    if (!rest.empty() && rest[0] != ' ' && rest[0] != '\t' && rest[0] != '"' && rest[0] != '`') continue;
    // The comment goes before the quotes do, since the quotes are what shows whether a "//"
    // belongs to the path.
    rest = trim(withoutComment(rest));
    while (!rest.empty() && (rest.front() == '"' || rest.front() == '`')) rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == '"' || rest.back() == '`')) rest.remove_suffix(1);
    // The first module line decides, even when it names nothing and the result is empty.
    return std::string(trim(rest));
  }
  return {};
}

std::string importPathFor(std::string_view root, std::string_view module, std::string_view folder) {
  if (root.empty() || module.empty()) return {};
  // Both sides are cleaned first, so "/w/a/../b" under "/w" compares as "/w/b" and a trailing
  // slash makes no difference.
  const std::string r = sys::CleanPath(root), f = sys::CleanPath(folder);
  if (f == r) return std::string(module);
  if ((r.front() == '/') != (f.front() == '/')) return {};  // not relative to each other
  std::string_view rel;
  // The root "/" already ends in the separator and "." does not appear in cleaned relative paths,
  // so neither fits the general prefix test. That test adds "/" to the root to keep "/wx/util" out
  // of "/w".
  if (r == "/") rel = std::string_view(f).substr(1);
  else if (r == ".") rel = f;
  else if (f.starts_with(r + "/")) rel = std::string_view(f).substr(r.size() + 1);
  // An empty rel means no branch matched. The ".." forms can arise with root ".", where f is taken
  // over whole.
  if (rel.empty() || rel == ".." || rel.starts_with("../")) return {};
  return std::string(module) + "/" + std::string(rel);
}

namespace {

// An import as the block holds it, with its path after the move.
struct importLine {
  // Points into the import list of the parsed head, which must outlive this record.
  const goImport* imp;
  std::string path;  // after the move
  std::string literal;  // the new literal, empty when unmoved
  int64_t lineStart = 0, lineEnd = 0;  // the line, its line break left out
  int64_t from = 0, to = 0;            // the import with its comment, without the indentation
  bool alone = false;                  // the only import of its line, inside a parenthesised block
};

// Expects 0 <= pathStart < pathEnd <= src.size(); planImportEdits drops other spans before
// calling. An unreadable path is stored as "".
importLine lineOf(std::string_view src, const goImport& imp) {
  importLine l{&imp, imp.path.value_or(""), {}, 0, 0, 0, 0, false};
  const size_t nl = src.rfind('\n', size_t(imp.pathStart));
  l.lineStart = nl == std::string_view::npos ? 0 : int64_t(nl) + 1;
  const size_t end = src.find('\n', size_t(imp.pathEnd));
  l.lineEnd = end == std::string_view::npos ? int64_t(src.size()) : int64_t(end);
  l.from = l.lineStart;
  while (l.from < imp.pathStart && space(src[size_t(l.from)])) l.from++;
  // Trailing space is left out of the span, so the "\r" of a CRLF line stays in place when [from,
  // to) is replaced.
  l.to = l.lineEnd;
  while (l.to > imp.pathEnd && space(src[size_t(l.to - 1)])) l.to--;
  const std::string_view before = src.substr(size_t(l.from), size_t(imp.pathStart - l.from));
  const std::string_view after = trim(src.substr(size_t(imp.pathEnd), size_t(l.to - imp.pathEnd)));
  // Before the literal there may be nothing but the import's name: the keyword in a one-line
  // import "a" fails this, as does a neighbour before a ";". After it, only a comment may follow.
  l.alone = trim(before) == imp.name && (after.empty() || after.starts_with("//"));
  return l;
}

// The import's text with its new literal.
std::string importText(std::string_view src, const importLine& l) {
  // The copy starts at l.from, so the literal's source offsets are shifted by that much before the
  // replacement.
  std::string t(src.substr(size_t(l.from), size_t(l.to - l.from)));
  if (!l.literal.empty())
    t.replace(size_t(l.imp->pathStart - l.from), size_t(l.imp->pathEnd - l.imp->pathStart), l.literal);
  return t;
}

// gofmt keeps each run of imports on successive lines sorted by path, then name. A run that
// was in that order and that a moved path took out of it is written again in order, a
// whole line per import. (Imports of a run all have readable paths.)
void keepRunsSorted(std::string_view src, std::vector<importLine>& lines, std::vector<spanEdit>& edits) {
  for (size_t a = 0; a < lines.size();) {
    // A run [a, b) grows while both ends stand alone on their lines and each line starts right
    // after the previous line feed. A blank or comment line ends it, and an import that is not
    // alone forms a run of one.
    size_t b = a + 1;
    while (b < lines.size() && lines[a].alone && lines[b].alone && lines[b].lineStart == lines[b - 1].lineEnd + 1) b++;
    const auto first = lines.begin() + long(a), last = lines.begin() + long(b);
    const bool moved = std::any_of(first, last, [](const importLine& l) { return !l.literal.empty(); });
    // A run out of gofmt's order before the move is no business of the move.
    const bool wasSorted = std::is_sorted(first, last, [](const importLine& x, const importLine& y) {
      // Dereferencing path is sound because an unreadable import is marked not alone and so sits
      // in a run of one, where is_sorted makes no comparison.
      return std::tie(*x.imp->path, x.imp->name) < std::tie(*y.imp->path, y.imp->name);
    });
    // order[k] is the index of the import that belongs in the run's k-th line. With alpha, beta
    // and alpha moved to zeta, it becomes {a + 1, a}; the stable sort keeps equal imports in their
    // old sequence.
    std::vector<size_t> order(b - a);
    for (size_t k = 0; k < order.size(); k++) order[k] = a + k;
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
      return std::tie(lines[x].path, lines[x].imp->name) < std::tie(lines[y].path, lines[y].imp->name);
    });
    // Ascending indices mean that the new paths still fit where they stand, and the plain literal
    // edits suffice.
    if (moved && wasSorted && !std::is_sorted(order.begin(), order.end())) {
      for (size_t k = 0; k < order.size(); k++) {
        importLine& at = lines[a + k];
        // Line k keeps its own indentation and line ending and receives the text, name and comment
        // of the import that sorts there.
        edits.push_back({at.from, at.to, importText(src, lines[order[k]])});
      }
      // Cleared after the loop, because importText still reads these literals inside it. Left set,
      // they would make planImportEdits add a second edit overlapping the whole-line one.
      for (size_t k = a; k < b; k++) lines[k].literal.clear();  // written with the lines
    }
    a = b;
  }
}

}  // namespace

Result<std::vector<spanEdit>> planImportEdits(std::string_view src, std::string_view oldPath, std::string_view newPath) {
  std::vector<spanEdit> edits;
  // Decided before parsing, so a request that changes nothing succeeds even on bytes that are not
  // Go.
  if (oldPath.empty() || newPath.empty() || oldPath == newPath) return edits;
  auto head = readGoImports(src);
  if (!head) return Fail(syntaxError(head.error()));
  std::vector<importLine> lines;
  for (const goImport& imp : head->imports) {
    if (imp.pathStart < 0 || imp.pathStart >= imp.pathEnd || imp.pathEnd > int64_t(src.size())) continue;
    importLine l = lineOf(src, imp);
    if (imp.path) {
      const std::string_view p = *imp.path;
      // A longer path counts only when "/" follows the old one: moving example.com/m/util takes
      // util/x along and leaves utility alone.
      if (p == oldPath) l.path = std::string(newPath);
      else if (p.size() > oldPath.size() && p.starts_with(oldPath) && p[oldPath.size()] == '/')
        l.path = std::string(newPath) + std::string(p.substr(oldPath.size()));
      if (l.path != p) l.literal = Quote(l.path);
    } else {
      // This also keeps keepRunsSorted from comparing a path that is not there.
      l.alone = false;  // an unreadable literal has no place in the order
    }
    lines.push_back(std::move(l));
  }
  keepRunsSorted(src, lines, edits);
  for (const importLine& l : lines)
    if (!l.literal.empty()) edits.push_back({l.imp->pathStart, l.imp->pathEnd, l.literal});
  return edits;
}

std::string applySpans(std::string_view src, std::vector<spanEdit> edits) {
  // Stability matters for insertions at one offset: {2,2,"x"} then {2,2,"y"} gives "xy" in the
  // order passed.
  std::stable_sort(edits.begin(), edits.end(), [](const spanEdit& a, const spanEdit& b) { return a.start < b.start; });
  std::string out;
  out.reserve(src.size());
  // End of the last span written; source bytes before it are already dealt with. Of two
  // overlapping edits the one with the lower start is kept: after {2,5}, an edit {4,6} starts
  // below 5 and is skipped.
  int64_t at = 0;
  for (const spanEdit& e : edits) {
    // Edits are made from the last to the first: one that overlaps an edit after it, or
    // lies outside the bytes, has nothing left to replace.
    if (e.start < at || e.end < e.start || e.end > int64_t(src.size())) continue;
    out.append(src.substr(size_t(at), size_t(e.start - at)));
    out.append(e.text);
    at = e.end;
  }
  out.append(src.substr(size_t(at)));
  return out;
}

Result<rewritten> rewriteGoImports(std::string_view src, std::string_view oldPath, std::string_view newPath) {
  auto edits = planImportEdits(src, oldPath, newPath);
  if (!edits) return Fail(edits.error());
  if (edits->empty()) return rewritten{std::string(src), 0};
  // Taken before the vector is moved into applySpans.
  const int64_t n = int64_t(edits->size());
  return rewritten{applySpans(src, std::move(*edits)), n};
}

bool validIdent(std::string_view s) {
  if (s.empty() || isGoKeyword(s)) return false;
  for (size_t i = 0; i < s.size();) {
    const utf8::Decoded d = utf8::DecodeRune(s, i);
    // RuneError with size 1 marks an undecodable byte, as opposed to an encoded U+FFFD, which has
    // a greater size.
    if (d.rune == utf8::RuneError && d.size == 1) return false;
    const bool ok = d.rune == '_' || unicode::IsLetter(d.rune) || (i > 0 && unicode::IsDigit(d.rune));
    if (!ok) return false;
    i += size_t(d.size);
  }
  return true;
}

Result<std::string> readPackageDecl(std::string_view src) {
  auto head = readGoPackage(src);
  if (!head) return Fail(syntaxError(head.error()));
  return std::move(head->pkg);
}

Result<rewritten> rewritePackageDecl(std::string_view src, std::string_view name) {
  // A name that is not an identifier returns the source unchanged before any parsing, so no syntax
  // error is reported in that case.
  if (!validIdent(name)) return rewritten{std::string(src), 0};
  auto head = readGoPackage(src);
  if (!head) return Fail(syntaxError(head.error()));
  if (head->pkg == name || head->pkgStart < 0 || head->pkgEnd <= head->pkgStart || head->pkgEnd > int64_t(src.size()))
    return rewritten{std::string(src), 0};
  return rewritten{applySpans(src, {{head->pkgStart, head->pkgEnd, std::string(name)}}), 1};
}

namespace {

struct dirItem {
  std::string name;
  unsigned char type;  // d_type
};

// The entries of an open folder by name, "." and ".." left out; takes fd.
std::vector<dirItem> listFolder(int fd) {
  std::vector<dirItem> out;
  // On success the stream owns fd and closedir closes it; on failure it is closed by hand. The
  // caller must not use or close fd afterwards.
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return out;
  }
  while (const dirent* de = readdir(d)) {
    const std::string_view n = de->d_name;
    // The name is copied because a later readdir may overwrite the entry.
    if (n != "." && n != "..") out.push_back({std::string(n), de->d_type});
  }
  closedir(d);
  std::sort(out.begin(), out.end(), [](const dirItem& a, const dirItem& b) { return a.name < b.name; });
  return out;
}

// The entry's type without following a link.
unsigned char typeAt(int dirFd, const dirItem& e) {
  // Some file systems report no type in the listing, and only those entries cost an extra fstatat.
  // A link found that way comes back as DT_UNKNOWN, which walkGo ignores.
  if (e.type != DT_UNKNOWN) return e.type;
  struct stat st;
  if (fstatat(dirFd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
  if (S_ISREG(st.st_mode)) return DT_REG;
  if (S_ISDIR(st.st_mode)) return DT_DIR;
  return DT_UNKNOWN;
}

void walkGo(int fd, const std::string& path, std::vector<std::string>& out) {
  // listFolder closes fd, yet typeAt and openat need a descriptor of the folder afterwards. If
  // duplicating fails, the listing below still runs so that fd gets closed.
  const int keep = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  const std::vector<dirItem> items = listFolder(fd);
  if (keep < 0) return;
  for (const dirItem& e : items) {
    const unsigned char t = typeAt(keep, e);
    if (t == DT_REG && e.name.ends_with(".go")) {
      out.push_back(path == "/" ? "/" + e.name : path + "/" + e.name);
    } else if (t == DT_DIR && !e.name.starts_with(".") && e.name != "vendor" && e.name != "node_modules") {
      // O_NOFOLLOW makes the open fail if the entry has been replaced by a link since it was
      // listed. The recursive call takes over sub, while keep stays open at each level of the
      // descent.
      const int sub = openat(keep, e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) walkGo(sub, path == "/" ? "/" + e.name : path + "/" + e.name, out);
    }
  }
  close(keep);
}

}  // namespace

std::vector<std::string> goSourceFiles(const std::string& root) {
  std::vector<std::string> out;
  // Without O_NOFOLLOW a root that is itself a link is opened; the ban on links applies to entries
  // below it. Skipped names are tested on entries too, not on the root.
  const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) walkGo(fd, sys::CleanPath(root), out);
  return out;
}

std::string packageName(std::string_view folderName) {
  std::string out;
  for (size_t i = 0; i < folderName.size();) {
    const utf8::Decoded d = utf8::DecodeRune(folderName, i);
    i += size_t(d.size);
    if (d.rune == utf8::RuneError && d.size == 1) continue;
    // Lower-casing comes before the test, so the rune that is checked is the one written: "My-Tool
    // 2" becomes "mytool2".
    const char32_t r = unicode::ToLower(d.rune);
    if (r == '_' || unicode::IsLetter(r) || unicode::IsDigit(r)) utf8::AppendRune(out, r);
  }
  if (out.empty()) return "main";
  if (unicode::IsDigit(utf8::DecodeRune(out, 0).rune)) out.insert(0, "_");
  return out;
}

std::string targetPackageName(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  // The listing is sorted by name, which makes the choice of file repeatable, and it closes fd.
  for (const dirItem& e : listFolder(fd)) {
    if (!e.name.ends_with(".go") || e.name.ends_with("_test.go")) continue;
    const std::string path = sys::JoinPath(folder, e.name);
    // Only a regular file is read: a FIFO of that name would block.
    struct stat st;
    // stat follows links, so unlike in walkGo a link to a regular file counts here.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    auto bytes = sys::ReadFile(path);
    if (!bytes) continue;
    auto name = readPackageDecl(*bytes);
    // A file that does not parse or declares an unusable name is passed over, and the next one
    // gets its turn.
    if (name && validIdent(*name)) return *name;
  }
  std::string derived = packageName(sys::BaseName(folder));
  // packageName does not look for keywords, so a folder called "type" ends up with an empty result
  // here.
  return validIdent(derived) ? derived : std::string();
}

remapped remapPath(std::string_view path, std::string_view oldPath, std::string_view newPath) {
  if (path == oldPath) return {std::string(newPath), true};
  // With "/w/util" moved, "/w/util/x/x.go" has "/" at index 7 and passes on "x/x.go", while
  // "/w/utility/u.go" has "i" there and stays.
  if (path.size() > oldPath.size() && path.starts_with(oldPath) && path[oldPath.size()] == '/')
    return {sys::JoinPath(newPath, path.substr(oldPath.size() + 1)), true};
  return {std::string(path), false};
}

}  // namespace kestrava::files
