#include "adb_state.h"
#include "sim_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace sim_adb {

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

Values read_ini(const fs::path& path) {
    Values values;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos && equals > 0) values[trim(line.substr(0, equals))] = trim(line.substr(equals + 1));
    }
    return values;
}

long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

fs::path state_dir() {
    const char* dir = std::getenv("VELTRANE_SIM_STATE");
    if (!dir || !*dir) {
        std::fputs("simulated SDK: VELTRANE_SIM_STATE is not set\n", stderr);
        std::exit(2);
    }
    std::error_code ignored;
    fs::create_directories(dir, ignored);
    return dir;
}

Options::Options(const std::string& avd_folder) : values_(read_ini(state_dir() / "options.ini")) {
    if (avd_folder.empty()) return;
    for (const auto& [key, value] : read_ini(fs::path(avd_folder) / "config.ini"))
        if (key.rfind("sim.", 0) == 0) values_[key.substr(4)] = value;
}

std::string Options::text(const std::string& key, const std::string& fallback) const {
    const auto found = values_.find(key);
    return found == values_.end() ? fallback : found->second;
}

long long Options::number(const std::string& key, long long fallback) const {
    const auto found = values_.find(key);
    if (found == values_.end()) return fallback;
    char* end = nullptr;
    const long long value = std::strtoll(found->second.c_str(), &end, 10);
    return end && *end == '\0' && !found->second.empty() ? value : fallback;
}

std::optional<Emulator> emulator_record(const fs::path& path) {
    const Values values = read_ini(path);
    const auto value = [&](const char* key) { return values.count(key) ? values.at(key) : std::string(); };
    const long long pid = std::atoll(value("pid").c_str());
    if (!sim::process_alive(pid)) {
        std::error_code ignored;
        fs::remove(path, ignored);
        return std::nullopt;
    }
    Emulator emulator;
    emulator.name = value("name");
    emulator.avd_folder = value("avd_folder");
    emulator.port = std::atoi(value("port").c_str());
    emulator.started_ms = std::atoll(value("started_ms").c_str());
    emulator.first_boot_ms = std::atoll(value("first_boot_ms").c_str());
    emulator.time_zone = value("time_zone");
    emulator.stopping = value("stopping") == "1";
    return emulator;
}

std::optional<Emulator> emulator_of(const std::string& serial) {
    const std::string prefix = "emulator-";
    if (serial.rfind(prefix, 0) != 0 || serial.size() == prefix.size() ||
        serial.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
        return std::nullopt;
    // Only this serial's record is read: a request costs the same in any fleet.
    return emulator_record(state_dir() / "emulators" / (serial.substr(prefix.size()) + ".ini"));
}

std::vector<Emulator> live_emulators() {
    std::vector<Emulator> emulators;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(state_dir() / "emulators", error))
        if (entry.path().extension() == ".ini")
            if (auto emulator = emulator_record(entry.path())) emulators.push_back(*emulator);
    std::sort(emulators.begin(), emulators.end(), [](const Emulator& a, const Emulator& b) { return a.port < b.port; });
    return emulators;
}

bool is_online(const Emulator& emulator, const Options& options) {
    return !emulator.stopping && now_ms() >= emulator.started_ms + options.number("online_delay_ms", 0);
}

bool guest_booted(const Emulator& emulator, const Options& options) {
    return now_ms() >= emulator.started_ms + options.number("boot_delay_ms", 300);
}

int scan_ceiling() {
    constexpr int fallback = 5555 + 16 * 2 - 1;
    const char* text = std::getenv("ADB_LOCAL_TRANSPORT_MAX_PORT");
    if (!text || !*text || *text == '-') return fallback;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return *end == '\0' && errno == 0 && value < 65536 ? int(value) : fallback;
}

int server_port() {
    const char* text = std::getenv("ANDROID_ADB_SERVER_PORT");
    const int port = text ? std::atoi(text) : 0;
    return port > 0 && port < 65536 ? port : 5037;
}

fs::path server_file() { return state_dir() / "adb_server.ini"; }

}  // namespace sim_adb
