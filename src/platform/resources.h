// The host's free memory and what one process uses, for deciding how many
// emulators fit and for showing what each one costs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltrane::platform {

struct MemoryStatus {
    std::uint64_t total_bytes = 0;      // physical memory of the host
    std::uint64_t available_bytes = 0;  // what new programs can use without swapping
};

// Nothing when the system does not tell.
std::optional<MemoryStatus> memory_status();

struct ProcessUsage {
    std::uint64_t start_time = 0;      // opaque: tells a later process that reuses the id from this one
    std::uint64_t cpu_time_ns = 0;     // user and kernel time since it started
    std::uint64_t resident_bytes = 0;  // resident set (POSIX), working set (Windows)
    std::string executable;            // file name of its program, such as "qemu-system-x86_64.exe"; empty when hidden
};

// Nothing when no such process runs (an exited one still held by a handle
// or, on POSIX, not yet reaped included) or when it cannot be read.
std::optional<ProcessUsage> process_usage(long long pid);

// The machine's processor time since it started, all processors together:
// what was spent working, and in all. Two looks tell how busy the machine
// was between them.
struct ProcessorTimes {
    std::uint64_t busy_ns = 0;
    std::uint64_t total_ns = 0;
};

// Nothing when the system does not tell.
std::optional<ProcessorTimes> processor_times();

// How long a process has run, from its ProcessUsage::start_time; nothing
// when the system does not tell. A CPU time over it is the process's
// average share since it started.
std::optional<std::uint64_t> running_time_ns(std::uint64_t start_time);

// What each process of `pids` uses together with all its descendants: a
// program may leave its work to a child, as the emulator's launcher does.
// On Linux only those processes' families are read, from the children the
// kernel lists under each of their threads (/proc/PID/task/TID/children),
// unless they have more threads than the host has processes, or the kernel
// keeps no such lists: then the whole process table is read, once, as one
// snapshot is on Windows. The start time and program stay the process's
// own, so that it is still told from a later process that reuses its id.
// Nothing for a process that process_usage does not find; only its own use
// when its children cannot be read.
std::vector<std::optional<ProcessUsage>> process_tree_usage(const std::vector<long long>& pids);

// Readers of Linux's /proc text. The POSIX half uses them; they are built
// on every host so that they are tested everywhere.

// MemTotal and MemAvailable of /proc/meminfo; nothing when either is
// missing or malformed.
std::optional<MemoryStatus> parse_meminfo(const std::string& text);

// The "cpu" line of /proc/stat, its clock ticks of `tick_ns` each: busy is
// all but idle and waiting for input or output. Nothing when it is missing
// or malformed.
std::optional<ProcessorTimes> parse_processor_stat(const std::string& text, std::uint64_t tick_ns);

struct ProcessStat {
    std::string command;            // the program's name, cut to 15 bytes by the kernel
    std::uint64_t start_ticks = 0;  // clock ticks after boot
    std::uint64_t cpu_ticks = 0;    // user and kernel clock ticks
    long long parent = 0;           // the parent's process id
    std::uint64_t threads = 0;
};

// One /proc/PID/stat line. Nothing when it is malformed or the process has
// ended (state Z or X) and only its entry is left.
std::optional<ProcessStat> parse_process_stat(const std::string& line);

// The process ids of /proc/PID/task/TID/children: the children that thread
// started, separated by spaces.
std::vector<long long> parse_child_ids(const std::string& children);

// The resident pages, the second number of /proc/PID/statm.
std::optional<std::uint64_t> parse_resident_pages(const std::string& statm);

}  // namespace veltrane::platform
