// The window's document commands: opening (directly or through the Word converter), the
// batch, saving and printing the result, dropped files. The work itself is done by
// documents/; this file holds the dialogs and what the window shows.
#include "mainwindow/main_window.h"

#include "documents/open_document.h"
#include "documents/print.h"
#include "documents/save.h"
#include "engine/errors.h"
#include "engine/settings_dialog.h"
#include "mainwindow/guarded.h"
#include "mainwindow/pane_text.h"
#include "mainwindow/pane_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>

namespace rivavez::gui {

namespace {

const QString kOpenFilter = QStringLiteral("*.RTF;*.txt;*.doc;*.docx (*.RTF *.rtf *.txt *.TXT *.doc *.DOC *.docx *.DOCX)");

QString fromUtf8(const char *s) { return QString::fromUtf8(s); }

} // namespace

// ---------------------------------------------------------------- dialogs

FileDialogAnswer MainWindow::chooseFiles(const FileDialogRequest &request)
{
    if (fileChooser_)
        return fileChooser_(request);
    QFileDialog dialog(this, QString(), request.start, request.filter);
    QCheckBox *readOnly = nullptr;
    if (request.kind == FileDialogRequest::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(request.suffix.isEmpty() ? fromUtf8(documents::kSaveDefaultSuffix) : request.suffix);
        // The file written may not be the one chosen (x.txt writes x.txt.rtf): the window
        // asks before replacing the file it actually writes.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setFileMode(request.several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        if (request.readOnlyBox) {
            // Qt's own dialog, so that the check box can sit below its controls.
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout())) {
                readOnly = new QCheckBox(QStringLiteral("Только чтение"), &dialog);
                readOnly->setObjectName(QStringLiteral("ReadOnlyBox"));
                grid->addWidget(readOnly, grid->rowCount(), 0, 1, -1);
            }
        }
    }
    FileDialogAnswer answer;
    if (dialog.exec() == QDialog::Accepted) {
        answer.files = dialog.selectedFiles();
        answer.readOnly = readOnly && readOnly->isChecked();
    }
    return answer;
}

QString MainWindow::chooseSaveFile(const QString &start)
{
    const FileDialogAnswer chosen = chooseFiles(
        {.kind = FileDialogRequest::Save, .start = start, .filter = fromUtf8(documents::kSaveDialogFilter)});
    if (chosen.files.isEmpty())
        return {};
    const QString path = QString::fromStdString(documents::savedFileName(chosen.files.first().toStdString()));
    if (documents::saveWouldReplace(path.toStdString()) && !confirmReplace(path))
        return {};
    return path;
}

bool MainWindow::confirmReplace(const QString &path)
{
    return QMessageBox::question(this, kApplicationTitle,
                                 QStringLiteral("Файл %1 уже существует.\nЗаменить его?").arg(path),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

// ---------------------------------------------------------------- opening

void MainWindow::openSourceFile(const QString &path)
{
    documents::loadSourceFile(editor(), path.toStdString());
    documentPath_ = path;
    editorView_->setFocus();
}

bool MainWindow::wordInstalled() const
{
    return documents::WordInstalled(batchOptions_.converter);
}

void MainWindow::importWordDocument(const QString &path)
{
    // The converter takes a second or more; the window waits for it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // The first Word document starts the converter; it stays running for the next ones
    // until it has gone unused for a while.
    const documents::ImportedDocument doc =
        documents::ImportWordDocument(path.toStdString(), buffer(), editor(), *wordConverter_);
    QGuiApplication::clipboard()->setMimeData(documents::importedDocumentMimeData(doc));
}

void MainWindow::setWordConverterIdleTime(std::chrono::milliseconds idle)
{
    // Checked twice per idle time: the converter ends between one and one and a half of it
    // after its last document.
    wordConverterIdle_ = idle;
    wordConverterCheck_->start(std::max<std::chrono::milliseconds>(idle / 2, std::chrono::milliseconds(1)));
}

void MainWindow::fileOpen()
{
    const FileDialogAnswer chosen = chooseFiles({.kind = FileDialogRequest::Open,
                                                 .start = openDialogFolder_,
                                                 .filter = kOpenFilter,
                                                 .several = openDialogMultiple_,
                                                 .readOnlyBox = openDialogMultiple_});
    if (!chosen.files.isEmpty()) {
        const QString path = chosen.files.first();
        if (documents::loadRouteFor(path.toStdString()) == documents::LoadRoute::Converter) {
            if (!wordInstalled()) {
                QMessageBox box(QMessageBox::Information, kApplicationTitle, fromUtf8(documents::kWordNotInstalled),
                                QMessageBox::Ok, this);
                box.setInformativeText(fromUtf8(documents::kInstallConverterHint));
                box.exec();
                return;
            }
            // Appended to what the pane holds; DocumentPath and the pane's flags stay.
            importWordDocument(path);
        } else {
            openSourceFile(path);
            // The read-only box is offered only once a batch open has changed the dialog.
            editor().setReadOnly(openDialogMultiple_ && chosen.readOnly);
        }
    }
    writeSourceCharCount();
    actionList2Update();
}

void MainWindow::setConverterOptions(const documents::ConverterOptions &options)
{
    batchOptions_.converter = options;
    wordConverter_ = std::make_shared<documents::WordConverter>(options);
    makeBatchController();
}

void MainWindow::setBatchFolder(const std::string &folder)
{
    batchOptions_.outputFolder = folder;
    makeBatchController();
}

void MainWindow::makeBatchController()
{
    setBatchController(nullptr);
    ++batchGeneration_;
    batch_ = std::make_unique<documents::BatchController>(*batchWindow_, RunPanes{editor(), result(), buffer()},
                                                           batchOptions_, wordConverter_);
    setBatchController(batch_.get());
}

// ---------------------------------------------------------------- batch

void MainWindow::n2Click()
{
    // From now on every open dialog accepts several files and offers its read-only box.
    openDialogMultiple_ = true;
    const FileDialogAnswer chosen = chooseFiles({.kind = FileDialogRequest::Open,
                                                 .start = openDialogFolder_,
                                                 .filter = kOpenFilter,
                                                 .several = true,
                                                 .readOnlyBox = true});
    std::vector<std::string> paths;
    for (const QString &path : chosen.files)
        paths.push_back(path.toStdString());
    batch_->startBatch(paths);
}

void MainWindow::loadNextBatchFile()
{
    batch_->loadNextBatchFile();
}

void MainWindow::button3Click()
{
    batch_->continueWithNextDocument();
}

void MainWindow::BatchWindow::openSourceFile(const std::string &path)
{
    w_.openSourceFile(QString::fromStdString(path));
}

void MainWindow::BatchWindow::wordDocumentImported(const documents::ImportedDocument &doc)
{
    QGuiApplication::clipboard()->setMimeData(documents::importedDocumentMimeData(doc));
}

void MainWindow::BatchWindow::showRemainingFiles(int remaining)
{
    w_.batchCounter_->setText(fromUtf8(documents::kRemainingFilesPrefix) + QString::number(remaining));
    w_.fitTopCaptions();
}

void MainWindow::BatchWindow::showRemainingFilesLabel()
{
    w_.batchCounter_->show();
    w_.fitTopCaptions();
    w_.fitToControls();
}

void MainWindow::BatchWindow::showCharacterCount()
{
    w_.writeSourceCharCount();
}

void MainWindow::BatchWindow::post(std::function<void()> call)
{
    // The next document's run starts once this run has returned, so a queue of any length
    // runs at one nesting depth.
    MainWindow *w = &w_;
    const unsigned generation = w->batchGeneration_;
    QTimer::singleShot(0, w, [w, generation, call = std::move(call)] {
        if (w->batchGeneration_ == generation)
            runGuarded(w, call);
    });
}

void MainWindow::BatchWindow::showSettingsDialog()
{
    w_.button2Click();
}

void MainWindow::BatchWindow::closeSettingsDialog()
{
    SettingsDialog *d = w_.dialog_;
    if (!d || !d->isVisible())
        return;
    // A batch stopped between two runs: the last run handed over with its progress running.
    d->stopProgress();
    d->closeAfterRun();
}

void MainWindow::BatchWindow::startRun()
{
    if (w_.dialog_)
        w_.dialog_->startButton()->click();
    else
        w_.runCorrection();
}

// ---------------------------------------------------------------- saving and printing

void MainWindow::toolButton2Click()
{
    const QString path = chooseSaveFile(saveDialogFolder_);
    if (path.isEmpty())
        return;
    documents::savePane(result(), path.toStdString());
}

void MainWindow::filePrint()
{
    QPrinter printer;
    if (printerSetup_) {
        if (!printerSetup_(printer))
            return;
    } else if (QPrinterInfo::defaultPrinter().isNull()) {
        // Qt's print dialog would offer a PDF stand-in that prints nowhere: say there is no
        // printer, and offer the pages as a PDF file instead.
        if (!choosePdfOutput(printer))
            return;
    } else {
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    documents::printPane(result(), printer, documentPath_.toStdString());
}

bool MainWindow::choosePdfOutput(QPrinter &printer)
{
    QMessageBox box(QMessageBox::Warning, kApplicationTitle, fromUtf8(documents::kNoDefaultPrinter),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setInformativeText(QStringLiteral("Сохранить страницы в файл PDF?"));
    box.setDefaultButton(QMessageBox::Yes);
    if (box.exec() != QMessageBox::Yes)
        return false;
    const FileDialogAnswer chosen = chooseFiles({.kind = FileDialogRequest::Save,
                                                 .start = saveDialogFolder_,
                                                 .filter = QStringLiteral("PDF (*.pdf)"),
                                                 .suffix = QStringLiteral("pdf")});
    if (chosen.files.isEmpty())
        return false;
    QString path = chosen.files.first();
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    if (QFileInfo::exists(path) && !confirmReplace(path))
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    return true;
}

// ---------------------------------------------------------------- dropped files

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
    // Yes saves the source pane as RTF under a name the user picks, with the rules of the
    // result pane's Save; cancelling there abandons the operation, so no text is lost unasked.
    const QString path = chooseSaveFile(documentPath_.isEmpty() ? saveDialogFolder_ : documentPath_);
    if (path.isEmpty())
        return false;
    documents::savePane(editor(), path.toStdString());
    return true;
}

void MainWindow::dropFile(const QString &path)
{
    if (path.isEmpty() || !askSaveChanges())
        return;
    // A dropped file is always loaded directly, whatever its extension.
    openSourceFile(path);
    writeSourceCharCount();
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
