// The window's document commands: opening, the batch queue, saving and printing the result,
// dropped files. These are the entry points the documents side builds on; they stay small
// here and call the pane's own formats.
#include "mainwindow/main_window.h"

#include "engine/errors.h"
#include "engine/settings_dialog.h"
#include "mainwindow/guarded.h"
#include "mainwindow/pane_text.h"
#include "mainwindow/pane_view.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

namespace rivavez::gui {

namespace {

const QString kOpenFilter = QStringLiteral("*.RTF;*.txt;*.doc;*.docx (*.RTF *.rtf *.txt *.TXT *.doc *.DOC *.docx *.DOCX)");
const QString kSaveFilter = QStringLiteral("Rich Text Files (*.RTF) (*.RTF *.rtf)");
const QString kBatchFolder = QStringLiteral("пакетная обработка");

// Documents whose path (folder names included) holds ".doc" go through the Word converter.
bool isWordDocument(const QString &path)
{
    return path.toLower().contains(QStringLiteral(".doc"));
}

} // namespace

void MainWindow::openSourceFile(const QString &path)
{
    editor().loadFromFile(path.toStdString());
    documentPath_ = path;
    editorView_->setFocus();
    editor().setModified(false);
}

bool MainWindow::wordInstalled() const
{
    // No Word converter is wired into the window yet.
    return false;
}

void MainWindow::importWordDocument(const QString &path)
{
    (void)path;
    throw Error("Class not registered, ProgID: \"Word.Application\"");
}

void MainWindow::fileOpen()
{
    QFileDialog dialog(this, QString(), openDialogFolder_, kOpenFilter);
    dialog.setFileMode(openDialogMultiple_ ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const QString path = dialog.selectedFiles().first();
        if (isWordDocument(path)) {
            if (!wordInstalled()) {
                QMessageBox::information(this, kApplicationTitle, QStringLiteral("MS Word не установлен"));
                return;
            }
            importWordDocument(path);
        } else {
            openSourceFile(path);
            // The dialog has no read-only check box: a direct open leaves the pane editable.
            editor().setReadOnly(false);
        }
    }
    writeSourceCharCount();
    actionList2Update();
}

void MainWindow::n2Click()
{
    batchStepDone_ = false;
    openDialogMultiple_ = true;
    QFileDialog dialog(this, QString(), openDialogFolder_, kOpenFilter);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (const QString &path : dialog.selectedFiles())
        if (path.size() > 2)
            batchQueue_.add(path.toStdString());
    loadNextBatchFile();
    batchCounter_->show();
    fitToControls();
    button2Click();
}

void MainWindow::loadNextBatchFile()
{
    if (batchQueue_.empty() || batchQueue_[0].empty())
        return;
    const QString path = QString::fromStdString(batchQueue_[0]);
    auto removeHead = [this] {
        batchQueue_.remove(0);
        for (int i = batchQueue_.count() - 1; i >= 0; --i)
            if (batchQueue_[i].empty())
                batchQueue_.remove(i);
    };
    editor().clear();
    result().clear();
    buffer().clear();
    if (isWordDocument(path)) {
        importWordDocument(path);
        currentFileName_ = QFileInfo(path).fileName();
        removeHead();
    } else {
        openSourceFile(path);
        currentFileName_ = QFileInfo(path).fileName();
        removeHead();
        batchCounter_->setText(QStringLiteral("Осталось файлов %1").arg(batchQueue_.count()));
    }
    writeSourceCharCount();
}

std::string MainWindow::batchFileName()
{
    return currentFileName_.toStdString();
}

void MainWindow::saveBatchResult(TextPane &pane)
{
    const QString folder = programFolder() + QLatin1Char('/') + kBatchFolder;
    QDir().mkdir(folder); // an existing folder is fine; a failure shows at the save
    pane.saveToFile((folder + QLatin1Char('/') + currentFileName_ + QStringLiteral(".rtf")).toStdString());
}

void MainWindow::continueBatch()
{
    // The next document's run starts once this run has returned, so a queue of any length
    // runs at one nesting depth.
    QTimer::singleShot(0, this, [this] { batchContinueButton_->click(); });
}

void MainWindow::button3Click()
{
    if (!batchStepDone_)
        return;
    batchStepDone_ = false;
    try {
        loadNextBatchFile();
    } catch (...) {
        // A document that cannot be loaded stops the batch. Batch mode ends with it: the
        // previous document's result is saved already, and a further "Старт" over the
        // emptied panes must not write an empty result over it.
        currentFileName_.clear();
        throw;
    }
    if (dialog_)
        dialog_->startButton()->click();
}

void MainWindow::toolButton2Click()
{
    QFileDialog dialog(this, QString(), saveDialogFolder_, kSaveFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The extension is always appended.
    const QString name = dialog.selectedFiles().first() + QStringLiteral(".rtf");
    result().saveToFile(name.toStdString());
    result().setModified(false);
}

void MainWindow::filePrint()
{
    if (QPrinterInfo::availablePrinters().isEmpty())
        throw Error("There is no default printer currently selected");
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printer.setDocName(documentPath_);
    resultView_->flush();
    std::unique_ptr<QTextDocument> copy(resultView_->document()->clone());
    copy->print(&printer);
}

bool MainWindow::askSaveChanges()
{
    if (!editor().modified())
        return true;
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, QStringLiteral("Confirm"), QStringLiteral("Save changes to %1?").arg(documentPath_),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::No)
        return true;
    if (answer != QMessageBox::Yes)
        return false;
    // Yes saves the source pane (as RTF) under a name the user picks; cancelling that
    // abandons the operation, so no text is lost unasked.
    QFileDialog dialog(this, QString(), documentPath_.isEmpty() ? saveDialogFolder_ : documentPath_, kSaveFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    editor().saveToFile(dialog.selectedFiles().first().toStdString());
    editor().setModified(false);
    return true;
}

void MainWindow::dropFile(const QString &path)
{
    if (path.isEmpty() || !askSaveChanges())
        return;
    // A dropped file is always loaded directly, whatever its extension.
    openSourceFile(path);
}

void MainWindow::dragEnterEvent(QDragEnterEvent *e)
{
    if (carriesFiles(e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void MainWindow::dropEvent(QDropEvent *e)
{
    if (!carriesFiles(e->mimeData())) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // Only the first dropped file is taken.
    const QString path = e->mimeData()->urls().first().toLocalFile();
    QTimer::singleShot(0, this, [this, path] { runGuarded(this, [this, path] { dropFile(path); }); });
}

} // namespace rivavez::gui
