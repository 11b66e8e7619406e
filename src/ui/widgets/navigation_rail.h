#pragma once

#include <QList>
#include <QWidget>

#include "painted_button.h"

namespace aerolux {

// One destination of the rail: icon in an indicator pill, label below. Checked = selected.
class RailDestination : public PaintedButton {
  Q_OBJECT

 public:
  static constexpr int kWidth = 80;
  static constexpr int kHeight = 64;

  RailDestination(const QString& label, QWidget* parent = nullptr);

  void setGlyph(const QString& glyph);
  QSize sizeHint() const override { return {kWidth, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString glyph_;
};

// An entry of the rail that opens something over the page instead of showing a page: never
// selected, to screen readers a push button.
class RailAction : public RailDestination {
  Q_OBJECT

 public:
  RailAction(const QString& label, QWidget* parent = nullptr);
  // The text under the icon, elided to the rail's width; the accessible name stays the label.
  void setCaption(const QString& caption);
};

// Material navigation rail with labelled destinations at the top. Selecting one only reports it;
// the shown selection is what the page state says.
class NavigationRail : public QWidget {
  Q_OBJECT

 public:
  explicit NavigationRail(const QStringList& labels, QWidget* parent = nullptr);

  void setGlyphs(const QStringList& glyphs);
  void setSelected(int index);
  RailDestination* destination(int index) const { return destinations_.value(index); }
  // Adds an entry below the destinations that opens something over the page.
  RailAction* addAction(const QString& label, const QString& glyph);

 signals:
  void destinationSelected(int index);

 private:
  QList<RailDestination*> destinations_;
  int actions_ = 0;
};

}  // namespace aerolux
