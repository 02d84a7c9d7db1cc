#pragma once
// settings.json in the configuration folder, and the API key beside it in the secret store.
// UI thread only (start-up runs before the application loop).
#include <memory>
#include <string>

#include "settings/settings.h"
#include "sys/secret_store.h"

namespace kestrava::settings {

// "settings.json" in the configuration folder; empty without one.
std::string settingsPath();

// The record for start-up. A missing or unreadable file gives the defaults silently; an
// undecodable one gives the defaults with a log line and is kept as settings.json.bad by the
// next save. A key still found in the file moves to the secret store, and the file is saved
// again at once; an empty key is taken from the store.
settings loadSettings();

// Stores the key in the secret store (an empty key removes it) and writes the record whole,
// with the key empty, so that a failure leaves the old file as it was. Failures are logged.
void saveSettings(const settings& s);

// Where the key is kept: by default the Secret Service, or the file "api-key" (mode 0600) in
// the configuration folder when no service answers. Tests put in their own; null restores
// the default.
void SetKeyStore(std::shared_ptr<sys::SecretStore> store);

}  // namespace kestrava::settings
