#include "private_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace veltrane::platform {

bool is_private_file(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    return status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string user_runtime_folder() {
    const std::string folder = "/run/user/" + std::to_string(::getuid());
    struct stat status {};
    return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) ? folder : std::string();
}

}  // namespace veltrane::platform
