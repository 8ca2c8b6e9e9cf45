// Replacing a file that other programs read while this one writes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrane::platform {

// Writes the bytes to `temporary` (created or truncated, flushed to the
// disk), then renames it over `path` in one step, so that a reader finds
// the old contents or the new ones, never a mix. Paths are UTF-8. A file
// already at `path` keeps its permissions. Windows refuses the rename while
// another program has `path` open without sharing its deletion, as Qt and
// most programs open files; that is tried again for up to `patience_ms`.
// Callers that may run at once must hold a lock: `temporary` is theirs
// alone while they do. Returns the operating system's reason on failure,
// with `temporary` removed.
std::optional<std::string> replace_file(const std::string& path, std::string_view bytes, const std::string& temporary,
                                        int patience_ms = 5000);

}  // namespace veltrane::platform
