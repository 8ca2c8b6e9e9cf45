#include "private_files.h"

#include "windows_text.h"

namespace veltrane::platform {

bool is_private_file(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(to_wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

std::string user_runtime_folder() { return {}; }

}  // namespace veltrane::platform
