// Runs a command in a network and mount namespace of its own, where a name
// server on 127.0.0.1 takes every query and never answers:
//   silent_name_server [--bind FILE=TARGET]... -- COMMAND [ARGUMENT]...
// Each FILE is bound over TARGET (the test's resolv.conf, nsswitch.conf and
// hosts) for the command alone. Exits with the command's code, or 77 with
// the reason on standard error when this host cannot give it a namespace
// (it needs root).
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kCannot = 77;

int cannot(const char* step) {
    std::fprintf(stderr, "silent_name_server: %s: %s\n", step, std::strerror(errno));
    return kCannot;
}

bool loopback_up() {
    const int handle = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = handle >= 0 && ::ioctl(handle, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = short(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(handle, SIOCSIFFLAGS, &request) == 0;
    if (handle >= 0) ::close(handle);
    return up;
}

// Port 53 on 127.0.0.1, kept open and never read: queries wait for nothing.
bool listen_silently(int type) {
    const int handle = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return handle >= 0 && ::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
           (type != SOCK_STREAM || ::listen(handle, 128) == 0);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::pair<std::string, std::string>> binds;
    int next = 1;
    for (; next + 1 < argc && std::string(argv[next]) == "--bind"; next += 2) {
        const std::string bind = argv[next + 1];
        const std::size_t equals = bind.find('=');
        if (equals == std::string::npos) break;
        binds.emplace_back(bind.substr(0, equals), bind.substr(equals + 1));
    }
    if (next >= argc || std::string(argv[next]) != "--" || next + 1 >= argc) {
        std::fputs("usage: silent_name_server [--bind FILE=TARGET]... -- COMMAND [ARGUMENT]...\n", stderr);
        return 2;
    }
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) return cannot("unshare");
    // Nothing mounted here may reach the host's own mounts.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return cannot("private mounts");
    for (const auto& [file, target] : binds)
        if (::mount(file.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) return cannot(target.c_str());
    if (!loopback_up()) return cannot("loopback");
    if (!listen_silently(SOCK_DGRAM) || !listen_silently(SOCK_STREAM)) return cannot("port 53");
    // The resolver takes options from the environment too.
    ::unsetenv("RES_OPTIONS");
    ::unsetenv("LOCALDOMAIN");
    const pid_t child = ::fork();
    if (child < 0) return cannot("fork");
    if (child == 0) {
        // A test that gives up on this program ends the command too.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::execv(argv[next + 1], argv + next + 1);
        std::perror(argv[next + 1]);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
