// Pane text at the Qt boundary: cp1251 bytes to and from UTF-16, colours, and the
// clipboard's formats. The pane holds cp1251 with CR LF; a Qt document holds UTF-16 with one
// paragraph separator per line break.
#pragma once

#include "engine/rich_text.h"

#include <QColor>
#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <string_view>

class QMimeData;

namespace rivavez::gui {

// cp1251 -> UTF-16, byte for character (CR LF stays CR LF).
QString toQString(std::string_view cp1251);

// UTF-16 -> cp1251. Every line break (CR LF, lone CR, lone LF, U+2029, U+2028) becomes CR LF;
// characters the code page cannot hold become '?'.
std::string toPaneText(QStringView text);

// What the pane would make of `text`, back in UTF-16: unrepresentable characters as '?',
// line breaks as '\n'. Inserting this into a view keeps view and model alike.
QString paneSafe(QStringView text);

// Pane colours are 0x00BBGGRR.
QColor toQColor(int32_t colour);
int32_t fromQColor(const QColor &c);

// The clipboard: rich text (RTF from our writer) and plain text.
inline constexpr const char *kRtfMimeTypes[] = {"text/rtf", "application/rtf", "text/richtext"};
QMimeData *makePaneMimeData(const RichText &slice, std::string_view defaultFace);
// The pane content a mime object offers: its RTF through our reader, else its plain text.
std::optional<RichText> readPaneMimeData(const QMimeData *mime);
// True when the mime object carries files (a drag from a file manager): those go to the window.
bool carriesFiles(const QMimeData *mime);

// Characters [start, start + count) of `doc` with their attributes.
RichText sliceOf(const RichText &doc, int start, int count);

} // namespace rivavez::gui
