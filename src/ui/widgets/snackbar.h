#pragma once

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

namespace aerolux {

// A short message at the bottom of the window that fades away by itself, or goes at once when it
// is clicked. It never takes the focus; a newer message replaces the shown one.
class Snackbar : public QWidget {
  Q_OBJECT

 public:
  // A message's lines at `width`: broken between words, and inside a word only where one word is
  // longer than a line (a path).
  static QStringList wrappedLines(const QString& text, const QFont& font, double width);

  // An error says what failed; a status says what was done (a file saved). Screen readers hear
  // the kind as the message's name.
  enum class Kind { Error, Status };

  static constexpr int kShowMs = 4000;
  static constexpr int kFadeMs = 300;

  explicit Snackbar(QWidget* parent);
  ~Snackbar() override;

  void showMessage(const QString& message, Kind kind = Kind::Error);
  const QString& message() const { return message_; }
  Kind kind() const { return kind_; }
  // Hides the message at once.
  void dismiss();

  // A widget of the window whose area the message never covers (what the user reads beside it).
  void setKeepClear(QWidget* widget);
  // Places itself at the bottom centre of its parent; where that would cover the keep-clear
  // widget, centred in the room left of it, or where that room is too narrow, above it.
  void reposition();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QRectF textRect() const;
  int heightFor(int width) const;

  QString message_;
  Kind kind_ = Kind::Error;
  QTimer hideTimer_;
  QVariantAnimation fade_;
  double opacity_ = 1.0;
  QPointer<QWidget> keepClear_;
};

}  // namespace aerolux
