// The running console's answers to later starts, in-process against a real local socket: the
// window comes up, --quit ends the run once the start has its answer, anything else is refused.

#include "console_handoff.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QLocalSocket>
#include <QUuid>
#include <QWidget>

#include "console_service.h"
#include "link_server.h"
#include "link_verbs.h"
#include "run_task.h"

namespace aerolux::test {
namespace {

// Server and client socket live on the same thread, so neither side moves on unless the event loop
// runs; the waits therefore go through spinUntil rather than a blocking socket call. The callbacks
// given to answerLaterStarts report into window, quits and applied, which the tests then read.
class LaterStart : public ::testing::Test {
 protected:
  void SetUp() override {
    // A reply may come in several pieces, so they are gathered here and ask looks for the newline.
    QObject::connect(&socket, &QLocalSocket::readyRead, [this] { received += socket.readAll(); });
    ASSERT_TRUE(server.listen(name)) << server.errorString().toStdString();
    // The window callback reads gone at each call, so a test can take the window away after SetUp.
    answerLaterStarts(
        service, [this]() -> QWidget* { return gone ? nullptr : &window; }, [this] { ++quits; },
        [this](const QString& name) {
          // Noted before the name is judged, so a refused profile shows up in applied too. An
          // empty result means applied; other text is the reason sent back, as for "Day".
          applied << name;
          return name == QLatin1String("Night")
                     ? QString()
                     : QStringLiteral("there is no profile \"%1\"").arg(name);
        });
  }

  // Sends one request line and gives the reply; the connection stays open until `close`.
  link::Reply ask(const link::Request& request) {
    // A second call in one test needs socket.abort() and received.clear() first: a newline left
    // from the previous reply would end the wait at once and the old reply would be parsed again.
    socket.connectToServer(name);
    EXPECT_TRUE(spinUntil([this] { return socket.state() == QLocalSocket::ConnectedState; }));
    socket.write(link::requestLine(request));
    EXPECT_TRUE(spinUntil([this] { return received.contains('\n'); }));
    return link::parseReply(received.left(received.indexOf('\n')));
  }
  static link::Request start(const QStringList& commandLine) {
    return link::startRequest({commandLine, {}});
  }

  const QString name =
      QStringLiteral("aerolux-handoff-test-") + QUuid::createUuid().toString(QUuid::Id128);
  link::LinkServer server;
  // Built from server, so it has to stay declared below it: members are initialised in declaration
  // order.
  ConsoleService service{server};
  QWidget window;
  bool gone = false;
  int quits = 0;
  QStringList applied;
  QLocalSocket socket;
  QByteArray received;
};

TEST_F(LaterStart, BringsTheHiddenWindowUpAndActive) {
  window.resize(200, 100);
  window.show();
  window.hide();
  ASSERT_FALSE(window.isVisible());
  const link::Reply reply = ask(start({}));
  EXPECT_TRUE(reply.ok) << reply.error.toStdString();
  EXPECT_TRUE(window.isVisible());
  // Activation reaches the application through events, so it is waited for, while visibility can
  // be checked at once.
  EXPECT_TRUE(spinUntil([this] { return QApplication::activeWindow() == &window; }));
  EXPECT_EQ(quits, 0);
}

TEST_F(LaterStart, QuitEndsTheRunOnlyOnceTheStartHasItsAnswer) {
  const link::Reply reply = ask(start({QStringLiteral("--quit")}));
  EXPECT_TRUE(reply.ok) << reply.error.toStdString();
  // Gives a premature quit time to run; a check straight after the reply could miss one still
  // queued.
  spinFor(std::chrono::milliseconds(100));
  EXPECT_EQ(quits, 0) << "the start still reads its answer";
  // The client's disconnect is what lets the quit through.
  socket.disconnectFromServer();
  EXPECT_TRUE(spinUntil([this] { return quits == 1; }));
  EXPECT_FALSE(window.isVisible()) << "quitting does not bring the window up";
}

// --profile is applied in the running console; with --background its window stays hidden.
TEST_F(LaterStart, AProfileIsAppliedAndOnlyABackgroundStartLeavesTheWindowHidden) {
  const struct {
    QStringList commandLine;
    bool shown;
  } cases[] = {
      {{"--background", "--profile", "Night"}, false},
      {{"--profile=Night"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine.join(u' ').toStdString());
    // Each case starts hidden, so visibility afterwards is the start's own doing.
    window.hide();
    socket.abort();
    received.clear();
    applied.clear();
    const link::Reply reply = ask(start(c.commandLine));
    EXPECT_TRUE(reply.ok) << reply.error.toStdString();
    EXPECT_EQ(applied, QStringList{"Night"});
    EXPECT_EQ(window.isVisible(), c.shown);
  }
  // A name that is not a profile is the start's failure, with the console's reason.
  window.hide();
  socket.abort();
  received.clear();
  applied.clear();
  EXPECT_EQ(ask(start({"--background", "--profile", "Day"})),
            link::Reply::failure(QStringLiteral("there is no profile \"Day\"")));
  EXPECT_EQ(applied, QStringList{"Day"});
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(quits, 0);
}

TEST_F(LaterStart, WhatTheConsoleCannotDoIsRefusedWithItsReason) {
  const auto failure = [](const char* error) {
    return link::Reply::failure(QString::fromUtf8(error));
  };
  const struct {
    link::Request request;
    link::Reply expected;
  } cases[] = {
      {start({QStringLiteral("--bogus")}),
       failure("aerolux: unknown option '--bogus' (aerolux --help lists the options)")},
      {start({QStringLiteral("--version")}),
       failure("--help and --version are answered where they are typed")},
      // Said so that the asking program knows to do without the console.
      {{QStringLiteral("status"), {}},
       link::refusalReply(link::Refusal::UnknownVerb, QStringLiteral("unknown verb 'status'"))},
      {{QStringLiteral("start"), QJsonObject{{"command_line", QJsonArray{1}}}},
       failure("command_line: 1 is not a text")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.error.toStdString());
    socket.abort();
    received.clear();
    const link::Reply reply = ask(c.request);
    EXPECT_EQ(reply, c.expected);
  }
  socket.abort();
  received.clear();
  // The same empty start that elsewhere raises the window now finds none, and the reply is a
  // failure.
  gone = true;
  EXPECT_EQ(ask(start({})), link::Reply::failure(QStringLiteral("the console is ending")));
  EXPECT_EQ(quits, 0);
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace aerolux::test
