// Windows command lines from any arguments: each is refused, or the C
// runtime splits the line back into the same arguments; a batch line also
// leaves none of & | < > ^ % outside quotes for cmd.exe.
#include "processes.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The C runtime's rules (since 2008) for one command line's arguments.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i == n) break;
        std::string argument;
        bool quoted = false;
        while (i < n && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            std::size_t backslashes = 0;
            while (i < n && line[i] == '\\') ++backslashes, ++i;
            if (i < n && line[i] == '"') {
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument += '"';
                } else if (quoted && i + 1 < n && line[i + 1] == '"') {
                    argument += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                argument.append(backslashes, '\\');
                if (i < n && (quoted || (line[i] != ' ' && line[i] != '\t'))) argument += line[i++];
            }
        }
        arguments.push_back(argument);
    }
    return arguments;
}

// cmd.exe toggles quoting at every quote; outside quotes these act.
bool has_unquoted_operator(const std::string& line) {
    bool quoted = false;
    for (char character : line) {
        if (character == '"') quoted = !quoted;
        else if (!quoted && std::string("&|<>^%").find(character) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Arguments are separated by NUL bytes.
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) arguments.emplace_back();
        else arguments.back() += char(data[i]);
    }
    const std::string program = R"(C:\Sdk\platform-tools\adb.exe)";
    try {
        const std::vector<std::string> back = split(veltrane::platform::windows_command_line(program, arguments));
        if (back.size() != arguments.size() + 1 || std::vector<std::string>(back.begin() + 1, back.end()) != arguments)
            std::abort();
    } catch (const veltrane::platform::UnsafeArgument&) {}
    try {
        const std::string line =
            veltrane::platform::batch_command_line(R"(C:\Sdk\cmdline-tools\latest\bin\avdmanager.bat)", arguments);
        // cmd.exe removes the outer pair of quotes after /c and reads the rest.
        const std::string after = "/c ";
        const std::size_t start = line.find(after) + after.size();
        if (line[start] != '"' || line.back() != '"') std::abort();
        if (has_unquoted_operator(line.substr(start + 1, line.size() - start - 2))) std::abort();
    } catch (const veltrane::platform::UnsafeArgument&) {}
    return 0;
}
