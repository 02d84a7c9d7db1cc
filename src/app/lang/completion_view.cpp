// Completion items from a language server as the editor's completions, and the list and
// hover card as the workbench draws them (documentation and prose in the reader's language).
#include "app/lang/completion_view.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "editor/core/assist.h"
#include "app/app.h"
#include "editor/element/popup_style.h"
#include "lsp/trim.h"

namespace kestrava::app {
namespace {

// Parsed snippets by text for the whole process; a refused text maps to null, so that no
// text is parsed twice. A parse takes microseconds: one lock is enough.
struct snippetCache {
  std::mutex mu;
  std::unordered_map<std::string, std::shared_ptr<const editor::Snippet>> byText;
};

snippetCache& cache() {
  static snippetCache* c = new snippetCache;  // never destroyed: workers may still ask at exit
  return *c;
}

// Atomic because workers count their parses outside the cache's lock.
std::atomic<int64_t> parses{0};

// The "}" that closes the "${" at open, or npos when the text ends first.
size_t closingBrace(std::string_view s, size_t open) {
  // Starts at 1 for the brace at open. In "${1:a${2:b}}" with open 0, the inner "${" at 5 makes it
  // 2, the "}" at 10 brings it back to 1 and the one at 11 to 0, so 11 is returned.
  int depth = 1;
  for (size_t i = open + 2; i < s.size(); i++) {
    if (s[i] == '\\') {
      // Skips the escaped character, so that "\}" inside a default does not close the field.
      i++;
    } else if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '{') {
      depth++;
      i++;
    } else if (s[i] == '}' && --depth == 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

// What a "${...}" field stands for in plain text.
std::string fieldText(std::string_view inside) {
  // A default may hold fields of its own, so it goes back through plainSnippetText, each time with
  // a shorter text, which ends the recursion.
  if (size_t colon = inside.find(':'); colon != std::string_view::npos)
    return plainSnippetText(inside.substr(colon + 1));
  // For "1|a,b|" the part after the first bar is "a,b|", the cut at the last bar leaves "a,b" and
  // the cut at the comma gives "a". Without a second bar or a comma the search gives npos, and
  // substr keeps all that is there.
  if (size_t bar = inside.find('|'); bar != std::string_view::npos) {
    std::string_view choice = inside.substr(bar + 1);
    choice = choice.substr(0, choice.rfind('|'));
    return std::string(choice.substr(0, choice.find(',')));
  }
  return {};
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

kit::TextStyle styleOf(const kit::Font& font, float size) {
  return {.family = font.family, .size = size, .weight = font.weight, .italic = font.italic, .features = font.features};
}

void completionRow(kit::Frame& f, const editor::CompletionMenu& m, const editor::Completion& it, float unit) {
  const kit::Font& font = m.Font();
  f.key("icon")
      .text(editor::Icon(it.Kind))
      .font({.family = "monospace", .size = font.size - 1, .features = {}})
      .textColor(m.Theme().TokenColor(editor::Token(it.Kind)))
      .width(3 * unit);
  f.key("label").text(it.Label).font(styleOf(font, font.size)).textColor(m.Theme().Text).singleLine().shrink(1);
  if (it.Detail.empty()) return;
  f.key("detail")
      .text(it.Detail)
      .font(styleOf(font, font.size - 1))
      .textColor(f.theme().textMuted)
      .singleLine()
      .shrink(1)
      .grow(1)
      .textAlign(kit::TextAlign::End);
}

}  // namespace

// Several server kinds share one editor kind: 7, 8, 22 and 25 all become CompletionType. A number
// without a case, such as 1, falls to the default.
editor::CompletionKind completionKind(int64_t k) {
  switch (k) {
    case 2: return editor::CompletionMethod;
    case 3:
    case 4: return editor::CompletionFunction;
    case 5:
    case 10:
    case 11: return editor::CompletionField;
    case 6:
    case 12: return editor::CompletionVariable;
    case 7:
    case 8:
    case 22:
    case 25: return editor::CompletionType;
    case 9: return editor::CompletionModule;
    case 13:
    case 14: return editor::CompletionKeyword;
    case 15: return editor::CompletionSnippet;
    case 20:
    case 21: return editor::CompletionConstant;
    default: return editor::CompletionOther;
  }
}

// An empty string counts as absent when the inserted text is chosen: the edit's NewText wins, then
// InsertText, then the Label.
editor::Completion toEditorCompletion(const lsp::CompletionItem& item) {
  editor::Completion c;
  c.Label = item.Label;
  c.Detail = item.Detail;
  c.FilterText = item.FilterText;
  c.Kind = completionKind(item.Kind);
  // The editor replaces the word before the caret itself: the edit's range is not needed.
  const std::string& text = item.TextEdit && !item.TextEdit->NewText.empty() ? item.TextEdit->NewText
                            : !item.InsertText.empty()                      ? item.InsertText
                                                                            : item.Label;
  // Set before applyCompletionSnippet, which overwrites it with plain text when the parse is
  // refused. After a successful parse Insert keeps the raw snippet text beside Snippet.
  c.Insert = text;
  c.Documentation = item.DocumentationText();
  applyCompletionSnippet(c, text, item.InsertTextFormat);
  return c;
}

void applyCompletionSnippet(editor::Completion& c, const std::string& text, int64_t format) {
  if (format != 2) return;
  if (auto s = parseCompletionSnippet(text))
    c.Snippet = std::move(s);
  else
    c.Insert = plainSnippetText(text);
}

// The lock is held for the lookup and for the insertion but not for the parse between them, so one
// worker's parse holds up no other.
std::shared_ptr<const editor::Snippet> parseCompletionSnippet(const std::string& text) {
  snippetCache& c = cache();
  {
    std::lock_guard lock(c.mu);
    if (auto it = c.byText.find(text); it != c.byText.end()) return it->second;
  }
  // Counted before the outcome is known: a refused text counts too, and two workers racing on one
  // new text count twice.
  parses++;
  auto parsed = editor::ParseSnippet(text);
  std::shared_ptr<const editor::Snippet> s;
  // On a refusal s stays null and is stored all the same. The lookup above therefore tests the
  // iterator, not the pointer, and a refused text is not parsed again.
  if (parsed) s = std::make_shared<const editor::Snippet>(std::move(*parsed));
  std::lock_guard lock(c.mu);
  // Two workers may have parsed the same text at once: the first entry stays.
  return c.byText.try_emplace(text, std::move(s)).first->second;
}

int64_t snippetParses() { return parses.load(); }

// One pass unescapes, replaces fields and drops numbered stops: "Foo(${1:a}, ${2|x,y|})$0" becomes
// "Foo(a, x)". A "$" before anything but a digit or "{" stays in the text.
std::string plainSnippetText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    const char ch = s[i];
    if (ch == '\\' && i + 1 < s.size()) {
      out += s[++i];
    } else if (ch == '$' && i + 1 < s.size() && s[i + 1] == '{') {
      const size_t close = closingBrace(s, i);
      if (close == std::string_view::npos) {
        // An unclosed field is no field: the rest is kept letter for letter, escapes included.
        out += s.substr(i);
        break;
      }
      out += fieldText(s.substr(i + 2, close - i - 2));
      i = close;
    } else if (ch == '$' && i + 1 < s.size() && isDigit(s[i + 1])) {
      while (i + 1 < s.size() && isDigit(s[i + 1])) i++;
    } else {
      out += ch;
    }
  }
  return out;
}

hoverDoc splitHoverDoc(std::string_view text, const std::vector<bool>& code) {
  hoverDoc d;
  for (size_t from = 0;;) {
    const size_t nl = text.find('\n', from);
    // Even an empty text gives one line, and a final "\n" gives an empty last line, so joining the
    // lines with "\n" restores the text exactly.
    d.lines.emplace_back(text.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from));
    if (nl == std::string_view::npos) break;
    from = nl + 1;
  }
  for (size_t i = 0; i < d.lines.size(); i++) {
    // t points into d.lines, which must not grow in this loop. The stored line keeps its
    // indentation; only the prose is trimmed.
    const std::string_view t = lsp::trimSpace(d.lines[i]);
    const bool prose = !t.empty() && !t.starts_with("func ") && t.find("](http") == std::string_view::npos &&
                       !(i < code.size() && code[i]);
    d.isProse.push_back(prose);
    if (!prose) continue;
    // For "func A()\n\n  Does x.\n  More." first becomes 2 and prose "Does x.\nMore.": only the
    // prose lines after the first bring a break with them.
    if (d.first < 0)
      d.first = int(i);
    else
      d.prose += '\n';
    d.prose += t;
  }
  return d;
}

std::string translateHover(std::string_view text, translateFn translate, const std::vector<bool>& code) {
  hoverDoc d = splitHoverDoc(text, code);
  if (d.first < 0) return std::string(text);
  std::string tr = translate(d.prose);
  // An unchanged answer means there is no translation. Returning the original keeps the
  // indentation that the joined prose has lost.
  if (tr == d.prose) return std::string(text);
  std::string out;
  // A flag rather than out.empty(): a blank first line adds nothing to out, yet the line after it
  // still needs its break.
  bool firstLine = true;
  for (size_t i = 0; i < d.lines.size(); i++) {
    if (d.isProse[i] && int(i) != d.first) continue;
    if (!firstLine) out += '\n';
    firstLine = false;
    out += int(i) == d.first ? tr : d.lines[i];
  }
  return out;
}

std::string completionDocText(const std::string& doc, translateFn translate) {
  // For "A.\n\nB." translated as "T", translateHover gives "T\n", which the trim below turns into
  // "T".
  std::string shown = translateHover(doc, translate);
  // The blank lines between the paragraphs a translation replaced would trail it.
  return shown == doc ? shown : std::string(lsp::trimSpace(shown));
}

void completionList(kit::Frame& f, kit::Element& box, editor::CompletionMenu& m, translateFn translate) {
  const kit::Theme& t = f.theme();
  const editor::popupMetrics pm = editor::metricsOf(t);
  const float L = m.LineHeight();
  // The height limit is the padding of both edges plus nine line heights: with pm.s 4 and L 20 it
  // is 8 + 180 = 188.
  box.background(t.surface)
      .border(1, t.border)
      .radius(pm.R)
      .shadow(editor::popupShadow())
      .padding(pm.s)
      .maxHeight(2 * pm.s + 9 * L)
      .minWidth(60 * pm.s)
      .maxWidth(150 * pm.s);
  const int count = m.count();
  const int rows = std::min(count, editor::maxCompletionRows);
  const int selected = m.Selected();
  f.key("rows")
      .scroll(kit::Axis::Vertical,
              [&] {
                for (int i = 0; i < rows; ++i) {
                  kit::Element row = m.Item(i, [&] { completionRow(f, m, m.item(i), pm.s); });
                  row.justify(kit::Justify::Start)
                      .gap(2 * pm.s)
                      .alignItems(kit::Align::Center)
                      .padding(0.5f * pm.s, 1.5f * pm.s)
                      .radius(pm.R - 2)
                      .height(L + 2);
                  if (i == selected) row.background(t.accent.withAlpha(0.18));
                }
              })
      .maxHeight(9 * L);
  // m.item needs a valid index, so without a selection the list ends after its rows.
  if (selected < 0 || selected >= count) return;
  const std::string& doc = m.item(selected).Documentation;
  if (doc.empty()) return;
  f.key("doc rule").box().height(1).background(t.border).margin(pm.s, 0);
  // The translation is looked up whenever the list is built, on the UI thread, so translate must
  // not wait. App::docTranslation returns the original text while a request runs in the
  // background.
  f.key("doc")
      .text(completionDocText(doc, translate))
      .fontSize(pm.F - 1)
      .textColor(t.textMuted)
      .maxWidth(140 * pm.s)
      .padding(0.5f * pm.s, 1.5f * pm.s)
      .wrap();
}

void hoverCard(kit::Frame& f, kit::Element& box, editor::HoverCard& h, translateFn translate,
               const std::vector<bool>& code) {
  const kit::Theme& t = f.theme();
  const editor::popupMetrics pm = editor::metricsOf(t);
  const editor::Theme& th = h.Theme();
  box.background(t.surface)
      .border(1, t.border)
      .radius(pm.R)
      .shadow(editor::popupShadow())
      .padding(2 * pm.s)
      .gap(1.5f * pm.s)
      .maxWidth(150 * pm.s)
      .margin(0, 0, pm.s, 0);
  int64_t k = 0;
  for (const editor::Diagnostic& d : h.Diagnostics()) {
    f.key(k++)
        .row([&] {
          f.key("bar").box().width(3).radius(1.5f).background(th.SeverityColor(d.Severity)).alignSelf(kit::Align::Stretch);
          std::string text = d.Message;
          if (!d.Source.empty()) text += " (" + d.Source + ")";
          f.key("message").text(text).fontSize(pm.F - 1).shrink(1).wrap().selectable();
        })
        .gap(1.5f * pm.s);
  }
  if (!h.Text().empty()) {
    const kit::Font& font = h.Font();
    f.key("text")
        .text(translateHover(h.Text(), translate, code))
        .font(styleOf(font, font.size))
        .textColor(th.Text)
        .wrap()
        .selectable();
  }
  // Last and unconditional: the host's content follows even when there is no hover text.
  h.Content();
}

}  // namespace kestrava::app

namespace kestrava::app {

// m must not be null. completionList calls translate only before it returns, so the temporary
// lambda lives long enough.
void App::renderCompletions(kit::Frame& f, kit::Element& box, editor::CompletionMenu* m) {
  completionList(f, box, *m, [this](const std::string& s) { return docTranslation(s); });
}

void App::renderHover(kit::Frame& f, kit::Element& box, editor::HoverCard* h) {
  hoverCard(f, box, *h, [this](const std::string& s) { return docTranslation(s); }, hoverCodeOf(h->Text()));
}

std::string App::hoverTranslation(const std::string& text) {
  return translateHover(text, [this](const std::string& s) { return docTranslation(s); }, hoverCodeOf(text));
}

// Looked up by the whole hover text, so a text that differs in one character has no marks. The
// result refers into hoverCode and must not outlive its entry.
const std::vector<bool>& App::hoverCodeOf(const std::string& text) const {
  // Static because a reference to it is returned.
  static const std::vector<bool> none;
  auto it = hoverCode.find(text);
  return it == hoverCode.end() ? none : it->second;
}

}  // namespace kestrava::app
