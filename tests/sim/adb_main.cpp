// The simulated adb, in plain C++ so that a call costs little more than a
// process start, as the real adb client does: benchmarks then measure the
// driver, not the simulator. It shares the simulator's state files: it lists
// live simulated emulators, relays console commands to them over TCP, and
// answers shell commands as a Google Play guest.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Values = std::map<std::string, std::string>;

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

int say(FILE* stream, const std::string& text, int code) {
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
    return code;
}

int fail(const std::string& message, int code = 1) { return say(stderr, message + "\n", code); }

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
    fs::create_directories(dir);
    return dir;
}

// Global options, overridden per AVD by "sim.KEY" in its config.ini.
class Options {
public:
    explicit Options(const std::string& avd_folder = {}) : values_(read_ini(state_dir() / "options.ini")) {
        if (avd_folder.empty()) return;
        for (const auto& [key, value] : read_ini(fs::path(avd_folder) / "config.ini"))
            if (key.rfind("sim.", 0) == 0) values_[key.substr(4)] = value;
    }
    bool has(const std::string& key) const { return values_.count(key) > 0; }
    std::string text(const std::string& key, const std::string& fallback = {}) const {
        const auto found = values_.find(key);
        return found == values_.end() ? fallback : found->second;
    }
    long long number(const std::string& key, long long fallback) const {
        const auto found = values_.find(key);
        if (found == values_.end()) return fallback;
        char* end = nullptr;
        const long long value = std::strtoll(found->second.c_str(), &end, 10);
        return end && *end == '\0' && !found->second.empty() ? value : fallback;
    }
    bool flag(const std::string& key) const { return text(key) == "true"; }

private:
    Values values_;
};

struct Emulator {
    std::string name, avd_folder;
    int port = 0;
    long long started_ms = 0;
    std::string serial() const { return "emulator-" + std::to_string(port); }
};

std::optional<Emulator> emulator_record(const fs::path& path) {
    const Values values = read_ini(path);
    const long long pid = std::atoll(values.count("pid") ? values.at("pid").c_str() : "0");
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0) {
        std::error_code ignored;
        fs::remove(path, ignored);
        return std::nullopt;
    }
    Emulator emulator;
    emulator.name = values.count("name") ? values.at("name") : "";
    emulator.avd_folder = values.count("avd_folder") ? values.at("avd_folder") : "";
    emulator.port = std::atoi(values.count("port") ? values.at("port").c_str() : "0");
    emulator.started_ms = std::atoll(values.count("started_ms") ? values.at("started_ms").c_str() : "0");
    return emulator;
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
    return now_ms() >= emulator.started_ms + options.number("online_delay_ms", 0);
}

std::string joined(const std::vector<std::string>& words, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) text += (i ? separator : "") + words[i];
    return text;
}

std::vector<std::string> split_words(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

void announce_server_once() {
    const fs::path marker = state_dir() / "adb_server";
    if (fs::exists(marker)) return;
    std::ofstream(marker).put('\n');
    std::fputs("* daemon not running; starting now at tcp:5037\n* daemon started successfully\n", stderr);
}

int devices(const Options& options) {
    std::string text = "List of devices attached\n";
    for (const Emulator& emulator : live_emulators())
        text += emulator.serial() + "\t" + (is_online(emulator, Options(emulator.avd_folder)) ? "device" : "offline") + "\n";
    // Extra lines such as "R58M123ABC device;emulator-5590 unauthorized".
    std::istringstream extra(options.text("extra_devices"));
    for (std::string line; std::getline(extra, line, ';');) {
        line = trim(line);
        if (line.empty()) continue;
        std::replace(line.begin(), line.end(), ' ', '\t');
        text += line + "\n";
    }
    return say(stdout, text + "\n", 0);
}

int console(const Emulator& emulator, const std::string& command) {
    const std::string refused = "error: could not connect to TCP port " + std::to_string(emulator.port) + ": Connection refused";
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(emulator.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket < 0 || ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return fail(refused);
    const std::string line = command + "\n";
    if (::send(socket, line.data(), line.size(), MSG_NOSIGNAL) < 0) return fail(refused);
    timeval limit{3, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string answer;
    char buffer[4096];
    while (answer.size() < 4 || (answer.compare(answer.size() - 4, 4, "OK\r\n") != 0 && answer.find("KO:") == std::string::npos)) {
        const ssize_t read = ::recv(socket, buffer, sizeof buffer, 0);
        if (read <= 0) break;
        answer.append(buffer, std::size_t(read));
    }
    ::close(socket);
    return say(stdout, answer, 0);
}

int emu(const Emulator& emulator, const Options& options, const std::vector<std::string>& command) {
    const std::string words = joined(command, " ");
    if (words == "avd name") {
        const std::string mode = options.text("name_query", "console");
        if (mode == "empty") return 0;
        if (mode == "ok_only") return say(stdout, "OK\r\n", 0);
        if (mode == "fail")
            return fail("error: could not connect to TCP port " + std::to_string(emulator.port) + ": Connection refused");
    }
    return console(emulator, words);
}

std::string two_hex(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x", value);
    return text;
}

std::string default_mac(const Emulator& emulator, int interface_number) {
    char text[32];
    std::snprintf(text, sizeof text, "02:15:b2:00:%02d:", interface_number);
    return text + two_hex((emulator.port - 5554) / 2);
}

std::string ip_lines(const Emulator& emulator, const Options& options) {
    const std::string tail = "\\       valid_lft forever preferred_lft forever\n";
    std::string text = "1: lo    inet 127.0.0.1/8 scope host lo" + tail;
    const std::string eth0 = options.text("eth0_ip", "10.0.2.15");
    if (eth0 != "none") text += "2: eth0    inet " + eth0 + "/24 brd 10.0.2.255 scope global eth0" + tail;
    const std::string wlan0 = options.text("wlan0_ip", "10.0.2." + std::to_string(16 + (emulator.port - 5554) / 2));
    if (wlan0 != "none") text += "14: wlan0    inet " + wlan0 + "/24 brd 10.0.2.255 scope global wlan0" + tail;
    const std::string extra = options.text("extra_ip_line");
    if (!extra.empty()) text += extra + tail;
    return text;
}

std::vector<std::string> installed_packages(const Emulator& emulator, const Options& options) {
    if (options.has("packages")) {
        std::vector<std::string> packages;
        std::istringstream list(options.text("packages"));
        for (std::string package; std::getline(list, package, ',');)
            if (!package.empty()) packages.push_back(package);
        return packages;
    }
    std::string play = read_ini(fs::path(emulator.avd_folder) / "config.ini")["PlayStore.enabled"];
    std::transform(play.begin(), play.end(), play.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (play == "true") return {"com.android.vending", "com.google.android.gms", "com.android.chrome"};
    return {"com.android.chrome", "com.android.settings"};
}

std::string value_after(const std::vector<std::string>& words, const std::string& option) {
    const auto found = std::find(words.begin(), words.end(), option);
    return found != words.end() && found + 1 != words.end() ? *(found + 1) : std::string();
}

void record_launch(const Emulator& emulator, const std::vector<std::string>& arguments) {
    std::ofstream(state_dir() / "launches.log", std::ios::app)
        << emulator.serial() << '\t' << emulator.name << '\t' << joined(arguments, "\t") << '\n';
}

int shell(const Emulator& emulator, const Options& options, const std::vector<std::string>& arguments) {
    if (options.flag("guest_fail")) return fail("error: closed");
    // The device shell splits the joined command line again.
    const std::vector<std::string> words = split_words(joined(arguments, " "));
    const std::string command = joined(words, " ");
    const bool booted = now_ms() >= emulator.started_ms + options.number("boot_delay_ms", 300);
    if (command == "getprop sys.boot_completed") return say(stdout, booted ? "1\n" : "\n", 0);
    if (command == "getprop ro.boot.qemu.avd_name") return say(stdout, options.text("avd_name_prop", emulator.name) + "\n", 0);
    if (command == "getprop ro.kernel.qemu.avd_name") return say(stdout, options.text("kernel_avd_name_prop") + "\n", 0);
    if (command == "ip -o -4 addr show") return say(stdout, ip_lines(emulator, options), 0);
    static const std::regex mac_file("^cat /sys/class/net/([^/]+)/address$");
    std::smatch match;
    if (std::regex_match(command, match, mac_file)) {
        const std::string interface_name = match[1];
        const std::string path = "/sys/class/net/" + interface_name + "/address";
        if (interface_name == "wlan0") {
            const std::string mac = options.text("mac", default_mac(emulator, 0));
            if (mac == "denied") return fail("cat: " + path + ": Permission denied");
            return say(stdout, mac + "\n", 0);
        }
        if (interface_name == "eth0") return say(stdout, options.text("eth0_mac", default_mac(emulator, 1)) + "\n", 0);
        return fail("cat: " + path + ": No such file or directory");
    }
    const std::vector<std::string> packages = installed_packages(emulator, options);
    const auto installed = [&](const std::string& package) {
        return std::find(packages.begin(), packages.end(), package) != packages.end();
    };
    if (words.size() == 3 && words[0] == "pm" && words[1] == "path") {
        if (!installed(words[2])) return 1;
        return say(stdout, "package:/data/app/~~Zm9vYmFy==/" + words[2] + "-1/base.apk\n", 0);
    }
    if (!words.empty() && (words[0] == "am" || words[0] == "monkey")) {
        record_launch(emulator, arguments);
        if (words[0] == "am")
            return say(stdout,
                       "Starting: Intent { act=" + value_after(words, "-a") + " dat=" + value_after(words, "-d") +
                           " pkg=" + value_after(words, "-p") + " }\n",
                       0);
        const std::string package = value_after(words, "-p");
        if (!installed(package)) return say(stdout, "** No activities found to run, monkey aborted.\n", 252);
        return say(stdout,
                   "  bash arg: -p\n  bash arg: " + package +
                       "\n  bash arg: -c\n  bash arg: android.intent.category.LAUNCHER\n  bash arg: 1\nargs: [-p, " + package +
                       ", -c, android.intent.category.LAUNCHER, 1]\nEvents injected: 1\n"
                       "## Network stats: elapsed time=12ms (0ms mobile, 0ms wifi, 12ms not connected)\n",
                   0);
    }
    return fail("/system/bin/sh: " + (words.empty() ? std::string() : words[0]) + ": inaccessible or not found", 127);
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const Options options;
    std::this_thread::sleep_for(std::chrono::milliseconds(options.number("adb_latency_ms", 0)));
    const std::string pattern = options.text("fail");
    if (!pattern.empty() && ("adb " + joined(arguments, " ")).find(pattern) != std::string::npos)
        return fail(options.text("fail_message", "error: injected failure"));
    announce_server_once();
    if (arguments == std::vector<std::string>{"devices"}) return devices(options);
    if (arguments.size() < 3 || arguments[0] != "-s") return fail("adb: usage: unknown command " + joined(arguments, " "));

    const std::string& serial = arguments[1];
    const std::string& command = arguments[2];
    const std::vector<std::string> rest(arguments.begin() + 3, arguments.end());
    // Only this serial's record is read: a call costs the same in any fleet.
    const std::string prefix = "emulator-";
    const auto record = serial.rfind(prefix, 0) == 0 ? emulator_record(state_dir() / "emulators" / (serial.substr(prefix.size()) + ".ini"))
                                                     : std::nullopt;
    if (!record) return fail("adb: device '" + serial + "' not found");
    const Options own(record->avd_folder);
    if (command == "emu") return emu(*record, own, rest);
    if (!is_online(*record, own)) return fail("adb: device offline");
    if (command == "shell") return shell(*record, own, rest);
    return fail("adb: unknown command " + command);
}
