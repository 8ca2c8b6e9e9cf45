// Replacing and removing files that other programs may read, or that links
// may point away from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrane::platform {

// Who may read a replaced file.
enum class FileAccess {
    Private,  // only this user: a file of this program's own (0600 on POSIX)
    Kept,     // a regular file already there keeps its permissions; else the usual ones for a new file
};

// Writes the bytes to `temporary` (created or truncated, flushed to the
// disk), then renames it over `path` in one step, so that a reader finds
// the old contents or the new ones, never a mix. Paths are UTF-8. A link at
// `path` is itself replaced, never followed. Windows refuses the rename
// while another program has `path` open without sharing its deletion, as Qt
// and most programs open files; that is tried again for up to
// `patience_ms`. Callers that may run at once must hold a lock: `temporary`
// is theirs alone while they do. Returns the operating system's reason on
// failure, with `temporary` removed.
std::optional<std::string> replace_file(const std::string& path, std::string_view bytes, const std::string& temporary,
                                        FileAccess access, int patience_ms = 5000);

// Removes `path` and, when it is a folder, everything in it. A link
// anywhere, `path` itself included (a symbolic link, or on Windows any
// reparse point such as a junction), is removed as a link and never
// followed, so nothing outside the folder is touched. A missing `path` is
// no failure. Goes on past what cannot be removed and returns the first
// reason, naming the entry.
std::optional<std::string> remove_tree(const std::string& path);

// Whether `path` is a link itself (a symbolic link, or on Windows any
// reparse point), whatever it points to, dangling included.
bool is_link(const std::string& path);

}  // namespace veltrane::platform
