#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace aerolux {

// Asks the user for a file to read or to write, or whether a file may be replaced. The answer
// comes later, through `done`, with the chosen path or an empty text when the user cancelled;
// nothing blocks the loop meanwhile. The window uses file dialogs and the platform's question;
// tests install a chooser that answers for the user.
class FileChooser {
 public:
  struct Request {
    // Replace asks whether the existing file `start` may be written over: the answer is that
    // path for yes, empty for no.
    enum Mode { Open, Save, Replace };
    Mode mode = Open;
    QString caption;
    // The folder to start in, for Save a whole suggested path, for Replace the file in question.
    QString start;
    QString filter;         // "Curve files (*.json)"
    QString defaultSuffix;  // added to a typed name without one, for Save
  };

  virtual ~FileChooser() = default;
  virtual void choose(QWidget* parent, const Request& request,
                      std::function<void(const QString& path)> done) = 0;
};

// A window-modal QFileDialog, or for Replace the question a save dialog asks before it writes
// over a file, opened with open(), so the loop runs on while it is shown.
class DialogFileChooser : public FileChooser {
 public:
  void choose(QWidget* parent, const Request& request,
              std::function<void(const QString& path)> done) override;
};

}  // namespace aerolux
