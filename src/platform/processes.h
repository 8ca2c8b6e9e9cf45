// Child processes for short-lived tools: start, feed, capture, time out.
// Plain C++ so that the Windows half can be built and tested without Qt.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltrane::platform {

// The program could not be started; what() is the operating system's reason.
struct StartError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An argument that no command line can carry literally (what() names it).
struct UnsafeArgument : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

struct ToolRun {
    std::string program;                   // path, UTF-8
    std::vector<std::string> arguments;    // UTF-8, passed unchanged
    std::vector<std::string> environment;  // "NAME=value" entries, UTF-8
    std::optional<std::string> input;      // written, then the input is closed
    std::chrono::milliseconds time_limit{30000};
    std::size_t output_limit = std::size_t(16) << 20;  // per stream
    // Set from any thread to end the tool, with what it started, while the
    // call waits for it; looked at every few milliseconds.
    const std::atomic_bool* stop = nullptr;
};

struct ToolResult {
    int exit_code = 0;        // negative: ended by that signal (POSIX)
    bool timed_out = false;   // killed, with what it started, at the limit
    bool overflowed = false;  // killed, with what it started, when a stream passed the output limit
    bool stopped = false;     // killed, with what it started, when asked through ToolRun::stop
    std::string output;       // raw bytes of standard output
    std::string errors;       // raw bytes of standard error
};

// How long what a tool started may keep its output open once the tool
// itself has exited; then it is ended and the tool's own result returned.
constexpr std::chrono::milliseconds kOutputAfterExit{2000};

// Runs the tool without a console window in a process group of its own,
// and kills that group when the time limit passes, a stream passes the
// output limit, or the run's stop is set. Throws StartError or UnsafeArgument; every other outcome
// is in the result.
ToolResult run_tool(const ToolRun& run);

// A long-lived program started by launch_detached. It keeps running when
// this process exits; the handle only tells whether it has ended.
class LaunchedProcess {
public:
    virtual ~LaunchedProcess() = default;
    virtual bool has_exited() = 0;
    virtual long long id() const = 0;
};

struct DetachedRun {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;  // "NAME=value" entries, UTF-8
    std::string log_path;                  // standard output and error, replaced
};

// Starts the program in a process group of its own with its input from the
// null device. The log file is closed here right after the start. Throws
// StartError when the log cannot be opened or the program cannot start.
// On POSIX the exited process is reaped at once, so no zombie stays behind.
// On Windows it leaves this program's job object where the job allows that,
// so that it outlives an SSH or WinRM session or a scheduled task.
std::shared_ptr<LaunchedProcess> launch_detached(const DetachedRun& run);

// A tool whose merged output is read as it comes, for installers that
// redraw progress with carriage returns. Started without a console window
// in a process group of its own; kill() ends that group.
class StreamingProcess {
public:
    virtual ~StreamingProcess() = default;
    // Writes to the tool's input; false once the tool has closed it.
    virtual bool write_input(const std::string& bytes) = 0;
    virtual void close_input() = 0;
    // Blocks until output arrives; 0 at the end of the output.
    virtual std::size_t read_output(char* buffer, std::size_t size) = 0;
    // Safe from another thread while read_output blocks.
    virtual void kill() = 0;
    // Waits for the exit and returns the exit code.
    virtual int wait() = 0;
};

struct StreamingRun {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;  // "NAME=value" entries, UTF-8
};

// Throws StartError or UnsafeArgument.
std::unique_ptr<StreamingProcess> start_streaming(const StreamingRun& run);

// Ends a program that launch_detached started, and what it started, at
// once: its process group on POSIX, every descendant on Windows. For a
// program that no longer answers; the caller checks first that `pid` is
// still the process it started. False when nothing could be ended.
bool end_process_tree(long long pid);

// Text written by a tool in the system's default code page, as UTF-8.
std::string system_text_to_utf8(const std::string& bytes);

// The text lines that tools read and write end with this on this host.
const char* native_line_end();

// Windows command lines, built on every host so that they can be tested
// everywhere. Both throw UnsafeArgument for what cannot be made literal.
std::string windows_command_line(const std::string& program, const std::vector<std::string>& arguments);
// For a .bat or .cmd script run through cmd.exe: every argument reaches
// the script literally, including %, ^, &, |, <, > and quotes.
std::string batch_command_line(const std::string& script, const std::vector<std::string>& arguments);
bool is_batch_script(const std::string& program);

}  // namespace veltrane::platform
