#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace aerolux {

// Asks the user for a file to read or to write. The answer comes later, through `done`, with the
// chosen path or an empty text when the user cancelled; nothing blocks the loop meanwhile. The
// window uses file dialogs; tests install a chooser that answers for the user.
class FileChooser {
 public:
  struct Request {
    enum Mode { Open, Save };
    Mode mode = Open;
    QString caption;
    // The folder to start in, or for Save a whole suggested path.
    QString start;
    QString filter;         // "Curve files (*.json)"
    QString defaultSuffix;  // added to a typed name without one, for Save
  };

  virtual ~FileChooser() = default;
  virtual void choose(QWidget* parent, const Request& request,
                      std::function<void(const QString& path)> done) = 0;
};

// A window-modal QFileDialog opened with open(), so the loop runs on while it is shown.
class DialogFileChooser : public FileChooser {
 public:
  void choose(QWidget* parent, const Request& request,
              std::function<void(const QString& path)> done) override;
};

}  // namespace aerolux
