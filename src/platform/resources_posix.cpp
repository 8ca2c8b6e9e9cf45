// POSIX half of resources.h, read from Linux's /proc.
#include "resources.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <limits>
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

}  // namespace

std::optional<MemoryStatus> memory_status() {
    std::ifstream file("/proc/meminfo");
    std::ostringstream text;
    text << file.rdbuf();
    return parse_meminfo(text.str());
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
                        *pages * std::uint64_t(::sysconf(_SC_PAGESIZE)),
                        program ? file_name(*program) : stat->command};
}

}  // namespace veltrane::platform
