/*
 * Keeps one secret in the desktop's Secret Service through libsecret's blocking calls. Read, Write
 * and Remove take the same path: fail early when no session bus is found, build the attribute
 * table, make one call, and turn a GError into an Error. Nothing is cached between calls; the
 * object holds only the two names that identify the item.
 */
#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>

#include "base/format.h"
#include "sys/path.h"
#include "sys/secret_store.h"

namespace kestrava::sys {

namespace {

// The item's attributes. No schema is given, so no schema attribute is added: the item is
// exactly {application, name}, the same item other clients such as secret-tool address.
struct Attributes {
  // Borrows its keys and values, as g_hash_table_new sets no destroy functions: app and name must
  // outlive the table.
  GHashTable* table;
  Attributes(const std::string& app, const std::string& name)
      : table(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table, const_cast<char*>("application"), const_cast<char*>(app.c_str()));
    g_hash_table_insert(table, const_cast<char*>("name"), const_cast<char*>(name.c_str()));
  }
  ~Attributes() { g_hash_table_unref(table); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
};

// GLib would otherwise try to autolaunch a bus (dbus-launch) when none is configured.
bool haveSessionBus() {
  const char* addr = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // An address set to an empty text counts as unset, and the search goes on to the socket in the
  // runtime folder.
  if (addr && addr[0] != '\0') return true;
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (!run || run[0] == '\0') return false;
  struct stat st;
  return stat(JoinPath(run, "bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Takes ownership of err and frees it once its message is copied into the Error; a null err reads
// as "failed".
Error gError(std::string_view op, GError* err) {
  Error e = Errorf("secret service: %s: %s", op, err && err->message ? err->message : "failed");
  if (err) g_error_free(err);
  return e;
}

class ServiceSecretStore final : public SecretStore {
 public:
  ServiceSecretStore(std::string application, std::string name)
      : app_(std::move(application)), name_(std::move(name)) {}

  Result<std::string> Read() override {
    if (!haveSessionBus()) return Fail(noBus());
    GError* err = nullptr;
    Attributes a(app_, name_);
    gchar* pw = secret_password_lookupv_sync(nullptr, a.table, nullptr, &err);
    // A null password without an error means that no item matches, so err alone decides failure
    // and null becomes the empty text.
    if (err) return Fail(gError("lookup", err));
    std::string out = pw ? pw : "";
    if (pw) secret_password_free(pw);
    return out;
  }

  Result<void> Write(std::string_view secret) override {
    if (!haveSessionBus()) return Fail(noBus());
    // libsecret wants NUL-terminated text, which a string_view does not promise.
    std::string s(secret);
    std::string label = app_ + " " + name_;
    GError* err = nullptr;
    Attributes a(app_, name_);
    // An item with equal attributes is replaced; the label is only what keyring programs display.
    secret_password_storev_sync(nullptr, a.table, SECRET_COLLECTION_DEFAULT, label.c_str(), s.c_str(),
                                nullptr, &err);
    if (err) return Fail(gError("store", err));
    return Ok();
  }

  Result<void> Remove() override {
    if (!haveSessionBus()) return Fail(noBus());
    GError* err = nullptr;
    Attributes a(app_, name_);
    secret_password_clearv_sync(nullptr, a.table, nullptr, &err);
    // The call returns false when nothing matched but leaves err null, so testing err lets the
    // removal of an absent secret succeed.
    if (err) return Fail(gError("clear", err));
    return Ok();
  }

 private:
  static Error noBus() { return Error("secret service: no session bus"); }

  std::string app_, name_;
};

}  // namespace

std::unique_ptr<SecretStore> NewServiceSecretStore(std::string application, std::string name) {
  return std::make_unique<ServiceSecretStore>(std::move(application), std::move(name));
}

}  // namespace kestrava::sys
