// Bringing the running workbench in line with a settings record: the live preview of the
// settings dialog runs this every frame, so an unchanged record costs one comparison.
#include <utility>

#include "app/app.h"
#include "app/files/editor_options.h"
#include "i18n/catalog.h"

namespace kestrava::app {

editorOptions editorOptionsOf(const settings::settings& s) {
  editorOptions o;
  o.font.family = s.FontFamily;
  o.font.size = s.FontSize;
  o.lineHeight = s.LineHeight;
  o.tabSize = int(s.TabSize);
  o.indent = s.Spaces ? editor::IndentSpaces : editor::IndentDefault;
  o.softWrap = s.SoftWrap;
  return o;
}

void setEditorOptions(editor::State& st, const editorOptions& o) {
  st.Font = o.font;
  st.LineHeight = o.lineHeight;
  st.TabSize = o.tabSize;
  st.Indent = o.indent;
  st.SoftWrap = o.softWrap;
}

editorOptions App::editorSettings() const { return editorOptionsOf(applied); }

void App::applySettings(const settings::settings& s) {
  if (settings::sameSettings(s, applied)) return;
  const settings::settings old = std::exchange(applied, s);
  if (s.Language != old.Language) previewLanguage(s.Language);
  if (s.Light != old.Light || s.Accent != old.Accent || s.UIFontFamily != old.UIFontFamily ||
      s.UIFontSize != old.UIFontSize)
    applyChrome(s);
  // Every change sets the editors again, whichever field it was: cheap, and one road.
  const editorOptions o = editorOptionsOf(s);
  for (const auto& d : docs) setEditorOptions(d->st, o);
  if (s.InlayHints != old.InlayHints)
    for (const auto& d : docs) scheduleInlays(*d);
  refresh();
}

void App::previewLanguage(std::string_view lang) {
  if (!i18n::SetLang(lang)) return;
  applyFrameworkLocale(lang);
  menuCache.clear();
  refresh();
}

}  // namespace kestrava::app
