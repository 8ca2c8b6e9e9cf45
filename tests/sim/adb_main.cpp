// The simulated adb, in plain C++ so that a call costs little more than a
// process start, as the real adb client does: benchmarks then measure the
// driver, not the simulator. It shares the simulator's state files: it lists
// live simulated emulators, relays console commands to them over TCP, and
// answers shell commands as a Google Play guest.
//
// Its server is a file, STATE/adb_server.ini, made by the first call that
// needs a server and removed by "kill-server". As the real server, it sees
// an emulator that launched while it ran (which announced itself) or one
// whose adb port lies within the ceiling it scanned when it started
// (ADB_LOCAL_TRANSPORT_MAX_PORT of the call that started it, else 5585).
#include "sim_process.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    bool stopping = false;
    std::string serial() const { return "emulator-" + std::to_string(port); }
};

std::optional<Emulator> emulator_record(const fs::path& path) {
    const Values values = read_ini(path);
    const long long pid = std::atoll(values.count("pid") ? values.at("pid").c_str() : "0");
    if (!sim::process_alive(pid)) {
        std::error_code ignored;
        fs::remove(path, ignored);
        return std::nullopt;
    }
    Emulator emulator;
    emulator.name = values.count("name") ? values.at("name") : "";
    emulator.avd_folder = values.count("avd_folder") ? values.at("avd_folder") : "";
    emulator.port = std::atoi(values.count("port") ? values.at("port").c_str() : "0");
    emulator.started_ms = std::atoll(values.count("started_ms") ? values.at("started_ms").c_str() : "0");
    emulator.stopping = values.count("stopping") && values.at("stopping") == "1";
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

// Offline until the guest finishes adb's handshake, and again once killed.
bool is_online(const Emulator& emulator, const Options& options) {
    return !emulator.stopping && now_ms() >= emulator.started_ms + options.number("online_delay_ms", 0);
}

struct Server {
    long long started_ms = 0;
    int max_port = 0;
    bool sees(const Emulator& emulator) const {
        return emulator.started_ms >= started_ms || emulator.port + 1 <= max_port;
    }
};

fs::path server_file() { return state_dir() / "adb_server.ini"; }

// The scan ceiling as adb reads ADB_LOCAL_TRANSPORT_MAX_PORT: a whole number
// below 65536, else the default of 16 emulators.
int scan_ceiling() {
    constexpr int fallback = 5555 + 16 * 2 - 1;
    const char* text = std::getenv("ADB_LOCAL_TRANSPORT_MAX_PORT");
    if (!text || !*text || *text == '-') return fallback;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return *end == '\0' && errno == 0 && value < 65536 ? int(value) : fallback;
}

std::optional<Server> running_server() {
    const Values values = read_ini(server_file());
    if (!values.count("started_ms")) return std::nullopt;
    return Server{std::atoll(values.at("started_ms").c_str()), std::atoi(values.count("max_port") ? values.at("max_port").c_str() : "0")};
}

// The running server, or a new one; a call that starts one says so on
// standard error, as adb does.
Server ensure_server() {
    if (auto server = running_server()) return *server;
    const Server server{now_ms(), scan_ceiling()};
    const fs::path draft = state_dir() / ("adb_server." + std::to_string(::getpid()));
    std::ofstream(draft) << "started_ms=" << server.started_ms << "\nmax_port=" << server.max_port << "\n";
    // Of calls racing to start it, one wins; the others use its server.
    const bool started = ::link(draft.c_str(), server_file().c_str()) == 0;
    std::error_code ignored;
    fs::remove(draft, ignored);
    if (!started)
        if (auto other = running_server()) return *other;
    const char* port = std::getenv("ANDROID_ADB_SERVER_PORT");
    std::fprintf(stderr, "* daemon not running; starting now at tcp:%s\n* daemon started successfully\n",
                 port && *port ? port : "5037");
    std::fflush(stderr);
    return server;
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

int devices(const Server& server, const Options& options) {
    std::string text = "List of devices attached\n";
    for (const Emulator& emulator : live_emulators())
        if (server.sees(emulator))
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

// ~/.emulator_console_auth_token as "auth TOKEN\n", or nothing when it is
// missing or blank.
std::string auth_command() {
    const char* home = std::getenv("HOME");
    if (!home) return {};
    std::ifstream file(fs::path(home) / ".emulator_console_auth_token");
    const std::string token = trim(std::string(std::istreambuf_iterator<char>(file), {}));
    return token.empty() ? std::string() : "auth " + token + "\n";
}

// As adb's emu command: straight to the console port named by the serial,
// without the server; authenticate, send the command and "quit", read
// until the console closes, and print what follows its first two "OK"
// lines (the banner's and the authentication's). Exit 0 whatever it said.
int console(int port, const std::string& command) {
    const std::string refused = "error: could not connect to TCP port " + std::to_string(port) + ": Connection refused";
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket < 0 || ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return fail(refused);
    const std::string commands = auth_command() + command + "\nquit\n";
    if (::send(socket, commands.data(), commands.size(), MSG_NOSIGNAL) < 0)
        return fail(std::string("error: cannot write to emulator: ") + std::strerror(errno));
    timeval limit{5, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string answer;
    char buffer[4096];
    for (ssize_t read; (read = ::recv(socket, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, std::size_t(read));
    ::close(socket);
    std::size_t start = 0;
    for (int i = 0; i < 2; ++i) {
        const std::size_t found = answer.find("OK\r\n", start);
        if (found == std::string::npos) break;
        start = found + 4;
    }
    return say(stdout, answer.substr(start), 0);
}

// Injected faults of the name query, by the AVD's options; otherwise the
// console answers.
int emu(int port, const Options& options, const std::vector<std::string>& command) {
    const std::string words = joined(command, " ");
    if (words == "avd name") {
        const std::string mode = options.text("name_query", "console");
        if (mode == "empty") return 0;
        if (mode == "ok_only") return say(stdout, "OK\r\n", 0);
        if (mode == "fail") return fail("error: could not connect to TCP port " + std::to_string(port) + ": Connection refused");
    }
    return console(port, words);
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

// "install -r FILE" as adb prints it; the AVD's "install_failure" option
// names the package manager's refusal.
int install(const Emulator& emulator, const Options& options, const std::vector<std::string>& arguments) {
    const std::string file = arguments.empty() ? std::string() : arguments.back();
    std::error_code error;
    if (file.empty() || !fs::is_regular_file(file, error)) return fail("adb: failed to stat " + file + ": No such file or directory");
    std::fputs("Performing Streamed Install\n", stdout);
    const std::string refusal = options.text("install_failure");
    if (!refusal.empty()) return fail("adb: failed to install " + file + ": Failure [" + refusal + "]");
    std::ofstream(state_dir() / "installs.log", std::ios::app) << emulator.serial() << '\t' << emulator.name << '\t' << file << '\n';
    return say(stdout, "Success\n", 0);
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const Options options;
    std::this_thread::sleep_for(std::chrono::milliseconds(options.number("adb_latency_ms", 0)));
    const std::string pattern = options.text("fail");
    if (!pattern.empty() && ("adb " + joined(arguments, " ")).find(pattern) != std::string::npos)
        return fail(options.text("fail_message", "error: injected failure"));
    if (arguments == std::vector<std::string>{"kill-server"}) {
        std::error_code ignored;
        fs::remove(server_file(), ignored);
        return 0;
    }
    const std::string prefix = "emulator-";
    if (arguments.size() >= 3 && arguments[0] == "-s" && arguments[2] == "emu") {
        const std::string& serial = arguments[1];
        if (serial.rfind(prefix, 0) != 0) return fail("error: no emulator detected");
        const int port = std::atoi(serial.c_str() + prefix.size());
        // Only this serial's record is read: a call costs the same in any fleet.
        const auto record = emulator_record(state_dir() / "emulators" / (serial.substr(prefix.size()) + ".ini"));
        return emu(port, record ? Options(record->avd_folder) : options, {arguments.begin() + 3, arguments.end()});
    }

    const Server server = ensure_server();
    if (arguments == std::vector<std::string>{"start-server"}) return 0;
    if (arguments == std::vector<std::string>{"devices"}) return devices(server, options);
    if (arguments.size() < 3 || arguments[0] != "-s") return fail("adb: usage: unknown command " + joined(arguments, " "));

    const std::string& serial = arguments[1];
    const std::string& command = arguments[2];
    const std::vector<std::string> rest(arguments.begin() + 3, arguments.end());
    const auto record = serial.rfind(prefix, 0) == 0 ? emulator_record(state_dir() / "emulators" / (serial.substr(prefix.size()) + ".ini"))
                                                     : std::nullopt;
    if (!record || !server.sees(*record)) return fail("adb: device '" + serial + "' not found");
    const Options own(record->avd_folder);
    if (!is_online(*record, own)) return fail("adb: device offline");
    if (command == "shell") return shell(*record, own, rest);
    if (command == "install") return install(*record, own, rest);
    return fail("adb: unknown command " + command);
}
