/*
 * Selects the fields of a snippet session's current stop and steps between stops. While a step
 * sets the selections the editor holds no session; it gets it back only if a later stop remains.
 */
#include "editor/snippet_session.h"

#include <algorithm>
#include <memory>

namespace kestrava::editor {

std::vector<sel> sessionSelections(Editor& e, const snippetSession& s) {
  std::vector<sel> out;
  std::vector<snippetField> cur = s.current();
  for (const snippetField& f : cur) out.push_back(e.newSel(f.start, f.end));
  for (size_t i = 0; i < cur.size(); ++i) {
    // out and cur share indexes, so this gives the first field at the primary site a fresh id.
    if (cur[i].site == s.primarySite) {
      out[i].id = ++e.nextID;
      break;
    }
  }
  return out;
}

bool stepSnippet(Editor& e, bool backwards) {
  if (!e.snippet) return false;
  if (e.o.readOnly || !e.snippet->contains(e.sels)) {
    e.snippet.reset();
    return false;
  }
  std::shared_ptr<snippetSession> s = std::move(e.snippet);  // detached while the selections change
  // Stepping back from stop 0 stays there.
  s->at = backwards ? (s->at > 0 ? s->at - 1 : 0) : s->at + 1;
  e.setSels(sessionSelections(e, *s), revealMargin);
  if (e.buf()) e.buf()->endGroup();
  // Reaching the final stop selects it and ends the run.
  if (s->at + 1 < s->stops.size()) e.snippet = std::move(s);
  return true;
}

}  // namespace kestrava::editor
