#include "mainwindow/main_window.h"

#include "dictionary/word_folders.h"
#include "engine/spell_check.h"
#include "engine/settings_dialog.h"
#include "mainwindow/guarded.h"
#include "mainwindow/icons.h"
#include "mainwindow/pane_text.h"
#include "mainwindow/pane_view.h"
#include "mainwindow/triage_panel.h"
#include "web/web_extras.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>

namespace rivavez::gui {

namespace {

const char *const kPanelName = "panel%1";

// A status panel. A text wider than the panel is shown shortened in the middle, so both of
// its ends stay readable ("слов превосх…ство добавлено"), with the whole text as tool tip.
class StatusPanel : public QLabel {
public:
    using QLabel::QLabel;
    void setFullText(const QString &text)
    {
        full_ = text;
        fit();
    }
    const QString &fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QLabel::resizeEvent(e);
        fit();
    }

private:
    void fit()
    {
        const int room = contentsRect().width() - 2 * std::max(indent(), 0);
        const bool fits = fontMetrics().horizontalAdvance(full_) <= room;
        setText(fits ? full_ : fontMetrics().elidedText(full_, Qt::ElideMiddle, room));
        setToolTip(fits ? QString() : full_);
    }

    QString full_;
};

// Every label named panelN of a status bar is made by makePanel.
StatusPanel *panelOf(const QStatusBar *bar, int index)
{
    return static_cast<StatusPanel *>(bar->findChild<QLabel *>(QString::fromLatin1(kPanelName).arg(index)));
}

QLabel *makePanel(QStatusBar *bar, int index, int width, bool centred, bool last)
{
    auto *label = new StatusPanel(bar);
    label->setObjectName(QString::fromLatin1(kPanelName).arg(index));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setIndent(2);
    if (centred)
        label->setAlignment(Qt::AlignCenter);
    // The last panel runs on to the bar's right edge.
    if (last) {
        label->setMinimumWidth(width);
        bar->addWidget(label, 1);
    } else {
        label->setFixedWidth(width);
        bar->addWidget(label, 0);
    }
    return label;
}

// The captions left of "Коррекция" as designed; each ends at x = 824, where the button begins.
constexpr QRect kSiteLinkRect(685, 3, 139, 14);
constexpr QRect kUpdateNoticeRect(685, 17, 139, 14);
constexpr QRect kBatchCounterRect(686, 17, 138, 14);

// The word the word box offers: its text less the spaces and line breaks the spell check
// splits at and the marks it strips from a word's ends; empty when nothing else is there.
std::string_view wordOfBox(std::string_view box)
{
    auto trimBreaks = [](std::string_view s) {
        const size_t first = s.find_first_not_of(" \r\n");
        if (first == std::string_view::npos)
            return std::string_view();
        return s.substr(first, s.find_last_not_of(" \r\n") - first + 1);
    };
    // A mark the strip walk removes can uncover a space (", лес"): trim again after it.
    return trimBreaks(stripWord(trimBreaks(box)));
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    return label;
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent),
      editorModel_(std::make_unique<TextPane>()),
      resultModel_(std::make_unique<TextPane>()),
      bufferModel_(std::make_unique<TextPane>()),
      wordCache_(std::make_unique<dictionary::Dictionary>(dictionary::defaultWordFolders(),
                                                          dictionary::WordFileCache::KeepFiles)),
      batchWindow_(std::make_unique<BatchWindow>(*this))
{
    setObjectName(QStringLiteral("MainForm"));
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content"));
    setCentralWidget(content_);
    // The window has no size of its own: it is always the extent of its visible controls.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    createEditCommands();
    createPanes();
    createToolBars();
    createStatusBars();
    createSideControls();
    createMenus();
    wireHandlers();
    qApp->installEventFilter(this);

    // FormCreate, in its order. The web extras run the banner start-up and then the update
    // check; both answer later, without holding the window up.
    web_ = new web::WebExtras({updateNotice_, siteLink_, bannerStrip_, bannerLink_}, kProgramVersion, this);
    connect(web_, &web::WebExtras::errorOccurred, this, [this](const QString &message) { showError(this, message); });
    web_->startUp();
    wordConverterCheck_ = new QTimer(this);
    connect(wordConverterCheck_, &QTimer::timeout, this, [this] { wordConverter_->closeIfIdle(wordConverterIdle_); });
    setWordConverterIdleTime(wordConverterIdle_);
    setConverterOptions({});
    fitTopCaptions();
    setWindowTitle(QStringLiteral("Rivavez ") + kProgramVersion);
    openDialogFolder_ = dialogStartFolder() + QLatin1Char('/');
    saveDialogFolder_ = openDialogFolder_;
    selectionChange();

    fitToControls();
    actionList2Update();
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
    // The views go before the models they show.
    for (PaneView *v : {editorView_, resultView_, bufferView_})
        disconnect(v, nullptr, this, nullptr);
    delete content_;
    content_ = nullptr;
}

// ---------------------------------------------------------------- construction

QAction *MainWindow::makeAction(const QString &text, const QString &hint, const QKeySequence &shortcut)
{
    auto *a = new QAction(text, this);
    if (!hint.isEmpty()) {
        a->setStatusTip(hint);
        a->setToolTip(hint);
    }
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WindowShortcut);
    }
    return a;
}

void MainWindow::createEditCommands()
{
    // ActionList2: they act on the source pane whichever control has the focus.
    editUndoCmd_ = makeAction(QStringLiteral("&Undo"), QStringLiteral("Undo the last action"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    editCutCmd_ = makeAction(QStringLiteral("Cu&t"), QStringLiteral("Delete selected item"), QKeySequence(Qt::CTRL | Qt::Key_X));
    editCopyCmd_ = makeAction(QStringLiteral("&Copy"), QStringLiteral("Copy selected item to clipboard"), QKeySequence(Qt::CTRL | Qt::Key_C));
    editPasteCmd_ = makeAction(QStringLiteral("&Paste"), QStringLiteral("Paste contents of clipboard"), QKeySequence(Qt::CTRL | Qt::Key_V));
    editUndoCmd_->setObjectName(QStringLiteral("EditUndoCmd"));
    editCutCmd_->setObjectName(QStringLiteral("EditCutCmd"));
    editCopyCmd_->setObjectName(QStringLiteral("EditCopyCmd"));
    editPasteCmd_->setObjectName(QStringLiteral("EditPasteCmd"));
    editUndoCmd_->setIcon(toolIcon(ToolIcon::Undo));
    editCutCmd_->setIcon(toolIcon(ToolIcon::Cut));
    editCopyCmd_->setIcon(toolIcon(ToolIcon::Copy));
    editPasteCmd_->setIcon(toolIcon(ToolIcon::Paste));
    addActions({editUndoCmd_, editCutCmd_, editCopyCmd_, editPasteCmd_});

    fileOpenAct_ = makeAction(QStringLiteral("&Открыть - один файл"), QStringLiteral("Open an existing file"), QKeySequence(Qt::CTRL | Qt::Key_O));
    fileOpenAct_->setObjectName(QStringLiteral("FileOpen"));
    fileOpenAct_->setIcon(toolIcon(ToolIcon::Open));
    // Ctrl+S belongs to a save command without a handler: always disabled.
    fileSaveAct_ = makeAction(QStringLiteral("&Save"), QStringLiteral("Save current file"), QKeySequence(Qt::CTRL | Qt::Key_S));
    fileSaveAct_->setObjectName(QStringLiteral("FileSave"));
    fileSaveAct_->setIcon(toolIcon(ToolIcon::Save));
    fileSaveAct_->setEnabled(false);
    filePrintAct_ = makeAction(QStringLiteral("&Печать"), QStringLiteral("Print current file"), QKeySequence(Qt::CTRL | Qt::Key_P));
    filePrintAct_->setObjectName(QStringLiteral("FilePrint"));
    filePrintAct_->setIcon(toolIcon(ToolIcon::Print));
    fileExitAct_ = makeAction(QStringLiteral("Выход"), QStringLiteral("Exit this application"), QKeySequence(Qt::ALT | Qt::Key_X));
    fileExitAct_->setObjectName(QStringLiteral("FileExit"));
    addActions({fileOpenAct_, fileSaveAct_, filePrintAct_, fileExitAct_});
}

void MainWindow::createPanes()
{
    QFont paneFont(QStringLiteral("Times New Roman"));
    paneFont.setPixelSize(kPaneFontPixels);

    editorView_ = new PaneView(*editorModel_, content_);
    editorView_->setObjectName(QStringLiteral("Editor"));
    editorView_->setGeometry(0, 33, 899, 221);
    editorView_->setBaseFont(paneFont);

    resultView_ = new PaneView(*resultModel_, content_);
    resultView_->setObjectName(QStringLiteral("editor2"));
    resultView_->setGeometry(0, 320, 899, 230);
    resultView_->setBaseFont(paneFont);

    // The import buffer is never shown.
    bufferView_ = new PaneView(*bufferModel_, content_);
    bufferView_->setObjectName(QStringLiteral("RichEdit1"));
    bufferView_->setGeometry(0, 160, 899, 89);
    bufferView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bufferView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bufferView_->hide();

    applySourceMargins();
}

void MainWindow::createToolBars()
{
    sourceToolBar_ = new QToolBar(content_);
    sourceToolBar_->setObjectName(QStringLiteral("StandardToolBar"));
    sourceToolBar_->setGeometry(0, 0, 169, 30);
    sourceToolBar_->setMovable(false);
    sourceToolBar_->setIconSize(QSize(16, 16));
    sourceToolBar_->addAction(fileOpenAct_);
    sourceToolBar_->addAction(fileSaveAct_);
    sourceToolBar_->addSeparator();
    sourceToolBar_->addAction(editCopyCmd_);
    sourceToolBar_->addAction(editPasteCmd_);
    sourceToolBar_->addAction(editCutCmd_);
    sourceToolBar_->widgetForAction(fileOpenAct_)->setObjectName(QStringLiteral("OpenButton"));
    sourceToolBar_->widgetForAction(fileSaveAct_)->setObjectName(QStringLiteral("SaveButton"));
    sourceToolBar_->widgetForAction(editCopyCmd_)->setObjectName(QStringLiteral("CopyButton"));
    sourceToolBar_->widgetForAction(editPasteCmd_)->setObjectName(QStringLiteral("PasteButton"));
    sourceToolBar_->widgetForAction(editCutCmd_)->setObjectName(QStringLiteral("CutButton"));

    // The result pane's buttons are plain buttons on editor2: no shortcuts, always enabled.
    resultToolBar_ = new QToolBar(content_);
    resultToolBar_->setObjectName(QStringLiteral("ToolBar1"));
    resultToolBar_->setGeometry(0, 288, 169, 30);
    resultToolBar_->setMovable(false);
    resultToolBar_->setIconSize(QSize(16, 16));
    auto addButton = [this](const char *name, const QString &caption, const QString &hint, ToolIcon icon,
                            const std::function<void()> &handler) {
        QAction *a = makeAction(caption, hint);
        a->setIcon(toolIcon(icon));
        resultToolBar_->addAction(a);
        resultToolBar_->widgetForAction(a)->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, handler] { runGuarded(this, handler); });
        return a;
    };
    addButton("ToolButton2", QStringLiteral("&Save"), QStringLiteral("Save current file"), ToolIcon::Save,
              [this] { toolButton2Click(); });
    QAction *print = addButton("ToolButton3", QStringLiteral("&Print"), QStringLiteral("Print current file"),
                               ToolIcon::Print, [this] { filePrint(); });
    print->setVisible(false);
    resultToolBar_->addSeparator();
    addButton("ToolButton6", QStringLiteral("&Copy"), QStringLiteral("Copy selected item to clipboard"), ToolIcon::Copy,
              [this] { resultView_->copyToClipboard(); });
    addButton("ToolButton7", QStringLiteral("&Paste"), QStringLiteral("Paste contents of clipboard"), ToolIcon::Paste,
              [this] { resultView_->pasteFromClipboard(); });
    addButton("ToolButton8", QStringLiteral("Cu&t"), QStringLiteral("Delete selected item"), ToolIcon::Cut,
              [this] { resultView_->cutToClipboard(); });
}

void MainWindow::createStatusBars()
{
    sourceBar_ = new QStatusBar(content_);
    sourceBar_->setObjectName(QStringLiteral("StatusBar"));
    sourceBar_->setSizeGripEnabled(false);
    sourceBar_->setGeometry(0, 259, 899, 20);
    makePanel(sourceBar_, 0, 250, false, false);
    makePanel(sourceBar_, 1, 200, true, false);
    makePanel(sourceBar_, 2, 50, false, true);

    resultBar_ = new QStatusBar(content_);
    resultBar_->setObjectName(QStringLiteral("StatusBar1"));
    resultBar_->setSizeGripEnabled(false);
    resultBar_->setGeometry(0, 552, 899, 20);
    makePanel(resultBar_, 0, 250, false, false);
    makePanel(resultBar_, 1, 200, true, false);
    makePanel(resultBar_, 2, 250, false, false);
    makePanel(resultBar_, 3, 50, false, true);
}

void MainWindow::createSideControls()
{
    bannerStrip_ = makeLabel(content_, "Image2", QString(), QRect(0, 578, 899, 100));
    correctionButton_ = new QPushButton(QStringLiteral("Коррекция"), content_);
    correctionButton_->setObjectName(QStringLiteral("Button2"));
    correctionButton_->setGeometry(824, 1, 75, 32);
    siteLink_ = makeLabel(content_, "Label7", QString(), kSiteLinkRect);
    updateNotice_ = makeLabel(content_, "Label6", QString(), kUpdateNoticeRect);
    batchCounter_ = makeLabel(content_, "Label1", QStringLiteral("Исправленные ошибки"), kBatchCounterRect);
    batchCounter_->hide();
    bannerLink_ = makeLabel(content_, "Label12", QString(), QRect(0, 0, 0, 0));
    bannerLink_->hide();
    iconImage_ = makeLabel(content_, "Image1", QString(), QRect(360, 284, 32, 32));
    iconImage_->setPixmap(programIconPixmap());
    iconImage_->hide();

    errorList_ = new QListWidget(content_);
    errorList_->setObjectName(QStringLiteral("ListBox1"));
    errorList_->setGeometry(910, 32, 138, 482);
    errorList_->setSelectionMode(QAbstractItemView::SingleSelection);
    errorList_->setUniformItemSizes(true);
    errorList_->hide();

    addWordButton_ = new QPushButton(QStringLiteral("Добавить в словарь"), content_);
    addWordButton_->setObjectName(QStringLiteral("Button7"));
    addWordButton_->setGeometry(912, 520, 136, 25);
    addWordButton_->hide();

    wordBox_ = new QLineEdit(QStringLiteral("0"), content_);
    wordBox_->setObjectName(QStringLiteral("Edit1"));
    wordBox_->setGeometry(912, 550, 136, 21);
    wordBox_->hide();

    batchContinueButton_ = new QPushButton(content_);
    batchContinueButton_->setObjectName(QStringLiteral("Button3"));
    batchContinueButton_->setGeometry(464, 8, 75, 25);
    batchContinueButton_->hide();
}

void MainWindow::createMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));

    QMenu *file = bar->addMenu(QStringLiteral("&Файл"));
    file->setObjectName(QStringLiteral("FileMenu"));
    file->addAction(fileOpenAct_);
    QAction *n2 = file->addAction(QStringLiteral("Открыть - пакетная обработка"));
    n2->setObjectName(QStringLiteral("N2"));
    connect(n2, &QAction::triggered, this, [this] { runGuarded(this, [this] { n2Click(); }); });
    file->addSeparator();
    file->addAction(filePrintAct_);
    file->addSeparator();
    file->addAction(fileExitAct_);

    QMenu *edit = bar->addMenu(QStringLiteral("&Правка"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    // The undo entry is hidden; undo is reached by its shortcut, which the command carries.
    QAction *undoItem = edit->addAction(QStringLiteral("&Undo"));
    undoItem->setObjectName(QStringLiteral("EditUndoItem"));
    undoItem->setVisible(false);
    connect(undoItem, &QAction::triggered, this, [this] { runGuarded(this, [this] { editUndo(); }); });
    QAction *n6 = edit->addAction(QStringLiteral("Очистить все"));
    n6->setObjectName(QStringLiteral("N6"));
    connect(n6, &QAction::triggered, this, [this] { runGuarded(this, [this] { n6Click(); }); });

    addTriageMenu(*this, bar);

    QMenu *help = bar->addMenu(QStringLiteral("&Справка"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    QAction *n3 = help->addAction(QStringLiteral("Описание функций"));
    n3->setObjectName(QStringLiteral("N3"));
    connect(n3, &QAction::triggered, this, [this] { web_->openHelpPage(); });
    QAction *about = help->addAction(QStringLiteral("&О программе..."));
    about->setObjectName(QStringLiteral("HelpAbout"));
    about->setStatusTip(QStringLiteral("Show program information"));
    connect(about, &QAction::triggered, this, [this] { web_->showAbout(this); });
}

void MainWindow::wireHandlers()
{
    auto guarded = [this](void (MainWindow::*handler)()) {
        return [this, handler] { runGuarded(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(fileOpenAct_, &QAction::triggered, this, guarded(&MainWindow::fileOpen));
    connect(filePrintAct_, &QAction::triggered, this, guarded(&MainWindow::filePrint));
    connect(fileExitAct_, &QAction::triggered, this, &QWidget::close);
    connect(editUndoCmd_, &QAction::triggered, this, guarded(&MainWindow::editUndo));
    connect(editCutCmd_, &QAction::triggered, this, guarded(&MainWindow::editCut));
    connect(editCopyCmd_, &QAction::triggered, this, guarded(&MainWindow::editCopy));
    connect(editPasteCmd_, &QAction::triggered, this, guarded(&MainWindow::editPaste));
    connect(correctionButton_, &QPushButton::clicked, this, guarded(&MainWindow::button2Click));
    connect(addWordButton_, &QPushButton::clicked, this, guarded(&MainWindow::button7Click));
    connect(batchContinueButton_, &QPushButton::clicked, this, guarded(&MainWindow::button3Click));

    // The list's selection notification: an entry chosen by mouse or keyboard; a click on the
    // entry already chosen jumps again. (Focus alone makes an entry current without choosing it.)
    connect(errorList_, &QListWidget::itemSelectionChanged, this, guarded(&MainWindow::listBox1Click));
    connect(errorList_, &QListWidget::itemClicked, this, guarded(&MainWindow::listBox1Click));

    // The panes' notifications run inside the operation that raised them.
    editorModel_->onSelectionChange([this] { runGuarded(this, [this] { selectionChange(); }); });
    resultModel_->onSelectionChange([this] { runGuarded(this, [this] { editor2SelectionChange(); }); });
    connect(editorView_, &PaneView::clicked, this, guarded(&MainWindow::editorClick));
    connect(resultView_, &PaneView::clicked, this, guarded(&MainWindow::editor2Click));

    // ActionList2Update, whenever what it reads may have changed.
    auto update = [this] { actionList2Update(); };
    connect(editorView_, &QPlainTextEdit::selectionChanged, this, update);
    connect(editorView_, &QPlainTextEdit::textChanged, this, update);
    connect(editorView_->document(), &QTextDocument::undoAvailable, this, update);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, update);
}

PaneView *MainWindow::viewOf(const TextPane &pane) const
{
    if (&pane == editorModel_.get())
        return editorView_;
    if (&pane == resultModel_.get())
        return resultView_;
    if (&pane == bufferModel_.get())
        return bufferView_;
    return nullptr;
}

SettingsDialog *MainWindow::settingsDialog() const
{
    return dialog_;
}

void MainWindow::attachSettingsDialog(SettingsDialog *dialog)
{
    dialog_ = dialog;
    if (dialog_) {
        dialog_->setRunner([this] { runCorrection(); });
        // A batch run that handed over has its successor posted: the batch is still going.
        dialog_->setRunPending([this] { return batch_->batchStepDone() && !batch_->batchFileName().empty(); });
    }
}

QPixmap MainWindow::programIcon() const
{
    return iconImage_->pixmap();
}

QString MainWindow::dialogStartFolder() const
{
    // Where the batch results go: the program's own folder when it runs portable, the
    // user's documents folder when it is installed (the open dialog then never starts in /usr/bin).
    return QFileInfo(QString::fromStdString(documents::defaultBatchFolder())).path();
}

QString MainWindow::statusPanel(const QStatusBar *bar, int panel) const
{
    const StatusPanel *label = panelOf(bar, panel);
    return label ? label->fullText() : QString();
}

void MainWindow::setStatusPanel(QStatusBar *bar, int panel, const QString &text)
{
    if (StatusPanel *label = panelOf(bar, panel))
        label->setFullText(text);
}

// ---------------------------------------------------------------- start-up and layout

void MainWindow::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (!shown_) {
        shown_ = true;
        formShow();
    }
}

void MainWindow::formShow()
{
    showCaretPosition(editor());
    showCaretPosition(result());
    setAcceptDrops(true);
    editorView_->setFocus();
    if (!commandLineDocument_.isEmpty()) {
        // A first argument that names no existing file, or names a folder, is ignored.
        const QFileInfo info(commandLineDocument_);
        if (info.exists() && info.isFile()) {
            // A load failure is shown and ends the start-up steps here.
            if (!runGuarded(this, [this] { openSourceFile(commandLineDocument_); }))
                return;
            writeSourceCharCount();
        }
    }
    setCurrentFaceName(editor(), "Times New Roman");
    setCurrentFaceName(result(), "Times New Roman");
}

void MainWindow::fitToControls()
{
    int right = 0;
    int bottom = 0;
    for (QWidget *w : content_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!w->isVisibleTo(content_))
            continue;
        right = std::max(right, w->geometry().right() + 1);
        bottom = std::max(bottom, w->geometry().bottom() + 1);
    }
    content_->setFixedSize(right, bottom);
}

void MainWindow::fitTopCaptions()
{
    fitCaption(siteLink_, kSiteLinkRect);
    const QRect counter = fitCaption(batchCounter_, kBatchCounterRect);
    // The update notice and the batch counter share one row; when both have something to
    // show, the notice moves left of the counter instead of being written over by it.
    const bool both = batchCounter_->isVisibleTo(content_) && !batchCounter_->text().isEmpty() &&
                      !updateNotice_->text().isEmpty();
    fitCaption(updateNotice_, kUpdateNoticeRect, both ? std::min(kUpdateNoticeRect.right(), counter.left() - 9) : -1);
}

QRect MainWindow::fitCaption(QLabel *label, const QRect &designed, int right)
{
    if (right < 0)
        right = designed.right();
    const int width = std::max(designed.width(), label->sizeHint().width());
    const QRect wanted(right + 1 - width, designed.top(), width, designed.height());
    if (label->geometry() != wanted)
        label->setGeometry(wanted);
    return wanted;
}

void MainWindow::applySourceMargins()
{
    editorView_->setSideMargins(kSourceSideMargin);
}

void MainWindow::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    // FormResize: the margins, then the word box refresh.
    applySourceMargins();
    runGuarded(this, [this] { selectionChange(); });
}

bool MainWindow::event(QEvent *e)
{
    if (e->type() == QEvent::StatusTip) {
        showHint(static_cast<QStatusTipEvent *>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

void MainWindow::showHint(const QString &hint)
{
    // Hint mode: one message over the whole bar; the panels come back unchanged after it.
    if (hint.isEmpty())
        sourceBar_->clearMessage();
    else
        sourceBar_->showMessage(hint);
}

// ---------------------------------------------------------------- status panels and caret

void MainWindow::showCaretPosition(TextPane &pane)
{
    const int s = pane.selStart();
    const int line0 = pane.lineFromChar(s);
    const int col0 = s - pane.lineIndex(line0);
    const int line = line0 + 1;
    const int column = col0 + 1;
    QStatusBar *bar = &pane == resultModel_.get() ? resultBar_ : sourceBar_;
    setStatusPanel(bar, 0, QString::asprintf("Строка: %3d   Символ: %3d", line, column));
    caretLine_ = line;
    caretColumn_ = column;
}

void MainWindow::moveCaretTo(TextPane &pane, int line, int column)
{
    // Both values are 16-bit unsigned: line 0 - 1 names line 65535, which does not exist.
    const int first = pane.lineIndex(static_cast<uint16_t>(line));
    pane.setSelStart(first + static_cast<uint16_t>(column));
}

void MainWindow::writeSourceCharCount()
{
    setStatusPanel(sourceBar_, 1, QStringLiteral("Кол-во символов %1").arg(editor().length()));
}

// ---------------------------------------------------------------- the run

void MainWindow::button2Click()
{
    if (dialog_)
        dialog_->execCentred();
}

void MainWindow::setDictionaryFolder(const std::string &folder)
{
    setWordFolders(dictionary::WordFolders{folder, {}});
}

void MainWindow::setWordFolders(const dictionary::WordFolders &folders)
{
    wordCache_ = std::make_unique<dictionary::Dictionary>(folders, dictionary::WordFileCache::KeepFiles);
}

const dictionary::WordFolders &MainWindow::wordFolders() const
{
    return wordCache_->folders();
}

void MainWindow::runCorrection()
{
    sinceEvents_.start();
    CorrectionRun(state_, RunPanes{editor(), result(), buffer()}, *this);
}

void MainWindow::processEventsThrottled()
{
    if (sinceEvents_.isValid() && sinceEvents_.elapsed() < kEventInterval)
        return;
    QCoreApplication::processEvents();
    sinceEvents_.start();
}

RunSettings MainWindow::settings()
{
    return dialog_ ? dialog_->runSettings() : RunSettings{};
}

SpellVerdict MainWindow::lookupWord(std::string_view word)
{
    const dictionary::Verdict v = wordCache_->lookup(word);
    return SpellVerdict{v.accepted, v.readFile};
}

void MainWindow::lookupWords(const std::vector<std::string> &words, std::vector<char> &accepted)
{
    // The cache first drops the word files changed on disk since the last run, so an edit
    // made outside the program counts as soon as the next run.
    wordCache_->judgeMany(words, accepted, [this] { processEventsThrottled(); });
}

void MainWindow::prepareWindow()
{
    if (dialog_)
        dialog_->resetProgressBar();
    errorList_->clear();
    errorList_->show();
    addWordButton_->show();
    wordBox_->show();
    wordBox_->clear();
    fitToControls();
}

void MainWindow::startProgress()
{
    if (dialog_)
        dialog_->startProgress();
}

void MainWindow::stopProgress()
{
    if (dialog_)
        dialog_->stopProgress();
}

void MainWindow::listErrors(const std::vector<std::string> &words)
{
    const QSignalBlocker block(errorList_);
    errorList_->setUpdatesEnabled(false);
    errorList_->clear();
    for (const std::string &w : words) {
        auto *item = new QListWidgetItem(toQString(w));
        // The word's own bytes, for the search: no round trip through Unicode.
        item->setData(Qt::UserRole, QByteArray(w.data(), static_cast<qsizetype>(w.size())));
        errorList_->addItem(item);
    }
    errorList_->setUpdatesEnabled(true);
}

void MainWindow::showCounts(int32_t corrections, int64_t characters)
{
    setStatusPanel(resultBar_, 2, QStringLiteral("Колличество исправлений %1").arg(corrections));
    setStatusPanel(resultBar_, 1, QStringLiteral("Кол-во символов %1").arg(characters));
}

void MainWindow::focusPane(TextPane &pane)
{
    if (PaneView *v = viewOf(pane))
        v->setFocus();
}

void MainWindow::closeDialog()
{
    if (dialog_)
        dialog_->closeAfterRun();
}

void MainWindow::checkForUpdateIfNeeded()
{
    web_->checkAfterRun();
}

// ---------------------------------------------------------------- navigation and words

void MainWindow::listBox1Click()
{
    const QList<QListWidgetItem *> chosen = errorList_->selectedItems();
    if (chosen.isEmpty())
        return;
    QListWidgetItem *item = chosen.first();
    const QByteArray bytes = item->data(Qt::UserRole).toByteArray();
    const std::string word = bytes.isNull() ? toPaneText(item->text()) : std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
    TextPane &r = result();
    const int pos = r.findText(word, 0, r.length(), stWholeWord);
    r.setSelStart(pos);
    r.setSelLength(static_cast<int>(word.size()));
    resultView_->setFocus();
}

void MainWindow::selectionChange()
{
    // The word box follows the result pane's selection, whichever pane changed. A line edit
    // holds at most 32767 characters.
    const TextPane &r = result();
    const int n = std::min(r.selLength(), 32767);
    wordBox_->setText(toQString(std::string_view(r.text()).substr(static_cast<size_t>(r.selStart()), static_cast<size_t>(n))));
}

void MainWindow::editor2SelectionChange()
{
    showCaretPosition(result());
    selectionChange();
}

void MainWindow::editor2Click()
{
    if (result().lineCount() > 1)
        moveCaretTo(editor(), caretLine_ - 1, caretColumn_ - 1);
    selectionChange();
}

void MainWindow::editorClick()
{
    if (editor().lineCount() > 1)
        moveCaretTo(result(), caretLine_ - 1, caretColumn_ - 1);
    selectionChange();
}

void MainWindow::button7Click()
{
    // Right after a run the box holds the last marked form, such as " Превет,": the word is
    // what the spell check would judge there, spelled as in the box.
    const std::string box = toPaneText(wordBox_->text());
    const std::string_view word = wordOfBox(box);
    if (word.empty()) {
        setStatusPanel(resultBar_, 3, QStringLiteral("слово не выбрано: ничего не добавлено"));
        return;
    }
    const std::string status = wordCache_->addWord(word);
    setStatusPanel(resultBar_, 3, toQString(status));
}

// ---------------------------------------------------------------- editing

void MainWindow::setCurrentFaceName(TextPane &pane, const std::string &face)
{
    if (pane.selLength() > 0)
        pane.setSelFaceName(face);
    else
        pane.setDefFaceName(face);
}

void MainWindow::actionList2Update()
{
    editCutCmd_->setEnabled(editor().selLength() > 0);
    editCopyCmd_->setEnabled(editCutCmd_->isEnabled());
    editUndoCmd_->setEnabled(editorView_->canUndoNow());
    editPasteCmd_->setEnabled(editorView_->canPasteNow());
}

void MainWindow::editUndo()
{
    editorView_->undoLastEdit();
}

void MainWindow::editCut()
{
    editorView_->cutToClipboard();
}

void MainWindow::editCopy()
{
    editorView_->copyToClipboard();
}

void MainWindow::editPaste()
{
    editorView_->pasteFromClipboard();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *e)
{
    // A caption of the content area changed its text (the update notice is set by the web
    // extras): the captions are fitted again before they are painted.
    if (watched == content_ && e->type() == QEvent::LayoutRequest)
        fitTopCaptions();
    // Shortcut dispatch of the edit commands: the key first refreshes the enabled states; an
    // enabled command then runs on the source pane wherever the focus is in this window, and
    // a disabled one leaves the key to the focused control's own handling.
    if (e->type() == QEvent::ShortcutOverride && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (w->window() == this) {
            const auto *ke = static_cast<QKeyEvent *>(e);
            const QKeySequence pressed(ke->keyCombination());
            for (QAction *a : {editUndoCmd_, editCutCmd_, editCopyCmd_, editPasteCmd_}) {
                if (a->shortcut() != pressed)
                    continue;
                actionList2Update();
                if (a->isEnabled())
                    return true; // not overridden: the command's shortcut takes the key
                break;
            }
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void MainWindow::n6Click()
{
    buffer().clear();
    editor().clear();
    result().clear();
}

} // namespace rivavez::gui
