// Windows command lines. CreateProcess takes one string, which the started
// program splits by the C runtime's rules; a batch script goes through
// cmd.exe first, which expands %VAR% and treats ^ & | < > as syntax.
#include "processes.h"

#include <algorithm>
#include <cctype>

namespace veltrane::platform {
namespace {

bool has_line_break_or_nul(const std::string& text) { return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

// The C runtime's rules: backslashes are literal except before a quote,
// where 2n backslashes and a quote become n backslashes and the quote
// closes or opens; 2n+1 become n backslashes and a literal quote.
void append_runtime_argument(std::string& line, const std::string& argument) {
    const bool quote = argument.empty() || argument.find_first_of(" \t\v\"") != std::string::npos;
    if (!quote) {
        line += argument;
        return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') line.append(backslashes * 2 + 1, '\\');
        else line.append(backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

// Characters that cmd.exe and the script's own %1 handling leave alone
// outside quotes; every other ASCII character forces quotes.
bool batch_safe_unquoted(unsigned char c) {
    return c >= 0x80 || std::isalnum(c) || std::string_view("#$*+-./:?@\\_").find(char(c)) != std::string_view::npos;
}

// Inside quotes cmd.exe takes ^ & | < > literally and a doubled quote
// stays inside the quoted run. % is still expanded there, so each one is
// followed by %cd:~,% — an empty substring of a variable that always
// exists — which leaves the % itself and keeps any %NAME% from forming.
void append_batch_argument(std::string& line, const std::string& argument) {
    bool quote = argument.empty() || argument.back() == '\\';
    for (unsigned char c : argument)
        if (!batch_safe_unquoted(c)) quote = true;
    if (quote) line += '"';
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            line += c;
            continue;
        }
        if (c == '"') {
            line.append(backslashes, '\\');
            line += '"';
        } else if (c == '%') {
            line += "%%cd:~,";
        }
        backslashes = 0;
        line += c;
    }
    if (quote) {
        line.append(backslashes, '\\');
        line += '"';
    }
}

}  // namespace

bool is_batch_script(const std::string& program) {
    if (program.size() < 4) return false;
    std::string suffix = program.substr(program.size() - 4);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return suffix == ".bat" || suffix == ".cmd";
}

std::string windows_command_line(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.find('"') != std::string::npos || has_line_break_or_nul(program)) throw UnsafeArgument(program);
    std::string line = "\"" + program + "\"";
    for (const auto& argument : arguments) {
        if (argument.find('\0') != std::string::npos) throw UnsafeArgument(argument);
        line += ' ';
        append_runtime_argument(line, argument);
    }
    return line;
}

std::string batch_command_line(const std::string& script, const std::vector<std::string>& arguments) {
    // A Windows file name holds no quote and cannot end in a backslash.
    if (script.find('"') != std::string::npos || script.empty() || script.back() == '\\' || has_line_break_or_nul(script))
        throw UnsafeArgument(script);
    // /d skips AutoRun commands, /e:ON is needed for %cd:~,%, /v:OFF keeps ! literal.
    // The outer quotes around everything after /c are removed by cmd.exe itself.
    // The script is always quoted, so that the line holds more than two
    // quotes and cmd.exe strips exactly the outer pair.
    std::string line = "cmd.exe /e:ON /v:OFF /d /c \"\"";
    for (char c : script) line += c == '%' ? std::string("%%cd:~,%") : std::string(1, c);
    line += '"';
    for (const auto& argument : arguments) {
        // A line break ends the command early; nothing can quote it.
        if (has_line_break_or_nul(argument)) throw UnsafeArgument(argument);
        line += ' ';
        append_batch_argument(line, argument);
    }
    line += '"';
    return line;
}

}  // namespace veltrane::platform
