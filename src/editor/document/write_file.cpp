#include "editor/document/write_file.h"

#include <sys/uio.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "base/format.h"
#include "rope/scan_avx2.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KESTRAVA_WRITE_AVX2 1
#endif

namespace kestrava::editor {

namespace {

// Copies src with every "\n" written as "\r\n"; returns the bytes written. dst holds
// 2 n + 64 bytes.
size_t expandRuns(char* dst, const char* src, size_t n, size_t i, size_t o) {
  while (i < n) {
    const void* nl = std::memchr(src + i, '\n', n - i);
    size_t run = nl ? size_t(static_cast<const char*>(nl) - (src + i)) : n - i;
    std::memcpy(dst + o, src + i, run);
    o += run;
    i += run;
    if (i == n) break;
    dst[o++] = '\r';
    dst[o++] = '\n';
    i++;
  }
  return o;
}

#if KESTRAVA_WRITE_AVX2
// 32 bytes a step; the runs between breaks are stored end to end, each store allowed to
// run past its run because the next one overwrites that.
__attribute__((target("avx2,bmi"))) size_t expandAVX2(char* dst, const char* src, size_t n) {
  const __m256i nlv = _mm256_set1_epi8('\n');
  size_t i = 0, o = 0;
  for (; i + 64 <= n; i += 32) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    uint32_t nl = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, nlv)));
    if (nl == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + o), x);
      o += 32;
      continue;
    }
    size_t s = 0;
    for (; nl; nl &= nl - 1) {
      size_t k = size_t(__builtin_ctz(nl));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + o),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + s)));
      o += k - s;
      dst[o++] = '\r';
      s = k;  // the "\n" starts the next run
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + o),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + s)));
    o += 32 - s;
  }
  return expandRuns(dst, src, n, i, o);
}
#endif

size_t expandCRLF(char* dst, std::string_view s) {
#if KESTRAVA_WRITE_AVX2
  if (rope::scan::HasAVX2()) return expandAVX2(dst, s.data(), s.size());
#endif
  return expandRuns(dst, s.data(), s.size(), 0, 0);
}

// Pieces gathered for writev; converted pieces live in a staging area that is reused
// once its pieces are written.
class gather {
 public:
  explicit gather(int fd) : fd_(fd), stage_(new char[StageBytes]) { iov_.reserve(MaxIov); }

  bool put(const char* p, size_t n) {
    if (n == 0) return true;
    if (!iov_.empty() && static_cast<char*>(iov_.back().iov_base) + iov_.back().iov_len == p) {
      iov_.back().iov_len += n;
      return true;
    }
    if (iov_.size() == MaxIov && !flush()) return false;
    iov_.push_back({const_cast<char*>(p), n});
    return true;
  }
  // Room for n bytes of converted text (plus the vector steps' overrun); null on error.
  char* room(size_t n) {
    if (used_ + n + 64 > StageBytes && !flush()) return nullptr;
    return stage_.get() + used_;
  }
  bool putStaged(size_t n) {
    char* p = stage_.get() + used_;
    used_ += n;
    return put(p, n);
  }
  bool flush() {
    size_t i = 0;
    while (i < iov_.size()) {
      ssize_t w = ::writev(fd_, iov_.data() + i, int(iov_.size() - i));
      if (w < 0) {
        if (errno == EINTR) continue;
        res.err = Fail(Errorf("write: %s", std::generic_category().message(errno)).Text());
        return false;
      }
      if (w == 0) {
        res.err = Fail("short write", std::string(rope::ShortWriteKind));
        return false;
      }
      res.n += w;
      for (size_t left = size_t(w); left > 0;) {
        iovec& v = iov_[i];
        if (left >= v.iov_len) {
          left -= v.iov_len;
          i++;
        } else {
          v.iov_base = static_cast<char*>(v.iov_base) + left;
          v.iov_len -= left;
          left = 0;
        }
      }
    }
    iov_.clear();
    used_ = 0;
    return true;
  }

  rope::WriteResult res;

 private:
  static constexpr size_t MaxIov = 1024;  // IOV_MAX on Linux
  // Larger than twice a leaf, so any converted leaf fits.
  static constexpr size_t StageBytes = size_t(1) << 20;
  int fd_;
  std::vector<iovec> iov_;
  std::unique_ptr<char[]> stage_;
  size_t used_ = 0;
};

// Converts one leaf by its codes; k is the index of its first break.
size_t convertMixed(char* dst, std::string_view s, const std::string& codes, size_t k) {
  size_t o = 0, i = 0;
  while (i < s.size()) {
    const void* nl = std::memchr(s.data() + i, '\n', s.size() - i);
    size_t run = nl ? size_t(static_cast<const char*>(nl) - (s.data() + i)) : s.size() - i;
    std::memcpy(dst + o, s.data() + i, run);
    o += run;
    i += run;
    if (i == s.size()) break;
    std::string_view e = ending(k < codes.size() ? codes[k] : codeLF);
    std::memcpy(dst + o, e.data(), e.size());
    o += e.size();
    i++;
    k++;
  }
  return o;
}

struct walker {
  gather& g;
  std::string codes;  // mixed codes only
  char uniform = 0;   // the code of every break, when they are alike
  size_t k = 0;       // breaks before the current leaf

  bool leaf(const rope::Node* n) {
    std::string_view s = n->text();
    size_t lines = size_t(n->sum.Lines);
    bool plain = lines == 0 || uniform == codeLF ||
                 (uniform == 0 && std::string_view(codes).substr(k, lines).find_first_not_of(codeLF) ==
                                      std::string_view::npos);
    size_t at = k;
    k += lines;
    if (plain) return g.put(s.data(), s.size());
    char* dst = g.room(2 * s.size());
    if (!dst) return false;
    size_t out;
    if (uniform == codeCRLF) {
      out = expandCRLF(dst, s);
    } else if (uniform == codeCR) {
      out = s.size();
      for (size_t i = 0; i < s.size(); i++) dst[i] = s[i] == '\n' ? '\r' : s[i];
    } else {
      out = convertMixed(dst, s, codes, at);
    }
    return g.putStaged(out);
  }
  bool walk(const rope::Node* n) {
    if (!n) return true;
    if (n->IsLeaf()) return leaf(n);
    return walk(n->left) && walk(n->right);
  }
};

}  // namespace

rope::WriteResult writeFile(const rope::Text& text, const lineEnds& ends, int fd) {
  gather g(fd);
  walker w{g, {}};
  if (ends.crlf == 0 && ends.cr == 0)
    w.uniform = codeLF;
  else if (ends.cr == 0 && ends.crlf == ends.size())
    w.uniform = codeCRLF;
  else if (ends.crlf == 0 && ends.cr == ends.size())
    w.uniform = codeCR;
  else
    w.codes = ends.codes.String();
  if (w.walk(text.Root().get())) g.flush();
  return std::move(g.res);
}

rope::WriteResult writeFile(const rope::Text& text, char code, int fd) {
  gather g(fd);
  walker w{g, {}, code};
  if (w.walk(text.Root().get())) g.flush();
  return std::move(g.res);
}

}  // namespace kestrava::editor
