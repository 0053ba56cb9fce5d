/*
 * Implements the helpers the window tests share. Program builds the window through the start-up
 * factory and points it at its own temporary dictionary and batch folders; show and runCorrection
 * wait until the window is active again. Modal dialogs are answered by a timer that polls the
 * active modal widget every 5 ms, so a watcher must be armed before the call whose dialog blocks
 * in its own event loop. FileDialogs replaces the window's file chooser with a queue of scripted
 * answers and clears it again on destruction. The other helpers read and write files, turn view
 * text into pane text, and deliver keys and mouse clicks.
 */
#include "gui_support.h"

#include "mainwindow/pane_text.h"
#include "mainwindow/startup.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

namespace rivavez::test {

// The unique_ptr takes the raw window from the factory; the dictionary folder is passed with a
// trailing slash.
Program::Program(const QStringList &arguments)
{
    window.reset(gui::createProgram(*qApp, arguments));
    window->setDictionaryFolder(dicFolder());
    window->setBatchFolder(batchFolder().toStdString());
}

// The window goes first, then the event queue is run once so its pending events are handled before
// the next test builds its own window.
Program::~Program()
{
    window.reset();
    QCoreApplication::processEvents();
}

// EXPECT rather than ASSERT: a window that never becomes active marks the test failed but lets it
// go on.
void Program::show()
{
    gui::showCentred(window.get());
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
}

// Each word becomes cp1251 followed by CR LF. The file is named prefix plus ".txt" in the
// dictionary folder, and WriteOnly replaces any earlier file of that name.
void Program::addWords(const char *prefixUtf8, std::initializer_list<const char *> wordsUtf8)
{
    std::string bytes;
    for (const char *w : wordsUtf8)
        bytes += cp(w) + "\r\n";
    QFile f(dic.path() + QLatin1Char('/') + QString::fromUtf8(prefixUtf8) + QStringLiteral(".txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void Program::runCorrection()
{
    // Armed before button2Click because the settings dialog runs modally inside that call; the
    // timer finds it there and presses Start. The ASSERT leaves only the lambda.
    onNextModal([](QWidget *w) {
        auto *d = qobject_cast<SettingsDialog *>(w);
        ASSERT_NE(d, nullptr);
        d->startButton()->click();
    });
    window->button2Click();
    // The offscreen platform has no window manager to hand activation back after the dialog.
    if (window->isVisible()) {
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
}

// The chooser captures this, which is why the destructor clears it. Every request is recorded
// before it is answered. With the queue empty, a default answer is returned, which the header
// calls a cancel.
FileDialogs::FileDialogs(gui::MainWindow &w) : w_(w)
{
    w.setFileChooser([this](const gui::FileDialogRequest &r) {
        requests.push_back(r);
        if (answers_.empty())
            return gui::FileDialogAnswer{};
        gui::FileDialogAnswer a = answers_.front();
        answers_.pop_front();
        return a;
    });
}

FileDialogs::~FileDialogs()
{
    w_.setFileChooser({});
}

FileDialogs &FileDialogs::choose(const QStringList &files, bool readOnly)
{
    answers_.push_back({files, readOnly});
    return *this;
}

FileDialogs &FileDialogs::cancel()
{
    answers_.push_back({});
    return *this;
}

namespace {

// The lambda is not mutable, so its by-value captures are const; the miss counter lives behind a
// shared_ptr so that it can still grow between timeouts. After 1000 misses, about 5 seconds at 5
// ms, the timer schedules its own deletion. On a match it stops before running the action, so a
// nested modal loop inside the action cannot fire it a second time.
QTimer *watchModal(std::function<bool(QWidget *)> wanted, std::function<void(QWidget *)> action)
{
    auto *timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, wanted, action] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !wanted(modal)) {
            if (++*tries > 1000)
                timer->deleteLater();
            return;
        }
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
    return timer;
}

} // namespace

QTimer *onNextModal(std::function<void(QWidget *)> action)
{
    return watchModal([](QWidget *) { return true; }, std::move(action));
}

QTimer *onNextMessageBox(std::function<void(QMessageBox *)> action)
{
    // The static_cast relies on the filter having let through only message boxes.
    return watchModal([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                      [action](QWidget *w) { action(static_cast<QMessageBox *>(w)); });
}

// mkpath creates the missing parent folders. If the open fails, the path is logged in the failure,
// and the path is still returned.
QString writeFile(const QString &folder, const QString &relative, const std::string &bytes)
{
    const QString path = folder + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
}

// A missing file and an empty file both come back as an empty string.
std::string readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

std::string fixture(const char *name)
{
    // RIVAVEZ_FIXTURES is a path given to the build; an empty result fails the test and names the
    // file.
    const std::string bytes = readFile(QStringLiteral(RIVAVEZ_FIXTURES "/") + QString::fromUtf8(name));
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    names.sort(); // by code unit, whatever the locale
    return names;
}

std::string paneTextOf(const QString &path)
{
    // Loading through a TextPane applies the same RTF or text reading the window uses.
    TextPane pane;
    pane.loadFromFile(path.toStdString());
    return pane.text();
}

// Example: "a\r\nb\r\n" becomes "a\nb\n", then "a\nb", then the list {"a", "b"}. An empty text
// gives an empty list rather than one empty line.
QStringList linesOf(const std::string &cp1251Text)
{
    QString text = q(cp1251Text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void tryToDismiss(QDialog &d)
{
    QTest::keyClick(&d, Qt::Key_Escape);
    d.close();
}

QStringList listed(const gui::MainWindow &w)
{
    QStringList out;
    for (int i = 0; i < w.errorList()->count(); ++i)
        out << w.errorList()->item(i)->text();
    return out;
}

// The first modal widget of any kind ends the watch; if it is not a message box, the text stays
// empty. The QPointer turns null once the timer has deleted itself, so the delete after trigger
// does nothing in that case.
QString messageBoxText(const std::function<void()> &trigger)
{
    auto text = std::make_shared<QString>();
    QPointer<QTimer> watcher = onNextModal([text](QWidget *w) {
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            *text = box->text();
            box->done(QMessageBox::Ok);
        }
    });
    trigger();
    delete watcher.data(); // no box came: stop waiting, so a later box is not answered by this one
    return *text;
}

// Selecting the whole document gives its text with paragraph separators, which toPaneText turns
// into the pane's CR LF and code page.
std::string viewText(const gui::PaneView &view)
{
    QTextCursor c(view.document());
    c.select(QTextCursor::Document);
    return gui::toPaneText(c.selectedText());
}

// Only the block that holds docPos is searched. A fragment without an explicit foreground, or a
// position no fragment covers, gives -1.
int32_t viewColourAt(const gui::PaneView &view, int docPos)
{
    const QTextBlock b = view.document()->findBlock(docPos);
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (docPos >= f.position() && docPos < f.position() + f.length()) {
            const QTextCharFormat fmt = f.charFormat();
            if (!fmt.hasProperty(QTextFormat::ForegroundBrush))
                return -1;
            return gui::fromQColor(fmt.foreground().color());
        }
    }
    return -1;
}

// Qt key codes for Latin letters equal their upper-case ASCII codes, so ASCII characters send that
// code. Any other character, such as Cyrillic "у", sends Key_unknown and carries the character
// only as the event text.
void typeText(QWidget *w, const QString &text)
{
    for (QChar ch : text) {
        const int key = ch.unicode() < 0x80 ? int(QChar(ch).toUpper().unicode()) : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// The click lands one pixel right of the caret rectangle's left edge, at its vertical centre, so
// the view resolves it to that caret position.
void clickAt(gui::PaneView &view, int panePos)
{
    QTextCursor c(view.document());
    c.setPosition(view.documentPosition(panePos));
    const QRect r = view.cursorRect(c);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(r.left() + 1, r.center().y()));
}

} // namespace rivavez::test
