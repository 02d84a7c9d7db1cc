#pragma once
// The breadcrumb's segments: the folders from the workspace down to a document, each with
// the path it stands for. Any thread; touches no file.
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::app {

struct crumbSegment {
  std::string name;
  std::string path;  // absolute and cleaned
  bool operator==(const crumbSegment&) const = default;
};

// Inside the workspace (root or below it, letter case counting): one segment per element
// of the path below root. Outside it, or with no root: the base name alone.
std::vector<crumbSegment> crumbSegments(std::string_view root, std::string_view path);

}  // namespace kestrava::app
