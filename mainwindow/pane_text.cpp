/*
 * Converts text between the pane's cp1251 bytes with CR LF and Qt's UTF-16 strings, converts
 * colours between pane integers and QColor, and moves pane content to and from the clipboard.
 * toPaneText and paneSafe share one set of rules: isBreak decides what counts as a line break, and
 * byteFor maps each character to one byte. makePaneMimeData offers plain text together with RTF
 * under every name in kRtfMimeTypes. readPaneMimeData prefers any RTF that readRtf accepts and
 * falls back to the plain text.
 */
#include "mainwindow/pane_text.h"

#include "engine/cp1251.h"
#include "engine/formats.h"

#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace rivavez::gui {

QString toQString(std::string_view s)
{
    // Each byte becomes exactly one UTF-16 unit through the table, so the string is allocated at
    // its final size and filled in place; CR LF stays two characters.
    QString out(static_cast<qsizetype>(s.size()), Qt::Uninitialized);
    QChar *d = out.data();
    for (size_t i = 0; i < s.size(); ++i)
        d[i] = QChar(cp1251::kToUnicode[static_cast<unsigned char>(s[i])]);
    return out;
}

namespace {

bool isBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2029 || c == 0x2028;
}

// Advances i past the low half of a surrogate pair, so the caller's loop treats the pair as one
// character.
unsigned char byteFor(QStringView text, qsizetype &i)
{
    const char16_t c = text[i].unicode();
    // A valid surrogate pair is a character outside the code page and yields a single '?'; a lone
    // surrogate goes to fromCodePoint like any other unit.
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
        ++i;
        return '?';
    }
    return cp1251::fromCodePoint(c);
}

} // namespace

std::string toPaneText(QStringView text)
{
    std::string out;
    // The extra room covers lone LFs growing into CR LF.
    out.reserve(static_cast<size_t>(text.size()) + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (isBreak(c)) {
            // CR followed by LF is a single break, so the LF is skipped rather than producing a
            // second CR LF. For example, "a\nb" and "a\r\nb" both give the 4 bytes "a\r\nb".
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += "\r\n";
            continue;
        }
        out += static_cast<char>(byteFor(text, i));
    }
    return out;
}

QString paneSafe(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (isBreak(c)) {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += u'\n';
            continue;
        }
        // Each character goes to its byte and back, so the view shows what the pane will store.
        out += QChar(cp1251::kToUnicode[byteFor(text, i)]);
    }
    return out;
}

QColor toQColor(int32_t colour)
{
    // The low byte is red: 0x000000FF gives pure red and 0x00FF0000 gives pure blue.
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

int32_t fromQColor(const QColor &c)
{
    // toRgb converts colours held in another spec, such as HSV, before the channels are read;
    // alpha is dropped.
    const QColor rgb = c.toRgb();
    return rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16);
}

RichText sliceOf(const RichText &doc, int start, int count)
{
    RichText out;
    // Start is clamped to [0, size] and count is limited to what remains. With 10 characters,
    // start 8 and count 5 give b = 8 and n = 2; a negative count gives an empty slice.
    const size_t b = static_cast<size_t>(std::clamp(start, 0, static_cast<int>(doc.text.size())));
    const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), doc.text.size() - b);
    out.text = doc.text.substr(b, n);
    // The whole table is copied, so the attribute indices of the slice stay valid.
    out.table = doc.table;
    // Empty attrs means no per-character attributes; otherwise attrs is indexed by the same
    // positions as text.
    if (!doc.attrs.empty())
        out.attrs.assign(doc.attrs.begin() + static_cast<ptrdiff_t>(b), doc.attrs.begin() + static_cast<ptrdiff_t>(b + n));
    return out;
}

QMimeData *makePaneMimeData(const RichText &slice, std::string_view defaultFace)
{
    // The caller owns the returned object.
    auto *mime = new QMimeData;
    QString plain = toQString(slice.text);
    // Plain text on the clipboard uses LF breaks only.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    mime->setText(plain);
    try {
        const std::string rtf = writeRtf(slice, defaultFace);
        const QByteArray bytes(rtf.data(), static_cast<qsizetype>(rtf.size()));
        for (const char *type : kRtfMimeTypes)
            mime->setData(QString::fromLatin1(type), bytes);
    } catch (const std::exception &) {
        // Plain text alone still serves a paste.
    }
    return mime;
}

std::optional<RichText> readPaneMimeData(const QMimeData *mime)
{
    if (!mime)
        return std::nullopt;
    // Tried in kRtfMimeTypes order; the first type that readRtf turns into a document wins, and an
    // empty result moves on to the next type.
    for (const char *type : kRtfMimeTypes) {
        const QString name = QString::fromLatin1(type);
        if (!mime->hasFormat(name))
            continue;
        const QByteArray bytes = mime->data(name);
        try {
            if (auto doc = readRtf(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))))
                return doc;
        } catch (const std::exception &) {
            // An unreadable rich text falls back to the plain text beside it.
        }
    }
    if (mime->hasText()) {
        RichText doc;
        // Plain text arrives without attributes.
        doc.text = toPaneText(mime->text());
        return doc;
    }
    return std::nullopt;
}

bool carriesFiles(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return false;
    const QList<QUrl> urls = mime->urls();
    // Every URL must be a local file; an empty list, or one that mixes in remote URLs, does not
    // count.
    return !urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [](const QUrl &u) { return u.isLocalFile(); });
}

} // namespace rivavez::gui
