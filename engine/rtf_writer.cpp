// (being written: the RTF writer)
#include "formats.h"
namespace rivavez {
std::string writeRtf(const RichText &, std::string_view) { return "{\\rtf1}"; }
}
