#pragma once
// What the code-action, rename and references tests read back from the scripted fake server
// and the headless window: the params of each request of a method, the client's answers to
// the fake's edit requests, and the error boxes shown.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/lang/lsp_fixture.h"

namespace kestrava::app::testing {

// The params of every scripted request of the method, as compact JSON with sorted keys.
inline std::vector<std::string> paramsOf(const fakeServers& fake, std::string_view method) {
  std::vector<std::string> out;
  for (const auto& w : fake.lines("params"))
    if (w.size() > 3 && w[2] == method) out.push_back(unhex(w[3]));
  return out;
}

// The client's results to the fake's workspace/applyEdit requests, in order.
inline std::vector<std::string> appliedOf(const fakeServers& fake) {
  std::vector<std::string> out;
  for (const auto& w : fake.lines("applied"))
    if (w.size() > 2) out.push_back(unhex(w[2]));
  return out;
}

// Waits, running nothing posted, until done answers true; false after 10 s.
inline bool waitWithoutDraining(const std::function<bool()>& done) {
  for (int i = 0; i < 1000; i++) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The error boxes shown so far as "title: message".
inline std::vector<std::string> alerts(HeadlessApp& h) {
  std::vector<std::string> out;
  for (const auto& m : h.window().record().messages) out.push_back(m.title + ": " + m.message);
  return out;
}

inline bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace kestrava::app::testing
