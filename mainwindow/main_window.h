// The main window: the source pane above the result pane, a toolbar and a status bar for
// each, the error column on the right, "Коррекция", the banner strip and the menus. It hosts
// the correction run (RunHost) and owns the three pane models.
//
// Widgets carry the component names of the program's design as object names (Editor, editor2,
// ListBox1, Button7, ...); members and methods are named for what they do, with the design's
// handler name in the comment. Every handler that can fail runs through runGuarded().
//
// The document commands (opening, the Word converter, batch, saving, printing) are built on
// documents/: the window owns one BatchController and answers the batch hooks of the run
// through it (BatchRunHost). The platform's file and print dialogs can be replaced by
// functions, which is how the tests answer them.
#pragma once

#include "documents/batch.h"
#include "documents/word_import.h"
#include "engine/correction_run.h"
#include "engine/primitives.h"
#include "engine/text_pane.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPrinter;
class QPushButton;
class QStatusBar;
class QToolBar;

namespace rivavez {
class SettingsDialog;
namespace dictionary {
class Dictionary;
struct WordFolders;
}
namespace web {
class WebExtras;
}
} // namespace rivavez

namespace rivavez::gui {

class PaneView;

// What the window asks of a file dialog.
struct FileDialogRequest {
    enum Kind { Open, Save };
    Kind kind = Open;
    QString start;        // initial folder, or a file name to propose
    QString filter;
    bool several = false;     // the open dialog accepts several files
    bool readOnlyBox = false; // the open dialog shows its read-only check box
    QString suffix = {};      // the save dialog's default suffix; empty: the RTF one
};

// What the dialog gave back: no files when the user cancelled.
struct FileDialogAnswer {
    QStringList files;
    bool readOnly = false; // the read-only check box was ticked (only when it was shown)
};

using FileChooser = std::function<FileDialogAnswer(const FileDialogRequest &)>;
// Sets up the printer as the print dialog would; false when the user cancelled.
using PrinterSetup = std::function<bool(QPrinter &)>;

class MainWindow : public QMainWindow, public documents::BatchRunHost {
    Q_OBJECT
public:
    static inline const QString kProgramVersion = QStringLiteral("1.54");
    static constexpr int kPaneFontPixels = 19;
    static constexpr int kSourceSideMargin = 6;
    static constexpr int kEventInterval = 15; // ms between two event runs inside a correction run

    // Creation (FormCreate): version, banner start-up and update check, batch queue, caption,
    // hint handler, dialog folders, the word box refresh.
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The settings dialog created after the window; "Коррекция" shows it, "Старт" runs.
    void attachSettingsDialog(SettingsDialog *dialog);
    SettingsDialog *settingsDialog() const;
    // The document named on the command line, loaded at first show.
    void setCommandLineDocument(const QString &path) { commandLineDocument_ = path; }
    // The word folders; the program's own (dictionary::defaultWordFolders()) unless set. One
    // folder (with a trailing separator) is read and written, as in the portable layout.
    void setDictionaryFolder(const std::string &folder);
    void setWordFolders(const dictionary::WordFolders &folders);
    const dictionary::WordFolders &wordFolders() const;
    // The dictionary the runs judge with, its word files kept while the window lives.
    dictionary::Dictionary &wordDictionary() const { return *wordCache_.get(); }

    // ---- documents
    // Stand-ins for the platform's file dialogs and print dialog; an empty function puts
    // the platform's dialog back.
    void setFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }
    void setPrinterSetup(PrinterSetup setup) { printerSetup_ = std::move(setup); }
    // The Word converter and the batch output folder (default: "пакетная обработка" beside
    // the program). Setting either starts a fresh batch controller: set them before a batch.
    void setConverterOptions(const documents::ConverterOptions &options);
    void setBatchFolder(const std::string &folder);
    const documents::ConverterOptions &converterOptions() const { return batchOptions_.converter; }
    // The converter that stays running for Word documents, and how long it may go unused.
    documents::WordConverter &wordConverter() { return *wordConverter_; }
    void setWordConverterIdleTime(std::chrono::milliseconds idle);
    documents::BatchController &batch() { return *batch_; }

    // ---- the panes
    TextPane &editor() { return *editorModel_; }
    TextPane &result() { return *resultModel_; }
    TextPane &buffer() { return *bufferModel_; }
    PaneView *editorView() const { return editorView_; }
    PaneView *resultView() const { return resultView_; }
    PaneView *bufferView() const { return bufferView_; }
    PaneView *viewOf(const TextPane &pane) const;
    EngineState &engineState() { return state_; }

    // ---- widgets
    QListWidget *errorList() const { return errorList_; }
    QPushButton *addWordButton() const { return addWordButton_; }
    QLineEdit *wordBox() const { return wordBox_; }
    QPushButton *correctionButton() const { return correctionButton_; }
    QPushButton *batchContinueButton() const { return batchContinueButton_; }
    QLabel *batchCounter() const { return batchCounter_; }
    QStatusBar *sourceStatusBar() const { return sourceBar_; }
    QStatusBar *resultStatusBar() const { return resultBar_; }
    QString statusPanel(const QStatusBar *bar, int panel) const;
    void setStatusPanel(QStatusBar *bar, int panel, const QString &text);
    web::WebExtras *webExtras() const { return web_; }
    QPixmap programIcon() const;

    // ---- window state
    QString documentPath() const { return documentPath_; }
    int caretLine() const { return caretLine_; }
    int caretColumn() const { return caretColumn_; }
    QString currentFileName() const { return QString::fromStdString(batch_->batchFileName()); }
    QString dialogStartFolder() const; // the program's folder, or the documents folder when installed

    // ---- start-up and layout
    void formShow();        // FormShow, run once at the first show
    void fitToControls();   // the content area: the extent of the visible controls
    // The captions left of "Коррекция" (Label7, Label6, Label1) end where it begins; one
    // longer than its designed width grows leftwards, so the whole caption shows.
    void fitTopCaptions();
    void applySourceMargins();
    void showHint(const QString &hint); // ShowHint: hint mode of the source status bar

    // ---- status panels and caret
    void showCaretPosition(TextPane &pane);                 // ShowCaretPosition
    void moveCaretTo(TextPane &pane, int line, int column); // MoveCaretTo (16-bit line, column)
    void writeSourceCharCount();                            // "Кол-во символов N" of the source

    // ---- commands
    void openSourceFile(const QString &path); // OpenSourceFile
    void fileOpen();                          // FileOpen ("&Открыть - один файл", Ctrl+O)
    void n2Click();                           // "Открыть - пакетная обработка"
    void loadNextBatchFile();                 // LoadNextBatchFile
    void button3Click();                      // Button3Click: the batch continuation
    void filePrint();                         // FilePrint ("&Печать", Ctrl+P)
    void toolButton2Click();                  // ToolButton2Click: save the result as RTF
    void dropFile(const QString &path);       // a file dropped on the window
    bool askSaveChanges();                    // false: the user cancelled
    bool wordInstalled() const;               // the converter was found
    void importWordDocument(const QString &path); // appends to Editor, leaves it on the clipboard
    void button2Click(); // "Коррекция": the settings dialog, modally
    void runCorrection(); // "Старт": one correction run over the panes
    void n6Click();      // "Очистить все"

    // ---- error navigation and words
    void listBox1Click();
    void selectionChange();       // the source pane's selection changed
    void editor2SelectionChange();
    void editor2Click();
    void editorClick();
    void button7Click();          // "Добавить в словарь"

    // ---- editing
    // CurrentTextAttributes(pane).Name := face: the selection's face when the pane has a
    // selection, else the pane's default face.
    void setCurrentFaceName(TextPane &pane, const std::string &face);
    void actionList2Update(); // enabled states of the four edit commands
    void editUndo();
    void editCut();
    void editCopy();
    void editPaste();
    QAction *editUndoCmd() const { return editUndoCmd_; }
    QAction *editCutCmd() const { return editCutCmd_; }
    QAction *editCopyCmd() const { return editCopyCmd_; }
    QAction *editPasteCmd() const { return editPasteCmd_; }

    // Lets pending events run, at most once per kEventInterval.
    void processEventsThrottled();

    // ---- RunHost
    RunSettings settings() override;
    SpellVerdict lookupWord(std::string_view word) override;
    void lookupWords(const std::vector<std::string> &words, std::vector<char> &accepted) override;
    void processEvents() override { processEventsThrottled(); }
    void prepareWindow() override;
    void startProgress() override;
    void stopProgress() override;
    void listErrors(const std::vector<std::string> &words) override;
    void showCounts(int32_t corrections, int64_t characters) override;
    void focusPane(TextPane &pane) override;
    void closeDialog() override;
    void checkForUpdateIfNeeded() override;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    void createPanes();
    void createToolBars();
    void createStatusBars();
    void createSideControls();
    void createMenus();
    void createEditCommands();
    void wireHandlers();
    QAction *makeAction(const QString &text, const QString &hint, const QKeySequence &shortcut = {});
    // Places a caption of the top row at its designed width or its text's, whichever is
    // wider, ending at `right` (default: where the design ends it); returns the geometry.
    static QRect fitCaption(QLabel *label, const QRect &designed, int right = -1);
    void makeBatchController();
    FileDialogAnswer chooseFiles(const FileDialogRequest &request);
    QString chooseSaveFile(const QString &start);
    bool confirmReplace(const QString &path);
    // No printer: says so and offers to write the pages to a PDF file; false when the user
    // declines or cancels, else `printer` writes to the chosen file.
    bool choosePdfOutput(QPrinter &printer);

    class BatchWindow;

    // models first: the views refer to them
    std::unique_ptr<TextPane> editorModel_;
    std::unique_ptr<TextPane> resultModel_;
    std::unique_ptr<TextPane> bufferModel_;
    EngineState state_;

    QWidget *content_ = nullptr;
    PaneView *editorView_ = nullptr;
    PaneView *resultView_ = nullptr;
    PaneView *bufferView_ = nullptr;
    QToolBar *sourceToolBar_ = nullptr;
    QToolBar *resultToolBar_ = nullptr;
    QStatusBar *sourceBar_ = nullptr;
    QStatusBar *resultBar_ = nullptr;
    QLabel *bannerStrip_ = nullptr;   // Image2
    QLabel *siteLink_ = nullptr;      // Label7
    QLabel *updateNotice_ = nullptr;  // Label6
    QLabel *bannerLink_ = nullptr;    // Label12
    QLabel *batchCounter_ = nullptr;  // Label1
    QLabel *iconImage_ = nullptr;     // Image1
    QPushButton *correctionButton_ = nullptr;   // Button2
    QPushButton *batchContinueButton_ = nullptr; // Button3
    QListWidget *errorList_ = nullptr;
    QPushButton *addWordButton_ = nullptr;
    QLineEdit *wordBox_ = nullptr;

    QAction *fileOpenAct_ = nullptr;
    QAction *fileSaveAct_ = nullptr;
    QAction *filePrintAct_ = nullptr;
    QAction *fileExitAct_ = nullptr;
    QAction *editUndoCmd_ = nullptr;
    QAction *editCutCmd_ = nullptr;
    QAction *editCopyCmd_ = nullptr;
    QAction *editPasteCmd_ = nullptr;

    QPointer<SettingsDialog> dialog_;
    web::WebExtras *web_ = nullptr;
    // Word files read once and kept while the window lives; files changed on disk are read
    // again at the next run, and a word added here drops its file.
    std::unique_ptr<dictionary::Dictionary> wordCache_;

    std::unique_ptr<BatchWindow> batchWindow_;
    documents::BatchOptions batchOptions_;
    // Word documents opened or queued go through one converter that stays running; it is
    // closed after a while without use and with the window.
    std::shared_ptr<documents::WordConverter> wordConverter_;
    std::chrono::milliseconds wordConverterIdle_ = std::chrono::minutes(3);
    QTimer *wordConverterCheck_ = nullptr;
    std::unique_ptr<documents::BatchController> batch_;
    unsigned batchGeneration_ = 0; // a continuation posted by a replaced controller is dropped
    FileChooser fileChooser_;
    PrinterSetup printerSetup_;

    QString commandLineDocument_;
    QString documentPath_;
    int caretLine_ = 0;
    int caretColumn_ = 0;
    QString openDialogFolder_;
    QString saveDialogFolder_;
    bool openDialogMultiple_ = false;
    bool shown_ = false;
    bool listChangedByMouse_ = false;
    QElapsedTimer sinceEvents_;
};

// The window as the batch controller sees it.
class MainWindow::BatchWindow final : public documents::BatchHost {
public:
    explicit BatchWindow(MainWindow &w) : w_(w) {}
    void openSourceFile(const std::string &path) override;
    void wordDocumentImported(const documents::ImportedDocument &doc) override;
    void showRemainingFiles(int remaining) override;
    void showRemainingFilesLabel() override;
    void showCharacterCount() override;
    void post(std::function<void()> call) override;
    void showSettingsDialog() override;
    void closeSettingsDialog() override;
    void startRun() override;

private:
    MainWindow &w_;
};

} // namespace rivavez::gui
