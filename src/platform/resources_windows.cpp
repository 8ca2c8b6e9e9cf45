// Windows half of resources.h.
#include "resources.h"
#include "windows_text.h"

#include <windows.h>
#include <psapi.h>

namespace veltrane::platform {
namespace {

std::uint64_t value_of(const FILETIME& time) { return std::uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime; }

std::string program_file_name(HANDLE process) {
    std::wstring path(32768, L'\0');
    DWORD length = DWORD(path.size());
    if (!::QueryFullProcessImageNameW(process, 0, path.data(), &length)) return {};
    path.resize(length);
    return to_utf8(path.substr(path.find_last_of(L"\\/") + 1));
}

std::optional<ProcessUsage> usage_of(HANDLE process) {
    if (::WaitForSingleObject(process, 0) != WAIT_TIMEOUT) return std::nullopt;
    FILETIME created{}, exited{}, kernel{}, user{};
    PROCESS_MEMORY_COUNTERS memory{};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user) ||
        !::GetProcessMemoryInfo(process, &memory, sizeof memory))
        return std::nullopt;
    // FILETIME counts 100 ns.
    return ProcessUsage{value_of(created), (value_of(kernel) + value_of(user)) * 100, memory.WorkingSetSize,
                        program_file_name(process)};
}

}  // namespace

std::optional<MemoryStatus> memory_status() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status)) return std::nullopt;
    return MemoryStatus{status.ullTotalPhys, status.ullAvailPhys};
}

std::optional<ProcessUsage> process_usage(long long pid) {
    if (pid <= 0 || pid > 0xFFFFFFFFLL) return std::nullopt;
    // PROCESS_VM_READ because GetProcessMemoryInfo asks for it; SYNCHRONIZE
    // to tell an exited process that a handle elsewhere still keeps.
    const HANDLE process =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process) return std::nullopt;
    const auto usage = usage_of(process);
    ::CloseHandle(process);
    return usage;
}

}  // namespace veltrane::platform
