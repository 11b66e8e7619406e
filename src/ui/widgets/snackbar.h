#pragma once

#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

namespace aerolux {

// A short message at the bottom of the window that fades away by itself. It never takes focus
// or the pointer, so the window stays usable under it; a newer message replaces the shown one.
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
  // Places itself at the bottom centre of its parent.
  void reposition();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF textRect() const;

  QString message_;
  Kind kind_ = Kind::Error;
  QTimer hideTimer_;
  QVariantAnimation fade_;
  double opacity_ = 1.0;
};

}  // namespace aerolux
