// The command palette's working: opening quick open and search in files, refreshing the
// rows for the query, moving the selection and carrying out the chosen row.
#include "app/palette/palette.h"

#include "app/app.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "i18n/catalog.h"

namespace kestrava::app {
namespace {

// The most rows quick open asks the index for, whatever the query.
constexpr size_t kQuickLimit = 60;

// Works a code point at a time from both ends, so a white space character of several bytes is
// removed whole. The result points into s and must not outlive it; callers that keep it make a
// copy.
std::string_view trimSpace(std::string_view s) {
  while (!s.empty()) {
    const utf8::Decoded d = utf8::DecodeRune(s, 0);
    if (!unicode::IsSpace(d.rune)) break;
    s.remove_prefix(size_t(d.size));
  }
  while (!s.empty()) {
    const utf8::Decoded d = utf8::DecodeLastRune(s, s.size());
    if (!unicode::IsSpace(d.rune)) break;
    s.remove_suffix(size_t(d.size));
  }
  return s;
}

// Lower case per code point; bytes that are not UTF-8 stay as they are.
std::string lowerText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(char(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b));
      i++;
      continue;
    }
    const utf8::Decoded d = utf8::DecodeRune(s, i);
    // A real U+FFFD in the text decodes to the same rune but takes three bytes. Only size 1 means
    // a byte that could not be decoded, which is copied so that it still matches itself.
    if (d.rune == utf8::RuneError && d.size == 1)
      out.push_back(char(b));
    else
      utf8::AppendRune(out, unicode::ToLower(d.rune));
    i += size_t(d.size);
  }
  return out;
}

// Only text is lowered here, so the caller must pass a query that is already lower case. An
// upper-case letter in it would never match.
bool contains(std::string_view text, std::string_view lowerQuery) {
  return lowerText(text).find(lowerQuery) != std::string::npos;
}

// The query goes to the index untrimmed, unlike in the list modes: a single blank finds "a b.go"
// but not "ab.go".
std::vector<paletteItem> quickRows(const files::indexState& index, std::string_view query) {
  std::vector<paletteItem> rows;
  for (const files::quickItem& q : index.quickResults(query, kQuickLimit)) rows.push_back(quickRow(q));
  return rows;
}

}  // namespace

paletteItem quickRow(const files::quickItem& q) {
  paletteItem it;
  it.Path = q.path;
  it.Label = q.label;
  it.Hint = q.hint;
  return it;
}

std::vector<paletteItem> filterRows(const std::vector<paletteItem>& all, std::string_view query, matchOn on) {
  const std::string q = lowerText(trimSpace(query));
  if (q.empty()) return all;
  std::vector<paletteItem> out;
  for (const paletteItem& it : all) {
    bool hit = contains(it.Label, q);
    if (!hit && on == matchOn::LabelOrHint) hit = contains(it.Hint, q);
    if (!hit && on == matchOn::LabelOrText) hit = contains(it.Text, q);
    // The copy keeps Idx, so a row still names its place in the source list after filtering has
    // moved it up.
    if (hit) out.push_back(it);
  }
  return out;
}

std::string symbolHint(std::string_view query) { return std::string(trimSpace(query)); }

// The later checks override the earlier ones. References, for example, start with the text for no
// references, which a non-empty query replaces with the one for no matching file.
std::string emptyListText(const paletteState& p) {
  std::string_view t = i18n::T("palette.empty");
  if (p.symbol) t = i18n::T(p.waiting ? "palette.searching" : "palette.emptySymbol");
  if (p.refs) t = i18n::T("palette.noRefs");
  if (p.search) {
    if (p.waiting)
      t = i18n::T("palette.searching");
    else if (!trimSpace(p.query).empty())
      t = i18n::T("palette.noMatch");
  } else if (!p.query.empty()) {
    t = i18n::T("palette.noFile");
  }
  return std::string(t);
}

void App::OpenQuick() {
  if (root.empty()) return;
  pal = paletteState{};
  pal.open = true;
  const files::indexView v = index.indexSnapshot();
  // An index without files is walked again on opening. The rows below are taken from it without
  // waiting for that walk, so they may be empty until the query changes.
  if (!v.ready || v.files->empty()) {
    index.resetIndex(root);
    rebuildIndex();
  }
  pal.items = quickRows(index, "");
  refresh();
}

void App::OpenSearch() {
  if (root.empty()) return;
  pal = paletteState{};
  pal.open = true;
  pal.search = true;
  refresh();
}

void App::refreshPalette() {
  pal.lastQ = pal.query;
  pal.sel = 0;
  // A preview belongs to the query it was made for, so a new query leaves the replace steps.
  pal.replacing = false;
  pal.planning = false;
  if (pal.recent) {
    // Filtering starts from refsAll and not from the rows shown, so deleting a character brings
    // rows back.
    pal.items = filterRows(pal.refsAll, pal.query, matchOn::LabelOrHint);
  } else if (pal.symbol) {
    scheduleSymbols(symbolHint(pal.query));
  } else if (pal.action) {
    pal.items = filterRows(pal.refsAll, pal.query, matchOn::Label);
  } else if (pal.refs) {
    pal.items = filterRows(pal.refsAll, pal.query, matchOn::LabelOrText);
  } else if (pal.search) {
    refreshSearch();
  } else {
    pal.items = quickRows(index, pal.query);
  }
}

void App::takeSymbols(int64_t gen, std::vector<paletteItem> rows) {
  // A dropped answer leaves waiting untouched, because the newer search it lost to is still due.
  if (!pal.open || !pal.symbol || gen != pal.gen) return;
  pal.items = std::move(rows);
  pal.waiting = false;
  pal.sel = 0;
}

void App::moveSel(int64_t delta) {
  const auto n = int64_t(pal.items.size());
  // Without this return an empty list would end with sel at -1.
  if (n == 0) return;
  pal.sel += delta;
  // Passing an end lands on the opposite end row, whatever the step: with three rows, 1 plus 5
  // gives 0, not 6 modulo 3.
  if (pal.sel < 0) pal.sel = n - 1;
  if (pal.sel >= n) pal.sel = 0;
  palReveal = true;
  refresh();
}

void App::activatePalette() {
  if (pal.sel < 0 || pal.sel >= int64_t(pal.items.size())) return;
  // Copied because the steps below may replace the palette's state, and its rows with it.
  const paletteItem row = pal.items[size_t(pal.sel)];
  pal.open = false;
  focusEditorSoon();
  if (pal.action) {
    // When set, the seam takes the place of applyAction. Both get Idx, since the selection counts
    // only the filtered rows.
    if (actionSeam)
      actionSeam(row.Idx);
    else
      applyAction(row.Idx);
  } else if (pal.recent) {
    switchWorkspace(row.Path);
    refresh();
  } else {
    refresh();
    // Quick open's and search's rows come from the index, which may still list a file
    // deleted outside the workbench.
    const bool indexed = !pal.refs && !pal.symbol;
    // Path, line and the mode are captured by value, as the palette may have been reopened by the
    // time this runs.
    post([this, path = row.Path, line = row.Line, indexed] {
      if (indexed) forgetIfGone(path);
      openAtLine(path, line);
    });
  }
}

}  // namespace kestrava::app
