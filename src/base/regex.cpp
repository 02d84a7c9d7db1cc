#include "base/regex.h"

#include <cstdio>
#include <cstdlib>

#include <re2/re2.h>

#include "base/utf8.h"

namespace kestrava {

namespace {

bool isNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Go's extract: reads "$name" or "${name}" at the start of t (t[0] == '$').
// Returns false for a malformed reference; sets num to the group number or -1.
bool extractRef(std::string_view t, std::string_view& name, int& num, size_t& len) {
  if (t.size() < 2) return false;
  bool brace = t[1] == '{';
  size_t i = brace ? 2 : 1;
  size_t start = i;
  while (i < t.size() && isNameByte(t[i])) ++i;
  if (i == start) return false;
  name = t.substr(start, i - start);
  if (brace) {
    if (i >= t.size() || t[i] != '}') return false;
    ++i;
  }
  len = i;
  num = 0;
  for (char c : name) {
    if (c < '0' || c > '9' || num >= 100000000) {
      num = -1;
      break;
    }
    num = num * 10 + (c - '0');
  }
  if (name.size() > 1 && name[0] == '0') num = -1;  // no leading zeros
  return true;
}

// The end of the code point that pos lies strictly inside, or pos when it lies between two.
// A lead byte always starts a code point under the decoding rule (an invalid sequence is one
// byte each), so the nearest one before pos decides.
size_t boundaryAtOrAfter(std::string_view text, size_t pos) {
  if (pos >= text.size() || !utf8::IsContinuation(static_cast<unsigned char>(text[pos]))) return pos;
  for (size_t back = 1; back <= 3 && back <= pos; ++back) {
    if (utf8::IsContinuation(static_cast<unsigned char>(text[pos - back]))) continue;
    const int size = utf8::DecodeRune(text, pos - back).size;
    return size > int(back) ? pos - back + size_t(size) : pos;
  }
  return pos;
}

}  // namespace

Result<Regex> Regex::Compile(std::string_view pattern, bool caseInsensitive) {
  return compile(pattern, caseInsensitive, false);
}

Result<Regex> Regex::CompileNoNewline(std::string_view pattern) { return compile(pattern, false, true); }

Result<Regex> Regex::compile(std::string_view pattern, bool caseInsensitive, bool noNewline) {
  RE2::Options opts;
  opts.set_never_nl(noNewline);
  opts.set_log_errors(false);
  opts.set_case_sensitive(!caseInsensitive);
  opts.set_perl_classes(true);
  opts.set_word_boundary(true);
  opts.set_longest_match(false);
  opts.set_max_mem(256 << 20);
  auto re = std::make_shared<re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), opts);
  if (!re->ok()) return Fail("regexp: " + re->error(), "regexSyntax");
  Regex r;
  auto names = std::make_shared<std::vector<std::string>>(size_t(re->NumberOfCapturingGroups() + 1));
  // Every group of a name used twice keeps it: the template takes the leftmost that matched.
  for (const auto& [index, name] : re->CapturingGroupNames()) (*names)[size_t(index)] = name;
  r.re_ = std::move(re);
  r.names_ = std::move(names);
  r.pattern_ = std::make_shared<std::string>(pattern);
  return r;
}

Regex Regex::MustCompile(std::string_view pattern) {
  auto re = Compile(pattern);
  if (!re) {
    std::fprintf(stderr, "bad built-in pattern %.*s: %s\n", int(pattern.size()), pattern.data(),
                 re.error().Text().c_str());
    std::abort();
  }
  return *std::move(re);
}

int Regex::NumGroups() const { return re_->NumberOfCapturingGroups(); }

std::optional<RegexMatch> Regex::Find(std::string_view text, int64_t from) const {
  return find(text, from, NumGroups() + 1);
}

std::optional<RegexMatch> Regex::find(std::string_view text, int64_t from, int n) const {
  if (from < 0 || size_t(from) > text.size()) return std::nullopt;
  std::vector<re2::StringPiece> sub(static_cast<size_t>(n));
  re2::StringPiece in(text.data(), text.size());
  // RE2 walks bytes, so an empty match (\B, x*) can fall between the bytes of one character;
  // such a match is none, and the search goes on from the end of that character.
  for (size_t at = size_t(from);;) {
    if (!re_->Match(in, at, text.size(), RE2::UNANCHORED, sub.data(), n)) return std::nullopt;
    const size_t start = size_t(sub[0].data() - text.data());
    if (!sub[0].empty()) break;
    const size_t next = boundaryAtOrAfter(text, start);
    if (next == start) break;
    at = next;
  }
  RegexMatch m;
  m.groups.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    if (sub[size_t(i)].data() == nullptr) continue;
    int64_t s = sub[size_t(i)].data() - text.data();
    m.groups[size_t(i)] = {s, s + int64_t(sub[size_t(i)].size())};
  }
  return m;
}

template <class Each>
void Regex::walk(std::string_view text, int groups, Each each) const {
  int64_t pos = 0, prevEnd = -1, size = int64_t(text.size());
  while (pos <= size) {
    auto m = find(text, pos, groups);
    if (!m) break;
    bool accept = true;
    if (m->end() == pos) {
      // An empty match here; one right after the previous match does not count.
      accept = m->start() != prevEnd;
      pos += pos < size ? std::max(1, utf8::DecodeRune(text, size_t(pos)).size) : 1;
    } else {
      pos = m->end();
    }
    prevEnd = m->end();
    if (accept && !each(std::move(*m))) break;
  }
}

std::vector<RegexMatch> Regex::FindAll(std::string_view text, int limit) const {
  std::vector<RegexMatch> out;
  if (limit == 0) return out;
  walk(text, NumGroups() + 1, [&](RegexMatch&& m) {
    out.push_back(std::move(m));
    return limit < 0 || int(out.size()) < limit;
  });
  return out;
}

std::vector<RegexMatch> Regex::FindAllWhole(std::string_view text) const {
  std::vector<RegexMatch> out;
  walk(text, 1, [&](RegexMatch&& m) {
    out.push_back(std::move(m));
    return true;
  });
  return out;
}

int64_t Regex::CountAll(std::string_view text) const {
  int64_t n = 0;
  walk(text, 1, [&](RegexMatch&&) {
    ++n;
    return true;
  });
  return n;
}

bool Regex::Matches(std::string_view text) const { return Find(text).has_value(); }

std::string Regex::Expand(std::string_view tmpl, std::string_view text, const RegexMatch& m) const {
  std::string out;
  auto appendGroup = [&](int i) {
    if (i < 0 || size_t(i) >= m.groups.size() || !m.groups[size_t(i)].matched()) return;
    const auto& g = m.groups[size_t(i)];
    out.append(text.substr(size_t(g.start), size_t(g.end - g.start)));
  };
  while (!tmpl.empty()) {
    size_t d = tmpl.find('$');
    if (d == std::string_view::npos) break;
    out.append(tmpl.substr(0, d));
    tmpl.remove_prefix(d);
    if (tmpl.size() > 1 && tmpl[1] == '$') {
      out.push_back('$');
      tmpl.remove_prefix(2);
      continue;
    }
    std::string_view name;
    int num = -1;
    size_t len = 0;
    if (!extractRef(tmpl, name, num, len)) {
      out.push_back('$');  // malformed: the dollar sign stands for itself
      tmpl.remove_prefix(1);
      continue;
    }
    tmpl.remove_prefix(len);
    if (num >= 0) {
      appendGroup(num);
    } else {
      const auto& names = GroupNames();
      for (size_t i = 1; i < names.size(); ++i) {
        if (names[i] == name && m.groups.size() > i && m.groups[i].matched()) {
          appendGroup(int(i));
          break;
        }
      }
    }
  }
  out.append(tmpl);
  return out;
}

std::string Regex::ReplaceAll(std::string_view text, std::string_view tmpl) const {
  std::string out;
  int64_t last = 0;
  for (const auto& m : FindAll(text)) {
    out.append(text.substr(size_t(last), size_t(m.start() - last)));
    out += Expand(tmpl, text, m);
    last = m.end();
  }
  out.append(text.substr(size_t(last)));
  return out;
}

std::string QuoteMeta(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (char c : s) {
    if (std::string_view(R"(\.+*?()|[]{}^$)").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace kestrava
