// Windows half of processes.h: CreateProcessW without a console window, the
// tool and what it starts held in a job object that is ended at the time
// limit, pipes inherited by this child only, one polling loop.
#include "processes.h"
#include "windows_text.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace veltrane::platform {
namespace {

using Clock = std::chrono::steady_clock;

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

StartError start_error(const std::string& what, DWORD error = ::GetLastError()) {
    return StartError(what + ": " + last_error_text(error));
}

// The child's end is inheritable, ours is not.
void make_pipe(Handle& read, Handle& write, bool child_reads, DWORD size = 0) {
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    HANDLE r = nullptr, w = nullptr;
    if (!::CreatePipe(&r, &w, &security, size)) throw start_error("Could not create a pipe");
    read.reset(r);
    write.reset(w);
    ::SetHandleInformation(child_reads ? w : r, HANDLE_FLAG_INHERIT, 0);
}

std::wstring environment_block(const std::vector<std::string>& environment) {
    std::vector<std::wstring> entries;
    for (const auto& entry : environment) entries.push_back(to_wide(entry));
    std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const auto& entry : entries) block += entry + L'\0';
    block += L'\0';
    return block;
}

// Starts a process whose standard handles are these, and which inherits
// nothing else, so that tools started at the same time by other threads
// never hold each other's pipes. Nothing when CreateProcessW refuses, with
// its reason in `error`.
std::optional<PROCESS_INFORMATION> try_create_process(const std::string& program, const std::wstring& application,
                                                      std::wstring command_line, std::wstring& environment, HANDLE input,
                                                      HANDLE output, HANDLE errors, DWORD flags, DWORD& error) {
    std::vector<HANDLE> inherited{input, output};
    if (errors != output) inherited.push_back(errors);
    SIZE_T attribute_size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attribute_size);
    std::vector<char> attribute_storage(attribute_size);
    auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_storage.data());
    if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &attribute_size))
        throw start_error("Could not prepare " + program);
    std::unique_ptr<void, void (*)(void*)> attribute_guard(
        attributes, [](void* list) { ::DeleteProcThreadAttributeList(static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list)); });
    ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                inherited.size() * sizeof(HANDLE), nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = errors;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                          flags | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, environment.data(), nullptr,
                          &startup.StartupInfo, &process)) {
        error = ::GetLastError();
        return std::nullopt;
    }
    return process;
}

PROCESS_INFORMATION create_process(const std::string& program, const std::wstring& application, std::wstring command_line,
                                   std::wstring& environment, HANDLE input, HANDLE output, HANDLE errors, DWORD flags) {
    DWORD error = 0;
    if (const auto process =
            try_create_process(program, application, std::move(command_line), environment, input, output, errors, flags, error))
        return *process;
    throw start_error("Could not start " + program, error);
}

bool in_job() {
    BOOL member = FALSE;
    return ::IsProcessInJob(::GetCurrentProcess(), nullptr, &member) && member;
}

// A tool and, through its job object, everything it starts.
struct JobProcess {
    Handle process, job;
};

// Starts a tool (a .bat script through the command interpreter) with no
// console window; suspended until it is in its job, so that nothing it
// starts can escape the job.
JobProcess start_in_job(const std::string& program, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment, HANDLE input, HANDLE output, HANDLE errors) {
    const bool batch = is_batch_script(program);
    const std::wstring application = batch ? system_program(L"cmd.exe") : to_wide(program);
    const std::wstring command_line =
        to_wide(batch ? batch_command_line(program, arguments) : windows_command_line(program, arguments));
    std::wstring block = environment_block(environment);
    const PROCESS_INFORMATION started =
        create_process(program, application, command_line, block, input, output, errors, CREATE_NO_WINDOW | CREATE_SUSPENDED);
    const Handle thread(started.hThread);
    JobProcess tool{Handle(started.hProcess), Handle(::CreateJobObjectW(nullptr, nullptr))};
    if (tool.job && !::AssignProcessToJobObject(tool.job.get(), tool.process.get())) tool.job.reset();
    ::ResumeThread(thread.get());
    return tool;
}

void end(const JobProcess& tool) {
    if (tool.job) ::TerminateJobObject(tool.job.get(), 1);
    else ::TerminateProcess(tool.process.get(), 1);
}

// Drains what a pipe holds without blocking, up to just past the limit;
// false once it has closed.
bool drain(HANDLE pipe, std::string& text, std::size_t limit) {
    while (text.size() <= limit) {
        DWORD available = 0;
        if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available == 0) return true;
        std::string chunk(available, '\0');
        DWORD read = 0;
        if (!::ReadFile(pipe, chunk.data(), available, &read, nullptr)) return false;
        text.append(chunk.data(), read);
    }
    return true;
}

}  // namespace

ToolResult run_tool(const ToolRun& run) {
    Handle input_read, input_write, output_read, output_write, errors_read, errors_write;
    const std::string input_text = run.input.value_or(std::string());
    if (run.input) {
        // Room for the whole input, so that writing it never blocks.
        make_pipe(input_read, input_write, true, DWORD(input_text.size() + 4096));
    } else {
        SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
        input_read.reset(
            ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &security, OPEN_EXISTING, 0, nullptr));
        if (input_read.get() == INVALID_HANDLE_VALUE) throw start_error("Could not open NUL");
    }
    make_pipe(output_read, output_write, false);
    make_pipe(errors_read, errors_write, false);

    const JobProcess tool =
        start_in_job(run.program, run.arguments, run.environment, input_read.get(), output_write.get(), errors_write.get());
    input_read.reset();
    output_write.reset();
    errors_write.reset();

    if (run.input) {
        DWORD written = 0;
        ::WriteFile(input_write.get(), input_text.data(), DWORD(input_text.size()), &written, nullptr);
        input_write.reset();
    }

    ToolResult result;
    const auto deadline = Clock::now() + run.time_limit;
    bool output_open = true, errors_open = true, exited = false, left_open = false;
    Clock::time_point exited_at;
    DWORD pause = 1;
    while (output_open || errors_open || !exited) {
        if (output_open) output_open = drain(output_read.get(), result.output, run.output_limit);
        if (errors_open) errors_open = drain(errors_read.get(), result.errors, run.output_limit);
        if (result.output.size() > run.output_limit || result.errors.size() > run.output_limit) {
            result.overflowed = true;
            break;
        }
        if (run.stop && *run.stop) {
            result.stopped = true;
            break;
        }
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            result.timed_out = true;
            break;
        }
        // What the tool started may not hold its output for long after it.
        if (exited && Clock::now() - exited_at >= kOutputAfterExit) {
            left_open = true;
            break;
        }
        DWORD wait = exited ? pause : DWORD(std::min<long long>(pause, left));
        if (!exited && ::WaitForSingleObject(tool.process.get(), wait) == WAIT_OBJECT_0) {
            exited = true;
            exited_at = Clock::now();
        } else if (exited) {
            ::Sleep(wait);
        }
        pause = std::min<DWORD>(pause * 2, 20);
    }
    if (result.timed_out || result.overflowed || result.stopped || left_open) {
        end(tool);
        ::WaitForSingleObject(tool.process.get(), INFINITE);
    }
    DWORD code = 0;
    ::GetExitCodeProcess(tool.process.get(), &code);
    result.exit_code = int(code);
    return result;
}

namespace {

class WindowsLaunchedProcess : public LaunchedProcess {
public:
    WindowsLaunchedProcess(HANDLE process, DWORD id) : process_(process), id_(id) {}
    bool has_exited() override { return ::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0; }
    long long id() const override { return id_; }

private:
    Handle process_;
    DWORD id_;
};

}  // namespace

std::shared_ptr<LaunchedProcess> launch_detached(const DetachedRun& run) {
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    Handle null_input(
        ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &security, OPEN_EXISTING, 0, nullptr));
    if (null_input.get() == INVALID_HANDLE_VALUE) throw start_error("Could not open NUL");
    // Shared for writing too: an emulator still running from an earlier
    // start holds the old log, and a new start must be able to replace it.
    Handle log(::CreateFileW(to_wide(run.log_path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             &security, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (log.get() == INVALID_HANDLE_VALUE) throw start_error("Could not write " + run.log_path);

    std::wstring application = to_wide(run.program);
    std::wstring command_line = to_wide(windows_command_line(run.program, run.arguments));
    std::wstring environment = environment_block(run.environment);
    // A group of its own, so that no console control event aimed at this
    // program reaches it; no console window beside the emulator's own.
    const DWORD flags = CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW;
    // Out of this program's job, which OpenSSH, WinRM and the task scheduler
    // end with their session. A job that does not allow that, or a job
    // around it, refuses with ERROR_ACCESS_DENIED, and the program starts in
    // the job as before. The job's own limits are not asked first: they tell
    // nothing of the jobs around it, and wine reports none.
    std::optional<PROCESS_INFORMATION> started;
    if (in_job()) {
        DWORD error = 0;
        started = try_create_process(run.program, application, command_line, environment, null_input.get(), log.get(), log.get(),
                                     flags | CREATE_BREAKAWAY_FROM_JOB, error);
        if (!started && error != ERROR_ACCESS_DENIED) throw start_error("Could not start " + run.program, error);
    }
    const PROCESS_INFORMATION process = started ? *started
                                                : create_process(run.program, application, command_line, environment,
                                                                 null_input.get(), log.get(), log.get(), flags);
    ::CloseHandle(process.hThread);
    return std::make_shared<WindowsLaunchedProcess>(process.hProcess, process.dwProcessId);
}

namespace {

class WindowsStreamingProcess : public StreamingProcess {
public:
    WindowsStreamingProcess(JobProcess tool, Handle input, Handle output)
        : tool_(std::move(tool)), input_(std::move(input)), output_(std::move(output)) {}
    ~WindowsStreamingProcess() override {
        kill();
        ::WaitForSingleObject(tool_.process.get(), INFINITE);
    }
    bool write_input(const std::string& bytes) override {
        DWORD written = 0;
        return input_ && ::WriteFile(input_.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
               written == bytes.size();
    }
    void close_input() override { input_.reset(); }
    std::size_t read_output(char* buffer, std::size_t size) override {
        DWORD read = 0;
        if (!::ReadFile(output_.get(), buffer, DWORD(size), &read, nullptr)) return 0;
        return read;
    }
    void kill() override { end(tool_); }
    int wait() override {
        ::WaitForSingleObject(tool_.process.get(), INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(tool_.process.get(), &code);
        return int(code);
    }

private:
    JobProcess tool_;
    Handle input_, output_;
};

}  // namespace

std::unique_ptr<StreamingProcess> start_streaming(const StreamingRun& run) {
    Handle input_read, input_write, output_read, output_write;
    make_pipe(input_read, input_write, true);
    make_pipe(output_read, output_write, false);
    JobProcess tool =
        start_in_job(run.program, run.arguments, run.environment, input_read.get(), output_write.get(), output_write.get());
    return std::make_unique<WindowsStreamingProcess>(std::move(tool), std::move(input_write), std::move(output_read));
}

std::string system_text_to_utf8(const std::string& bytes) { return code_page_to_utf8(bytes, CP_ACP); }

const char* native_line_end() { return "\r\n"; }

bool end_process_tree(long long pid) {
    if (pid <= 0) return false;
    const Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE) return false;
    std::vector<std::pair<DWORD, DWORD>> links;  // process, parent
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry))
        links.emplace_back(entry.th32ProcessID, entry.th32ParentProcessID);
    // The tree from the top: a parent's id may since belong to a stranger, so
    // a child counts only when it started after its parent.
    const auto started = [](DWORD id) -> std::optional<ULONGLONG> {
        const Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
        FILETIME created, ended, kernel, user;
        if (!process || !::GetProcessTimes(process.get(), &created, &ended, &kernel, &user)) return std::nullopt;
        return (ULONGLONG(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    };
    std::vector<DWORD> tree{DWORD(pid)};
    for (std::size_t at = 0; at < tree.size(); ++at) {
        const auto parent_start = started(tree[at]);
        for (const auto& [process, parent] : links)
            if (parent == tree[at] && process != tree[at] && std::find(tree.begin(), tree.end(), process) == tree.end()) {
                const auto child_start = started(process);
                if (parent_start && child_start && *child_start >= *parent_start) tree.push_back(process);
            }
    }
    bool ended_any = false;
    for (const DWORD id : tree) {
        const Handle process(::OpenProcess(PROCESS_TERMINATE, FALSE, id));
        if (process && ::TerminateProcess(process.get(), 1)) ended_any = true;
    }
    return ended_any;
}

}  // namespace veltrane::platform
