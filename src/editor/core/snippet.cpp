#include "editor/core/snippet.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "base/format.h"
#include "base/utf8.h"
#include "editor/document/line_endings.h"

namespace kestrava::editor {

namespace {

constexpr int64_t maxStop = 2147483647;
// Mirrors repeat their stop's text, so a short snippet could ask for gigabytes; the text may
// grow past the snippet's own length by at most this much.
constexpr size_t maxGrowth = size_t(16) << 20;

// A piece of the scanned snippet: literal text, or an occurrence of a stop.
struct piece {
  std::string literal;
  int id = -1;    // -1: literal
  size_t at = 0;  // of an occurrence: the byte of its "$"
};

bool isEscapable(char c) { return c == '$' || c == '}' || c == '\\'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isVariableStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

class scanner {
 public:
  explicit scanner(std::string_view s) : s_(s) {}

  // The pieces and the placeholder text of each stop, or the byte it fails at.
  std::optional<size_t> scan() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '\\' && i_ + 1 < s_.size() && isEscapable(s_[i_ + 1])) {
        literal(s_[i_ + 1]);
        i_ += 2;
      } else if (c == '$') {
        if (std::optional<size_t> bad = field()) return bad;
      } else {
        literal(c);
        ++i_;
      }
    }
    return std::nullopt;
  }

  std::vector<piece> pieces;
  std::map<int, std::string> texts;  // stops whose placeholder text is set

 private:
  void literal(char c) {
    if (pieces.empty() || pieces.back().id >= 0) pieces.push_back({});
    pieces.back().literal.push_back(c);
  }

  // A field at the "$" at i_; the byte it fails at, if it does.
  std::optional<size_t> field() {
    const size_t at = i_;
    size_t j = at + 1;
    const bool braced = j < s_.size() && s_[j] == '{';
    if (braced) ++j;
    const size_t digits = j;
    int64_t id = 0;
    bool tooBig = false;
    for (; j < s_.size() && isDigit(s_[j]); ++j) {
      if (!tooBig) id = id * 10 + (s_[j] - '0');
      tooBig = tooBig || id > maxStop;
    }
    if (j == digits) {
      if (braced || (j < s_.size() && isVariableStart(s_[j]))) return at;
      literal('$');  // a "$" that starts nothing
      i_ = at + 1;
      return std::nullopt;
    }
    if (tooBig) return at;
    if (braced) {
      if (j < s_.size() && s_[j] == ':') {
        std::string text;
        for (++j; j < s_.size() && s_[j] != '}'; ++j) {
          if (s_[j] == '\\' && j + 1 < s_.size() && isEscapable(s_[j + 1])) {
            text.push_back(s_[++j]);
          } else if (s_[j] == '$') {
            return j;  // nested fields and variables are not supported
          } else {
            text.push_back(s_[j]);
          }
        }
        auto [it, fresh] = texts.try_emplace(int(id), text);
        if (!fresh && it->second != text) return at;
      }
      if (j >= s_.size() || s_[j] != '}') return at;  // a choice, a transformation or the end
      ++j;
    }
    pieces.push_back({{}, int(id), at});
    i_ = j;
    return std::nullopt;
  }

  std::string_view s_;
  size_t i_ = 0;
};

std::unexpected<Error> refused(size_t at) {
  return Fail(Errorf("editor: unsupported or invalid snippet at byte %d", int64_t(at)));
}

}  // namespace

Result<Snippet> ParseSnippet(std::string_view raw) {
  if (!utf8::Valid(raw)) return Fail("editor: snippet is not UTF-8");
  const std::string s = readEnds(raw).first;
  scanner sc(s);
  if (std::optional<size_t> bad = sc.scan()) return refused(*bad);
  Snippet out;
  bool final = false;
  const size_t limit = s.size() + maxGrowth;
  // Fields are recorded in text order, so a repeat of one can only share its start: the
  // fields seen at the current start are all that need comparing.
  std::set<std::pair<int, int64_t>> atStart;  // (id, end) of the fields recorded at `start`
  int64_t start = -1;
  for (const piece& p : sc.pieces) {
    if (p.id < 0) {
      out.text += p.literal;
      continue;
    }
    auto it = sc.texts.find(p.id);
    const int64_t from = int64_t(out.text.size());
    if (it != sc.texts.end()) {
      if (out.text.size() + it->second.size() > limit) return refused(p.at);
      out.text += it->second;
    }
    if (from != start) {
      atStart.clear();
      start = from;
    }
    const int64_t to = int64_t(out.text.size());
    if (atStart.insert({p.id, to}).second) out.fields.push_back({p.id, from, to, 0});
    final = final || p.id == 0;
  }
  if (!final) out.fields.push_back({0, int64_t(out.text.size()), int64_t(out.text.size()), 0});
  for (const snippetField& f : out.fields) {
    if (f.id != 0) out.stops.push_back(f.id);
  }
  std::sort(out.stops.begin(), out.stops.end());
  out.stops.erase(std::unique(out.stops.begin(), out.stops.end()), out.stops.end());
  out.stops.push_back(0);
  return out;
}

// ---- the session ----

namespace {

// Drops every field equal in id, start and end to an earlier one, keeping the order; sorted
// by position, so that thousands of sites stay cheap.
void dropRepeated(std::vector<snippetField>& fields) {
  std::vector<size_t> order(fields.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto key = [&](size_t i) { return std::tuple(fields[i].id, fields[i].start, fields[i].end, i); };
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
  std::vector<bool> repeated(fields.size(), false);
  for (size_t k = 1; k < order.size(); ++k) {
    const snippetField &a = fields[order[k - 1]], &b = fields[order[k]];
    if (a.id == b.id && a.start == b.start && a.end == b.end) repeated[order[k]] = true;
  }
  size_t kept = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!repeated[i]) fields[kept++] = fields[i];
  }
  fields.resize(kept);
}

}  // namespace

std::vector<snippetField> snippetSession::current() const {
  std::vector<snippetField> out;
  if (at >= stops.size()) return out;
  for (const snippetField& f : fields) {
    if (f.id == stops[at]) out.push_back(f);
  }
  return out;
}

// Both checks walk the current fields in place: a session may hold thousands of them.
bool snippetSession::contains(const std::vector<sel>& sels) const {
  if (at >= stops.size()) return false;
  const int stop = stops[at];
  size_t i = 0;
  int64_t anchor = 0, head = 0;
  for (const snippetField& f : fields) {
    if (f.id != stop) continue;
    if (i >= sels.size()) return false;
    const sel& s = sels[i++];
    if (i == 1) {
      anchor = s.anchor - f.start;
      head = s.head - f.start;
    }
    if (s.start() < f.start || s.end() > f.end) return false;
    if (s.anchor - f.start != anchor || s.head - f.start != head) return false;
  }
  return i > 0 && i == sels.size();
}

bool snippetSession::accepts(const std::vector<Edit>& edits) const {
  if (at >= stops.size()) return false;
  const int stop = stops[at];
  size_t i = 0;
  int64_t start = 0, end = 0;
  for (const snippetField& f : fields) {
    if (f.id != stop) continue;
    if (i >= edits.size()) return false;
    const Edit& e = edits[i++];
    if (i == 1) {
      start = e.Start - f.start;
      end = e.End - f.start;
    }
    if (e.Start < f.start || e.End > f.end) return false;
    if (e.Start - f.start != start || e.End - f.start != end || e.Text != edits[0].Text) return false;
  }
  return i > 0 && i == edits.size();
}

bool snippetSession::moved(const changeList& changes) {
  if (!local) return false;
  local = false;
  const int stop = at < stops.size() ? stops[at] : -1;
  int64_t shift = 0;
  size_t k = 0;  // the change that the next current field must hold
  for (snippetField& f : fields) {
    const int64_t start = f.start, end = f.end;
    f.start += shift;
    f.end += shift;
    if (f.id != stop) continue;
    if (k >= changes.size()) return false;
    const change& c = changes[k++];
    if (c.oldStart < start || c.oldEnd > end) return false;
    const int64_t grow = (c.newEnd - c.newStart) - (c.oldEnd - c.oldStart);
    f.end += grow;
    shift += grow;
  }
  if (k != changes.size()) return false;
  dropRepeated(fields);
  return true;
}

}  // namespace kestrava::editor
