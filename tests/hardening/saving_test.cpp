// Saving keeps what the user had (owner, group, links, a writable file in a folder they may
// not write), a file-size limit fails a save instead of killing the program, concurrent adds
// keep every word, and only regular files of a size the pane holds are read.
#include "support.h"

#include "dictionary/dictionary.h"
#include "engine/errors.h"
#include "engine/file_io.h"
#include "engine/text_pane.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace rivavez;
using namespace rivavez::hardening;

namespace {

struct stat statOf(const std::string &path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

// A scratch folder others may enter, so that "nobody" reaches the files in it.
struct OpenScratch {
    ScratchDir dir{"saving"};
    OpenScratch() { ::chmod(dir.path().c_str(), 0755); }
    std::string operator+(const char *name) const { return dir.path() + name; }
};

} // namespace

// Every way of saving: the cases where a rename would lose something, and the plain one.
TEST(Saving, KeepsOwnerLinksAndFolder)
{
    const bool root = ::geteuid() == 0;
    const auto nobodysFile = [](OpenScratch &s) {
        writeFile(s + "f", "old");
        ::chown((s + "f").c_str(), kNobody, kNobody);
    };
    struct Case {
        const char *what;
        bool needsRoot;
        std::function<void(OpenScratch &)> prepare; // makes s + "f"
        bool asNobody;
    };
    const Case cases[] = {
        {"plain file", false, [](OpenScratch &s) { writeFile(s + "f", "old"); }, false},
        {"hard link", false,
         [](OpenScratch &s) {
             writeFile(s + "f", "old");
             ::link((s + "f").c_str(), (s + "other").c_str());
         },
         false},
        {"another user's file, saved by root", true,
         nobodysFile,
         false},
        {"root's writable file, saved by nobody", true,
         [](OpenScratch &s) {
             ::chmod(s.dir.path().c_str(), 0777);
             writeFile(s + "f", "old");
             ::chmod((s + "f").c_str(), 0666);
         },
         true},
        {"nobody's file in root's folder", true,
         nobodysFile,
         true},
    };
    for (const Case &c : cases) {
        if (c.needsRoot && !root)
            continue;
        OpenScratch s;
        c.prepare(s);
        const struct stat before = statOf(s + "f");
        const std::vector<std::string> names = listFolder(s.dir.path());
        auto save = [&](std::string &report) {
            try {
                replaceFileAtomically(s + "f", "new text");
            } catch (const std::exception &e) {
                report = e.what();
                return 1;
            }
            return 0;
        };
        if (c.asNobody) {
            const ChildResult r = runAsNobody(save);
            ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.output;
        } else {
            std::string report;
            ASSERT_EQ(save(report), 0) << c.what << ": " << report;
        }
        const struct stat after = statOf(s + "f");
        EXPECT_EQ(readFile(s + "f"), "new text") << c.what;
        EXPECT_EQ(after.st_uid, before.st_uid) << c.what;
        EXPECT_EQ(after.st_gid, before.st_gid) << c.what;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
        EXPECT_EQ(after.st_nlink, before.st_nlink) << c.what;
        EXPECT_EQ(listFolder(s.dir.path()), names) << c.what << ": nothing may be left beside the file";
        if (before.st_nlink > 1) {
            EXPECT_EQ(readFile(s + "other"), "new text") << c.what;
        }
    }
}

// A writable file in a folder the user may not write: saving works, in place; the folder
// still takes no new file.
TEST(Saving, WritableFileInReadOnlyFolder)
{
    OpenScratch s;
    const std::string folder = s + "ro/";
    ::mkdir(folder.c_str(), 0755);
    writeFile(folder + "doc.rtf", "old");
    if (::geteuid() == 0)
        ::chown((folder + "doc.rtf").c_str(), kNobody, kNobody);
    else
        ::chmod(folder.c_str(), 0555);
    const ChildResult r = runAsNobody([&](std::string &report) {
        TextPane pane;
        pane.linesAdd("\xCD\xEE\xE2\xFB\xE9 \xF2\xE5\xEA\xF1\xF2"); // Новый текст
        pane.saveToFile(folder + "doc.rtf");
        try {
            pane.saveToFile(folder + "new.rtf");
            report = "a new file was made in the read-only folder";
            return 1;
        } catch (const FileError &) {
        }
        return 0;
    });
    ::chmod(folder.c_str(), 0755);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    TextPane back;
    back.loadFromFile(folder + "doc.rtf");
    EXPECT_EQ(back.text(), "\xCD\xEE\xE2\xFB\xE9 \xF2\xE5\xEA\xF1\xF2\r\n");
    EXPECT_EQ(listFolder(folder), std::vector<std::string>{"doc.rtf"});
}

// Under a file-size limit a save fails with a message, both by rename and in place, and
// leaves the whole old file and nothing else.
TEST(Saving, FileSizeLimitFailsTheSave)
{
    OpenScratch s;
    writeFile(s + "f", "old");
    writeFile(s + "linked", "old");
    ::link((s + "linked").c_str(), (s + "link2").c_str());
    const std::vector<std::string> names = listFolder(s.dir.path());
    const ChildResult r = runInChild([&](std::string &report) {
        const rlimit lim{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        for (const char *name : {"f", "linked"}) {
            try {
                replaceFileAtomically(s + name, std::string(5000, 'x'));
                report += std::string(name) + ": the save succeeded; ";
            } catch (const StreamError &e) {
                if (std::string(e.what()) != kFailedToSaveStream)
                    report += e.what();
            }
        }
        return report.empty() ? 0 : 1;
    });
    EXPECT_EQ(r.signal, 0) << "killed by signal " << r.signal;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(readFile(s + "f"), "old");
    EXPECT_EQ(readFile(s + "link2"), "old");
    EXPECT_EQ(listFolder(s.dir.path()), names);
}

// Processes adding words to the same word file at once: every word ends up in it.
TEST(ConcurrentAdds, EveryWordIsKept)
{
    OpenScratch s;
    const std::string folder = s + "dic/";
    ::mkdir(folder.c_str(), 0755);
    constexpr int kProcesses = 4, kWords = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int code = 0;
            for (int w = 0; w < kWords; ++w) {
                try {
                    dictionary::AddWord(folder, "\xEF\xF0" + std::to_string(p) + "-" + std::to_string(w));
                } catch (...) {
                    code = 1;
                }
            }
            ::_exit(code);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int p = 0; p < kProcesses; ++p)
        for (int w = 0; w < kWords; ++w) {
            const std::string word = "\xEF\xF0" + std::to_string(p) + "-" + std::to_string(w);
            EXPECT_TRUE(dictionary::LookupWord(folder, word).accepted) << p << "-" << w;
        }
    EXPECT_EQ(listFolder(folder), std::vector<std::string>{"пр.txt"});
}

// A FIFO, a device behind a link and a file larger than the pane holds are refused at
// once, as "Cannot open file" with the reason; nothing is read from them.
TEST(Opening, OnlyRegularFilesOfASaneSize)
{
    OpenScratch s;
    ASSERT_EQ(::mkfifo((s + "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", (s + "zero").c_str()), 0);
    {
        const int fd = ::open((s + "huge").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(TextPane::kLoadedTextLimit) + 1), 0); // sparse
        ::close(fd);
    }
    const struct {
        const char *name;
        const char *reason;
    } cases[] = {
        {"fifo", "Not a regular file"},
        {"zero", "Not a regular file"},
        {"huge", std::strerror(EFBIG)},
    };
    for (const auto &c : cases) {
        const std::string path = s + c.name;
        const ChildResult r = runInChild([&](std::string &report) {
            ::alarm(20); // a read that hangs fails the test instead of stopping the suite
            TextPane pane;
            try {
                pane.loadFromFile(path);
                report = "loaded";
                return 1;
            } catch (const FileError &e) {
                report = e.what();
            }
            return 0;
        });
        EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.output;
        EXPECT_EQ(r.output, "Cannot open file \"" + path + "\". " + c.reason) << c.name;
        if (!kUnderAddressSanitizer) { // the child starts with the parent's pages
            EXPECT_LT(r.peakRssKb, 200 * 1024) << c.name;
        }
    }
}
