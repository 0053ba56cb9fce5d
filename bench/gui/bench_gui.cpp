// Window timings on a result of about 3 MB (the handbook fixture repeated):
//   render  - from the engine's return (the run's update bracket closes) until the result pane
//             holds the text with its red marks and has painted them;
//   run     - a whole correction run through the window, with the time between the engine's
//             last step (its counts) and the end of that render;
//   keys    - one keystroke typed into the pane holding the 3 MB, painted: median and 95th
//             percentile.
// Usage: bench_gui [dictionary-folder]   (offscreen unless QT_QPA_PLATFORM says otherwise;
// without a folder the run step uses an empty dictionary, so every word of two letters or more
// is an error).
#include "engine/cp1251.h"
#include "engine/file_io.h"
#include "engine/settings_dialog.h"
#include "mainwindow/main_window.h"
#include "mainwindow/pane_text.h"
#include "mainwindow/pane_view.h"
#include "mainwindow/startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListWidget>
#include <QTextCursor>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace rivavez;

namespace {

std::string threeMegabytes()
{
    const std::string unit = readWholeFile(RIVAVEZ_FIXTURES "/handbook-ru.cp1251.txt");
    std::string text;
    while (text.size() < 3u * 1024 * 1024)
        text += unit;
    return text;
}

// Word starts, for marking every n-th word red the way the spell check does.
std::vector<std::pair<int, int>> words(const std::string &t)
{
    std::vector<std::pair<int, int>> out;
    size_t i = 0;
    while (i < t.size()) {
        while (i < t.size() && !cp1251::isWordChar(static_cast<unsigned char>(t[i])))
            ++i;
        const size_t b = i;
        while (i < t.size() && cp1251::isWordChar(static_cast<unsigned char>(t[i])))
            ++i;
        if (i > b)
            out.emplace_back(static_cast<int>(b), static_cast<int>(i - b));
    }
    return out;
}

std::string viewText(const gui::PaneView &view)
{
    QTextCursor c(view.document());
    c.select(QTextCursor::Document);
    return gui::toPaneText(c.selectedText());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile95(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * 95 / 100)];
}

// A window whose run host stamps the engine's last step and the render that follows.
class TimedWindow : public gui::MainWindow {
public:
    QElapsedTimer clock;
    qint64 countsAt = 0;
    qint64 closedAt = 0;
    void showCounts(int32_t c, int64_t n) override
    {
        gui::MainWindow::showCounts(c, n);
        countsAt = clock.nsecsElapsed();
    }
    void closeDialog() override
    {
        resultView()->viewport()->repaint();
        closedAt = clock.nsecsElapsed();
        gui::MainWindow::closeDialog();
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("RIVAVEZ_SITE_URL", "http://127.0.0.1:9");
    QApplication app(argc, argv);
    const std::string text = threeMegabytes();
    const auto all = words(text);
    std::printf("text: %zu bytes, %zu words\n", text.size(), all.size());

    // ---- render after the engine returns: 10,000 red words
    {
        TextPane pane;
        gui::PaneView view(pane);
        view.resize(899, 230);
        view.show();
        QCoreApplication::processEvents();
        const size_t step = all.size() / 10000;
        std::vector<double> ms;
        for (int round = 0; round < 5; ++round) {
            pane.beginUpdate();
            pane.clear();
            pane.linesAdd(text);
            for (size_t i = round; i < all.size(); i += step)
                pane.colourRange(all[i].first, all[i].second, kRed);
            pane.select(all.back().first, all.back().second);
            QElapsedTimer t;
            t.start();
            pane.endUpdate();
            view.viewport()->repaint();
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("render: 3 MB with %zu red words shown in %.0f ms (median of 5; min %.0f, max %.0f)\n",
                    all.size() / step, median(ms), *std::min_element(ms.begin(), ms.end()),
                    *std::max_element(ms.begin(), ms.end()));

        // ---- keystrokes in the pane holding the 3 MB
        view.setFocus();
        std::vector<double> keys;
        for (int i = 0; i < 300; ++i) {
            if (i % 50 == 0) {
                // the caret somewhere else in the text, as a click would put it
                pane.setSelStart(all[(all.size() / 7) * static_cast<size_t>(i / 50 + 1)].first);
                view.flush();
            }
            QElapsedTimer t;
            t.start();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ж"));
            QApplication::sendEvent(&view, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ж"));
            QApplication::sendEvent(&view, &release);
            view.viewport()->repaint();
            keys.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("keys: keystroke in a %d-byte pane: median %.2f ms, 95th percentile %.2f ms (300 keys)\n",
                    pane.length(), median(keys), percentile95(keys));
        if (viewText(view) != pane.text())
            std::printf("keys: VIEW AND MODEL DIFFER\n");
    }

    // ---- a whole run through the window
    {
        QTemporaryDir empty;
        const std::string folder = argc > 1 ? std::string(argv[1]) + "/" : empty.path().toStdString() + "/";
        auto *w = new TimedWindow;
        auto *dialog = new SettingsDialog(w->engineState(), w);
        w->attachSettingsDialog(dialog);
        w->setDictionaryFolder(folder);
        gui::showCentred(w);
        QCoreApplication::processEvents();
        w->editor().loadFromBytes(text);
        QCoreApplication::processEvents();
        w->clock.start();
        w->runCorrection();
        const double total = w->clock.nsecsElapsed() / 1e6;
        std::printf("run: whole run %.0f ms, %d errors listed; engine's last step to result shown: %.0f ms\n", total,
                    w->errorList()->count(), (w->closedAt - w->countsAt) / 1e6);
        delete w;
    }
    return 0;
}
