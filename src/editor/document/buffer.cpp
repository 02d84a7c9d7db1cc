#include "editor/document/buffer.h"

#include <malloc.h>

#include <algorithm>
#include <limits>

#include "diff/lines.h"
#include "editor/document/history.h"
#include "editor/syntax/highlighter.h"
#include "rope/scan.h"
#include "rope/share.h"

namespace kestrava::editor {

namespace {

constexpr size_t maxLog = 256;
constexpr size_t keptLog = 128;
constexpr size_t maxWake = 8;

int64_t countLF(std::string_view s) { return rope::scan::CountByte(s.data(), s.size(), '\n'); }

// Whether the text holds s from `from` on, compared in place: a sort of a whole document
// gives an edit as long as the text.
bool holds(const rope::Text& t, int64_t from, std::string_view s) {
  bool same = true;
  size_t at = 0;
  t.Chunks(from, from + int64_t(s.size()), [&](std::string_view p) {
    same = s.substr(at, p.size()) == p;
    at += p.size();
    return same;
  });
  return same;
}

// The same for a text held as a rope.
bool holds(const rope::Text& t, int64_t from, const rope::Text& piece) {
  if (from == 0 && t.Same(piece)) return true;
  bool same = true;
  int64_t at = from;
  piece.Chunks(0, piece.Len(), [&](std::string_view p) {
    same = holds(t, at, p);
    at += int64_t(p.size());
    return same;
  });
  return same;
}

// Changes after which a saved text of len bytes is forgotten: about one per eight of
// its leaves, as scattered edits then have copied a good part of it. Small texts stay.
int64_t forgetAfter(int64_t len) {
  if (len < (int64_t(1) << 20)) return std::numeric_limits<int64_t>::max();
  return std::max<int64_t>(64, len / rope::MaxLeaf / 8);
}

// The bytes that old versions in the log may hold on their own, for a text of len
// bytes: a keystroke at thousands of carets copies nearly every leaf, and a log of
// such versions would hold that many near-copies of the document.
int64_t logBudget(int64_t len) { return std::max<int64_t>(int64_t(16) << 20, len / 4); }

}  // namespace

// ---- free functions ----

std::vector<Change> publicChanges(const changeList& changes) {
  std::vector<Change> out;
  out.reserve(changes.size());
  for (const change& c : changes) out.push_back({c.oldStart, c.oldEnd, c.newStart, c.newEnd});
  return out;
}

std::shared_ptr<Buffer> NewBuffer(std::string_view text) {
  return std::make_shared<Buffer>(Buffer::key{}, text);
}

Result<LoadedBuffer> LoadBuffer(const std::string& path, const rope::LoadOptions& opts) {
  auto file = rope::LoadFile(path, opts);
  if (!file) return Fail(file.error());
  LoadedBuffer out;
  out.size = file->size;
  out.cut = file->cut;
  lineEnds ends = endsOf(file->forms);
  file->forms = {};
  out.buffer = std::make_shared<Buffer>(Buffer::key{}, rope::Text(std::move(file->root)), std::move(ends));
  return out;
}

// ---- Buffer: creating and reading ----

Buffer::Buffer(key, std::string_view text) : history_(&SystemClock()) {
  auto [t, ends] = newLineEnds(text);
  text_ = t;
  saved_ = t;
  ends_ = ends;
  savedEnds_ = std::move(ends);
}

Buffer::Buffer(key, rope::Text text, lineEnds ends) : history_(&SystemClock()) {
  text_ = text;
  saved_ = std::move(text);
  ends_ = ends;
  savedEnds_ = std::move(ends);
}

// Below this a closed document's memory is left to be reused.
constexpr int64_t releaseFrom = int64_t(1) << 20;

Buffer::~Buffer() { closing_.bytes = std::max(text_.Len(), saved_.Len()); }

Buffer::releaseOnClose::~releaseOnClose() {
  if (bytes < releaseFrom) return;
  rope::ReleaseIdleBlocks();
#if defined(__GLIBC__)
  malloc_trim(0);  // the edits' records, in pieces that glibc would keep among live ones
#endif
}

void Buffer::setClock(const Clock* c) {
  std::lock_guard lock(mu_);
  history_.setClock(c);
}

Snapshot Buffer::snapshotLocked() const { return {text_, version_, ends_, restarts_}; }

Snapshot Buffer::Snapshot() const {
  std::lock_guard lock(mu_);
  return snapshotLocked();
}

// The plain reads copy the root under the lock and read outside it.
std::string Buffer::String() const { return Snapshot().String(); }
int64_t Buffer::Len() const { return Snapshot().Len(); }
int64_t Buffer::LineCount() const { return Snapshot().LineCount(); }
std::string Buffer::Line(int64_t n) const { return Snapshot().Line(n); }
std::string Buffer::Slice(int64_t from, int64_t to) const { return Snapshot().Slice(from, to); }
Pos Buffer::Pos(int64_t offset) const { return Snapshot().Pos(offset); }
int64_t Buffer::Offset(editor::Pos p) const { return Snapshot().Offset(p); }

uint64_t Buffer::Version() const {
  std::lock_guard lock(mu_);
  return version_;
}

rope::WriteResult Buffer::WriteTo(rope::Writer w) const {
  // The disk may be slow: write from a snapshot, never under the lock.
  return Snapshot().WriteTo(w);
}

rope::WriteResult Buffer::WriteFile(int fd) const { return Snapshot().WriteFile(fd); }

std::string Buffer::LineEnding() const {
  std::lock_guard lock(mu_);
  return std::string(ends_.dominant());
}

void Buffer::SetLineEnding(std::string_view e) {
  char code = endCode(e);
  std::lock_guard lock(mu_);
  ends_ = ends_.convert(code);
  // Undo and redo then re-create breaks in the new form.
  history_.convertEnds(code);
}

const syntax::Language* Buffer::Language() const {
  std::lock_guard lock(mu_);
  return language_;
}

void Buffer::SetLanguage(const syntax::Language* lang) {
  std::lock_guard lock(mu_);
  if (lang == language_) return;
  language_ = lang;
  syntax_.reset();
}

bool Buffer::Modified() const {
  std::unique_lock lock(mu_);
  modifiedCache key{true, text_, saved_, ends_.codes, savedEnds_.codes, false};
  const modifiedCache& c = modified_;
  if (c.valid && c.text.Same(key.text) && c.saved.Same(key.saved) && c.ends.Same(key.ends) &&
      c.savedEnds.Same(key.savedEnds)) {
    return c.modified;
  }
  bool counts = ends_.crlf == savedEnds_.crlf && ends_.cr == savedEnds_.cr;
  std::optional<uint64_t> hash = savedHash_;
  int64_t savedLen = savedLen_;
  lock.unlock();
  // Compared outside the lock: the ropes are immutable. The rope keeps the hash of every
  // node it hashed, so after a keystroke only the nodes that made it are hashed.
  bool same = counts && sameText(key.ends, key.savedEnds);
  if (hash)
    same = same && key.text.Len() == savedLen && rope::Hash(key.text.Root()) == *hash;
  else
    same = same && sameText(key.text, key.saved);
  key.modified = !same;
  lock.lock();
  // Not kept when the saved text was forgotten meanwhile: it would hold it.
  if (key.saved.Same(saved_) && hash.has_value() == savedHash_.has_value()) modified_ = key;
  return key.modified;
}

void Buffer::MarkSaved() {
  std::lock_guard lock(mu_);
  markSavedLocked(text_, ends_);
}

void Buffer::MarkSaved(const editor::Snapshot& s) {
  std::lock_guard lock(mu_);
  markSavedLocked(s.Text(), s.Ends());
}

void Buffer::markSavedLocked(const rope::Text& text, const lineEnds& ends) {
  saved_ = text;
  savedEnds_ = ends;
  savedHash_.reset();
  sinceSaved_ = 0;
  savedDropped_ = 0;
  modified_ = {};
}

void Buffer::forgetSavedLocked() {
  savedHash_ = rope::Hash(saved_.Root());
  savedLen_ = saved_.Len();
  saved_ = {};
  modified_ = {};
}

// ---- Buffer: changing ----

void Buffer::Edit(const std::vector<editor::Edit>& edits) {
  lock().editEnds(edits, nullptr, editKind::editOther, 0, std::nullopt);
}

void Buffer::Set(std::string_view text) {
  std::lock_guard lock(mu_);
  editLocked({{0, text_.Len(), std::string(text)}}, nullptr, editKind::editOther, 0, std::nullopt);
}

void Buffer::Reset(std::string_view text) {
  auto [t, ends] = newLineEnds(text);  // the heavy part, outside the lock
  std::lock_guard lock(mu_);
  change whole{0, text_.Len(), 0, t.Len(), 0, text_.LineCount() - 1, 0, t.LineCount() - 1};
  const int64_t oldLen = text_.Len();
  text_ = t;
  saved_ = t;
  ends_ = ends;
  savedEnds_ = std::move(ends);
  savedHash_.reset();
  sinceSaved_ = -1;  // the change recorded here
  savedDropped_ = -oldLen;  // the same change
  modified_ = {};
  history_.clear();
  record({whole}, oldLen);
}

void Buffer::install(const replaced& r) {
  text_ = r.text;
  ends_ = r.ends;
}

replaced Buffer::replaceLocked(const std::vector<editor::Edit>& input, const std::vector<std::string>* codes,
                               const rope::Text* held) const {
  replaced out{text_, ends_, {}, {}};
  if (input.empty()) return out;
  if (input.size() != 1) held = nullptr;
  auto byStart = [](const editor::Edit& a, const editor::Edit& b) { return a.Start < b.Start; };
  const bool sorted = std::is_sorted(input.begin(), input.end(), byStart);
  const bool hasCR = std::any_of(input.begin(), input.end(), [](const editor::Edit& e) {
    return e.Text.find('\r') != std::string::npos;
  });
  // The caller's list is copied only when it must change.
  std::vector<editor::Edit> copy;
  if (!sorted || hasCR) copy = input;
  const std::vector<editor::Edit>& edits = sorted && !hasCR ? input : copy;
  if (!sorted) {
    std::stable_sort(copy.begin(), copy.end(), byStart);
    codes = nullptr;  // they were given in the caller's order
  }
  if (codes && codes->size() != edits.size()) codes = nullptr;
  std::vector<std::string> own(hasCR ? edits.size() : 0);  // the codes read from each text
  for (size_t i = 0; hasCR && i < edits.size(); ++i) {
    if (copy[i].Text.find('\r') != std::string::npos) {
      auto [t, c] = readEnds(copy[i].Text);
      copy[i].Text = std::move(t);
      own[i] = std::move(c);
    }
  }

  const int64_t L = text_.Len();
  // The text is rebuilt once, from splices in the old positions; the walk that does it
  // also reads the lines of their ends.
  std::vector<rope::Splice> textCuts;
  std::vector<size_t> which;  // the edit of each splice
  textCuts.reserve(edits.size());
  which.reserve(edits.size());
  int64_t prevEnd = 0;
  for (size_t i = 0; i < edits.size(); ++i) {
    const editor::Edit& e = edits[i];
    int64_t start = std::max(std::min(e.Start, L), prevEnd);
    int64_t end = std::max(start, std::min(e.End, L));
    prevEnd = end;
    int64_t len = held ? held->Len() : static_cast<int64_t>(e.Text.size());
    if ((start == end && len == 0) ||
        (len == end - start && (held ? holds(text_, start, *held) : holds(text_, start, e.Text))))
      continue;
    textCuts.push_back({start, end, e.Text});
    which.push_back(i);
  }
  if (textCuts.empty()) return out;
  std::vector<int64_t> lines(2 * textCuts.size());
  if (held) {
    // Put in as it is, sharing its leaves: an undo of a whole-document rewrite gets the old
    // version's rope back.
    const int64_t start = textCuts[0].From, end = textCuts[0].To;
    out.text = rope::Text(rope::ReplaceRope(text_.Root(), start, end, held->Root()));
    out.dropped = end - start;
    lines = {text_.LineOf(start), text_.LineOf(end)};
  } else {
    out.text = rope::Text(rope::ReplaceBatch(text_.Root(), textCuts, &out.dropped, lines));
  }

  int64_t shift = 0, lineShift = 0;
  std::string restore;
  std::vector<rope::Splice> endCuts;
  std::vector<std::string> made;
  made.reserve(textCuts.size());
  out.changes.reserve(textCuts.size());
  for (size_t k = 0; k < textCuts.size(); ++k) {
    const size_t i = which[k];
    const int64_t start = textCuts[k].From, end = textCuts[k].To;
    const int64_t len = held ? held->Len() : int64_t(textCuts[k].Text.size());
    change c;
    c.oldStart = start;
    c.oldEnd = end;
    c.oldLine = lines[2 * k];
    c.oldEndLine = start == end ? c.oldLine : lines[2 * k + 1];
    c.newStart = start + shift;
    c.newEnd = c.newStart + len;
    c.newLine = c.oldLine + lineShift;
    c.newEndLine = c.newLine + (held ? held->LineCount() - 1 : countLF(textCuts[k].Text));

    int64_t removed = c.oldEndLine - c.oldLine;
    int64_t inserted = c.newEndLine - c.newLine;
    char rc = 0;
    if (removed > 0 || inserted > 0) {
      const std::string* given = codes ? &(*codes)[i] : nullptr;
      if (given && int64_t(given->size()) == inserted) {
        made.push_back(*given);
      } else if (given && int64_t(given->size()) == inserted + 1) {
        made.push_back(given->substr(0, size_t(inserted)));
      } else {
        const std::string_view read = hasCR ? std::string_view(own[i]) : std::string_view();
        made.push_back(ends_.made(c.oldLine, c.oldEndLine, inserted, read));
      }
      endCuts.push_back({c.oldLine, c.oldEndLine, made.back()});
    }
    if (codes && int64_t((*codes)[i].size()) == inserted + 1) rc = (*codes)[i].back();
    restore.push_back(rc);
    out.changes.push_back(c);
    shift += len - (end - start);
    lineShift += inserted - removed;
  }
  out.ends = ends_.replace(endCuts);

  // A change owns the break after it when the next change starts on a later
  // line and the break exists before and after.
  const size_t n = out.changes.size();
  std::vector<bool> owns(n);
  std::vector<rope::Splice> restored;
  for (size_t j = 0; j < n; ++j) {
    const change& c = out.changes[j];
    owns[j] = (j + 1 == n || out.changes[j + 1].oldLine > c.oldEndLine) && c.oldEndLine < ends_.size() &&
              c.newEndLine < out.ends.size();
    const char& rc = restore[j];
    if (rc && owns[j] && out.ends.at(c.newEndLine) != rc)
      restored.push_back({c.newEndLine, c.newEndLine + 1, std::string_view(&rc, 1)});
  }
  out.ends = out.ends.replace(restored);
  // Without a CR code there is nothing to repair, and every owned break kept its code.
  if (restored.empty() && out.ends.cr == 0) return out;
  for (const change& c : out.changes) out.ends = fixCR(out.text, out.ends, c.newLine - 1, c.newEndLine);

  bool any = false;
  for (size_t j = 0; j < n; ++j) {
    const change& c = out.changes[j];
    char old = ends_.at(c.oldEndLine);
    char now = owns[j] ? out.ends.at(c.newEndLine) : old;
    out.restore.push_back(now != old ? old : 0);
    any = any || now != old;
  }
  if (!any) out.restore.clear();
  return out;
}

void Buffer::record(const changeList& changes, int64_t dropped) {
  ++version_;
  // The saved text goes too once changes have copied half of it.
  savedDropped_ += dropped;
  if (!savedHash_ && (++sinceSaved_ >= forgetAfter(saved_.Len()) ||
                      (saved_.Len() >= (int64_t(1) << 20) && savedDropped_ * 2 >= saved_.Len())))
    forgetSavedLocked();
  if (restarts_ && !restarts_->empty()) {
    restarts_ = std::make_shared<const std::vector<int64_t>>(
        syntax::moveRestarts(*restarts_, publicChanges(changes), restartsText_, text_));
    restartsText_ = text_;
  }
  if (!log_.empty()) {
    log_.back().held += dropped;
    logHeld_ += dropped;
  }
  // Its list of changes is the entry's own too: at thousands of carets in a small text it
  // outweighs the leaves a version copies.
  const int64_t listBytes = int64_t(changes.size() * sizeof(change));
  log_.push_back({version_, text_, ends_, changes, restarts_, listBytes});
  logHeld_ += listBytes;
  auto retire = [this] {
    logHeld_ -= log_.front().held;
    retired_.push_back(std::move(log_.front()));
    log_.pop_front();
  };
  if (log_.size() > maxLog) {
    while (log_.size() > keptLog) retire();
  }
  while (log_.size() > 1 && logHeld_ > logBudget(text_.Len())) retire();
  // Trimmed entries are freed two per change, so that no single edit pays for
  // releasing 129 versions at once.
  for (int i = 0; i < 2 && !retired_.empty(); ++i) retired_.pop_front();
}

// ---- Buffer: the history ----

namespace {

// The undo step of a replacement. The break repair can turn the LF of an empty line right
// after a change into CR LF, a break that no change holds; the step then takes that line
// in, so that undo gives the break back.
inverted undoOf(const replaced& r, const rope::Text& oldText, const lineEnds& oldEnds) {
  changeList changes = r.changes;
  std::string restore = r.restore;
  restore.resize(changes.size(), 0);
  const size_t n = changes.size();
  for (size_t j = 0; j < n; ++j) {
    change& c = changes[j];
    const int64_t oldNext = c.oldEndLine + 1, newNext = c.newEndLine + 1;
    if ((j + 1 < n && changes[j + 1].oldLine <= oldNext) || oldNext >= oldEnds.size() ||
        newNext >= r.ends.size() || r.ends.at(newNext) == oldEnds.at(oldNext))
      continue;
    c.oldEnd = oldText.LineEnd(oldNext);
    c.newEnd = r.text.LineEnd(newNext);
    c.oldEndLine = oldNext;
    c.newEndLine = newNext;
    restore[j] = oldEnds.at(oldNext);
  }
  return inverse(changes, oldText, oldEnds, restore);
}

}  // namespace

std::optional<Buffer::applied> Buffer::applyLocked(const std::vector<editor::Edit>& edits,
                                                   const std::vector<std::string>* codes,
                                                   const rope::Text* held) {
  replaced r = replaceLocked(edits, codes, held);
  if (r.changes.empty()) return std::nullopt;
  rope::Text oldText = text_;
  lineEnds oldEnds = ends_;
  install(r);
  record(r.changes, r.dropped);
  inverted undo = undoOf(r, oldText, oldEnds);
  return applied{std::move(r.changes), std::move(undo)};
}

changeList Buffer::editLocked(const std::vector<editor::Edit>& edits, const std::vector<std::string>* codes,
                              editKind kind, ownerID owner, savedSels selBefore) {
  std::optional<applied> a = applyLocked(edits, codes);
  if (!a) return {};
  history_.recordEdit(std::move(a->undo), kind, owner, std::move(selBefore));
  return std::move(a->changes);
}

std::optional<transaction> Buffer::stepLocked(Direction d) {
  auto apply = [this](const std::vector<editor::Edit>& edits, const std::vector<std::string>* codes,
                      const rope::Text* held) -> std::optional<inverted> {
    std::optional<applied> a = applyLocked(edits, codes, held);
    if (!a) return std::nullopt;
    return std::move(a->undo);
  };
  return history_.step(d, apply);
}

bool Buffer::Undo() { return lock().undoStep().has_value(); }

bool Buffer::Redo() { return lock().redoStep().has_value(); }

bool Buffer::CanUndo() const {
  std::lock_guard lock(mu_);
  return history_.canUndo();
}

bool Buffer::CanRedo() const {
  std::lock_guard lock(mu_);
  return history_.canRedo();
}

void Buffer::endGroup() { lock().endGroup(); }

void Buffer::setSelectionsAfter(ownerID owner, std::vector<sel> sels) {
  lock().setSelectionsAfter(owner, std::move(sels));
}

void Buffer::Transact(const std::function<void()>& fn) {
  {
    std::lock_guard lock(mu_);
    history_.openTransaction();
  }
  // Closes the transaction on every way out, also when fn throws.
  struct closer {
    Buffer* b;
    ~closer() {
      std::lock_guard lock(b->mu_);
      b->history_.closeTransaction();
    }
  } guard{this};
  fn();
}

void Buffer::EditRemote(const std::vector<editor::Edit>& edits) {
  std::lock_guard lock(mu_);
  replaced r = replaceLocked(edits, nullptr);
  if (r.changes.empty()) return;
  install(r);
  record(r.changes, r.dropped);
  history_.rebaseOver(spansOf(r.changes));
}

// ---- Buffer::Locked ----

Snapshot Buffer::Locked::snapshot() const { return b_.snapshotLocked(); }

replaced Buffer::Locked::replace(const std::vector<editor::Edit>& edits,
                                 const std::vector<std::string>* codes) const {
  return b_.replaceLocked(edits, codes);
}

Buffer::entries Buffer::Locked::entriesSince(uint64_t v) const { return b_.entriesSinceLocked(v); }

changeList Buffer::Locked::editEnds(const std::vector<editor::Edit>& edits,
                                    const std::vector<std::string>* codes, editKind kind, ownerID owner,
                                    savedSels selBefore) {
  return b_.editLocked(edits, codes, kind, owner, std::move(selBefore));
}

std::optional<transaction> Buffer::Locked::undoStep() { return b_.stepLocked(Direction::Undo); }

std::optional<transaction> Buffer::Locked::redoStep() { return b_.stepLocked(Direction::Redo); }

void Buffer::Locked::endGroup() { b_.history_.endGroup(); }

void Buffer::Locked::setSelectionsAfter(ownerID owner, std::vector<sel> sels) {
  b_.history_.setSelectionsAfter(owner, std::move(sels));
}

// ---- Buffer: following changes ----

Buffer::entries Buffer::entriesSinceLocked(uint64_t v) const {
  if (v == version_) return {{}, version_, true};
  if (log_.empty() || v + 1 < log_.front().version || v > version_) return {{}, version_, false};
  auto it = std::lower_bound(log_.begin(), log_.end(), v + 1,
                             [](const logEntry& e, uint64_t want) { return e.version < want; });
  return {std::vector<logEntry>(it, log_.end()), version_, true};
}

Buffer::entries Buffer::entriesSince(uint64_t v) const {
  std::lock_guard lock(mu_);
  return entriesSinceLocked(v);
}

Buffer::changeLists Buffer::changesSince(uint64_t v) const {
  entries e = entriesSince(v);
  changeLists out{{}, e.version, e.ok};
  for (logEntry& le : e.list) out.lists.push_back(std::move(le.changes));
  return out;
}

Buffer::changesToResult Buffer::changesTo(uint64_t v) const {
  std::lock_guard lock(mu_);
  entries e = entriesSinceLocked(v);
  changesToResult out{{}, e.version, text_, e.ok};
  for (logEntry& le : e.list) out.lists.push_back(std::move(le.changes));
  return out;
}

// ---- Buffer: redraw handles ----

void Buffer::watch(const redrawHandle& h) {
  if (!h) return;
  std::lock_guard lock(mu_);
  if (std::find(wake_.begin(), wake_.end(), h) != wake_.end()) return;
  wake_.push_back(h);
  if (wake_.size() > maxWake) wake_.erase(wake_.begin());
}

bool Buffer::watched() const {
  std::lock_guard lock(mu_);
  return !wake_.empty();
}

void Buffer::invalidate() const {
  std::vector<redrawHandle> handles;
  {
    std::lock_guard lock(mu_);
    handles = wake_;
  }
  for (const redrawHandle& h : handles) (*h)();
}

// ---- Buffer: highlighting ----

std::shared_ptr<syntax::Highlighter> Buffer::highlighter() {
  std::shared_ptr<syntaxState> st;
  {
    std::lock_guard lock(mu_);
    if (!language_ || (!language_->Tokenizer && !language_->Highlighter)) return nullptr;
    if (!syntax_ || syntax_->lang != language_) {
      syntax_ = std::make_shared<syntaxState>();
      syntax_->lang = language_;
      syntax_->text = snapshotLocked();
    }
    st = syntax_;
  }
  std::weak_ptr<Buffer> self = weak_from_this();
  auto wake = [self] {
    if (auto b = self.lock()) b->invalidate();
  };
  std::lock_guard slock(st->mu);
  if (!st->h) st->h = syntax::newHighlighter(*st->lang, st->text, wake);
  entries e = entriesSince(st->text.Version());
  if (e.ok) {
    for (const logEntry& le : e.list) {
      editor::Snapshot next = le.snapshot();
      if (st->h) st->h->Edit(st->text, next, publicChanges(le.changes));
      st->text = std::move(next);
    }
    return st->h;
  }
  // The log no longer reaches back: start again from the current text.
  st->text = Snapshot();
  st->h = syntax::newHighlighter(*st->lang, st->text, wake);
  return st->h;
}

void Buffer::setRestarts(std::vector<int64_t> lines) {
  auto clean = std::make_shared<const std::vector<int64_t>>(syntax::cleanRestarts(std::move(lines)));
  std::lock_guard lock(mu_);
  restarts_ = std::move(clean);
  restartsText_ = text_;
  syntax_.reset();
}

// ---- change recovery ----

namespace {

// A text's lines without their breaks, as views into one flat copy of the text (which
// a move could relocate, hence neither copied nor moved).
struct flatLines {
  explicit flatLines(const rope::Text& t) : text(t.String()) {
    lines.reserve(size_t(t.LineCount()));
    const std::string_view all = text;
    for (size_t at = 0;;) {
      const size_t nl = all.find('\n', at);
      lines.push_back(all.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
      if (nl == std::string_view::npos) break;
      at = nl + 1;
    }
  }
  flatLines(const flatLines&) = delete;
  flatLines& operator=(const flatLines&) = delete;

  const std::string text;
  std::vector<std::string_view> lines;
};

int64_t lineStartOr(const rope::Text& t, int64_t line) {
  return line >= t.LineCount() ? t.Len() : t.LineStart(line);
}

}  // namespace

changeList changesBetween(const rope::Text& oldText, const rope::Text& newText) {
  const flatLines a(oldText), b(newText);
  changeList out;
  for (const diff::Hunk& h : diff::Lines(a.lines, b.lines)) {
    change c;
    c.oldStart = lineStartOr(oldText, h.A0);
    c.oldEnd = lineStartOr(oldText, h.A1);
    c.newStart = lineStartOr(newText, h.B0);
    c.newEnd = lineStartOr(newText, h.B1);
    if ((h.A0 >= oldText.LineCount() || h.B0 >= newText.LineCount()) && h.A0 > 0 && h.B0 > 0) {
      // Lines added or removed after a last line without a break: the change
      // starts at the break that ends the line before, on both sides, so that
      // it still turns one text into the other.
      c.oldStart = oldText.LineEnd(h.A0 - 1);
      c.newStart = newText.LineEnd(h.B0 - 1);
    }
    c.oldLine = oldText.LineOf(c.oldStart);
    c.oldEndLine = oldText.LineOf(c.oldEnd);
    c.newLine = newText.LineOf(c.newStart);
    c.newEndLine = newText.LineOf(c.newEnd);
    out.push_back(c);
  }
  return out;
}

}  // namespace kestrava::editor
