/*
 * Decides which documents a run corrects and where each result goes. makePlan turns every argument
 * into jobs: a plain file directly, a folder given with --recursive through a sorted walk or a
 * --files0-from list. One OutputNamer gives each job a unique output path under --out and collects
 * the folders those paths need. The walk leaves out the output folder when it lies inside the
 * tree, and outputIsCurrent compares modification times for --resume.
 */
#include "cli_walk.h"

#include "engine/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <set>
#include <stdexcept>
#include <sys/stat.h>

namespace rivavez::cli {

namespace {

std::string baseName(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps a lone "/" instead of reducing it to an empty string.
std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// valid stays false when stat failed, and callers then skip the comparison.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool valid = false;
};

// An empty path, such as no --out, gives an invalid id, so no folder is skipped.
FileId idOf(const std::string &path)
{
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return {};
    return FileId{st.st_dev, st.st_ino, true};
}

// rel is the path under dir, empty at the top. Subfolders are walked only after this folder's
// handle is closed, so at most one handle is open at a time.
void walkInto(const std::string &dir, const std::string &rel, const FileId &skip, std::vector<std::string> &found,
              std::vector<std::string> &problems)
{
    const std::string here = rel.empty() ? dir : dir + "/" + rel;
    DIR *d = ::opendir(here.c_str());
    if (!d) {
        problems.push_back("cannot read the folder \"" + here + "\": " + std::strerror(errno));
        return;
    }
    std::vector<std::string> subfolders;
    while (const dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string relName = rel.empty() ? name : rel + "/" + name;
        unsigned char type = e->d_type;
        struct stat st;
        // When the file system gives no type, lstat supplies it. Symbolic links, and any type
        // other than folder or regular file, end up as DT_LNK and are ignored, so links are never
        // followed.
        if (type == DT_UNKNOWN && ::lstat((dir + "/" + relName).c_str(), &st) == 0)
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
        if (type == DT_DIR)
            subfolders.push_back(relName);
        else if (type == DT_REG && isDocumentName(name))
            found.push_back(relName);
    }
    ::closedir(d);
    for (const std::string &sub : subfolders) {
        if (skip.valid) {
            const FileId id = idOf(dir + "/" + sub);
            // Matching by device and inode finds the output folder even when --out names it by
            // another path.
            if (id.valid && id.dev == skip.dev && id.ino == skip.ino)
                continue; // the output folder inside the tree: its results are no documents
        }
        walkInto(dir, sub, skip, found, problems);
    }
}

// Paths of a --files0-from list: NUL-ended, relative, never climbing out of the folder.
std::vector<std::string> readFileList(const std::string &listPath)
{
    // Empty entries are skipped, and text after the last NUL still counts as one entry.
    const std::string bytes = readWholeFile(listPath);
    std::vector<std::string> paths;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t j = bytes.find('\0', i);
        if (j == std::string::npos)
            j = bytes.size();
        std::string p = bytes.substr(i, j - i);
        i = j + 1;
        if (p.empty())
            continue;
        // Rejects absolute paths and any ".." component; a name that merely contains dots, such as
        // "a/..b", is allowed.
        if (p[0] == '/' || p == ".." || p.compare(0, 3, "../") == 0 || p.find("/../") != std::string::npos ||
            (p.size() >= 3 && p.compare(p.size() - 3, 3, "/..") == 0))
            throw std::runtime_error("--files0-from: \"" + p + "\" is not a path under the folder");
        paths.push_back(std::move(p));
    }
    return paths;
}

// Hands out output paths and never repeats one. Example: the files a/x.txt and b/x.txt both have
// the stem x.txt, so they get OUT/x.txt.rtf and OUT/x.txt (2).rtf.
class OutputNamer {
public:
    explicit OutputNamer(std::string outDir) : outDir_(std::move(outDir)) {}
    // `stem` is the output's path under OUT without ".rtf".
    std::string take(const std::string &stem)
    {
        if (outDir_.empty())
            return {};
        std::string name = stem + ".rtf";
        for (int k = 2; used_.count(name); ++k)
            name = stem + " (" + std::to_string(k) + ").rtf";
        used_.insert(name);
        const size_t slash = name.rfind('/');
        const std::string folder = slash == std::string::npos ? outDir_ : outDir_ + "/" + name.substr(0, slash);
        // Each folder is recorded once, in the order of its first use.
        if (folderSet_.insert(folder).second)
            folders_.push_back(folder);
        return outDir_ + "/" + name;
    }
    std::vector<std::string> folders() const { return folders_; }

private:
    std::string outDir_;
    std::set<std::string> used_;
    std::set<std::string> folderSet_;
    std::vector<std::string> folders_;
};

} // namespace

bool isDocumentName(const std::string &name)
{
    // The extension is what follows the last dot, with ASCII letters lowercased, so "A.DOCX"
    // counts and "README" does not.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = name.substr(dot + 1);
    for (char &c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == "rtf" || ext == "txt" || ext == "doc" || ext == "docx";
}

std::vector<std::string> walkTree(const std::string &dir, const std::string &skip, std::vector<std::string> &problems)
{
    std::vector<std::string> found;
    walkInto(dir, "", idOf(skip), found, problems);
    // Byte order, so the jobs and the --find0 list come out the same on every run.
    std::sort(found.begin(), found.end());
    return found;
}

Plan makePlan(const Options &o)
{
    Plan plan;
    OutputNamer namer(o.outDir);
    for (const std::string &arg : o.files) {
        // Without --recursive, or when the argument is no folder, it becomes a single job named
        // after its last path component.
        if (!o.recursive || !isDirectory(arg)) {
            plan.jobs.push_back(Job{arg, namer.take(baseName(arg))});
            continue;
        }
        const std::string dir = withoutTrailingSlashes(arg);
        // A --files0-from list replaces the walk. The walk's unreadable folders go to
        // plan.problems; a bad list entry throws instead.
        const std::vector<std::string> rels =
            o.files0From.empty() ? walkTree(dir, o.outDir, plan.problems) : readFileList(o.files0From);
        for (const std::string &rel : rels)
            plan.jobs.push_back(Job{dir + "/" + rel, namer.take(rel)});
    }
    plan.outputFolders = namer.folders();
    std::sort(plan.outputFolders.begin(), plan.outputFolders.end());
    return plan;
}

bool outputIsCurrent(const std::string &file, const std::string &output)
{
    struct stat in, out;
    // False when the output is missing or not a regular file, or the document cannot be examined,
    // so the document is corrected again.
    if (::stat(output.c_str(), &out) != 0 || !S_ISREG(out.st_mode) || ::stat(file.c_str(), &in) != 0)
        return false;
    // Not older, rather than newer: a document and its output written within one tick of
    // the file system's clock carry the same time.
    if (out.st_mtim.tv_sec != in.st_mtim.tv_sec)
        return out.st_mtim.tv_sec > in.st_mtim.tv_sec;
    return out.st_mtim.tv_nsec >= in.st_mtim.tv_nsec;
}

} // namespace rivavez::cli
