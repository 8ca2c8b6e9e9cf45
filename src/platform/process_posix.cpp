// POSIX half of processes.h: posix_spawn into a new process group, one poll
// loop for input and both outputs, and the group killed at the time limit.
#include "processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace veltrane::platform {
namespace {

using Clock = std::chrono::steady_clock;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { close(); }
    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    void close() { reset(-1); }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

struct Pipe {
    Fd read, write;
};

std::string os_error(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// Close-on-exec, so that a tool started meanwhile by another thread
// does not inherit this tool's pipes and hold them open.
void make_pipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw StartError(os_error("Could not create a pipe", errno));
    pipe.read.reset(fds[0]);
    pipe.write.reset(fds[1]);
}

// Writing to a tool that has closed its input must fail with EPIPE rather
// than end this process; children get the default action back at spawn.
void ignore_broken_pipe_signal() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

std::vector<char*> c_strings(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

pid_t spawn(const std::string& program, const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            int input, int output, int errors, short group_flag) {
    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, input, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, output, 1);
    posix_spawn_file_actions_adddup2(&setup.actions, errors, 2);
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setsigmask(&setup.attributes, &empty);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setflags(&setup.attributes, short(group_flag | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));

    std::vector<std::string> argument_texts{program};
    argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment_texts = environment;
    auto argv = c_strings(argument_texts);
    auto envp = c_strings(environment_texts);

    pid_t pid = 0;
    int error = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
    if (error != 0) throw StartError(os_error("Could not start " + program, error));
    return pid;
}

// A session of its own: a new process group that no terminal hangup or
// group signal aimed at this program reaches.
#ifdef POSIX_SPAWN_SETSID
constexpr short kDetachedGroup = POSIX_SPAWN_SETSID;
#else
constexpr short kDetachedGroup = POSIX_SPAWN_SETPGROUP;
#endif

// A waiting thread reaps the child the moment it exits.
class PosixLaunchedProcess : public LaunchedProcess {
public:
    explicit PosixLaunchedProcess(pid_t pid) : pid_(pid), exited_(std::make_shared<std::atomic<bool>>(false)) {
        std::thread([pid, exited = exited_] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            exited->store(true);
        }).detach();
    }
    bool has_exited() override { return exited_->load(); }
    long long id() const override { return pid_; }

private:
    pid_t pid_;
    std::shared_ptr<std::atomic<bool>> exited_;
};

int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return -1;
}

int milliseconds_until(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 1 << 30));
}

// Moves input, output and errors until the tool has closed both outputs
// and the input is written. Returns false when the deadline passed first.
enum class Exchanged { Done, TimedOut, Overflowed, LeftOpen, Stopped };

// Whether the tool has exited, without reaping it: its process group id
// stays reserved until then, so killing the group never hits a stranger.
bool exited_unreaped(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Feeds the input and reads both outputs until they close. Stops at the
// deadline, when a stream passes the limit, or when what the exited tool
// started still holds its output a while after the exit.
Exchanged exchange(pid_t pid, Fd& input, const std::string& data, Fd& output, std::string& output_text, Fd& errors,
                   std::string& errors_text, Clock::time_point deadline, std::size_t limit, const std::atomic_bool* stop) {
    std::size_t written = 0;
    if (input.open()) ::fcntl(input.get(), F_SETFL, O_NONBLOCK);
    char buffer[65536];
    std::optional<Clock::time_point> exited_at;
    while (input.open() || output.open() || errors.open()) {
        pollfd fds[3];
        nfds_t count = 0;
        if (input.open()) fds[count++] = {input.get(), POLLOUT, 0};
        if (output.open()) fds[count++] = {output.get(), POLLIN, 0};
        if (errors.open()) fds[count++] = {errors.get(), POLLIN, 0};
        if (stop && *stop) return Exchanged::Stopped;
        int wait = milliseconds_until(deadline);
        if (wait == 0) return Exchanged::TimedOut;
        if (!exited_at && exited_unreaped(pid)) exited_at = Clock::now();
        if (exited_at && Clock::now() - *exited_at >= kOutputAfterExit) return Exchanged::LeftOpen;
        int ready = ::poll(fds, count, std::min(wait, stop ? 20 : 100));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) throw StartError(os_error("Could not wait for the tool's output", errno));
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (input.open() && fds[i].fd == input.get()) {
                ssize_t n = ::write(input.get(), data.data() + written, data.size() - written);
                if (n > 0) written += std::size_t(n);
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == data.size()) input.close();
                continue;
            }
            Fd& source = fds[i].fd == output.get() ? output : errors;
            std::string& text = &source == &output ? output_text : errors_text;
            ssize_t n = ::read(source.get(), buffer, sizeof buffer);
            if (n > 0) text.append(buffer, std::size_t(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR)) source.close();
            if (text.size() > limit) return Exchanged::Overflowed;
        }
    }
    return Exchanged::Done;
}

// Waits for the exit; false when the deadline passes or the stop is set
// first (not reaped).
bool wait_for_exit(pid_t pid, int& status, Clock::time_point deadline, const std::atomic_bool* stop) {
    for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(20))) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return true;
        if (done < 0 && errno != EINTR) return true;
        if (Clock::now() >= deadline || (stop && *stop)) return false;
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace

ToolResult run_tool(const ToolRun& run) {
    ignore_broken_pipe_signal();
    Pipe input, output, errors;
    Fd null_input;
    if (run.input) {
        make_pipe(input);
    } else {
        null_input.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (!null_input.open()) throw StartError(os_error("Could not open /dev/null", errno));
    }
    make_pipe(output);
    make_pipe(errors);

    const auto deadline = Clock::now() + run.time_limit;
    pid_t pid = spawn(run.program, run.arguments, run.environment, run.input ? input.read.get() : null_input.get(),
                      output.write.get(), errors.write.get(), POSIX_SPAWN_SETPGROUP);
    input.read.close();
    null_input.close();
    output.write.close();
    errors.write.close();

    ToolResult result;
    int status = 0;
    const Exchanged exchanged = exchange(pid, input.write, run.input.value_or(std::string()), output.read, result.output,
                                         errors.read, result.errors, deadline, run.output_limit, run.stop);
    const bool exited =
        exchanged == Exchanged::LeftOpen || (exchanged == Exchanged::Done && wait_for_exit(pid, status, deadline, run.stop));
    if (exchanged != Exchanged::Done || !exited) {
        // The group holds whatever the tool started; the leader is not yet
        // reaped, so its group id still names them all.
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        result.stopped = exchanged == Exchanged::Stopped || (!exited && run.stop && *run.stop);
        result.timed_out = !exited && !result.stopped && exchanged != Exchanged::Overflowed;
        result.overflowed = exchanged == Exchanged::Overflowed;
    }
    result.exit_code = exit_code_of(status);
    return result;
}

std::shared_ptr<LaunchedProcess> launch_detached(const DetachedRun& run) {
    Fd null_input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!null_input.open()) throw StartError(os_error("Could not open /dev/null", errno));
    Fd log(::open(run.log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!log.open()) throw StartError(os_error("Could not write " + run.log_path, errno));
    pid_t pid = spawn(run.program, run.arguments, run.environment, null_input.get(), log.get(), log.get(), kDetachedGroup);
    return std::make_shared<PosixLaunchedProcess>(pid);
}

namespace {

class PosixStreamingProcess : public StreamingProcess {
public:
    PosixStreamingProcess(pid_t pid, int input, int output) : pid_(pid), input_(input), output_(output) {}
    ~PosixStreamingProcess() override {
        if (!reaped_) {
            kill();
            wait();
        }
    }
    bool write_input(const std::string& bytes) override {
        std::size_t written = 0;
        while (input_.open() && written < bytes.size()) {
            ssize_t n = ::write(input_.get(), bytes.data() + written, bytes.size() - written);
            if (n > 0) written += std::size_t(n);
            else if (errno != EINTR) return false;
        }
        return input_.open();
    }
    void close_input() override { input_.close(); }
    std::size_t read_output(char* buffer, std::size_t size) override {
        for (;;) {
            ssize_t n = ::read(output_.get(), buffer, size);
            if (n >= 0) return std::size_t(n);
            if (errno != EINTR) return 0;
        }
    }
    void kill() override {
        std::lock_guard lock(mutex_);
        if (!reaped_) ::kill(-pid_, SIGKILL);
    }
    // Waits without reaping first, so that kill() never reaches a process
    // id that the system has already handed to someone else.
    int wait() override {
        siginfo_t info{};
        while (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
        std::lock_guard lock(mutex_);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        reaped_ = true;
        return exit_code_of(status);
    }

private:
    pid_t pid_;
    Fd input_, output_;
    std::mutex mutex_;
    bool reaped_ = false;
};

}  // namespace

std::unique_ptr<StreamingProcess> start_streaming(const StreamingRun& run) {
    ignore_broken_pipe_signal();
    Pipe input, output;
    make_pipe(input);
    make_pipe(output);
    pid_t pid = spawn(run.program, run.arguments, run.environment, input.read.get(), output.write.get(), output.write.get(),
                      POSIX_SPAWN_SETPGROUP);
    return std::make_unique<PosixStreamingProcess>(pid, input.write.release(), output.read.release());
}

std::string system_text_to_utf8(const std::string& bytes) { return bytes; }

const char* native_line_end() { return "\n"; }

bool end_process_tree(long long pid) {
    if (pid <= 0) return false;
    // A detached launch leads a process group of its own, which its children share.
    const bool group = ::kill(-pid_t(pid), SIGKILL) == 0;
    const bool leader = ::kill(pid_t(pid), SIGKILL) == 0;
    return group || leader;
}

}  // namespace veltrane::platform
