#include "file_io.h"

#include "errors.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <algorithm>

namespace rivavez {

FileError FileError::cannotOpen(const std::string &path, int err)
{
    return FileError("Cannot open file \"" + path + "\". " + std::strerror(err));
}

FileError FileError::cannotCreate(const std::string &path, int err)
{
    return FileError("Cannot create file \"" + path + "\". " + std::strerror(err));
}

namespace {

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
};

int openForReading(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileError::cannotOpen(path, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        throw FileError::cannotOpen(path, err);
    }
    return fd;
}

} // namespace

std::string readFilePrefix(const std::string &path, size_t limit, bool *truncated)
{
    Fd f(openForReading(path));
    struct stat st;
    std::string out;
    if (::fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out.reserve(std::min<size_t>(static_cast<size_t>(st.st_size), limit));
    char buf[1 << 16];
    if (truncated)
        *truncated = false;
    for (;;) {
        const ssize_t r = ::read(f.fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throw FileError::cannotOpen(path, errno);
        }
        if (r == 0)
            break;
        const size_t room = limit - out.size();
        if (static_cast<size_t>(r) > room) {
            out.append(buf, room);
            if (truncated)
                *truncated = true;
            break;
        }
        out.append(buf, static_cast<size_t>(r));
    }
    return out;
}

std::string readWholeFile(const std::string &path)
{
    return readFilePrefix(path, std::string().max_size(), nullptr);
}

void replaceFileAtomically(const std::string &requested, std::string_view bytes, WriteFailure onWriteFailure)
{
    // A symbolic link stays a link: the file it points to is replaced, as writing into it
    // would, instead of the link becoming a file of its own (a word file linked to a shared
    // dictionary would silently stop being shared). Messages name the path as given.
    std::string path = requested;
    struct stat link;
    if (::lstat(requested.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char *target = ::realpath(requested.c_str(), nullptr)) {
            path = target;
            ::free(target);
        }
    }
    // A file made read-only is not replaced behind its owner's back: a rename over it would
    // succeed, since only the folder's permissions count for that.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        throw FileError::cannotCreate(requested, errno);
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    std::string tmpl = (slash == std::string::npos ? std::string() : dir) + ".rivavez-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw FileError::cannotCreate(requested, errno);
    const std::string tmp(name.data());
    bool ok = true;
    int err = 0;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            err = errno;
            break;
        }
        done += static_cast<size_t>(w);
    }
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    // Keep the permissions of the file being replaced; a new file gets the usual 0644 under the umask.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777);
    else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        if (onWriteFailure == WriteFailure::CreateError)
            throw FileError::cannotCreate(requested, err);
        throw StreamError(kFailedToSaveStream);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        throw FileError::cannotCreate(requested, e);
    }
    // The new name must reach the disk too, or a power cut can bring the old file back.
    const int dirFd = ::open(slash == std::string::npos ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

bool isRegularFile(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace rivavez
