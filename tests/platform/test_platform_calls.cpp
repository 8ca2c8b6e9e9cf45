// The platform layer against the real operating system: the same source
// runs natively and, cross-built with mingw-w64, under wine, where it is
// the Windows half that starts, feeds, times out and detaches the tools.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN

// Sockets first: winsock2.h must come before windows.h.
#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "files.h"
#include "host_environment.h"
#include "ports.h"
#include "processes.h"
#include "resources.h"
#include "sockets.h"
#include "system.h"

#include <doctest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>
#include <utility>

namespace platform = veltrane::platform;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

#ifdef _WIN32
// A constant rather than a macro lets a test pick its expected value inside an ordinary
// expression, where the branch for the other system is still compiled and checked.
constexpr bool kWindows = true;
const char* const kHelperName = "platform_helper.exe";
#else
constexpr bool kWindows = false;
const char* const kHelperName = "platform_helper";
#endif

// The tests and the platform calls exchange paths as UTF-8 in std::string. u8string() gives
// char8_t units, so they are copied one by one into chars; on Windows, path::string() would
// convert to the system's code page instead.
std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The way back from utf8(). A path built straight from a std::string would be read in the code
// page on Windows, so the two bytes c3 a9 would become two characters there instead of one é.
fs::path path_of(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

// CTest starts the tests in the folder that holds the helper.
std::string helper() { return utf8(fs::absolute(kHelperName)); }

// A file that is missing or cannot be opened reads as an empty string, so a test can poll a log
// from before it exists. Binary mode keeps line ends as they were written.
std::string read_file(const std::string& path) {
    std::ifstream file(path_of(path), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The condition is tested before the clock, so it runs at least once even when the limit is tiny.
// The limit is not exact: a round begun just inside it is finished first, so a condition that
// takes 300 ms can hold up a 2 s wait to roughly 2.3 s.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

bool under_wine() {
#ifdef _WIN32
    // Wine's own ntdll.dll exports this function and that of Windows does not, so finding the name
    // is enough and nothing has to be called.
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// A folder of this test's own, named as a user's folder can be: with
// spaces and an ampersand.
struct TemporaryFolder {
    TemporaryFolder() {
        // The remainder lies between 0 and 999999 and keeps the folders of separate runs and tests
        // apart.
        const auto suffix = std::to_string(std::random_device()() % 1000000);
        path = fs::temp_directory_path() / ("veltrane platform & test " + suffix);
        fs::create_directories(path);
    }
    ~TemporaryFolder() {
        // The overload with an error code reports failure without throwing, which a destructor
        // must not do. A file that a program still holds open on Windows can leave the folder
        // behind without failing the test.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    // Gives a name and creates nothing, so tests also use it for files that must be missing. The
    // name may hold a subfolder, as in "no such folder/log.txt".
    std::string file(const std::string& name) const { return utf8(path / name); }
    fs::path path;
};

// A symbolic link to a folder; false where the system makes none, or, as
// wine, makes one that it does not report as a reparse point afterwards.
bool folder_link(const fs::path& link, const fs::path& target) {
#ifdef _WIN32
    if (under_wine()) return false;
    // Windows stores in the link whether it stands for a folder, so the directory flag has to be
    // given even when the target does not exist, as with a dangling link. The second flag lets an
    // ordinary account make links where developer mode is on.
    return ::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                                 SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
#else
    std::error_code error;
    fs::create_directory_symlink(target, link, error);
    return !error;
#endif
}

// How many beats a heartbeat file holds; it stops growing once its writer ends.
std::uintmax_t beats(const std::string& file) {
    // A file that is not there yet counts as 0 beats instead of throwing, so waiting for the first
    // beat can begin before the writer has made its file.
    std::error_code error;
    const auto size = fs::file_size(path_of(file), error);
    return error ? 0 : size;
}

// Compares two sizes taken 300 ms apart, so a writer must beat more often than that to count as
// alive. A missing file gives 0 > 0 and looks the same as a stopped heart; that is why the tests
// first make sure that beats() is above 0 before they take silence as proof of an end.
bool still_beating(const std::string& file) {
    const auto before = beats(file);
    std::this_thread::sleep_for(300ms);
    return beats(file) > before;
}

bool stopped_beating(const std::string& file, std::chrono::milliseconds limit) {
    return wait_until([&] { return !still_beating(file); }, limit);
}

// Fills in just the program, its arguments and the host's environment. Input, time limit, output
// limit and stop flag keep the defaults of ToolRun until a test sets them on the returned copy.
platform::ToolRun helper_run(std::vector<std::string> arguments) {
    platform::ToolRun run;
    run.program = helper();
    run.arguments = std::move(arguments);
    run.environment = host_environment();
    return run;
}

// NUL ends a part rather than separating two, so "a\0\0" gives "a" and an empty string, and text
// after the last NUL is dropped. The empty entry in kHostileArguments survives the round trip
// because of this, which splitting at blanks or line ends could not promise.
std::vector<std::string> split_at_nul(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    return parts;
}

// A read of 0 bytes is taken as the end of the output. The text is appended by count, not as a C
// string, so the NULs that split_at_nul() needs are kept.
std::string read_all(platform::StreamingProcess& process) {
    std::string text;
    char buffer[4096];
    for (std::size_t read; (read = process.read_output(buffer, sizeof buffer)) > 0;) text.append(buffer, read);
    return text;
}

// The arguments that every command line must carry literally: what a
// user may type as a device name, a proxy or a path.
const std::vector<std::string> kHostileArguments = {
    "plain",     "two words",   "",    "a\"b", "\"quoted\"", "a\\\"b", R"(C:\dir with space\)",
    R"(C:\a\b)", "&calc",       "a|b", "<in",  ">out",       "^caret", "a & b | c < d > e ^ f",
    "tab\there", "caf\xc3\xa9",
};

}  // namespace

TEST_CASE("a tool's output, errors, input and exit code") {
    const struct {
        const char* name;
        // No value and an empty string are different requests: without a value the tool is to read
        // the null device. The helper then finds nothing to echo, which is why value_or("") below
        // expects a bare "in:".
        std::optional<std::string> input;
        int exit_code;
    } cases[] = {
        {"no input: the null device", std::nullopt, 0},
        {"text input, closed after writing", "hello\nworld", 7},
        {"input larger than a pipe holds", std::string(1 << 20, 'x'), 255},
    };
    // The third case sends 1 MiB (1 << 20 bytes) through the tool and back, far beyond the 64 KiB
    // a Linux pipe holds by default. A caller that wrote the whole input before reading could wait
    // forever on a tool that is itself waiting for its output to be read. Its exit code, 255, is
    // the largest that a POSIX exit status carries.
    for (const auto& [name, input, exit_code] : cases) {
        CAPTURE(name);
        auto run = helper_run({"echo-input", std::to_string(exit_code)});
        run.input = input;
        const auto result = platform::run_tool(run);
        CHECK_FALSE(result.timed_out);
        CHECK(result.exit_code == exit_code);
        CHECK(result.output == "in:" + input.value_or(""));
        CHECK(result.errors == "err");
    }
}

TEST_CASE("arguments reach a program unchanged") {
    // The lambda builds the list in place, with the helper's command first. The helper prints what
    // follows its command, so the result is compared with kHostileArguments alone.
    const auto result = platform::run_tool(helper_run([] {
        std::vector<std::string> arguments{"print-args"};
        arguments.insert(arguments.end(), kHostileArguments.begin(), kHostileArguments.end());
        return arguments;
    }()));
    CHECK(result.exit_code == 0);
    CHECK(split_at_nul(result.output) == kHostileArguments);
}

TEST_CASE("a tool gets the environment it is given") {
    auto run = helper_run({"print-env", "VELTRANE_TEST_VALUE"});
    // The value itself holds " = ", spaces and a character beyond ASCII. Just the first equals
    // sign separates name from value, so the rest has to come back whole.
    run.environment.push_back("VELTRANE_TEST_VALUE=two words = caf\xc3\xa9");
    CHECK(platform::run_tool(run).output == "two words = caf\xc3\xa9");
}

TEST_CASE("a program that cannot start is a StartError") {
    TemporaryFolder folder;
    const std::string missing = folder.file(kWindows ? "missing.exe" : "missing");
    auto run = helper_run({});
    // The folder exists and the program in it does not, so the missing program is the one reason
    // to fail. The same holds for launch_detached() below: its log path can be written, unlike in
    // the test of the log further down.
    run.program = missing;
    CHECK_THROWS_AS(platform::run_tool(run), platform::StartError);
    CHECK_THROWS_AS(platform::start_streaming({missing, {}, host_environment()}), platform::StartError);
    CHECK_THROWS_AS(platform::launch_detached({missing, {}, host_environment(), folder.file("log.txt")}), platform::StartError);
}

TEST_CASE("at its time limit a tool ends with what it started, and the call returns") {
    TemporaryFolder folder;
    const std::string heart = folder.file("heart");
    auto run = helper_run({"spawn-heartbeat", heart});
    // Under 5 s in all leaves 2 s after this limit for ending the tool and its child. A call that
    // ended the tool alone and then read to the end of the output could hang for as long as the
    // child held the pipe.
    run.time_limit = 3s;
    const auto started = Clock::now();
    const auto result = platform::run_tool(run);
    const auto took = Clock::now() - started;
    CHECK(result.timed_out);
    CHECK(result.output == "spawned");
    CHECK(took < 5s);
    // Without a first beat, the check on the next line would pass even if the child had never
    // started.
    CHECK(beats(heart) > 0);
    CHECK(stopped_beating(heart, 2s));
}

TEST_CASE("a tool stopped from another thread ends with what it started, long before its time limit") {
    TemporaryFolder folder;
    const std::string heart = folder.file("heart");
    // The run keeps the address of this flag, so the flag has to outlive the call to run_tool().
    // It is atomic because the stopper thread writes it while run_tool() looks at it.
    std::atomic_bool stop = false;
    auto run = helper_run({"spawn-heartbeat", heart});
    // Only bounds a failure: the stop ends the call.
    run.time_limit = 600s;
    run.stop = &stop;
    // A plain bool is enough here: the stopper writes it, and this thread reads it after join(),
    // which orders the two.
    bool started = false;
    std::thread stopper([&] {
        // Waiting for the first beat makes sure that the stop meets a tool that already has a
        // child. The flag is set afterwards even when no beat came, so a failed wait costs 60 s
        // and not the 600 s of the time limit.
        started = wait_until([&] { return beats(heart) > 0; }, 60s);
        stop = true;
    });
    const auto result = platform::run_tool(run);
    stopper.join();
    CHECK(started);
    CHECK(result.stopped);
    CHECK_FALSE(result.timed_out);
    CHECK(stopped_beating(heart, 2s));
}

TEST_CASE("a tool that prints without end is stopped at the output limit") {
    auto run = helper_run({"flood"});
    // The limit is 1048576 bytes, and the checks below want a size above it and below 2097152. So
    // the piece that crosses the limit is kept, and the caller stops reading soon after it.
    run.output_limit = std::size_t(1) << 20;
    const auto started = Clock::now();
    const auto result = platform::run_tool(run);
    CHECK(result.overflowed);
    CHECK_FALSE(result.timed_out);
    CHECK(result.output.size() > run.output_limit);
    CHECK(result.output.size() < run.output_limit + (std::size_t(1) << 20));
    CHECK(Clock::now() - started < 10s);
}

TEST_CASE("a tool that exits while what it started holds its output: its own result soon, and the rest ended") {
    TemporaryFolder folder;
    const std::string heart = folder.file("heart");
    const auto started = Clock::now();
    const auto result = platform::run_tool(helper_run({"spawn-and-exit", heart}));
    const auto took = Clock::now() - started;
    CHECK_FALSE(result.timed_out);
    CHECK(result.exit_code == 3);
    CHECK(result.output == "spawned");
    // The lower bound shows that the call did wait for the output to end after the tool had
    // exited, since the child still held it. The exit code 3 checked above is the tool's own, kept
    // although its child is ended afterwards.
    CHECK(took >= platform::kOutputAfterExit);
    CHECK(took < 10s);
    CHECK(stopped_beating(heart, 2s));
}

TEST_CASE("a streaming tool: input in, merged output out, exit code") {
    auto tool = platform::start_streaming({helper(), {"echo-input", "3"}, host_environment()});
    CHECK(tool->write_input("abc"));
    // A tool that reads to the end of its input goes on waiting while the writing end is open, and
    // read_all() below would then wait with it.
    tool->close_input();
    // Both streams arrive through one pipe, so "err" follows the echoed text with nothing between
    // them. Reading to the end comes before wait(), as a tool with much to say could otherwise
    // block on a full pipe and never exit.
    CHECK(read_all(*tool) == "in:abcerr");
    CHECK(tool->wait() == 3);
}

TEST_CASE("killing a streaming tool ends what it started") {
    TemporaryFolder folder;
    const std::string heart = folder.file("heart");
    auto tool = platform::start_streaming({helper(), {"spawn-heartbeat", heart}, host_environment()});
    const std::string spawned = "spawned";
    std::string said;
    char buffer[64];
    // A read may return part of the word, such as "spaw" and then "ned", so the loop goes on until
    // 7 bytes are there. It must not read to the end, because the heartbeat holds the output open
    // until the kill. A read of 0 ends it early, and the check below then fails.
    for (std::size_t read; said.size() < spawned.size() && (read = tool->read_output(buffer, sizeof buffer)) > 0;)
        said.append(buffer, read);
    CHECK(said == spawned);
    // The kill has to come after the child's first beat, or the test would not show that the child
    // is ended too.
    REQUIRE(wait_until([&] { return beats(heart) > 0; }, 5s));
    tool->kill();
    // Everything that held the output has ended, so the output ends too.
    CHECK(read_all(*tool).empty());
    tool->wait();
    CHECK(stopped_beating(heart, 2s));
}

#ifdef _WIN32
// Through cmd.exe, as avdmanager.bat and sdkmanager.bat are run: the
// script passes %* on to a program, which must see what we meant.
TEST_CASE("a batch script passes its arguments on literally") {
    TemporaryFolder folder;
    const std::string script = folder.file("print args.bat");
    // The @ keeps cmd.exe from printing the command itself into the output. The helper's path is
    // quoted because it may hold spaces, and so does the script's own name. The temporary stream
    // closes at the end of this statement, so the script is complete before it is run.
    std::ofstream(path_of(script), std::ios::binary) << "@\"" << helper() << "\" print-args %*\r\n";

    // No % among them: wine's cmd.exe does not expand %cd:~,% as Windows does.
    auto run = helper_run(kHostileArguments);
    // The arguments were given without "print-args", since the script adds it. Just the program is
    // exchanged here; the environment stays.
    run.program = script;
    const auto result = platform::run_tool(run);
    CHECK(result.exit_code == 0);
    CHECK(split_at_nul(result.output) == kHostileArguments);

    // The same through the other way of starting a tool. Output and errors are merged here, so a
    // complaint from cmd.exe would show up in the comparison too.
    auto tool = platform::start_streaming({script, kHostileArguments, host_environment()});
    tool->close_input();
    CHECK(split_at_nul(read_all(*tool)) == kHostileArguments);
    CHECK(tool->wait() == 0);
}
#endif

TEST_CASE("a detached program outlives the program that started it") {
    TemporaryFolder folder;
    const std::string heart = folder.file("heart"), log = folder.file("emulator log.txt");
    auto run = helper_run({"launch-detached", log, heart, "4"});
    // The starter is given real input on purpose. The log checked below says "input: 0 bytes", so
    // the detached program did not take over its starter's input.
    run.input = "the starter's input, never read";
    const auto starter = platform::run_tool(run);
    REQUIRE(starter.exit_code == 0);
    // The starter prints the id of what it launched. stoll() throws on text that does not begin
    // with a number, which also fails the test.
    CHECK(std::stoll(starter.output) > 0);
    REQUIRE(wait_until([&] { return beats(heart) > 0; }, 5s));
    // The starter has exited by now, and run_tool() ends what a tool leaves behind, as the test
    // with "spawn-and-exit" shows. A heart that still beats therefore proves that the launch took
    // the program out of that reach.
    CHECK(still_beating(heart));
    // Its input was the null device, its output and errors are in the log.
    CHECK(read_file(log) == "input: 0 bytes\nerr\n");
    // The program ends by itself. Waiting for that keeps it from writing into the folder while the
    // destructor removes it.
    CHECK(stopped_beating(heart, 10s));
}

TEST_CASE("the handle of a detached program reports its exit") {
    TemporaryFolder folder;
    const std::string heart = folder.file("heart"), log = folder.file("log.txt");
    // The old log has 50 bytes and the new one 19. If the log were written from its start without
    // being emptied, 31 old bytes would be left at the end and the exact comparison below would
    // fail.
    std::ofstream(path_of(log), std::ios::binary) << "the log of an earlier run, longer than this run's\n";
    auto process = platform::launch_detached({helper(), {"long-lived", heart, "1"}, host_environment(), log});
    CHECK(process->id() > 0);
    CHECK_FALSE(process->has_exited());
    CHECK(wait_until([&] { return process->has_exited(); }, 10s));
    CHECK(read_file(log) == "input: 0 bytes\nerr\n");
    CHECK(beats(heart) > 0);
}

// An emulator still running from an earlier session must not keep a new
// start from replacing its log: the new start gets to say why it failed.
TEST_CASE("a detached start replaces the log of a program still running") {
    TemporaryFolder folder;
    const std::string log = folder.file("log.txt");
    auto earlier = platform::launch_detached({helper(), {"long-lived", folder.file("heart 1"), "2"}, host_environment(), log});
    // Waits until the earlier program has written its whole text, so it surely has the log open
    // when the second launch replaces it.
    REQUIRE(wait_until([&] { return read_file(log) == "input: 0 bytes\nerr\n"; }, 5s));
    auto later = platform::launch_detached({helper(), {"long-lived", folder.file("heart 2"), "1"}, host_environment(), log});
    // Both programs must have ended before the log is read for the last time, so that nothing can
    // be added later. The exact match then rules out a doubled text or a remainder of the first.
    CHECK(wait_until([&] { return later->has_exited() && earlier->has_exited(); }, 10s));
    CHECK(read_file(log) == "input: 0 bytes\nerr\n");
}

#ifdef _WIN32
namespace {

// Runs the helper in the job until it exits; its exit code and output.
std::pair<DWORD, std::string> run_in_job(HANDLE job, const std::vector<std::string>& arguments) {
    // TRUE makes both ends of the pipe inheritable. The helper needs the writing end; the reading
    // end is taken out again after the pipe is made, so that no child holds it.
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    HANDLE output_read = nullptr, output_write = nullptr;
    REQUIRE(::CreatePipe(&output_read, &output_write, &security, 0));
    ::SetHandleInformation(output_read, HANDLE_FLAG_INHERIT, 0);
    // CreateProcessW may write into the command line it is given, so it needs a buffer of our own
    // that can be changed, not a constant string.
    std::wstring command_line = platform::to_wide(platform::windows_command_line(helper(), arguments));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = output_write;
    startup.hStdError = output_write;
    PROCESS_INFORMATION process{};
    // The helper starts suspended and runs once it is in the job. If it ran at once, it could
    // launch its child before the assignment, and that child would be outside the job whatever the
    // limits say. Handles are inherited here for the sake of the pipe.
    REQUIRE(::CreateProcessW(platform::to_wide(helper()).c_str(), command_line.data(), nullptr, nullptr, TRUE,
                             CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process));
    ::CloseHandle(output_write);
    REQUIRE(::AssignProcessToJobObject(job, process.hProcess));
    ::ResumeThread(process.hThread);
    ::CloseHandle(process.hThread);
    std::string output;
    char buffer[256];
    // ReadFile fails once the last writing end is closed, and that ends the loop. This is why our
    // own copy was closed right after the start. A detached program that had inherited the pipe
    // would keep the loop waiting until its own end.
    for (DWORD read = 0; ::ReadFile(output_read, buffer, sizeof buffer, &read, nullptr) && read > 0;) output.append(buffer, read);
    ::CloseHandle(output_read);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    return {code, output};
}

}  // namespace

// OpenSSH, WinRM and the task scheduler hold a session's programs in a job
// that ends what is left in it as the session ends, when its last handle
// closes: an emulator started there outlives it where the job allows that.
TEST_CASE("a detached program outlives the job of the program that started it, where the job allows it") {
    // With BREAKAWAY_OK a child leaves the job if its creator asks for it; with
    // SILENT_BREAKAWAY_OK it leaves without asking. With neither, Windows refuses to create a
    // process that asks to break away, so the launch has to succeed inside the job.
    const struct {
        std::string name;
        DWORD limits;
        bool outlives;
    } cases[] = {
        {"breakaway allowed", JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK, true},
        {"every child breaks away", JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK, true},
        {"no breakaway: started in the job all the same", JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE, false},
    };
    for (const auto& [name, limits, outlives] : cases) {
        CAPTURE(name);
        TemporaryFolder folder;
        const std::string heart = folder.file("heart");
        HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
        REQUIRE(job);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION information{};
        information.BasicLimitInformation.LimitFlags = limits;
        // The limits are set while the job is still empty, so they hold from the helper's first
        // moment in it.
        REQUIRE(::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &information, sizeof information));
        const auto [code, output] = run_in_job(job, {"launch-detached", folder.file("log.txt"), heart, "60"});
        CHECK(code == 0);
        // atoll() gives 0 for text without a number, so a launch that printed no id fails the
        // check below and the job is still closed.
        const long long detached = std::atoll(output.c_str());
        CHECK(detached > 0);
        // The answer is kept and required after the job handle is closed. A REQUIRE at this point
        // would leave the test with the job still open, and the program in it running.
        const bool beating = wait_until([&] { return beats(heart) > 0; }, 10s);
        ::CloseHandle(job);
        REQUIRE(beating);
        if (outlives) {
            CHECK(still_beating(heart));
            // A program that got out of the job is not ended by closing it, so the test ends it by
            // the id that the helper printed. In the third case closing the job has done that
            // already.
            CHECK(platform::end_process_tree(detached));
        }
        CHECK(stopped_beating(heart, 5s));
    }
}
#endif

TEST_CASE("a detached program needs a log it can write") {
    TemporaryFolder folder;
    // The program and its arguments are good; the folder of the log is missing. So the launch must
    // neither create that folder nor start the program without a log.
    CHECK_THROWS_AS(
        platform::launch_detached(
            {helper(), {"heartbeat", folder.file("heart"), "1"}, host_environment(), folder.file("no such folder/log.txt")}),
        platform::StartError);
}

TEST_CASE("free space of a volume") {
    TemporaryFolder folder;
    const auto free = platform::free_bytes(utf8(folder.path));
    REQUIRE(free.has_value());
    // This is the space an ordinary user may fill, not the volume's whole free space, which on
    // many Linux file systems includes blocks reserved for root.
    const auto expected = fs::space(folder.path).available;
    // Other programs may write or delete between the two measurements, so they may differ by up to
    // 256 MiB. The slack is added on either side and not subtracted: the numbers are unsigned, and
    // with 100 MiB free a subtraction would wrap round to a huge value.
    const std::uintmax_t slack = 256u << 20;
    CHECK(*free + slack > expected);
    CHECK(*free < expected + slack);
    CHECK_FALSE(platform::free_bytes(folder.file("no such folder")).has_value());
}

TEST_CASE("a replaced file holds the new bytes, under a name with characters beyond ASCII") {
    TemporaryFolder folder;
    // The draft stands beside the file, on the same volume, where a rename can put it in place in
    // one step.
    const std::string path = folder.file("réglages ü Ж 設定.json"), draft = path + ".saving";
    std::ofstream(path_of(path)) << "old";
    REQUIRE_FALSE(platform::replace_file(path, "new", draft, platform::FileAccess::Private).has_value());
    CHECK(read_file(path) == "new");
    CHECK_FALSE(fs::exists(path_of(draft)));
    // What an interrupted save left behind is written over.
    std::ofstream(path_of(draft)) << "left by a save that was cut off";
    // The leftover draft has 31 bytes and the new text 5, so the draft has to be emptied before it
    // is written, not just overwritten from its start.
    REQUIRE_FALSE(platform::replace_file(path, "newer", draft, platform::FileAccess::Private).has_value());
    CHECK(read_file(path) == "newer");
    CHECK_FALSE(fs::exists(path_of(draft)));
}

TEST_CASE("a file that cannot be replaced gives the reason and leaves no draft") {
    TemporaryFolder folder;
    const std::string path = folder.file("a folder"), draft = path + ".saving";
    // The subfolder keeps the target from being empty. Neither system lets a file be renamed over
    // a folder, so the replacement has to fail whatever the account's rights are.
    fs::create_directories(path_of(path) / "inside");
    const auto reason = platform::replace_file(path, "bytes", draft, platform::FileAccess::Private, 100);
    REQUIRE(reason.has_value());
    CHECK_FALSE(reason->empty());
    CHECK(fs::is_directory(path_of(path)));
    CHECK_FALSE(fs::exists(path_of(draft)));
}

#ifdef _WIN32
TEST_CASE("a file another program holds open is replaced once it lets go") {
    TemporaryFolder folder;
    const std::string path = folder.file("held.json");
    std::ofstream(path_of(path)) << "old";
    // As Qt and most programs open a file: sharing reads and writes, not deletion.
    const HANDLE reader = ::CreateFileW(path_of(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Required before the thread is started: leaving the test while a std::thread is still
    // joinable would end the whole test program.
    REQUIRE(reader != INVALID_HANDLE_VALUE);
    std::thread closer([reader] {
        std::this_thread::sleep_for(300ms);
        ::CloseHandle(reader);
    });
    // Until the reader closes its handle, the file cannot be replaced, so the first tries fail and
    // the call has to go on for longer than 300 ms. It leaves out the last argument, which the
    // test of the folder above sets to 100, and so relies on the default.
    const auto reason = platform::replace_file(path, "new", path + ".saving", platform::FileAccess::Private);
    closer.join();
    CHECK_FALSE(reason.has_value());
    CHECK(read_file(path) == "new");
}
#else
TEST_CASE("a file of ours is replaced as this user's alone; a user's file keeps its permissions") {
    TemporaryFolder folder;
    const std::string path = folder.file("private.json");
    // Reads the permissions afresh at each call, since a replacement may put a different file
    // under the same name.
    const auto mode = [&] { return fs::status(path_of(path)).permissions(); };
    std::ofstream(path_of(path)) << "old";
    // Write-only: a reader of ours would be refused by what it left.
    fs::permissions(path_of(path), fs::perms::owner_write);
    // Private gives 0600 whatever was there before: the old file has 0200, and keeping that would
    // leave the new one unreadable to its owner.
    REQUIRE_FALSE(platform::replace_file(path, "new", path + ".saving", platform::FileAccess::Private).has_value());
    CHECK(mode() == (fs::perms::owner_read | fs::perms::owner_write));
    fs::permissions(path_of(path), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Kept carries the old file's 0640 over to the new one. Private would have dropped the group's
    // right to read.
    REQUIRE_FALSE(platform::replace_file(path, "newer", path + ".saving", platform::FileAccess::Kept).has_value());
    CHECK(mode() == (fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read));
}

TEST_CASE("a link in a replaced file's place is replaced, and what it points to is left alone") {
    TemporaryFolder folder;
    const std::string elsewhere = folder.file("elsewhere.txt"), path = folder.file("picture.png");
    std::ofstream(path_of(elsewhere)) << "keep me";
    fs::permissions(path_of(elsewhere), fs::perms::owner_read | fs::perms::owner_write);
    for (const auto access : {platform::FileAccess::Private, platform::FileAccess::Kept}) {
        // In the second round the path is the plain file that the first round left, and
        // create_symlink() fails on a name that is taken. In the first round nothing is there,
        // which remove() accepts.
        fs::remove(path_of(path));
        fs::create_symlink(path_of(elsewhere), path_of(path));
        REQUIRE_FALSE(platform::replace_file(path, "picture", path + ".saving", access).has_value());
        // A write that followed the link would leave the link in place and change elsewhere.txt,
        // so the link, the new text and the old target are checked apart.
        CHECK_FALSE(fs::is_symlink(path_of(path)));
        CHECK(read_file(path) == "picture");
        CHECK(read_file(elsewhere) == "keep me");
    }
    // A dangling link makes no file where it points.
    fs::remove(path_of(path));
    fs::create_symlink(path_of(folder.file("nowhere.txt")), path_of(path));
    REQUIRE_FALSE(platform::replace_file(path, "picture", path + ".saving", platform::FileAccess::Kept).has_value());
    CHECK_FALSE(fs::exists(path_of(folder.file("nowhere.txt"))));
}
#endif

TEST_CASE("a removed tree takes its links with it, never what they point to") {
    TemporaryFolder folder;
    // The tree is removed; the folder outside must stay whole. Its files lie at two depths, so a
    // removal that went through the link is noticed whether it deleted at the top or further down.
    const fs::path outside = folder.path / "outside", tree = folder.path / "tree";
    fs::create_directories(outside / "sub");
    std::ofstream(outside / "canary.txt") << "canary";
    std::ofstream(outside / "sub" / "deep.txt") << "deep";
    fs::create_directories(tree / "inner");
    std::ofstream(tree / "inner" / "file.bin") << "bytes";
    if (!folder_link(tree / "inner" / "to outside", outside) || !folder_link(folder.path / "link to outside", outside)) {
        MESSAGE("This system makes no links to folders here.");
        return;
    }
    // The tree's own root as a link: the link goes, the folder stays whole.
    REQUIRE_FALSE(platform::remove_tree(utf8(folder.path / "link to outside")).has_value());
    // symlink_status() looks at the link itself. A plain exists() would follow it and answer for
    // the folder behind it.
    CHECK_FALSE(fs::exists(fs::symlink_status(folder.path / "link to outside")));
    REQUIRE_FALSE(platform::remove_tree(utf8(tree)).has_value());
    CHECK_FALSE(fs::exists(fs::symlink_status(tree)));
    CHECK(read_file(utf8(outside / "canary.txt")) == "canary");
    CHECK(read_file(utf8(outside / "sub" / "deep.txt")) == "deep");
    // Nothing there is nothing to do.
    CHECK_FALSE(platform::remove_tree(utf8(tree)).has_value());
}

TEST_CASE("a link is known as a link, dangling or not") {
    TemporaryFolder folder;
    fs::create_directories(folder.path / "real");
    if (!folder_link(folder.path / "link", folder.path / "real") ||
        !folder_link(folder.path / "dangling", folder.path / "gone")) {
        MESSAGE("This system makes no links to folders here.");
        return;
    }
    CHECK(platform::is_link(folder.file("link")));
    // A test that followed the link would find nothing here and answer as it does for the missing
    // name below. The link has to be judged by its own entry.
    CHECK(platform::is_link(folder.file("dangling")));
    CHECK_FALSE(platform::is_link(folder.file("real")));
    CHECK_FALSE(platform::is_link(folder.file("missing")));
}

TEST_CASE("memory of the host") {
    const auto memory = platform::memory_status();
    REQUIRE(memory.has_value());
    CHECK(memory->total_bytes > 0);
    CHECK(memory->available_bytes > 0);
    // Catches the two numbers being exchanged or counted in different units.
    CHECK(memory->available_bytes <= memory->total_bytes);
}

TEST_CASE("what a running program uses, and nothing once it has ended") {
    TemporaryFolder folder;
    const std::string log = folder.file("log.txt"), stop = folder.file("stop");
    const std::uint64_t touched = 64u << 20;
    const auto launched = Clock::now();
    // The helper is told the amount in MiB: 64u << 20 is 67108864 bytes, and shifting it back
    // gives "64".
    auto process = platform::launch_detached({helper(), {"busy", std::to_string(touched >> 20), stop}, host_environment(), log});
    // The word in the log says that the memory has been written to. Before that it need not count
    // as resident, as systems commonly supply pages at first use.
    REQUIRE(wait_until([&] { return read_file(log) == "touched"; }, 10s));

    const auto first = platform::process_usage(process->id());
    REQUIRE(first.has_value());
    CHECK(first->executable == kHelperName);
    // It has run since its launch, no longer (start times count in ticks of 10 to 16 ms).
    const auto age = platform::running_time_ns(first->start_time);
    REQUIRE(age.has_value());
    CHECK(std::chrono::nanoseconds(*age) <= Clock::now() - launched + 50ms);
    std::this_thread::sleep_for(300ms);
    const auto older = platform::running_time_ns(first->start_time);
    REQUIRE(older.has_value());
    // The two readings lie at least 300 ms apart. The 50 ms less allow for start times and clocks
    // that move in coarse ticks.
    CHECK(std::chrono::nanoseconds(*older - *age) >= 250ms);
    CHECK(first->resident_bytes >= touched);
    // The lower bound catches a count in pages or KiB given as bytes. The upper one, 576 MiB,
    // leaves room for the program itself and its libraries.
    CHECK(first->resident_bytes < touched + (512u << 20));
    // Wine reports no processor time of another process, only of its own.
    if (!under_wine()) {
        CHECK(wait_until(
            [&] {
                const auto now = platform::process_usage(process->id());
                // A missing reading counts as not yet. The helper has to gain 0.2 s of processor
                // time, and the 10 s around it leave room for a loaded host.
                return now && now->cpu_time_ns >= first->cpu_time_ns + 200'000'000;
            },
            10s));
    }
    const auto later = platform::process_usage(process->id());
    REQUIRE(later.has_value());
    // The start time does not change while the process runs, so together with the id it can tell
    // this process from a later one that was given the same id.
    CHECK(later->start_time == first->start_time);

    // The helper watches for this file and ends when it appears.
    std::ofstream(path_of(stop)) << "stop";
    REQUIRE(wait_until([&] { return process->has_exited(); }, 10s));
    // On Windows the handle above still holds the exited process.
    CHECK_FALSE(platform::process_usage(process->id()).has_value());
}

TEST_CASE("what a launcher uses is its child's, and it stays the launcher") {
    TemporaryFolder folder;
    const std::string log = folder.file("log.txt"), stop = folder.file("stop");
    const std::uint64_t touched = 64u << 20;
    auto launcher =
        platform::launch_detached({helper(), {"launch-busy", std::to_string(touched >> 20), stop}, host_environment(), log});
    REQUIRE(wait_until([&] { return read_file(log) == "touched"; }, 10s));
    // One answer is expected for each id asked, in the same order. The id 0 stands for no process
    // here, so the second answer has to be empty without disturbing the first.
    const auto tree = [&] { return platform::process_tree_usage({launcher->id(), 0}); };

    const auto own = platform::process_usage(launcher->id());
    const auto first = tree();
    REQUIRE(own.has_value());
    REQUIRE(first.size() == 2);
    REQUIRE(first[0].has_value());
    CHECK_FALSE(first[1].has_value());
    // Alone, the launcher stays below the 64 MiB that its child has touched, so the amount found
    // for the tree must come from the child.
    CHECK(own->resident_bytes < touched);
    CHECK(first[0]->resident_bytes >= touched);
    CHECK(first[0]->resident_bytes < touched + (512u << 20));
    // Memory and processor time are those of the family, but start time and name remain the
    // launcher's, so a caller still recognises the process it started.
    CHECK(first[0]->start_time == own->start_time);
    CHECK(first[0]->executable == kHelperName);
    // Wine reports no processor time of another process, only of its own.
    if (!under_wine()) {
        CHECK(wait_until(
            [&] {
                const auto now = tree()[0];
                return now && now->cpu_time_ns >= first[0]->cpu_time_ns + 200'000'000;
            },
            10s));
        // While the tree gained 200 ms, the launcher itself stayed below 100 ms in its whole life,
        // so the time was the child's. It is still running here because the stop file has not been
        // written yet.
        CHECK(platform::process_usage(launcher->id())->cpu_time_ns < 100'000'000);
    }

    std::ofstream(path_of(stop)) << "stop";
    REQUIRE(wait_until([&] { return launcher->has_exited(); }, 10s));
    CHECK_FALSE(tree()[0].has_value());
}

// The family of the emulator's launcher: on Linux its engine may start
// helpers of its own, each from any of its threads. A process of more
// threads than the host has processes, as a fleet of engines of dozens each
// has, is read through the whole process table.
TEST_CASE("what a launcher uses is its whole family's, whichever thread started each child") {
    // The first round adds no threads, and on Windows it is the one round.
    std::vector<int> more_threads{0};
#ifndef _WIN32
    int processes = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Processes are the entries of /proc whose names are digits throughout; the bool counts as
        // 0 or 1.
        processes += std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    // Twice the count and 64 more keep the threads ahead even if processes are started meanwhile:
    // 300 processes give 664 threads.
    more_threads.push_back(2 * processes + 64);
#endif
    for (const int threads : more_threads) {
        CAPTURE(threads);
        TemporaryFolder folder;
        const std::string log = folder.file("log.txt"), stop = folder.file("stop");
        const std::uint64_t touched = 64u << 20;
        auto launcher = platform::launch_detached(
            {helper(), {"launch-family", std::to_string(touched >> 20), stop, std::to_string(threads)}, host_environment(), log});
        REQUIRE(wait_until([&] { return read_file(log) == "touched"; }, 10s));
        const auto tree = [&] { return platform::process_tree_usage({launcher->id()}); };

        const auto first = tree();
        REQUIRE(first.size() == 1);
        REQUIRE(first[0].has_value());
        // The memory must not be the launcher's own, or the check of the family's sum below would
        // prove nothing about its children.
        CHECK(platform::process_usage(launcher->id())->resident_bytes < touched);
        CHECK(first[0]->resident_bytes >= touched);
        CHECK(first[0]->resident_bytes < touched + (512u << 20));
        if (!under_wine())
            CHECK(wait_until(
                [&] {
                    const auto now = tree()[0];
                    return now && now->cpu_time_ns >= first[0]->cpu_time_ns + 200'000'000;
                },
                10s));

        std::ofstream(path_of(stop)) << "stop";
        REQUIRE(wait_until([&] { return launcher->has_exited(); }, 10s));
        CHECK_FALSE(tree()[0].has_value());
    }
}

TEST_CASE("processor time in nanoseconds") {
#ifdef _WIN32
    const long long pid = ::GetCurrentProcessId();
#else
    const long long pid = ::getpid();
#endif
    const auto before = platform::process_usage(pid);
    REQUIRE(before.has_value());
    const auto started = Clock::now();
    // Busy, asking again and again, until it reports 200 ms spent: a count
    // a hundred times too small would take 20 s.
    auto spent = 0ns;
    // The loop is both the work and the measurement: asking for the usage is what spends the time.
    // The first pass compares the first reading with itself and gives 0. It ends at 200 ms spent,
    // after 10 s, or when a reading fails.
    for (auto now = before; now && spent < 200ms && Clock::now() - started < 10s; now = platform::process_usage(pid))
        spent = std::chrono::nanoseconds(now->cpu_time_ns - before->cpu_time_ns);
    CHECK(spent >= 200ms);
    // One busy thread spends no more than the time that passed.
    CHECK(spent <= Clock::now() - started + 50ms);
}

TEST_CASE("the machine's processor times count this process's work") {
    const auto before = platform::processor_times();
    REQUIRE(before.has_value());
    const auto started = Clock::now();
    // Busy until the machine has counted 200 ms of work more: this thread's
    // at least, whatever else runs.
    auto now = before;
    while (now && now->busy_ns < before->busy_ns + 200'000'000 && Clock::now() - started < 10s) now = platform::processor_times();
    REQUIRE(now.has_value());
    CHECK(now->busy_ns >= before->busy_ns + 200'000'000);
    // Total time includes the idle part, so between two readings it grows by at least as much as
    // the busy part. The differences are compared, as both counts began long before this test.
    CHECK(now->total_ns - before->total_ns >= now->busy_ns - before->busy_ns);
}

TEST_CASE("no usage of an id that no process can have") {
    // 1LL << 40 has zeros in its lower 32 bits, so an id cut down to 32 bits on the way would
    // silently turn into 0.
    for (const long long id : {0LL, -1LL, 1LL << 40}) {
        CAPTURE(id);
        CHECK_FALSE(platform::process_usage(id).has_value());
    }
}

TEST_CASE("processor architecture") {
#if defined(__x86_64__) || defined(_M_X64)
    // As Windows names it, or as uname(2) does elsewhere.
    CHECK(platform::processor_architecture() == (kWindows ? "AMD64" : "x86_64"));
#else
    CHECK_FALSE(platform::processor_architecture().empty());
#endif
}

TEST_CASE("a tool has no console window and its standard error is no terminal") {
    // The helper prints "0" when it finds no console window. Both ways of starting a tool are
    // asked, since each might set up its process differently.
    CHECK(platform::run_tool(helper_run({"console-window"})).output == "0");
    auto installer = platform::start_streaming({helper(), {"console-window"}, host_environment()});
    CHECK(read_all(*installer) == "0");
    installer->wait();
    CHECK(platform::run_tool(helper_run({"stderr-terminal"})).output == "0");
}

namespace {

// Binds 127.0.0.1:port without any reuse option, as an emulator does.
class HeldPort {
public:
    // A failed bind is not reported from here but left in bound, for the test to require. The
    // socket is bound and never listens, which is enough to occupy the port.
    explicit HeldPort(int port) {
#ifdef _WIN32
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
#endif
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port goes out in network byte order. 47000 is 0xb798; without htons() a
        // little-endian machine would bind 0x98b7, which is 39095.
        address.sin_port = htons(static_cast<unsigned short>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~HeldPort() {
#ifdef _WIN32
        ::closesocket(socket_);
        ::WSACleanup();
#else
        ::close(socket_);
#endif
    }
    // A copy would close the same socket a second time, and by then its number may belong to
    // another one.
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    bool bound = false;

private:
#ifdef _WIN32
    SOCKET socket_;
#else
    int socket_;
#endif
};

// A loopback connection of this process's own: both ends, as descriptors.
struct LoopbackConnection {
    LoopbackConnection() {
#ifdef _WIN32
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
#endif
        // The listener is needed just until accept() has handed over the server's end; closing it
        // then leaves the connection as it is.
        const auto listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        // The port stays 0, so the system picks a free one, and getsockname() below writes it into
        // the address that the client connects to.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        REQUIRE(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        REQUIRE(::listen(listener, 1) == 0);
#ifdef _WIN32
        int length = sizeof address;
#else
        socklen_t length = sizeof address;
#endif
        REQUIRE(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        client = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // The system completes the connection in the listener's queue, so connect() returns before
        // accept() is called and one thread can do both.
        REQUIRE(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        server = ::accept(listener, nullptr, nullptr);
        close(listener);
    }
    ~LoopbackConnection() {
        close(client);
        close(server);
#ifdef _WIN32
        ::WSACleanup();
#endif
    }
    LoopbackConnection(const LoopbackConnection&) = delete;
    LoopbackConnection& operator=(const LoopbackConnection&) = delete;
#ifdef _WIN32
    using Socket = SOCKET;
    static void close(Socket socket) { ::closesocket(socket); }
#else
    using Socket = int;
    static void close(Socket socket) { ::close(socket); }
#endif
    Socket client, server;
};

}  // namespace

TEST_CASE("shutting a socket down from another thread wakes the thread that waits on it") {
    LoopbackConnection connection;
    // The peer never sends: only the shutdown ends the wait, well before
    // this limit, which only bounds a failure.
#ifdef _WIN32
    const DWORD limit = 60000;
#else
    // Windows takes this option as a count of milliseconds, other systems as a timeval, here 60
    // seconds and 0 microseconds.
    const timeval limit{60, 0};
#endif
    REQUIRE(::setsockopt(connection.client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit) == 0);
    long long received = -2;
    bool timed_out = false;
    // The error is examined inside the thread because the last error belongs to the thread that
    // made the call. The results are read after join().
    std::thread waiter([&] {
        char received_byte = 0;
        received = ::recv(connection.client, &received_byte, 1, 0);
        // Linux reports the end of the input; Windows may report the shutdown as an error.
#ifdef _WIN32
        timed_out = received < 0 && ::WSAGetLastError() == WSAETIMEDOUT;
#else
        timed_out = received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
#endif
    });
    // It does not matter whether the waiter has reached recv() yet, as a receive begun after the
    // shutdown returns at once too. CHECK and not REQUIRE, since leaving here would destroy a
    // thread that has not been joined.
    CHECK(platform::shutdown_socket(std::intptr_t(connection.client)));
    waiter.join();
    CHECK(received <= 0);
    CHECK_FALSE(timed_out);
}

TEST_CASE("a loopback port pair is free only when both ports are") {
    // Goes up in steps of two because a pair is the port and the one after it. Reaching 48000
    // means that no pair was found free.
    int port = 47000;
    while (port < 48000 && !platform::loopback_pair_free(port)) port += 2;
    REQUIRE(port < 48000);
    {
        // The block gives the port up again at its end, so the next one tests the second port with
        // the first one free.
        HeldPort console(port);
        REQUIRE(console.bound);
        CHECK_FALSE(platform::loopback_pair_free(port));
    }
    {
        HeldPort adb(port + 1);
        REQUIRE(adb.bound);
        CHECK_FALSE(platform::loopback_pair_free(port));
    }
    CHECK(platform::loopback_pair_free(port));
}

#ifndef _WIN32
// Windows binds past TIME_WAIT by itself; wine, on Linux sockets, cannot show it.
TEST_CASE("a port pair whose last connection lingers in TIME_WAIT is free, one listening with reuse is not") {
    int port = 47100;
    while (port < 48000 && !platform::loopback_pair_free(port)) port += 2;
    REQUIRE(port < 48000);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int reuse = 1;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    REQUIRE(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    REQUIRE(::listen(listener, 1) == 0);
    // The listener allows reuse of its address, but a port that is being listened on has to count
    // as taken all the same.
    CHECK_FALSE(platform::loopback_pair_free(port));
    // The listening side closes first, as a console does on "quit".
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    REQUIRE(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    // The accepted connection has the listener's port as its own. Closed first, it is the side
    // that goes into TIME_WAIT, and so the pair's port is what lingers.
    const int accepted = ::accept(listener, nullptr, nullptr);
    REQUIRE(accepted >= 0);
    ::close(listener);
    ::close(accepted);
    char byte;
    // A result of 0 means that the other side's close has arrived. When the client closes after
    // that, the connection ends in the normal order and the lingering falls to the accepted side.
    CHECK(::recv(client, &byte, 1, 0) == 0);
    ::close(client);
    CHECK(platform::loopback_pair_free(port));
}
#endif

TEST_CASE("text from tools and line ends follow the host") {
    CHECK(std::string(platform::native_line_end()) == (kWindows ? "\r\n" : "\n"));
    CHECK(platform::system_text_to_utf8("plain ASCII") == "plain ASCII");
#ifdef _WIN32
    // "café" in the system's code page, where it has an é.
    char bytes[16];
    // The length 4 leaves out the final NUL, so the result counts just the bytes of the word: 4 in
    // code page 1252, where é is the single byte e9, and 5 in UTF-8.
    const int length = ::WideCharToMultiByte(CP_ACP, 0, L"caf\u00e9", 4, bytes, sizeof bytes, nullptr, nullptr);
    if (std::string(bytes, std::size_t(length)) != "caf?")
        CHECK(platform::system_text_to_utf8(std::string(bytes, std::size_t(length))) == "caf\xc3\xa9");
#endif
}

TEST_CASE("Windows Features") {
#ifdef _WIN32
    // Where the program exists it would open a window; here only its absence is checked.
    wchar_t folder[MAX_PATH];
    // The returned length does not include the final NUL, so it serves directly as the length of
    // the string below.
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (fs::exists(fs::path(std::wstring(folder, length)) / "OptionalFeatures.exe")) return;
#endif
    try {
        platform::open_windows_features();
        // FAIL leaves by an exception of doctest's own, which the handler for StartError below
        // does not catch, so the failure is not mistaken for the expected error.
        FAIL("a missing Windows Features program must be reported");
    } catch (const platform::StartError& error) {
        // The message must name what is missing: the program on Windows, and elsewhere the system
        // that the feature needs.
        CHECK(std::string(error.what()).find(kWindows ? "OptionalFeatures.exe" : "Windows") != std::string::npos);
    }
}
