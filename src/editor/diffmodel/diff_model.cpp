#include "editor/diffmodel/diff_model.h"

#include <thread>

#include "editor/diffmodel/model_lines.h"
#include "editor/diffmodel/window.h"

namespace kestrava::editor {

namespace {

// Up to these sizes a full diff runs at once on the UI thread.
constexpr int64_t syncLines = 10000;
constexpr int64_t syncBytes = 1 << 20;

jobStarter& starter() {
  static jobStarter s = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
  return s;
}

bool watched(const std::shared_ptr<Buffer>& b) { return b && b->watched(); }

}  // namespace

jobStarter setJobStarter(jobStarter s) {
  jobStarter old = std::move(starter());
  starter() = std::move(s);
  return old;
}

void diffModel::set(std::shared_ptr<Buffer> oldBuf, std::shared_ptr<Buffer> newBuf, bool eol) {
  if (oldBuf == old_ && newBuf == new_ && eol == eol_) return;
  old_ = std::move(oldBuf);
  new_ = std::move(newBuf);
  eol_ = eol;
  oldVer_ = newVer_ = -1;
  job_.reset();
}

void diffModel::bump() {
  ++version_;
  words_.clear();
}

void diffModel::startPending() {
  // A stale job that ended is forgotten (its texts with it); the wanted one is kept until
  // its result is taken.
  if (running_ && running_ != job_ && running_->done.load(std::memory_order_acquire)) running_.reset();
  if (!job_ || running_) return;
  running_ = job_;
  // The work holds its own job and only weak references to the buffers, so a model or a
  // buffer destroyed meanwhile costs nothing but the unread result.
  std::weak_ptr<Buffer> oldW = old_, newW = new_;
  starter()([job = job_, oldW, newW] {
    job->hunks = compareTexts(job->eol, job->oldText, job->newText);
    job->done.store(true, std::memory_order_release);
    if (auto b = oldW.lock()) b->invalidate();
    if (auto b = newW.lock()) b->invalidate();
  });
}

bool diffModel::takeJob() {
  if (!job_ || !job_->done.load(std::memory_order_acquire)) return false;
  oldText_ = job_->oldText;
  newText_ = job_->newText;
  oldVer_ = job_->oldVer;
  newVer_ = job_->newVer;
  hunks_ = std::move(job_->hunks);
  if (running_ == job_) running_.reset();
  job_.reset();
  bump();
  return true;
}

void diffModel::assume(std::vector<diff::Hunk> hunks) {
  job_.reset();
  const Snapshot a = old_ ? old_->Snapshot() : Snapshot(), b = new_ ? new_->Snapshot() : Snapshot();
  oldText_ = a.Text();
  newText_ = b.Text();
  oldVer_ = old_ ? int64_t(a.Version()) : -1;
  newVer_ = new_ ? int64_t(b.Version()) : -1;
  hunks_ = std::move(hunks);
  bump();
}

void diffModel::full(const rope::Text& oldText, const rope::Text& newText, int64_t oldVer, int64_t newVer) {
  ++fulls_;
  oldText_ = oldText;
  newText_ = newText;
  oldVer_ = oldVer;
  newVer_ = newVer;
  bump();
  job_.reset();
  const int64_t lines = oldText.LineCount() + newText.LineCount();  // breaks of both + 2
  const bool small = lines <= syncLines && oldText.Len() + newText.Len() <= syncBytes;
  // Nobody would be woken by a background result: diff now.
  if (small || !(watched(old_) || watched(new_))) {
    hunks_ = compare(oldText, newText);
    return;
  }
  hunks_.clear();
  job_ = std::make_shared<diffJob>();
  job_->oldText = oldText;
  job_->newText = newText;
  job_->oldVer = oldVer;
  job_->newVer = newVer;
  job_->eol = eol_;
  // One job per model runs at a time; a newer one waits in its place and replaces any that
  // waited before it.
  startPending();
}

bool diffModel::update() {
  if (!old_ || !new_) {
    job_.reset();
    const bool had = !hunks_.empty();
    hunks_.clear();
    if (had) bump();
    return had;
  }
  const Snapshot os = old_->Snapshot();
  const Snapshot ns = old_ == new_ ? os : new_->Snapshot();
  const int64_t ov = int64_t(os.Version()), nv = int64_t(ns.Version());
  bool changed = false;
  startPending();
  if (job_ && old_ != new_) {
    if (ov != job_->oldVer) {
      full(os.Text(), ns.Text(), ov, nv);
      return true;
    }
    if (!takeJob()) {
      // The views show the texts as they are, without hunks, until the result comes.
      oldText_ = os.Text();
      newText_ = ns.Text();
      return false;
    }
    changed = true;
  }
  if (ov == oldVer_ && nv == newVer_ && old_ != new_) return changed;
  if (old_ == new_) {
    job_.reset();
    const bool had = !hunks_.empty();
    hunks_.clear();
    oldText_ = newText_ = os.Text();
    oldVer_ = newVer_ = ov;
    if (had) bump();
    return had;
  }
  if (ov == oldVer_ && newVer_ >= 0 && ns.Len() > 0 && newText_.Len() > 0) {
    const Buffer::changeLists log = new_->changesSince(uint64_t(newVer_));
    if (log.ok && log.version == ns.Version()) {
      std::vector<bool> touched(hunks_.size());
      const dirtyLines dirty = mapHunks(hunks_, touched, log.lists);
      newText_ = ns.Text();
      newVer_ = nv;
      if (!dirty.any) return changed;
      redo(dirty.lo, dirty.hi, touched);
      return true;
    }
  }
  full(os.Text(), ns.Text(), ov, nv);
  return true;
}

bool diffModel::current() const {
  return old_ && new_ && !job_ && int64_t(old_->Version()) == oldVer_ && int64_t(new_->Version()) == newVer_;
}

namespace {

// Applies the edit when the buffer is still at the version the edit was computed for,
// checked under the same hold of its lock.
bool editAt(Buffer& b, int64_t version, const Edit& e) {
  Buffer::Locked l = b.lock();
  if (int64_t(l.snapshot().Version()) != version) return false;
  l.editEnds({e}, nullptr, editKind::editOther, 0, std::nullopt);
  return true;
}

}  // namespace

bool diffModel::revert(int i) {
  if (update() || !current() || i < 0 || i >= int(hunks_.size())) return false;
  const diff::Hunk& h = hunks_[size_t(i)];
  return editAt(*new_, newVer_, hunkEdit(h.A0, h.A1, h.B0, h.B1, oldText_, newText_));
}

bool diffModel::accept(int i) {
  if (update() || !current() || i < 0 || i >= int(hunks_.size())) return false;
  const diff::Hunk& h = hunks_[size_t(i)];
  return editAt(*old_, oldVer_, hunkEdit(h.B0, h.B1, h.A0, h.A1, newText_, oldText_));
}

}  // namespace kestrava::editor
