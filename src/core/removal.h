// Removing a folder of the program's own, or a user's that it was asked to
// remove, without reaching outside it.
#pragma once

#include <QString>

#include <optional>

namespace veltrane {

// Removes the folder and everything in it; a link, the folder itself
// included, goes as a link and is never followed. Nothing there is no
// failure. Returns the system's reason, naming the entry, for the first
// entry that could not be removed.
std::optional<QString> remove_folder(const QString& path);

// Removes every link in the folder and below, as links, so that a tool
// that follows links while it removes the folder reaches nothing outside.
// Returns the first reason a link could not be removed.
std::optional<QString> remove_links_in(const QString& folder);

// Whether the path is a link itself (a symbolic link, or on Windows a
// junction), dangling or not.
bool is_link(const QString& path);

// The bytes of the regular files in the folder and below, never through a
// link; 0 for a link.
qint64 bytes_in(const QString& folder);

}  // namespace veltrane
