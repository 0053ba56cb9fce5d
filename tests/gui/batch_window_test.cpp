// Batch mode through the window: "Открыть - пакетная обработка", the settings dialog's
// "Старт", the remaining-files counter, the results in the batch folder, the constant depth
// of the continuation and how a failure ends the batch.
#include "gui_support.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

using namespace rivavez;
using namespace rivavez::test;

namespace {

// What the user sees of a batch: Label1 after every run, the runs, the dialog closing.
struct BatchWatch {
    QObject context; // the connections end with the watch
    QStringList labels;
    int runs = 0;
    int dialogClosed = 0;
    std::vector<uintptr_t> runFrames; // stack address of the code that pressed "Старт"

    explicit BatchWatch(Program &p)
    {
        gui::MainWindow *w = &p.w();
        // Connected after the dialog's own handler: this runs once the run has returned.
        QObject::connect(p.dialog().startButton(), &QPushButton::clicked, &context, [this, w] {
            volatile char here = 0;
            runFrames.push_back(reinterpret_cast<uintptr_t>(&here));
            ++runs;
            labels << w->batchCounter()->text();
        });
        QObject::connect(&p.dialog(), &QDialog::finished, &context, [this] { ++dialogClosed; });
    }
};

// Chooses `files` in the batch open dialog and presses "Старт" once the settings dialog
// shows; returns when the dialog has closed.
void runBatch(Program &p, const QStringList &files)
{
    FileDialogs dialogs(p.w());
    dialogs.choose(files);
    onNextModal([](QWidget *w) {
        auto *d = qobject_cast<SettingsDialog *>(w);
        ASSERT_NE(d, nullptr);
        d->startButton()->click();
    });
    // A batch that stalls fails here instead of holding the dialog open for good.
    QTimer stalled;
    stalled.setSingleShot(true);
    QObject::connect(&stalled, &QTimer::timeout, &p.dialog(), [&p] {
        ADD_FAILURE() << "the batch did not finish";
        p.dialog().reject();
    });
    stalled.start(300000);
    p.w().findChild<QAction *>(QStringLiteral("N2"))->trigger();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(dialogs.requests[0].several);
}

TEST(BatchThroughTheWindow, ThreeTextFilesGiveThreeResultsAndTheDialogClosesOnce)
{
    QTemporaryDir in;
    Program p;
    p.show();
    BatchWatch watch(p);
    const QStringList files = {writeFile(in.path(), QStringLiteral("a.txt"), cp("Первый,текст")),
                               writeFile(in.path(), QStringLiteral("b.txt"), cp("Второй,текст")),
                               writeFile(in.path(), QStringLiteral("c.txt"), cp("Третий,текст"))};
    runBatch(p, files);

    gui::MainWindow &w = p.w();
    EXPECT_EQ(watch.runs, 3);
    EXPECT_EQ(watch.labels, QStringList({QStringLiteral("Осталось файлов 2"), QStringLiteral("Осталось файлов 1"),
                                         QStringLiteral("Осталось файлов 0")}));
    EXPECT_EQ(watch.dialogClosed, 1);
    EXPECT_FALSE(p.dialog().isVisible());
    EXPECT_TRUE(w.batchCounter()->isVisible());
    EXPECT_EQ(entries(p.batchFolder()), QStringList({"a.txt.rtf", "b.txt.rtf", "c.txt.rtf"}));
    EXPECT_EQ(paneTextOf(p.batchFolder() + QStringLiteral("/a.txt.rtf")), cp("Первый, текст\r\n"));
    EXPECT_EQ(paneTextOf(p.batchFolder() + QStringLiteral("/c.txt.rtf")), cp("Третий, текст\r\n"));
    // Batch mode is over: panes empty, no current file, DocumentPath the last document.
    EXPECT_TRUE(w.currentFileName().isEmpty());
    EXPECT_EQ(w.editor().text(), "");
    EXPECT_EQ(w.result().text(), "");
    EXPECT_EQ(w.documentPath(), files[2]);

    // The next run is an ordinary one: its result stays in the pane.
    w.editor().linesAdd("x");
    p.runCorrection();
    EXPECT_EQ(w.result().text(), "x\r\n\r\n");
    EXPECT_EQ(entries(p.batchFolder()).size(), 3);
}

TEST(BatchThroughTheWindow, DialogStaysOpenAndModalFromStartToTheLastRun)
{
    QTemporaryDir in;
    Program p;
    p.show();
    BatchWatch watch(p);
    // The first document is long enough for its run to let events through between passes.
    std::string longText;
    for (int i = 0; i < 20000; ++i)
        longText += cp("слово,слово ");
    const QStringList files = {writeFile(in.path(), QStringLiteral("a.txt"), longText),
                               writeFile(in.path(), QStringLiteral("b.txt"), cp("Второй,текст")),
                               writeFile(in.path(), QStringLiteral("c.txt"), cp("Третий,текст"))};

    // While the batch goes on, within runs and between them, the user keeps pressing Esc
    // and the close box; the dialog stays the modal one all the time.
    SettingsDialog &d = p.dialog();
    d.progressTimer()->setInterval(1);
    int attempts = 0;
    // The dialog closes inside the last run, once that run has saved its result.
    qsizetype resultsWhenClosed = -1;
    QObject::connect(&d, &QDialog::finished, &watch.context, [&] { resultsWhenClosed = entries(p.batchFolder()).size(); });
    int gapAttempts = 0;
    auto attempt = [&](int &count) {
        if (!d.isVisible())
            return;
        ++count;
        EXPECT_EQ(QApplication::activeModalWidget(), &d);
        tryToDismiss(d);
    };
    QObject::connect(d.progressTimer(), &QTimer::timeout, &watch.context, [&] { attempt(attempts); });
    // Connected after the dialog's own handler: a run has just returned and, but for the
    // last, handed over to the next one.
    QObject::connect(d.startButton(), &QPushButton::clicked, &watch.context, [&] { attempt(gapAttempts); });
    runBatch(p, files);

    EXPECT_GT(attempts, 0);
    EXPECT_EQ(gapAttempts, 2);
    EXPECT_EQ(watch.runs, 3);
    EXPECT_EQ(watch.dialogClosed, 1);
    EXPECT_EQ(resultsWhenClosed, 3);
    EXPECT_EQ(entries(p.batchFolder()), QStringList({"a.txt.rtf", "b.txt.rtf", "c.txt.rtf"}));
    EXPECT_TRUE(p.w().currentFileName().isEmpty());
}

TEST(BatchThroughTheWindow, LongQueueRunsEveryDocumentAtTheSameDepth)
{
    QTemporaryDir in;
    QStringList files;
    const int n = 1500;
    for (int i = 0; i < n; ++i)
        files << writeFile(in.path(), QString::number(i) + QStringLiteral(".txt"), cp("слово,") + std::to_string(i));
    Program p;
    p.show();
    BatchWatch watch(p);
    runBatch(p, files);

    EXPECT_EQ(watch.runs, n);
    EXPECT_EQ(watch.dialogClosed, 1);
    EXPECT_EQ(watch.labels.back(), QStringLiteral("Осталось файлов 0"));
    EXPECT_EQ(entries(p.batchFolder()).size(), n);
    EXPECT_EQ(paneTextOf(p.batchFolder() + QStringLiteral("/1499.txt.rtf")), cp("слово, 1499\r\n"));
    // The first run starts from the user's press, every later one from the posted
    // continuation: those all sit at one stack address, so nothing nests.
    ASSERT_EQ(watch.runFrames.size(), static_cast<size_t>(n));
    const auto [low, high] = std::minmax_element(watch.runFrames.begin() + 1, watch.runFrames.end());
    EXPECT_EQ(*low, *high);
}

TEST(BatchThroughTheWindow, LoadFailureKeepsTheFirstResultAndEndsBatchMode)
{
    QTemporaryDir in;
    Program p;
    p.show();
    BatchWatch watch(p);
    const QString missing = in.path() + QStringLiteral("/b.txt");
    const QStringList files = {writeFile(in.path(), QStringLiteral("a.txt"), cp("один,два")), missing,
                               writeFile(in.path(), QStringLiteral("c.txt"), "c")};
    QString message;
    onNextMessageBox([&message](QMessageBox *box) {
        message = box->text();
        box->done(QMessageBox::Ok);
    });
    runBatch(p, files);

    gui::MainWindow &w = p.w();
    EXPECT_EQ(message, QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(missing));
    EXPECT_EQ(watch.runs, 1);
    EXPECT_EQ(watch.dialogClosed, 1);
    EXPECT_TRUE(w.currentFileName().isEmpty());
    ASSERT_EQ(w.batch().queue().size(), 2u);
    EXPECT_EQ(w.batch().queue().front(), missing.toStdString());
    EXPECT_EQ(entries(p.batchFolder()), QStringList{"a.txt.rtf"});

    // A further "Старт" is an ordinary run: the saved result is not overwritten.
    p.runCorrection();
    EXPECT_EQ(entries(p.batchFolder()), QStringList{"a.txt.rtf"});
    EXPECT_EQ(paneTextOf(p.batchFolder() + QStringLiteral("/a.txt.rtf")), cp("один, два\r\n"));
}

TEST(BatchThroughTheWindow, SameNamesFromTwoFoldersKeepBothResults)
{
    QTemporaryDir in;
    Program p;
    p.show();
    runBatch(p, {writeFile(in.path(), QStringLiteral("x/a.txt"), "x,1"), writeFile(in.path(), QStringLiteral("y/a.txt"), "y,2")});
    EXPECT_EQ(entries(p.batchFolder()), QStringList({"a.txt (2).rtf", "a.txt.rtf"}));
    EXPECT_EQ(paneTextOf(p.batchFolder() + QStringLiteral("/a.txt.rtf")), "x, 1\r\n");
    EXPECT_EQ(paneTextOf(p.batchFolder() + QStringLiteral("/a.txt (2).rtf")), "y, 2\r\n");
}

} // namespace
