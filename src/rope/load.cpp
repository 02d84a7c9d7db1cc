// Loading files into ropes: each piece of the file is read into a small staging area
// and copied once into leaves carved from slabs, counted on the way; pieces with a "\r"
// are converted into a leaf-sized scratch area first.
#include "rope/load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "base/format.h"
#include "rope/normalize.h"
#include "rope/rope.h"
#include "rope/scan.h"
#include "rope/tree.h"

namespace kestrava::rope {

void BreakForms::add(char form, int64_t n) {
  if (n <= 0) return;
  if (form == FormCRLF)
    crlf += n;
  else if (form == FormCR)
    cr += n;
  if (list.empty()) {
    if (count == 0 || form == uniform) {
      uniform = form;
      count += n;
      return;
    }
    list.assign(size_t(count), uniform);
  }
  list.append(size_t(n), form);
  count += n;
}

void BreakForms::append(const BreakForms& o) {
  if (o.count == 0) return;
  if (o.list.empty()) {
    int64_t c = crlf, r = cr;
    add(o.uniform, o.count);
    crlf = c + o.crlf;
    cr = r + o.cr;
    return;
  }
  if (list.empty()) list.assign(size_t(count), uniform);
  list += o.list;
  count += o.count;
  crlf += o.crlf;
  cr += o.cr;
}

namespace {

Error sysError(std::string_view op, const std::string& path, int err) {
  return Errorf("%s %s: %s", op, path, std::generic_category().message(err));
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Reads exactly n bytes at off; a file that ends first is an error, never less text.
Result<void> readAt(int fd, const std::string& path, char* dst, size_t n, int64_t off) {
  while (n > 0) {
    ssize_t r = pread(fd, dst, n, off);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Fail(sysError("read", path, errno));
    }
    if (r == 0)
      return Fail(Errorf("read %s: the file ended early (it shrank while being read)", path).Text(),
                  std::string(ShortReadKind));
    dst += r;
    n -= size_t(r);
    off += r;
  }
  return Ok();
}

constexpr size_t LeafRoom = size_t(MaxLeaf) + 3;  // the longest leaf Build makes
// Source bytes one leaf may consume: two per byte when every break is "\r\n".
constexpr size_t Lookahead = 2 * LeafRoom + 64;

// Builds the leaves of the file bytes [from, to), which start and end on boundaries
// that split no code point and no "\r\n".
class RangeBuilder {
 public:
  RangeBuilder(int fd, const std::string& path, int64_t from, int64_t to, size_t readSize)
      : fd_(fd),
        path_(path),
        next_(from),
        end_(to),
        cap_(std::max(readSize, 2 * Lookahead) + Lookahead),
        stage_(new char[cap_]),
        // Leaf blocks: the bytes and one node per (at least MaxLeaf-byte) leaf.
        slabs_(size_t(to - from) + (size_t(to - from) / MaxLeaf + 1) * Slabs::Round(sizeof(Node) + 7)) {}

  Result<void> Run() {
    for (;;) {
      if (auto r = fill(); !r) return r;
      size_t avail = have_ - pos_;
      if (avail == 0) return Ok();
      bool last = next_ == end_;
      const auto* s = reinterpret_cast<const unsigned char*>(stage_.get() + pos_);
      size_t cut = leafCut(s, 0, avail);
      if (crAt() >= pos_ + cut)
        plainLeaf(cut);
      else
        convertedLeaf(last);
    }
  }

  std::vector<NodePtr> leaves;
  BreakForms forms;

 private:
  // Keeps at least Lookahead bytes staged unless the range is read to its end.
  Result<void> fill() {
    if (have_ - pos_ >= Lookahead || next_ == end_) return Ok();
    std::memmove(stage_.get(), stage_.get() + pos_, have_ - pos_);
    have_ -= pos_;
    if (cr_ != npos && cr_ < pos_) {  // taken: the bytes after it were not searched
      cr_ = npos;
      searched_ = pos_;
    }
    if (cr_ != npos) cr_ -= pos_;
    searched_ = searched_ > pos_ ? searched_ - pos_ : 0;
    pos_ = 0;
    size_t n = size_t(std::min<int64_t>(int64_t(cap_ - have_), end_ - next_));
    if (auto r = readAt(fd_, path_, stage_.get() + have_, n, next_); !r) return r;
    have_ += n;
    next_ += int64_t(n);
    return Ok();
  }

  // The index of the next "\r" at or after pos_, or have_. Every staged byte is
  // searched once.
  size_t crAt() {
    if (cr_ != npos && cr_ < pos_) {
      cr_ = npos;
      searched_ = pos_;
    }
    if (cr_ == npos) {
      size_t from = std::max(searched_, pos_);
      const void* p = std::memchr(stage_.get() + from, '\r', have_ - from);
      if (p) cr_ = size_t(static_cast<const char*>(p) - stage_.get());
      searched_ = have_;
    }
    return cr_ == npos ? have_ : cr_;
  }

  void add(const char* bytes, size_t n) {
    Node* leaf = NodeAlloc::NewLeaf(n, &slabs_);
    scan::Info info = scan::CopyCount(NodeAlloc::LeafBytes(leaf), bytes, n);
    leaves.push_back(NodeAlloc::Seal(leaf, info));
  }

  // A leaf of bytes that need no conversion, copied straight from the staging area.
  void plainLeaf(size_t cut) {
    add(stage_.get() + pos_, cut);
    forms.add(FormLF, leaves.back()->sum.Lines);
    pos_ += cut;
  }

  // A leaf of converted bytes. The cut needs the three bytes after MaxLeaf, which are
  // converted once without being taken, so that no converted byte is carried over.
  void convertedLeaf(bool last) {
    char* out = scratch_;
    normalize::Step a = normalize::Convert(out, MaxLeaf, stage_.get() + pos_, have_ - pos_, last, &forms);
    pos_ += a.in;
    normalize::Step peek =
        normalize::Convert(out + a.out, 3, stage_.get() + pos_, have_ - pos_, last, nullptr);
    size_t cut = leafCut(reinterpret_cast<const unsigned char*>(out), 0, a.out + peek.out);
    if (cut > a.out) {
      normalize::Step b =
          normalize::Convert(out + a.out, cut - a.out, stage_.get() + pos_, have_ - pos_, last, &forms);
      pos_ += b.in;
    }
    add(out, cut);
  }

  int fd_;
  const std::string& path_;
  int64_t next_, end_;  // the file offsets still to read
  size_t cap_;
  std::unique_ptr<char[]> stage_;
  size_t have_ = 0, pos_ = 0;
  static constexpr size_t npos = size_t(-1);
  size_t cr_ = npos;     // the next "\r" found, if any
  size_t searched_ = 0;  // bytes before it hold no "\r" after the last one found
  Slabs slabs_;
  alignas(64) char scratch_[LeafRoom + normalize::Overshoot + 64];
};

// The first boundary at or after b where a range may start: not inside a valid UTF-8
// sequence and not between "\r" and "\n".
Result<int64_t> splitAt(int fd, const std::string& path, int64_t b, int64_t end) {
  int64_t lo = std::max<int64_t>(b - 4, 0), hi = std::min<int64_t>(b + 8, end);
  unsigned char buf[12];
  if (auto r = readAt(fd, path, reinterpret_cast<char*>(buf), size_t(hi - lo), lo); !r)
    return Fail(r.error());
  auto at = [&](int64_t i) { return buf[i - lo]; };
  for (int64_t q = b; q < hi; q++) {
    if (q == 0) return q;
    if (at(q - 1) == '\r' && at(q) == '\n') continue;
    bool inside = false;
    for (int64_t l = std::max(q - 3, lo); l < q && !inside; l++) {
      if (scan::IsCont(at(l))) continue;
      int len = scan::SeqLen(buf + (l - lo), size_t(hi - l));
      inside = len > 0 && l + len > q;
    }
    if (!inside) return q;
  }
  return hi;
}

// Where the text of a file longer than the limit ends: at the limit, moved back so that
// it splits neither a code point nor a "\r\n".
Result<int64_t> cutBack(int fd, const std::string& path, int64_t limit, int64_t size) {
  if (limit <= 0) return int64_t(0);
  int64_t lo = std::max<int64_t>(limit - 3, 0), hi = std::min<int64_t>(limit + 3, size);
  unsigned char buf[6];
  if (auto r = readAt(fd, path, reinterpret_cast<char*>(buf), size_t(hi - lo), lo); !r)
    return Fail(r.error());
  for (int64_t l = lo; l < limit; l++) {
    if (scan::IsCont(buf[l - lo])) continue;
    int len = scan::SeqLen(buf + (l - lo), size_t(hi - l));
    if (len > 0 && l + len > limit) return l;
  }
  if (buf[limit - 1 - lo] == '\r' && buf[limit - lo] == '\n') return limit - 1;
  return limit;
}

int threadsFor(const LoadOptions& o, int64_t bytes) {
  if (bytes < o.parallelFrom) return 1;
  int t = o.threads;
  if (t <= 0) t = std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
  // Each thread gets at least 64 KiB.
  return int(std::clamp<int64_t>(bytes >> 16, 1, t));
}

}  // namespace

Result<Loaded> LoadFile(const std::string& path, const LoadOptions& opts) {
  // Non-blocking, so that opening a FIFO without a writer does not wait for one.
  Fd f{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (f.fd < 0) return Fail(sysError("open", path, errno));
  struct stat st;
  if (fstat(f.fd, &st) != 0) return Fail(sysError("stat", path, errno));
  if (!S_ISREG(st.st_mode))
    return Fail(Errorf("open %s: not a regular file", path).Text(), std::string(NotRegularKind));

  Loaded out;
  out.size = int64_t(st.st_size);
  int64_t end = out.size;
  if (end > opts.limit) {
    out.cut = true;
    auto c = cutBack(f.fd, path, opts.limit, end);
    if (!c) return Fail(c.error());
    end = *c;
  }

  if (opts.beforeRead) opts.beforeRead();
  int threads = threadsFor(opts, end);
  std::vector<int64_t> bounds{0};
  for (int k = 1; k < threads; k++) {
    auto b = splitAt(f.fd, path, std::max(bounds.back(), end * k / threads), end);
    if (!b) return Fail(b.error());
    bounds.push_back(*b);
  }
  bounds.push_back(end);

  std::vector<std::unique_ptr<RangeBuilder>> parts;
  for (int k = 0; k < threads; k++)
    parts.push_back(std::make_unique<RangeBuilder>(f.fd, path, bounds[k], bounds[k + 1], opts.readSize));
  std::vector<Result<void>> results(size_t(threads), Ok());
  {
    std::vector<std::jthread> workers;
    for (int k = 1; k < threads; k++) workers.emplace_back([&, k] { results[k] = parts[k]->Run(); });
    results[0] = parts[0]->Run();
  }
  for (auto& r : results)
    if (!r) return Fail(r.error());

  std::vector<NodePtr> leaves;
  for (auto& p : parts) {
    for (NodePtr& l : p->leaves) leaves.push_back(std::move(l));
    out.forms.append(p->forms);
  }
  parts.clear();
  out.root = buildTree(leaves, 0, leaves.size());
  return out;
}

}  // namespace kestrava::rope
