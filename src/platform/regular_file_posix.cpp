#include "regular_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrane::platform {

// A FIFO opened without O_NONBLOCK waits for a writer; the kind is checked
// before the open and again on what was opened, since the path may change
// between the two.
RegularFile::RegularFile(const std::string& path) {
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) {
        problem_ = errno == ENOENT || errno == ENOTDIR ? Problem::Missing : Problem::Failed;
        error_ = std::strerror(errno);
        return;
    }
    if (!S_ISREG(before.st_mode)) {
        problem_ = Problem::NotAFile;
        return;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        problem_ = errno == ENOENT || errno == ENOTDIR ? Problem::Missing : Problem::Failed;
        error_ = std::strerror(errno);
        return;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        problem_ = Problem::NotAFile;
        return;
    }
    handle_ = fd;
}

RegularFile::~RegularFile() {
    if (handle_ >= 0) ::close(int(handle_));
}

std::uint64_t RegularFile::size() const {
    struct stat now {};
    if (handle_ < 0 || ::fstat(int(handle_), &now) != 0) return 0;
    return std::uint64_t(now.st_size);
}

std::string RegularFile::read_at(std::uint64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (handle_ >= 0 && got < count) {
        const ssize_t read = ::pread(int(handle_), bytes.data() + got, count - got, off_t(offset + got));
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) {
            error_ = std::strerror(errno);
            return {};
        }
        if (read == 0) break;
        got += std::size_t(read);
    }
    bytes.resize(got);
    return bytes;
}

}  // namespace veltrane::platform
