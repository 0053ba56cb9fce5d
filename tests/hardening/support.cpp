/*
 * Support helpers for the hardening tests. They make scratch folders that are removed with their
 * contents, read, write and list files, and run test bodies or whole programs in forked children.
 * runInChild is the base: it forks, runs the body, and collects the child's report through a pipe,
 * plus its exit status and peak memory through wait4. runInPrivateMounts, runAsNobody and
 * runUnprivileged each wrap runInChild, first giving the child its own mount namespace or dropping
 * it to the user kNobody. runProgram execs a program instead, capturing stdout and stderr in
 * temporary files.
 */
#include "support.h"

#include "engine/cp1251.h"

#include <algorithm>
#include <cerrno>
#include <grp.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sched.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rivavez::hardening {

namespace {

std::string tmpRoot()
{
    // An unset or empty TMPDIR both fall back to /tmp.
    const char *t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

void clearImmutable(const std::filesystem::path &p)
{
    // The file is opened read-only and non-blocking so that the open also works on directories and
    // FIFOs without hanging; any failure to open or to change the flags is ignored.
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    int flags = 0;
    // Both flags are cleared because either one stops an entry from being deleted.
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL))) {
        flags &= ~(FS_IMMUTABLE_FL | FS_APPEND_FL);
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
}

// Reads until end of file or error, retrying after EINTR; any other error ends the read and keeps
// what was gathered so far.
std::string drain(int fd)
{
    std::string out;
    char buf[4096];
    for (;;) {
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        out.append(buf, static_cast<size_t>(r));
    }
    return out;
}

} // namespace

ScratchDir::ScratchDir(const char *tag)
{
    // mkdtemp replaces the trailing XXXXXX in place, which is why it gets the string's writable
    // buffer.
    std::string tmpl = tmpRoot() + "/rivavez-" + tag + "-XXXXXX";
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    path_ = tmpl + "/";
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    // Flags and modes are reset before remove_all, since an immutable or unwritable directory
    // would stop its entries from being unlinked; the walk stops at the first iterator error.
    clearImmutable(path_);
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        ::chmod(it->path().c_str(), it->is_directory(ec) ? 0700 : 0600);
        clearImmutable(it->path());
    }
    ::chmod(path_.c_str(), 0700);
    std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string &path, std::string_view bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked as well, because buffered data may only fail to write when it is flushed.
    if (std::fclose(f) != 0 || !ok)
        throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    std::string out;
    char buf[1 << 16];
    size_t n;
    // A read error ends the loop just as end of file does.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return out;
}

std::vector<std::string> listFolder(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *d = ::opendir(folder.c_str())) {
        while (dirent *e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        ::closedir(d);
    }
    // readdir returns names in no set order; sorting makes the result deterministic.
    std::sort(names.begin(), names.end());
    return names;
}

ChildResult runInChild(const std::function<int(std::string &report)> &body)
{
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of any program the child execs.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    // Flushing first stops stdio buffers from being copied into the child and printed twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        ::close(fds[0]);
        std::string report;
        int code = 0;
        try {
            code = body(report);
        } catch (const std::exception &e) {
            report += std::string("exception: ") + e.what();
            code = 99;
        }
        // Partial writes are resumed until the whole report is written or a write fails. The child
        // then leaves through _exit, which skips destructors, so objects the parent owns (such as
        // a ScratchDir) are not torn down by the child.
        size_t done = 0;
        while (done < report.size()) {
            const ssize_t w = ::write(fds[1], report.data() + done, report.size() - done);
            if (w <= 0)
                break;
            done += static_cast<size_t>(w);
        }
        ::_exit(code);
    }
    ::close(fds[1]);
    ChildResult r;
    // drain only reaches end of file once every write end is closed, so the parent closes its own
    // copy first.
    r.output = drain(fds[0]);
    ::close(fds[0]);
    int status = 0;
    struct rusage ru {};
    // wait4 also returns the child's resource usage; on Linux ru_maxrss is in kilobytes.
    while (::wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
    }
    r.peakRssKb = ru.ru_maxrss;
    // When the child was killed by a signal, exitCode stays -1.
    if (WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.signal = WTERMSIG(status);
    return r;
}

ProcessResult runProgram(const std::vector<std::string> &argv, const std::string &workDir)
{
    char outName[] = "/tmp/rivavez-out-XXXXXX";
    char errName[] = "/tmp/rivavez-err-XXXXXX";
    const int outFd = ::mkstemp(outName);
    const int errFd = ::mkstemp(errName);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        // Exit code 126 means chdir failed and 127 means exec failed. execv does not search PATH,
        // so argv[0] must be a path.
        if (!workDir.empty() && ::chdir(workDir.c_str()) != 0)
            ::_exit(126);
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(outFd);
    ::close(errFd);
    ProcessResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(outName);
    r.err = readFile(errName);
    ::unlink(outName);
    ::unlink(errName);
    return r;
}

long peakRssKb()
{
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

NamespaceResult runInPrivateMounts(const std::function<int(std::string &report)> &body)
{
    // A body that itself returns 77 is also reported as skipped.
    constexpr int kCannot = 77;
    NamespaceResult r;
    r.child = runInChild([&](std::string &report) {
        const bool root = ::geteuid() == 0;
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        // Root only needs a new mount namespace; any other user first needs a user namespace to
        // gain mount rights inside it.
        if (::unshare(root ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            report = std::string("no mount namespace (unshare: ") + std::strerror(errno) + ")";
            return kCannot;
        }
        if (!root) {
            // Become root of the new user namespace, mapped to ourselves outside.
            auto put = [](const char *file, const std::string &s) {
                const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
                const bool ok = fd >= 0 && ::write(fd, s.data(), s.size()) == static_cast<ssize_t>(s.size());
                if (fd >= 0)
                    ::close(fd);
                return ok;
            };
            // The kernel requires "deny" in setgroups before an unprivileged process may write
            // gid_map.
            put("/proc/self/setgroups", "deny");
            // For uid 1000 this writes "0 1000 1", a single id mapping uid 0 inside to 1000
            // outside.
            if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
                report = "no user namespace mapping";
                return kCannot;
            }
        }
        // Making every mount recursively private keeps the body's mounts from propagating back to
        // the parent's namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            report = std::string("cannot make mounts private: ") + std::strerror(errno);
            return kCannot;
        }
        return body(report);
    });
    if (r.child.exitCode == kCannot) {
        r.skipReason = r.child.output;
        return r;
    }
    r.ran = true;
    return r;
}

ChildResult runAsNobody(const std::function<int(std::string &report)> &body)
{
    const bool root = ::geteuid() == 0;
    return runInChild([&](std::string &report) {
        // Supplementary groups and the gid are dropped before the uid, because after setuid the
        // process can no longer change them; failure exits with 98.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            report = std::string("cannot become an unprivileged user: ") + std::strerror(errno);
            return 98;
        }
        return body(report);
    });
}

ChildResult runUnprivileged(const std::string &tree, const std::function<int(std::string &report)> &body)
{
    if (::geteuid() == 0) {
        std::error_code ec;
        ::chown(tree.c_str(), kNobody, kNobody);
        for (auto it = std::filesystem::recursive_directory_iterator(tree, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            ::lchown(it->path().c_str(), kNobody, kNobody);
    }
    return runAsNobody(body);
}

std::string cp(const std::string &utf8)
{
    return cp1251::fromUtf8(utf8);
}

} // namespace rivavez::hardening
