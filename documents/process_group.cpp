#include "process_group.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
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
    SpawnSetup()
    {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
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
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

GroupRunResult runInOwnProcessGroup(const std::vector<std::string> &argv, const std::string &logPath,
                                    std::chrono::milliseconds limit)
{
    GroupRunResult result;
    if (argv.empty()) {
        result.startError = EINVAL;
        return result;
    }
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);

    SpawnSetup s;
    // A new process group led by the child; default signal handling and an empty signal
    // mask, whatever the calling program set for itself (test runners ignore SIGPIPE).
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD})
        sigaddset(&defaults, sig);
    posix_spawnattr_setpgroup(&s.attr, 0);
    posix_spawnattr_setsigmask(&s.attr, &none);
    posix_spawnattr_setsigdefault(&s.attr, &defaults);
    posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&s.actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&s.actions, 1, 2);

    pid_t pid = 0;
    const int err = ::posix_spawn(&pid, args[0], &s.actions, &s.attr, args.data(), environ);
    if (err != 0) {
        result.startError = err;
        return result;
    }
    result.started = true;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limit;
    auto pause = std::chrono::milliseconds(2);
    bool ended = false;
    while (!(ended = hasEnded(pid)) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    result.timedOut = !ended;

    // The leader is a zombie or still running: either way the group id is still ours.
    ::kill(-pid, SIGKILL);
    const int status = reap(pid);
    if (!result.timedOut) {
        if (WIFEXITED(status)) {
            result.exited = true;
            result.exitCode = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            result.signal = WTERMSIG(status);
        }
    }
    return result;
}

} // namespace rivavez::documents
