// Any bytes as a server's output: frames are read until the stream fails; every body that
// decodes as a message writes out and reads back as the same message; bodies, params and
// results go through every record decoder; and the validating reader accepts exactly the
// JSON texts nlohmann accepts (for valid UTF-8 without deep nesting or NUL bytes).
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "common/fuzz_input.h"
#include "lsp/message.h"
#include "lsp/protocol.h"
#include "lsp/rpc.h"

namespace kestrava::fuzz {
namespace {

using namespace lsp;

void decodeRecords(std::string_view text) {
  if (auto h = Decode<Hover>(text)) (void)h->Text();
  if (auto l = Decode<CompletionList>(text)) {
    for (const auto& it : l->Items) (void)it.DocumentationText();
  }
  (void)Decode<std::vector<CompletionItem>>(text);
  for (const auto& it : DecodeCompletionItems(text)) (void)it.DocumentationText();
  (void)Decode<std::vector<Location>>(text);
  (void)Decode<LocationLink>(text);
  if (auto w = Decode<WorkspaceEdit>(text)) (void)w->ByFile();
  if (auto a = Decode<std::vector<CodeAction>>(text)) {
    for (const auto& x : *a) FUZZ_CHECK(validJSON(x.Raw));
  }
  if (auto h = Decode<std::vector<InlayHint>>(text)) {
    for (const auto& x : *h) (void)x.Label.Text();
  }
  (void)Decode<std::vector<DocumentSymbol>>(text);
  (void)Decode<std::vector<SymbolInformation>>(text);
  (void)Decode<PublishDiagnosticsParams>(text);
  (void)Decode<InitializeResult>(text);
  (void)configSections(text);
}

// A \u escape of a surrogate: nlohmann refuses an unpaired one, we read it as U+FFFD.
bool surrogateEscape(std::string_view s) {
  for (size_t i = s.find("\\u"); i != s.npos && i + 3 < s.size(); i = s.find("\\u", i + 1)) {
    char a = s[i + 2], b = s[i + 3];
    if ((a == 'd' || a == 'D') && std::string_view("89abcdefABCDEF").find(b) != std::string_view::npos) return true;
  }
  return false;
}

bool shallow(std::string_view s) {
  int open = 0;
  for (char c : s) open += c == '[' || c == '{';
  return open < 100;
}

void checkAgainstNlohmann(std::string_view s) {
  // nlohmann skips a byte order mark and stops at a NUL byte (neither is JSON), and refuses
  // unpaired surrogate escapes, which JSON's grammar allows.
  if (!utf8::Valid(s) || !shallow(s) || s.starts_with("\xEF\xBB\xBF") || s.find('\0') != s.npos ||
      surrogateEscape(s)) {
    return;
  }
  bool theirs = nlohmann::json::accept(s);
  FUZZ_CHECK(validJSON(s) == theirs);
}

void oneBody(const std::string& body) {
  checkAgainstNlohmann(body);
  decodeRecords(body);
  auto m = decodeMessage(body);
  if (!m) return;
  auto again = encodeMessage(*m);
  FUZZ_CHECK(again.has_value());
  auto back = decodeMessage(*again);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(back->ID == m->ID && back->Method == m->Method && back->Params == m->Params &&
             back->Result == m->Result && back->Error.has_value() == m->Error.has_value());
  if (!m->Params.empty()) decodeRecords(m->Params);
  if (!m->Result.empty()) decodeRecords(m->Result);
}

}  // namespace
}  // namespace kestrava::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrava;
  std::string_view s(reinterpret_cast<const char*>(data), size);
  auto in = lsp::BytesReader(s);
  lsp::bufReader br(*in);
  // A stream that is not framed is still a body of its own.
  fuzz::oneBody(std::string(s));
  for (int frames = 0; frames < 64; ++frames) {
    auto body = lsp::readFrame(br);
    if (!body) break;
    fuzz::oneBody(*body);
  }
  return 0;
}
