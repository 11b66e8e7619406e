#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QtGlobal>

class QPushButton;

namespace aerolux {

struct HomeState;

// The send log as a read-only, selectable text exactly four lines high.
class SendLogView : public QPlainTextEdit {
  Q_OBJECT

 public:
  static constexpr int kVisibleLines = 4;

  explicit SendLogView(QWidget* parent = nullptr);

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void fitHeight();
  // The bottom margin, which follows whether the horizontal scroll bar shows.
  void fitBottomMargin();
};

// "Send Log" card: the header with "Clean" above the log view.
//
// The log can hold a great many lines, so a refresh does not rebuild the view: lines added at the
// top are inserted there, an OK mark appended to the top line replaces that one line, and only an
// emptied log (a new epoch) rebuilds. Only the top line ever changes in place.
class SendLogCard : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 200;

  explicit SendLogCard(QWidget* parent = nullptr);

  void render(const HomeState& state);

  SendLogView* view() const { return view_; }
  QPushButton* cleanButton() const { return clean_; }
  // How often the view was rebuilt from the whole log (for tests).
  int rebuildCount() const { return rebuilds_; }

 signals:
  void cleanPressed();

 private:
  void rebuild(const QStringList& log);

  SendLogView* view_;
  QPushButton* clean_;
  // What the view shows, to tell what changed since: which log, how many lines, the top line.
  quint64 shownEpoch_ = 0;
  qsizetype shownCount_ = 0;
  QString shownTop_;
  bool shownAny_ = false;
  int rebuilds_ = 0;
};

}  // namespace aerolux
