// Whole-file reading and atomic replacement, with the program's error texts.
// Paths are UTF-8 (the platform's file names).
#pragma once

#include <string>
#include <string_view>

namespace rivavez {

// Reads the whole regular file; throws FileError::cannotOpen.
std::string readWholeFile(const std::string &path);
// Reads at most `limit` bytes; `truncated` tells whether the file held more.
std::string readFilePrefix(const std::string &path, size_t limit, bool *truncated);
// Writes `bytes` to a temporary file in the same folder, syncs it and renames it over
// `path`, so a failure or a crash leaves the old file as it was. Throws
// FileError::cannotCreate when the file cannot be created, StreamError(kFailedToSaveStream)
// when writing fails part-way (or FileError::cannotCreate with the system's reason, when asked).
enum class WriteFailure { StreamError, CreateError };
void replaceFileAtomically(const std::string &path, std::string_view bytes,
                           WriteFailure onWriteFailure = WriteFailure::StreamError);

bool isRegularFile(const std::string &path);
bool isDirectory(const std::string &path);

} // namespace rivavez
