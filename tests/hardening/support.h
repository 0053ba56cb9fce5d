// Helpers of the hardening tests: scratch folders, child processes, peak memory.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rivavez::hardening {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it (immutable flags
// cleared first) when the object goes. path() ends with '/'.
class ScratchDir {
public:
    explicit ScratchDir(const char *tag = "hardening");
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

void writeFile(const std::string &path, std::string_view bytes);
std::string readFile(const std::string &path);
std::vector<std::string> listFolder(const std::string &folder); // names, without . and .., sorted

// What a child process reported.
struct ChildResult {
    int exitCode = -1;   // -1 when killed by a signal
    int signal = 0;
    std::string output;  // what the child wrote to its report
    long peakRssKb = 0;  // the child's peak resident set (getrusage of the child)
};

// Runs `body` in a forked child and returns what it wrote with `report` and its exit code
// (the body's return value). Nothing of the child's memory use reaches this process.
ChildResult runInChild(const std::function<int(std::string &report)> &body);

// Starts `argv[0]` with these arguments (no shell), stdout and stderr captured; waits.
struct ProcessResult {
    int exitCode = -1;
    std::string out, err;
};
ProcessResult runProgram(const std::vector<std::string> &argv, const std::string &workDir = {});

// Peak resident set of this process so far, in KB.
long peakRssKb();

// True when built with AddressSanitizer (memory figures then mean little).
constexpr bool kUnderAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

// Runs `body` in a child that has a mount namespace of its own, so the mounts it makes
// vanish with it. Empty optional reason when that was possible; otherwise why not.
// The body returns 0 on success; anything else fails, with the report as the message.
struct NamespaceResult {
    bool ran = false;
    std::string skipReason;
    ChildResult child;
};
NamespaceResult runInPrivateMounts(const std::function<int(std::string &report)> &body);

// The user and group "nobody".
inline constexpr unsigned kNobody = 65534;

// Runs `body` in a child that, as root, becomes the user "nobody" without handing it any
// file; otherwise the child is just a child.
ChildResult runAsNobody(const std::function<int(std::string &report)> &body);

// Runs `body` in a child without root's powers: as root, `tree` is handed to the user
// "nobody" and the child becomes that user; otherwise the child is just a child.
// Permission bits then stop writes, as they do for a user.
ChildResult runUnprivileged(const std::string &tree, const std::function<int(std::string &report)> &body);

// Test texts are UTF-8 in the source; the program holds cp1251.
std::string cp(const std::string &utf8);

} // namespace rivavez::hardening
