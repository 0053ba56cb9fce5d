// The failures the program reports. Their texts are what the user reads.
#pragma once

#include <stdexcept>
#include <string>

namespace rivavez {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "Cannot open file "%s". %s" and "Cannot create file "%s". %s".
class FileError : public Error {
public:
    using Error::Error;
    static FileError cannotOpen(const std::string &path, int err);
    static FileError cannotCreate(const std::string &path, int err);
    static std::string cannotOpenText(const std::string &path, const std::string &reason);
};

// "Failed to Load Stream", "Failed to Save Stream", "RichEdit line insertion error".
class StreamError : public Error {
public:
    using Error::Error;
};

inline constexpr const char *kFailedToLoadStream = "Failed to Load Stream";
inline constexpr const char *kFailedToSaveStream = "Failed to Save Stream";
inline constexpr const char *kLineInsertionError = "RichEdit line insertion error";

} // namespace rivavez
