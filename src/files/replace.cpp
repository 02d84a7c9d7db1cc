#include "files/replace.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <set>
#include <thread>

#include "files/index.h"
#include "files/replace_file.h"
#include "sys/path.h"

namespace kestrava::files {

namespace {

bool asciiWord(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether a pattern run over a whole text at once, with no line feed matchable and
// multi-line anchors, finds what it finds line by line. Conservative: \A and \z anchor at
// the text's ends, a flag group naming "m" may turn multi-line mode off, \C matches any
// byte (a line feed too), and \Q hides what follows from this scan.
bool wholeTextAgrees(std::string_view p) {
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '\\' && i + 1 < p.size()) {
      if (std::string_view("AzCQ").find(p[i + 1]) != std::string_view::npos) return false;
      ++i;
    } else if (p[i] == '(' && i + 1 < p.size() && p[i + 1] == '?') {
      for (size_t j = i + 2; j < p.size() && (std::isalpha(static_cast<unsigned char>(p[j])) || p[j] == '-'); ++j)
        if (p[j] == 'm') return false;
    }
  }
  return true;
}

// Calls fn(line, offset) for every line of text split at "\n".
template <class Fn>
void eachLine(std::string_view text, Fn fn) {
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    fn(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) return;
    start = nl + 1;
  }
}

// Appends text with every match of re replaced; returns the number of matches.
int64_t replaceInto(std::string& out, std::string_view text, const Regex& re, std::string_view tmpl) {
  const bool expands = tmpl.find('$') != std::string_view::npos;
  const auto matches = expands ? re.FindAll(text) : re.FindAllWhole(text);
  int64_t last = 0;
  for (const auto& m : matches) {
    out.append(text.substr(size_t(last), size_t(m.start() - last)));
    if (expands)
      out += re.Expand(tmpl, text, m);
    else
      out.append(tmpl);
    last = m.end();
  }
  out.append(text.substr(size_t(last)));
  return int64_t(matches.size());
}

// replaceInto for a literal: only group 0 exists, so the template sees the match alone.
int64_t replaceLiteral(std::string& out, std::string_view text, const literalFind& lit, const Regex& re,
                       std::string_view tmpl) {
  const bool expands = tmpl.find('$') != std::string_view::npos;
  int64_t last = 0, n = 0;
  for (auto m = lit.next(text, 0); m; m = lit.next(text, m->end), ++n) {
    out.append(text.substr(size_t(last), size_t(m->start - last)));
    if (expands)
      out += re.Expand(tmpl, text, RegexMatch{{{m->start, m->end}}});
    else
      out.append(tmpl);
    last = m->end;
  }
  out.append(text.substr(size_t(last)));
  return n;
}

}  // namespace

bool asciiWordEnds(std::string_view pattern) {
  // A non-ASCII character's bytes are never ASCII word bytes, so its first or last byte
  // decides as the character would.
  return !pattern.empty() && asciiWord(pattern.front()) && asciiWord(pattern.back());
}

Result<replaceRe> buildReplaceRe(std::string_view find, bool useRegex, bool matchCase, bool wholeWord) {
  std::string p = useRegex ? std::string(find) : QuoteMeta(find);
  if (wholeWord && asciiWordEnds(find)) p = "\\b(?:" + p + ")\\b";
  if (!matchCase) p = "(?i)" + p;
  auto line = Regex::Compile(p);
  if (!line) return Fail(line.error());
  replaceRe re{*std::move(line), std::nullopt, std::nullopt};
  if (!useRegex) re.literal = literalFind::make(find, matchCase, wholeWord);
  if (!useRegex || wholeTextAgrees(find)) {
    if (auto whole = Regex::CompileNoNewline("(?m)" + p)) re.whole = *std::move(whole);
  }
  return re;
}

replaced replaceInText(std::string_view text, const replaceRe& re, std::string_view tmpl) {
  replaced r;
  if (re.literal) {
    r.count = replaceLiteral(r.text, text, *re.literal, re.line, tmpl);
    return r;
  }
  if (re.whole) {
    r.count = replaceInto(r.text, text, *re.whole, tmpl);
    return r;
  }
  bool first = true;
  eachLine(text, [&](std::string_view line) {
    if (!first) r.text.push_back('\n');
    first = false;
    r.count += replaceInto(r.text, line, re.line, tmpl);
  });
  return r;
}

int64_t countInText(std::string_view text, const replaceRe& re) {
  if (re.literal) {
    int64_t n = 0;
    for (auto m = re.literal->next(text, 0); m; m = re.literal->next(text, m->end)) ++n;
    return n;
  }
  if (re.whole) return re.whole->CountAll(text);
  int64_t n = 0;
  eachLine(text, [&](std::string_view line) { n += re.line.CountAll(line); });
  return n;
}

std::string relOf(std::string_view root, std::string_view abs) {
  if (root.empty() || !root.starts_with('/') || !abs.starts_with('/')) return std::string(abs);
  const std::string r = sys::CleanPath(root), a = sys::CleanPath(abs);
  if (r == a) return ".";
  auto split = [](std::string_view p) {
    std::vector<std::string_view> parts;
    for (size_t i = 1; i <= p.size();) {
      size_t j = std::min(p.find('/', i), p.size());
      if (j > i) parts.push_back(p.substr(i, j - i));
      i = j + 1;
    }
    return parts;
  };
  const auto rp = split(r), ap = split(a);
  size_t common = 0;
  while (common < rp.size() && common < ap.size() && rp[common] == ap[common]) ++common;
  std::string out;
  for (size_t i = common; i < rp.size(); ++i) out += out.empty() ? ".." : "/..";
  for (size_t i = common; i < ap.size(); ++i) {
    if (!out.empty()) out += '/';
    out += ap[i];
  }
  return out;
}

namespace {

// One workspace file as the plan's workers left it.
struct planSlot {
  int64_t count = 0;  // matches; 0 when skipped
  std::string real;
};

// The state of one plan: what is listed so far and what may not be listed again.
struct planner {
  const std::string& root;
  std::string realRoot;
  const std::vector<std::string>& rels;
  const replaceRe& re;
  std::set<std::string> openPaths;  // exactly as given
  std::set<std::string> seen;       // real paths counted already, open documents' included
  replacePlan plan;

  planSlot look(size_t i) const {
    planSlot s;
    if (openPaths.count(joinRoot(root, rels[i]))) return s;
    replaceFile f = readReplaceFile(root, realRoot, rels[i], ReplaceSizeLimit);
    if (f.status != fileStatus::Ok || seen.count(f.real)) return s;
    s.count = countInText(f.text.text, re);
    s.real = std::move(f.real);
    return s;
  }

  // Looks at files from `from` on, on up to four threads, until `wanted` files with matches
  // are found (a duplicate may make that fewer in the end) or none is left. Files are
  // handed out in order and each one taken is finished, so what was looked at is a prefix:
  // [from, returned end).
  size_t scan(size_t from, size_t wanted, std::vector<planSlot>& slots) const {
    std::atomic<size_t> next{from};
    std::atomic<size_t> found{0};
    std::atomic<size_t> end{rels.size()};
    auto work = [&] {
      for (;;) {
        size_t i = next.fetch_add(1);
        if (i >= rels.size()) return;
        if (found.load() >= wanted) {
          // Stopped: every index below the first one skipped was taken before the stop.
          size_t e = end.load();
          while (i < e && !end.compare_exchange_weak(e, i)) {
          }
          return;
        }
        slots[i] = look(i);
        if (slots[i].count > 0) found.fetch_add(1);
      }
    };
    const size_t workers = std::min<size_t>(4, rels.size() - from);
    std::vector<std::thread> pool;
    for (size_t w = 1; w < workers; ++w) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    return end.load();
  }

  void run() {
    size_t i = 0;
    std::vector<planSlot> slots(rels.size());
    while (i < rels.size()) {
      if (plan.Files.size() >= ReplaceFileLimit) {
        plan.Truncated = true;
        return;
      }
      const size_t end = scan(i, ReplaceFileLimit - plan.Files.size(), slots);
      for (; i < end; ++i) {
        if (plan.Files.size() >= ReplaceFileLimit) break;
        planSlot& s = slots[i];
        if (s.count == 0 || !seen.insert(s.real).second) continue;
        plan.Files.push_back({joinRoot(root, rels[i]), rels[i], s.count});
        plan.Total += s.count;
      }
    }
  }
};

}  // namespace

replacePlan planReplace(const std::string& root, const std::vector<std::string>& rels, const openTexts& open,
                        const replaceRe& re) {
  planner p{root, realOrSelf(root), rels, re, {}, {}, {}};
  for (const auto& [path, text] : open) {
    p.openPaths.insert(path);
    p.seen.insert(realOrSelf(path));
    if (int64_t n = countInText(text, re); n > 0) {
      p.plan.Files.push_back({path, relOf(root, path), n});
      p.plan.Total += n;
    }
  }
  p.run();
  std::stable_sort(p.plan.Files.begin(), p.plan.Files.end(),
                   [](const fileReplace& a, const fileReplace& b) { return a.Rel < b.Rel; });
  return std::move(p.plan);
}

}  // namespace kestrava::files
