// Animated values of elements: eased from where they are to a changed target, with a
// frame asked for at each step until they arrive.
#include <algorithm>
#include <cmath>

#include "kit/detail_core.h"

namespace kestrava::kit {

using namespace detail;

namespace {

constexpr auto Step = std::chrono::milliseconds(16);  // about one display refresh

float ease(Easing e, float t) {
  switch (e) {
    case Easing::Linear: return t;
    case Easing::EaseOut: return 1 - (1 - t) * (1 - t) * (1 - t);
    case Easing::Default: break;
  }
  return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.f) / 2;
}

// Moves the element's animation `key` towards target (n channels) and answers its value.
const float* step(WindowCore& c, KeptState& st, std::string_view key, const float* target, int n, Duration d,
                  Easing e, bool colour) {
  auto it = std::find_if(st.animations.begin(), st.animations.end(),
                         [&](const Animation& a) { return a.key == key; });
  if (it == st.animations.end()) {
    Animation a;
    a.key = std::string(key);
    a.channels = n;
    std::copy(target, target + n, a.to);
    std::copy(target, target + n, a.now);
    std::copy(target, target + n, a.from);
    st.animations.push_back(std::move(a));
    return st.animations.back().now;
  }
  Animation& a = *it;
  if (!std::equal(target, target + n, a.to)) {
    std::copy(a.now, a.now + n, a.from);
    if (colour && a.from[3] == 0)
      std::copy(target, target + 3, a.from);  // from transparent: the target's RGB
    std::copy(target, target + n, a.to);
    a.start = c.frame.time;
    a.duration = d;
    a.easing = e;
  }
  float t = a.duration.count() > 0 ? std::clamp(std::chrono::duration<float>(c.frame.time - a.start) /
                                                    std::chrono::duration<float>(a.duration),
                                                0.f, 1.f)
                                   : 1.f;
  for (int k = 0; k < n; k++)
    a.now[k] = t >= 1 ? a.to[k] : a.from[k] + (a.to[k] - a.from[k]) * ease(a.easing, t);
  if (t < 1) c.services->redrawAt(c.frame.time + Step);
  return a.now;
}

}  // namespace

float Element::animate(std::string_view key, float target, Duration d, Easing e) {
  return step(*f_->core(), *node().st, key, &target, 1, d, e, false)[0];
}

Color Element::animate(std::string_view key, Color target, Duration d, Easing e) {
  const float in[4] = {float(target.r), float(target.g), float(target.b), float(target.a)};
  const float* v = step(*f_->core(), *node().st, key, in, 4, d, e, true);
  auto byte = [](float x) { return uint8_t(std::clamp(std::lround(x), 0l, 255l)); };
  return {byte(v[0]), byte(v[1]), byte(v[2]), byte(v[3])};
}

}  // namespace kestrava::kit
