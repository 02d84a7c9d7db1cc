// The declarations that the built-in documentation table's keys were taken from
// (data/docs.zh-CN.keys.json) are declarations of the installed Go's standard library:
// a table made for another Go is caught here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "base/json.h"
#include "base/test_paths.h"
#include "godoc/docs.h"
#include "godoc/reader.h"

namespace kestrava::godoc {
namespace {

std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A package's top-level names: "Name" for functions, types, constants and variables,
// ".Name" for methods (of any receiver).
std::set<std::string> namesOf(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator(dir, ec)) {
    const std::string file = f.path().filename().string();
    if (!file.ends_with(".go") || file.ends_with("_test.go")) continue;
    auto decls = readDecls(readAll(f.path()));
    if (!decls) continue;
    for (const decl& d : decls->decls) {
      if (d.kind == declKind::Func) names.insert((d.method ? "." : "") + d.name);
      for (const typeSpec& t : d.types) names.insert(t.name);
      for (const valueSpec& v : d.values) names.insert(v.names.begin(), v.names.end());
    }
  }
  return names;
}

TEST(DocTableKeys, NameDeclarationsOfTheInstalledGo) {
  const std::string root = GoRoot();
  if (root.empty()) GTEST_SKIP() << "no Go installation";
  auto v = json::Parse(readAll(KESTRAVA_SOURCE_DIR + "/data/docs.zh-CN.keys.json"));
  ASSERT_TRUE(v.has_value() && v->is_array() && !v->empty());
  std::map<std::string, std::set<std::string>> packages;
  int checked = 0;
  for (const auto& e : *v) {
    const std::string pkg = e.at("pkg").get<std::string>(), name = e.at("decl").get<std::string>();
    auto [it, fresh] = packages.try_emplace(pkg);
    if (fresh) it->second = namesOf(root + "/src/" + pkg);
    const size_t dot = name.find('.');
    const bool found = dot == std::string::npos
                           ? it->second.count(name) > 0
                           : it->second.count(name.substr(0, dot)) && it->second.count(name.substr(dot));
    EXPECT_TRUE(found) << pkg << "." << name;
    checked++;
  }
  EXPECT_GE(checked, 998);
  EXPECT_EQ(packages.size(), 25u);
}

}  // namespace
}  // namespace kestrava::godoc
