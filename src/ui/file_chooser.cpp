/*
 * Configures a file dialog for opening or saving, shows it, and turns its finished signal into one
 * path for the callback. The dialog outlives the call and deletes itself on closing.
 */
#include "file_chooser.h"

#include <QFileDialog>

namespace aerolux {

void DialogFileChooser::choose(QWidget* parent, const Request& request,
                               std::function<void(const QString& path)> done) {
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
        done(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
      });
  dialog->open();
}

}  // namespace aerolux
