// Windows half of files.h. No <thread> or <memory> here: through mingw's
// pthread.h they would include this folder's process.h for the C runtime's.
#include "files.h"
#include "windows_text.h"

namespace veltrane::platform {

namespace {

// The bytes in the file, on the disk; the error code when they are not.
DWORD write_flushed(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() < (1u << 30) ? DWORD(bytes.size()) : DWORD(1u << 30);
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return ::GetLastError();
        bytes.remove_prefix(written);
    }
    return ::FlushFileBuffers(file) ? ERROR_SUCCESS : ::GetLastError();
}

// Errors of a rename over a file that another program holds open.
bool held_open(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

}  // namespace

std::optional<std::string> replace_file(const std::string& path, std::string_view bytes, const std::string& temporary,
                                        int patience_ms) {
    const std::wstring target = to_wide(path), draft = to_wide(temporary);
    const HANDLE file = ::CreateFileW(draft.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_error_text(::GetLastError());
    DWORD error = write_flushed(file, bytes);
    ::CloseHandle(file);
    const ULONGLONG give_up = ::GetTickCount64() + ULONGLONG(patience_ms);
    while (error == ERROR_SUCCESS &&
           !::MoveFileExW(draft.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = ::GetLastError();
        if (!held_open(error) || ::GetTickCount64() >= give_up) break;
        error = ERROR_SUCCESS;
        ::Sleep(20);
    }
    if (error == ERROR_SUCCESS) return std::nullopt;
    ::DeleteFileW(draft.c_str());
    return last_error_text(error);
}

}  // namespace veltrane::platform
