#pragma once

#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QGraphicsOpacityEffect;

namespace aerolux {

// Shows one page at a time. A change of the current page cross-fades over 250 ms: the outgoing
// page fades out in the first half, the incoming one fades in during the second, each half eased
// in and out, both stacked in the centre. Opacity effects exist only while the fade runs.
class PageStack : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTransitionMs = 250;

  explicit PageStack(QWidget* parent = nullptr);
  ~PageStack() override;

  // Puts `page` at `index` (appending when index == count()); a page already there is deleted.
  void setPage(int index, QWidget* page);
  QWidget* page(int index) const { return pages_.value(index); }
  int count() const { return int(pages_.size()); }

  // Switches to `index`; the first call, or one while hidden, switches without a transition.
  void setCurrentIndex(int index);
  int currentIndex() const { return current_; }
  bool isTransitionRunning() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applyProgress(double t);
  void finishTransition();
  void setOpacity(QWidget* page, double opacity);
  void layoutPage(QWidget* page);

  QList<QWidget*> pages_;
  int current_ = -1;
  QPointer<QWidget> outgoing_;
  QVariantAnimation animation_;
};

}  // namespace aerolux
