#pragma once

#include <QHash>
#include <QRectF>
#include <QStaticText>
#include <QWidget>

class QPainter;

namespace aerolux {

// One quantity of the live panel: an icon at the front and a 25 high label with the name at the
// left and the value at the right. The value is drawn as plain text, exactly as given.
class ValueChip : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kLabelHeight = 25;

  ValueChip(const QString& glyph, const QString& name, QWidget* parent = nullptr);

  // Shows `value`. With repaintNow false the chip keeps its old pixels until repaintHeld(), so that
  // a value can reach the screen in the same paint as a frame that is due anyway.
  void setValue(const QString& value, bool repaintNow = true);
  void repaintHeld();
  const QString& value() const { return value_; }
  // A stale value (`note` says why; empty for a fresh one) is drawn in the disabled colour, and
  // its accessible description adds the note.
  void setStale(const QString& note);
  bool isStale() const { return !staleNote_.isEmpty(); }
  const QString& name() const { return name_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF labelRect() const;
  // Where the value can appear: the label right of the name, inside the chip's plain surface.
  QRectF valueRect() const;
  void paintValue(QPainter& painter, const QRectF& label);
  void updateDescription();

  QString glyph_;
  QString name_;
  QString value_;
  int nameWidth_ = 0;
  bool repaintHeld_ = false;
  QString staleNote_;
  // Laid-out values: telemetry repeats a small set of texts, and laying one out costs far more
  // than drawing it.
  struct Layout {
    QStaticText text;
    double advance = 0;
  };
  QHash<QString, Layout> layouts_;  // by value, for layoutsRoom_
  int layoutsRoom_ = -1;
};

}  // namespace aerolux
