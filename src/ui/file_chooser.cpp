/*
 * Shows a file dialog or a yes/no question as a window-modal box and hands the answer to the
 * caller's callback once the box finishes. A Replace request branches off to the question, while
 * Open and Save share one dialog set up in two ways. Both boxes delete themselves after closing.
 */
#include "file_chooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace aerolux {
namespace {

// The words and the answers of the question Qt's own save dialog asks; No is the default, so
// that Enter keeps the file.
void askReplace(QWidget* parent, const FileChooser::Request& request,
                std::function<void(const QString& path)> done) {
  // Only the file name is shown, but a yes returns the whole path: "/a/b.json" asks about
  // "b.json".
  auto* box = new QMessageBox(QMessageBox::Warning, request.caption,
                              QFileDialog::tr("%1 already exists.\nDo you want to replace it?")
                                  .arg(QFileInfo(request.start).fileName()),
                              QMessageBox::Yes | QMessageBox::No, parent);
  box->setTextFormat(Qt::PlainText);  // a file name is not markup
  box->setDefaultButton(QMessageBox::No);
  // Escape or closing the box counts as No, so the callback gets an empty path.
  box->setEscapeButton(QMessageBox::No);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  QObject::connect(box, &QDialog::finished, box,
                   [box, path = request.start, done = std::move(done)] {
                     const bool yes = box->standardButton(box->clickedButton()) == QMessageBox::Yes;
                     done(yes ? path : QString());
                   });
  box->open();
}

}  // namespace

void DialogFileChooser::choose(QWidget* parent, const Request& request,
                               std::function<void(const QString& path)> done) {
  // Must return here, since `done` has been moved away.
  if (request.mode == Request::Replace) {
    askReplace(parent, request, std::move(done));
    return;
  }
  auto* dialog = new QFileDialog(parent, request.caption, request.start, request.filter);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  if (request.mode == Request::Save) {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!request.defaultSuffix.isEmpty()) dialog->setDefaultSuffix(request.defaultSuffix);
  } else {
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
  }
  QObject::connect(
      dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QStringList files = dialog->selectedFiles();
        // A cancelled dialog can still list a selection, so the result code is tested too; the
        // emptiness test guards first().
        done(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
      });
  dialog->open();
}

}  // namespace aerolux
