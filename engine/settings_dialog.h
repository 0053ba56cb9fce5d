// The settings dialog of the correction run ("Настройки"): which cleanup passes a run applies,
// the characters the unwanted-characters pass removes, the progress bar and "Старт".
//
// The dialog knows nothing of the window: "Старт" calls the runner the window hands it, and
// the window's run host reads the switches from here as each phase is reached. This file is
// built into the GUI library (rivavez_gui); the engine library itself stays free of Qt.
#pragma once

#include "engine/correction_run.h"
#include "engine/primitives.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace rivavez {

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kProgressInterval = 500; // ms

    // Creation (FormCreate): the engine's progress step and correction count start at 0 and
    // the recorded positions are emptied.
    explicit SettingsDialog(EngineState &state, QWidget *parent = nullptr);

    // The switches as they stand now; the unwanted characters in cp1251.
    RunSettings runSettings() const;

    // What "Старт" does. Failures are shown by the dialog; a press while a run is under way
    // (the run lets events through) is ignored.
    void setRunner(std::function<void()> runner) { runner_ = std::move(runner); }
    bool running() const { return running_; }

    // From the first "Старт" to the end of the last run of a batch the dialog stays open:
    // Esc and the close box do nothing while a run is under way or while `pending` answers
    // true (a batch between two of its runs). Outside that time they close the dialog.
    void setRunPending(std::function<bool()> pending) { runPending_ = std::move(pending); }
    bool mustStayOpen() const { return running_ || (runPending_ && runPending_()); }
    void reject() override;

    // The run's hold on the dialog.
    void startProgress();
    void stopProgress();
    void resetProgressBar();
    // Closes the dialog at the end of a run (its modal showing ends when the run returns) and
    // puts the progress bar back to 0.
    void closeAfterRun();

    // Shows the dialog modally, centred on the screen.
    int execCentred();

    QCheckBox *checkBox(int n) const; // 1..7
    QLineEdit *unwantedEdit() const { return edit1_; }
    QProgressBar *progressBar() const { return progressBar_; }
    QPushButton *startButton() const { return button2_; }
    QTimer *progressTimer() const { return timer1_; }

public slots:
    void button2Click();
    void checkBox1Click();
    void timer1Timer();

private:
    EngineState &state_;
    QCheckBox *boxes_[7] = {};
    QLineEdit *edit1_ = nullptr;
    QProgressBar *progressBar_ = nullptr;
    QPushButton *button2_ = nullptr;
    QTimer *timer1_ = nullptr;
    std::function<void()> runner_;
    std::function<bool()> runPending_;
    bool running_ = false;
};

} // namespace rivavez
