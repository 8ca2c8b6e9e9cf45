// Folder changes of the setup, whose failures carry the system's reason.
#pragma once

#include <QString>

#include <filesystem>

namespace veltrane {

std::filesystem::path filesystem_path(const QString& path);

// Creates the folder with its parents, or VeltraneError.
void make_folder(const QString& path);
// Removes `to` with its contents when it exists, then moves `from` onto its
// place, or VeltraneError.
void replace_folder(const QString& from, const QString& to);

}  // namespace veltrane
