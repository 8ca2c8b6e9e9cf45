// A file opened for reading only when it is a regular file, and never in a
// way that can wait: a FIFO, a device or a folder put where a file of ours
// should be is refused before a byte is read, and every read is bounded.
#pragma once

#include <cstdint>
#include <string>

namespace veltrane::platform {

class RegularFile {
public:
    enum class Problem { None, Missing, NotAFile, Failed };

    // `path` in UTF-8.
    explicit RegularFile(const std::string& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // Why it is not open; error() holds the system's reason for Failed.
    Problem problem() const { return problem_; }
    const std::string& error() const { return error_; }

    // Its size now: another program may be writing it.
    std::uint64_t size() const;
    // At most `count` bytes from `offset`, fewer at its end; empty and an
    // error() on failure.
    std::string read_at(std::uint64_t offset, std::size_t count);

private:
    std::intptr_t handle_ = -1;
    Problem problem_ = Problem::None;
    std::string error_;
};

}  // namespace veltrane::platform
