#pragma once
// Per-user storage of one secret under a fixed name. Secrets never appear in an error text
// or a log line. Each store may be used from any thread, one call at a time.
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kestrava::sys {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The stored secret, or an empty text when none is stored.
  virtual Result<std::string> Read() = 0;
  // Stores the secret, replacing an earlier one.
  virtual Result<void> Write(std::string_view secret) = 0;
  // Removes the secret; removing what is not there succeeds.
  virtual Result<void> Remove() = 0;
};

// The Secret Service (through libsecret), items with the attributes application and name.
// Without a session bus every call fails at once, so nothing starts a bus on its own.
std::unique_ptr<SecretStore> NewServiceSecretStore(std::string application, std::string name);

// A file of its own, mode 0600, holding only the secret. An empty path fails every call.
std::unique_ptr<SecretStore> NewFileSecretStore(std::string path);

// The Secret Service when it answers; otherwise the secret goes to the file at fallbackPath,
// with one log line per process that names the file. A secret written to the service removes
// the file, so a file that exists holds the newest secret and is read first.
std::unique_ptr<SecretStore> NewSecretStore(std::string application, std::string name,
                                            std::string fallbackPath);

// The same over any primary store.
std::unique_ptr<SecretStore> NewFallbackSecretStore(std::unique_ptr<SecretStore> primary,
                                                    std::string fallbackPath);

}  // namespace kestrava::sys
