/*
 * Works out the folder batch results go to and moves a batch of chosen documents through the panes
 * one file at a time. Word documents are imported through the shared converter and other files are
 * opened by the host. Each loaded file reserves an output name that is unique within the batch,
 * and saveBatchResult writes the result pane under that name. continueBatch posts
 * continueWithNextDocument, which moves on only when stepDone_ is set, and ends batch mode once
 * the queue is empty. A load failure also ends batch mode, so a later run cannot save an empty
 * pane as a result.
 */
#include "batch.h"

#include "dictionary/word_folders.h"
#include "engine/file_io.h"

#include <QDir>
#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace rivavez::documents {

// readlink does not add a terminating zero, so its returned length bounds the string; on failure
// the current folder "." is used. The result has no trailing slash except for root: "/prog" gives
// slash 0 and so "/".
std::string executableFolder()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    const std::string exe(buf, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == 0 ? "/" : exe.substr(0, slash);
}

// XDG_DOCUMENTS_DIR counts only when it is absolute; otherwise Qt's documents location is used,
// and if that is empty, the home folder plus "/Documents".
std::string documentsFolder()
{
    const char *xdg = std::getenv("XDG_DOCUMENTS_DIR");
    if (xdg && xdg[0] == '/')
        return xdg;
    const QString qt = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return (qt.isEmpty() ? QDir::homePath() + QStringLiteral("/Documents") : qt).toStdString();
}

// The folder beside the program is used only in the portable layout, and only when the user may
// write where the results go: the batch folder itself if it exists, else the program folder it
// would be made in. Otherwise "/home/u/Documents" becomes "/home/u/Documents/" plus
// kBatchFolderName.
std::string batchFolderFor(const std::string &programFolder, const std::string &documents)
{
    const std::string beside = programFolder + kBatchFolderName;
    const std::string &writeTarget = isDirectory(beside) ? beside : programFolder;
    if (dictionary::isPortableLayout(programFolder) && ::access(writeTarget.c_str(), W_OK) == 0)
        return beside;
    return (documents.empty() || documents.back() != '/' ? documents + "/" : documents) + kBatchFolderName;
}

std::string defaultBatchFolder()
{
    // executableFolder gives no trailing slash except for "/", while batchFolderFor appends names
    // directly to the folder.
    std::string dir = executableFolder();
    if (dir.back() != '/')
        dir += '/';
    return batchFolderFor(dir, documentsFolder());
}

namespace {

// A queued Word document with no converter at hand fails like any import: the open
// command's "MS Word не установлен" is not the batch's message. It names the converter.
ConversionError missingConverter(const std::string &path, const ConverterOptions &options)
{
    // This only names the program in the message: options.program, else a non-empty
    // RIVAVEZ_CONVERTER, else "soffice".
    std::string program = options.program;
    if (program.empty()) {
        const char *env = std::getenv("RIVAVEZ_CONVERTER");
        program = env && *env ? env : "soffice";
    }
    return ConversionError("Не удалось импортировать документ \"" + path +
                           "\": нет конвертера LibreOffice (программа \"" + program +
                           "\" не найдена; установите пакет libreoffice-writer-nogui)");
}

} // namespace

BatchController::BatchController(BatchHost &host, RunPanes panes, BatchOptions options,
                                 std::shared_ptr<WordConverter> converter)
    : host_(host), panes_(panes), options_(std::move(options)),
      converter_(converter ? std::move(converter) : std::make_shared<WordConverter>(options_.converter)),
      folder_(options_.outputFolder.empty() ? defaultBatchFolder() : options_.outputFolder)
{
    // Trailing slashes are stripped but "/" itself is kept, so outputPath can add exactly one
    // separator.
    while (folder_.size() > 1 && folder_.back() == '/')
        folder_.pop_back();
}

void BatchController::startBatch(const std::vector<std::string> &chosen)
{
    stepDone_ = false;
    if (chosen.empty())
        return;
    // Paths of two characters or fewer are skipped, and new paths are appended to whatever is
    // still queued.
    for (const auto &path : chosen)
        if (path.size() > 2)
            queue_.push_back(path);
    // If this throws, the label and the settings dialog are not shown, and batch mode has already
    // been ended.
    loadNextBatchFile();
    host_.showRemainingFilesLabel();
    host_.showSettingsDialog();
}

void BatchController::loadNextBatchFile()
{
    if (queue_.empty())
        return;
    // The path is copied, not referenced, because the front is popped later; a file that fails to
    // load stays at the front of the queue.
    const std::string path = queue_.front();
    try {
        panes_.source.clear();
        panes_.result.clear();
        panes_.buffer.clear();
        if (isWordDocumentPath(path)) {
            ImportedDocument doc;
            try {
                doc = ImportWordDocument(path, panes_.buffer, panes_.source, *converter_);
            } catch (const WordNotInstalledError &) {
                // A missing converter becomes a ConversionError naming the converter, which the
                // catch below then handles like any other import failure.
                throw missingConverter(path, options_.converter);
            }
            host_.wordDocumentImported(doc);
        } else {
            host_.openSourceFile(path);
        }
    } catch (...) {
        // The panes are empty now; left in batch mode, a further "Старт" would save that
        // empty pane over the previous document's result.
        endBatchMode();
        host_.closeSettingsDialog();
        throw;
    }
    // The output name is built from the part after the last '/', e.g. "/in/a.doc" gives "a.doc".
    const size_t slash = path.rfind('/');
    currentFileName_ = slash == std::string::npos ? path : path.substr(slash + 1);
    reserveOutputName();
    queue_.pop_front();
    host_.showRemainingFiles(static_cast<int>(queue_.size()));
    host_.showCharacterCount();
}

void BatchController::continueWithNextDocument()
{
    // Only a call made while stepDone_ is set proceeds, and it clears the flag first, so a second
    // posted call does nothing.
    if (!stepDone_)
        return;
    stepDone_ = false;
    if (queue_.empty()) {
        // Nothing to hand over to: finish the batch the way its last run would have.
        endBatchMode();
        host_.closeSettingsDialog();
        return;
    }
    loadNextBatchFile();
    host_.startRun();
}

void BatchController::saveBatchResult(TextPane &result)
{
    // The folders above it are made too: a user's documents folder may not exist yet.
    std::error_code ignored;
    // A failure here is ignored; saving into a folder that could not be made is left to
    // saveToFile.
    std::filesystem::create_directories(folder_, ignored);
    result.saveToFile(outputPath());
}

void BatchController::continueBatch()
{
    // `this` is captured, so the controller must still exist when the posted call runs.
    host_.post([this] { continueWithNextDocument(); });
}

void BatchController::endBatchMode()
{
    currentFileName_.clear();
    outputName_.clear();
    // With namesUsed_ cleared, a later batch numbers names from the bare name again.
    namesUsed_.clear();
}

std::string BatchController::outputPath() const
{
    // Empty when no batch file is loaded.
    if (outputName_.empty())
        return {};
    return (folder_ == "/" ? folder_ : folder_ + "/") + outputName_;
}

void BatchController::reserveOutputName()
{
    // The first "a.doc" gives "a.doc.rtf", a second file named "a.doc" from another folder gives
    // "a.doc (2).rtf", and a third gives "a.doc (3).rtf".
    std::string name = currentFileName_ + ".rtf";
    for (int k = 2; namesUsed_.count(name); ++k)
        name = currentFileName_ + " (" + std::to_string(k) + ").rtf";
    namesUsed_.insert(name);
    outputName_ = name;
}

} // namespace rivavez::documents
