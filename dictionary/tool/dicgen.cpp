/*
 * Carries the dictionary build from hunspell sources to word files. hunspellToCp1251 recodes the
 * .aff and .dic, and runUnmunch expands them into one form per line through an external unmunch
 * process. splitLines and groupByWordFile sort those forms into per-file lists, and
 * writeNewWordFiles adds only the files the folder lacks. stampFor, readStamp and writeStamp let a
 * caller skip the build while the sources stay the same, and licenceText assembles the licence
 * file. Files written through createFile refuse an existing path; the stamp and licence are
 * instead replaced by renaming a temporary file.
 */
#include "dicgen.h"

#include "dictionary/dictionary.h"
#include "engine/cp1251.h"

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawnp takes the environment explicitly; passing environ gives unmunch this process's
// environment.
extern char **environ;

namespace rivavez::dicgen {

namespace {

// Bump when the generator's output changes for the same sources (new rules, new layout):
// the stamp then no longer matches and missing word files are generated again.
constexpr int kGeneratorVersion = 1;

std::string systemError(const std::string &what, const std::string &path, int err)
{
    return what + " \"" + path + "\": " + std::strerror(err);
}

// write() may write fewer bytes than asked, so the loop advances past what was written; an
// interrupted call is retried.
void writeAll(int fd, std::string_view bytes, const std::string &path)
{
    while (!bytes.empty()) {
        const ssize_t w = ::write(fd, bytes.data(), bytes.size());
        if (w < 0) {
            if (errno == EINTR)
                continue;
            throw GenerationError(systemError("cannot write", path, errno));
        }
        bytes.remove_prefix(static_cast<size_t>(w));
    }
}

// Creates `path`, which must not exist yet, with `bytes` as its content.
void createFile(const std::string &path, std::string_view bytes)
{
    // O_EXCL makes the open fail when the path exists, so createFile never overwrites; on any
    // later failure the partial file is unlinked.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw GenerationError(systemError("cannot create", path, errno));
    try {
        writeAll(fd, bytes, path);
    } catch (...) {
        ::close(fd);
        ::unlink(path.c_str());
        throw;
    }
    // close() can report a write failure that was deferred, so its result is checked and the file
    // removed as if the write had failed.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(path.c_str());
        throw GenerationError(systemError("cannot write", path, err));
    }
}

// Replaces one of the generator's own files (stamp, licence) through a temporary file.
void replaceOwnFile(const std::string &path, std::string_view bytes)
{
    const std::string tmp = path + ".tmp";
    ::unlink(tmp.c_str());
    // Any leftover .tmp from an earlier failed run was unlinked just above, otherwise createFile's
    // O_EXCL would refuse it.
    createFile(tmp, bytes);
    // rename() replaces an existing target in one step, so readers see either the old content or
    // the new, never a half-written file.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        throw GenerationError(systemError("cannot replace", path, err));
    }
}

std::string readFile(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        throw GenerationError(systemError("cannot read", path, errno));
    std::string out;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    // fread returns 0 both at end of file and on error, so ferror tells the two apart; the error
    // is reported as EIO.
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed)
        throw GenerationError(systemError("cannot read", path, EIO));
    return out;
}

// Names in `folder`, case-folded the way the program compares word file names.
std::set<std::string> foldedNames(const std::string &folder)
{
    std::set<std::string> names;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        throw GenerationError(systemError("cannot list", folder, errno));
    // "." and ".." are folded in too; they can never match a word file name.
    while (dirent *e = ::readdir(dir))
        names.insert(cp1251::lower(cp1251::fromUtf8(e->d_name)));
    ::closedir(dir);
    return names;
}

std::string withSlash(std::string folder)
{
    // An empty folder stays empty, so later paths are relative to the working directory.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

std::string hunspellToCp1251(std::string_view utf8, const std::string &fileName)
{
    if (!cp1251::isValidUtf8(utf8))
        throw GenerationError("\"" + fileName + "\" is not UTF-8");
    std::string out = cp1251::fromUtf8(utf8);
    // fromUtf8 writes '?' for a character the code page lacks: compare the counts.
    if (std::count(out.begin(), out.end(), '?') != std::count(utf8.begin(), utf8.end(), '?'))
        throw GenerationError("\"" + fileName + "\" holds characters that Windows-1251 cannot hold");
    // The SET line names the encoding unmunch compares conditions in.
    size_t lineStart = 0;
    // Only the first SET line is rewritten. For "SET UTF-8\r\n" valueEnd stops before '\r', giving
    // "SET CP1251\r\n" with the line ending kept; the break matters because replace() shifts later
    // offsets.
    while (lineStart < out.size()) {
        size_t lineEnd = out.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = out.size();
        if (out.compare(lineStart, 4, "SET ") == 0) {
            size_t valueEnd = lineEnd;
            if (valueEnd > lineStart && out[valueEnd - 1] == '\r')
                --valueEnd;
            out.replace(lineStart, valueEnd - lineStart, "SET CP1251");
            break;
        }
        lineStart = lineEnd + 1;
    }
    return out;
}

std::string runUnmunch(const std::string &unmunch, const std::string &affCp1251,
                       const std::string &dicCp1251, const std::string &workDir)
{
    const std::string dir = withSlash(workDir);
    const std::string aff = dir + "ru.aff", dic = dir + "ru.dic";
    const std::string out = dir + "forms.txt", err = dir + "unmunch.log";
    // Earlier copies are removed first so that createFile's O_EXCL accepts the paths again.
    for (const std::string *p : {&aff, &dic, &out, &err})
        ::unlink(p->c_str());
    createFile(aff, affCp1251);
    createFile(dic, dicCp1251);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads nothing, writes its forms to forms.txt and its messages to unmunch.log.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char *argv[] = {const_cast<char *>(unmunch.c_str()), const_cast<char *>(dic.c_str()),
                    const_cast<char *>(aff.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns an error number instead of setting errno, which is why `spawned` itself
    // is passed on.
    const int spawned = ::posix_spawnp(&pid, unmunch.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw GenerationError(systemError("cannot run", unmunch, spawned));
    int status = 0;
    // waitpid is retried when a signal interrupts it; any other failure abandons the child.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw GenerationError(systemError("cannot wait for", unmunch, errno));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // unmunch logs every affix it parses; the reason of a failure is at the end.
        std::string log = readFile(err);
        // Only the tail is kept: a 1000-byte log becomes "..." followed by bytes 600 to 999.
        if (log.size() > 400)
            log = "..." + log.substr(log.size() - 400);
        throw GenerationError(unmunch + " failed (" +
                              (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                                 : std::string("killed by a signal")) +
                              "): " + log);
    }
    return readFile(out);
}

std::vector<std::string> splitLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        // CR LF yields an empty piece between '\r' and '\n', which the end > start test drops:
        // "a\r\nb" gives "a" and "b" only.
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = bytes.size();
        if (end > start)
            lines.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

WordFiles groupByWordFile(const std::vector<std::string> &words)
{
    WordFiles out;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> byName; // name -> (folded, word)
    for (const std::string &w : words) {
        const std::string name = dictionary::wordFileName(w);
        // wordFileName returns an empty name for a word that no file can hold; such words are
        // counted, not written.
        if (name.empty()) {
            ++out.unportable;
            continue;
        }
        byName[name].emplace_back(cp1251::lower(w), w);
    }
    for (auto &[name, entries] : byName) {
        // Folded order; of equal folded words the one with the greater bytes comes first,
        // which in cp1251 is the lower-case spelling.
        std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
            return a.first != b.first ? a.first < b.first : a.second > b.second;
        });
        std::vector<std::string> &list = out.files[name];
        for (size_t i = 0; i < entries.size(); ++i) {
            // Only the first entry of each folded group survives, which after the sort is the one
            // with the greatest bytes.
            if (i > 0 && entries[i].first == entries[i - 1].first)
                continue;
            list.push_back(std::move(entries[i].second));
        }
        // Counted after duplicates are removed, so `words` is the number of lines actually
        // written.
        out.words += list.size();
    }
    return out;
}

std::string wordFileBytes(const std::vector<std::string> &words)
{
    std::string out;
    for (const std::string &w : words) {
        out += w;
        out += "\r\n";
    }
    return out;
}

WriteResult writeNewWordFiles(const std::string &folderIn, const WordFiles &files)
{
    const std::string folder = withSlash(folderIn);
    const std::set<std::string> existing = foldedNames(folder);
    WriteResult result;

    // All new files are written under temporary names first, flushed to disk together, and
    // only then linked to their real names: a crash leaves no half-written word file, which
    // a later run would take for the user's and keep forever. link() refuses an existing
    // name, so even a file created meanwhile is never replaced.
    struct Pending {
        std::string tmp, path, name;
    };
    std::vector<Pending> pending;
    // The process id keeps two runs in the same folder from sharing temporary names; the leading
    // dot keeps them apart from word file names.
    const std::string tmpBase = folder + ".make-dic-" + std::to_string(::getpid()) + "-";
    auto cleanUp = [&] {
        for (const Pending &p : pending)
            ::unlink(p.tmp.c_str());
    };
    try {
        for (const auto &[name, words] : files.files) {
            // Map keys are UTF-8 while `existing` holds folded cp1251, so each key is converted
            // and folded before the lookup.
            if (existing.count(cp1251::lower(cp1251::fromUtf8(name)))) {
                result.kept.push_back(name);
                continue;
            }
            Pending p{tmpBase + std::to_string(pending.size()) + ".tmp", folder + name, name};
            ::unlink(p.tmp.c_str());
            createFile(p.tmp, wordFileBytes(words));
            pending.push_back(std::move(p));
        }
        // syncfs flushes the whole file system that holds the folder; when the folder cannot be
        // opened, the flush is skipped and linking still goes ahead.
        const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::syncfs(dirFd);
            ::close(dirFd);
        }
        for (const Pending &p : pending) {
            // link() adds the real name beside the temporary one; cleanUp later removes only the
            // temporary name, so linked files stay.
            if (::link(p.tmp.c_str(), p.path.c_str()) == 0)
                ++result.written;
            else if (errno == EEXIST)
                result.kept.push_back(p.name);
            else
                throw GenerationError(systemError("cannot create", p.path, errno));
        }
    } catch (...) {
        // On failure every temporary name is removed, while files already linked keep their real
        // names.
        cleanUp();
        throw;
    }
    cleanUp();
    return result;
}

std::string stampFor(const std::vector<std::string_view> &inputs)
{
    // FNV-1a over every input and its length: a change detector, not a defence.
    std::uint64_t h = 14695981039346656037ull;
    // Each step XORs one byte into h, then multiplies by the FNV-1a 64-bit prime.
    auto mix = [&h](unsigned char c) {
        h ^= c;
        h *= 1099511628211ull;
    };
    std::uint64_t total = 0;
    for (std::string_view in : inputs) {
        for (unsigned char c : in)
            mix(c);
        // Mixing in each length (8 bytes, low byte first) keeps {"ab","c"} and {"a","bc"} from
        // producing the same hash.
        for (int i = 0; i < 8; ++i)
            mix(static_cast<unsigned char>(in.size() >> (8 * i)));
        total += in.size();
    }
    char hex[17];
    // 16 hex digits plus the terminating NUL fill the 17-byte buffer.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return "rivavez-make-dic " + std::to_string(kGeneratorVersion) + "; sources " + std::to_string(total) +
           " bytes, fnv1a64 " + hex + "\n";
}

std::string readStamp(const std::string &folder)
{
    const std::string path = withSlash(folder) + kStampName;
    struct stat st;
    // A missing stamp or a non-file yields an empty string, which never equals a stamp from
    // stampFor because those always start with the generator's name.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return readFile(path);
}

void writeStamp(const std::string &folder, const std::string &stamp)
{
    writeOwnFile(folder, kStampName, stamp);
}

void writeOwnFile(const std::string &folder, const char *name, std::string_view bytes)
{
    replaceOwnFile(withSlash(folder) + name, bytes);
}

std::string licenceText(std::string_view copyright, const std::string &copyrightPath)
{
    // Debian's copyright file covers every language of its source package; keep the
    // paragraphs that cover the Russian dictionary, and the stand-alone licence paragraphs
    // they name without quoting.
    std::vector<std::string_view> paragraphs;
    size_t start = 0;
    while (start < copyright.size()) {
        size_t end = copyright.find("\n\n", start);
        if (end == std::string_view::npos)
            end = copyright.size();
        paragraphs.push_back(copyright.substr(start, end - start));
        // When no blank line remains, end equals the size and start moves past it, which ends the
        // loop.
        start = end + 2;
    }
    std::string kept;
    std::vector<std::string> licencesNamed;
    for (std::string_view p : paragraphs) {
        // Only paragraphs that begin with "Files:" are considered; header and licence paragraphs
        // are skipped here.
        if (p.rfind("Files:", 0) != 0)
            continue;
        const size_t filesEnd = p.find("\nCopyright:");
        if (p.substr(0, filesEnd).find("ru_RU/*") == std::string_view::npos)
            continue;
        kept.append(p).append("\n\n");
        const size_t lic = p.find("\nLicense:");
        if (lic != std::string_view::npos) {
            const size_t eol = p.find('\n', lic + 1);
            const std::string_view rest = p.substr(eol == std::string_view::npos ? p.size() : eol);
            // rest starts at the line after "License:"; when no following line starts with a
            // space, the paragraph carries no licence text.
            if (rest.find("\n ") == std::string_view::npos) // the licence is only named here
                licencesNamed.emplace_back(p.substr(lic + 1, eol - lic - 1));
        }
    }
    for (const std::string &name : licencesNamed)
        for (std::string_view p : paragraphs)
            if (p.rfind(name, 0) == 0 && p.size() > name.size() && p[name.size()] == '\n')
                kept.append(p).append("\n\n");

    std::string out =
        "MODIFIED VERSION of the Russian hunspell dictionary (Debian package hunspell-ru:\n"
        "ru_RU.aff and ru_RU.dic).\n"
        "\n"
        "The word files in this folder were generated from that dictionary by rivavez-make-dic\n"
        "and are not the original work: every word form was expanded from the affix rules,\n"
        "converted to Windows-1251 and grouped into one file per two-letter prefix, and\n"
        "hyphenated words built from the dictionary's own forms were added. Words added by the\n"
        "user of this program are stored in the same files.\n"
        "\n"
        "The original copyright notice and licence follow, as found in\n" +
        copyrightPath + ".\n\n";
    out += kept.empty() ? std::string(copyright) : kept;
    if (!out.empty() && out.back() != '\n')
        out += '\n';
    return out;
}

} // namespace rivavez::dicgen
