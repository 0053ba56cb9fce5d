/*
 * Runs external programs in a process group of their own, so that everything they start can be
 * killed together. runInOwnProcessGroup starts a command with stdin from /dev/null and stdout and
 * stderr in a log file, waits up to a limit, then kills the group and reaps the leader.
 * GroupProcess keeps a child joined by one socket that serves as both its stdin and stdout. start
 * spawns it, writeLine and readLine exchange newline-ended lines through a buffer of unread bytes,
 * and finish or kill end it. Both signal the group before reaping the leader, so its pid still
 * names this group.
 */
#include "process_group.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace rivavez::documents {

namespace {

// RAII for the spawn attribute and file-action objects.
struct SpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    // A new process group led by the child; default signal handling and an empty signal
    // mask, whatever the calling program set for itself (test runners ignore SIGPIPE).
    SpawnSetup()
    {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD})
            sigaddset(&defaults, sig);
        // Group 0 with POSIX_SPAWN_SETPGROUP makes the child's own pid its group id, the id
        // kill(-pid) later targets.
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;
};

// True once the child has ended. The child is left unreaped (a zombie), so its pid, which
// is also the group's id, cannot be given to another process before the group is killed.
bool hasEnded(pid_t pid)
{
    siginfo_t info{};
    for (;;) {
        // WNOWAIT reports an exit without consuming it and WNOHANG returns at once; while the
        // child runs, r is 0 and si_pid stays 0 from the zeroed info.
        const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (r == 0)
            return info.si_pid == pid;
        if (errno != EINTR)
            return true; // nothing left to wait for
    }
}

int reap(pid_t pid)
{
    int status = 0;
    // Retries on EINTR; on any other failure status stays 0, which describeStatus reads as an exit
    // with code 0.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

void describeStatus(int status, GroupRunResult &result)
{
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
}

std::vector<char *> argvPointers(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    // One extra slot holds the null terminator posix_spawn needs; the pointers point into `argv`
    // and stay valid only while it is unchanged.
    args.reserve(argv.size() + 1);
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

using Clock = std::chrono::steady_clock;

// Waits until `pid` has ended or `deadline` has passed; true when it ended.
bool waitForEnd(pid_t pid, Clock::time_point deadline)
{
    auto pause = std::chrono::milliseconds(2);
    for (;;) {
        if (hasEnded(pid))
            return true;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return false;
        // The pause doubles from 2 ms to a 50 ms cap (2, 4, 8, 16, 32, 50, 50...) and is cut short
        // so the deadline is not overslept.
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

} // namespace

GroupRunResult runInOwnProcessGroup(const std::vector<std::string> &argv, const std::string &logPath,
                                    std::chrono::milliseconds limit)
{
    GroupRunResult result;
    // An empty argv reports EINVAL in startError without spawning anything.
    if (argv.empty()) {
        result.startError = EINVAL;
        return result;
    }
    std::vector<char *> args = argvPointers(argv);
    SpawnSetup s;
    // In the child, stdin reads /dev/null, stdout truncates the log (mode 0600 when created) and
    // stderr duplicates stdout, so both streams land in one file.
    posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&s.actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&s.actions, 1, 2);

    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be the executable's path.
    const int err = ::posix_spawn(&pid, args[0], &s.actions, &s.attr, args.data(), environ);
    if (err != 0) {
        result.startError = err;
        return result;
    }
    result.started = true;

    // With a zero limit the child gets a single hasEnded check before the kill.
    result.timedOut = !waitForEnd(pid, Clock::now() + limit);

    // The leader is a zombie or still running: either way the group id is still ours.
    ::kill(-pid, SIGKILL);
    // The group kill also ends any descendants still running after the leader exited; reaping
    // comes only afterwards.
    const int status = reap(pid);
    // A timed-out child's status shows only the kill, so exited and signal stay unset for it.
    if (!result.timedOut)
        describeStatus(status, result);
    return result;
}

int GroupProcess::start(const std::vector<std::string> &argv, const std::string &logPath)
{
    // A child from an earlier start is killed and reaped first, so one GroupProcess holds at most
    // one child.
    kill();
    if (argv.empty())
        return EINVAL;
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        return errno;
    std::vector<char *> args = argvPointers(argv);
    SpawnSetup s;
    posix_spawn_file_actions_adddup2(&s.actions, sv[1], 0);
    posix_spawn_file_actions_adddup2(&s.actions, sv[1], 1);
    posix_spawn_file_actions_addopen(&s.actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int err = ::posix_spawn(&pid, args[0], &s.actions, &s.attr, args.data(), environ);
    ::close(sv[1]);
    // The parent closes its copy of the child's end whatever the spawn result, so once the child's
    // side closes, reads see end-of-file.
    if (err != 0) {
        ::close(sv[0]);
        return err;
    }
    pid_ = pid;
    fd_ = sv[0];
    pending_.clear();
    return 0;
}

bool GroupProcess::writeLine(std::string_view line)
{
    if (fd_ < 0)
        return false;
    std::string data(line);
    data += '\n';
    size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of a SIGPIPE, so
        // a dead child makes writeLine return false.
        const ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

GroupProcess::Read GroupProcess::readLine(std::string &line, Clock::time_point deadline)
{
    for (;;) {
        // A complete line already buffered is returned before polling, so one read holding several
        // lines yields them one per call.
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return Read::Line;
        }
        if (fd_ < 0)
            return Read::Ended;
        // Rounding up keeps 0.4 ms left from ending the wait early; one poll lasts at most 60 s,
        // then the deadline is checked again.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Read::TimedOut;
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60000)));
        if (r < 0 && errno != EINTR)
            return Read::Ended;
        if (r <= 0)
            continue;
        char buf[4096];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // End-of-file or a read error gives Ended; a partial line with no newline stays in
        // pending_.
        if (n <= 0)
            return Read::Ended;
        pending_.append(buf, static_cast<size_t>(n));
    }
}

GroupRunResult GroupProcess::finish(std::chrono::milliseconds grace)
{
    if (pid_ <= 0)
        return {};
    ::shutdown(fd_, SHUT_WR);
    // Shutting down the write side gives the child end-of-file on stdin, so it can exit within the
    // grace period.
    const bool ended = waitForEnd(pid_, Clock::now() + grace);
    // kill signals the group and reaps the leader, so a child that ended by itself still gets its
    // status reported; timedOut is set only when the grace period ran out.
    GroupRunResult result = kill();
    result.timedOut = !ended;
    return result;
}

GroupRunResult GroupProcess::kill()
{
    GroupRunResult result;
    if (pid_ <= 0)
        return result;
    result.started = true;
    ::kill(-pid_, SIGKILL);
    describeStatus(reap(pid_), result);
    ::close(fd_);
    // With pid_ and fd_ at -1, later kill and finish return empty results, writeLine returns false
    // and readLine returns Ended.
    pid_ = -1;
    fd_ = -1;
    pending_.clear();
    return result;
}

} // namespace rivavez::documents
