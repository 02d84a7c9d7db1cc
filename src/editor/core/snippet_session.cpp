/*
 * Inserts a snippet at several ranges as one edit and afterwards walks the selections through its
 * tab stops. insertSnippet builds a session whose fields are absolute offsets in the edited text,
 * and gives it to the editor only when there is a stop besides the final one. stepSnippet then
 * moves that session's index, and both take their selections from sessionSelections.
 */
#include "editor/core/snippet_session.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "editor/core/typing.h"
#include "editor/document/words.h"

namespace kestrava::editor {

std::vector<sel> sessionSelections(Editor& e, const snippetSession& s) {
  std::vector<sel> out;
  if (s.at >= s.stops.size()) return out;
  const int id = s.stops[s.at];
  out.reserve(size_t(
      std::count_if(s.fields.begin(), s.fields.end(), [&](const snippetField& f) { return f.id == id; })));
  size_t primary = SIZE_MAX;
  for (const snippetField& f : s.fields) {
    if (f.id != id) continue;
    if (primary == SIZE_MAX && f.site == s.primarySite) primary = out.size();
    out.push_back(e.newSel(f.start, f.end));
  }
  if (primary != SIZE_MAX) out[primary].id = ++e.nextID;
  return out;
}

bool insertSnippet(Editor& e, const Snippet& given, const std::vector<Edit>& edits) {
  if (e.o.readOnly || edits.empty() || edits.size() > e.sels.size()) return false;
  // ParseSnippet ends its stops with 0, so a Snippet without stops is an unparsed one; it is
  // inserted as empty text with a single final stop.
  Snippet empty;
  empty.fields = {{0, 0, 0, 0}};
  empty.stops = {0};
  const Snippet& snip = given.stops.empty() ? empty : given;

  std::vector<sel> ranges;
  for (size_t i = 0; i < edits.size(); ++i)
    ranges.push_back({edits[i].Start, edits[i].End, -1, e.sels[i].id});
  ranges = mergeSels(std::move(ranges));
  std::vector<Edit> merged;
  for (const sel& r : ranges) merged.push_back({r.start(), r.end(), snip.text});

  e.snippet.reset();
  if (e.buf()) e.buf()->endGroup();
  const uint64_t before = e.view.version;
  auto session = std::make_shared<snippetSession>();
  session->stops = snip.stops;
  const int64_t primaryID = e.sels[e.primary()].id;
  for (size_t i = 0; i < ranges.size(); ++i) {
    if (ranges[i].id == primaryID) session->primarySite = int(i);
  }
  // Builds the fields in the coordinates of the new text; shift is how much the earlier sites have
  // grown it. A 4-byte text for the ranges 1..1 and 3..4 starts at 1 and then at 3 + 4 = 7.
  auto place = [&](const offsetMap&) -> std::optional<std::vector<sel>> {
    int64_t shift = 0;
    session->fields.reserve(ranges.size() * snip.fields.size());
    for (size_t i = 0; i < ranges.size(); ++i) {
      const int64_t start = shift + ranges[i].start();
      for (const snippetField& f : snip.fields) {
        session->fields.push_back({f.id, start + f.start, start + f.end, int(i)});
      }
      shift += int64_t(snip.text.size()) - (ranges[i].end() - ranges[i].start());
    }
    return sessionSelections(e, *session);
  };
  const bool applied = apply(e, merged, editKind::editOther, place);
  if (applied && snip.stops.size() > 1 && e.view.version <= before + 1) e.snippet = std::move(session);
  return applied;
}

bool stepSnippet(Editor& e, bool backwards) {
  if (!e.snippet) return false;
  if (e.o.readOnly || !e.snippet->contains(e.sels)) {
    e.snippet.reset();
    return false;
  }
  std::shared_ptr<snippetSession> s = std::move(e.snippet);  // detached while the selections change
  // Going forwards the index stays valid, since a session is kept here only while a later stop
  // remains.
  s->at = backwards ? (s->at > 0 ? s->at - 1 : 0) : s->at + 1;
  e.setSels(sessionSelections(e, *s), revealMargin);
  if (e.buf()) e.buf()->endGroup();
  // Reaching the final stop selects it and ends the run.
  if (s->at + 1 < s->stops.size()) e.snippet = std::move(s);
  return true;
}

}  // namespace kestrava::editor
