// POSIX half of resources.h, read from Linux's /proc.
#include "resources.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

namespace veltrane::platform {
namespace {

class Folder {
public:
    explicit Folder(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool is_open() const { return fd_ >= 0; }

    std::optional<std::string> read(const char* name) const {
        const int fd = ::openat(fd_, name, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        std::string text;
        char buffer[4096];
        ssize_t count = 0;
        while ((count = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, std::size_t(count));
        ::close(fd);
        if (count < 0) return std::nullopt;
        return text;
    }

    std::optional<std::string> link(const char* name) const {
        char target[4096];
        const ssize_t length = ::readlinkat(fd_, name, target, sizeof target);
        if (length < 0 || std::size_t(length) == sizeof target) return std::nullopt;
        return std::string(target, std::size_t(length));
    }

private:
    int fd_;
};

// The file name of the program; the kernel marks one replaced on disk
// since it started, as an SDK update does to a running emulator.
std::string file_name(std::string path) {
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path.substr(path.rfind('/') + 1);
}

std::uint64_t ticks_to_ns(std::uint64_t ticks) {
    const auto per_second = std::uint64_t(::sysconf(_SC_CLK_TCK));
    return ticks / per_second * 1'000'000'000 + ticks % per_second * 1'000'000'000 / per_second;
}

std::uint64_t page_bytes() { return std::uint64_t(::sysconf(_SC_PAGESIZE)); }

struct Listed {
    long long pid = 0;
    ProcessStat stat;
};

// Every process that runs, with its parent; empty when /proc cannot be listed.
std::vector<Listed> process_table() {
    std::vector<Listed> table;
    const Folder proc("/proc");
    DIR* listing = ::opendir("/proc");
    if (!proc.is_open() || !listing) return table;
    while (const dirent* entry = ::readdir(listing)) {
        long long pid = 0;
        const char* end = entry->d_name + std::strlen(entry->d_name);
        if (std::from_chars(entry->d_name, end, pid).ptr != end || pid <= 0) continue;
        const auto line = proc.read((std::string(entry->d_name) + "/stat").c_str());
        if (const auto stat = line ? parse_process_stat(*line) : std::nullopt) table.push_back({pid, *stat});
    }
    ::closedir(listing);
    return table;
}

}  // namespace

std::optional<MemoryStatus> memory_status() {
    std::ifstream file("/proc/meminfo");
    std::ostringstream text;
    text << file.rdbuf();
    return parse_meminfo(text.str());
}

std::optional<ProcessorTimes> processor_times() {
    std::ifstream file("/proc/stat");
    std::ostringstream text;
    text << file.rdbuf();
    return parse_processor_stat(text.str(), ticks_to_ns(1));
}

std::optional<ProcessUsage> process_usage(long long pid) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
    // The open folder stands for this one process: once it is reaped every
    // read through it fails, even when a new process has taken the id.
    const Folder folder("/proc/" + std::to_string(pid));
    if (!folder.is_open()) return std::nullopt;
    const auto stat_line = folder.read("stat");
    const auto stat = stat_line ? parse_process_stat(*stat_line) : std::nullopt;
    const auto statm = folder.read("statm");
    const auto pages = statm ? parse_resident_pages(*statm) : std::nullopt;
    if (!stat || !pages) return std::nullopt;
    // Another user's program hides its path; its short name is still shown.
    const auto program = folder.link("exe");
    return ProcessUsage{stat->start_ticks, ticks_to_ns(stat->cpu_ticks),
                        *pages * page_bytes(),
                        program ? file_name(*program) : stat->command};
}

// The kernel counts a process's start in clock ticks of the time since
// boot, suspended time included.
std::optional<std::uint64_t> running_time_ns(std::uint64_t start_time) {
#ifdef CLOCK_BOOTTIME
    const clockid_t clock = CLOCK_BOOTTIME;
#else
    const clockid_t clock = CLOCK_MONOTONIC;
#endif
    timespec now{};
    if (::clock_gettime(clock, &now) != 0) return std::nullopt;
    const std::uint64_t now_ns = std::uint64_t(now.tv_sec) * 1'000'000'000 + std::uint64_t(now.tv_nsec);
    const std::uint64_t started_ns = ticks_to_ns(start_time);
    if (started_ns > now_ns) return std::nullopt;
    return now_ns - started_ns;
}

std::vector<std::optional<ProcessUsage>> process_tree_usage(const std::vector<long long>& pids) {
    if (pids.empty()) return {};  // the whole table is read for nothing otherwise
    const std::vector<Listed> table = process_table();
    std::multimap<long long, std::size_t> children;  // by parent id, indexes into the table
    for (std::size_t i = 0; i < table.size(); ++i) children.emplace(table[i].stat.parent, i);
    std::vector<std::optional<ProcessUsage>> usages;
    for (const long long pid : pids) {
        auto usage = process_usage(pid);
        if (usage) {
            std::uint64_t cpu_ticks = 0;
            // Breadth first; a child never started before its parent. The
            // table is read while processes come and go: no more members
            // than it has, so that no odd reading makes it cycle.
            std::vector<std::pair<long long, std::uint64_t>> family{{pid, usage->start_time}};
            for (std::size_t next = 0; next < family.size() && family.size() <= table.size(); ++next) {
                const auto [parent, parent_start] = family[next];
                for (auto [child, end] = children.equal_range(parent); child != end; ++child) {
                    const Listed& listed = table[child->second];
                    if (listed.stat.start_ticks < parent_start || listed.pid == pid) continue;
                    const Folder folder("/proc/" + std::to_string(listed.pid));
                    const auto statm = folder.is_open() ? folder.read("statm") : std::nullopt;
                    const auto pages = statm ? parse_resident_pages(*statm) : std::nullopt;
                    if (!pages) continue;  // ended meanwhile
                    cpu_ticks += listed.stat.cpu_ticks;
                    usage->resident_bytes += *pages * page_bytes();
                    family.emplace_back(listed.pid, listed.stat.start_ticks);
                }
            }
            usage->cpu_time_ns += ticks_to_ns(cpu_ticks);
        }
        usages.push_back(std::move(usage));
    }
    return usages;
}

}  // namespace veltrane::platform
