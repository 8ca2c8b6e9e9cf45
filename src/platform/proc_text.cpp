// The /proc readers of resources.h: plain text in, numbers out.
#include "resources.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>
#include <vector>

namespace veltrane::platform {
namespace {

// A whole decimal token; no sign, no spaces, no overflow.
std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Split at blanks.
std::vector<std::string_view> split(std::string_view text, const char* blanks) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0; (start = text.find_first_not_of(blanks, start)) != text.npos;) {
        const auto end = std::min(text.find_first_of(blanks, start), text.size());
        parts.push_back(text.substr(start, end - start));
        start = end;
    }
    return parts;
}

std::vector<std::string_view> words(std::string_view text) { return split(text, " \t\n"); }

// "      24683536 kB", as bytes.
std::optional<std::uint64_t> kilobytes(std::string_view text) {
    const auto parts = words(text);
    if (parts.size() != 2 || parts[1] != "kB") return std::nullopt;
    const auto value = number(parts[0]);
    if (!value || *value > std::numeric_limits<std::uint64_t>::max() / 1024) return std::nullopt;
    return *value * 1024;
}

}  // namespace

std::optional<MemoryStatus> parse_meminfo(const std::string& text) {
    std::optional<std::uint64_t> total, available;
    for (const auto line : split(text, "\n")) {
        const auto colon = line.find(':');
        if (colon == line.npos) continue;
        const auto name = line.substr(0, colon), value = line.substr(colon + 1);
        if (name == "MemTotal") total = kilobytes(value);
        if (name == "MemAvailable") available = kilobytes(value);
    }
    if (!total || !available) return std::nullopt;
    return MemoryStatus{*total, *available};
}

std::optional<ProcessorTimes> parse_processor_stat(const std::string& text, std::uint64_t tick_ns) {
    for (const auto line : split(text, "\n")) {
        const auto fields = words(line);
        if (fields.empty() || fields[0] != "cpu") continue;
        // user nice system idle iowait irq softirq steal; guest time is
        // already counted in user and nice.
        if (fields.size() < 9) return std::nullopt;
        std::uint64_t ticks[8] = {};
        for (std::size_t i = 0; i < 8; ++i) {
            const auto value = number(fields[i + 1]);
            if (!value) return std::nullopt;
            ticks[i] = *value;
        }
        const std::uint64_t idle = ticks[3] + ticks[4];
        const std::uint64_t busy = ticks[0] + ticks[1] + ticks[2] + ticks[5] + ticks[6] + ticks[7];
        return ProcessorTimes{busy * tick_ns, (busy + idle) * tick_ns};
    }
    return std::nullopt;
}

std::optional<ProcessStat> parse_process_stat(const std::string& line) {
    // The name may hold spaces and parentheses of its own; only the last
    // ')' closes it.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    // From the state on: fields 3, 4, ... of proc(5) are rest[0], rest[1], ...
    const auto rest = words(std::string_view(line).substr(close + 1));
    if (rest.size() < 20 || rest[0].size() != 1) return std::nullopt;
    // 'x' is how kernels before 3.14 wrote X.
    if (rest[0] == "Z" || rest[0] == "X" || rest[0] == "x") return std::nullopt;
    const auto parent = number(rest[4 - 3]), user = number(rest[14 - 3]), kernel = number(rest[15 - 3]),
               threads = number(rest[20 - 3]), start = number(rest[22 - 3]);
    if (!parent || *parent > std::uint64_t(std::numeric_limits<int>::max()) || !user || !kernel || !threads || !start)
        return std::nullopt;
    return ProcessStat{line.substr(open + 1, close - open - 1), *start, *user + *kernel, static_cast<long long>(*parent),
                       *threads};
}

std::vector<long long> parse_child_ids(const std::string& children) {
    std::vector<long long> ids;
    for (const auto word : words(children))
        if (const auto id = number(word); id && *id > 0 && *id <= std::uint64_t(std::numeric_limits<int>::max()))
            ids.push_back(static_cast<long long>(*id));
    return ids;
}

std::optional<std::uint64_t> parse_resident_pages(const std::string& statm) {
    const auto numbers = words(statm);
    if (numbers.size() < 2) return std::nullopt;
    return number(numbers[1]);
}

}  // namespace veltrane::platform
