// Running an outside program in a process group of its own, with a time limit.
//
// The converter is a shell script that starts further processes; ending only the script
// would leave them running. Starting the program as the leader of a new process group and
// ending the whole group reaches every process it started (short of one that leaves the
// group on purpose).
#pragma once

#include <chrono>
#include <string>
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

} // namespace rivavez::documents
