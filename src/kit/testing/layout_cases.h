#pragma once
// Tables of layout cases for tests: each case builds a tree of keyed elements and lists the
// rectangles those elements must get in a 400 x 300 window (to 0.01 px).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "kit/frame.h"
#include "kit/testing/harness.h"

namespace kestrava::kit {

inline std::ostream& operator<<(std::ostream& o, const Rect& r) {
  return o << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}

namespace testing {

struct layoutCase {
  const char* name;
  std::function<void(Frame&)> view;
  std::map<std::string, Rect> want;
};

// An empty box under a key, for a case to size.
inline Element keyed(Frame& f, const char* k) { return f.key(k).box(); }

inline bool near(const Rect& a, const Rect& b) {
  auto eq = [](float x, float y) { return std::abs(x - y) < 0.01f; };
  return eq(a.x, b.x) && eq(a.y, b.y) && eq(a.w, b.w) && eq(a.h, b.h);
}

inline void expectLayouts(const std::vector<layoutCase>& cases) {
  for (const layoutCase& c : cases) {
    Harness h(c.view, {400, 300});
    h.frame();
    for (auto& [key, want] : c.want) {
      auto got = h.rect(key);
      ASSERT_TRUE(got) << c.name << ": no element " << key;
      EXPECT_TRUE(near(*got, want)) << c.name << ": " << key << " is " << *got << ", want " << want;
    }
  }
}

}  // namespace testing
}  // namespace kestrava::kit
