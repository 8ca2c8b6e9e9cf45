// Files that another program of this user leaves for us to read, which only
// this user may have written: a file whose contents grant access, such as
// the emulator's discovery file with its control-service token.
#pragma once

#include <string>

namespace veltrane::platform {

// Whether `path` (UTF-8) is a regular file, not a link, owned by this
// process's user and writable by no one else. On Windows always true for a
// regular file: the folders it is used in, under the user's local
// application data, are the user's alone by their permissions.
bool is_private_file(const std::string& path);

// The folder the system keeps for this user's runtime files while the user
// is logged in (/run/user/UID) when it exists; empty where there is none,
// as on Windows.
std::string user_runtime_folder();

}  // namespace veltrane::platform
