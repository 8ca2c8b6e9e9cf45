#include "regular_file.h"

#include "windows_text.h"

#include <algorithm>

namespace veltrane::platform {

namespace {

bool missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

// A pipe, a console or another device behind a path is refused: only a
// disk file is read.
RegularFile::RegularFile(const std::string& path) {
    const std::wstring wide = to_wide(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        problem_ = missing(error) ? Problem::Missing : Problem::Failed;
        error_ = last_error_text(error);
        return;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        problem_ = Problem::NotAFile;
        return;
    }
    const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        problem_ = missing(error) ? Problem::Missing : Problem::Failed;
        error_ = last_error_text(error);
        return;
    }
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        problem_ = Problem::NotAFile;
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

RegularFile::~RegularFile() {
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::uint64_t RegularFile::size() const {
    LARGE_INTEGER size{};
    if (handle_ == -1 || !::GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &size)) return 0;
    return std::uint64_t(size.QuadPart);
}

std::string RegularFile::read_at(std::uint64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (handle_ != -1 && got < count) {
        OVERLAPPED at{};
        const std::uint64_t position = offset + got;
        at.Offset = DWORD(position & 0xFFFFFFFFu);
        at.OffsetHigh = DWORD(position >> 32);
        const DWORD wanted = DWORD(std::min<std::size_t>(count - got, 1u << 30));
        DWORD read = 0;
        if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), bytes.data() + got, wanted, &read, &at)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF) break;
            error_ = last_error_text(error);
            return {};
        }
        if (read == 0) break;
        got += read;
    }
    bytes.resize(got);
    return bytes;
}

}  // namespace veltrane::platform
