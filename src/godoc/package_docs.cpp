#include "godoc/package_docs.h"

#include <algorithm>
#include <map>
#include <optional>

#include "base/unicode.h"
#include "base/utf8.h"

namespace kestrava::godoc {
namespace {

bool isExported(std::string_view name) { return !name.empty() && unicode::IsUpper(utf8::DecodeRune(name).rune); }

bool anyExported(const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(), [](const std::string& n) { return isExported(n); });
}

struct valueDoc {
  std::string doc;
  std::string sortName;  // the one name of a declaration of one entry, else ""
  declKind kind;
  int order;
};

// Functions by name; the first one seen with a doc comment stays.
using funcSet = std::map<std::string, std::string>;

void setFunc(funcSet& set, const decl& f) {
  auto it = set.find(f.name);
  if (it != set.end() && !it->second.empty()) return;
  set[f.name] = f.doc.value_or("");
}

struct namedType {
  bool declared = false;
  std::string doc;
  std::vector<valueDoc> values;
  funcSet funcs;
};

// Keeps the exported specs of a const or var group. Unexported names of specs with values
// (or of constants repeating the previous entry) become "_", since their position counts;
// a constant that repeats an unexported entry's type takes that type, which would be lost.
std::vector<valueSpec> exportedSpecs(const decl& d) {
  std::vector<valueSpec> specs = d.values;
  if (d.kind == declKind::Const) {
    std::optional<typeName> prev;
    for (valueSpec& s : specs) {
      if (!s.type && !s.hasValues && prev) s.type = prev;
      if (anyExported(s.names)) prev.reset();
      else prev = s.type;
    }
  }
  std::vector<valueSpec> kept;
  for (valueSpec& s : specs) {
    if (s.hasValues || !s.type) {
      if (!anyExported(s.names)) continue;
      for (std::string& n : s.names)
        if (!isExported(n)) n = "_";
    } else {
      std::erase_if(s.names, [](const std::string& n) { return !isExported(n); });
      if (s.names.empty()) continue;
    }
    kept.push_back(std::move(s));
  }
  return kept;
}

class packageReader {
 public:
  void readValues(const decl& d) {
    const std::vector<valueSpec> specs = exportedSpecs(d);
    if (specs.empty()) return;
    // A group goes under a type when one type name holds for at least three quarters of it.
    std::string dom, prev;
    int freq = 0;
    for (const valueSpec& s : specs) {
      std::string name;
      if (s.type) {
        if (!s.type->imported) name = s.type->name;
      } else if (d.kind == declKind::Const && !s.hasValues) {
        name = prev;
      }
      if (!name.empty()) {
        if (!dom.empty() && dom != name) {
          dom.clear();
          break;
        }
        dom = name;
        freq++;
      }
      prev = name;
    }
    std::vector<valueDoc>* into = &values_;
    if (!dom.empty() && isExported(dom) && freq >= int(double(specs.size()) * 0.75))
      into = &types_[dom].values;
    into->push_back({d.doc.value_or(""), specs.size() == 1 ? specs[0].names[0] : "", d.kind, order_++});
  }

  void readTypes(const decl& d) {
    for (const typeSpec& s : d.types) {
      if (!isExported(s.name)) continue;
      namedType& t = types_[s.name];
      t.declared = true;
      t.doc = (s.doc ? s.doc : d.doc).value_or("");
    }
  }

  // Runs after every file's types are known: a function whose results name exactly one
  // exported type of the package (other than its own type parameters) is that type's.
  void readFunc(const decl& f) {
    if (f.method || !isExported(f.name)) return;
    namedType* owner = nullptr;
    int count = 0;
    for (const typeName& r : f.results) {
      if (r.imported || !isExported(r.name)) continue;
      if (std::find(f.typeParams.begin(), f.typeParams.end(), r.name) != f.typeParams.end()) continue;
      owner = &types_[r.name];
      if (++count > 1) break;
    }
    setFunc(count == 1 ? owner->funcs : funcs_, f);
  }

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    appendValues(out, values_, declKind::Const);
    appendValues(out, values_, declKind::Var);
    appendFuncs(out, funcs_);
    // Types named but never declared here (a result of another package's type) are dropped
    // with what was put under them.
    for (const auto& [name, t] : types_) {
      if (!t.declared) continue;
      out.push_back(t.doc);
      appendValues(out, t.values, declKind::Const);
      appendValues(out, t.values, declKind::Var);
      appendFuncs(out, t.funcs);
    }
    return out;
  }

 private:
  // Single declarations by name, groups (named "") first, ties in source order.
  static void appendValues(std::vector<std::string>& out, const std::vector<valueDoc>& values, declKind kind) {
    std::vector<const valueDoc*> list;
    for (const valueDoc& v : values)
      if (v.kind == kind) list.push_back(&v);
    std::sort(list.begin(), list.end(), [](const valueDoc* a, const valueDoc* b) {
      return a->sortName != b->sortName ? a->sortName < b->sortName : a->order < b->order;
    });
    for (const valueDoc* v : list) out.push_back(v->doc);
  }

  static void appendFuncs(std::vector<std::string>& out, const funcSet& funcs) {
    for (const auto& [name, doc] : funcs) out.push_back(doc);
  }

  std::vector<valueDoc> values_;
  int order_ = 0;
  std::map<std::string, namedType> types_;
  funcSet funcs_;
};

}  // namespace

std::vector<std::string> packageDocs(const std::vector<fileDecls>& files) {
  packageReader r;
  for (const fileDecls& f : files)
    for (const decl& d : f.decls) {
      if (d.kind == declKind::Const || d.kind == declKind::Var) r.readValues(d);
      if (d.kind == declKind::Type) r.readTypes(d);
    }
  for (const fileDecls& f : files)
    for (const decl& d : f.decls)
      if (d.kind == declKind::Func) r.readFunc(d);
  return r.texts();
}

}  // namespace kestrava::godoc
