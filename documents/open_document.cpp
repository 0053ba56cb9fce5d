#include "open_document.h"

namespace rivavez::documents {

void loadDocument(TextPane &pane, const std::string &path)
{
    pane.loadFromFile(path);
}

} // namespace rivavez::documents
