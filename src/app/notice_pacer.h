#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>
#include <utility>

namespace aerolux {

// Spaces out notifications of one kind: at most one per period. One that comes sooner waits for
// the rest of the period, and a later one takes its place, so that a burst of switches tells only
// where it ended, once.
class NoticePacer : public QObject {
  Q_OBJECT

 public:
  using Show = std::function<void(const QString& title, const QString& text, bool warning)>;

  NoticePacer(int periodMs, Show show, QObject* parent = nullptr);

  // A warning (a switch that failed) is paced with the rest: it too tells only the latest.
  void post(const QString& title, const QString& text, bool warning = false);

 private:
  void showPending();

  int periodMs_;
  Show show_;
  struct Notice {
    QString title;
    QString text;
    bool warning;
  };
  std::optional<Notice> pending_;
  QElapsedTimer sinceShown_;
  QTimer later_;
};

}  // namespace aerolux
