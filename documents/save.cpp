/*
 * Decides which file a dialog save writes, tells whether something already exists at that path,
 * and saves a pane, clearing its modified flag only after the save returns.
 */
#include "save.h"

#include <sys/stat.h>

namespace rivavez::documents {

std::string savedFileName(const std::string &chosen)
{
    const size_t slash = chosen.rfind('/');
    const std::string_view name = std::string_view(chosen).substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.size() > 4) {
        const std::string_view tail = name.substr(name.size() - 4);
        bool isRtf = tail[0] == '.';
        for (size_t i = 1; i < 4; ++i)
            isRtf = isRtf && (tail[i] | 0x20) == "xrtf"[i];
        if (isRtf)
            return chosen;
    }
    return chosen + ".rtf";
}

bool saveWouldReplace(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

void savePane(TextPane &pane, const std::string &path)
{
    pane.saveToFile(path);
    pane.setModified(false);
}

} // namespace rivavez::documents
