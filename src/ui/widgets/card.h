#pragma once

#include <QWidget>

namespace aerolux {

// A Material card as a container for other widgets: outlined (surface with a thin border) or
// filled (a tonal surface without border).
class Card : public QWidget {
  Q_OBJECT

 public:
  enum class Style { Outlined, Filled };

  explicit Card(Style style, QWidget* parent = nullptr);
  Style style() const { return style_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Style style_;
};

// A 1 px divider line.
class Divider : public QWidget {
  Q_OBJECT

 public:
  explicit Divider(Qt::Orientation orientation, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace aerolux
