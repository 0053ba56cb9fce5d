#include "open_document.h"

namespace rivavez::documents {

void loadSourceFile(TextPane &editor, const std::string &path)
{
    editor.loadFromFile(path);
    editor.setModified(false);
}

LoadRoute loadDocument(TextPane &pane, const std::string &path, const ConverterOptions &options)
{
    if (loadRouteFor(path) == LoadRoute::Direct) {
        pane.loadFromFile(path);
        return LoadRoute::Direct;
    }
    TextPane buffer;
    TextPane imported;
    ImportWordDocument(path, buffer, imported, options);
    pane.replaceDocument(RichText(imported.document()), 0, 0);
    pane.setTextLimit(TextPane::kLoadedTextLimit);
    return LoadRoute::Converter;
}

} // namespace rivavez::documents
