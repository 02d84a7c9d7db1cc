#pragma once
// Reading go vet's output into problem rows. A pure function; any thread.
#include <string>
#include <string_view>
#include <vector>

#include "task/problem.h"

namespace kestrava::task {

// The rows of every "path.go:line[:col]: message" line of go vet's merged output, in order,
// as errors with Source "vet"; other lines (package headers among them) are skipped. A
// relative path is taken from root; Col is the printed column, 1 when none is printed.
std::vector<Problem> parseVetOutput(const std::string& root, std::string_view output);

}  // namespace kestrava::task
