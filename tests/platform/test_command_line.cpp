// Windows command lines, checked on every host: what cmd.exe and the C
// runtime would make of hostile arguments.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "processes.h"

#include <doctest.h>

using veltrane::platform::batch_command_line;
using veltrane::platform::UnsafeArgument;
using veltrane::platform::windows_command_line;

namespace {

const std::string kScript = R"(C:\Users\me\AppData\Local\Veltrane\AndroidSdk\cmdline-tools\latest\bin\avdmanager.bat)";

// The name only labels a failing case through CAPTURE. The argument is what the caller passes, and
// written is the exact text expected for it on the command line, added quotes included.
struct Written {
    const char* name;
    std::string argument;
    std::string written;
};

}  // namespace

TEST_CASE("batch arguments are literal") {
    // A double quote is doubled and backslashes directly before it are doubled too, so a\"b
    // becomes "a\\""b". Each percent sign becomes %%cd:~,%: cmd.exe keeps the first % and expands
    // %cd:~,% to nothing, so %PATH% arrives as text.
    const Written cases[] = {
        {"plain", "list", "list"},
        {"option", "-n", "-n"},
        {"profile with space", "Galaxy Nexus", R"("Galaxy Nexus")"},
        {"empty", "", R"("")"},
        {"quote", R"(a"b)", R"("a""b")"},
        {"backslash before quote", R"(a\"b)", R"("a\\""b")"},
        {"variable", "%PATH%", R"("%%cd:~,%PATH%%cd:~,%")"},
        {"ampersand", "&calc", R"("&calc")"},
        {"caret", "^", R"("^")"},
        {"pipe and redirections", "a|b<c>d", R"("a|b<c>d")"},
        {"bang", "!x!", R"("!x!")"},
        {"trailing backslash", R"(C:\dir\)", R"("C:\dir\\")"},
        {"trailing backslashes", R"(C:\dir\\)", R"("C:\dir\\\\")"},
        {"inner backslashes stay", R"(C:\a b\c)", R"("C:\a b\c")"},
        {"image id", "system-images;android-35;google_apis_playstore;x86_64",
         R"("system-images;android-35;google_apis_playstore;x86_64")"},
        {"sdk root option", R"(--sdk_root=C:\Program Files\sdk)", R"("--sdk_root=C:\Program Files\sdk")"},
    };
    for (const auto& [name, argument, written] : cases) {
        CAPTURE(name);
        // The whole command sits in one more pair of quotes, as in ""script" list", because
        // cmd.exe strips the outermost pair after /c. The percent trick needs the extensions of
        // /e:ON, and /v:OFF keeps !x! literal.
        CHECK(batch_command_line(kScript, {argument}) == "cmd.exe /e:ON /v:OFF /d /c \"\"" + kScript + "\" " + written + "\"");
    }
}

// A line break would end the command line early, and a quote or a final backslash in the script's
// path would upset the quotes around it, so these throw instead of being escaped.
TEST_CASE("batch refuses what cannot be quoted") {
    const struct {
        const char* name;
        std::string script;
        std::string argument;
    } cases[] = {
        {"line feed", kScript, "no\nyes"},
        {"carriage return", kScript, "a\rb"},
        {"quote in script", R"(C:\a"b\x.bat)", "list"},
        {"script ends in backslash", R"(C:\a\)", "list"},
    };
    for (const auto& [name, script, argument] : cases) {
        CAPTURE(name);
        CHECK_THROWS_AS(batch_command_line(script, {argument}), UnsafeArgument);
    }
}

TEST_CASE("runtime quoting") {
    // Here a quote is escaped with a backslash, not doubled. In a\\"b the two backslashes become
    // four and a fifth escapes the quote. Backslashes that precede no quote stay single.
    const Written cases[] = {
        {"plain", "devices", "devices"},
        {"space", "cat /sys/class/net/wlan0/address", R"("cat /sys/class/net/wlan0/address")"},
        {"empty", "", R"("")"},
        {"quote", R"(a"b)", R"("a\"b")"},
        {"backslashes before quote", R"(a\\"b)", R"("a\\\\\"b")"},
        {"trailing backslash in quotes", R"(C:\a b\)", R"("C:\a b\\")"},
        {"backslashes alone stay", R"(C:\a\b)", R"(C:\a\b)"},
        {"percent is literal for programs", "%PATH%", "%PATH%"},
    };
    for (const auto& [name, argument, written] : cases) {
        CAPTURE(name);
        CHECK(windows_command_line(R"(C:\Program Files\sdk\adb.exe)", {argument}) ==
              "\"C:\\Program Files\\sdk\\adb.exe\" " + written);
    }
}
