/*
 * Turns a document into RTF with an outside converter and appends its text to a pane. prepare
 * reads the file, detects its kind and picks the input filter. convertOnce copies the bytes into a
 * private scratch folder and runs the converter once in its own process group, while WordConverter
 * keeps a bridge process running and sends it one request line per document. Both ways end in
 * judgeOutput, which accepts only a non-empty RTF output file and otherwise throws
 * ConversionError. appendImported copies the RTF's lines to the source pane only when they all
 * fit.
 */
#include "word_import.h"

#include "process_group.h"
#include "word_import_bridge.h"

#include "engine/cp1251.h"
#include "engine/file_io.h"
#include "engine/formats.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace rivavez::documents {

namespace {

// Demands a regular file, so a directory with its execute (search) bit set does not count; access
// tests against the real user's permissions.
bool isExecutableFile(const std::string &path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string currentFolder()
{
    // getcwd fails with ERANGE while the buffer is too small, so the size goes 4096, 8192 and so
    // on; any other error returns an empty string.
    std::string buf(4096, '\0');
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        buf.resize(buf.size() * 2);
    }
    // Built from c_str so the result stops at the terminating NUL instead of keeping the unused
    // rest of the buffer.
    return buf.c_str();
}

std::string absolutePath(const std::string &path)
{
    // Only the current folder is put in front; "." and ".." components stay as they are.
    if (path.empty() || path[0] == '/')
        return path;
    return currentFolder() + "/" + path;
}

// `name` as the shell would find it: a path when it holds a slash, else the first
// executable of that name in PATH.
std::string lookUpProgram(const std::string &name)
{
    // A name holding a slash, relative or not, skips the PATH search, as in the shell.
    if (name.find('/') != std::string::npos)
        return isExecutableFile(name) ? absolutePath(name) : std::string();
    const char *env = std::getenv("PATH");
    const std::string path = env ? env : "";
    size_t i = 0;
    // The <= gives a trailing colon its own empty entry, and an empty entry means ".": "/bin:"
    // tries /bin then ".", and an unset or empty PATH tries only "./name".
    while (i <= path.size()) {
        size_t j = path.find(':', i);
        if (j == std::string::npos)
            j = path.size();
        const std::string dir = j > i ? path.substr(i, j - i) : std::string(".");
        const std::string candidate = dir + "/" + name;
        if (isExecutableFile(candidate))
            return absolutePath(candidate);
        i = j + 1;
    }
    return {};
}

// "file://" URL of a local folder: every byte outside the unreserved set is %-escaped.
std::string fileUrl(const std::string &absPath)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : absPath) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                                c == '-' || c == '_' || c == '.' || c == '~';
        if (unreserved) {
            url += static_cast<char>(c);
        } else {
            // Each escaped byte becomes '%' and two upper-case hex digits: a space gives %20, and
            // every byte of a multi-byte UTF-8 letter is escaped on its own.
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

std::string quoted(const std::string &path) { return "\"" + path + "\""; }

// Every conversion failure is thrown from here, so each message names the user's document in
// quotes, never the scratch copy.
[[noreturn]] void fail(const std::string &path, const std::string &reason)
{
    throw ConversionError("Не удалось импортировать документ " + quoted(path) + ": " + reason);
}

// The per-conversion folder: profile/, in/, out/ and the converter's log. Removed with
// everything in it when the conversion is over, whatever its outcome.
class ScratchFolder {
public:
    ScratchFolder(const std::string &root, const std::string &document)
    {
        // mkdtemp replaces the six X's with a unique suffix and creates the folder with mode 0700;
        // it writes into tmpl through data().
        std::string tmpl = root + "/rivavez-convert-XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr)
            fail(document, "не удалось создать временную папку в " + quoted(root) + ": " + std::strerror(errno));
        path_ = tmpl;
    }
    ~ScratchFolder()
    {
        // The error_code overload keeps the destructor from throwing; a folder that cannot be
        // removed stays behind.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

void makeFolder(const std::string &path, const std::string &document)
{
    // mkdir fails when the path exists, so each folder is a new one; mode 0700 (less the umask)
    // gives access to the owner only.
    if (::mkdir(path.c_str(), 0700) != 0)
        fail(document, "не удалось создать временную папку " + quoted(path) + ": " + std::strerror(errno));
}

void writeFile(const std::string &path, std::string_view bytes, const std::string &document)
{
    try {
        // Any Error from the atomic write is thrown again as a ConversionError naming the user's
        // document.
        replaceFileAtomically(path, bytes, WriteFailure::CreateError);
    } catch (const Error &e) {
        fail(document, std::string("не удалось скопировать документ во временную папку: ") + e.what());
    }
}

// The converter's own complaint, for the message: the last line that says "Error" in its
// log from `offset` on.
std::string converterComplaint(const std::string &logPath, uintmax_t offset)
{
    std::string log;
    {
        // Reads at most 64 KiB from `offset`; a missing log or an offset past its end reads
        // nothing, gcount is 0 and no complaint is found.
        std::ifstream in(logPath, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset));
        log.resize(64 * 1024);
        in.read(log.data(), static_cast<std::streamsize>(log.size()));
        log.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    }
    std::string found;
    size_t i = 0;
    while (i < log.size()) {
        size_t j = log.find('\n', i);
        if (j == std::string::npos)
            j = log.size();
        std::string line = log.substr(i, j - i);
        // Trailing CR and spaces are dropped, so lines of a CR LF log end cleanly in the message.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        // A later match replaces an earlier one, so the last is kept; a line with only "ERROR" in
        // capitals does not match.
        if (line.find("Error") != std::string::npos || line.find("error") != std::string::npos)
            found = line;
        i = j + 1;
    }
    return found;
}

// The extension of the input copy; the default covers Text, and OtherZip and Binary are refused in
// prepare before any conversion.
const char *extensionFor(DocumentKind kind)
{
    switch (kind) {
    case DocumentKind::Docx: return ".docx";
    case DocumentKind::Doc: return ".doc";
    case DocumentKind::Rtf: return ".rtf";
    case DocumentKind::Html: return ".html";
    default: return ".txt";
    }
}

bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        // Only ASCII capitals are lowered, so `prefix` must be written in lower case.
        const char c = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] - 'A' + 'a') : s[i];
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

bool isWordDocumentPath(std::string_view path)
{
    // Only ASCII letters lower-case to 'd', 'o' and 'c', so the outcome does not depend on
    // how the rest of the path decodes; bytes that are not UTF-8 become U+FFFD here.
    const QString lower = QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size()))).toLower();
    return lower.contains(QLatin1String(".doc"));
}

std::string findConverter(const ConverterOptions &options)
{
    // An explicit program wins even when it is not found: the result is then empty and no other
    // place is tried.
    if (!options.program.empty())
        return lookUpProgram(options.program);
    if (const char *env = std::getenv("RIVAVEZ_CONVERTER"))
        return *env ? lookUpProgram(env) : std::string();
    for (const char *name : {"soffice", "libreoffice"}) {
        std::string found = lookUpProgram(name);
        if (!found.empty())
            return found;
    }
    // Fixed locations come last, for a PATH that lacks them; they are already absolute and are
    // returned as written.
    for (const char *path : {"/usr/bin/soffice", "/usr/lib/libreoffice/program/soffice"})
        if (isExecutableFile(path))
            return path;
    return {};
}

bool WordInstalled(const ConverterOptions &options) { return !findConverter(options).empty(); }

DocumentKind detectDocumentKind(std::string_view bytes)
{
    // Only the ZIP signature is parsed; DOCX is told apart by a plain byte search for the entry
    // name anywhere in the file.
    if (bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4))
        return bytes.find("word/document.xml") != std::string_view::npos ? DocumentKind::Docx : DocumentKind::OtherZip;
    if (bytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return DocumentKind::Doc;
    // RTF is tested before the NUL search, so an RTF file that holds NUL bytes still counts as
    // RTF.
    if (looksLikeRtf(bytes))
        return DocumentKind::Rtf;
    if (bytes.find('\0') != std::string_view::npos)
        return DocumentKind::Binary;
    // Only the first 1024 bytes are looked at, after a UTF-8 byte-order mark and leading blanks,
    // so "\n  <!DOCTYPE HTML>" counts as HTML.
    std::string_view head = bytes.substr(0, 1024);
    if (head.substr(0, 3) == "\xEF\xBB\xBF")
        head.remove_prefix(3);
    while (!head.empty() && (head.front() == ' ' || head.front() == '\t' || head.front() == '\r' || head.front() == '\n'))
        head.remove_prefix(1);
    if (startsWithNoCase(head, "<html") || startsWithNoCase(head, "<!doctype html"))
        return DocumentKind::Html;
    return DocumentKind::Text;
}

namespace {

std::string tempRoot(const ConverterOptions &options)
{
    std::string root = options.tempFolder;
    // An empty TMPDIR counts as unset; the root is made absolute because fileUrl builds the
    // profile URL from it.
    if (root.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        root = tmp && *tmp ? tmp : "/tmp";
    }
    return absolutePath(root);
}

// A document checked and read, with the input filter the converter needs for its kind
// ("" when the converter's own type detection is right).
struct Request {
    std::string bytes;
    DocumentKind kind;
    std::string infilter;
};

Request prepare(const std::string &path, const std::string &program)
{
    // The missing converter is reported before the file is read, so it wins over an unreadable
    // file.
    if (program.empty())
        throw WordNotInstalledError(std::string(kWordNotInstalled) + ": документ " + quoted(path) +
                                    " нельзя импортировать без LibreOffice (программа soffice не найдена)");
    Request r;
    r.bytes = readWholeFile(path);
    r.kind = detectDocumentKind(r.bytes);
    if (r.kind == DocumentKind::OtherZip)
        fail(path, "это архив ZIP, но не документ Word (в нём нет word/document.xml)");
    if (r.kind == DocumentKind::Binary)
        fail(path, "формат файла не распознан: это не DOC, DOCX, RTF, HTML и не текст");
    if (r.kind == DocumentKind::Html) {
        r.infilter = "HTML (StarWriter)";
    } else if (r.kind == DocumentKind::Text) {
        // The encoding is chosen by the same test as our own text reader: true gives the UTF-8
        // filter, false Windows-1251.
        const bool utf8 = cp1251::readAsUtf8(r.bytes);
        r.infilter = utf8 ? "Text (encoded):UTF8" : "Text (encoded):MS_1251";
    }
    return r;
}

[[noreturn]] void failTimedOut(const std::string &path, std::chrono::milliseconds limit)
{
    const auto ms = limit.count();
    // Whole seconds print as seconds: 120000 gives "120 с", while 1500 stays "1500 мс".
    const std::string text = ms % 1000 == 0 ? std::to_string(ms / 1000) + " с" : std::to_string(ms) + " мс";
    fail(path, "конвертер не закончил работу за " + text + " и был остановлен");
}

// The converter's output judged: the RTF, or the failure with how the converter ended
// (`ended`, when it did) and its complaint.
std::string judgeOutput(const std::string &path, const std::string &output, const GroupRunResult *ended,
                        const std::string &complaint)
{
    std::string rtf;
    // A missing output file and an empty one end the same way; only a non-empty file that looks
    // like RTF is returned.
    if (isRegularFile(output)) {
        try {
            rtf = readWholeFile(output);
        } catch (const Error &e) {
            fail(path, std::string("не удалось прочитать результат конвертера: ") + e.what());
        }
    }
    if (rtf.empty()) {
        std::string reason = "конвертер не создал документ RTF";
        // `ended` is null when the bridge answered for a live converter, and then no status is
        // added; exitCode is shown only for an exit, signal only otherwise, and exit code 0 adds
        // nothing.
        if (ended && !ended->exited)
            reason += " (остановлен сигналом " + std::to_string(ended->signal) + ")";
        else if (ended && ended->exitCode != 0)
            reason += " (код завершения " + std::to_string(ended->exitCode) + ")";
        if (!complaint.empty())
            reason += "; сообщение конвертера: " + complaint;
        fail(path, reason);
    }
    if (!looksLikeRtf(rtf))
        fail(path, "конвертер вернул файл, который не является документом RTF");
    return rtf;
}

// LibreOffice listens on sockets in /tmp (or /var/tmp) whatever TMPDIR says: one named after
// the profile ("SingleOfficeIPC_" and the MD5 of the profile URL in UTF-16, each byte in hex
// without a leading zero) and, for a listener, one named after its pipe. It removes them when
// it ends normally; after a kill they are removed here.
void removeConverterSockets(const std::string &profileUrl, const std::string &pipeName)
{
    // A zero byte after each byte gives UTF-16LE, which is exact here because fileUrl escapes the
    // URL to pure ASCII.
    QByteArray utf16;
    for (const char c : profileUrl) {
        utf16.append(c);
        utf16.append('\0');
    }
    const QByteArray digest = QCryptographicHash::hash(utf16, QCryptographicHash::Md5);
    std::string single = "SingleOfficeIPC_";
    for (const char b : digest)
        single += QByteArray::number(static_cast<unsigned char>(b), 16).toStdString();
    for (const char *dir : {"/tmp", "/var/tmp"})
        for (const std::string &name : {single, pipeName})
            if (!name.empty())
                ::unlink((std::string(dir) + "/OSL_PIPE_" + std::to_string(::getuid()) + "_" + name).c_str());
}

// The per-conversion (or per-converter) folders: profile/, in/, out/ and the log.
struct PrivateFolders {
    // Members are built in declaration order, so scratch exists before the paths inside it; when a
    // makeFolder throws, scratch's destructor removes the folder.
    PrivateFolders(const ConverterOptions &options, const std::string &document)
        : scratch(tempRoot(options), document), profile(scratch.path() + "/profile"), in(scratch.path() + "/in"),
          out(scratch.path() + "/out"), log(scratch.path() + "/converter.log"), profileUrl(fileUrl(profile))
    {
        makeFolder(profile, document);
        makeFolder(in, document);
        makeFolder(out, document);
    }
    ScratchFolder scratch;
    const std::string profile, in, out, log, profileUrl;
};

std::string convertOnce(const std::string &path, const Request &request, const std::string &program,
                        const ConverterOptions &options)
{
    // folders lives until the return, so the copy, output and log are removed only after the log
    // is searched and judgeOutput has read the result.
    PrivateFolders folders(options, path);
    const std::string input = folders.in + "/document" + extensionFor(request.kind);
    const std::string output = folders.out + "/document.rtf";
    writeFile(input, request.bytes, path);

    // The private profile URL also names the converter's socket (see removeConverterSockets),
    // which is removed after the run.
    std::vector<std::string> argv = {program, "-env:UserInstallation=" + folders.profileUrl, "--headless",
                                     "--norestore", "--nolockcheck"};
    if (!request.infilter.empty())
        argv.push_back("--infilter=" + request.infilter);
    // The converter names the result after the input's stem inside --outdir, so the copy named
    // "document" gives out/document.rtf.
    for (const char *a : {"--convert-to", "rtf", "--outdir"})
        argv.push_back(a);
    argv.push_back(folders.out);
    argv.push_back(input);

    const GroupRunResult run = runInOwnProcessGroup(argv, folders.log, options.timeLimit);
    // The sockets are removed before any failure is thrown; convertOnce uses no pipe name, so only
    // the profile's socket is unlinked.
    removeConverterSockets(folders.profileUrl, {});
    // A start failure is checked first, since the other fields mean nothing then; a timeout fails
    // even when an output file exists.
    if (!run.started)
        fail(path, "не удалось запустить конвертер " + quoted(program) + ": " + std::strerror(run.startError));
    if (run.timedOut)
        failTimedOut(path, options.timeLimit);
    return judgeOutput(path, output, &run, converterComplaint(folders.log, 0));
}

// The bridge's command line before its own arguments; empty when there is none.
std::vector<std::string> bridgeCommand(const ConverterOptions &options, const std::string &program)
{
    // An explicit bridge wins; a set but empty RIVAVEZ_CONVERTER_BRIDGE returns no bridge without
    // trying the built-in one.
    std::string named = options.bridge;
    if (named.empty()) {
        if (const char *env = std::getenv("RIVAVEZ_CONVERTER_BRIDGE")) {
            if (!*env)
                return {};
            named = env;
        }
    }
    if (!named.empty()) {
        const std::string found = lookUpProgram(named);
        return found.empty() ? std::vector<std::string>{} : std::vector<std::string>{found};
    }
    // realpath follows links such as /usr/bin/soffice into the installation folder, where
    // soffice.bin marks a LibreOffice installation.
    char real[PATH_MAX];
    if (::realpath(program.c_str(), real) == nullptr)
        return {};
    const std::string dir = std::filesystem::path(real).parent_path().string();
    if (!isExecutableFile(dir + "/soffice.bin"))
        return {};
    // LibreOffice's own builds carry a python that has "uno"; distributions put it into
    // the system's python3.
    for (const std::string &python : {dir + "/python", std::string("/usr/bin/python3"), lookUpProgram("python3")})
        if (isExecutableFile(python))
            return {python, "-I", "-c", kBridgeScript};
    return {};
}

// One document's input and output folders inside a running converter's, removed whatever
// the outcome.
struct DocumentFolders {
    std::string in, out;
    // Runs on every way out of a conversion; paths never created are simply not found.
    ~DocumentFolders()
    {
        std::error_code ec;
        std::filesystem::remove_all(in, ec);
        std::filesystem::remove_all(out, ec);
    }
};

} // namespace

std::string convertToRtf(const std::string &path, const ConverterOptions &options)
{
    // The converter is looked up on each call, so a changed environment takes effect on the next
    // document.
    const std::string program = findConverter(options);
    return convertOnce(path, prepare(path, program), program, options);
}

struct WordConverter::Session {
    Session(const ConverterOptions &options, const std::string &document) : folders(options, document)
    {
        static std::atomic<unsigned> counter{0};
        // The pid, an atomic counter and the scratch folder's random suffix (substr(16) skips
        // "rivavez-convert-") keep pipe names apart across processes, sessions and threads.
        pipeName = "rivavez-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "-" +
                   std::filesystem::path(folders.scratch.path()).filename().string().substr(16);
    }
    ~Session()
    {
        // The group is killed before the sockets are unlinked; the folders, log included, go
        // afterwards with the members.
        process.kill();
        removeConverterSockets(folders.profileUrl, pipeName);
    }
    // The complaint the converter logged since `offset`, for a converter that ended.
    std::string complaintSince(uintmax_t offset) const { return converterComplaint(folders.log, offset); }

    PrivateFolders folders;
    std::string pipeName;
    GroupProcess process;
    // Numbers each document's subfolders 1, 2, 3 and so on for the session's life.
    unsigned serial = 0;
};

WordConverter::WordConverter(ConverterOptions options) : options_(std::move(options)) {}

WordConverter::~WordConverter() { close(); }

bool WordConverter::running() const { return session_ && session_->process.running(); }

void WordConverter::closeIfIdle(std::chrono::milliseconds idle)
{
    // lastUse_ is stamped when each conversion ends, by success or by failure.
    if (session_ && std::chrono::steady_clock::now() - lastUse_ >= idle)
        close();
}

void WordConverter::close()
{
    if (!session_)
        return;
    // The bridge ends the converter itself on end of input; the kill that follows is for
    // a bridge that does not.
    session_->process.finish(std::chrono::seconds(2));
    session_.reset();
}

bool WordConverter::startSession(const std::string &program, const std::string &document,
                                 std::chrono::steady_clock::time_point deadline)
{
    // With no bridge this converter turns one-shot for good: close() resets only session_, never
    // oneShot_.
    const std::vector<std::string> bridge = bridgeCommand(options_, program);
    if (bridge.empty()) {
        oneShot_ = true;
        return false;
    }
    // The session owns the folders and the process until it moves into session_; any throw below
    // destroys it, killing the group and removing the folders.
    auto session = std::make_unique<Session>(options_, document);
    std::vector<std::string> argv = bridge;
    for (const std::string &a : {program, session->folders.profileUrl, session->pipeName, session->folders.scratch.path()})
        argv.push_back(a);
    if (const int err = session->process.start(argv, session->folders.log); err != 0)
        fail(document, "не удалось запустить конвертер " + quoted(bridge[0]) + ": " + std::strerror(err));
    // Counted once the process has started, even if it then never says "ready".
    ++starts_;
    std::string line;
    switch (session->process.readLine(line, deadline)) {
    case GroupProcess::Read::TimedOut:
        // failTimedOut throws, so this case never falls through into Ended.
        failTimedOut(document, options_.timeLimit);
    case GroupProcess::Read::Ended:
        line.clear();
        break;
    case GroupProcess::Read::Line:
        break;
    }
    if (line == "ready") {
        session_ = std::move(session);
        return true;
    }
    // rfind from position 0 tests only a prefix: "unavailable no uno" matches, and the bridge is
    // killed when `session` is destroyed on return.
    if (line.rfind("unavailable", 0) == 0) {
        oneShot_ = true;
        return false;
    }
    // Any other first line, or none, is a failed start; judgeOutput serves only to build and throw
    // the message from how the bridge ended and its log.
    const GroupRunResult ended = session->process.kill();
    judgeOutput(document, {}, &ended, session->complaintSince(0));
    return false; // not reached: there is no output
}

namespace {

// How the converter ended, from the bridge's "crashed [exit N|signal N]".
GroupRunResult crashStatus(const std::string &line)
{
    // Starts as an exit with code 0, so a bare "crashed" reads as a normal exit; "crashed signal
    // 9" gives exited false and signal 9.
    GroupRunResult r;
    r.exited = true;
    int n = 0;
    if (std::sscanf(line.c_str(), "crashed exit %d", &n) == 1) {
        r.exitCode = n;
    } else if (std::sscanf(line.c_str(), "crashed signal %d", &n) == 1) {
        r.exited = false;
        r.signal = n;
    }
    return r;
}

} // namespace

std::string WordConverter::convertToRtf(const std::string &path)
{
    const std::string program = findConverter(options_);
    const Request request = prepare(path, program);
    // The deadline is fixed before any start, so starting a session and converting the document
    // share one time limit.
    const auto deadline = std::chrono::steady_clock::now() + options_.timeLimit;
    // Touch stamps lastUse_ on every way out, return or throw, so closeIfIdle measures from the
    // end of the last conversion.
    struct Touch {
        std::chrono::steady_clock::time_point &when;
        ~Touch() { when = std::chrono::steady_clock::now(); }
    } touch{lastUse_};
    // startSession sets session_ on "ready" and oneShot_ when there is no bridge or it answers
    // "unavailable"; its other outcomes are failures.
    if (!oneShot_ && !session_)
        startSession(program, path, deadline);
    if (oneShot_)
        return convertOnce(path, request, program, options_);

    Session &s = *session_;
    const std::string n = std::to_string(++s.serial);
    // The third document gets in/3/document.docx and out/3/document.rtf, for example;
    // DocumentFolders removes them on every way out, the session's folders stay.
    const DocumentFolders folders{s.folders.in + "/" + n, s.folders.out + "/" + n};
    makeFolder(folders.in, path);
    makeFolder(folders.out, path);
    const std::string input = folders.in + "/document" + extensionFor(request.kind);
    const std::string output = folders.out + "/document.rtf";
    writeFile(input, request.bytes, path);

    std::error_code ec;
    // The log's size before the request lets the complaint come only from this document's lines;
    // if it cannot be read, the whole log is searched.
    const uintmax_t logSize = std::filesystem::file_size(s.folders.log, ec);
    std::string line;
    // A failed write means the bridge no longer reads: it counts as Ended without waiting for the
    // deadline.
    const GroupProcess::Read read = s.process.writeLine(input + "\t" + request.infilter + "\t" + output)
                                        ? s.process.readLine(line, deadline)
                                        : GroupProcess::Read::Ended;
    // Dropping the session kills the group before the error is thrown; the next document starts a
    // fresh converter.
    if (read == GroupProcess::Read::TimedOut) {
        session_.reset();
        failTimedOut(path, options_.timeLimit);
    }
    // "error " is six characters, so substr(6) is the complaint alone; judgeOutput still decides
    // by the file, so "ok" with no RTF fails too.
    if (read == GroupProcess::Read::Line && (line == "ok" || line.rfind("error ", 0) == 0))
        return judgeOutput(path, output, nullptr, line == "ok" ? std::string() : line.substr(6));
    // The converter (or the bridge) ended: what it left is not trusted.
    GroupRunResult ended = s.process.kill();
    if (read == GroupProcess::Read::Line)
        ended = crashStatus(line);
    const std::string complaint = s.complaintSince(ec ? 0 : logSize);
    // Reset only after the log is read, since the session's folders, log included, are removed
    // with it.
    session_.reset();
    judgeOutput(path, {}, &ended, complaint);
    return {}; // not reached: there is no output
}

namespace {

// Reads `rtf` into `buffer` and appends its lines to `source` (see ImportWordDocument).
ImportedDocument appendImported(std::string rtf, TextPane &buffer, TextPane &source)
{
    ImportedDocument doc;
    doc.rtf = std::move(rtf);
    try {
        buffer.loadFromBytes(doc.rtf);
        doc.text = buffer.text();
        // Lines.Add puts every line in with one line break: check the room first, so a
        // document that does not fit leaves the source pane as it was.
        const int lines = buffer.lineCount();
        // Each line counts its length plus 2 for the line break: lines "ab" and "" add 4 + 2 = 6;
        // int64_t keeps a large sum from overflowing.
        int64_t added = 0;
        for (int i = 0; i < lines; ++i)
            added += static_cast<int64_t>(buffer.line(i).size()) + 2;
        if (static_cast<int64_t>(source.length()) + added > source.textLimit())
            throw StreamError(kLineInsertionError);
        // The flag is saved before the lines go in and set back after, so an import leaves the
        // source pane's modified state as it was.
        const bool modified = source.modified();
        source.linesAddStrings(buffer);
        source.setModified(modified);
    } catch (...) {
        buffer.clear();
        throw;
    }
    buffer.clear();
    return doc;
}

} // namespace

ImportedDocument ImportWordDocument(const std::string &path, TextPane &buffer, TextPane &source,
                                    const ConverterOptions &options)
{
    // The conversion ends before either pane is touched, so a failed conversion changes neither.
    return appendImported(convertToRtf(path, options), buffer, source);
}

ImportedDocument ImportWordDocument(const std::string &path, TextPane &buffer, TextPane &source,
                                    WordConverter &converter)
{
    return appendImported(converter.convertToRtf(path), buffer, source);
}

} // namespace rivavez::documents
