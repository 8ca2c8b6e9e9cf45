// This process's environment as "NAME=value" UTF-8 entries, for the
// programs the platform tests start.
#pragma once

#include <string>
#include <vector>

#ifdef _WIN32
#include "windows_text.h"

#include <cwchar>
#else
#include <unistd.h>
#endif

inline std::vector<std::string> host_environment() {
    std::vector<std::string> entries;
#ifdef _WIN32
    wchar_t* block = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1)
        entries.push_back(veltrane::platform::to_utf8(entry));
    ::FreeEnvironmentStringsW(block);
#else
    for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
#endif
    return entries;
}
