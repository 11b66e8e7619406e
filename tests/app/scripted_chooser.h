#pragma once

#include <QStringList>
#include <QTimer>
#include <deque>
#include <memory>

#include "file_chooser.h"
#include "home_page.h"

namespace aerolux::test {

// Answers file dialogs in place of the user, one queued answer per dialog (an empty one is a
// cancel), in a later loop step as a real dialog would. Keeps what each dialog was asked.
class ScriptedChooser : public FileChooser {
 public:
  void choose(QWidget*, const Request& request,
              std::function<void(const QString& path)> done) override {
    requests.push_back(request);
    QString answer;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    QTimer::singleShot(0, [done = std::move(done), answer] { done(answer); });
  }

  std::deque<QString> answers;
  std::vector<Request> requests;

  // Puts a scripted chooser in place of the page's dialogs; the page owns it.
  static ScriptedChooser* installOn(HomePage& page) {
    auto owned = std::make_unique<ScriptedChooser>();
    ScriptedChooser* chooser = owned.get();
    page.setFileChooser(std::move(owned));
    return chooser;
  }
};

}  // namespace aerolux::test
