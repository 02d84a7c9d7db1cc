// Completion, hover, go to definition and formatting through the document's language
// server. Each request runs on a task of its own under a 10 s deadline; its answer is posted
// to the UI thread and changes the editor only while the document is still in the state
// the request was made for (hover and definition are shown as they come).
#include "app/lang/lsp_assist.h"

#include <algorithm>

#include "app/app.h"
#include "app/lang/completion_view.h"
#include "base/log.h"
#include "lsp/client.h"
#include "lsp/diff_change.h"
#include "lsp/trim.h"
#include "lsp/uri.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

constexpr Duration kRequestDeadline = std::chrono::seconds(10);

lsp::Context deadline() { return lsp::Context::WithTimeout(kRequestDeadline); }

std::weak_ptr<Doc> handleOf(const std::vector<std::shared_ptr<Doc>>& docs, const Doc& d) {
  for (const auto& o : docs)
    if (o.get() == &d) return o;
  return {};
}

lsp::Position positionAt(const Doc& d, int64_t offset) { return lsp::PositionAt(d.buf->Snapshot().Text(), offset); }

bool isPunct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

bool isWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// One edit in byte offsets of the text it was computed on.
struct span {
  int64_t start = 0, end = 0;
  std::string text;
};

// The replacements to make, from the back of the text, so that none moves the offsets of
// those still to come. Edits at one start become one replacement whose text keeps the list's
// order (several insertions, and at most one of them a range). Empty when ranges overlap.
std::vector<span> applyOrder(std::vector<span> spans) {
  std::stable_sort(spans.begin(), spans.end(), [](const span& a, const span& b) { return a.start < b.start; });
  std::vector<span> out;
  for (span& s : spans) {
    if (!out.empty() && out.back().start == s.start) {
      span& group = out.back();
      if (group.end > group.start && s.end > s.start) return {};
      group.end = std::max(group.end, s.end);
      group.text += s.text;
      continue;
    }
    if (!out.empty() && s.start < out.back().end) return {};
    out.push_back(std::move(s));
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// The buffer's words for the prefix, without the word the caret stands in: offering it back
// would make Enter insert a copy of what is already there instead of a line break.
std::vector<editor::Completion> wordsBut(const editor::Buffer& b, std::string_view prefix, std::string_view here) {
  std::vector<editor::Completion> words = wordsOf(b, prefix);
  std::erase_if(words, [&](const editor::Completion& w) { return w.Label == here; });
  return words;
}

std::string wordAt(App& app, Doc& d, int64_t offset) {
  auto [a, b] = app.wordBounds(d, offset);
  return d.buf->Snapshot().Slice(a, b);
}

std::vector<editor::Completion> bufferWords(App& app, Doc& d, const editor::CompletionRequest& r) {
  return wordsBut(*d.buf, r.Prefix, wordAt(app, d, r.Offset));
}

// markdownToText, and when asked, per byte of the result whether it lies inside a fence.
std::string unfence(std::string_view s, std::vector<bool>* inCode) {
  constexpr std::string_view opener = "```go\n", fence = "```";
  std::string out;
  out.reserve(s.size());
  bool inFence = false;
  auto put = [&](char c) {
    out += c;
    if (inCode) inCode->push_back(inFence);
  };
  for (size_t i = 0; i < s.size();) {
    if (s.substr(i).starts_with(opener) || s.substr(i).starts_with(fence)) {
      i += s.substr(i).starts_with(opener) ? opener.size() : fence.size();
      inFence = !inFence;
    } else if (!inFence && s[i] == '\\' && i + 1 < s.size() && isPunct(s[i + 1])) {
      put(s[i + 1]);
      i += 2;
    } else {
      put(s[i++]);
    }
  }
  return out;
}

}  // namespace

std::string markdownToText(std::string_view s) { return unfence(s, nullptr); }

std::vector<bool> hoverCodeLines(std::string_view markdown) {
  std::vector<bool> inCode;
  const std::string text = unfence(markdown, &inCode);
  const std::string_view shown = lsp::trimSpace(text);
  std::vector<bool> lines{false};
  // A line is code when any of its bytes, its line break included, lies inside a fence.
  for (size_t i = size_t(shown.data() - text.data()), end = i + shown.size(); i < end; i++) {
    if (inCode[i]) lines.back() = true;
    if (text[i] == '\n') lines.push_back(false);
  }
  return lines;
}

std::pair<int64_t, int64_t> App::wordBounds(Doc& d, int64_t offset) {
  const editor::Snapshot snap = d.buf->Snapshot();
  if (offset < 0 || offset > snap.Len()) return {offset, offset};
  const editor::Pos p = snap.Pos(offset);
  const std::string line = snap.Line(p.Line);
  if (p.Col > int64_t(line.size())) return {offset, offset};
  int64_t a = p.Col, b = p.Col;
  while (a > 0 && isWordByte(line[size_t(a - 1)])) a--;
  while (b < int64_t(line.size()) && isWordByte(line[size_t(b)])) b++;
  const int64_t lineStart = offset - p.Col;
  return {lineStart + a, lineStart + b};
}

void App::complete(Doc& d, const editor::CompletionRequest& r) {
  const int64_t from = r.Offset - int64_t(r.Prefix.size());
  auto c = lspFor(d);
  if (!c) {
    if (!r.Prefix.empty()) d.st.ShowCompletions(from, bufferWords(*this, d, r));
    return;
  }
  lspSync(d);
  const lsp::Position pos = positionAt(d, r.Offset);
  Go([this, c, w = handleOf(docs, d), buf = d.buf, here = wordAt(*this, d, r.Offset), uri = d.uri,
      name = sys::BaseName(d.path), pos, r, from] {
    auto items = c->Completion(deadline(), uri, pos);
    if (!items || items->empty()) {
      const int64_t n = items ? int64_t(items->size()) : 0;
      if (items)
        Logf("complete: %s pos=%d:%d n=%d err=%v", name, pos.Line, pos.Character, n, "<nil>");
      else
        Logf("complete: %s pos=%d:%d n=%d err=%v", name, pos.Line, pos.Character, n, items.error());
      if (r.Prefix.empty()) return;
      // The words are gathered here, not on the UI thread: the scan reads the whole text.
      // A text edited meanwhile is newer than the request, whose answer is then dropped.
      post([w, r, from, words = wordsBut(*buf, r.Prefix, here)]() mutable {
        auto d = w.lock();
        if (d && d->buf->Version() == r.Version) d->st.ShowCompletions(from, std::move(words));
      });
      return;
    }
    std::vector<editor::Completion> list;
    list.reserve(items->size());
    for (const lsp::CompletionItem& it : *items) list.push_back(toEditorCompletion(it));
    post([w, r, from, list = std::move(list)]() mutable {
      auto d = w.lock();
      if (d && d->buf->Version() == r.Version) d->st.ShowCompletions(from, std::move(list));
    });
  });
}

void App::hover(Doc& d, const editor::HoverRequest& r) {
  auto c = lspFor(d);
  if (!c) return;
  const lsp::Position pos = positionAt(d, r.Offset);
  Go([this, c, w = handleOf(docs, d), uri = d.uri, pos, offset = r.Offset] {
    auto h = c->Hover(deadline(), uri, pos);
    if (!h || !*h) return;
    std::string text(lsp::trimSpace(markdownToText((*h)->Text())));
    if (text.empty()) return;
    post([this, w, offset, range = (*h)->Range, text = std::move(text), code = hoverCodeLines((*h)->Text())]() mutable {
      auto d = w.lock();
      if (!d) return;
      if (hoverCode.size() >= 16) hoverCode.clear();  // the cards shown lately are enough
      hoverCode[text] = std::move(code);
      std::pair<int64_t, int64_t> at;
      if (range) {
        const lsp::lineIndex index(d->buf->Snapshot().Text());
        at = {index.Offset(range->Start), index.Offset(range->End)};
      } else {
        at = wordBounds(*d, offset);
      }
      d->st.ShowHover(at.first, at.second, std::move(text), {});
    });
  });
}

void App::definition(Doc& d, int64_t offset) {
  auto c = lspFor(d);
  if (!c) return;
  const lsp::Position pos = positionAt(d, offset);
  Go([this, c, uri = d.uri, pos] {
    auto locs = c->Definition(deadline(), uri, pos);
    if (!locs || locs->empty()) return;
    std::string path = lsp::URIToPath(locs->front().URI);
    if (path.empty()) return;
    post([this, path = std::move(path), at = locs->front().Range.Start] { openAt(path, at); });
  });
}

void App::openAt(const std::string& path, lsp::Position p) {
  auto r = loadDoc(path);
  if (!r) return alert("无法打开", r.error().Text());
  Doc& d = **r;
  const editor::Snapshot snap = d.buf->Snapshot();
  const int64_t line = std::max<int64_t>(0, std::min(p.Line, snap.LineCount() - 1));
  d.st.GoTo({line, lsp::UTF16ToByte(snap.Line(line), p.Character)});
  d.st.ScrollTo(int(line));
}

void App::FormatCurrent() {
  Doc* d = doc();
  if (!d || !d->buf) return;
  auto c = lspFor(*d);
  if (!c) return;
  const lsp::FormattingOptions o = docFormatOptions(d);
  Go([this, c, uri = d->uri, path = d->path, version = d->buf->Version(), o] {
    auto edits = c->Format(deadline(), uri, o.TabSize, o.InsertSpaces);
    if (!edits || edits->empty()) return;
    post([this, path, version, edits = std::move(*edits)] {
      auto d = find(path);
      if (d && d->buf->Version() == version) applyEdits(*d, edits);
    });
  });
}

void App::applyEdits(Doc& d, const std::vector<lsp::TextEdit>& edits) {
  if (edits.empty() || !d.buf) return;
  const lsp::lineIndex at(d.buf->Snapshot().Text());
  std::vector<span> spans;
  spans.reserve(edits.size());
  for (const lsp::TextEdit& e : edits) spans.push_back({at.Offset(e.Range.Start), at.Offset(e.Range.End), e.NewText});
  const std::vector<span> order = applyOrder(std::move(spans));
  if (order.empty()) {
    Logf("编辑范围重叠，已忽略 %d 条", int64_t(edits.size()));
    return;
  }
  d.buf->Transact([&] {
    for (const span& s : order) d.buf->Edit({{s.start, s.end, s.text}});
  });
}

}  // namespace kestrava::app
