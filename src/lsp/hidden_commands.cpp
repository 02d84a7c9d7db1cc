/*
 * Keeps five gopls command names as views of string literals, which live as long as the program.
 */
#include "lsp/hidden_commands.h"

namespace kestrava::lsp {

const std::unordered_set<std::string_view>& HiddenCommands() {
  static const std::unordered_set<std::string_view> set = {
      "gopls.doc", "gopls.assembly", "gopls.free_symbols", "gopls.client_open_url", "gopls.gc_details",
  };
  return set;
}

}  // namespace kestrava::lsp
