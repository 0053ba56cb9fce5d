// Loading a document into a pane the way the open command does.
#pragma once

#include "engine/text_pane.h"

#include <string>

namespace rivavez::documents {

// Loads `path` into `pane`: RTF or plain text directly.
void loadDocument(TextPane &pane, const std::string &path);

} // namespace rivavez::documents
