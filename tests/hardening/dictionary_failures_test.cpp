// Adding a word where it cannot be written: the user is told why (FileError with the
// system's reason) and the word file as it was stays intact, with no leftovers beside it.
#include "support.h"

#include "dictionary/dictionary.h"
#include "engine/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace rivavez;
using namespace rivavez::hardening;

namespace {

const std::string kOldFile = "\xEF\xF0\xE8\xE2\xE5\xF2\r\n\xEF\xF0\xE8\xEC\xE5\xF0\r\n"; // привет, пример

// Tries to add a word to the existing file and one that needs a new file; both must fail
// with `reason` in the message, and the folder must hold exactly what it held before.
// Returns what went wrong, empty when all is well.
std::string expectRefusedAdds(const std::string &folder, const char *reason)
{
    std::string problems;
    const std::vector<std::string> before = listFolder(folder);
    for (const std::string &word : {cp("правка"), cp("слово")}) {
        try {
            dictionary::AddWord(folder, word);
            problems += "adding " + word + " succeeded; ";
        } catch (const FileError &e) {
            const std::string msg = e.what();
            if (msg.find("Cannot create file \"" + folder) != 0 || msg.find(reason) == std::string::npos)
                problems += "message \"" + msg + "\" lacks the file or \"" + reason + "\"; ";
        }
    }
    // The words already there are still found: reading works where writing does not.
    try {
        if (dictionary::AddWord(folder, cp("Привет")) != cp("слов Привет есть в базе"))
            problems += "a present word was not reported present; ";
    } catch (const std::exception &e) {
        problems += std::string("adding a present word failed: ") + e.what() + "; ";
    }
    if (readFile(folder + "пр.txt") != kOldFile)
        problems += "the word file changed; ";
    if (listFolder(folder) != before)
        problems += "files were left in the folder; ";
    return problems;
}

struct Dictionary {
    ScratchDir dir{"dic-failures"};
    std::string folder = dir.path() + "dic/";
    Dictionary()
    {
        ::mkdir(folder.c_str(), 0755);
        writeFile(folder + "пр.txt", kOldFile);
    }
};

} // namespace

TEST(DictionaryFailures, ReadOnlyFolderMount)
{
    Dictionary d;
    const NamespaceResult r = runInPrivateMounts([&](std::string &report) {
        if (::mount(d.folder.c_str(), d.folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, d.folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            report = std::string("cannot bind the folder read-only: ") + std::strerror(errno);
            return 77;
        }
        report = expectRefusedAdds(d.folder, std::strerror(EROFS));
        return report.empty() ? 0 : 1;
    });
    if (!r.ran)
        GTEST_SKIP() << r.skipReason;
    EXPECT_EQ(r.child.exitCode, 0) << r.child.output;
    EXPECT_EQ(readFile(d.folder + "пр.txt"), kOldFile);
}

// A folder the user may not write takes no new word file, but a word file in it that the
// user may write still takes words: it is rewritten in place, leaving nothing beside it.
TEST(DictionaryFailures, ReadOnlyFolderPermissions)
{
    Dictionary d;
    const ChildResult r = runUnprivileged(d.dir.path(), [&](std::string &report) {
        ::chmod(d.folder.c_str(), 0555);
        try {
            dictionary::AddWord(d.folder, cp("слово"));
            report += "a new word file was made; ";
        } catch (const FileError &e) {
            if (std::string(e.what()).find(std::strerror(EACCES)) == std::string::npos)
                report += std::string("message: ") + e.what() + "; ";
        }
        try {
            if (dictionary::AddWord(d.folder, cp("правка")) != cp("слов правка добавлено"))
                report += "the word was not added; ";
        } catch (const std::exception &e) {
            report += std::string("adding to the writable file failed: ") + e.what() + "; ";
        }
        if (readFile(d.folder + "пр.txt") != kOldFile + cp("правка") + "\r\n")
            report += "the word file holds " + readFile(d.folder + "пр.txt") + "; ";
        if (listFolder(d.folder) != std::vector<std::string>{"пр.txt"})
            report += "files were left in the folder; ";
        return report.empty() ? 0 : 1;
    });
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// A word file the user made read-only, in a folder they may write, is not replaced: a
// rename over it would otherwise succeed. As root, the immutable flag does what the
// permission bits do not.
TEST(DictionaryFailures, ReadOnlyWordFile)
{
    Dictionary d;
    const std::string file = d.folder + "пр.txt";
    auto addFails = [&](const char *reason) {
        try {
            dictionary::AddWord(d.folder, cp("правка"));
            return std::string("adding succeeded");
        } catch (const FileError &e) {
            const std::string msg = e.what();
            if (msg.find("Cannot create file \"" + file + "\"") != 0 || msg.find(reason) == std::string::npos)
                return "message: " + msg;
        }
        if (readFile(file) != kOldFile)
            return std::string("the word file changed");
        if (listFolder(d.folder) != std::vector<std::string>{"пр.txt"})
            return std::string("files were left in the folder");
        return std::string();
    };

    const ChildResult user = runUnprivileged(d.dir.path(), [&](std::string &report) {
        ::chmod(file.c_str(), 0444);
        report = addFails(std::strerror(EACCES));
        return report.empty() ? 0 : 1;
    });
    EXPECT_EQ(user.exitCode, 0) << "read-only for its owner: " << user.output;

    if (::geteuid() != 0)
        return;
    ::chmod(file.c_str(), 0644);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || ::ioctl(fd, FS_IOC_SETFLAGS, &(flags |= FS_IMMUTABLE_FL)) != 0) {
        if (fd >= 0)
            ::close(fd);
        GTEST_SKIP() << "the file system has no immutable flag";
    }
    const std::string problems = addFails(std::strerror(EPERM));
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    EXPECT_EQ(problems, "") << "immutable, as root";
}

TEST(DictionaryFailures, FullDisk)
{
    Dictionary d;
    const NamespaceResult r = runInPrivateMounts([&](std::string &report) {
        // A small file system of its own, holding the word file and filled to the last byte.
        if (::mount("tmpfs", d.folder.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0) {
            report = std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
            return 77;
        }
        writeFile(d.folder + "пр.txt", kOldFile);
        const int fd = ::open((d.folder + "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, "x", 1) > 0) {
        }
        ::close(fd);
        report = expectRefusedAdds(d.folder, std::strerror(ENOSPC));
        return report.empty() ? 0 : 1;
    });
    if (!r.ran)
        GTEST_SKIP() << r.skipReason;
    EXPECT_EQ(r.child.exitCode, 0) << r.child.output;
}
