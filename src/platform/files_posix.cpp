#include "files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace veltrane::platform {

namespace {

std::string reason(int error) { return std::strerror(error); }

// The bytes in the file, on the disk; the error number when they are not.
int write_flushed(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        bytes.remove_prefix(std::size_t(written));
    }
    return ::fsync(descriptor) == 0 ? 0 : errno;
}

mode_t mode_for(const std::string& path, FileAccess access) {
    if (access == FileAccess::Private) return 0600;
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) return existing.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The first failure met while removing, with the entry it was on.
struct Removal {
    std::optional<std::string> failure;
    void failed(const std::string& path, int error) {
        if (!failure) failure = path + ": " + reason(error);
    }
};

// Everything in the open folder `folder` (named `path` for messages), its
// entries looked at through the folder itself, so that a link swapped in
// meanwhile is removed, not followed. Closes `folder`.
void remove_inside(int folder, const std::string& path, Removal& removal) {
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        removal.failed(path, errno);
        ::close(folder);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    for (const std::string& name : names) {
        const std::string shown = path + "/" + name;
        struct stat entry {};
        if (::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) removal.failed(shown, errno);
            continue;
        }
        if (S_ISDIR(entry.st_mode)) {
            const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0) {
                removal.failed(shown, errno);
                continue;
            }
            remove_inside(inner, shown, removal);
            if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) removal.failed(shown, errno);
        } else if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
            removal.failed(shown, errno);
        }
    }
    ::closedir(listing);
}

}  // namespace

std::optional<std::string> replace_file(const std::string& path, std::string_view bytes, const std::string& temporary,
                                        FileAccess access, int) {
    // What an interrupted save left there goes first; whatever it is, it is not followed.
    ::unlink(temporary.c_str());
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) return reason(errno);
    int error = ::fchmod(descriptor, mode_for(path, access)) == 0 ? 0 : errno;
    if (error == 0) error = write_flushed(descriptor, bytes);
    if (::close(descriptor) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error == 0) return std::nullopt;
    ::unlink(temporary.c_str());
    return reason(error);
}

std::optional<std::string> remove_tree(const std::string& path) {
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) return errno == ENOENT ? std::nullopt : std::optional(path + ": " + reason(errno));
    if (!S_ISDIR(entry.st_mode)) {
        if (::unlink(path.c_str()) == 0 || errno == ENOENT) return std::nullopt;
        return path + ": " + reason(errno);
    }
    Removal removal;
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        // A link put in its place since the look above is removed as a link.
        if ((errno == ENOTDIR || errno == ELOOP) && ::unlink(path.c_str()) == 0) return std::nullopt;
        return path + ": " + reason(errno);
    }
    remove_inside(folder, path, removal);
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT) removal.failed(path, errno);
    return removal.failure;
}

bool is_link(const std::string& path) {
    struct stat entry {};
    return ::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
}

}  // namespace veltrane::platform
