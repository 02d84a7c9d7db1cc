/*
 * Applies the hunks of a parsed patch to an old text and puts patches into the diff view. SetPatch
 * builds excerpts from the hunk lines alone, while SetPatchFiles shows full texts after Apply has
 * reproduced the new one exactly. Both turn hunk lines into runs of changed lines with patchRuns
 * and end in showPatch, which sets the buffers on the model before handing it the runs.
 */
#include "editor/diffview/patch.h"

#include <fmt/format.h>

#include <algorithm>

#include "editor/syntax/language.h"

namespace kestrava::editor {

namespace {

bool skipped(const std::string& line) { return line.empty() || line[0] == '\\'; }

// The views point into text, which must outlive them. A final line break yields an empty last
// entry: "a\n" gives "a" and "", and an empty text gives one "".
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t from = 0;
  while (from <= text.size()) {
    const size_t nl = text.find('\n', from);
    if (nl == std::string_view::npos) {
      out.push_back(text.substr(from));
      break;
    }
    out.push_back(text.substr(from, nl - from));
    from = nl + 1;
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace

Result<std::string> Apply(const FilePatch& p, std::string_view old) {
  if (p.Binary) return Fail("ui: binary patch");
  const bool oldEndsNL = old.empty() || old.back() == '\n';
  std::vector<std::string_view> lines = splitLines(old);
  // Drops the empty entry after the final line break; an empty old text is left with no lines.
  if (oldEndsNL) lines.pop_back();
  const int64_t n = int64_t(lines.size());
  std::vector<std::string> out;
  int64_t pos = 0;
  bool reachedEnd = false, endNL = true;
  for (const PatchHunk& h : p.Hunks) {
    // With no old lines the header names the line before the gap: start 3 with 0 lines copies
    // three lines first, start 3 with 2 lines copies two.
    const int64_t first = h.OldLines == 0 ? h.OldStart : int64_t(h.OldStart) - 1;
    // A start before line 1 would read old line -1.
    const bool bad = h.OldStart < 0 || h.NewStart < 0 || (h.OldLines > 0 && h.OldStart < 1);
    // Hunks that overlap, run backwards or start past the end are refused, which also keeps the
    // copied range below valid.
    if (bad || first < pos || first > n) return Fail(fmt::format("ui: hunk at line {} out of place", h.OldStart));
    out.insert(out.end(), lines.begin() + pos, lines.begin() + first);
    pos = first;
    int lastContributed = -1;
    for (size_t i = 0; i < h.Lines.size(); ++i) {
      const std::string& l = h.Lines[i];
      if (skipped(l)) continue;
      const std::string_view text = std::string_view(l).substr(1);
      if (l[0] != '+') {
        if (pos >= n || lines[size_t(pos)] != text)
          return Fail(fmt::format("ui: hunk at line {} does not match line {}", h.OldStart, pos + 1));
        ++pos;
      }
      if (l[0] != '-') {
        out.emplace_back(text);
        lastContributed = int(i);
      }
    }
    // Once a hunk has consumed the last old line, it decides the final line break: a "\" line
    // right after its last line for the new text means there is none.
    if (pos == n) {
      reachedEnd = true;
      const size_t next = size_t(lastContributed + 1);
      endNL = lastContributed < 0 || next >= h.Lines.size() || h.Lines[next].empty() || h.Lines[next][0] != '\\';
    }
  }
  out.insert(out.end(), lines.begin() + pos, lines.end());
  std::string text = joined(out);
  // joined puts breaks between lines only, so the last one is added here; a result with no lines
  // stays empty.
  if (!out.empty() && (reachedEnd ? endNL : oldEndsNL)) text += '\n';
  return text;
}

// Runs are half-open. From a = b = 10, the markers " ", "-", "+", " " give old 11 to 12 and new 11
// to 12, closed by the second context line.
void patchRuns(std::vector<diff::Hunk>& out, int64_t a, int64_t b, const PatchHunk& h) {
  bool open = false;
  diff::Hunk run;
  for (const std::string& l : h.Lines) {
    if (skipped(l)) continue;
    const char m = l[0];
    if (m == '+' || m == '-') {
      // Both sides start empty, so a pure insertion keeps an empty old range at its place.
      if (!open) run = {a, a, b, b}, open = true;
      if (m == '+') {
        run.B1 = b + 1;
      } else {
        run.A1 = a + 1;
      }
    } else if (open) {
      out.push_back(run);
      open = false;
    }
    if (m != '+') ++a;
    if (m != '-') ++b;
  }
  // A change on the hunk's last line has no context after it to close the run.
  if (open) out.push_back(run);
}

void showPatch(DiffState& s, std::shared_ptr<Buffer> oldBuf, std::shared_ptr<Buffer> newBuf,
               std::vector<diff::Hunk> hunks, const FilePatch& p) {
  s.Old = std::move(oldBuf);
  s.New = std::move(newBuf);
  if (const syntax::Language* lang = syntax::LanguageFor(p.NewName.empty() ? p.OldName : p.NewName)) {
    s.Old->SetLanguage(lang);
    s.New->SetLanguage(lang);
  }
  s.partial.reset();
  s.prepared.reset();
  s.model.set(s.Old, s.New, !s.Editable);
  s.model.assume(std::move(hunks));
}

void SetPatch(DiffState& s, const FilePatch& p) {
  diffPartial part;
  std::vector<diff::Hunk> hunks;
  std::vector<std::string> oldEx, newEx;
  for (const PatchHunk& h : p.Hunks) {
    // Taken before the hunk's lines are added, so they are its first lines in the excerpts.
    part.oldStarts.push_back(int(oldEx.size()));
    part.newStarts.push_back(int(newEx.size()));
    part.oldFile.push_back(std::max(h.OldStart - 1, 0));
    part.newFile.push_back(std::max(h.NewStart - 1, 0));
    patchRuns(hunks, int64_t(oldEx.size()), int64_t(newEx.size()), h);
    std::string header = fmt::format("@@ -{},{} +{},{} @@", h.OldStart, h.OldLines, h.NewStart, h.NewLines);
    if (!h.Section.empty()) header += " " + h.Section;
    part.headers.push_back(std::move(header));
    char prev = 0;
    for (const std::string& l : h.Lines) {
      if (l.empty()) continue;
      if (l[0] == '\\') {
        // The marker of the line before tells whose line break is missing: "-" the old side's, "+"
        // the new side's, context both.
        if (prev && prev != '+') part.oldNoEOL = true;
        if (prev && prev != '-') part.newNoEOL = true;
        continue;
      }
      std::string text = l.substr(1);
      if (!text.empty() && text.back() == '\r') text.pop_back();
      // The old side copies the text first, because the new side then moves it away.
      if (l[0] != '+') oldEx.push_back(text);
      if (l[0] != '-') newEx.push_back(std::move(text));
      prev = l[0];
    }
  }
  std::shared_ptr<Buffer> ob = NewBuffer(joined(oldEx)), nb = NewBuffer(joined(newEx));
  ob->setRestarts({part.oldStarts.begin(), part.oldStarts.end()});
  nb->setRestarts({part.newStarts.begin(), part.newStarts.end()});
  // showPatch reads Editable when it sets the model, so it must be cleared before.
  s.Editable = false;
  showPatch(s, ob, nb, std::move(hunks), p);
  part.old = ob;
  part.new_ = nb;
  // Stored last, because showPatch resets partial.
  s.partial = std::move(part);
}

Result<void> SetPatchFiles(DiffState& s, std::string_view oldText, std::string_view newText, const FilePatch& p) {
  Result<std::string> made = Apply(p, oldText);
  if (!made) return Fail(made.error());
  if (*made != newText) return Fail("ui: the patch does not make the new file from the old");
  std::vector<diff::Hunk> hunks;
  // The runs are in 0-based lines of the full files here; a side with no lines uses its start as
  // it is.
  for (const PatchHunk& h : p.Hunks)
    patchRuns(hunks, h.OldLines == 0 ? h.OldStart : h.OldStart - 1, h.NewLines == 0 ? h.NewStart : h.NewStart - 1, h);
  showPatch(s, NewBuffer(oldText), NewBuffer(newText), std::move(hunks), p);
  return Ok();
}

}  // namespace kestrava::editor
