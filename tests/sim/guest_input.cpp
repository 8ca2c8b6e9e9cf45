/*
 * Keeps a text log of input events per emulator and rebuilds the guest's screen from it.
 * log_input() appends one line per event; key_value() and in_quotes() write text in the form that
 * parsed() reads back. replay_input() starts from a blank screen and applies the finished lines in
 * order, so the screen itself is not stored and the file is the one thing that writers and readers
 * share. begin_input_log() belongs before an emulator's first event, as it deletes the log left by
 * an earlier one on the same port.
 */
#include "guest_input.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

namespace sim_adb {

namespace {

constexpr std::size_t kMarksShown = 64;

// A line's words, quoted ones unquoted, and its NAME=VALUE fields.
struct LoggedEvent {
    std::string kind;
    std::map<std::string, std::string> fields;
    std::vector<std::string> texts;
};

// The text from a quote up to the next unescaped quote; `at` moves past it.
std::string unquoted(const std::string& line, std::size_t& at) {
    std::string text;
    for (++at; at < line.size() && line[at] != '"'; ++at) {
        if (line[at] != '\\' || at + 1 >= line.size()) {
            text += line[at];
            continue;
        }
        const char escaped = line[++at];
        if (escaped == 'n') text += '\n';
        else if (escaped == 'r') text += '\r';
        else if (escaped == 't') text += '\t';
        else if (escaped == 'x' && at + 2 < line.size()) {
            // `at` stands on the "x": the two hex digits after it make one byte, "\x1b" giving 27,
            // and `at` is left on the second digit for the loop to step past.
            text += char(std::strtol(line.substr(at + 1, 2).c_str(), nullptr, 16));
            at += 2;
        } else text += escaped;
    }
    // With no closing quote `at` ends one past the line's size, so callers must compare with "<"
    // and not "!=".
    ++at;  // the closing quote
    return text;
}

// For example, `text "a b"` gives the kind "text" and one text, and `touch x=10 y=20 pressure=1`
// gives the kind "touch" and three fields. Later bare words are skipped, and a repeated field
// keeps its last value.
LoggedEvent parsed(const std::string& line) {
    LoggedEvent event;
    std::size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ') {
            ++at;
            continue;
        }
        if (line[at] == '"') {
            event.texts.push_back(unquoted(line, at));
            continue;
        }
        const std::size_t word_end = std::min(line.find_first_of(" =", at), line.size());
        const std::string word = line.substr(at, word_end - at);
        at = word_end;
        if (at < line.size() && line[at] == '=') {
            ++at;
            if (at < line.size() && line[at] == '"') event.fields[word] = unquoted(line, at);
            else {
                const std::size_t value_end = std::min(line.find(' ', at), line.size());
                event.fields[word] = line.substr(at, value_end - at);
                at = value_end;
            }
        } else if (event.kind.empty()) {
            event.kind = word;
        }
    }
    return event;
}

void press(GuestScreen& screen, const std::string& key) {
    if (key == "GoBack" || key == "GoHome" || key == "AppSwitch") screen.last_navigation = key;
    if (key == "GoHome") {
        screen.marks.clear();
        screen.typed.clear();
    } else if (key == "Backspace") {
        if (!screen.typed.empty()) screen.typed.pop_back();
    } else if (key.size() == 1) {
        screen.typed += key;
    }
}

void apply(GuestScreen& screen, const LoggedEvent& event) {
    const auto field = [&](const char* name) {
        const auto found = event.fields.find(name);
        return found == event.fields.end() ? std::string() : found->second;
    };
    // Pressure 0 is a lifted finger and leaves no mark; a missing field reads as 0 too, so a touch
    // without pressure is ignored.
    if (event.kind == "touch" && std::atoi(field("pressure").c_str()) != 0) {
        screen.marks.push_back({std::atoi(field("x").c_str()), std::atoi(field("y").c_str())});
        if (screen.marks.size() > kMarksShown) screen.marks.erase(screen.marks.begin());
    } else if (event.kind == "key" && field("type") != "keyup" && event.fields.count("key")) {
        // A keyup adds nothing, or a keystroke would count twice; an event without a type counts
        // as a press.
        press(screen, field("key"));
    } else if (event.kind == "text" && !event.texts.empty()) {
        screen.typed += event.texts.front();
    }
}

// A bare value ends at the first space in parsed(), so a space has to be written quoted. Bytes
// from 0x80 up, as in UTF-8, need no quotes.
bool needs_quotes(const std::string& text) {
    if (text.empty()) return true;
    for (const char c : text)
        if (c == ' ' || c == '"' || c == '\\' || c == '=' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

}  // namespace

fs::path input_log_path(int console_port) {
    return state_dir() / "input" / ("emulator-" + std::to_string(console_port) + ".log");
}

void begin_input_log(int console_port) {
    std::error_code ignored;
    fs::create_directories(input_log_path(console_port).parent_path(), ignored);
    fs::remove(input_log_path(console_port), ignored);
}

void log_input(int console_port, const std::string& line) {
    std::error_code ignored;
    fs::create_directories(input_log_path(console_port).parent_path(), ignored);
    // One write of the whole line, appended: the adb server's threads and
    // the control service's write to the same log.
    std::ofstream(input_log_path(console_port), std::ios::app | std::ios::binary) << line + "\n";
}

// The reverse of unquoted(). A raw line break would split the event in two when the log is read,
// so it becomes "\n"; UTF-8 bytes pass unchanged.
std::string in_quotes(const std::string& text) {
    std::string result = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') result += std::string("\\") + c;
        else if (c == '\n') result += "\\n";
        else if (c == '\r') result += "\\r";
        else if (c == '\t') result += "\\t";
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
            result += escaped;
        } else result += c;
    }
    return result + "\"";
}

std::string key_value(const std::string& key) { return needs_quotes(key) ? in_quotes(key) : key; }

GuestScreen replay_input(int console_port) {
    GuestScreen screen;
    std::ifstream log(input_log_path(console_port), std::ios::binary);
    // A line still being written, without its end yet, waits for the next look.
    for (std::string line; std::getline(log, line);)
        if (!log.eof()) apply(screen, parsed(line));
    return screen;
}

// The log just grows between two begin_input_log() calls, so a changed size means new input.
long long input_log_size(int console_port) {
    std::error_code missing;
    const auto size = fs::file_size(input_log_path(console_port), missing);
    return missing ? 0 : static_cast<long long>(size);
}

}  // namespace sim_adb
