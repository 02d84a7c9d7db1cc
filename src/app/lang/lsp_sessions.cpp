// Server sessions: for now only the workspace's languages by their marker files, which the
// runners ask.
#include <filesystem>

#include "app/app.h"
#include "lsp/languages.h"
#include "sys/path.h"

namespace kestrava::app {

std::vector<lsp::Language> App::workspaceLangs(const std::string& folder) {
  std::vector<lsp::Language> out;
  if (folder.empty()) return out;
  static const std::pair<std::string_view, std::vector<std::string_view>> kMarkers[] = {
      {"go", {"go.mod"}},
      {"typescript", {"package.json", "tsconfig.json"}},
      {"php", {"composer.json"}},
      {"python", {"pyproject.toml", "requirements.txt", "setup.py", "Pipfile"}},
      {"rust", {"Cargo.toml"}},
  };
  for (const auto& [id, names] : kMarkers)
    for (auto n : names) {
      std::error_code ec;
      if (!std::filesystem::exists(sys::JoinPath(folder, n), ec)) continue;
      if (auto lang = lsp::LangByID(id)) out.push_back(*lang);
      break;
    }
  return out;
}

}  // namespace kestrava::app
