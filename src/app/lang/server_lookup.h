#pragma once
// Where server commands are looked for can be replaced for the whole process: the test
// workbench finds no language server unless its test provides them. Any thread.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava::app {

using serverLookupFn = std::function<std::optional<std::string>(std::string_view command)>;
// An empty function restores the search of PATH and Go's and cargo's bin folders.
void setServerLookup(serverLookupFn fn);

}  // namespace kestrava::app
