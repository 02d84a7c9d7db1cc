// The settings dialog: opening, the frame with its footer actions and live preview, the
// navigation with search, and the four fixed pages.
#include "app/files/settings_dialog.h"

#include <algorithm>
#include <cctype>

#include "app/app.h"
#include "app/views/dialog.h"
#include "i18n/catalog.h"
#include "look/colors.h"
#include "lsp/php_installs.h"
#include "look/icons.h"
#include "look/ui_scale.h"
#include "settings/settings_file.h"

namespace kestrava::app {

using i18n::T;

namespace {

// Builds the settings dialog anew in each frame from App's state. OpenSettings clones set into the
// working copy setDlg, and the page controls edit that copy directly. settingsDialog draws the
// search and navigation first, then the page that setTab names, and as long as the dialog stays
// open it applies the copy as a live preview. OK and Apply turn the copy into set and write it
// out; Cancel and closing apply the untouched set again. The titles below are indexed by page
// number, so their order must match the cases in page().
constexpr const char* pageTitles[settingsPageCount] = {"settings.page.appearance", "settings.page.editor",
                                                       "settings.page.save", "settings.page.language"};
// Entry k here belongs to entry k of accentTips. accentRow loops over the length of this array
// alone, so an accent added here without a tip would read past the end of the tips.
constexpr const char* accents[] = {"", "violet", "green", "amber"};
constexpr const char* accentTips[] = {"settings.accent.auto", "settings.accent.violet", "settings.accent.green",
                                      "settings.accent.amber"};

// Folds case one byte at a time, so the letters that take several bytes in UTF-8 are not folded as
// letters. The cast matters because tolower is undefined for a negative char, which is what such
// bytes are where char is signed.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Sorts without regard to case. The sort is stable, so names that differ only in case stay in the
// order the shaper gave them.
std::vector<std::string> sortedFamilies(kit::Shaper& sh, bool monoOnly) {
  std::vector<std::string> out;
  for (const kit::FontFamily& fam : sh.families())
    if (!monoOnly || fam.monospaced) out.push_back(fam.name);
  std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
  return out;
}

// A check box with its label at the dialog's text size.
void check(kit::Frame& f, std::string_view key, bool& on, std::string_view label) {
  f.key(key).checkBox(on, label).fontSize(look::uiText(12));
}

// A segmented control of labels bound through index; true on a choice.
bool segments(kit::Frame& f, std::string_view key, int& index, std::vector<std::string> labels,
              std::string_view name) {
  // The control writes the chosen position to index, which in the callers is a local int. They
  // turn it back into a setting only when this returns true, so a stored value that matches no
  // segment survives being drawn.
  return f.key(key).segmented(index, labels).fontSize(look::uiText(12)).accessibleName(name).changed();
}

// Edits setFilter in place. settingsMatches has already run when this is drawn, so the lists of
// this pass come from the text as it was before.
void searchBox(App& a, kit::Frame& f) {
  f.key("search")
      .row([&] {
        look::icon(f, "search", 12, a.th.textMuted);
        f.key("field")
            .textField(a.setFilter, {.placeholder = T("settings.search")})
            .grow()
            .fontSize(look::uiText(12))
            .accessibleName(T("settings.search"));
      })
      .fillWidth()
      .gap(4)
      .padding(2)
      .alignItems(kit::Align::Center);
  f.box().height(2);
}

void navEntry(App& a, kit::Frame& f, int64_t page) {
  // Read before the click is handled below, so this entry's highlight shows the page that was
  // current when the entry was built.
  const bool on = a.setTab == page;
  auto b = f.key(page).button([&] {
    f.text(T(pageTitles[page])).fontSize(look::uiText(12)).singleLine().textColor(on ? a.th.accent : a.th.text);
  });
  b.fillWidth().justify(kit::Justify::Start).padding(6, 6).radius(6).selected(on);
  b.background(on ? a.th.accent.withAlpha(0.16) : b.hovered() ? a.th.hoveredSurface : kit::Color{});
  // The navigation is built before the page in the dialog's body, so page() already reads the new
  // number.
  if (b.clicked()) a.setTab = page;
}

// Lists what nav holds and leaves setTab alone: a search can hide the entry of the current page
// while the page itself stays on screen.
void navigation(App& a, kit::Frame& f, const settingsNav& nav) {
  f.key("nav")
      .scroll(kit::Axis::Vertical,
              [&] {
                f.column([&] {
                   searchBox(a, f);
                   for (int64_t p : nav.pages) navEntry(a, f, p);
                   a.settingsLangGroup(f, nav);
                   // Both lists must be empty: a search such as "go" may match no fixed page and
                   // still list a language.
                   if (nav.pages.empty() && nav.langs.empty())
                     f.key("noMatch")
                         .row([&] {
                           f.text(T("settings.noMatch"))
                               .fontSize(look::uiText(11))
                               .textColor(a.th.textMuted)
                               .singleLine();
                         })
                         .fillWidth()
                         .padding(8, 6);
                 })
                    .fillWidth()
                    .gap(2);
              })
      .width(150)
      .noShrink()
      .role(kit::Role::List)
      .accessibleName(T("settings.title"));
}

void accentRow(App& a, kit::Frame& f) {
  settings::settings& s = a.setDlg;
  f.key("accent")
      .row([&] {
        for (size_t k = 0; k < std::size(accents); k++) {
          const char* name = accents[k];
          // The swatch follows the Light flag of the working copy, so switching the theme in the
          // dialog also changes the accent shades offered here.
          const kit::Color c = look::accentColor(name, s.Light);
          auto b = f.key(name).button([&] { f.box().size(18, 18).radius(4).background(c); });
          const bool on = s.Accent == name;
          const std::string_view tip = T(accentTips[k]);
          b.padding(4).radius(8).tooltip(tip).accessibleName(tip).selected(on);
          b.background(on ? c.withAlpha(0.2) : b.hovered() ? a.th.hoveredSurface : kit::Color{});
          if (b.clicked()) s.Accent = name;
        }
      })
      .gap(2)
      .alignItems(kit::Align::Center);
}

void appearancePage(App& a, kit::Frame& f) {
  settings::settings& s = a.setDlg;
  dialogRow(f, T("settings.theme"), [&] {
    int i = s.Light ? 1 : 0;
    // The position of the labels is the stored meaning: 0 is dark, 1 is light.
    if (segments(f, "theme", i, {std::string(T("settings.theme.dark")), std::string(T("settings.theme.light"))},
                 T("settings.theme")))
      s.Light = i == 1;
  });
  dialogRow(f, T("settings.accent"), [&] { accentRow(a, f); });
  dialogRow(f, T("settings.uiFont"), [&] {
    // The key is given here because fontSelect builds its drop-down without one; the two font
    // pickers are told apart by their callers.
    f.key("uiFont");
    fontSelect(f, s.UIFontFamily, a.systemFonts(f.shaper()), T("settings.uiFont.default"));
  });
  dialogRow(f, T("settings.uiFontSize"), [&] {
    f.key("uiFontSize");
    fontSizeSelect(f, s.UIFontSize, uiFontSizes);
  });
}

// Compares floats exactly. That finds a chosen value again, since a choice stores the array's own
// element. 1.45 equals none of them and gives index 1.
int lineHeightIndex(float v) {
  for (int i = 0; i < int(std::size(lineHeights)); i++)
    if (v == lineHeights[i]) return i;
  return 1;  // a value of its own shows as 1.4 and is kept until a choice
}

void editorPage(App& a, kit::Frame& f) {
  settings::settings& s = a.setDlg;
  dialogRow(f, T("settings.fontFamily"), [&] {
    f.key("fontFamily");
    fontSelect(f, s.FontFamily, a.monoFontFamilies(f.shaper()), T("settings.fontFamily.default"));
  });
  dialogRow(f, T("settings.fontSize"), [&] {
    f.key("fontSize");
    fontSizeSelect(f, s.FontSize, editorFontSizes);
  });
  dialogRow(f, T("settings.lineHeight"), [&] {
    int i = lineHeightIndex(s.LineHeight);
    // The labels repeat lineHeights by hand and must keep its order and length, because the chosen
    // position indexes that array.
    if (segments(f, "lineHeight", i, {"1.3", "1.4", "1.5", "1.7"}, T("settings.lineHeight")))
      s.LineHeight = lineHeights[i];
  });
  dialogRow(f, T("settings.tabSize"), [&] {
    // Sizes other than 2 and 8 light up the middle segment. A stored 3 therefore shows as 4, and
    // stays 3 until a segment is chosen.
    int i = s.TabSize == 2 ? 0 : s.TabSize == 8 ? 2 : 1;
    if (segments(f, "tabSize", i, {"2", "4", "8"}, T("settings.tabSize"))) s.TabSize = i == 0 ? 2 : i == 2 ? 8 : 4;
  });
  dialogRow(f, T("settings.indent"), [&] { check(f, "spaces", s.Spaces, T("settings.spaces")); });
  dialogRow(f, T("settings.softWrap"), [&] { check(f, "softWrap", s.SoftWrap, T("settings.softWrapHint")); });
  f.text(T("settings.preview")).fontSize(look::uiText(11)).textColor(a.th.textMuted).singleLine();
  f.key("preview")
      .column([&] {
        kit::TextStyle style;
        // Family and size come from the working copy, so the sample follows the drop-downs above.
        // The size is not passed through uiText, unlike the dialog's own texts.
        style.family = s.FontFamily;
        style.size = s.FontSize;
        f.text(T("settings.previewText")).font(style).textColor(a.th.text);
      })
      .fillWidth()
      .padding(12)
      .radius(6)
      // The dialog's card is the surface colour: the box takes the text fields' colour so it
      // stands out from the card.
      .background(a.th.background);
}

// The check boxes are bound to the copy's own fields, so there is no result to test or store as
// with the segmented controls.
void savePage(App& a, kit::Frame& f) {
  settings::settings& s = a.setDlg;
  dialogRow(f, T("settings.onSave"), [&] {
    f.column([&] {
       check(f, "formatGo", s.FormatOnSave, T("settings.formatGo"));
       check(f, "organizeImp", s.OrganizeImports, T("settings.organizeImp"));
       check(f, "inlays", s.InlayHints, T("settings.inlays"));
     }).gap(4);
  });
  dialogRow(f, "", [&] {
    f.column([&] {
       check(f, "history", s.History, T("settings.history"));
       check(f, "autosnap", s.AutoSnapshot, T("settings.autosnap"));
     }).gap(4);
  });
}

// Binds the text field straight to a string of the working copy, so typing makes the copy differ
// from set, which is what enables Apply. masked is passed on to the text field and is set for the
// API key.
void field(App& a, kit::Frame& f, std::string_view key, std::string& value, std::string_view name, bool masked) {
  f.key(key)
      .textField(value, {.placeholder = {}, .masked = masked})
      .grow()
      .fontSize(look::uiText(12))
      .padding(5, 8)
      .radius(6)
      .border(1, a.th.border)
      .background(a.th.background)
      .accessibleName(name);
}

void languagePage(App& a, kit::Frame& f) {
  settings::settings& s = a.setDlg;
  dialogRow(f, T("settings.language"), [&] {
    // A stored language other than "en" selects the first segment and is left as it is until a
    // choice.
    int i = s.Language == "en" ? 1 : 0;
    // The two names are literals and not catalog texts, so each language stays readable to its
    // speakers whatever the dialog's current language is.
    if (segments(f, "language", i, {"简体中文", "English"}, T("settings.language"))) {
      s.Language = i == 1 ? "en" : "zh-CN";
      a.previewLanguage(s.Language);  // the dialog's own texts switch in this frame
    }
  });
  dialogRow(f, T("settings.docTrans"), [&] { check(f, "docTrans", s.TranslateDocs, T("settings.docTransHint")); });
  // With translation off the service fields are not built, but their values stay in the copy and
  // come back when the box is ticked again.
  if (!s.TranslateDocs) return;
  dialogRow(f, T("settings.apiBase"), [&] { field(a, f, "apiBase", s.AIBaseURL, T("settings.apiBase"), false); });
  dialogRow(f, T("settings.apiKey"), [&] { field(a, f, "apiKey", s.AIAPIKey, T("settings.apiKey"), true); });
  dialogRow(f, T("settings.model"), [&] { field(a, f, "model", s.AIModel, T("settings.model"), false); });
  f.text(T("settings.apiExample")).fontSize(look::uiText(10)).textColor(a.th.textMuted).singleLine();
}

void page(App& a, kit::Frame& f) {
  f.key("page")
      .scroll(kit::Axis::Vertical,
              [&] {
                // Keyed by page number, so the controls of two pages do not sit under the same
                // key.
                f.key(a.setTab).column([&] {
                   switch (a.setTab) {
                     case 1: editorPage(a, f); break;
                     case 2: savePage(a, f); break;
                     case 3: languagePage(a, f); break;
                     default:
                       // Numbers from settingsPageCount up are language pages. A number with no
                       // row in the table falls back to the appearance page, as page 0 does.
                       if (auto row = a.settingsLangAt(a.setTab); a.setTab >= settingsPageCount && row)
                         a.settingsLangPage(f, *row);
                       else
                         appearancePage(a, f);
                   }
                 })
                    .fillWidth()
                    .gap(12);
              })
      .grow();
}

}  // namespace

// Entry 0 is the default label, so family i sits at entry i + 1. With families A and B, a stored
// "B" gives index 2, and choosing entry 2 reads families[1]. A name that is not in the list gives
// -1, which selects no entry, while shown still carries the name.
bool fontSelect(kit::Frame& f, std::string& family, const std::vector<std::string>& families,
                std::string_view defaultLabel) {
  std::vector<std::string> entries;
  entries.reserve(families.size() + 1);
  entries.emplace_back(defaultLabel);
  entries.insert(entries.end(), families.begin(), families.end());
  int index = 0;
  if (!family.empty()) {
    auto it = std::find(families.begin(), families.end(), family);
    index = it == families.end() ? -1 : int(it - families.begin()) + 1;
  }
  const std::string_view shown = family.empty() ? defaultLabel : std::string_view(family);
  // Returning here without a choice keeps the stored family, and also keeps the -1 of an unlisted
  // name from reaching the lookup below.
  if (!f.dropDown(index, entries, shown).fontSize(look::uiText(12)).minWidth(220).changed()) return false;
  family = index == 0 ? std::string() : families[size_t(index - 1)];
  return true;
}

bool fontSizeSelect(kit::Frame& f, float& size, std::span<const int> sizes) {
  // Adding a half and cutting off rounds a positive size to the nearest integer: 12.4 gives 12 and
  // 12.5 gives 13. Only the display is rounded; size keeps its fraction until a choice.
  const int rounded = int(size + 0.5f);
  std::vector<std::string> entries;
  int index = -1;
  for (int v : sizes) {
    // Stays -1 for a size that is not offered. 19 is absent from editorFontSizes, so no entry is
    // selected but the closed drop-down shows 19.
    if (v == rounded) index = int(entries.size());
    entries.push_back(std::to_string(v));
  }
  const std::string shown = std::to_string(rounded);
  if (!f.dropDown(index, entries, shown).fontSize(look::uiText(12)).minWidth(80).changed()) return false;
  size = float(sizes[size_t(index)]);
  return true;
}

// Reads the families on the first call and fills both lists together, so later frames neither list
// nor sort the fonts again. The returned references point at App's own members.
const std::vector<std::string>& App::systemFonts(kit::Shaper& sh) {
  if (!fontsRead) {
    fontsAll = sortedFamilies(sh, false);
    fontsMono = sortedFamilies(sh, true);
    fontsRead = true;
  }
  return fontsAll;
}

const std::vector<std::string>& App::monoFontFamilies(kit::Shaper& sh) {
  // Called for its effect: it makes sure fontsMono is filled, whichever list is asked for first.
  systemFonts(sh);
  return fontsMono;
}

int64_t App::settingsLangCount() const { return int64_t(lsp::Languages().size()); }

// Works on its own copy of the table, so the row can be moved out. A page below or beyond the
// language rows gives no value, which callers use as the validity test.
std::optional<lsp::Language> App::settingsLangAt(int64_t page) const {
  const int64_t i = settingsLangIndex(page);
  std::vector<lsp::Language> table = lsp::Languages();
  if (i < 0 || i >= int64_t(table.size())) return std::nullopt;
  return std::move(table[size_t(i)]);
}

bool App::settingsPageValid(int64_t page) const {
  return (page >= 0 && page < settingsPageCount) || (page >= settingsPageCount && settingsLangAt(page));
}

std::string App::settingsFilter() const {
  // Trims a view, so the text in the search field keeps its spaces while "  EDIT " is matched as
  // "edit".
  std::string_view s = setFilter;
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return lower(s);
}

// An empty filter lists everything. Otherwise a page is listed when its translated title contains
// the filter, so the results depend on the current language.
settingsNav App::settingsMatches() const {
  const std::string filter = settingsFilter();
  settingsNav nav;
  for (int64_t p = 0; p < settingsPageCount; p++)
    if (filter.empty() || lower(T(pageTitles[p])).find(filter) != std::string::npos) nav.pages.push_back(p);
  // A filter found in the group's title lists all languages, even those whose own row would not
  // match.
  const bool all = filter.empty() || lower(T("settings.langs.group")).find(filter) != std::string::npos;
  std::vector<lsp::Language> table = lsp::Languages();
  // The page number comes from the row's place in the full table, not in the filtered list, so an
  // entry opens the same page whatever the search. The row is moved only after it has been
  // matched.
  for (size_t i = 0; i < table.size(); i++)
    if (all || langMatchesFilter(table[i], filter))
      nav.langs.push_back({settingsPageCount + int64_t(i), std::move(table[i])});
  return nav;
}

void App::OpenSettings() {
  // A fresh copy at each opening discards the edits that a cancelled dialog leaves in setDlg.
  setDlg = settings::cloneSettings(set);
  // The language pages show the machine as it is now.
  dropProbeCache();
  lsp::refreshPHPInstalls();
  setFilter.clear();
  // The last page is kept between openings unless its number is no longer valid. With five
  // languages the valid pages are 0 to 8, so 9 goes back to 0.
  if (!settingsPageValid(setTab)) setTab = 0;
  if (setTab >= settingsPageCount) langNavOpen = true;
  setOpen = true;
  refresh();
}

// Called for each frame; does nothing while closed. The buttons' callbacks may clear setOpen
// during showDialog, and the end of this method depends on seeing that.
void App::settingsDialog(kit::Frame& f) {
  if (!setOpen) return;
  // Deep equality: the record has no absent Languages map, an empty one stands for it.
  const bool unchanged = set == setDlg;
  // The overrides are normalized first, so that what is applied, kept in set and written is the
  // same record. Copying it to set makes the two equal, which disables Apply again.
  auto save = [this] {
    setDlg.Languages = settings::normalizeLangOverrides(setDlg.Languages);
    applySettings(setDlg);
    set = settings::cloneSettings(setDlg);
    settings::saveSettings(set);
  };
  // Undoes the preview by applying set, which the dialog's controls do not touch. It also serves
  // as onClose, so every way out except OK drops the edits.
  auto cancel = [this] {
    applySettings(set);
    setOpen = false;
  };
  dialogSpec d;
  d.title = T("settings.title");
  d.subtitle = T("settings.hint");
  d.width = 720;
  d.height = 460;
  d.body = [&] {
    const settingsNav nav = settingsMatches();
    f.key("settingsBody")
        .row([&] {
          navigation(*this, f, nav);
          f.box().width(1).fillHeight().background(th.border);
          page(*this, f);
        })
        .fillWidth()
        .grow()
        .gap(12)
        .alignItems(kit::Align::Stretch);
  };
  // Restoring replaces the whole copy, the language overrides included, and not just the current
  // page. set and the file keep the old values until OK or Apply.
  d.footer = [&] {
    if (f.key("restore").plainButton(T("settings.restore")).clicked()) {
      setDlg = settings::defaultSettings();
      applySettings(setDlg);
    }
  };
  // OK and Apply share save and differ only in closing. OK is enabled even without a change and
  // then writes the file all the same.
  d.buttons = {{.label = std::string(T("settings.ok")), .primary = true, .disabled = false,
                .click = [this, save] {
                  save();
                  setOpen = false;
                }},
               {.label = std::string(T("settings.cancel")), .primary = false, .disabled = false, .click = cancel},
               {.label = std::string(T("settings.apply")), .primary = false, .disabled = unchanged, .click = save}};
  d.onClose = cancel;
  showDialog(f, setOpen, setOpenDlg, d);
  // Tested again because a callback may have closed the dialog just now. Applying setDlg after a
  // cancel would bring back the preview that cancel had undone. The other branch runs once, as the
  // next call returns at the top.
  if (setOpen)
    applySettings(setDlg);  // the live preview; nothing happens while the copy is unchanged
  else
    focusEditorSoon();
}

}  // namespace kestrava::app
