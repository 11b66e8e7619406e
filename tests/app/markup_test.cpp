// A device's bytes may only ever be shown as text: product strings, serials, telemetry values and
// error texts from the library must never be read as markup by a label, tooltip or chip. Qt guesses
// rich text for a label in AutoText format (and for every tooltip) when the text looks like HTML,
// which would render a product string such as <img src=...>.

#include <QLabel>
#include <QTextEdit>

#include "device_card.h"
#include "fault_fixture.h"
#include "value_chip.h"

namespace aerolux::test {
namespace {

const QString kMarkupProduct = QStringLiteral("MAVEK.<img src=x><b>bold</b>");
const QString kMarkupSerial = QStringLiteral("<b>1</");  // a fan's serial has six characters
const QByteArray kMarkupFrame = "SN=<b>1</,GEAR=<i>,PWM=<b>9</b>,VBUS=<u>5,VBAT=&lt;,IBAT=<img>,";
const QStringList kOutside{QStringLiteral("<img"), QStringLiteral("<b>"),
                           QStringLiteral("<i>"),  QStringLiteral("<u>"),
                           QStringLiteral("&lt;"), QStringLiteral("<52,4>")};

bool showsOutsideText(const QString& text) {
  for (const QString& piece : kOutside) {
    if (text.contains(piece)) return true;
  }
  return false;
}

// No label under `root` may be read as rich text, no tooltip or "What's This" may carry outside
// text, and no rich-text editor may hold it. Returns how many labels show outside text.
int expectPlainEverywhere(QWidget* root) {
  int shown = 0;
  for (QLabel* label : root->findChildren<QLabel*>()) {
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    EXPECT_FALSE(rich) << "label read as rich text: " << label->text().toStdString();
    if (showsOutsideText(label->text())) {
      ++shown;
      // Drawn literally, the markup takes the width of all its characters; rendered, it would
      // shrink to an image and one bold word.
      const int literal = label->fontMetrics().horizontalAdvance(label->text());
      EXPECT_GE(label->sizeHint().width(), literal - 2) << label->text().toStdString();
    }
  }
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    EXPECT_FALSE(showsOutsideText(widget->toolTip())) << widget->toolTip().toStdString();
    EXPECT_FALSE(showsOutsideText(widget->whatsThis())) << widget->whatsThis().toStdString();
  }
  for (QTextEdit* edit : root->findChildren<QTextEdit*>()) {
    EXPECT_FALSE(edit->acceptRichText() && showsOutsideText(edit->toPlainText()));
  }
  return shown;
}

class MarkupTest : public FaultTest {};

TEST_F(MarkupTest, DeviceTextIsShownAsPlainTextEverywhere) {
  reconfigure("fan rate=0 sn=\"<b>1</\"; meter product=\"" + kMarkupProduct.toStdString() +
              "\"; meter sn=241434");
  ReportTap& tap = useTap();
  const QByteArray fanPath = "sim:/dev/hidraw-sim0";

  // The dialog: chips for the meter whose product is markup and the meter whose serial has
  // fallback texts; the fan is identified from a frame whose serial is markup.
  MyDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(spinUntil([&] { return tap.openHandlesOn(fanPath) == 1; }, 4s));
  tap.inject(fanPath, report64(kMarkupFrame));
  ASSERT_TRUE(waitEntryCount(dialog, 3));
  spinFor(50ms);
  dialog->grab();
  EXPECT_GE(expectPlainEverywhere(dialog), 3);  // product, fan serial line, meter serial line
  bool markupChip = false;
  for (QWidget* chip : dialog->findChildren<QWidget*>(QStringLiteral("deviceChip"))) {
    if (chip->accessibleName() == kMarkupProduct) markupChip = true;
  }
  EXPECT_TRUE(markupChip);
  ASSERT_TRUE(pressInDialog(dialog, QStringLiteral("Select Ventaro")));

  // The main window: device card, value chips, chart, send log and message.
  ASSERT_TRUE(spinUntil([&] { return tap.openHandlesOn(fanPath) == 1; }, 2s));
  tap.inject(fanPath, report64(kMarkupFrame));
  ASSERT_TRUE(spinUntil([&] { return state().samples.size() == 1; }, 2s));
  tap.setErrorText(L"<b>boom</b><img src=x>");
  sim.failWrites("<b>1</", 1);
  page->tapGear(0);
  ASSERT_TRUE(waitIdle());
  spinFor(50ms);
  window->grab();

  auto* card = window->findChild<DeviceCard*>();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->serialLine(), "SN: " + kMarkupSerial);
  EXPECT_EQ(card->shownSerialLine(), card->serialLine());  // measured as plain text: it fits
  QMap<QString, QString> values;
  for (ValueChip* chip : window->findChildren<ValueChip*>()) values[chip->name()] = chip->value();
  EXPECT_EQ(values.value("Gear"), "Lv.<i>");
  EXPECT_EQ(values.value("PWM"), "<b>9</b>%");
  EXPECT_EQ(values.value("Vbus"), "<u>5V");
  EXPECT_EQ(values.value("Vbat"), "&lt;V");
  EXPECT_EQ(values.value("Ibat"), "<img>A");
  ASSERT_NE(snackbar(), nullptr);
  EXPECT_EQ(snackbar()->message(),
            QStringLiteral("Failed to write 8 bytes. Error: <b>boom</b><img src=x>"));
  expectPlainEverywhere(window.get());
  expectCleanEnd();
}

}  // namespace
}  // namespace aerolux::test
