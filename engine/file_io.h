// Whole-file reading and atomic replacement, with the program's error texts.
// Paths are UTF-8 (the platform's file names).
#pragma once

#include <string>
#include <string_view>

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

bool isRegularFile(const std::string &path);
bool isDirectory(const std::string &path);

} // namespace rivavez
