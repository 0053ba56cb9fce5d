#include "word_import.h"

#include "process_group.h"

#include "engine/cp1251.h"
#include "engine/file_io.h"
#include "engine/formats.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace rivavez::documents {

namespace {

bool isExecutableFile(const std::string &path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string currentFolder()
{
    std::string buf(4096, '\0');
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        buf.resize(buf.size() * 2);
    }
    return buf.c_str();
}

std::string absolutePath(const std::string &path)
{
    if (path.empty() || path[0] == '/')
        return path;
    return currentFolder() + "/" + path;
}

// `name` as the shell would find it: a path when it holds a slash, else the first
// executable of that name in PATH.
std::string lookUpProgram(const std::string &name)
{
    if (name.find('/') != std::string::npos)
        return isExecutableFile(name) ? absolutePath(name) : std::string();
    const char *env = std::getenv("PATH");
    const std::string path = env ? env : "";
    size_t i = 0;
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
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

std::string quoted(const std::string &path) { return "\"" + path + "\""; }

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
        std::string tmpl = root + "/rivavez-convert-XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr)
            fail(document, "не удалось создать временную папку в " + quoted(root) + ": " + std::strerror(errno));
        path_ = tmpl;
    }
    ~ScratchFolder()
    {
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
    if (::mkdir(path.c_str(), 0700) != 0)
        fail(document, "не удалось создать временную папку " + quoted(path) + ": " + std::strerror(errno));
}

void writeFile(const std::string &path, std::string_view bytes, const std::string &document)
{
    try {
        replaceFileAtomically(path, bytes, WriteFailure::CreateError);
    } catch (const Error &e) {
        fail(document, std::string("не удалось скопировать документ во временную папку: ") + e.what());
    }
}

// The converter's own complaint, for the message: its last line that says "Error".
std::string converterComplaint(const std::string &logPath)
{
    std::string log;
    try {
        log = readFilePrefix(logPath, 64 * 1024, nullptr);
    } catch (const Error &) {
        return {};
    }
    std::string found;
    size_t i = 0;
    while (i < log.size()) {
        size_t j = log.find('\n', i);
        if (j == std::string::npos)
            j = log.size();
        std::string line = log.substr(i, j - i);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.find("Error") != std::string::npos || line.find("error") != std::string::npos)
            found = line;
        i = j + 1;
    }
    return found;
}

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
    if (!options.program.empty())
        return lookUpProgram(options.program);
    if (const char *env = std::getenv("RIVAVEZ_CONVERTER"))
        return *env ? lookUpProgram(env) : std::string();
    for (const char *name : {"soffice", "libreoffice"}) {
        std::string found = lookUpProgram(name);
        if (!found.empty())
            return found;
    }
    for (const char *path : {"/usr/bin/soffice", "/usr/lib/libreoffice/program/soffice"})
        if (isExecutableFile(path))
            return path;
    return {};
}

bool WordInstalled(const ConverterOptions &options) { return !findConverter(options).empty(); }

DocumentKind detectDocumentKind(std::string_view bytes)
{
    if (bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4))
        return bytes.find("word/document.xml") != std::string_view::npos ? DocumentKind::Docx : DocumentKind::OtherZip;
    if (bytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return DocumentKind::Doc;
    if (looksLikeRtf(bytes))
        return DocumentKind::Rtf;
    if (bytes.find('\0') != std::string_view::npos)
        return DocumentKind::Binary;
    std::string_view head = bytes.substr(0, 1024);
    if (head.substr(0, 3) == "\xEF\xBB\xBF")
        head.remove_prefix(3);
    while (!head.empty() && (head.front() == ' ' || head.front() == '\t' || head.front() == '\r' || head.front() == '\n'))
        head.remove_prefix(1);
    if (startsWithNoCase(head, "<html") || startsWithNoCase(head, "<!doctype html"))
        return DocumentKind::Html;
    return DocumentKind::Text;
}

std::string convertToRtf(const std::string &path, const ConverterOptions &options)
{
    const std::string program = findConverter(options);
    if (program.empty())
        throw WordNotInstalledError(std::string(kWordNotInstalled) + ": документ " + quoted(path) +
                                    " нельзя импортировать без LibreOffice (программа soffice не найдена)");

    const std::string bytes = readWholeFile(path);
    const DocumentKind kind = detectDocumentKind(bytes);
    if (kind == DocumentKind::OtherZip)
        fail(path, "это архив ZIP, но не документ Word (в нём нет word/document.xml)");
    if (kind == DocumentKind::Binary)
        fail(path, "формат файла не распознан: это не DOC, DOCX, RTF, HTML и не текст");

    std::string root = options.tempFolder;
    if (root.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        root = tmp && *tmp ? tmp : "/tmp";
    }
    ScratchFolder scratch(absolutePath(root), path);
    const std::string profile = scratch.path() + "/profile";
    const std::string inDir = scratch.path() + "/in";
    const std::string outDir = scratch.path() + "/out";
    makeFolder(profile, path);
    makeFolder(inDir, path);
    makeFolder(outDir, path);
    const std::string input = inDir + "/document" + extensionFor(kind);
    const std::string output = outDir + "/document.rtf";
    const std::string log = scratch.path() + "/converter.log";
    writeFile(input, bytes, path);

    std::vector<std::string> argv = {program, "-env:UserInstallation=" + fileUrl(profile), "--headless",
                                     "--norestore", "--nolockcheck"};
    if (kind == DocumentKind::Html) {
        argv.push_back("--infilter=HTML (StarWriter)");
    } else if (kind == DocumentKind::Text) {
        const bool utf8 = cp1251::readAsUtf8(bytes);
        argv.push_back(utf8 ? "--infilter=Text (encoded):UTF8" : "--infilter=Text (encoded):MS_1251");
    }
    for (const char *a : {"--convert-to", "rtf", "--outdir"})
        argv.push_back(a);
    argv.push_back(outDir);
    argv.push_back(input);

    const GroupRunResult run = runInOwnProcessGroup(argv, log, options.timeLimit);
    if (!run.started)
        fail(path, "не удалось запустить конвертер " + quoted(program) + ": " + std::strerror(run.startError));
    if (run.timedOut) {
        const auto ms = options.timeLimit.count();
        const std::string limit = ms % 1000 == 0 ? std::to_string(ms / 1000) + " с" : std::to_string(ms) + " мс";
        fail(path, "конвертер не закончил работу за " + limit + " и был остановлен");
    }

    std::string rtf;
    if (isRegularFile(output)) {
        try {
            rtf = readWholeFile(output);
        } catch (const Error &e) {
            fail(path, std::string("не удалось прочитать результат конвертера: ") + e.what());
        }
    }
    if (rtf.empty()) {
        std::string reason = "конвертер не создал документ RTF";
        if (!run.exited)
            reason += " (остановлен сигналом " + std::to_string(run.signal) + ")";
        else if (run.exitCode != 0)
            reason += " (код завершения " + std::to_string(run.exitCode) + ")";
        const std::string complaint = converterComplaint(log);
        if (!complaint.empty())
            reason += "; сообщение конвертера: " + complaint;
        fail(path, reason);
    }
    if (!looksLikeRtf(rtf))
        fail(path, "конвертер вернул файл, который не является документом RTF");
    return rtf;
}

ImportedDocument ImportWordDocument(const std::string &path, TextPane &buffer, TextPane &source,
                                    const ConverterOptions &options)
{
    ImportedDocument doc;
    doc.rtf = convertToRtf(path, options);
    try {
        buffer.loadFromBytes(doc.rtf);
        doc.text = buffer.text();
        // Lines.Add puts every line in with one line break: check the room first, so a
        // document that does not fit leaves the source pane as it was.
        const int lines = buffer.lineCount();
        int64_t added = 0;
        for (int i = 0; i < lines; ++i)
            added += static_cast<int64_t>(buffer.line(i).size()) + 2;
        if (static_cast<int64_t>(source.length()) + added > source.textLimit())
            throw StreamError(kLineInsertionError);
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

} // namespace rivavez::documents
