// Go to symbol: the palette's symbol mode asks every running language server for the query
// (debounced by 180 ms), keeps the symbols inside the workspace and shows the newest
// search's rows only.
#include "app/lang/symbols.h"

#include <optional>

#include "app/app.h"
#include "base/log.h"
#include "lsp/client.h"
#include "lsp/uri.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

using namespace std::chrono_literals;

constexpr Duration kSymbolsDelay = 180ms;
constexpr Duration kSymbolsLimit = 6s;

// p relative to r when p is r or lies inside it (both cleaned), as within decides; else none.
// Comparing the cleaned texts here spares cleaning the root again for every symbol.
std::optional<std::string_view> relativeTo(std::string_view r, std::string_view p) {
  if (p == r) return ".";
  if (r == "/") return p.starts_with('/') ? std::optional(p.substr(1)) : std::nullopt;
  if (p.size() > r.size() && p.starts_with(r) && p[r.size()] == '/') return p.substr(r.size() + 1);
  return std::nullopt;
}

// Servers send clean absolute paths: those skip the cleaning (one scan instead of a copy).
bool isClean(std::string_view p) {
  if (!p.starts_with('/') || (p.size() > 1 && p.ends_with('/'))) return false;
  for (size_t i = p.find('/'); i != std::string_view::npos; i = p.find('/', i + 1))
    if (i + 1 < p.size() && (p[i + 1] == '/' || p[i + 1] == '.')) return false;
  return true;
}

}  // namespace

std::string_view kindName(int64_t kind) {
  switch (kind) {
    case 2: case 3: case 4: return "模块/包/命名空间";
    case 5: return "类";
    case 6: return "方法";
    case 7: case 8: return "属性/字段";
    case 9: return "构造函数";
    case 10: return "枚举";
    case 11: return "接口";
    case 12: return "函数";
    case 13: return "变量";
    case 14: return "常量";
    case 23: return "结构体";
    case 26: return "类型参数";
    default: return "符号";
  }
}

std::vector<paletteItem> symbolRows(const std::vector<lsp::SymbolInformation>& symbols, std::string_view root) {
  const std::string r = sys::CleanPath(root);
  std::vector<paletteItem> rows;
  rows.reserve(symbols.size());
  for (const lsp::SymbolInformation& s : symbols) {
    const std::string& uri = s.Location.URI.empty() ? s.TargetURI : s.Location.URI;
    std::string path = lsp::URIToPath(uri);
    if (path.empty()) continue;
    std::string cleaned;
    if (!isClean(path)) cleaned = sys::CleanPath(path);
    const auto rel = relativeTo(r, cleaned.empty() ? std::string_view(path) : std::string_view(cleaned));
    if (!rel) continue;  // the Go installation, the module cache
    paletteItem& it = rows.emplace_back();
    it.Kind = 1;
    it.Line = s.Location.Range.Start.Line + 1;
    it.Label.append(kindName(s.Kind)).append(" · ").append(*rel);
    it.Hint.append(*rel).append(" ").append(s.ContainerName);
    it.Path = std::move(path);
    it.Text = s.Name;
  }
  return rows;
}

void App::OpenSymbols() {
  pal = paletteState{};
  pal.open = true;
  pal.symbol = true;
  pal.waiting = true;
  pal.gen = 1;
  searchSymbols("", pal.gen);
  refresh();
}

void App::scheduleSymbols(const std::string& query) {
  const int64_t gen = ++pal.gen;
  pal.waiting = true;
  // Only the newest query's timer starts a search: typing on within 180 ms asks nothing.
  after(kSymbolsDelay, [this, query, gen] {
    if (pal.open && pal.symbol && pal.gen == gen) searchSymbols(query, gen);
  });
}

void App::searchSymbols(const std::string& query, int64_t gen) {
  std::vector<std::pair<std::string, std::shared_ptr<lsp::Client>>> clients(lsps.begin(), lsps.end());
  if (clients.empty() || root.empty()) {
    if (pal.gen == gen) pal.waiting = false;
    refresh();
    return;
  }
  // A server that fails costs only its own rows: the others' are still shown.
  Go([this, clients = std::move(clients), root = root, query, gen] {
    std::vector<lsp::SymbolInformation> all;
    for (const auto& [id, c] : clients) {
      auto found = c->WorkspaceSymbols(lsp::Context::WithTimeout(kSymbolsLimit), query);
      if (!found) {
        Logf("symbols: %s 失败: %v", id, found.error());
        continue;
      }
      all.insert(all.end(), std::make_move_iterator(found->begin()), std::make_move_iterator(found->end()));
    }
    post([this, gen, rows = symbolRows(all, root)]() mutable { takeSymbols(gen, std::move(rows)); });
  });
}

}  // namespace kestrava::app
