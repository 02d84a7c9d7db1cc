// Loading files into ropes: each piece of the file is read into a small staging area
// and copied once into leaves carved from slabs, counted on the way; pieces with a "\r"
// are converted into a leaf-sized scratch area first.
#include "rope/load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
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
// that split no code point and no "\r\n", through a staging area of cap bytes.
class RangeBuilder {
 public:
  RangeBuilder(int fd, const std::string& path, int64_t from, int64_t to, char* stage, size_t cap)
      : fd_(fd), path_(path), next_(from), end_(to), cap_(cap), stage_(stage) {
    // Leaf blocks: the bytes and one node per (at least MaxLeaf-byte) leaf.
    size_t bytes = size_t(to - from);
    if (bytes >= SlabBytes) slabs_.emplace(bytes + (bytes / MaxLeaf + 1) * (sizeof(Node) + BlockStep));
    leaves.reserve(bytes / MaxLeaf + 1);
  }

  Result<void> Run() {
    for (;;) {
      if (auto r = fill(); !r) return r;
      size_t avail = have_ - pos_;
      if (avail == 0) return Ok();
      bool last = next_ == end_;
      const auto* s = reinterpret_cast<const unsigned char*>(stage_ + pos_);
      size_t cut = leafCut(s, 0, avail, MaxLeaf);
      if (crAt() >= pos_ + cut)
        plainLeaf(cut);
      else
        convertedLeaf(last);
    }
  }

  // The staging area a builder needs for reads of readSize bytes.
  static size_t StageSize(size_t readSize) { return std::max(readSize, 2 * Lookahead) + Lookahead; }

  std::vector<NodePtr> leaves;
  BreakForms forms;

 private:
  // Ranges of at least this many bytes carve their leaves from slabs; smaller ones, as
  // in Build, take ordinary blocks and map no memory of their own.
  static constexpr size_t SlabBytes = size_t(1) << 20;

  // Keeps at least Lookahead bytes staged unless the range is read to its end.
  Result<void> fill() {
    if (have_ - pos_ >= Lookahead || next_ == end_) return Ok();
    std::memmove(stage_, stage_ + pos_, have_ - pos_);
    have_ -= pos_;
    if (cr_ != npos && cr_ < pos_) {  // taken: the bytes after it were not searched
      cr_ = npos;
      searched_ = pos_;
    }
    if (cr_ != npos) cr_ -= pos_;
    searched_ = searched_ > pos_ ? searched_ - pos_ : 0;
    pos_ = 0;
    size_t n = size_t(std::min<int64_t>(int64_t(cap_ - have_), end_ - next_));
    if (auto r = readAt(fd_, path_, stage_ + have_, n, next_); !r) return r;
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
      const void* p = std::memchr(stage_ + from, '\r', have_ - from);
      if (p) cr_ = size_t(static_cast<const char*>(p) - stage_);
      searched_ = have_;
    }
    return cr_ == npos ? have_ : cr_;
  }

  void add(const char* bytes, size_t n) {
    Node* leaf = NodeAlloc::NewLeaf(n, slabs_ ? &*slabs_ : nullptr);
    scan::Info info = scan::CopyCount(NodeAlloc::LeafBytes(leaf), bytes, n);
    leaves.push_back(NodeAlloc::Seal(leaf, info));
  }

  // A leaf of bytes that need no conversion, copied straight from the staging area.
  void plainLeaf(size_t cut) {
    add(stage_ + pos_, cut);
    forms.add(FormLF, leaves.back()->sum.Lines);
    pos_ += cut;
  }

  // A leaf of converted bytes. The cut needs the three bytes after MaxLeaf, which are
  // converted once without being taken, so that no converted byte is carried over.
  void convertedLeaf(bool last) {
    char* out = scratch_;
    normalize::Step a = normalize::Convert(out, MaxLeaf, stage_ + pos_, have_ - pos_, last, &forms);
    pos_ += a.in;
    normalize::Step peek = normalize::Convert(out + a.out, 3, stage_ + pos_, have_ - pos_, last, nullptr);
    size_t cut = leafCut(reinterpret_cast<const unsigned char*>(out), 0, a.out + peek.out, MaxLeaf);
    if (cut > a.out) {
      normalize::Step b =
          normalize::Convert(out + a.out, cut - a.out, stage_ + pos_, have_ - pos_, last, &forms);
      pos_ += b.in;
    }
    add(out, cut);
  }

  int fd_;
  const std::string& path_;
  int64_t next_, end_;  // the file offsets still to read
  size_t cap_;
  char* stage_;
  size_t have_ = 0, pos_ = 0;
  static constexpr size_t npos = size_t(-1);
  size_t cr_ = npos;     // the next "\r" found, if any
  size_t searched_ = 0;  // bytes before it hold no "\r" after the last one found
  std::optional<Slabs> slabs_;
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

int threadsFor(const LoadOptions& o, size_t pieces) {
  int t = o.threads;
  if (t <= 0) t = std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
  return int(std::min<size_t>(size_t(t), pieces));
}

// Staging areas, kept for the next load once one is done: a fresh one would be
// faulted in page by page, and giving one back costs the whole process a flush of its
// address translations.
class Stage {
 public:
  explicit Stage(size_t size) : size_(size) {}
  ~Stage() {
    if (!p_) return;
    Cache& c = cache();
    std::lock_guard lock(c.mu);
    if (c.count < Cache::Keep) {
      c.kept[c.count++] = {p_, size_};
      return;
    }
    delete[] p_;
  }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  char* get() {
    if (p_) return p_;
    Cache& c = cache();
    {
      std::lock_guard lock(c.mu);
      for (size_t i = 0; i < c.count; i++) {
        if (c.kept[i].second != size_) continue;
        p_ = c.kept[i].first;
        c.kept[i] = c.kept[--c.count];
        return p_;
      }
    }
    return p_ = new char[size_];
  }
  size_t size() const { return size_; }

 private:
  struct Cache {
    static constexpr size_t Keep = 8;
    std::mutex mu;
    std::pair<char*, size_t> kept[Keep];
    size_t count = 0;
  };
  static Cache& cache() {
    static Cache* c = new Cache;  // never destroyed: loads may run at exit
    return *c;
  }
  char* p_ = nullptr;
  size_t size_;
};

// One piece of the file and what building it gave.
struct Piece {
  int64_t from = 0, to = 0;
  std::atomic<bool> built{false};  // a builder has given its result
  std::vector<NodePtr> leaves;
  BreakForms forms;
  Result<void> result = Ok();
};

// The pieces of one load, taken in turn by the loading thread and its helpers. The
// loading thread never waits for a helper: one that starts late (the machine is busy)
// finds nothing left, and a piece that a helper is still building when the rest are
// done is built by the loading thread as well, the first result kept. The job, with a
// descriptor of its own, lives until the last helper lets go of it.
struct Job {
  Job(int file, std::string name, size_t stage, const std::vector<int64_t>& bounds)
      : fd(fcntl(file, F_DUPFD_CLOEXEC, 0)),
        path(std::move(name)),
        stageSize(stage),
        pieces(bounds.size() - 1) {
    for (size_t k = 0; k < pieces.size(); k++) {
      pieces[k].from = bounds[k];
      pieces[k].to = bounds[k + 1];
    }
  }
  ~Job() {
    if (fd >= 0) close(fd);
  }

  int fd;
  std::string path;
  size_t stageSize;
  std::vector<Piece> pieces;
  std::atomic<size_t> next{0}, done{0};

  // A helper's share: pieces in turn until none is left.
  void Work() {
    Stage stage(stageSize);
    take(stage);
  }

  // The loading thread's share, then every piece still unbuilt; returns once all are.
  // Only the winners' results are read after it; the pieces stay, as late builders
  // still look at them.
  void Finish() {
    Stage stage(stageSize);
    take(stage);
    for (size_t k = 0; k < pieces.size(); k++) build(k, stage);
    for (size_t d; (d = done.load(std::memory_order_acquire)) < pieces.size();) done.wait(d);
  }

 private:
  // From the last piece: the short one at the end, slowest for its size (its slab is
  // faulted in page by page), is then taken first.
  void take(Stage& stage) {
    for (size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < pieces.size();)
      build(pieces.size() - 1 - k, stage);
  }

  void build(size_t k, Stage& stage) {
    Piece& p = pieces[k];
    if (p.built.load(std::memory_order_acquire)) return;
    RangeBuilder b(fd, path, p.from, p.to, stage.get(), stage.size());
    Result<void> r = b.Run();
    if (p.built.exchange(true, std::memory_order_acq_rel)) {  // another builder was first
      Slabs::Bulk bulk;
      b.leaves.clear();
      return;
    }
    p.result = std::move(r);
    p.leaves = std::move(b.leaves);
    p.forms = std::move(b.forms);
    if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == pieces.size()) done.notify_all();
  }
};

// Threads that help with loads: started when first needed, they wait for the next job,
// so that a load starts no thread and no thread ends after it (an ending thread gives
// back its stack, another flush of the whole process).
class Helpers {
 public:
  static Helpers& Get() {
    static Helpers* h = new Helpers;  // never destroyed: its threads wait on it
    return *h;
  }

  // Offers the job to n helpers; those that are busy take it when they are free, if
  // it is still offered then.
  void Offer(const std::shared_ptr<Job>& job, int n) {
    std::lock_guard lock(mu_);
    for (; started_ < n; started_++) {
      try {
        std::thread([this] { run(); }).detach();
      } catch (const std::system_error&) {
        break;  // no more threads to be had: fewer helpers
      }
    }
    job_ = job;
    wanted_ = n;
    cv_.notify_all();
  }

  // Ends the offer of a job whose pieces are all built.
  void Withdraw(const std::shared_ptr<Job>& job) {
    std::lock_guard lock(mu_);
    if (job_ != job) return;
    job_.reset();
    wanted_ = 0;
  }

 private:
  void run() {
    std::unique_lock lock(mu_);
    for (;;) {
      cv_.wait(lock, [&] { return wanted_ > 0 && job_; });
      std::shared_ptr<Job> job = job_;
      if (--wanted_ == 0) job_.reset();
      lock.unlock();
      job->Work();
      job.reset();
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::shared_ptr<Job> job_;
  int wanted_ = 0, started_ = 0;
};

// The piece boundaries of the file bytes [0, end).
Result<std::vector<int64_t>> pieceBounds(int fd, const std::string& path, int64_t end, const LoadOptions& o) {
  std::vector<int64_t> bounds{0};
  if (end >= o.parallelFrom && o.threads != 1) {
    int64_t step = std::max<int64_t>(o.pieceSize, 1);
    for (int64_t b = step; b < end; b = bounds.back() + step) {
      auto at = splitAt(fd, path, b, end);
      if (!at) return Fail(at.error());
      if (*at >= end) break;
      bounds.push_back(*at);
    }
  }
  bounds.push_back(end);
  return bounds;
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
  auto bounds = pieceBounds(f.fd, path, end, opts);
  if (!bounds) return Fail(bounds.error());
  auto job = std::make_shared<Job>(f.fd, path, RangeBuilder::StageSize(opts.readSize), *bounds);
  if (job->fd < 0) return Fail(sysError("open", path, errno));
  int threads = threadsFor(opts, job->pieces.size());
  if (threads > 1) Helpers::Get().Offer(job, threads - 1);
  job->Finish();
  if (threads > 1) Helpers::Get().Withdraw(job);

  std::vector<NodePtr> leaves;
  for (Piece& p : job->pieces)
    if (!p.result) return Fail(p.result.error());
  for (Piece& p : job->pieces) {
    for (NodePtr& l : p.leaves) leaves.push_back(std::move(l));
    out.forms.append(p.forms);
  }
  out.root = buildTree(leaves, 0, leaves.size());
  return out;
}

}  // namespace kestrava::rope
