/*
 * Moves paths to the desktop trash one by one through gio, stopping at the first failure and
 * leaving earlier ones in the trash.
 */
#include "sys/trash.h"

#include <memory>

#include <gio/gio.h>

#include "base/format.h"

namespace kestrava::sys {

std::expected<void, trashFailure> MoveToTrash(const std::vector<std::string>& paths) {
  for (size_t i = 0; i < paths.size(); i++) {
    std::unique_ptr<GFile, decltype(&g_object_unref)> f(g_file_new_for_path(paths[i].c_str()), &g_object_unref);
    GError* err = nullptr;
    if (g_file_trash(f.get(), nullptr, &err)) continue;
    const std::string why = err ? err->message : paths[i];
    if (err) g_error_free(err);
    // The index doubles as the count: failing at 2 means that 0 and 1 went.
    return std::unexpected(trashFailure{Error(Sprintf("移到回收站失败：%s", why)), i});
  }
  return {};
}

}  // namespace kestrava::sys
