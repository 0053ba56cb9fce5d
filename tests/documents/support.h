// Helpers shared by the documents tests: temporary folders, files, fixtures, readable
// cp1251, fake converter programs.
#pragma once

#include "tests/common/test_common.h"

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace rivavez::test {

// A fresh folder under /tmp, removed with its content at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    // Writes `bytes` to path()/relative, creating folders on the way; returns the full path.
    std::string file(const std::string &relative, std::string_view bytes) const;
    // Names of the entries directly inside path()/relative.
    std::vector<std::string> entries(const std::string &relative = "") const;

private:
    std::string path_;
};

// The lines of a LibreOffice plain-text conversion (UTF-8, BOM, LF after every line).
std::vector<std::string> expectedLines(const std::string &fixtureName);
// The lines of cp1251 CR LF text, in UTF-8; a text ending in a break has no empty last line.
std::vector<std::string> linesOf(const std::string &cp1251Text);

// Writes an executable /bin/sh script.
std::string writeScript(const TempDir &dir, const std::string &name, const std::string &body);
// A converter stand-in: appends its arguments (one per line, then a line "--") to
// dir/calls.log and writes into the --outdir folder "<input name>.rtf" holding
// {\rtf1 CONVERTED\par <the input's file name>}.
std::string writeFakeConverter(const TempDir &dir);
// A bridge stand-in (see WordConverter): records its pid in dir/bridges and its arguments
// in dir/bridge-args, says "ready" after 0.3 s, records each request's input path and
// filter in dir/requests and answers by the input's content: "HANG..." sleeps (the sleeping
// child's pid in dir/child), "CRASH..." kills the bridge with SIGSEGV, "COMPLAIN..." answers
// "error Error: source file could not be loaded"; anything else becomes
// {\rtf1 WARM\par <content>} and "ok".
std::string writeFakeBridge(const TempDir &dir);
// The pids of the processes whose command line mentions `text`.
std::vector<pid_t> processesMentioning(const std::string &text);
// True when no process `pid` is running (gone, or a zombie nobody has reaped yet).
bool processEnded(pid_t pid);

} // namespace rivavez::test

namespace rivavez::test {

// Sets (or, with nullptr, unsets) an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_;
};

// Changes the working folder for the scope.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string &dir);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd &) = delete;
    ScopedCwd &operator=(const ScopedCwd &) = delete;

private:
    std::string old_;
};

} // namespace rivavez::test
