// (being written: the RTF reader)
#include "formats.h"
namespace rivavez {
bool looksLikeRtf(std::string_view bytes) { return bytes.substr(0, 5) == "{\\rtf"; }
std::optional<RichText> readRtf(std::string_view) { return std::nullopt; }
}
