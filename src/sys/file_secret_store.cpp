/*
 * Keeps one secret as the whole content of a file, behind the interface that NewFileSecretStore
 * returns. A missing file counts as no secret, so reading before the first write gives an empty
 * string and removing twice succeeds. Writes create the folder when needed and replace the file in
 * one step.
 */
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/format.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/secret_store.h"

namespace kestrava::sys {

namespace {

class FileSecretStore final : public SecretStore {
 public:
  explicit FileSecretStore(std::string path) : path_(std::move(path)) {}

  // Without a path nothing can be stored, so reading and removing find nothing.
  Result<std::string> Read() override {
    if (path_.empty()) return std::string();
    if (access(path_.c_str(), F_OK) != 0 && errno == ENOENT) return std::string();
    return ReadFile(path_);
  }

  Result<void> Write(std::string_view secret) override {
    if (path_.empty()) return Fail("no folder for the secret file");
    if (auto r = MakeDirs(DirName(path_), 0700); !r) return r;
    // forceMode also narrows a file that already exists with wider permissions to 0600.
    return WriteFileAtomic(path_, secret, {.newMode = 0600, .forceMode = true});
  }

  Result<void> Remove() override {
    if (path_.empty()) return Ok();
    if (unlink(path_.c_str()) != 0 && errno != ENOENT) {
      return Fail(Errorf("remove %s: %s", path_, std::generic_category().message(errno)));
    }
    return Ok();
  }

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<SecretStore> NewFileSecretStore(std::string path) {
  return std::make_unique<FileSecretStore>(std::move(path));
}

}  // namespace kestrava::sys
