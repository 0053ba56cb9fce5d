#include "engine/settings_dialog.h"

#include "engine/cp1251.h"
#include "mainwindow/guarded.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

namespace rivavez {

namespace {

struct BoxRow {
    const char *name;
    const char *caption;
    int left, top, width;
};

// Top to bottom as the dialog shows them. CheckBox7 is a hidden leftover of the layout.
constexpr BoxRow kBoxes[] = {
    {"CheckBox1", "Удалить не нужные символы", 1, 0, 193},
    {"CheckBox2", "Удалить лишние пробелы", 0, 50, 161},
    {"CheckBox3", "Добовляем пробелы после  ", 0, 69, 161},
    {"CheckBox4", "Мелкие исправления", 1, 88, 145},
    {"CheckBox5", "убираем знаки переноса", 1, 111, 160},
    {"CheckBox6", "проверка на ошибки", 0, 136, 122},
    {"CheckBox7", "", 0, 160, 97},
};

constexpr int kBoxHeight = 17;

} // namespace

SettingsDialog::SettingsDialog(EngineState &state, QWidget *parent) : QDialog(parent), state_(state)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Настройки"));
    // Tahoma 8 pt; where Tahoma is missing, a face of its width rather than the wider
    // default sans serif, so the captions fit their boxes.
    QFont font(QStringLiteral("Tahoma"), 8);
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    setFont(font);

    for (int i = 0; i < 7; ++i) {
        const BoxRow &row = kBoxes[i];
        auto *box = new QCheckBox(QString::fromUtf8(row.caption), this);
        box->setObjectName(QString::fromLatin1(row.name));
        // The designed width, unless this platform's font needs more for the caption.
        box->setGeometry(row.left, row.top, std::max(row.width, box->sizeHint().width()), kBoxHeight);
        box->setChecked(true);
        boxes_[i] = box;
    }
    boxes_[6]->setChecked(false);
    boxes_[6]->hide();

    edit1_ = new QLineEdit(QStringLiteral("¬/*^™•'°"), this);
    edit1_->setObjectName(QStringLiteral("Edit1"));
    edit1_->setGeometry(1, 23, 121, 21);

    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar_->setGeometry(0, 197, 137, 25);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);

    button2_ = new QPushButton(QStringLiteral("Старт"), this);
    button2_->setObjectName(QStringLiteral("Button2"));
    button2_->setGeometry(143, 197, 75, 25);
    button2_->setAutoDefault(false);

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(kProgressInterval);

    // The content area is the extent of the visible controls.
    setFixedSize(218, 222);

    connect(boxes_[0], &QCheckBox::clicked, this, &SettingsDialog::checkBox1Click);
    connect(button2_, &QPushButton::clicked, this, &SettingsDialog::button2Click);
    connect(timer1_, &QTimer::timeout, this, &SettingsDialog::timer1Timer);

    state_.progressStep = 0;
    state_.correctionCount = 0;
    state_.replacedPositions.clear();
}

QCheckBox *SettingsDialog::checkBox(int n) const
{
    return n >= 1 && n <= 7 ? boxes_[n - 1] : nullptr;
}

RunSettings SettingsDialog::runSettings() const
{
    RunSettings s;
    s.unwanted = boxes_[0]->isChecked();
    s.extraSpaces = boxes_[1]->isChecked();
    s.spacing = boxes_[2]->isChecked();
    s.smallFixes = boxes_[3]->isChecked();
    s.softHyphens = boxes_[4]->isChecked();
    s.spellCheck = boxes_[5]->isChecked();
    s.unwantedChars = cp1251::fromUtf8(edit1_->text().toStdString());
    return s;
}

void SettingsDialog::checkBox1Click()
{
    edit1_->setEnabled(boxes_[0]->isChecked());
}

void SettingsDialog::timer1Timer()
{
    // The step is never reset by a run, so a run's first tick continues from the value the
    // previous run left.
    state_.progressStep += 10;
    progressBar_->setValue(state_.progressStep);
    if (progressBar_->value() == 100) {
        progressBar_->setValue(0);
        state_.progressStep = 0;
    }
}

void SettingsDialog::button2Click()
{
    // A run lets events through between its phases; a second press then must not start a
    // run inside the run.
    if (running_ || !runner_)
        return;
    running_ = true;
    auto done = qScopeGuard([this] { running_ = false; });
    gui::runGuarded(this, runner_);
}

void SettingsDialog::reject()
{
    // Esc and the close box both come here; the run's own closing goes through done().
    if (mustStayOpen())
        return;
    QDialog::reject();
}

void SettingsDialog::startProgress()
{
    timer1_->start();
}

void SettingsDialog::stopProgress()
{
    timer1_->stop();
}

void SettingsDialog::resetProgressBar()
{
    progressBar_->setValue(0);
}

void SettingsDialog::closeAfterRun()
{
    if (isVisible())
        done(QDialog::Accepted);
    progressBar_->setValue(0);
}

int SettingsDialog::execCentred()
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    return exec();
}

} // namespace rivavez
