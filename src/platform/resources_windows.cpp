// Windows half of resources.h.
#include "resources.h"
#include "windows_text.h"

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <map>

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

std::optional<ProcessUsage> usage_of_id(DWORD pid) {
    // PROCESS_VM_READ because GetProcessMemoryInfo asks for it; SYNCHRONIZE
    // to tell an exited process that a handle elsewhere still keeps.
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, pid);
    if (!process) return std::nullopt;
    const auto usage = usage_of(process);
    ::CloseHandle(process);
    return usage;
}

// Each process's children by the parent id the system kept from its start;
// empty when no snapshot can be taken. A parent may have ended since and
// its id been given to another process.
std::multimap<DWORD, DWORD> children_by_parent() {
    std::multimap<DWORD, DWORD> children;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return children;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID != entry.th32ParentProcessID) children.emplace(entry.th32ParentProcessID, entry.th32ProcessID);
    ::CloseHandle(snapshot);
    return children;
}

}  // namespace

std::optional<MemoryStatus> memory_status() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status)) return std::nullopt;
    return MemoryStatus{status.ullTotalPhys, status.ullAvailPhys};
}

// Kernel time includes the idle time; both in 100 ns.
std::optional<ProcessorTimes> processor_times() {
    FILETIME idle{}, kernel{}, user{};
    if (!::GetSystemTimes(&idle, &kernel, &user)) return std::nullopt;
    const std::uint64_t total = value_of(kernel) + value_of(user);
    const std::uint64_t spent_idle = std::min(value_of(idle), total);
    return ProcessorTimes{(total - spent_idle) * 100, total * 100};
}

std::optional<ProcessUsage> process_usage(long long pid) {
    if (pid <= 0 || pid > 0xFFFFFFFFLL) return std::nullopt;
    return usage_of_id(DWORD(pid));
}

// The start time is the process's creation time, in 100 ns since 1601.
std::optional<std::uint64_t> running_time_ns(std::uint64_t start_time) {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const std::uint64_t current = value_of(now);
    if (start_time == 0 || start_time > current) return std::nullopt;
    return (current - start_time) * 100;
}

std::vector<std::optional<ProcessUsage>> process_tree_usage(const std::vector<long long>& pids) {
    if (pids.empty()) return {};  // the whole table is read for nothing otherwise
    const std::multimap<DWORD, DWORD> children = children_by_parent();
    std::vector<std::optional<ProcessUsage>> usages;
    for (const long long pid : pids) {
        auto usage = process_usage(pid);
        if (usage) {
            // Breadth first. A "child" created before its parent is not its
            // child: it names an earlier owner of the parent's id. No more
            // members than the snapshot has, so that no odd reading cycles.
            std::vector<std::pair<DWORD, std::uint64_t>> family{{DWORD(pid), usage->start_time}};
            for (std::size_t next = 0; next < family.size() && family.size() <= children.size(); ++next) {
                const auto [parent, parent_created] = family[next];
                for (auto [child, end] = children.equal_range(parent); child != end; ++child) {
                    const auto member = child->second == DWORD(pid) ? std::nullopt : usage_of_id(child->second);
                    if (!member || member->start_time < parent_created) continue;
                    usage->cpu_time_ns += member->cpu_time_ns;
                    usage->resident_bytes += member->resident_bytes;
                    family.emplace_back(child->second, member->start_time);
                }
            }
        }
        usages.push_back(std::move(usage));
    }
    return usages;
}

}  // namespace veltrane::platform
