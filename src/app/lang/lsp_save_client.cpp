// The save path's view of a language-server client.
#include "app/app.h"
#include "lsp/client.h"

namespace kestrava::app {
namespace {

// Lets the save path ask a language server for edits without depending on the client's own
// interface. Each request turns its deadline into a context and passes the client's result on
// unchanged.
lsp::Context until(TimePoint deadline) {
  lsp::Context ctx;
  ctx.Deadline = deadline;
  return ctx;
}

class clientSaver final : public saveClient {
 public:
  explicit clientSaver(std::shared_ptr<lsp::Client> c) : c_(std::move(c)) {}
  Result<std::vector<lsp::TextEdit>> organizeImports(const std::string& uri, TimePoint deadline) override {
    return c_->OrganizeImports(until(deadline), uri);
  }
  Result<std::vector<lsp::TextEdit>> format(const std::string& uri, lsp::FormattingOptions o,
                                            TimePoint deadline) override {
    return c_->Format(until(deadline), uri, o.TabSize, o.InsertSpaces);
  }

 private:
  std::shared_ptr<lsp::Client> c_;
};

}  // namespace

// Without a client there is no saver either, so callers must test the result for null.
std::shared_ptr<saveClient> saveClientOf(std::shared_ptr<lsp::Client> c) {
  return c ? std::make_shared<clientSaver>(std::move(c)) : nullptr;
}

}  // namespace kestrava::app
