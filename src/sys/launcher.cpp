/*
 * Hands a path to the desktop as a file URI, either to gio's default handler or, over D-Bus, to
 * the file manager. Revealing falls back to opening the parent folder, so it fails only when both
 * routes do, with both reasons in its text.
 */
#include "sys/launcher.h"

#include <filesystem>
#include <memory>

#include <gio/gio.h>

namespace kestrava::sys {
namespace {

constexpr int ShowItemsTimeoutMs = 2000;

struct GFree {
  void operator()(char* p) const { g_free(p); }
};
struct GUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};

std::string fileUri(const std::string& path) {
  std::unique_ptr<GFile, GUnref> f(g_file_new_for_path(path.c_str()));
  std::unique_ptr<char, GFree> uri(g_file_get_uri(f.get()));
  return uri ? uri.get() : std::string();
}

// Takes ownership of e: its message is copied before the free, so callers must not use e
// afterwards.
Error takeError(GError* e, const std::string& context) {
  std::string text = context + (e ? e->message : "unknown error");
  if (e) g_error_free(e);
  return Error(std::move(text));
}

// The file manager of the session bus shows the item; fails when none answers in time.
Result<void> showItems(const std::string& uri) {
  GError* err = nullptr;
  std::unique_ptr<GDBusConnection, GUnref> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err));
  if (!bus) return std::unexpected(takeError(err, "no session bus: "));
  // The ^as in the format string reads up to the null entry, so it must stay last.
  const char* uris[] = {uri.c_str(), nullptr};
  // The call consumes the floating argument variant, leaving only the reply to unref.
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, ShowItemsTimeoutMs, nullptr, &err);
  if (!reply) return std::unexpected(takeError(err, "the file manager did not answer: "));
  g_variant_unref(reply);
  return Ok();
}

}  // namespace

Result<void> OpenWithDefaultApp(const std::string& path) {
  const std::string uri = fileUri(path);
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err))
    return std::unexpected(takeError(err, ""));
  return Ok();
}

Result<void> RevealInFileManager(const std::string& path) {
  // A bare "a.go" has an empty parent_path; made absolute in /w it gives "/w/a.go" and the folder
  // "/w".
  const std::string abs = std::filesystem::absolute(path).lexically_normal().string();
  Result<void> shown = showItems(fileUri(abs));
  if (shown) return Ok();
  Result<void> opened = OpenWithDefaultApp(std::filesystem::path(abs).parent_path().string());
  if (opened) return Ok();
  return Fail(shown.error().Text() + "; opening the folder failed: " + opened.error().Text());
}

}  // namespace kestrava::sys
