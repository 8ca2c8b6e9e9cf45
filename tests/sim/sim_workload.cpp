#include "sim_workload.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace sim {

void hold_guest_memory(int mebibytes) {
    // Static, so that the writes are kept and the pages live until exit.
    static std::vector<char> guest_memory;
    guest_memory.assign(std::size_t(std::max(mebibytes, 0)) << 20, '\1');
}

std::jthread spin_cpu(int percent) {
    if (percent <= 0) return {};
    // Busy for `percent` ms of every 100 ms.
    return std::jthread([busy = std::chrono::milliseconds(std::min(percent, 100))](std::stop_token stop) {
        using clock = std::chrono::steady_clock;
        constexpr auto slice = std::chrono::milliseconds(100);
        while (!stop.stop_requested()) {
            const auto begun = clock::now();
            while (clock::now() - begun < busy) {}
            std::this_thread::sleep_until(begun + slice);
        }
    });
}

std::vector<std::jthread> idle_threads(int count) {
    std::vector<std::jthread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([](std::stop_token stop) {
            while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        });
    return threads;
}

}  // namespace sim
