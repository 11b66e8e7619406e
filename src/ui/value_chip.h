#pragma once

#include <QWidget>

namespace aerolux {

// One quantity of the live panel: an icon at the front and a 25 high label with the name at the
// left and the value at the right. The value is drawn as plain text, exactly as given.
class ValueChip : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kLabelHeight = 25;

  ValueChip(const QString& glyph, const QString& name, QWidget* parent = nullptr);

  void setValue(const QString& value);
  const QString& value() const { return value_; }
  const QString& name() const { return name_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString glyph_;
  QString name_;
  QString value_;
};

}  // namespace aerolux
