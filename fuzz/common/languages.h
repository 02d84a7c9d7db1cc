#pragma once
// The tokenizers a target may pick by one input byte: every row of the language table
// that has one, then template languages composed over other hosts.
#include <vector>

#include "editor/syntax/language.h"

namespace kestrava::fuzz {

inline const std::vector<const syntax::Language*>& fuzzLanguages() {
  static const std::vector<const syntax::Language*> all = [] {
    std::vector<const syntax::Language*> out;
    for (const syntax::Language* l : syntax::Languages())
      if (l->Tokenizer) out.push_back(l);
    for (const char* path : {"a.js.erb", "site.yaml.j2", "x.txt.erb", "page.html.erb"})
      if (const syntax::Language* l = syntax::LanguageFor(path); l && l->Tokenizer) out.push_back(l);
    return out;
  }();
  return all;
}

}  // namespace kestrava::fuzz
