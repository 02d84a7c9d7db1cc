#pragma once
// The go tool's test event stream (go test -json), its test flags and run filters.
// Pure functions; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::task {

// One event line of go test -json.
struct TestEvent {
  std::string Action;
  std::string Package;
  std::string Test;
  double Elapsed = 0;  // seconds
  std::string Output;
};

// Decodes one line as the go tool's own decoder would: the trimmed line must be a JSON
// object; member names match ignoring ASCII case, unknown members and nulls are skipped, a
// member of the wrong type drops the line. Anything else (build output, half lines) is none.
std::optional<TestEvent> decodeTestEvent(std::string_view line);

// The two switches of the tests page that every go test command of the workbench follows.
struct TestFlags {
  bool race = false;   // -race
  bool bench = false;  // -bench=. (and -run=^$ unless the command names its own -run)
};

// The flags put after the first argument ("test"); the arguments unchanged when there are
// no flags or no arguments.
std::vector<std::string> withTestFlags(const std::vector<std::string>& args, TestFlags flags);

// "go test ./...  [-race -bench=.]"; the label alone when both switches are off.
std::string testCommandLabel(std::string_view label, TestFlags flags);

// The -run pattern that selects exactly one test and its subtest path: each "/" part
// quoted and anchored.
std::string runFilterFor(std::string_view name);

// The first failure location in a test's output lines.
struct FailureLoc {
  std::string File;  // as go printed it
  int Line = 0;      // from 1
  bool operator==(const FailureLoc&) const = default;
};
std::optional<FailureLoc> failureLoc(const std::vector<std::string>& lines);

}  // namespace kestrava::task
