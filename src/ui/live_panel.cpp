/*
 * Builds a fixed-width column of chips, chart and device card once, then fills it from a HomeState
 * whenever render is called. The constructor stores the child widgets that render later writes to,
 * so a refresh creates none. State comes in through render; presses on the switch and the record
 * button go out as notifyToggled and recordToggled, and the next state decides what the two
 * controls show. The chips and the chart are tied together: a new chip value may be held until the
 * chart starts its next frame. The recording controls remember what they last showed and leave
 * their texts alone when nothing changed.
 */
#include "live_panel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "card.h"
#include "card_header.h"
#include "device_card.h"
#include "home_state.h"
#include "live_chart.h"
#include "material_icons.h"
#include "material_switch.h"
#include "status_message.h"
#include "theme.h"
#include "value_chip.h"

namespace aerolux {

namespace {

// The picture's size in logical pixels; makePicture multiplies it by the device pixel ratio for
// the image itself.
constexpr int kPictureWidth = 150;
constexpr int kPictureHeight = 110;
constexpr int kChipGap = 6;
// Widths of the Gear and PWM chips, which share the first row.
constexpr int kGearShare = 475;
// Both shares are stretch factors, not pixels: out of 475 + 525 = 1000 parts, Gear gets 47.5 % of
// the width the row has to give and PWM 52.5 %, as far as the chips' own minimum sizes allow.
constexpr int kPwmShare = 525;

// The label has its fixed size before the image is loaded, so a missing image leaves an empty
// space of the same size and the chips beside it do not move.
QLabel* makePicture(QWidget* parent) {
  auto* picture = new QLabel(parent);
  picture->setObjectName(QStringLiteral("productPicture"));
  picture->setAccessibleName(QStringLiteral("Ventaro"));
  picture->setFixedSize(kPictureWidth, kPictureHeight);
  picture->setAlignment(Qt::AlignCenter);
  picture->setTextFormat(Qt::PlainText);
  QPixmap image(QStringLiteral(":/assets/ventaro.png"));
  if (!image.isNull()) {
    // The image is scaled to device pixels and then told its ratio, so it stays sharp on dense
    // screens. At a ratio of 1.5 it is fitted into 225 x 165 pixels and still takes up at most 150
    // x 110 logical ones. Without setDevicePixelRatio it would be drawn 1.5 times too large and
    // cut off by the label.
    const qreal ratio = parent->devicePixelRatioF();
    image = image.scaled(QSize(kPictureWidth, kPictureHeight) * ratio, Qt::KeepAspectRatio,
                         Qt::SmoothTransformation);
    image.setDevicePixelRatio(ratio);
    picture->setPixmap(image);
  }
  return picture;
}

}  // namespace

LivePanel::LivePanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("livePanel"));
  setFixedWidth(kWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  // Only the values card has a stretch factor, so it takes up the spare height; the chart card has
  // a fixed height.
  layout->addWidget(makeValuesCard(), 1);
  layout->addWidget(makeChartCard());
  deviceCard_ = new DeviceCard(this);
  deviceCard_->setObjectName(QStringLiteral("deviceCard"));
  layout->addWidget(deviceCard_);
}

Card* LivePanel::makeValuesCard() {
  auto* card = new Card(Card::Style::Outlined, this);
  card->setObjectName(QStringLiteral("valuesCard"));
  auto* layout = new QHBoxLayout(card);
  layout->setContentsMargins(6, 6, 8, 6);
  layout->setSpacing(8);
  layout->addWidget(makePicture(card), 0, Qt::AlignVCenter);

  // The entries must stand in the order of the Chip enum, because the loop stores entry i as
  // chips_[i] and the rows below pick chips by enum value. An enum value added without an entry
  // here still compiles: the rest of the array is filled with zeros, which gives a chip without
  // name or tooltip.
  const struct {
    char16_t glyph;
    const char* name;
    const char* toolTip;
  } chipKinds[ChipCount] = {{icons::kSettingsInputComponent, "Gear", "Current Gear of the Fan."},
                            {icons::kSpeed, "PWM", "Current PWM of the Fan."},
                            {icons::kPower, "Vbus", "Voltage of the Power Supply."},
                            {icons::kBatteryFull, "Vbat", "Voltage of the Battery."},
                            {icons::kBolt, "Ibat", "Current of the Battery."}};
  for (int i = 0; i < ChipCount; ++i) {
    auto* chip = new ValueChip(icons::glyph(chipKinds[i].glyph),
                               QString::fromLatin1(chipKinds[i].name), card);
    chip->setObjectName(QStringLiteral("chip_") + QString::fromLatin1(chipKinds[i].name));
    chip->setToolTip(QString::fromLatin1(chipKinds[i].toolTip));
    chips_[size_t(i)] = chip;
  }

  auto* rows = new QVBoxLayout;
  rows->setSpacing(4);
  auto* first = new QHBoxLayout;
  first->setSpacing(kChipGap);
  first->addWidget(chips_[GearChip], kGearShare);
  first->addWidget(chips_[PwmChip], kPwmShare);
  rows->addLayout(first, 1);
  // The same stretch of 1 as the first row, so the four rows share the height evenly.
  for (Chip c : {VbusChip, VbatChip, IbatChip}) rows->addWidget(chips_[c], 1);
  layout->addLayout(rows, 1);
  return card;
}

Card* LivePanel::makeChartCard() {
  auto* card = new Card(Card::Style::Outlined, this);
  card->setObjectName(QStringLiteral("chartCard"));
  card->setFixedHeight(kChartCardHeight);
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(0, 0, 0, 8);
  layout->setSpacing(0);

  QHBoxLayout* header = addCardHeader(layout, QStringLiteral("Current Data"), 10);
  // While a recording runs: how many rows its file holds. Fixed in size, so that a new count does
  // not lay out the window again.
  recordStatus_ = new QLabel(card);
  recordStatus_->setObjectName(QStringLiteral("recordStatus"));
  recordStatus_->setTextFormat(Qt::PlainText);
  recordStatus_->setFont(theme::textFont(12, QFont::Medium));
  recordStatus_->setFixedWidth(104);
  recordStatus_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  recordStatus_->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(theme::kError).name()));
  header->addWidget(recordStatus_);
  record_ = new QToolButton(card);
  record_->setObjectName(QStringLiteral("recordButton"));
  record_->setCheckable(true);
  record_->setAutoRaise(true);
  record_->setFixedSize(36, 36);
  record_->setFont(theme::iconFont(22));
  record_->setProperty("variant", QStringLiteral("icon"));
  record_->setCursor(Qt::PointingHandCursor);
  record_->setFocusPolicy(Qt::StrongFocus);
  record_->setAccessibleName(QStringLiteral("Record"));
  // clicked comes from a press, not from setChecked, so showing a state cannot ask for a
  // recording. The button has already flipped itself when this is emitted; renderRecording sets it
  // back if the state does not follow.
  connect(record_, &QToolButton::clicked, this,
          [this](bool checked) { emit recordToggled(checked); });
  header->addWidget(record_);
  switch_ = new MaterialSwitch(QStringLiteral("Current Data"), card);
  switch_->setObjectName(QStringLiteral("notifySwitch"));
  switch_->setToolTip(QStringLiteral("Receive the Current Data from the Fan."));
  connect(switch_, &MaterialSwitch::toggleRequested, this, &LivePanel::notifyToggled);
  header->addWidget(switch_);

  auto* chartArea = new QVBoxLayout;
  chartArea->setContentsMargins(8, 12, 8, 0);
  // Where the live data would be: the chart gives up the room while there is something to say.
  status_ = new StatusMessage(card);
  chartArea->addWidget(status_);
  chart_ = new LiveChart(card);
  chart_->setObjectName(QStringLiteral("liveChart"));
  // Delivers the values that render held back: the chips repaint as the chart's frame begins, so
  // both land in the same paint of the window.
  connect(chart_, &LiveChart::frameStarting, this, [this] {
    for (ValueChip* chip : chips_) chip->repaintHeld();
  });
  chartArea->addWidget(chart_);
  layout->addLayout(chartArea, 1);
  return card;
}

// Can be called as often as the state changes; the last state given wins. An empty history is
// valid and shows zeros in place of the newest sample.
void LivePanel::render(const HomeState& state) {
  const TelemetryHistory& samples = state.samples;
  // The chart gets its data before frameDue is asked, so that the answer takes account of an
  // animation these samples may have started.
  chart_->setData(samples, state.seriesNames);
  // While the chart animates, new values wait for its next frame (at most kAnimationFrameMs):
  // one paint of the window per sample instead of two, which is most of what streaming costs.
  const bool now = !chart_->frameDue();
  std::array<QString, ChipCount> values;
  if (samples.isEmpty()) {
    values = {QStringLiteral("Lv.0"), QStringLiteral("0%"), QStringLiteral("0.0V"),
              QStringLiteral("0.0V"), QStringLiteral("0.0A")};
  } else {
    const TelemetrySample& newest = samples.back().sample;
    values = {QStringLiteral("Lv.") + newest.gear, newest.pwm + QLatin1Char('%'),
              newest.vbus + QLatin1Char('V'), newest.vbat + QLatin1Char('V'),
              newest.ibat + QLatin1Char('A')};
  }
  const QString staleNote = state.valuesStale() ? HomeState::staleNote() : QString();
  for (int c = 0; c < ChipCount; ++c) {
    chips_[size_t(c)]->setValue(values[size_t(c)], now);
    chips_[size_t(c)]->setStale(staleNote);
  }
  {
    // With its signals blocked, writing the state into the switch cannot come back out as
    // notifyToggled and be taken for a press.
    const QSignalBlocker blocker(switch_);
    switch_->setChecked(state.notifyOn);
  }
  renderRecording(state);
  deviceCard_->setDevice(state.device.isNull() ? QString() : state.device.productString(),
                         state.deviceSn);
  // Clearing is skipped when no message is shown, which is the usual case while samples stream in.
  if (state.pageStatus) {
    status_->setMessage(state.pageStatus->message, state.pageStatus->kind == PageStatus::Kind::Error
                                                       ? StatusMessage::Kind::Error
                                                       : StatusMessage::Kind::Status);
  } else if (status_->hasMessage()) {
    status_->clearMessage();
  }
}

// Works in two steps: the button's checked state is corrected on every call, while texts, glyph
// and colour are touched only when file, row count or pause differ from the shown* fields.
void LivePanel::renderRecording(const HomeState& state) {
  const bool recording = !state.recordingFile.isEmpty();
  // This has to stay ahead of the early return below. A press that starts nothing leaves the state
  // as it was but the button checked; the comparison of shown values would find no difference and
  // the button would stay checked.
  if (record_->isChecked() != recording) {
    // A press only asks for a change; the state says whether it happened.
    const QSignalBlocker blocker(record_);
    record_->setChecked(recording);
  }
  // With Current Data off no frame comes, so no row is written until it is on again.
  const bool paused = recording && !state.notifyOn;
  // shownRows_ starts at -1, which no real row count equals, so the first call always gets past
  // this test, even with no recording and 0 rows.
  if (state.recordingFile == shownRecording_ && state.recordingRows == shownRows_ &&
      paused == shownPaused_) {
    return;
  }
  // Glyph, tooltip and style sheet depend on the file alone, so a count going from 10 to 11 skips
  // them. The test for a negative count covers the first call, when an empty file name already
  // equals the initial shownRecording_ and the button would otherwise stay without a glyph.
  if (state.recordingFile != shownRecording_ || shownRows_ < 0) {
    record_->setText(icons::glyph(recording ? icons::kStop : icons::kFiberManualRecord));
    record_->setToolTip(recording ? QStringLiteral("Stop recording to %1").arg(state.recordingFile)
                                  : QStringLiteral("Record the telemetry to a CSV file"));
    record_->setStyleSheet(
        recording ? QStringLiteral("color: %1;").arg(QColor(theme::kError).name()) : QString());
  }
  // Stored before the branches below, since two of them return early and the next call must still
  // compare with this state.
  shownRecording_ = state.recordingFile;
  shownRows_ = state.recordingRows;
  shownPaused_ = paused;
  if (!recording) {
    recordStatus_->clear();
    record_->setAccessibleDescription(QStringLiteral("Not recording"));
    return;
  }
  const QString rows = rowCountText(state.recordingRows);
  const QString written = rows + QStringLiteral(" written");
  const QString name = QFileInfo(state.recordingFile).fileName();
  if (paused) {
    recordStatus_->setText(QStringLiteral("REC paused"));
    recordStatus_->setToolTip(
        QStringLiteral("Recording Paused while Current Data is off; %1.").arg(written));
    // Both texts go into one arg call, which replaces the markers in a single pass. With chained
    // calls, a file name containing "%2" would itself be filled in.
    record_->setAccessibleDescription(
        QStringLiteral("%1, paused while Current Data is off, %2").arg(name, written));
    return;
  }
  recordStatus_->setText(QStringLiteral("REC ") + rows);
  // Removes the explanation that a pause may have left behind.
  recordStatus_->setToolTip(QString());
  record_->setAccessibleDescription(QStringLiteral("%1, %2").arg(name, written));
}

}  // namespace aerolux
