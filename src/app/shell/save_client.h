#pragma once
// What saving asks of a document's language server: the two requests of the format pass
// before a save, both bound by one deadline. The language-server client implements it.
// Thread contract: called from the format pass's background task; any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "lsp/protocol.h"

namespace kestrava::app {

class saveClient {
 public:
  virtual ~saveClient() = default;
  // The edits that organise the document's imports, or the request's error.
  virtual Result<std::vector<lsp::TextEdit>> organizeImports(const std::string& uri, TimePoint deadline) = 0;
  // The edits that format the document, or the request's error.
  virtual Result<std::vector<lsp::TextEdit>> format(const std::string& uri, lsp::FormattingOptions options,
                                                    TimePoint deadline) = 0;
};

// What the format pass takes on the UI thread when the save starts.
struct formatJob {
  std::shared_ptr<saveClient> client;
  std::string uri;
  std::string path;  // the document is looked up again by it for every step
  uint64_t version = 0;  // the buffer version the requests are made for
  lsp::FormattingOptions options;
  bool organizeImports = false;
  bool format = false;
};

}  // namespace kestrava::app
