// Running an outside program in a process group of its own, with a time limit.
//
// The converter is a shell script that starts further processes; ending only the script
// would leave them running. Starting the program as the leader of a new process group and
// ending the whole group reaches every process it started (short of one that leaves the
// group on purpose).
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace rivavez::documents {

struct GroupRunResult {
    bool started = false;    // false: the program could not be started (see startError)
    int startError = 0;      // errno of the failed start
    bool timedOut = false;   // the time limit passed; the group was killed
    bool exited = false;     // ended by itself (exitCode valid)
    int exitCode = 0;
    int signal = 0;          // the signal that ended it, when it did not exit
};

// Starts `argv[0]` (a path; no PATH search) with `argv` as its arguments, passed as they
// are: no shell is involved. stdin reads /dev/null; stdout and stderr go to `logPath`.
// Waits until the program ends or `limit` passes; either way every process still left in
// its group is killed before returning, so nothing it started outlives the call. Safe to
// call from several threads at once. Needs no Qt event loop.
GroupRunResult runInOwnProcessGroup(const std::vector<std::string> &argv, const std::string &logPath,
                                    std::chrono::milliseconds limit);

// A program that stays running in a process group of its own and is talked to in lines.
// Its stdin and stdout are one end of a socket pair (the other end is ours and is never
// inherited by anything else), stderr goes to a log file. When this side closes, or the
// program that holds this object dies, the child reads end of input: a child that watches
// for it can end itself, so nothing depends on our destructor running. Replies are read
// with a deadline; a reply that does not come leaves the caller free to kill the group.
// Not thread-safe; needs no Qt event loop.
class GroupProcess {
public:
    GroupProcess() = default;
    ~GroupProcess() { kill(); }
    GroupProcess(const GroupProcess &) = delete;
    GroupProcess &operator=(const GroupProcess &) = delete;

    // Starts `argv[0]` (a path) as the leader of a new process group; returns 0, or the
    // errno of a failed start. A running child is killed first.
    int start(const std::vector<std::string> &argv, const std::string &logPath);
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Sends `line` and a line break; false when the child no longer reads.
    bool writeLine(std::string_view line);

    enum class Read { Line, Ended, TimedOut };
    // The next line the child writes, without its line break. Ended: the child closed its
    // output (it ended, most likely) before a whole line came.
    Read readLine(std::string &line, std::chrono::steady_clock::time_point deadline);

    // Tells the child that no more lines come (end of input) and gives it until `grace` to
    // end by itself; then kills the whole group and reaps the leader. Returns how the
    // leader ended (timedOut: it did not end within `grace` and was killed).
    GroupRunResult finish(std::chrono::milliseconds grace);
    // Kills the whole group at once and reaps the leader. Nothing happens when no child runs.
    GroupRunResult kill();

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string pending_; // read, not yet returned
};

} // namespace rivavez::documents
