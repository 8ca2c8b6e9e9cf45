#include "processes.h"
#include "system.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace veltrane::platform {

std::string processor_architecture() {
    utsname names{};
    return ::uname(&names) == 0 ? names.machine : "";
}

std::optional<std::uint64_t> free_bytes(const std::string& path) {
    struct statvfs volume {};
    if (::statvfs(path.c_str(), &volume) != 0) return std::nullopt;
    return std::uint64_t(volume.f_bavail) * volume.f_frsize;
}

bool standard_error_is_terminal() { return ::isatty(2) == 1; }

void open_windows_features() { throw StartError("Windows Features is only available on Windows"); }

}  // namespace veltrane::platform
