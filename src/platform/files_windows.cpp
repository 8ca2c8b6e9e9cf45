#include "files.h"
#include "windows_text.h"

#include <vector>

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

bool missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

struct Removal {
    std::optional<std::string> failure;
    void failed(const std::wstring& path, DWORD error) {
        if (!failure) failure = to_utf8(path) + ": " + last_error_text(error);
    }
};

// One entry, known by its attributes: a reparse point (a symbolic link or a
// junction, to a file or a folder) goes as the link it is.
void remove_entry(const std::wstring& path, DWORD attributes, Removal& removal) {
    if (attributes & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    if (folder && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW found;
        const HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (!missing(error)) removal.failed(path, error);
        } else {
            std::vector<std::pair<std::wstring, DWORD>> entries;
            do {
                const std::wstring name = found.cFileName;
                if (name != L"." && name != L"..") entries.emplace_back(path + L"\\" + name, found.dwFileAttributes);
            } while (::FindNextFileW(search, &found));
            ::FindClose(search);
            for (const auto& [inner, inner_attributes] : entries) remove_entry(inner, inner_attributes, removal);
        }
    }
    if (folder ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str())) return;
    const DWORD error = ::GetLastError();
    if (!missing(error)) removal.failed(path, error);
}

}  // namespace

std::optional<std::string> replace_file(const std::string& path, std::string_view bytes, const std::string& temporary, FileAccess,
                                        int patience_ms) {
    // The user's own folders already keep others out; a new file takes their permissions.
    const std::wstring target = to_wide(path), draft = to_wide(temporary);
    const HANDLE file =
        ::CreateFileW(draft.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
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

std::optional<std::string> remove_tree(const std::string& path) {
    const std::wstring wide = to_wide(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        return missing(error) ? std::nullopt : std::optional(path + ": " + last_error_text(error));
    }
    Removal removal;
    remove_entry(wide, attributes, removal);
    return removal.failure;
}

bool is_link(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(to_wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace veltrane::platform
