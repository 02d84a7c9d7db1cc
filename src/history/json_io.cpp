// The index and pending files as JSON: written by nlohmann-json, read leniently.
#include "base/json.h"
#include "base/utf8.h"
#include "history/internal.h"

namespace kestrava::history::detail {

namespace {

// Paths are not always UTF-8; an invalid byte must not stop the write.
std::string dump(const json::Value& v, int indent) {
  // A strict dump would throw on such a byte. Here U+FFFD takes its place, so a path read back can
  // differ from the one stored; otherOwner in store.cpp allows for that.
  return v.dump(indent, ' ', false, json::Value::error_handler_t::replace);
}

// Fields may come in any order, and a missing one leaves what e already held, so callers pass a
// fresh entry. The first field that cannot be read ends the loop with its error.
Result<void> readEntry(const json::Value& v, histEntry& e) {
  if (!v.is_object()) return Fail(json::TypeError("history entry", v, "an object"));
  for (const auto& [k, m] : v.items()) {
    Result<void> r;
    if (json::EqualFold(k, "time")) {
      r = json::ReadInt64(m, "time", e.Time);
    } else if (json::EqualFold(k, "hash")) {
      r = json::ReadString(m, "hash", e.Hash);
    } else if (json::EqualFold(k, "size")) {
      r = json::ReadInt64(m, "size", e.Size);
    } else if (json::EqualFold(k, "reason")) {
      r = json::ReadString(m, "reason", e.Reason);
    } else if (json::EqualFold(k, "dirty")) {
      r = json::ReadBool(m, "dirty", e.Dirty);
    }
    // A key that matched nothing leaves r as constructed, so unknown fields are skipped.
    if (!r) return r;
  }
  return Ok();
}

Result<void> readPending(const json::Value& v, pendingSnap& p) {
  if (!v.is_object()) return Fail(json::TypeError("pending entry", v, "an object"));
  for (const auto& [k, m] : v.items()) {
    Result<void> r;
    if (json::EqualFold(k, "path")) {
      r = json::ReadString(m, "path", p.Path);
    } else if (json::EqualFold(k, "hash")) {
      r = json::ReadString(m, "hash", p.Hash);
    } else if (json::EqualFold(k, "time")) {
      r = json::ReadInt64(m, "time", p.Time);
    }
    if (!r) return r;
  }
  return Ok();
}

}  // namespace

std::string encodeIndex(const histIndex& index) {
  // Starting from an explicit array makes an index without entries write []; a default Value would
  // write null.
  json::Value entries = json::Value::array();
  for (const auto& e : index.Entries) {
    entries.push_back(
        {{"time", e.Time}, {"hash", e.Hash}, {"size", e.Size}, {"reason", e.Reason}, {"dirty", e.Dirty}});
  }
  json::Value v = {{"path", index.Path}, {"entries", std::move(entries)}};
  return dump(v, 2);
}

// A value of the wrong type fails the whole index, and storeSnapshot then rebuilds it from the
// snapshot files; a malformed hash costs only its own entry.
Result<histIndex> decodeIndex(std::string_view text, std::vector<std::string>& dropped) {
  auto doc = json::Parse(text);
  if (!doc) return Fail(doc.error());
  if (!doc->is_object()) return Fail(json::TypeError("history index", *doc, "an object"));
  histIndex out;
  for (const auto& [k, m] : doc->items()) {
    if (json::EqualFold(k, "path")) {
      if (auto r = json::ReadString(m, "path", out.Path); !r) return Fail(r.error());
    } else if (json::EqualFold(k, "entries") && !m.is_null()) {
      if (!m.is_array()) return Fail(json::TypeError("entries", m, "an array"));
      // "Entries" and "entries" can both match in one object; the later one replaces the earlier
      // instead of adding to it.
      out.Entries.clear();
      for (const auto& v : m) {
        histEntry e;
        if (auto r = readEntry(v, e); !r) return Fail(r.error());
        if (validHash(e.Hash)) {
          out.Entries.push_back(std::move(e));
        } else {
          // An entry without a hash ends up here too: its Hash is still empty, and validHash wants
          // 24 characters.
          dropped.push_back(std::move(e.Hash));
        }
      }
    }
  }
  return out;
}

std::string encodePending(const std::vector<pendingSnap>& list) {
  json::Value v = json::Value::array();
  for (const auto& p : list) v.push_back({{"path", p.Path}, {"hash", p.Hash}, {"time", p.Time}});
  return dump(v, -1);
}

Result<std::vector<pendingSnap>> decodePending(std::string_view text, std::vector<std::string>& dropped) {
  auto doc = json::Parse(text);
  if (!doc) return Fail(doc.error());
  std::vector<pendingSnap> out;
  // A file holding just null counts as an empty list, whereas decodeIndex fails on it.
  if (doc->is_null()) return out;
  if (!doc->is_array()) return Fail(json::TypeError("pending list", *doc, "an array"));
  for (const auto& v : *doc) {
    pendingSnap p;
    if (auto r = readPending(v, p); !r) return Fail(r.error());
    if (validHash(p.Hash)) {
      out.push_back(std::move(p));
    } else {
      dropped.push_back(std::move(p.Hash));
    }
  }
  return out;
}

}  // namespace kestrava::history::detail
