// Whole-file reading and atomic replacement, with the program's error texts.
// Paths are UTF-8 (the platform's file names).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rivavez {

// Reads the whole regular file; throws FileError::cannotOpen, also for anything that is
// not a regular file (a FIFO, a device).
std::string readWholeFile(const std::string &path);
// The same, refusing (FileError::cannotOpen, "File too large") a file over `maxBytes`.
std::string readWholeFile(const std::string &path, size_t maxBytes);
// Reads at most `limit` bytes; `truncated` tells whether the file held more.
std::string readFilePrefix(const std::string &path, size_t limit, bool *truncated);
// Writes `bytes` to a temporary file in the same folder, syncs it and renames it over
// `path`, so a failure or a crash leaves the old file as it was. When a rename would lose
// something (the folder takes no new files, the file has other hard links, or its owner
// and group cannot be given to the new file) the file is rewritten in place instead, with
// a copy of the old bytes kept aside until the new ones are on disk. Throws
// FileError::cannotCreate when the file cannot be created, StreamError(kFailedToSaveStream)
// when writing fails part-way (or FileError::cannotCreate with the system's reason, when asked).
enum class WriteFailure { StreamError, CreateError };
void replaceFileAtomically(const std::string &path, std::string_view bytes,
                           WriteFailure onWriteFailure = WriteFailure::StreamError);

// replaceFileAtomically in steps, for a caller that replaces many files and syncs them
// together, or records something once a copy is whole and before it takes the name.
// The constructor writes the temporary file beside the path (kTemporaryPrefix + 6
// characters, locked while this object holds it); sync() makes its content durable;
// commit() renames it over the path but leaves the folder unsynced (syncFolder).
// Failures throw as replaceFileAtomically does. Destroying an uncommitted one removes the
// temporary file.
inline constexpr const char *kTemporaryPrefix = ".rivavez-";
class StagedFile {
public:
    StagedFile(const std::string &path, std::string_view bytes,
               WriteFailure onWriteFailure = WriteFailure::StreamError);
    ~StagedFile();
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;
    void sync();
    void commit();
    // False when the file being replaced belongs to another owner or group that the new
    // file could not be given (a rename would change them).
    bool ownerKept() const { return ownerKept_; }
    // Removes the temporary file; the path stays as it was.
    void discard();
    int descriptor() const { return fd_; }
    // The folder the file lands in, ending with '/' (or ".").
    const std::string &folder() const { return folder_; }

private:
    void createLocked(const std::string &dirPrefix);
    [[noreturn]] void fail(int err);
    std::string requested_, path_, folder_, tmp_;
    WriteFailure onWriteFailure_;
    int fd_ = -1;
    bool synced_ = false;
    bool ownerKept_ = true;
    friend void syncTogether(const std::vector<StagedFile *> &files);
};
void syncFolder(const std::string &folder);

// Syncs many staged files, or many folders, with one sync of each file system they lie on:
// a sync per file costs a journal commit each. A staged file whose data cannot be made
// durable is removed and its failure thrown from sync() afterwards (see StagedFile).
void syncTogether(const std::vector<StagedFile *> &files);
void syncFoldersTogether(const std::vector<std::string> &folders);
// Removes the temporary files in `folder` whose writer is gone (a killed process leaves
// them behind); ones still being written are left alone. Returns how many went.
int removeAbandonedTemporaries(const std::string &folder);

bool isRegularFile(const std::string &path);
bool isDirectory(const std::string &path);

} // namespace rivavez
