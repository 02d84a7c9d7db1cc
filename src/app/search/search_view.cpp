// The palette's search mode: the search branch of refreshPalette, the option toggles, the
// replace row, its preview and the confirmation that carries the replacement out.
#include <chrono>
#include <thread>

#include "app/app.h"
#include "app/search/search.h"
#include "base/format.h"
#include "files/replace_file.h"
#include "i18n/catalog.h"
#include "kit/accessibility.h"
#include "look/ui_scale.h"

namespace kestrava::app {

namespace {

constexpr auto kSearchDelay = std::chrono::milliseconds(220);  // typing settles first

// True for an empty query too. It only decides whether to search: a query such as " foo" is
// searched with its space.
bool blankQuery(std::string_view q) { return q.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos; }

std::string badRegex(const Error& e) { return std::string(i18n::T("palette.badRegex")) + e.Text(); }

}  // namespace

// The values go by position into three flags of the same type, so a changed order would still
// compile and mix up the options. Within App this method hides the type of the same name, which is
// why the other members write app::searchOpts.
searchOpts App::searchOpts() const { return {pal.useRegex, pal.matchCase, pal.wholeWord}; }

// Takes a snapshot of each open document, so that a search finds unsaved text. Each is entered
// under its path and under what realOrSelf makes of it, so a lookup by either finds it; where the
// two are equal the second entry changes nothing.
openDocs App::openDocTexts() const {
  openDocs out;
  for (const auto& d : docs) {
    if (!d->buf) continue;
    const editor::Snapshot s = d->buf->Snapshot();
    out.try_emplace(d->path, s);
    out.try_emplace(files::realOrSelf(d->path), s);
  }
  return out;
}

// Runs on the caller's thread, which for the palette is a background task. An empty root or query,
// a pattern that does not compile and a workspace without files all give an empty result with no
// skip counts.
searchResult App::searchInWorkspace(const std::string& root, const std::string& query, int64_t limit,
                                    const app::searchOpts& o, int64_t gen, const openDocs& open) {
  if (root.empty() || query.empty()) return {};
  const files::fileList rels = workspaceFiles(root);
  auto m = buildMatcher(query, o);
  if (!m || rels->empty()) return {};
  // Generation 0 leaves this empty, and such a search is not stopped by newer ones. Otherwise it
  // turns true as soon as refreshSearch stores another number.
  std::function<bool()> superseded;
  if (gen != 0) superseded = [this, gen] { return searchLatest.load() != gen; };
  return searchFiles(root, *rels, *m, limit, superseded, open);
}

void App::refreshSearch() {
  // A plan belongs to the query it was made for, so any refresh drops it.
  pal.plan = {};
  // The generation stays as it is here. A search still under way is therefore not told to stop,
  // but its result is dropped because its query no longer equals the blank one.
  if (blankQuery(pal.query)) {
    pal.items.clear();
    pal.waiting = false;
    pal.searchHint.clear();
    return;
  }
  pal.gen += 1;
  pal.waiting = true;
  pal.searchHint.clear();
  // Stored before the task starts, or the task could find an older number and take itself for
  // superseded. The old rows stay in place while waiting is set.
  searchLatest.store(pal.gen);
  // The captures copy the palette's state and the documents' texts now, before the task starts, so
  // later typing cannot change what it searches for.
  Go([this, root = root, query = pal.query, o = searchOpts(), gen = pal.gen, open = openDocTexts()] {
    // The wait happens in the task, so typing is not held up. If "al" follows "a" within 220 ms,
    // the task for "a" wakes to find itself superseded.
    std::this_thread::sleep_for(kSearchDelay);
    searchResult r = searchInWorkspace(root, query, kSearchHits, o, gen, open);
    post([this, gen, query, o, r = std::move(r)]() mutable {
      // Each opening starts the generations again, so an older opening's search may
      // carry the current number: its query or options then tell it apart.
      if (!pal.open || !pal.search || gen != pal.gen || query != pal.query || o != searchOpts()) return;
      pal.items = std::move(r.hits);
      pal.searchHint = r.stats.hint();
      pal.waiting = false;
    });
  });
}

// The glyph is also the element's key, so it has to differ from the others in the row. The flag is
// read once at the top: a click changes it after this frame's button was described, and the new
// state shows in the next frame.
void App::searchToggle(kit::Frame& f, std::string_view glyph, std::string_view tip, bool& flag) {
  const kit::Theme& t = f.theme();
  const bool on = flag;
  auto b = f.key(glyph)
               .button([&] { f.text(glyph).fontSize(look::uiText(10)).textColor(on ? t.text : t.textMuted); })
               .padding(1, 6)
               .radius(4)
               .border(1, on ? t.accent : t.border)
               .background(on ? t.hoveredSurface : kit::Color{})
               .cursor(kit::CursorShape::PointingHand)
               .tooltip(tip)
               .role(kit::Role::Toggle)
               .accessibleName(tip)
               .accessible([on](kit::AccessibleNode& n) {
                 n.states |= kit::access::Checkable | (on ? kit::access::Checked : 0);
               });
  if (b.clicked()) {
    flag = !flag;
    // A changed option asks for a new search just as a changed query does.
    refreshPalette();
  }
}

void App::searchOptionsRow(kit::Frame& f) {
  f.key("options")
      .row([&] {
        searchToggle(f, "Aa", i18n::T("palette.matchCase"), pal.matchCase);
        searchToggle(f, ".*", i18n::T("palette.regex"), pal.useRegex);
        searchToggle(f, "ab", i18n::T("palette.wholeWord"), pal.wholeWord);
      })
      .fillWidth()
      .gap(6)
      .padding(0, 2);
}

void App::replaceRow(kit::Frame& f) {
  const kit::Theme& t = f.theme();
  f.key("replace")
      .row([&] {
        f.text(i18n::T("palette.replaceTo")).fontSize(look::uiText(11)).textColor(t.textMuted).singleLine().noShrink();
        f.key("to").textField(pal.replaceTo, {}).grow().fontSize(look::uiText(12));
        auto b = f.key("preview").plainButton(i18n::T(pal.planning ? "palette.calculating" : "palette.preview"));
        // While a plan is being made the button shows that it is calculating, and clicks on it do
        // nothing.
        if (b.clicked() && !pal.planning) startReplacePreview();
      })
      .fillWidth()
      .gap(6)
      .padding(0, 2)
      .alignItems(kit::Align::Center);
}

// Compiles the pattern first, so a bad one gets its message without a walk through the files. The
// plan itself is made in a background task, from the files and from copies of the open buffers'
// texts.
void App::startReplacePreview() {
  if (blankQuery(pal.query) || pal.planning) return;
  const app::searchOpts o = searchOpts();
  if (auto re = files::buildReplaceRe(pal.query, o.useRegex, o.matchCase, o.wholeWord); !re)
    return alert(std::string(i18n::T("palette.replace")), badRegex(re.error()));
  pal.planning = true;
  refresh();
  files::openTexts texts;
  for (const auto& d : docs)
    if (d->buf) texts[d->path] = d->buf->String();
  Go([this, root = root, texts = std::move(texts), query = pal.query, to = pal.replaceTo, o] {
    auto plan = buildReplacePlan(root, texts, query, to, o.useRegex, o.matchCase, o.wholeWord);
    post([this, query, o, plan = std::move(plan)]() mutable {
      // Cleared before the check below: a dropped plan would otherwise leave the button
      // calculating and block each later preview.
      pal.planning = false;
      // The plan is dropped if the palette was closed or left search mode, or if the query or the
      // options changed meanwhile.
      if (!pal.open || !pal.search || pal.query != query || searchOpts() != o) return;
      if (!plan)
        alert(std::string(i18n::T("palette.replace")), badRegex(plan.error()));
      else if (plan->Total == 0)
        alert(std::string(i18n::T("palette.replace")), std::string(i18n::T("palette.noReplace")));
      else {
        pal.plan = *std::move(plan);
        pal.replacing = true;
      }
    });
  });
}

void App::replacePreview(kit::Frame& f) {
  const kit::Theme& t = f.theme();
  // A reference into the palette's state, which cancelling or confirming empties; the buttons are
  // therefore handled after the last use of p.
  const files::replacePlan& p = pal.plan;
  f.text(Sprintf(i18n::T("palette.willReplace"), p.Total, int64_t(p.Files.size()))).fontSize(12).textColor(t.text);
  f.text(i18n::T("palette.replaceHint")).fontSize(10).textColor(t.textMuted).singleLine();
  f.key("planFiles")
      .scroll(kit::Axis::Vertical,
              [&] {
                f.column([&] {
                   for (const auto& file : p.Files)
                     f.key(file.Rel)
                         .box([&] {
                           f.text(Sprintf(i18n::T("palette.fileCount"), file.Count, file.Rel))
                               .fontSize(11)
                               .textColor(t.text)
                               .singleLine();
                         })
                         .padding(1, 6);
                   if (p.Truncated)
                     f.key("truncated")
                         .box([&] {
                           f.text(Sprintf(i18n::T("palette.truncated"), int64_t(files::ReplaceFileLimit)))
                               .fontSize(10)
                               .textColor(t.warning);
                         })
                         .padding(1, 6);
                 })
                    .fillWidth()
                    .gap(1);
              })
      .fillWidth()
      .height(240);
  f.key("planButtons")
      .row([&] {
        if (f.key("cancel").plainButton(i18n::T("palette.cancel")).clicked()) {
          pal.replacing = false;
          pal.plan = {};
          refresh();
        }
        if (f.key("confirm").primaryButton(i18n::T("palette.confirm")).clicked()) confirmReplace();
      })
      .fillWidth()
      .gap(8)
      .justify(kit::Justify::End)
      .padding(2, 0);
}

void App::confirmReplace() {
  // Confirming ends the preview below, so a second call changes nothing.
  if (!pal.replacing || pal.plan.Total == 0) return;
  // Query, replacement, options and plan are taken out before the palette is closed and its plan
  // reset, because the replacement and its report still need them.
  const std::string query = pal.query, to = pal.replaceTo;
  const app::searchOpts o = searchOpts();
  const files::replacePlan plan = std::move(pal.plan);
  pal.open = false;
  pal.replacing = false;
  pal.plan = {};
  focusEditorSoon();
  const files::replaceResult r = applyReplacePlan(query, to, o.useRegex, o.matchCase, o.wholeWord, plan);
  std::string msg = Sprintf(i18n::T("palette.done"), r.count, r.changed, query, to);
  task::OutKind kind = task::OutSuccess;
  // Failures do not undo the files already changed: the summary turns into a warning with their
  // number, and one error line for each follows it.
  if (!r.failures.empty()) {
    msg += Sprintf(i18n::T("palette.failed"), int64_t(r.failures.size()));
    kind = task::OutWarning;
  }
  pushOut({msg, kind});
  for (const auto& line : r.failures) pushOut({"  " + line, task::OutError});
  // Opens the panel at its first tab, whatever was shown before.
  panel = true;
  panelTab = 0;
  // The replacement may have written files to disk, so the Git state is read again.
  refreshGit();
  refresh();
}

}  // namespace kestrava::app
