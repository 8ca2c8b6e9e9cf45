// UTF-8 / UTF-16 / code page conversions and other small helpers for the
// Windows half.
#pragma once

#include <windows.h>

#include <string>

namespace veltrane::platform {

inline std::wstring to_wide(const std::string& text) {
    if (text.empty()) return {};
    int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

inline std::string to_utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(std::size_t(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text.data(), length, nullptr, nullptr);
    return text;
}

inline std::string code_page_to_utf8(const std::string& bytes, UINT code_page) {
    if (bytes.empty()) return {};
    int length = ::MultiByteToWideChar(code_page, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    ::MultiByteToWideChar(code_page, 0, bytes.data(), int(bytes.size()), wide.data(), length);
    return to_utf8(wide);
}

inline std::string last_error_text(DWORD error) {
    wchar_t* buffer = nullptr;
    DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer ? buffer : L"", length);
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return to_utf8(text) + " (error " + std::to_string(error) + ")";
}

// A program in the Windows system folder, e.g. L"cmd.exe".
inline std::wstring system_program(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, length) + L"\\" + name;
}

}  // namespace veltrane::platform
