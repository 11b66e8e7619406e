#pragma once

#include <QProxyStyle>

namespace aerolux {

// Fusion underneath, with the parts a style sheet cannot reach drawn the Material way: check box
// indicators (the check mark needs an image otherwise) and the keyboard focus frame.
class MaterialStyle : public QProxyStyle {
  Q_OBJECT

 public:
  MaterialStyle();

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;
  void polish(QPalette& palette) override;
  using QProxyStyle::polish;
};

QPalette materialPalette();

}  // namespace aerolux
