#include "file_io.h"

#include "errors.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <algorithm>

namespace rivavez {

std::string FileError::cannotOpenText(const std::string &path, const std::string &reason)
{
    return "Cannot open file \"" + path + "\". " + reason;
}

FileError FileError::cannotOpen(const std::string &path, int err)
{
    return FileError(cannotOpenText(path, std::strerror(err)));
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
    // Without O_NONBLOCK opening a FIFO waits for a writer: the open must return at once so
    // that anything but a regular file is refused instead of hanging the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw FileError::cannotOpen(path, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw FileError::cannotOpen(path, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode))
            throw FileError::cannotOpen(path, EISDIR);
        throw FileError(FileError::cannotOpenText(path, "Not a regular file"));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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

std::string readWholeFile(const std::string &path, size_t maxBytes)
{
    // Judged by its size before a byte is read; a file that grows meanwhile is cut off by
    // the read and refused all the same.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > maxBytes)
        throw FileError::cannotOpen(path, EFBIG);
    bool truncated = false;
    std::string bytes = readFilePrefix(path, maxBytes, &truncated);
    if (truncated)
        throw FileError::cannotOpen(path, EFBIG);
    return bytes;
}

namespace {

// A file-size limit (ulimit -f) must make a write fail with a message, not kill the
// program with its unsaved panes: the signal is ignored and write() reports EFBIG.
void ignoreFileSizeSignal()
{
    static const bool ignored = [] {
        ::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)ignored;
}

// Writes all of `bytes` at `offset`; false with errno set on failure.
bool writeAllAt(int fd, std::string_view bytes, off_t offset)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

// A new file named `prefix` + six characters; -1 with errno set on failure.
int makeTemporary(const std::string &prefix, std::string &name)
{
    std::string tmpl = prefix + "XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd >= 0)
        name = std::move(tmpl);
    return fd;
}

// A new file in `dir` for the copy of the old bytes; -1 with errno set on failure. Its name
// is not a staged file's, so a sweep of abandoned temporaries never takes it: after a crash
// it may be the only whole copy.
int makeAsideFile(const std::string &dir, std::string &name)
{
    return makeTemporary(dir + ".rivavez-old-", name);
}

[[noreturn]] void throwWriteFailure(const std::string &requested, int err, WriteFailure onWriteFailure)
{
    if (onWriteFailure == WriteFailure::CreateError)
        throw FileError::cannotCreate(requested, err);
    throw StreamError(kFailedToSaveStream);
}

// A copy of the old bytes, kept on disk while the file is rewritten in place, so a crash
// part-way still leaves the whole old text somewhere: beside the file when the folder
// takes it, else in the temporary folder. Removed once the file is whole again.
class AsideCopy {
public:
    AsideCopy(const std::string &dir, std::string_view bytes)
    {
        const char *tmp = std::getenv("TMPDIR");
        for (const std::string &d : {dir, std::string(tmp && *tmp ? tmp : "/tmp") + "/"}) {
            const int fd = makeAsideFile(d, path_);
            if (fd < 0)
                continue;
            const bool ok = writeAllAt(fd, bytes, 0) && ::fsync(fd) == 0;
            ::close(fd);
            if (ok)
                return;
            ::unlink(path_.c_str());
            path_.clear();
        }
    }
    ~AsideCopy()
    {
        if (!path_.empty() && drop_)
            ::unlink(path_.c_str());
    }
    void keep() { drop_ = false; }

private:
    std::string path_;
    bool drop_ = true;
};

// Rewrites the file itself: its owner, group, links and inode stay as they are. The new
// bytes go over the old ones, then the file is cut to their length; when that fails the
// old bytes are written back.
void writeInPlace(const std::string &path, const std::string &requested, const std::string &dir,
                  std::string_view bytes, WriteFailure onWriteFailure)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw FileError::cannotCreate(requested, errno);
    Fd f(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw FileError::cannotCreate(requested, errno);
    if (!S_ISREG(st.st_mode))
        throw FileError::cannotCreate(requested, EINVAL);
    std::string old;
    try {
        old = readFilePrefix(path, std::string().max_size(), nullptr);
    } catch (const FileError &) {
        throw FileError::cannotCreate(requested, EACCES);
    }
    AsideCopy copy(dir, old);
    if (writeAllAt(fd, bytes, 0) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0)
        return;
    const int err = errno;
    if (!(writeAllAt(fd, old, 0) && ::ftruncate(fd, static_cast<off_t>(old.size())) == 0 && ::fsync(fd) == 0))
        copy.keep();
    throwWriteFailure(requested, err, onWriteFailure);
}

} // namespace

StagedFile::StagedFile(const std::string &requested, std::string_view bytes, WriteFailure onWriteFailure)
    : requested_(requested), path_(requested), onWriteFailure_(onWriteFailure)
{
    ignoreFileSizeSignal();
    // A symbolic link stays a link: the file it points to is replaced, as writing into it
    // would, instead of the link becoming a file of its own (a word file linked to a shared
    // dictionary would silently stop being shared). Messages name the path as given.
    struct stat link;
    if (::lstat(requested.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char *target = ::realpath(requested.c_str(), nullptr)) {
            path_ = target;
            ::free(target);
        }
    }
    // A file made read-only is not replaced behind its owner's back: a rename over it would
    // succeed, since only the folder's permissions count for that.
    if (::access(path_.c_str(), F_OK) == 0 && ::access(path_.c_str(), W_OK) != 0)
        throw FileError::cannotCreate(requested, errno);
    const size_t slash = path_.rfind('/');
    folder_ = slash == std::string::npos ? std::string(".") : path_.substr(0, slash + 1);
    createLocked(slash == std::string::npos ? std::string() : folder_);
    const int err = writeAllAt(fd_, bytes, 0) ? 0 : errno;
    // Keep the owner, group and permissions of the file being replaced (the permissions
    // after the owner: a change of owner may clear some); a new file gets the usual 0644
    // under the umask.
    struct stat st;
    if (::stat(path_.c_str(), &st) == 0) {
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
            ownerKept_ = ::fchown(fd_, st.st_uid == ::geteuid() ? static_cast<uid_t>(-1) : st.st_uid, st.st_gid) == 0;
        ::fchmod(fd_, st.st_mode & 07777);
    }
    else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
    }
    if (err)
        fail(err);
}

// The temporary is locked from its creation to its end, so removeAbandonedTemporaries can
// tell it from one whose writer died. A sweep may catch the moment between creating and
// locking and remove the file: the link count then says so, and a fresh one is made.
void StagedFile::createLocked(const std::string &dirPrefix)
{
    for (;;) {
        fd_ = makeTemporary(dirPrefix + kTemporaryPrefix, tmp_);
        if (fd_ < 0)
            throw FileError::cannotCreate(requested_, errno);
        struct stat st;
        if (::flock(fd_, LOCK_EX) == 0 && ::fstat(fd_, &st) == 0 && st.st_nlink == 0) {
            ::close(fd_);
            continue;
        }
        return;
    }
}

StagedFile::~StagedFile()
{
    discard();
}

[[noreturn]] void StagedFile::fail(int err)
{
    discard();
    if (onWriteFailure_ == WriteFailure::CreateError)
        throw FileError::cannotCreate(requested_, err);
    throw StreamError(kFailedToSaveStream);
}

void StagedFile::discard()
{
    if (fd_ >= 0) {
        ::unlink(tmp_.c_str());
        ::close(fd_);
        fd_ = -1;
    }
}

void StagedFile::sync()
{
    if (!synced_ && ::fsync(fd_) != 0)
        fail(errno);
}

void StagedFile::commit()
{
    if (::rename(tmp_.c_str(), path_.c_str()) != 0) {
        const int e = errno;
        discard();
        throw FileError::cannotCreate(requested_, e);
    }
    // Closed only now: the lock must last until the temporary's name is gone.
    ::close(fd_);
    fd_ = -1;
}

void syncFolder(const std::string &folder)
{
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

namespace {

// One syncfs for each file system among the descriptors; false when one reported an error.
bool syncFileSystems(const std::vector<int> &fds)
{
    std::vector<dev_t> done;
    bool ok = true;
    for (int fd : fds) {
        struct stat st;
        if (::fstat(fd, &st) != 0)
            continue;
        if (std::find(done.begin(), done.end(), st.st_dev) != done.end())
            continue;
        done.push_back(st.st_dev);
        ok = ::syncfs(fd) == 0 && ok;
    }
    return ok;
}

} // namespace

void syncTogether(const std::vector<StagedFile *> &files)
{
    std::vector<int> fds;
    for (const StagedFile *f : files)
        fds.push_back(f->descriptor());
    if (syncFileSystems(fds))
        for (StagedFile *f : files)
            f->synced_ = true;
    // Otherwise each file's own sync() finds out which one failed.
}

void syncFoldersTogether(const std::vector<std::string> &folders)
{
    std::vector<int> fds;
    for (const std::string &f : folders) {
        const int fd = ::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            fds.push_back(fd);
    }
    syncFileSystems(fds);
    for (int fd : fds)
        ::close(fd);
}

void replaceFileAtomically(const std::string &requested, std::string_view bytes, WriteFailure onWriteFailure)
{
    ignoreFileSizeSignal();
    // A rename replaces the file only when nothing the user had is lost by it: the folder
    // takes new files, the file has no other links, and the new file can get the old one's
    // owner and group. Otherwise the file is rewritten in place. A symbolic link is
    // followed, as the staged file follows it.
    std::string path = requested;
    if (char *target = ::realpath(requested.c_str(), nullptr)) {
        path = target;
        ::free(target);
    }
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    struct stat old;
    if (::stat(path.c_str(), &old) == 0 && ::access(path.c_str(), W_OK) == 0 &&
        (old.st_nlink > 1 || ::access(dir.empty() ? "." : dir.c_str(), W_OK | X_OK) != 0))
        return writeInPlace(path, requested, dir, bytes, onWriteFailure);
    StagedFile staged(requested, bytes, onWriteFailure);
    if (!staged.ownerKept()) {
        staged.discard();
        return writeInPlace(path, requested, dir, bytes, onWriteFailure);
    }
    staged.sync();
    staged.commit();
    // The new name must reach the disk too, or a power cut can bring the old file back.
    syncFolder(staged.folder());
}

int removeAbandonedTemporaries(const std::string &folder)
{
    DIR *d = ::opendir(folder.c_str());
    if (!d)
        return 0;
    const std::string prefix = kTemporaryPrefix;
    int removed = 0;
    while (const dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(d);
    return removed;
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
