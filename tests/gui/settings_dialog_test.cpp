// The settings dialog: its controls, the progress timer, and "Старт" guarded against a second
// press and against a run that fails part-way.
#include "gui_support.h"

#include "engine/errors.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace rivavez;
using namespace rivavez::test;

namespace {

TEST(SettingsDialog, StartsWithItsCaptionControlsAndAllPassesTicked)
{
    // Values left by an earlier run, which constructing the dialog must clear.
    EngineState st;
    st.progressStep = 70;
    st.correctionCount = 5;
    st.replacedPositions = {1, 2};
    SettingsDialog d(st);
    // The dialog resets the caller's EngineState. The timer test below shows it keeps writing to
    // that same state afterwards.
    EXPECT_EQ(st.progressStep, 0);
    EXPECT_EQ(st.correctionCount, 0);
    EXPECT_TRUE(st.replacedPositions.empty());

    EXPECT_EQ(d.windowTitle(), QStringLiteral("Настройки"));
    EXPECT_EQ(d.size(), QSize(218, 222));
    EXPECT_EQ(d.font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(d.font().pointSize(), 8);

    struct Row {
        const char *name;
        const char *caption;
        QPoint pos;
        int width;
    };
    // Object name, caption, designed position and designed width of each of the six visible boxes.
    const Row rows[] = {
        {"CheckBox1", "Удалить не нужные символы", {1, 0}, 193}, {"CheckBox2", "Удалить лишние пробелы", {0, 50}, 161},
        {"CheckBox3", "Добовляем пробелы после  ", {0, 69}, 161}, {"CheckBox4", "Мелкие исправления", {1, 88}, 145},
        {"CheckBox5", "убираем знаки переноса", {1, 111}, 160},   {"CheckBox6", "проверка на ошибки", {0, 136}, 122},
    };
    for (const Row &r : rows) {
        auto *box = d.findChild<QCheckBox *>(QString::fromLatin1(r.name));
        ASSERT_NE(box, nullptr) << r.name;
        EXPECT_EQ(box->text(), QString::fromUtf8(r.caption)) << r.name;
        EXPECT_EQ(box->pos(), r.pos) << r.name;
        // At least the designed width, more where this platform's font needs it for the caption.
        EXPECT_GE(box->width(), r.width) << r.name;
        EXPECT_GE(box->width(), box->sizeHint().width()) << r.name;
        // A right edge of at most 217 keeps every box inside the dialog's 218-pixel width.
        EXPECT_LE(box->geometry().right(), 217) << r.name;
        EXPECT_TRUE(box->isChecked()) << r.name;
    }
    // A seventh box exists but is hidden.
    ASSERT_NE(d.findChild<QCheckBox *>(QStringLiteral("CheckBox7")), nullptr);
    EXPECT_TRUE(d.checkBox(7)->isHidden());

    EXPECT_EQ(d.unwantedEdit()->geometry(), QRect(1, 23, 121, 21));
    EXPECT_EQ(d.progressBar()->geometry(), QRect(0, 197, 137, 25));
    EXPECT_EQ(d.startButton()->geometry(), QRect(143, 197, 75, 25));
    EXPECT_EQ(d.startButton()->text(), QStringLiteral("Старт"));
    EXPECT_EQ(d.progressBar()->value(), 0);
    EXPECT_EQ(d.progressBar()->maximum(), 100);
    EXPECT_EQ(d.progressTimer()->interval(), 500);
    EXPECT_FALSE(d.progressTimer()->isActive());

    const RunSettings s = d.runSettings();
    // The default list of unwanted characters is compared as raw code-page bytes.
    EXPECT_EQ(s.unwantedChars, std::string("\xAC/*^\x99\x95'\xB0"));
    // Every pass is switched on by default.
    EXPECT_TRUE(s.unwanted && s.extraSpaces && s.spacing && s.smallFixes && s.softHyphens && s.spellCheck);
}

TEST(SettingsDialog, SwitchesAreReadWhenAsked)
{
    EngineState st;
    SettingsDialog d(st);
    d.checkBox(2)->setChecked(false);
    d.checkBox(5)->setChecked(false);
    d.unwantedEdit()->setText(QStringLiteral("№§"));
    // runSettings reads the controls when called: box 2 maps to extraSpaces and box 5 to
    // softHyphens. The edit's text arrives converted through the code page.
    const RunSettings s = d.runSettings();
    EXPECT_FALSE(s.extraSpaces);
    EXPECT_FALSE(s.softHyphens);
    EXPECT_TRUE(s.spacing);
    EXPECT_EQ(s.unwantedChars, cp("№§"));
}

TEST(SettingsDialog, FirstBoxEnablesTheCharacterList)
{
    EngineState st;
    SettingsDialog d(st);
    d.show();
    // A click near the left edge of the first box unticks it and disables the character list. A
    // second click enables the list again.
    QTest::mouseClick(d.checkBox(1), Qt::LeftButton, {}, QPoint(5, d.checkBox(1)->height() / 2));
    EXPECT_FALSE(d.checkBox(1)->isChecked());
    EXPECT_FALSE(d.unwantedEdit()->isEnabled());
    QTest::mouseClick(d.checkBox(1), Qt::LeftButton, {}, QPoint(5, d.checkBox(1)->height() / 2));
    EXPECT_TRUE(d.unwantedEdit()->isEnabled());
}

TEST(SettingsDialog, ProgressStepsByTenAndWrapsAtAHundred)
{
    EngineState st;
    SettingsDialog d(st);
    std::vector<int> seen;
    for (int i = 0; i < 11; ++i) {
        // Each tick adds 10; the value after 90 wraps to 0. Eleven ticks therefore end on 10, and
        // that value is also left in st.progressStep.
        d.timer1Timer();
        seen.push_back(d.progressBar()->value());
    }
    EXPECT_EQ(seen, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 10}));
    EXPECT_EQ(st.progressStep, 10);

    // A run puts the bar to 0 but keeps the step: its first tick continues from it.
    st.progressStep = 40;
    d.resetProgressBar();
    d.timer1Timer();
    EXPECT_EQ(d.progressBar()->value(), 50);
}

TEST(SettingsDialog, ASecondStartWhileARunLetsEventsThroughIsIgnored)
{
    EngineState st;
    SettingsDialog d(st);
    int runs = 0;
    // The runner presses Start again and lets events through. That nested press must not start a
    // second run.
    d.setRunner([&] {
        ++runs;
        d.startButton()->click(); // as if the user pressed again while events ran
        QCoreApplication::processEvents();
    });
    d.startButton()->click();
    EXPECT_EQ(runs, 1);
    // Once the run has returned, the guard is cleared, so the next press runs again.
    EXPECT_FALSE(d.running());
    d.startButton()->click();
    EXPECT_EQ(runs, 2);
}

TEST(SettingsDialog, EscAndTheCloseBoxDoNothingWhileARunIsUnderWay)
{
    EngineState st;
    SettingsDialog d(st);
    d.show();
    bool visibleDuringRun = false;
    // Esc and the close box are tried while the run is under way. The dialog must still be visible
    // when the runner ends.
    d.setRunner([&] {
        tryToDismiss(d);
        QCoreApplication::processEvents();
        visibleDuringRun = d.isVisible();
    });
    d.startButton()->click();
    EXPECT_TRUE(visibleDuringRun);
    // The run is over (this one did not close the dialog): Esc closes it again.
    EXPECT_TRUE(d.isVisible());
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    d.show();
    d.close();
    EXPECT_FALSE(d.isVisible());
}

TEST(SettingsDialog, AFailingRunnerShowsItsTextAndTheDialogStaysUsable)
{
    EngineState st;
    SettingsDialog d(st);
    bool fail = true;
    int runs = 0;
    d.setRunner([&] {
        ++runs;
        if (fail)
            throw FileError("Cannot open file \"x\". Нет доступа");
    });
    const QString message = messageBoxText([&] { d.startButton()->click(); });
    EXPECT_EQ(message, QStringLiteral("Cannot open file \"x\". Нет доступа"));
    // Even after the throw the dialog is no longer running, so a second press reaches the runner.
    EXPECT_FALSE(d.running());
    fail = false;
    d.startButton()->click();
    EXPECT_EQ(runs, 2);
}

TEST(SettingsDialog, ARunThatFailsPartWayLeavesWindowAndDialogReadyForTheNextRun)
{
    Program p;
    p.show();
    gui::MainWindow &w = p.w();
    // A word file the dictionary refuses to read: far too large to be one (sparse, no disk used).
    const QString bad = p.dic.path() + QStringLiteral("/ко.txt");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 65 << 20 bytes is 65 MiB.
        ASSERT_TRUE(f.resize(qint64(65) << 20));
    }
    w.editor().linesAdd(cp("кот спит"));

    QString message;
    // The first modal is the settings dialog opened by button2Click, and the test presses its
    // Start. The failing run then shows a message box, caught by the inner handler, which reads
    // its text and closes it.
    onNextModal([&](QWidget *modal) {
        onNextModal([&](QWidget *box) {
            message = qobject_cast<QMessageBox *>(box) ? static_cast<QMessageBox *>(box)->text() : QString();
            static_cast<QDialog *>(box)->done(0);
            // After the failure: bracket closed, progress stopped, dialog still open and idle.
            EXPECT_EQ(w.result().updateDepth(), 0);
            EXPECT_FALSE(p.dialog().progressTimer()->isActive());
            // Deferred until the failed click has returned. Only then are the dialog's idle state
            // and a fresh Start press checked; that second run succeeds, closes the dialog and
            // lets button2Click return.
            QTimer::singleShot(0, [&] {
                EXPECT_TRUE(p.dialog().isVisible());
                EXPECT_FALSE(p.dialog().running());
                ASSERT_TRUE(QFile::remove(bad));
                p.dialog().startButton()->click(); // the next run works and closes the dialog
            });
        });
        static_cast<SettingsDialog *>(modal)->startButton()->click();
    });
    w.button2Click();
    // The failure message must name the word file that could not be read.
    EXPECT_TRUE(message.contains(QStringLiteral("ко.txt"))) << message.toStdString();
    EXPECT_FALSE(p.dialog().isVisible());
    EXPECT_EQ(w.errorList()->count(), 2);
    EXPECT_TRUE(w.resultView()->upToDate());
    EXPECT_EQ(viewText(*w.resultView()), w.result().text());
}

} // namespace
