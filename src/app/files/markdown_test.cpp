/*
 * Parses Markdown snippets and compares the resulting blocks with expected one-line descriptions,
 * with the lexer's own tokens and with the HTML that md4c renders from the same source. describe
 * turns a block into a line for the table of cases. The same cases then run a second time through
 * blockStructure and htmlStructure, which reduce blocks and HTML to one common form, so a wrong
 * expectation in the table does not go unnoticed.
 */
#include <md4c-html.h>

#include <gtest/gtest.h>

#include "app/files/markdown_view.h"
#include "base/format.h"
#include "editor/syntax/language.h"

namespace kestrava::app {
namespace {

// One line per block: its quote and list nesting, its kind and its text.
std::string describe(const mdBlock& b) {
  // One > per quote level, then two spaces per open list, so "    li- c" is an item in a list
  // within a list.
  std::string s(size_t(b.quote), '>');
  s += std::string(size_t(b.depth) * 2, ' ');
  switch (b.kind) {
    case mdKind::Heading: return s + Sprintf("h%d %s", b.level, b.body.text);
    case mdKind::Paragraph: return s + "p " + b.body.text;
    case mdKind::Item: {
      // A task box wins over a number, and a number over the dash.
      std::string mark = b.task >= 0 ? (b.task ? "[x]" : "[ ]") : b.ordered ? Sprintf("%d.", b.number) : "-";
      return s + "li" + mark + " " + b.body.text;
    }
    case mdKind::Rule: return s + "hr";
    case mdKind::Html: return s + "html " + b.body.text;
    case mdKind::Code: {
      std::string out = s + "code " + b.lang;
      // The bar stands before each line, so a bar at the very end means that the code closes with
      // an empty line.
      for (const auto& l : b.code) out += "|" + l.text;
      return out;
    }
    case mdKind::Table: {
      std::string out = s + "table ";
      // Indexes the letters by the enum's value, so it depends on the order default, left, center,
      // right in mdAlign.
      for (mdAlign a : b.align) out += "dlcr"[int(a)];
      for (const auto& row : b.rows) {
        out += " /";
        for (const auto& c : row) out += " " + c.text + " |";
      }
      return out;
    }
  }
  return s;
}

std::vector<std::string> describe(const std::vector<mdBlock>& blocks) {
  std::vector<std::string> out;
  for (const auto& b : blocks) out.push_back(describe(b));
  return out;
}

using Lines = std::vector<std::string>;

struct Case {
  std::string name, md;
  Lines want;
};

// The names matter: the comparison with md4c's HTML skips cases by name, namely paragraphs and
// those with html in it. The last row of the table case has two cells in the source and is filled
// up to four.
const Case kCases[] = {
    {"headings", "# One\n\n### Three *em*\n\nSetext\n======\n", {"h1 One", "h3 Three em", "h1 Setext"}},
    {"paragraphs", "a\nb  \nc\n\nd &amp; &lt;e&gt; &#20013;\n", {"p a b\nc", "p d & <e> 中"}},
    {"nested lists",
     "- a\n- b\n  - c\n    1. d\n    2. e\n- f\n\n3. g\n4. h\n",
     {"  li- a", "  li- b", "    li- c", "      li1. d", "      li2. e", "  li- f", "  li3. g", "  li4. h"}},
    {"loose item", "- a\n\n  more\n- b\n", {"  li- a", "  p more", "  li- b"}},
    {"tasks", "- [ ] open\n- [x] done\n- plain\n", {"  li[ ] open", "  li[x] done", "  li- plain"}},
    {"quote", "> q1\n>\n> > q2\n\nout\n", {">p q1", ">>p q2", "p out"}},
    {"rule", "a\n\n---\n\nb\n", {"p a", "hr", "p b"}},
    {"table",
     "| L | C | R | D |\n|:--|:-:|--:|---|\n| 1 | **2** | 3 | 4 |\n| x | y |\n",
     {"table lcrd / L | C | R | D | / 1 | 2 | 3 | 4 | / x | y |  |  |"}},
    {"strike and code", "~~gone~~ `x < y` **b** _i_\n", {"p gone x < y b i"}},
    {"fenced go", "```go\nfunc main() {}\n```\n", {"code go|func main() {}"}},
    {"unknown fence", "```nope\nplain <b>\n\n```\n", {"code nope|plain <b>|"}},
    {"raw html block", "<div align=\"center\">\n<b>x</b>\n</div>\n\nafter\n",
     {"html <div align=\"center\">\n<b>x</b>\n</div>\n", "p after"}},
    {"inline html and image", "a <span>b</span> ![alt text](pic.png) <https://x.io>\n",
     {"p a <span>b</span> alt text https://x.io"}},
    {"autolink", "see www.example.com and https://go.dev/doc.\n", {"p see www.example.com and https://go.dev/doc."}},
};

TEST(Markdown, BlocksOfSnippets) {
  for (const Case& c : kCases) EXPECT_EQ(describe(parseMarkdown(c.md)), c.want) << c.name;
}

TEST(Markdown, InlineMarksByCodePoint) {
  auto b = parseMarkdown("中 **粗** *斜* ~~删~~ `码` [链](http://x) ***两***\n");
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].body.text, "中 粗 斜 删 码 链 两");
  // In code points 中 is 0, the space 1 and 粗 2, hence 2 to 3; bytes would give 4 to 7. Strong and
  // emphasis on the same text make one span with both bits, not two spans.
  const std::vector<mdSpan> want = {{2, 3, mdStrong}, {4, 5, mdEm}, {6, 7, mdStrike}, {8, 9, mdCode},
                                    {10, 11, mdLink}, {12, 13, mdStrong | mdEm}};
  EXPECT_EQ(b[0].body.spans, want);
}

TEST(Markdown, FencedCodeCarriesTheLexersTokens) {
  // Three lines, the middle one empty, with a keyword, a string and a comment in the last.
  const std::string src = "package main\n\nfunc main() { fmt.Println(\"hi\") } // note";
  auto b = parseMarkdown("```go\n" + src + "\n```\n");
  ASSERT_EQ(b.size(), 1u);
  ASSERT_EQ(b[0].code.size(), 3u);
  const auto* tok = syntax::LanguageFor("x.go")->Tokenizer.get();
  // The state is handed on between lines just as finishCode does it; starting each line afresh
  // could give other tokens.
  uint64_t state = 0;
  size_t at = 0;
  for (const auto& line : b[0].code) {
    // The last line has no newline, so find returns npos and min brings it back to the end of src.
    const size_t nl = std::min(src.find('\n', at), src.size());
    std::vector<syntax::Token> want;
    state = tok->Tokenize(src.substr(at, nl - at), state, want);
    EXPECT_EQ(line.toks, want) << line.text;
    at = nl + 1;
  }
  // Guards against both sides agreeing on nothing but plain tokens: the third line must really
  // show these three kinds.
  bool keyword = false, str = false, comment = false;
  for (const auto& t : b[0].code[2].toks) {
    keyword |= t.Kind == syntax::TokenKeyword;
    str |= t.Kind == syntax::TokenString;
    comment |= t.Kind == syntax::TokenComment;
  }
  EXPECT_TRUE(keyword && str && comment);
}

TEST(Markdown, TaskBoxesAndLinksAreNeverActedOn) {
  // Nothing in a block says where a link or an image leads: only their texts are kept.
  auto b = parseMarkdown("- [x] see [docs](file:///etc/passwd) ![i](http://evil/x.png)\n");
  ASSERT_EQ(b.size(), 1u);
  // The link keeps its label and the image its alt text; neither target appears.
  EXPECT_EQ(b[0].body.text, "see docs i");
  EXPECT_EQ(b[0].task, 1);
}

// md4c's own HTML as a sequence of element kinds with the texts directly inside them.
Lines htmlStructure(const std::string& md) {
  std::string html;
  md_html(md.data(), MD_SIZE(md.size()),
          [](const MD_CHAR* s, MD_SIZE n, void* u) { static_cast<std::string*>(u)->append(s, n); }, &html,
          MD_DIALECT_GITHUB, 0);
  // Tags that match a block or a cell. Others, such as ul, em or a, are passed over, and their
  // text falls to the innermost kept tag around them.
  static const std::vector<std::string> kept = {"h1", "h2", "h3", "h4", "h5", "h6", "p", "li", "hr",
                                                 "table", "th", "td", "pre", "blockquote"};
  Lines out;
  // The line is kept as an index, since out may reallocate while tags are open.
  std::vector<std::pair<std::string, size_t>> open;  // tag, its line in out
  for (size_t i = 0; i < html.size();) {
    if (html[i] == '<') {
      const size_t end = html.find('>', i);
      std::string tag = html.substr(i + 1, end - i - 1);
      const bool closing = tag.starts_with("/");
      if (closing) tag.erase(0, 1);
      // Cuts off attributes and a closing slash, so that <th align="left"> counts as th.
      tag = tag.substr(0, tag.find_first_of(" /"));
      i = end + 1;
      if (std::find(kept.begin(), kept.end(), tag) == kept.end()) continue;
      if (closing) {
        // Needs no look at the name, since the tags md4c writes for these snippets are balanced.
        open.pop_back();
        continue;
      }
      // A loose item's first paragraph is the item's own text.
      if (tag == "p" && !open.empty() && open.back().first == "li" && out[open.back().second] == "li") {
        // The paragraph shares the item's line, so its text lands there, yet has its own entry for
        // the closing tag to pop. Once the line reads "li a" it no longer equals li, and a second
        // paragraph gets its own line.
        open.emplace_back("p", open.back().second);
        continue;
      }
      out.push_back(tag);
      // hr has no closing tag, so an entry for it would stay on the stack and catch the text that
      // follows.
      if (tag != "hr") open.emplace_back(tag, out.size() - 1);
      continue;
    }
    size_t next = std::min(html.find('<', i), html.size());
    std::string text = html.substr(i, next - i);
    // The ampersand comes last: replaced first, it would turn &amp;lt; into &lt; and then into a
    // bare <.
    for (auto [e, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
      for (size_t at; (at = text.find(e)) != std::string::npos;) text.replace(at, strlen(e), c);
    i = next;
    // Newlines between tags are layout, not content.
    if (open.empty() || text.find_first_not_of("\n") == std::string::npos) continue;
    std::string& line = out[open.back().second];
    // A space parts the tag from its first text; later pieces join directly, so "h3 Three " and
    // "em" become "h3 Three em".
    line += (line.find(' ') == std::string::npos ? " " : "") + text;
  }
  // md4c ends code with a newline before the closing tag, which blockStructure drops as well.
  for (auto& l : out)
    while (!l.empty() && l.back() == '\n') l.pop_back();
  return out;
}

// The blocks in the same terms.
Lines blockStructure(const std::vector<mdBlock>& blocks) {
  Lines out;
  int quote = 0;
  for (const mdBlock& b : blocks) {
    // Each level entered adds a line and levels left add none: from 0 to 1 to 2 gives two, and the
    // return to 0 gives nothing.
    for (; quote < b.quote; quote++) out.push_back("blockquote");
    quote = b.quote;
    // An empty text gives the bare tag, as an empty cell does in htmlStructure.
    auto with = [&](std::string tag, const std::string& text) { out.push_back(text.empty() ? tag : tag + " " + text); };
    switch (b.kind) {
      case mdKind::Heading: with(Sprintf("h%d", b.level), b.body.text); break;
      case mdKind::Paragraph: with("p", b.body.text); break;
      case mdKind::Item: with("li", b.body.text); break;
      case mdKind::Rule: out.push_back("hr"); break;
      case mdKind::Code: {
        std::string text;
        // Lines are joined as in the HTML and then lose their trailing newlines, so an empty last
        // line vanishes on both sides.
        for (const auto& l : b.code) text += l.text + "\n";
        while (!text.empty() && text.back() == '\n') text.pop_back();
        with("pre", text);
        break;
      }
      case mdKind::Table:
        out.push_back("table");
        // Row 0 is the head, the rest are body rows.
        for (size_t r = 0; r < b.rows.size(); r++)
          for (const auto& c : b.rows[r]) with(r == 0 ? "th" : "td", c.text);
        break;
      case mdKind::Html: break;
    }
  }
  return out;
}

TEST(Markdown, TheStructureAgreesWithMd4csOwnHtml) {
  for (const Case& c : kCases) {
    // In paragraphs the two sides differ by design: md4c writes a soft break as a newline, the
    // view as a space.
    if (c.name.find("html") != std::string::npos || c.name == "paragraphs") continue;  // compared below
    EXPECT_EQ(blockStructure(parseMarkdown(c.md)), htmlStructure(c.md)) << c.name;
  }
  // Raw HTML passes through md_html untouched; the view keeps exactly that text as source.
  const std::string raw = "<div align=\"center\">\n<b>x</b>\n</div>\n";
  std::string html;
  md_html(raw.data(), MD_SIZE(raw.size()),
          [](const MD_CHAR* s, MD_SIZE n, void* u) { static_cast<std::string*>(u)->append(s, n); }, &html,
          MD_DIALECT_GITHUB, 0);
  EXPECT_EQ(html, raw);
  // at throws on an empty list, so a parse without blocks fails the test instead of reading past
  // the end.
  EXPECT_EQ(parseMarkdown(raw).at(0).body.text, raw);
}

}  // namespace
}  // namespace kestrava::app
