// POSIX half of resources.h, read from Linux's /proc.
#include "resources.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace veltrane::platform {
namespace {

class Folder {
public:
    explicit Folder(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    // A folder inside this one, reached through it.
    Folder(const Folder& parent, const char* name)
        : fd_(parent.is_open() ? ::openat(parent.fd_, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1) {}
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

    // The entries named by a number: the processes of /proc, the threads of
    // a process's "task" folder.
    std::vector<long long> numbered() const {
        std::vector<long long> ids;
        // A listing of its own, so that each one starts at the first entry.
        const int fd = is_open() ? ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
        if (!listing) {
            if (fd >= 0) ::close(fd);
            return ids;
        }
        while (const dirent* entry = ::readdir(listing)) {
            long long id = 0;
            const char* end = entry->d_name + std::strlen(entry->d_name);
            if (std::from_chars(entry->d_name, end, id).ptr == end && id > 0) ids.push_back(id);
        }
        ::closedir(listing);
        return ids;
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

// Whether the kernel lists each thread's children (/proc/PID/task/TID/children,
// which common distributions' kernels have).
bool kernel_lists_children() {
    static const bool listed = ::access("/proc/thread-self/children", R_OK) == 0;
    return listed;
}

// The children of the process whose folder this is, as the kernel lists
// them under each of its threads: a child is listed under the thread that
// started it.
std::vector<long long> listed_children(const Folder& process) {
    std::vector<long long> children;
    const Folder threads(process, "task");
    for (const long long thread : threads.numbered())
        if (const auto text = threads.read((std::to_string(thread) + "/children").c_str())) {
            const auto ids = parse_child_ids(*text);
            children.insert(children.end(), ids.begin(), ids.end());
        }
    return children;
}

// Each process of `processes` (ids of /proc) by its parent.
std::multimap<long long, long long> children_in_table(const std::vector<long long>& processes) {
    std::multimap<long long, long long> children;
    const Folder proc("/proc");
    for (const long long pid : processes) {
        const auto line = proc.read((std::to_string(pid) + "/stat").c_str());
        if (const auto stat = line ? parse_process_stat(*line) : std::nullopt) children.emplace(stat->parent, pid);
    }
    return children;
}

// The children of `pid`, whose folder this is.
using ChildrenOf = std::function<std::vector<long long>(long long pid, const Folder& folder)>;

// What the process whose folder this is uses by itself, and its threads.
struct OwnUse {
    ProcessUsage usage;
    std::uint64_t threads = 0;
};

std::optional<OwnUse> own_use(const Folder& folder) {
    const auto stat_line = folder.read("stat");
    const auto stat = stat_line ? parse_process_stat(*stat_line) : std::nullopt;
    const auto statm = folder.read("statm");
    const auto pages = statm ? parse_resident_pages(*statm) : std::nullopt;
    if (!stat || !pages) return std::nullopt;
    // Another user's program hides its path; its short name is still shown.
    const auto program = folder.link("exe");
    return OwnUse{
        {stat->start_ticks, ticks_to_ns(stat->cpu_ticks), *pages * page_bytes(), program ? file_name(*program) : stat->command},
        stat->threads};
}

// Adds what the descendants of the process `pid`, whose folder this is, use.
void add_descendants(long long pid, const Folder& folder, ProcessUsage& usage, const ChildrenOf& children_of) {
    struct Candidate {
        long long pid = 0, parent = 0;
        std::uint64_t parent_start = 0;
    };
    std::vector<Candidate> family;
    // Processes come and go while they are read: none is taken twice, so
    // that no odd reading makes the family cycle.
    std::set<long long> seen{pid};
    const auto take_children = [&](long long parent, const Folder& parent_folder, std::uint64_t parent_start) {
        for (const long long child : children_of(parent, parent_folder))
            if (seen.insert(child).second) family.push_back({child, parent, parent_start});
    };
    take_children(pid, folder, usage.start_time);
    std::uint64_t cpu_ticks = 0;
    // Breadth first, each member read through a folder of its own, which
    // stands for that one process. One that no longer names this parent,
    // or started before it, is another process that took an ended child's id.
    for (std::size_t next = 0; next < family.size(); ++next) {
        const Candidate member = family[next];
        const Folder member_folder("/proc/" + std::to_string(member.pid));
        const auto line = member_folder.read("stat");
        const auto stat = line ? parse_process_stat(*line) : std::nullopt;
        if (!stat || stat->parent != member.parent || stat->start_ticks < member.parent_start) continue;
        const auto statm = member_folder.read("statm");
        const auto pages = statm ? parse_resident_pages(*statm) : std::nullopt;
        if (!pages) continue;  // ended meanwhile
        cpu_ticks += stat->cpu_ticks;
        usage.resident_bytes += *pages * page_bytes();
        take_children(member.pid, member_folder, stat->start_ticks);
    }
    usage.cpu_time_ns += ticks_to_ns(cpu_ticks);
}

bool is_process_id(long long pid) { return pid > 0 && pid <= std::numeric_limits<pid_t>::max(); }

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
    if (!is_process_id(pid)) return std::nullopt;
    // The open folder stands for this one process: once it is reaped every
    // read through it fails, even when a new process has taken the id.
    const Folder folder("/proc/" + std::to_string(pid));
    const auto own = folder.is_open() ? own_use(folder) : std::nullopt;
    return own ? std::optional(own->usage) : std::nullopt;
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
    // Each folder is held while its family is read: it stands for that one process.
    std::vector<std::unique_ptr<Folder>> folders;
    std::vector<std::optional<ProcessUsage>> usages;
    std::uint64_t threads = 0;
    std::size_t found = 0;
    for (const long long pid : pids) {
        folders.push_back(is_process_id(pid) ? std::make_unique<Folder>("/proc/" + std::to_string(pid)) : nullptr);
        const auto own = folders.back() && folders.back()->is_open() ? own_use(*folders.back()) : std::nullopt;
        usages.push_back(own ? std::optional(own->usage) : std::nullopt);
        if (own) {
            threads += own->threads;
            ++found;
        }
    }
    if (found == 0) return usages;  // the whole table is read for nothing otherwise
    // A process's children are listed under each of its threads: the lists
    // of processes of many threads (an emulator's engine keeps dozens) cost
    // more than the whole table, one stat line per process, read once for
    // all of them. The fewer is read; the table, too, where the kernel keeps
    // no lists. Processes of one thread each are never more threads than
    // the table has processes.
    std::vector<long long> table_ids;
    if (threads > found || !kernel_lists_children()) table_ids = Folder("/proc").numbered();
    const bool by_lists = kernel_lists_children() && (threads <= found || threads <= table_ids.size());
    std::optional<std::multimap<long long, long long>> table;
    const ChildrenOf children_of = [&](long long parent, const Folder& folder) {
        if (by_lists) return listed_children(folder);
        if (!table) table = children_in_table(table_ids);
        std::vector<long long> children;
        for (auto [child, end] = table->equal_range(parent); child != end; ++child) children.push_back(child->second);
        return children;
    };
    for (std::size_t i = 0; i < pids.size(); ++i)
        if (usages[i]) add_descendants(pids[i], *folders[i], *usages[i], children_of);
    return usages;
}

}  // namespace veltrane::platform
