#pragma once
// Language-server commands the workbench never offers: a code action whose command is
// in the set is left out of the code-action list.
// Thread contract: made once on first use; read-only afterwards, from any thread.
#include <string_view>
#include <unordered_set>

namespace kestrava::lsp {

const std::unordered_set<std::string_view>& HiddenCommands();

}  // namespace kestrava::lsp
