// What streaming telemetry at twenty frames a second costs at the least in a Qt Widgets window on
// this machine: a bare window that does only the work every sample demands of the console, with
// none of the console around it (no device layer, no state store, no pages, no animation).
//
//   floor_probe stream [seconds=S] [warmup=S] [rate=N] [work=all|bytes|paint|frame]
//
// Per frame (every 1/rate s): 64 bytes handed over one per loop step, as the input stream must;
// then one sample appended to a full 3000-sample history, its three series derived (constant
// time per sample), and one paint of the window that shows the new points: the chart's plot
// (cached axes blitted, three 1000-point series as 2-wide antialiased segments reduced to the
// pixel columns, exactly as the console draws them) and five values as cached text layouts.
// Prints "result cpu_percent <process CPU over the window, % of one core>" like the console
// benchmark, so that bench/run can put the two side by side. work=bytes leaves out the paint,
// work=paint the byte steps (the sample is taken straight from the frame timer), work=frame also
// the lines and values (the same regions are repainted with the cached background only): what
// handing a frame to the X server costs by itself.

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QStaticText>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "fan_like_telemetry.h"
#include "live_series.h"
#include "telemetry_history.h"

namespace {

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class Plot : public QWidget {
 public:
  explicit Plot(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(384, 315);
  }

  bool drawsLines = true;

  void show(const aerolux::live::SeriesSet& set) {
    set_ = &set;
    update(frameRect());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (background_.size() != size()) {
      background_ = QImage(size(), QImage::Format_RGB32);
      background_.fill(Qt::white);
      QPainter grid(&background_);
      grid.setPen(QColor(0x90, 0xA4, 0xAE, 0x4D));
      const QRectF plot = plotRect();
      for (int i = 0; i <= 6; ++i) {
        const double y = std::round(plot.bottom() - plot.height() * i / 6) + 0.5;
        grid.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
      }
    }
    QPainter painter(this);
    if (!set_ || !drawsLines) {
      painter.drawImage(0, 0, background_);
      return;
    }
    // As the chart does it: the lines go into a copy of the background under the plot.
    const QRect area = frameRect();
    if (frame_.size() != area.size()) frame_ = QImage(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
      std::memcpy(frame_.scanLine(y), background_.constScanLine(area.y() + y) + area.x() * 4,
                  size_t(area.width()) * 4);
    }
    const aerolux::live::PlotMapping mapping{plotRect(), aerolux::live::xRange(set_->pointCount())};
    for (int s = 0; s < aerolux::live::kSeriesCount; ++s) {
      aerolux::live::buildPolylines(set_->series[size_t(s)], mapping, 1.0, scratch_, polylines_);
      aerolux::live::drawPolylines(frame_, 1.0, area.topLeft(), polylines_,
                                   aerolux::live::kSeriesStyles[size_t(s)].color, 2.0,
                                   frame_.rect());
    }
    painter.drawImage(area.topLeft(), frame_);
  }

 private:
  QRectF plotRect() const { return {30, 8, double(width() - 60), double(height() - 33)}; }
  QRect frameRect() const { return plotRect().adjusted(-1, -1, 1, 1).toAlignedRect(); }

  const aerolux::live::SeriesSet* set_ = nullptr;
  QImage background_;
  QImage frame_;
  std::vector<QPointF> scratch_;
  std::vector<QPolygonF> polylines_;
};

class Values : public QWidget {
 public:
  explicit Values(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(240, 160);
    QFont bold = font();
    bold.setPixelSize(14);
    bold.setBold(true);
    setFont(bold);
  }

  void show(const aerolux::TelemetrySample& sample) {
    const std::array<QString, 5> texts{QStringLiteral("Lv.") + sample.gear, sample.pwm + u'%',
                                       sample.vbus + u'V', sample.vbat + u'V', sample.ibat + u'A'};
    for (size_t i = 0; i < texts.size(); ++i) {
      if (texts[i] == values_[i].text()) continue;
      values_[i].setText(texts[i]);
      values_[i].prepare(QTransform(), font());
      update(rowRect(int(i)));
    }
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    painter.setPen(Qt::black);
    for (int i = 0; i < int(values_.size()); ++i) {
      if (event->rect().intersects(rowRect(i))) {
        painter.drawStaticText(rowRect(i).topLeft() + QPoint(140, 4), values_[size_t(i)]);
      }
    }
  }

 private:
  static QRect rowRect(int i) { return {0, i * 32, 240, 25}; }
  std::array<QStaticText, 5> values_;
};

std::string argument(int argc, char** argv, const char* key, const char* fallback) {
  const size_t length = std::strlen(key);
  for (int i = 2; i < argc; ++i) {
    if (std::strncmp(argv[i], key, length) == 0 && argv[i][length] == '=') {
      return argv[i] + length + 1;
    }
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const double seconds = std::stod(argument(argc, argv, "seconds", "30"));
  const double warmup = std::stod(argument(argc, argv, "warmup", "3"));
  const int rate = std::max(1, std::stoi(argument(argc, argv, "rate", "20")));
  const std::string work = argument(argc, argv, "work", "all");
  const bool steps = work != "paint" && work != "frame";
  const bool paints = work != "bytes";
  const bool bare = work == "frame";
  constexpr int kReportBytes = 64;

  QWidget window;
  window.resize(1366, 768);
  auto* layout = new QHBoxLayout(&window);
  layout->addStretch(1);
  auto* column = new QVBoxLayout;
  auto* values = new Values(&window);
  auto* plot = new Plot(&window);
  plot->drawsLines = !bare;
  column->addWidget(values);
  column->addWidget(plot);
  column->addStretch(1);
  layout->addLayout(column);
  window.show();

  // A fan on gear 2 at 45 %: its battery sits near a rounding boundary.
  FanLikeTelemetry samples(7, 45, 2);
  aerolux::TelemetryHistory history;
  for (int i = 0; i < aerolux::TelemetryHistory::kCapacity; ++i) history.append(samples.next());
  aerolux::live::SeriesDeriver deriver;
  aerolux::live::SeriesSet series;

  // The bytes of one report, one per loop step; the last one completes the frame.
  volatile unsigned checksum = 0;
  int delivered = 0;
  QTimer byteStep;
  byteStep.setInterval(0);
  auto takeSample = [&] {
    history.append(samples.next());
    deriver.derive(history, series);
    if (!paints) return;
    plot->show(series);
    if (bare) {
      values->update();
    } else {
      values->show(history.back().sample);
    }
  };
  QObject::connect(&byteStep, &QTimer::timeout, [&] {
    checksum = checksum + unsigned(delivered);
    if (++delivered < kReportBytes) return;
    byteStep.stop();
    takeSample();
  });
  QTimer frames;
  frames.setTimerType(Qt::PreciseTimer);
  frames.setInterval(1000 / rate);
  QObject::connect(&frames, &QTimer::timeout, [&] {
    if (!steps) {
      takeSample();
      return;
    }
    delivered = 0;
    byteStep.start();
  });
  frames.start();

  double cpuAtStart = 0;
  QElapsedTimer wall;
  QTimer::singleShot(int(warmup * 1000), [&] {
    cpuAtStart = cpuSeconds();
    wall.start();
    QTimer::singleShot(int(seconds * 1000), [&] {
      const double cpu = cpuSeconds() - cpuAtStart;
      std::printf("result cpu_percent %.6g\n", 100.0 * cpu / (double(wall.nsecsElapsed()) / 1e9));
      std::fflush(stdout);
      app.quit();
    });
  });
  return app.exec();
}
