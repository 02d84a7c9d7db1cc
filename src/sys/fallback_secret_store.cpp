/*
 * Keeps a secret in a service when that works and in a file when it does not. A write leaves the
 * file empty or holding the newest secret, and a read relies on that by asking the file first.
 */
#include <atomic>

#include "base/log.h"
#include "sys/secret_store.h"

namespace kestrava::sys {

namespace {

// Shared by all stores in the process, so the notice is logged once in total.
std::atomic<bool> fallbackLogged{false};

class FallbackSecretStore final : public SecretStore {
 public:
  FallbackSecretStore(std::unique_ptr<SecretStore> service, std::unique_ptr<SecretStore> file,
                      std::string filePath)
      : service_(std::move(service)), file_(std::move(file)), filePath_(std::move(filePath)) {}

  Result<std::string> Read() override {
    // A secret in the file means that the service refused the last write and may still hold an
    // older one.
    if (auto f = file_->Read(); f && !f->empty()) return f;
    auto s = service_->Read();
    if (!s) return std::string();  // no service: nothing is stored there
    return s;
  }

  Result<void> Write(std::string_view secret) override {
    auto s = service_->Write(secret);
    // A copy left in the file would hide the new secret from Read, so a failed removal fails the
    // write.
    if (s) return file_->Remove();
    if (!fallbackLogged.exchange(true)) {
      Logf("密钥服务不可用（%v），密钥改存于文件 %s", s.error(), filePath_);
    }
    return file_->Write(secret);
  }

  Result<void> Remove() override {
    // Without a service nothing can be stored there; the file is what counts then.
    (void)service_->Remove();
    return file_->Remove();
  }

 private:
  std::unique_ptr<SecretStore> service_, file_;
  std::string filePath_;
};

}  // namespace

std::unique_ptr<SecretStore> NewFallbackSecretStore(std::unique_ptr<SecretStore> primary,
                                                    std::string fallbackPath) {
  // Must come before the next line, which moves fallbackPath away.
  auto file = NewFileSecretStore(fallbackPath);
  return std::make_unique<FallbackSecretStore>(std::move(primary), std::move(file), std::move(fallbackPath));
}

std::unique_ptr<SecretStore> NewSecretStore(std::string application, std::string name,
                                            std::string fallbackPath) {
  return NewFallbackSecretStore(NewServiceSecretStore(std::move(application), std::move(name)),
                                std::move(fallbackPath));
}

}  // namespace kestrava::sys
