#pragma once
// The chat service a request goes to: its address, key and model, copied from the settings
// on the UI thread when a request starts. A plain value; any thread.
#include <string>

namespace kestrava::ai {

struct Config {
  std::string BaseURL;
  std::string APIKey;
  std::string Model;

  // All three are given.
  bool Ready() const { return !BaseURL.empty() && !APIKey.empty() && !Model.empty(); }
  bool operator==(const Config&) const = default;
};

}  // namespace kestrava::ai
