/*
 * Loads a document into a pane along one of two routes, a direct file load or a Word import
 * through a converter, given either as options or as one that stays running; both public overloads
 * share one template, and loadSourceFile adds clearing the modified flag after a direct load.
 */
#include "open_document.h"

namespace rivavez::documents {

void loadSourceFile(TextPane &editor, const std::string &path)
{
    editor.loadFromFile(path);
    editor.setModified(false);
}

namespace {

template <typename Converter>
LoadRoute load(TextPane &pane, const std::string &path, Converter &&converter)
{
    if (loadRouteFor(path) == LoadRoute::Direct) {
        pane.loadFromFile(path);
        return LoadRoute::Direct;
    }
    TextPane buffer;
    TextPane imported;
    ImportWordDocument(path, buffer, imported, converter);
    // The import fills two scratch panes, and `pane` is touched only after ImportWordDocument has
    // returned, so a throwing import leaves it as it was.
    pane.replaceDocument(RichText(imported.document()), 0, 0);
    pane.setTextLimit(TextPane::kLoadedTextLimit);
    return LoadRoute::Converter;
}

} // namespace

LoadRoute loadDocument(TextPane &pane, const std::string &path, const ConverterOptions &options)
{
    return load(pane, path, options);
}

LoadRoute loadDocument(TextPane &pane, const std::string &path, WordConverter &converter)
{
    return load(pane, path, converter);
}

} // namespace rivavez::documents
