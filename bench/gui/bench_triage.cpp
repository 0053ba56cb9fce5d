// Word triage timings through the window (offscreen):
//   ready    - from the end of a run over TEXT until "Проверка слов" holds its rows (the window
//              open during the run, so it builds its rows by itself as a user would see them);
//   suggest  - from the end of that run until every row has its suggestions (when a suggester
//              is wired in; without one the rows only carry their class's fixes);
//   replace  - replacing every occurrence of the most frequent unknown word of TEXT repeated to
//              10 MB: the pane model alone, and the whole action of the window (result pane,
//              one undo step, error list, counts, rows).
// Usage: bench_triage TEXT DICTIONARY-FOLDER   (TEXT: cp1251, about 1 MB; bench/compare makes
// ru-1mb.cp1251.txt)
#include "engine/cp1251.h"
#include "engine/file_io.h"
#include "engine/settings_dialog.h"
#include "engine/triage.h"
#include "mainwindow/main_window.h"
#include "mainwindow/pane_view.h"
#include "mainwindow/startup.h"
#include "mainwindow/triage_panel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>

using namespace rivavez;

namespace {

struct Window {
    gui::MainWindow *w = nullptr;
    gui::TriagePanel *panel = nullptr;
    explicit Window(const std::string &folder)
    {
        w = new gui::MainWindow;
        w->attachSettingsDialog(new SettingsDialog(w->engineState(), w));
        w->setDictionaryFolder(folder);
        gui::showCentred(w);
        QCoreApplication::processEvents();
        panel = gui::openTriagePanel(*w);
        QCoreApplication::processEvents();
    }
    ~Window() { delete w; }
    // Runs over `text`; returns the time from the run's end until the panel's rows are built.
    double run(const std::string &text, QElapsedTimer &sinceEnd)
    {
        w->editor().loadFromBytes(text);
        QCoreApplication::processEvents();
        bool rebuilt = false;
        auto c = QObject::connect(panel, &gui::TriagePanel::rowsChanged, [&] { rebuilt = true; });
        w->runCorrection();
        sinceEnd.start();
        if (!QTest::qWaitFor([&] { return rebuilt; }, 60000))
            std::printf("the rows were not rebuilt within a minute\n");
        QObject::disconnect(c);
        return sinceEnd.nsecsElapsed() / 1e6;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_triage TEXT DICTIONARY-FOLDER\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("RIVAVEZ_SITE_URL", "http://127.0.0.1:9");
    QApplication app(argc, argv);
    const std::string text = readWholeFile(argv[1]);
    const std::string folder = std::string(argv[2]) + "/";

    {
        Window win(folder);
        QElapsedTimer sinceEnd;
        const double ready = win.run(text, sinceEnd);
        std::printf("ready: %zu bytes, %d errors, %zu rows (%d shown) ready %.0f ms after the run\n", text.size(),
                    win.w->errorList()->count(), win.panel->shownRows().size() + 0, win.panel->list()->topLevelItemCount(),
                    ready);
        if (win.panel->suggestionsPending()) {
            if (!QTest::qWaitFor([&] { return !win.panel->suggestionsPending(); }, 600000))
                std::printf("suggest: still pending after ten minutes\n");
            std::printf("suggest: every row has its suggestions %.0f ms after the run\n", sinceEnd.nsecsElapsed() / 1e6);
        } else {
            std::printf("suggest: no suggester wired in\n");
        }
    }

    std::string big;
    while (big.size() < 10u * 1024 * 1024)
        big += text;
    {
        Window win(folder);
        QElapsedTimer sinceEnd;
        win.run(big, sinceEnd);
        QTreeWidget *list = win.panel->list();
        if (list->topLevelItemCount() == 0) {
            std::printf("replace: no rows\n");
            return 1;
        }
        // The most frequent word shown, then one that occurs about 100 times.
        int typical = 0;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (std::abs(list->topLevelItem(i)->text(1).toInt() - 100) < std::abs(list->topLevelItem(typical)->text(1).toInt() - 100))
                typical = i;
        const QString typicalWord = list->topLevelItem(typical)->text(0);
        for (int round = 0; round < 2; ++round) {
            QTreeWidgetItem *item = list->topLevelItem(0);
            for (int i = 0; round == 1 && i < list->topLevelItemCount(); ++i)
                if (list->topLevelItem(i)->text(0) == typicalWord)
                    item = list->topLevelItem(i);
            list->setCurrentItem(item);
            const triage::Row row = *win.panel->currentRow();

            TextPane copy;
            copy.replaceDocument(win.w->result().document(), 0, 0);
            QElapsedTimer t;
            t.start();
            const auto found = triage::findOccurrences(copy.text(), row.word);
            const double find = t.nsecsElapsed() / 1e6;
            const triage::ReplacePlan plan = triage::planReplace(copy.document(), found, "xxxx");
            triage::applyPlan(copy, plan);
            const double model = t.nsecsElapsed() / 1e6;

            const int listed = win.w->errorList()->count();
            win.panel->replacementBox()->setText(QStringLiteral("xxxx"));
            t.start();
            win.panel->replaceAll();
            const double window = t.nsecsElapsed() / 1e6;
            win.w->resultView()->viewport()->repaint();
            const double painted = t.nsecsElapsed() / 1e6;
            std::printf("replace: %d bytes, %zu occurrences of \"%s\" (%d errors listed): model %.1f ms (search %.1f ms), "
                        "window %.1f ms (painted %.1f ms)\n",
                        win.w->result().length(), found.size(), cp1251::toUtf8(row.word).c_str(), listed, model, find, window,
                        painted);
            t.start();
            win.w->resultView()->undo();
            std::printf("undo: %.1f ms\n", t.nsecsElapsed() / 1e6);
        }
    }
    return 0;
}
