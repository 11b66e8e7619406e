#include "curve_page.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "fan_limits.h"
#include "keyboard_conventions.h"
#include "material_icons.h"
#include "theme.h"

namespace aerolux {
namespace {

const QString kTimeCycleHint = tildeRangeText(FanLimits::kCycleSeconds) + QStringLiteral("sec");
const QString kPointsPerGroupHint =
    tildeRangeText(FanLimits::kPointsPerGroup) + QStringLiteral("point");

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: %1; border: none;")
                          .arg(theme::color(theme::kOutlineVariant).name()));
  return line;
}

// A labelled number field: the label at the left, the field with its hint line at the right. The
// hint starts under the field's left edge; a longer one (the error state's) grows to the left
// under the label, so that the field never moves and both fields stay aligned.
std::pair<QLineEdit*, QLabel*> addNumberRow(QVBoxLayout* column, QWidget* parent,
                                            const QString& label, const QString& hint,
                                            int maxLength) {
  constexpr int kFieldWidth = 90;
  auto* group = new QVBoxLayout;
  group->setSpacing(4);
  auto* row = new QHBoxLayout;
  auto* name = new QLabel(label, parent);
  name->setFont(theme::textFont(16));
  row->addWidget(name, 0, Qt::AlignTop);
  row->addStretch(1);

  auto* field = new QLineEdit(parent);
  field->setFixedWidth(kFieldWidth);
  field->setMaxLength(maxLength);
  // Characters other than digits are dropped as they are typed.
  field->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
  field->setAccessibleName(label);
  row->addWidget(field);
  group->addLayout(row);

  auto* hintLabel = new QLabel(hint, parent);
  hintLabel->setFont(theme::textFont(12));
  hintLabel->setMinimumWidth(kFieldWidth);
  hintLabel->setStyleSheet(
      QStringLiteral("color: %1;").arg(theme::color(theme::kOnSurfaceVariant).name()));
  auto* hintRow = new QHBoxLayout;
  hintRow->addStretch(1);
  hintRow->addWidget(hintLabel);
  group->addLayout(hintRow);
  column->addLayout(group);
  return {field, hintLabel};
}

// A field whose text is not accepted keeps working with its last accepted value; the Material
// error state (outline and hint in the error colour) shows that, and the hint names the value in
// use. Its accessible description says the same.
void showAcceptance(QLineEdit* field, QLabel* hintLabel, const QString& hint, bool accepted,
                    int inUse) {
  const QString hintText =
      accepted ? hint : hint + QStringLiteral(" \u00b7 in use: ") + QString::number(inUse);
  const QString description =
      accepted ? hint : QStringLiteral("Not accepted, %1; in use: %2").arg(hint).arg(inUse);
  if (hintLabel->text() == hintText && field->accessibleDescription() == description) return;
  hintLabel->setText(hintText);
  field->setAccessibleDescription(description);
  hintLabel->setStyleSheet(
      QStringLiteral("color: %1;")
          .arg(theme::color(accepted ? theme::kOnSurfaceVariant : theme::kError).name()));
  // The application's style sheet draws the error state; a style sheet of the field's own would
  // lay it out anew, with the focused border's size.
  field->setProperty("error", !accepted);
  field->style()->unpolish(field);
  field->style()->polish(field);
  field->update();
}

// The filled buttons of the bottom row: compact (the application's style sheet gives them
// Material's smaller padding), so that both fit the column with room between them also with
// Windows' wider font metrics.
QPushButton* filledButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setProperty("variant", QStringLiteral("filled"));
  button->setProperty("compact", true);
  button->setCursor(Qt::PointingHandCursor);
  button->setMinimumHeight(40);
  button->setStyleSheet(QStringLiteral("QPushButton { border-radius: 10px; }"));
  return button;
}

SlidableLineChartThemeData<CoordinateType> chartThemeData() {
  const QColor primary = theme::primaryColor();
  // The fill is a copy, so that its half transparency does not affect the primary colour used for
  // the other parts of the style.
  QColor fill = primary;
  fill.setAlphaF(0.5);
  return SlidableLineChartThemeData<CoordinateType>(
      {CoordinatesStyle<CoordinateType>(CoordinateType::defaultType, primary, std::nullopt, primary,
                                        fill)},
      0.5);
}

}  // namespace

QStringList curveTimeLabels(int timeCycle) {
  QStringList labels;
  for (int i = 0; i < 10; ++i) {
    // The cycle is cut into ten whole-second steps and each label is the start of its step, so the
    // end of the cycle has no label. A cycle of 3600 gives steps of 360 and labels from "00:00" to
    // "54:00"; one of 45 gives steps of 4 and ends at "00:36".
    const int s = (timeCycle / 10) * i;
    labels
        << QStringLiteral("%1:%2").arg(s / 60, 2, 10, QChar(u'0')).arg(s % 60, 2, 10, QChar(u'0'));
  }
  return labels;
}

CurvePage::CurvePage(QWidget* parent) : QWidget(parent) {
  // At the window's first size the page is 819 wide: the chart's 530, then the controls column
  // with 12 before it and 8 after it leaves 269 for the widest row (the file row, 262; the two
  // buttons, 224 with FreeType's metrics of the bundled fonts and 234 with Windows' font engine,
  // which leaves gaps of 15 and 11 around and between them).
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);

  config_ = chartConfig(HomeState{});
  makeChart();
  layout->addWidget(chartTheme_);

  auto* controls = new QVBoxLayout;
  controls->setContentsMargins(0, 16, 8, 16);
  controls->setSpacing(12);

  auto* heading = new QLabel(QStringLiteral("Config From File"), this);
  heading->setFont(theme::textFont(16, QFont::Medium));
  heading->setStyleSheet(QStringLiteral("color: %1;").arg(theme::color(theme::kOutline).name()));
  controls->addWidget(heading);

  // The curve file row: the chosen file's name, then choose, load and save.
  auto* fileRow = new QHBoxLayout;
  fileRow->setSpacing(8);
  fileField_ = new QLineEdit(this);
  fileField_->setObjectName(QStringLiteral("curveFile"));
  // The application's style gives fields a minimum height of 40; this one is 35 high.
  fileField_->setStyleSheet(QStringLiteral("QLineEdit { min-height: 0px; }"));
  fileField_->setFixedSize(130, 35);
  fileField_->setReadOnly(true);
  fileField_->setAccessibleName(QStringLiteral("Curve File"));
  fileRow->addWidget(fileField_);
  const struct {
    char16_t glyph;
    const char* name;
    void (CurvePage::*pressed)();
  } fileButtons[] = {
      {icons::kFolderOpen, "Choose Curve File", &CurvePage::chooseCurveFilePressed},
      {icons::kFileUpload, "Load Curve File", &CurvePage::loadCurveFilePressed},
      {icons::kSave, "Save Curve File", &CurvePage::saveCurveFilePressed},
  };
  for (const auto& kind : fileButtons) {
    auto* button = new QToolButton(this);
    button->setText(icons::glyph(kind.glyph));
    button->setFont(theme::iconFont(22));
    button->setAutoRaise(true);
    button->setFixedSize(36, 36);
    button->setProperty("variant", QStringLiteral("icon"));
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(QString::fromLatin1(kind.name));
    button->setToolTip(QString::fromLatin1(kind.name));
    button->setFocusPolicy(Qt::StrongFocus);
    connect(button, &QToolButton::clicked, this, kind.pressed);
    fileRow->addWidget(button);
  }
  fileRow->addStretch(1);
  controls->addLayout(fileRow);
  controls->addWidget(divider(this));

  std::tie(timeCycle_, timeCycleHint_) =
      addNumberRow(controls, this, QStringLiteral("Time Cycle"), kTimeCycleHint, 4);
  std::tie(pointsPerGroup_, pointsPerGroupHint_) =
      addNumberRow(controls, this, QStringLiteral("Point per Group"), kPointsPerGroupHint, 3);
  timeCycle_->setAccessibleDescription(kTimeCycleHint);
  pointsPerGroup_->setAccessibleDescription(kPointsPerGroupHint);
  connect(timeCycle_, &QLineEdit::textChanged, this, &CurvePage::timeCycleEdited);
  connect(pointsPerGroup_, &QLineEdit::textChanged, this, &CurvePage::pointsPerGroupEdited);

  controls->addStretch(1);
  controls->addWidget(divider(this));
  // Spread evenly: three equal spacers make the gaps, each at least kMinGap wide, so that the two
  // buttons never look like one bar.
  constexpr int kMinGap = 8;
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(0);
  setCurve_ = filledButton(QStringLiteral("Set Curve"), this);
  resetCurve_ = filledButton(QStringLiteral("Reset to Default"), this);
  resetCurve_->setToolTip(QStringLiteral("Restore the Default Natural Curve of the Fan."));
  auto gap = [] {
    return new QSpacerItem(kMinGap, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
  };
  buttons->addSpacerItem(gap());
  buttons->addWidget(setCurve_);
  buttons->addSpacerItem(gap());
  buttons->addWidget(resetCurve_);
  buttons->addSpacerItem(gap());
  controls->addLayout(buttons);
  connect(setCurve_, &QPushButton::clicked, this, &CurvePage::setCurvePressed);
  connect(resetCurve_, &QPushButton::clicked, this, &CurvePage::resetCurvePressed);

  layout->addLayout(controls, 1);
}

// Overwrites chart_ and chartTheme_ without deleting what they pointed to. A caller that replaces
// a chart has to keep the old pointer and delete it, as showEvent does.
void CurvePage::makeChart() {
  // The chart's area is 500 wide; its painter draws the axis labels and value texts into the
  // margins around it, which belong to the chart widget.
  chart_ = new SlidableLineChart<CoordinateType>(config_);
  chart_->setContentsMargins(30, 40, 0, 40);
  // The left margin is added to the 500 of the chart's area; the right margin is zero. The theme
  // widget around the chart gets the same width.
  chart_->setFixedWidth(30 + 500);
  chartTheme_ = new SlidableLineChartTheme<CoordinateType>(chartThemeData(), chart_, this);
  chartTheme_->setFixedWidth(30 + 500);
}

// A spontaneous show event comes from the window system, such as when a minimized window is
// restored, and leaves the chart as it is. The first show of the page keeps the chart made by the
// constructor; later ones replace it, so a pointer to the old theme widget must not be kept across
// them.
void CurvePage::showEvent(QShowEvent* event) {
  // The chart lives as long as the page is on screen: coming back to the page makes it anew,
  // and so replays its reveal.
  if (!event->spontaneous()) {
    if (shownBefore_) {
      // The cast holds because the constructor installs a QHBoxLayout as the page's layout.
      auto* layout = static_cast<QBoxLayout*>(this->layout());
      QWidget* old = chartTheme_;
      makeChart();
      // The old widget must still be in the layout here, since its place is what the new one takes
      // over. Deleting it first would remove its item and leave nothing to replace. replaceWidget
      // hands the old item to the caller, who has to delete it.
      delete layout->replaceWidget(old, chartTheme_);  // the old widget's layout item
      delete old;
    }
    shownBefore_ = true;
  }
  QWidget::showEvent(event);
}

SlidableLineChart<CoordinateType>::Config CurvePage::chartConfig(const HomeState& state) {
  SlidableLineChart<CoordinateType>::Config config;
  config.slidableCoordinateType = CoordinateType::defaultType;
  config.coordinatesOptionsList = state.curveOptions;
  config.xAxis = curveTimeLabels(state.timeCycle);
  config.min = int(FanLimits::kPointMin);
  config.max = int(FanLimits::kPointMax);
  config.divisions = 10;
  config.slidePrecision = FanLimits::kPointStep;
  config.axisOverhang = QPointF(6.0, 6.0);
  config.drawGridLineType = DrawGridLineType::onlyXAxis;
  config.initializationAnimationDuration = std::chrono::milliseconds(1200);
  config.onChange = [this](const CurveOptionsList& list) { emit curveChanged(list); };
  return config;
}

void CurvePage::render(const HomeState& state) {
  const QString fileName = QFileInfo(state.curveFile).fileName();
  if (fileField_->text() != fileName) {
    fileField_->setText(fileName);
    fileField_->setToolTip(QDir::toNativeSeparators(state.curveFile));
    fileField_->setCursorPosition(0);
  }
  config_ = chartConfig(state);
  chart_->setConfig(config_);
  chartTheme_->setData(chartThemeData());
  // Texts change only by typing; setting them again would move the cursor.
  if (timeCycle_->text() != state.timeCycleInput) {
    QSignalBlocker block(timeCycle_);
    timeCycle_->setText(state.timeCycleInput);
  }
  if (pointsPerGroup_->text() != state.pointsPerGroupInput) {
    QSignalBlocker block(pointsPerGroup_);
    pointsPerGroup_->setText(state.pointsPerGroupInput);
  }
  showAcceptance(timeCycle_, timeCycleHint_, kTimeCycleHint,
                 acceptedNumber(state.timeCycleInput, FanLimits::kCycleSeconds).has_value(),
                 state.timeCycle);
  showAcceptance(pointsPerGroup_, pointsPerGroupHint_, kPointsPerGroupHint,
                 acceptedNumber(state.pointsPerGroupInput, FanLimits::kPointsPerGroup).has_value(),
                 state.pointsPerGroup);
  setEnabledKeepingFocus(setCurve_, !state.busy);
  setEnabledKeepingFocus(resetCurve_, !state.busy);
}

}  // namespace aerolux
