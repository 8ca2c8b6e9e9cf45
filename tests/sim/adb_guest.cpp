/*
 * Plays the shell of an emulator's guest: it makes up the output of known commands and runs
 * nothing. shell() splits a line at semicolons, passes each command to echo or run_one, and
 * gathers their Answers into one. The replies are built from the Emulator record, the options
 * passed in and the AVD's own files. A non-empty refusal in an Answer means the whole service is
 * refused, and it ends the line at once. Two kinds of command leave traces: input writes to the
 * input log, and am and monkey add to launches.log.
 */
#include "adb_guest.h"

#include "screen_picture.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <fstream>
#include <regex>
#include <sstream>

namespace sim_adb {

namespace {

std::string two_hex(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x", value);
    return text;
}

// The last byte counts emulators by their port, two ports to each: 5554 gives 00, 5556 gives 01
// and 5574 gives 0a. The interface number before it keeps wlan0 (0) and eth0 (1) of one emulator
// apart.
std::string default_mac(const Emulator& emulator, int interface_number) {
    char text[32];
    std::snprintf(text, sizeof text, "02:15:b2:00:%02d:", interface_number);
    return text + two_hex((emulator.port - 5554) / 2);
}

std::string ip_lines(const Emulator& emulator, const Options& options) {
    // With -o, ip prints each address on one line and puts a backslash where the line break was,
    // so this one is literal.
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

// Gives the word after the first occurrence of the option, or an empty string if the option is
// missing or is the last word.
std::string value_after(const std::vector<std::string>& words, const std::string& option) {
    const auto found = std::find(words.begin(), words.end(), option);
    return found != words.end() && found + 1 != words.end() ? *(found + 1) : std::string();
}

// Adds one line per launch, tab-separated: serial, AVD name, then each word of the command.
void record_launch(const Emulator& emulator, const std::vector<std::string>& words) {
    std::ofstream(state_dir() / "launches.log", std::ios::app | std::ios::binary)
        << emulator.serial() << '\t' << emulator.name << '\t' << joined(words, "\t") << '\n';
}

// The order in Answer is output, errors, exit code, refusal, in_order. The last stays empty here
// because shell() fills it when it puts the commands together. failed adds the newline itself,
// said does not.
Answer said(const std::string& output, int exit_code = 0) { return Answer{output, {}, exit_code, {}, {}}; }
Answer failed(const std::string& errors, int exit_code = 1) { return Answer{{}, errors + "\n", exit_code, {}, {}}; }

// Pictures asked with "together:N": each waits until N have been asked at
// once, for at most 15 s, so only a client that asks them side by side
// gets them all within its time limit.
void wait_for_company(int company) {
    // The statics are shared by all request threads of the server. The count does not go down
    // again, so once N pictures have been asked, later requests pass without waiting.
    static std::mutex mutex;
    static std::condition_variable arrived;
    static int asked = 0;
    std::unique_lock lock(mutex);
    ++asked;
    arrived.notify_all();
    // Waiting releases the mutex, which lets the next request in to raise the count and wake the
    // others.
    arrived.wait_for(lock, std::chrono::seconds(15), [&] { return asked >= company; });
}

// The "screencap" option: a picture, text where a picture belongs, the
// service refused as a guest that stopped answering, "WIDTHxHEIGHT" for a
// plain picture of that size, "padded:BYTES" for the picture followed by
// zero bytes up to that length, or "together:N".
Answer screencap(const Emulator& emulator, const Options& options) {
    const std::string mode = options.text("screencap", "picture");
    if (mode == "refuse") return Answer{{}, {}, 1, "closed", {}};
    if (mode == "text") return said("screencap: no display\n");
    // After the wait the code goes on to the ordinary picture, since "together:3" does not match
    // the size pattern below.
    if (mode.rfind("together:", 0) == 0) wait_for_company(std::atoi(mode.c_str() + 9));
    int width = 0, height = 0;
    // Both numbers must be read for this to apply: "320x640" gives 2, while "picture" gives 0 and
    // falls through.
    if (std::sscanf(mode.c_str(), "%dx%d", &width, &height) == 2) return said(plain_picture(width, height));
    // The frame is made from the AVD's name, its display, the input replayed for this port, and
    // the time in whole seconds.
    std::string picture =
        png_of(screen_frame(emulator.name, display_of(emulator.avd_folder), replay_input(emulator.port), now_ms() / 1000));
    // The zero bytes follow a complete picture as long as the length asked for exceeds the
    // picture's own; a smaller one would cut it short.
    if (mode.rfind("padded:", 0) == 0) picture.resize(std::stoul(mode.substr(7)), '\0');
    return said(picture);
}

// Android's key codes that "input keyevent" takes, by name or number, as
// the W3C key values the control service takes.
std::string key_of(const std::string& code) {
    struct Known {
        const char *name, *number, *key;
    };
    static const Known known[] = {
        {"KEYCODE_BACK", "4", "GoBack"},  {"KEYCODE_HOME", "3", "GoHome"},  {"KEYCODE_APP_SWITCH", "187", "AppSwitch"},
        {"KEYCODE_POWER", "26", "Power"}, {"KEYCODE_ENTER", "66", "Enter"}, {"KEYCODE_DEL", "67", "Backspace"},
        {"KEYCODE_SPACE", "62", " "}};
    // The name and the number lead to the same key: "KEYCODE_DEL" and "67" both give "Backspace".
    for (const Known& one : known)
        if (code == one.name || code == one.number) return one.key;
    const std::string prefix = "KEYCODE_";
    // A single letter or digit after the prefix stands for itself in lower case: "KEYCODE_A" gives
    // "a" and "KEYCODE_7" gives "7". Longer names not in the table, such as "KEYCODE_TAB", give an
    // empty string, which the caller reports as unknown.
    if (code.size() == prefix.size() + 1 && code.rfind(prefix, 0) == 0 && std::isalnum(static_cast<unsigned char>(code.back())))
        return std::string(1, char(std::tolower(static_cast<unsigned char>(code.back()))));
    return {};
}

// The size is checked first, so a caller that gets true may index these words. Further words are
// allowed, which is how a swipe can carry its milliseconds.
bool whole_numbers(const std::vector<std::string>& words, std::size_t from, std::size_t count) {
    if (words.size() < from + count) return false;
    for (std::size_t i = from; i < from + count; ++i)
        if (words[i].empty() || words[i].find_first_not_of("-0123456789") != std::string::npos) return false;
    return true;
}

// What the guest's shell makes of single quotes, and of a quote written
// as '\'' inside them, before input sees its words.
std::string shell_unquoted(const std::string& word) {
    // Traced with 'it'\''s': the quote closes after it, the backslash outside quotes lets the next
    // quote through as text, and the rest is quoted again, giving it's. Inside quotes a backslash
    // is kept as it is.
    std::string text;
    bool quoted = false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '\'') quoted = !quoted;
        else if (!quoted && word[i] == '\\' && i + 1 < word.size()) text += word[++i];
        else text += word[i];
    }
    return text;
}

// "input tap X Y", "input swipe X1 Y1 X2 Y2 [MS]", "input text TEXT" (%s
// for a space), "input keyevent KEYCODE…": logged as the control
// service's events are, with " via=adb".
Answer input(const Emulator& emulator, const std::vector<std::string>& words) {
    const std::string command = words.size() > 1 ? words[1] : std::string();
    const auto log = [&](const std::string& line) { log_input(emulator.port, line + " via=adb"); };
    // Pressure 1 is a finger down or moving, 0 is the finger lifted.
    const auto touch = [&](const std::string& x, const std::string& y, int pressure) {
        log("touch x=" + x + " y=" + y + " pressure=" + std::to_string(pressure) + " id=0");
    };
    if (command == "tap" && whole_numbers(words, 2, 2)) {
        touch(words[2], words[3], 1);
        touch(words[2], words[3], 0);
    } else if (command == "swipe" && whole_numbers(words, 2, 4)) {
        // A swipe is logged as three touches: down at the start, moved to the end, lifted there.
        // The optional duration is neither logged nor waited for.
        touch(words[2], words[3], 1);
        touch(words[4], words[5], 1);
        touch(words[4], words[5], 0);
    } else if (command == "text" && words.size() > 2) {
        // The line was split at white space, so the text is joined again with single spaces. The
        // quotes go before %s is replaced, as the guest's shell sees the words before input does.
        std::string text = shell_unquoted(joined(std::vector<std::string>(words.begin() + 2, words.end()), " "));
        for (std::size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, " ");
        log("text " + in_quotes(text));
    } else if (command == "keyevent" && words.size() > 2) {
        // Keys are logged one by one, so with "keyevent 4 XYZ" the first is already in the log
        // when the second fails.
        for (std::size_t i = 2; i < words.size(); ++i) {
            const std::string key = key_of(words[i]);
            if (key.empty()) return failed("Error: unknown key code " + words[i]);
            log("key key=" + key_value(key) + " type=keypress");
        }
    } else {
        return failed("Error: Unknown command or invalid arguments: " + joined(words, " "));
    }
    return said({});
}

}  // namespace

// The separator goes between words only: an empty list gives an empty string and a single word
// comes back unchanged.
std::string joined(const std::vector<std::string>& words, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) text += (i ? separator : "") + words[i];
    return text;
}

// Splits at any run of white space, so no word is empty. Quotes have no meaning here, and a quoted
// text with spaces comes apart.
std::vector<std::string> split_words(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

std::vector<std::string> installed_packages(const Emulator& emulator, const Options& options) {
    // A list that is set replaces the defaults entirely, and empty entries are skipped, so a list
    // of nothing but commas leaves the guest without packages.
    if (options.has("packages")) {
        std::vector<std::string> packages;
        std::istringstream list(options.text("packages"));
        for (std::string package; std::getline(list, package, ',');)
            if (!package.empty()) packages.push_back(package);
        return packages;
    }
    // A missing entry reads as empty and so counts as no Play Store. Case is ignored, so "True"
    // and "true" are the same.
    std::string play = read_ini(fs::path(emulator.avd_folder) / "config.ini")["PlayStore.enabled"];
    std::transform(play.begin(), play.end(), play.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (play == "true") return {"com.android.vending", "com.google.android.gms", "com.android.chrome"};
    return {"com.android.chrome", "com.android.settings"};
}

namespace {

// One command of a line, as words separated by spaces.
Answer run_one(const Emulator& emulator, const Options& options, const std::string& command_line) {
    const std::vector<std::string> words = split_words(command_line);
    // Joining the words again evens out the spacing, so the comparisons below also match a command
    // typed with extra spaces.
    const std::string command = joined(words, " ");
    // Until the guest has booted the answer is an empty line with exit code 0, as getprop prints
    // for a property that is not set.
    if (command == "getprop sys.boot_completed") return said(guest_booted(emulator, options) ? "1\n" : "\n");
    // The option lets a guest report another name than its record has; the older kernel property
    // below has no such fallback to the record.
    if (command == "getprop ro.boot.qemu.avd_name") return said(options.text("avd_name_prop", emulator.name) + "\n");
    if (command == "getprop ro.kernel.qemu.avd_name") return said(options.text("kernel_avd_name_prop") + "\n");
    if (command == "getprop persist.sys.timezone") return said(emulator.time_zone + "\n");
    if (command == "getprop ro.runtime.firstboot") return said(std::to_string(emulator.first_boot_ms) + "\n");
    if (command == "ip -o -4 addr show") return said(ip_lines(emulator, options));
    if (command == "screencap -p") return screencap(emulator, options);
    if (command == "wm size") {
        // The size comes from the same display_of that screencap draws with, so the two agree.
        const Display display = display_of(emulator.avd_folder);
        return said("Physical size: " + std::to_string(display.width) + "x" + std::to_string(display.height) + "\n");
    }
    if (!words.empty() && words[0] == "input") return input(emulator, words);
    // Built once and then shared by the request threads; C++ makes the first construction of a
    // local static thread-safe.
    static const std::regex mac_file("^cat /sys/class/net/([^/]+)/address$");
    std::smatch match;
    if (std::regex_match(command, match, mac_file)) {
        const std::string interface_name = match[1];
        const std::string path = "/sys/class/net/" + interface_name + "/address";
        if (interface_name == "wlan0") {
            const std::string mac = options.text("mac", default_mac(emulator, 0));
            // The value "denied" stands for a guest that keeps its address from the shell: an
            // error text and exit code 1 in place of an address.
            if (mac == "denied") return failed("cat: " + path + ": Permission denied");
            return said(mac + "\n");
        }
        if (interface_name == "eth0") return said(options.text("eth0_mac", default_mac(emulator, 1)) + "\n");
        return failed("cat: " + path + ": No such file or directory");
    }
    const std::vector<std::string> packages = installed_packages(emulator, options);
    const auto installed = [&](const std::string& package) {
        return std::find(packages.begin(), packages.end(), package) != packages.end();
    };
    if (words.size() == 3 && words[0] == "pm" && words[1] == "path") {
        // An unknown package gives no text at all, just exit code 1.
        if (!installed(words[2])) return said({}, 1);
        return said("package:/data/app/~~Zm9vYmFy==/" + words[2] + "-1/base.apk\n");
    }
    if (!words.empty() && (words[0] == "am" || words[0] == "monkey")) {
        // Recorded before the package is looked up, so a launch that fails below is in the log as
        // well.
        record_launch(emulator, words);
        // am does not check the package: it repeats the action, data and package it was given,
        // with nothing after the equals sign for one left out.
        if (words[0] == "am")
            return said("Starting: Intent { act=" + value_after(words, "-a") + " dat=" + value_after(words, "-d") +
                        " pkg=" + value_after(words, "-p") + " }\n");
        const std::string package = value_after(words, "-p");
        // The message goes to standard output, so a client has to look at the text or the exit
        // code 252, not at standard error.
        if (!installed(package)) return said("** No activities found to run, monkey aborted.\n", 252);
        return said("  bash arg: -p\n  bash arg: " + package +
                    "\n  bash arg: -c\n  bash arg: android.intent.category.LAUNCHER\n  bash arg: 1\nargs: [-p, " + package +
                    ", -c, android.intent.category.LAUNCHER, 1]\nEvents injected: 1\n"
                    "## Network stats: elapsed time=12ms (0ms mobile, 0ms wifi, 12ms not connected)\n");
    }
    // 127 is the shell's usual exit code for a command it cannot find.
    return failed("/system/bin/sh: " + (words.empty() ? std::string() : words[0]) + ": inaccessible or not found", 127);
}

// "echo WORDS" with "$?" read as the last exit code; "echo WORDS >&2" to
// standard error.
Answer echo(std::vector<std::string> words, int last_exit_code) {
    words.erase(words.begin());
    // The redirection counts only as the last word and written without a space; it is taken off
    // before the rest is printed.
    const bool to_errors = !words.empty() && (words.back() == ">&2" || words.back() == "1>&2");
    if (to_errors) words.pop_back();
    // Replaced only where it is a word of its own: "echo $?" prints the code, while "rc=$?" stays
    // as typed.
    for (std::string& word : words)
        if (word == "$?") word = std::to_string(last_exit_code);
    const std::string line = joined(words, " ") + "\n";
    return to_errors ? Answer{{}, line, 0, {}, {}} : said(line);
}

}  // namespace

// For "pm path com.missing; echo $?" the first command leaves exit code 1, echo prints 1, and the
// line as a whole ends with 0. A client of the plain shell can learn an exit code this way.
Answer shell(const Emulator& emulator, const Options& options, const std::string& command_line) {
    if (options.flag("guest_fail")) return Answer{{}, {}, 1, "closed", {}};
    // As Android's sh: ";"-separated commands one after the other, the exit
    // code the last one's; a plain shell's one stream has what each wrote in turn.
    Answer whole;
    std::istringstream commands(command_line);
    for (std::string command; std::getline(commands, command, ';');) {
        const std::vector<std::string> words = split_words(command);
        if (words.empty()) continue;
        const Answer one = words[0] == "echo" ? echo(words, whole.exit_code) : run_one(emulator, options, command);
        // Whatever earlier commands of the line wrote is dropped with it.
        if (!one.refusal.empty()) return one;  // the guest stopped answering: the service is refused
        whole.output += one.output;
        whole.errors += one.errors;
        // Within one command, standard output comes before standard error; between commands the
        // order of the line is kept.
        whole.in_order += one.output + one.errors;
        whole.exit_code = one.exit_code;
    }
    return whole;
}

}  // namespace sim_adb
