// The /proc readers on real text, checked on every host.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "resources.h"

#include <doctest.h>

namespace platform = veltrane::platform;

namespace {

// The head of a real /proc/meminfo; the rest is left out, as it is read past.
const std::string kMeminfo =
    "MemTotal:       24683536 kB\n"
    "MemFree:        22040464 kB\n"
    "MemAvailable:   23094232 kB\n"
    "Buffers:            8912 kB\n"
    "Cached:          1198804 kB\n"
    "SwapTotal:             0 kB\n"
    "HugePages_Total:       0\n"
    "Hugepagesize:       2048 kB\n";

// Real lines: a program renamed "qemu) (x86 64" after spinning and touching
// 64 MB, and a renamed sleep(1) that the kernel cut to 15 bytes.
const std::string kRunning =
    "31704 (qemu) (x86 64) R 31701 31701 29135 0 -1 4194304 17220 0 1 0 61 93 0 0 20 0 1 0 1089056 81399808 "
    "18395 18446744073709551615 4321280 7148169 140729971049424 0 0 0 0 16781312 2 0 0 0 17 0 0 0 0 0 0 9723336 "
    "11027064 1025155072 140729971055019 140729971055251 140729971055251 140729971056616 0\n";
// The name is "emu (x86) v2) b", exactly 15 bytes, and holds both blanks and ")". Only the last
// ")" of the line ends it, so a reader that stops at the first one takes "v2)" for the state.
const std::string kSleeping =
    "30967 (emu (x86) v2) b) S 30962 30962 29135 0 -1 4194304 128 0 0 0 0 0 0 0 20 0 1 0 1086811 2990080 409 "
    "18446744073709551615 94076886024192 94076886042121 140728053835232 0 0 0 0 6 0 1 0 0 17 1 0 0 0 0 0 "
    "94076886056208 94076886057472 94077091565568 140728053836410 140728053836431 140728053836431 "
    "140728053837798 0\n";
// A child that has exited and is not reaped yet.
const std::string kZombie =
    "31131 (python3) Z 31070 31033 29135 0 -1 4227148 226 0 0 0 0 0 0 0 20 0 1 0 1087296 0 0 "
    "18446744073709551615 0 0 0 0 0 0 0 16781312 2 1 0 0 17 1 0 0 0 0 0 0 0 0 0 0 0 0 0\n";

// Changes the first match only. If from is not in the text, find gives npos and replace throws
// std::out_of_range, so a row whose pattern no longer fits the sample ends the test case instead
// of running on unchanged text.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

}  // namespace

// The sizes are given in kB of 1024 bytes and come back in bytes. Both lines have to be present
// and readable, or there is no result at all.
TEST_CASE("MemTotal and MemAvailable of /proc/meminfo") {
    const auto status = platform::parse_meminfo(kMeminfo);
    REQUIRE(status.has_value());
    // 24683536 * 1024 is 25275940864, which does not fit in 32 bits, hence the ull.
    CHECK(status->total_bytes == 24683536ull * 1024);
    CHECK(status->available_bytes == 23094232ull * 1024);

    // Each row but the empty one spoils a single line of the good sample. In the last,
    // 18014398509481984 is 2^54 and fits in 64 bits by itself; times 1024 it is 2^64, one past the
    // largest value, so the multiplication has to be checked and not just the number read.
    const struct {
        std::string name;
        std::string text;
    } unreadable[] = {
        {"empty", ""},
        // Kernels before 3.14 do not estimate what is available.
        {"no MemAvailable", replaced(kMeminfo, "MemAvailable:   23094232 kB\n", "")},
        {"no MemTotal", replaced(kMeminfo, "MemTotal:       24683536 kB\n", "")},
        {"no unit", replaced(kMeminfo, "23094232 kB", "23094232")},
        {"another unit", replaced(kMeminfo, "24683536 kB", "24683536 MB")},
        {"not a number", replaced(kMeminfo, "24683536 kB", "24683x36 kB")},
        {"negative", replaced(kMeminfo, "23094232 kB", "-23094232 kB")},
        {"past 64 bits in bytes", replaced(kMeminfo, "24683536 kB", "18014398509481984 kB")},
    };
    for (const auto& [name, text] : unreadable) {
        CAPTURE(name);
        CHECK_FALSE(platform::parse_meminfo(text).has_value());
    }
}

// After the name come the state and the parent. In kRunning the user and system ticks are 61 and
// 93, so 154 are expected, and "20 0 1 0 1089056" holds priority, nice value, threads, an unused 0
// and the start time.
TEST_CASE("a /proc/PID/stat line: name, parent, start and CPU ticks, threads") {
    const struct {
        std::string name;
        std::string line;
        std::string command;
        long long parent;
        std::uint64_t start_ticks, cpu_ticks, threads;
    } cases[] = {
        {"running, ')' and spaces in the name", kRunning, "qemu) (x86 64", 31701, 1089056, 61 + 93, 1},
        {"sleeping, name cut to 15 bytes", kSleeping, "emu (x86) v2) b", 30962, 1086811, 0, 1},
        // The first process, and those the kernel starts, have none.
        {"no parent", replaced(kSleeping, ") S 30962 ", ") S 0 "), "emu (x86) v2) b", 0, 1086811, 0, 1},
        {"many threads", replaced(kRunning, " 20 0 1 0 1089056 ", " 20 0 63 0 1089056 "), "qemu) (x86 64", 31701, 1089056,
         61 + 93, 63},
    };
    for (const auto& [name, line, command, parent, start_ticks, cpu_ticks, threads] : cases) {
        CAPTURE(name);
        const auto stat = platform::parse_process_stat(line);
        // REQUIRE leaves the test case here when there is no result, so the lines below never read
        // an empty optional.
        REQUIRE(stat.has_value());
        CHECK(stat->command == command);
        CHECK(stat->parent == parent);
        CHECK(stat->start_ticks == start_ticks);
        CHECK(stat->cpu_ticks == cpu_ticks);
        CHECK(stat->threads == threads);
    }
}

TEST_CASE("a /proc/PID/stat line of an ended process or malformed gives nothing") {
    // The zombie line has all its fields, so its state alone must refuse it. The row without ")"
    // also turns Z into S, or the state could be what refuses it. "6l" ends in a letter: a reader
    // content with the leading 6 would let it through. 99999999999 fits in 64 bits, so the parent
    // needs a limit of its own.
    const struct {
        std::string name;
        std::string line;
    } cases[] = {
        {"zombie", kZombie},
        {"dead", replaced(kSleeping, ") S ", ") X ")},
        {"empty", ""},
        {"no closing parenthesis", replaced(kZombie, "python3) Z", "python3 S")},
        {"cut before the start time", kRunning.substr(0, kRunning.find(" 1089056"))},
        {"user time not a number", replaced(kRunning, " 61 93 ", " 6l 93 ")},
        {"no state", replaced(kSleeping, ") S ", ") ")},
        {"parent not a number", replaced(kSleeping, ") S 30962 ", ") S -1 ")},
        {"parent past any process id", replaced(kSleeping, ") S 30962 ", ") S 99999999999 ")},
    };
    for (const auto& [name, line] : cases) {
        CAPTURE(name);
        CHECK_FALSE(platform::parse_process_stat(line).has_value());
    }
}

TEST_CASE("the children of /proc/PID/task/TID/children") {
    CHECK(platform::parse_child_ids("31701 31704 \n") == std::vector<long long>{31701, 31704});
    CHECK(platform::parse_child_ids("").empty());
    // An unreadable or impossible id is skipped and does not end the list: x3, -4, 0 and
    // 99999999999 are dropped, and 56 after them is still found.
    CHECK(platform::parse_child_ids("12 x3 -4 0 99999999999 56") == std::vector<long long>{12, 56});
}

// The second number is the resident size, the first the whole program's. A line with one number
// therefore gives nothing, and the count is in pages, not bytes.
TEST_CASE("resident pages of /proc/PID/statm") {
    CHECK(platform::parse_resident_pages("19873 18433 1354 691 0 17608 0\n") == 18433u);
    CHECK_FALSE(platform::parse_resident_pages("").has_value());
    CHECK_FALSE(platform::parse_resident_pages("19873\n").has_value());
    CHECK_FALSE(platform::parse_resident_pages("19873 x 1354\n").has_value());
}

// The head of a real /proc/stat of a 2-processor machine with some steal time added.
const std::string kStat =
    "cpu  2671056 111734 1026528 1009724 8657 0 6541 25 40 0\n"
    "cpu0 1321942 59579 497409 533235 2038 0 2745 0 0 0\n"
    "cpu1 1349114 52155 529119 476488 6618 0 3795 0 0 0\n"
    "intr 32960208 0 0 0\n"
    "ctxt 5219925\n";

TEST_CASE("processor times of /proc/stat: all processors, idle and waiting not busy") {
    // The second argument is the length of one tick in nanoseconds; 10'000'000 means 100 ticks a
    // second. Only the "cpu" line counts, as it already sums the processors: user time 1321942 +
    // 1349114 = 2671056.
    const auto times = platform::parse_processor_stat(kStat, 10'000'000);
    REQUIRE(times.has_value());
    // user, nice, system, irq, softirq and steal; guest time is part of user.
    CHECK(times->busy_ns == (2671056u + 111734 + 1026528 + 0 + 6541 + 25) * 10'000'000ull);
    // Busy is 3815884 ticks; idle 1009724 and waiting 8657 bring the total to 4834265. The guest
    // time, 40, is added to neither, or it would count twice.
    CHECK(times->total_ns == times->busy_ns + (1009724u + 8657) * 10'000'000ull);

    // Nothing comes back for an empty text, for a text without the summing line though cpu0 and
    // cpu1 are still there, for a negative time, or for a line that stops after the idle time.
    for (const std::string& text : {std::string(), replaced(kStat, "cpu  ", "cpux "), replaced(kStat, " 8657 ", " -1 "),
                                    std::string("cpu  2671056 111734 1026528 1009724\n")}) {
        CAPTURE(text);
        CHECK_FALSE(platform::parse_processor_stat(text, 10'000'000).has_value());
    }
}
