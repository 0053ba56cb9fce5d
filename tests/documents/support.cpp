/*
 * Helpers for the document tests. TempDir owns a folder under /tmp that tests fill with files and
 * list sorted. Line splitters turn fixtures and cp1251 output into comparable UTF-8 lines. Shell
 * scripts stand in for the converter and its bridge, logging their calls into a TempDir so the
 * logs vanish with it. /proc scans find processes by command line and wait for them to end, and
 * two scope guards restore an environment variable and the working folder.
 */
#include "support.h"

#include "engine/cp1251.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace rivavez::test {

TempDir::TempDir()
{
    // mkdtemp replaces the XXXXXX in place, so the template must be a writable array.
    char tmpl[] = "/tmp/rivavez-documents-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string &relative, std::string_view bytes) const
{
    const std::string p = path_ + "/" + relative;
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that failed to open also leaves the stream false, so both failures throw here.
    if (!out)
        throw std::runtime_error("cannot write " + p);
    return p;
}

std::vector<std::string> TempDir::entries(const std::string &relative) const
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(relative.empty() ? path_ : path_ + "/" + relative))
        names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting makes whole-vector comparisons possible.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> expectedLines(const std::string &fixtureName)
{
    std::string utf8 = fixture(fixtureName);
    // Strips the UTF-8 byte order mark if present.
    if (utf8.rfind("\xEF\xBB\xBF", 0) == 0)
        utf8.erase(0, 3);
    std::vector<std::string> lines = split(utf8, "\n");
    // Drops an empty last piece, as a final break leaves. So "a\nb\n" gives {a, b}.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

std::vector<std::string> linesOf(const std::string &cp1251Text)
{
    // Converts to UTF-8 first, then splits on CR LF.
    std::vector<std::string> lines = split(cp1251::toUtf8(cp1251Text), "\r\n");
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

std::string writeScript(const TempDir &dir, const std::string &name, const std::string &body)
{
    const std::string p = dir.file(name, "#!/bin/sh\n" + body);
    ::chmod(p.c_str(), 0755);
    return p;
}

std::string writeFakeConverter(const TempDir &dir)
{
    // The script logs its arguments, finds the value after --outdir, and takes the last argument
    // as the input. Given "--outdir /o /x/document.docx", it writes /o/document.rtf holding {\rtf1
    // CONVERTED\par document.docx}.
    return writeScript(dir, "fake-soffice",
                       "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + dir.path() + "/calls.log'\n"
                       "echo -- >> '" + dir.path() + "/calls.log'\n"
                       "out=''; prev=''; last=''\n"
                       "for a in \"$@\"; do [ \"$prev\" = --outdir ] && out=\"$a\"; prev=\"$a\"; last=\"$a\"; done\n"
                       "name=$(basename \"$last\")\n"
                       "printf '{\\\\rtf1 CONVERTED\\\\par %s}' \"$name\" > \"$out/${name%.*}.rtf\"\n");
}

std::string writeFakeBridge(const TempDir &dir)
{
    // `d` opens a single quote that each use closes after the file name.
    const std::string d = "'" + dir.path() + "/";
    // Each request line is tab-separated into input, filter and output. The request is logged as
    // "input|filter", and the reply is "ok", or "error ..." for COMPLAIN.
    return writeScript(dir, "fake-bridge",
                       "echo $$ >> " + d + "bridges'\n"
                       "printf '%s\\n' \"$@\" > " + d + "bridge-args'\n"
                       "sleep 0.3\n"
                       "echo ready\n"
                       "while read -r line; do\n"
                       "  in=$(printf '%s' \"$line\" | cut -f1); out=$(printf '%s' \"$line\" | cut -f3)\n"
                       "  printf '%s\\n' \"$in|$(printf '%s' \"$line\" | cut -f2)\" >> " + d + "requests'\n"
                       "  body=$(cat \"$in\")\n"
                       "  case \"$body\" in\n"
                       "  HANG*) sleep 60 & echo $! > " + d + "child'; wait ;;\n"
                       "  CRASH*) kill -SEGV $$ ;;\n"
                       "  COMPLAIN*) echo 'error Error: source file could not be loaded'; continue ;;\n"
                       "  esac\n"
                       "  printf '{\\\\rtf1 WARM\\\\par %s}' \"$body\" > \"$out\"\n"
                       "  echo ok\n"
                       "done\n");
}

namespace {

// True when `pid` is gone or a zombie, right now.
bool endedNow(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content;
    // No readable stat file means the process is gone.
    if (!stat || !std::getline(stat, content))
        return true;
    // The state follows the last ')', since the command name in parentheses may itself hold ')' or
    // spaces. "Z" two bytes later marks a zombie.
    const size_t close = content.rfind(')');
    return close != std::string::npos && close + 2 < content.size() && content[close + 2] == 'Z';
}

} // namespace

std::vector<pid_t> processesMentioning(const std::string &text)
{
    std::vector<pid_t> found;
    for (const auto &e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        // Skips non-numeric entries and the test's own process.
        if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == ::getpid())
            continue;
        std::ifstream in(e.path() / "cmdline", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        if (s.str().find(text) != std::string::npos && !endedNow(std::stoi(name)))
            found.push_back(std::stoi(name));
    }
    return found;
}


bool processEnded(pid_t pid)
{
    // Polls every 20 ms for up to 5 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!endedNow(pid)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace rivavez::test

namespace rivavez::test {

ScopedEnv::ScopedEnv(const char *name, const char *value) : name_(name)
{
    const char *old = std::getenv(name);
    had_ = old != nullptr;
    // getenv's pointer is copied into old_ before setenv, which may invalidate it.
    if (had_)
        old_ = old;
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (had_)
        ::setenv(name_.c_str(), old_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

// old_ is read in the initialiser, before the folder changes.
ScopedCwd::ScopedCwd(const std::string &dir) : old_(fs::current_path().string()) { fs::current_path(dir); }

ScopedCwd::~ScopedCwd()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if the old folder is gone.
    fs::current_path(old_, ec);
}

} // namespace rivavez::test
