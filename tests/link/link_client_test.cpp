// The asking end against consoles that misbehave: a raw server on this thread's loop, the client
// waiting on a thread of its own, as a later start waits before it has a window.

#include "link_client.h"

#include <gtest/gtest.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QUuid>
#include <atomic>
#include <thread>

#include "run_task.h"

namespace aerolux::link::test {
namespace {

using aerolux::test::spinUntil;

TEST(LinkClient, AConsoleThatDoesNotAnswerProperlyIsAnErrorNeverAReply) {
  const struct {
    const char* what;
    QByteArray answer;  // what the console writes once it has the request
    bool closes;        // and whether it then closes the connection
    const char* error;
  } cases[] = {
      {"silent", {}, false, "the console did not answer within 0.5 s"},
      {"closes", {}, true, "the console closed the connection without a reply"},
      {"garbage", "garbage\n", false, "the console's reply: not JSON: "},
      {"newer",
       R"({"version":2,"ok":true})"
       "\n",
       false, "the console's reply: version 2 is not understood here (version 1 is)"},
      {"half a line", R"({"version":1,)", true,
       "the console closed the connection without a reply"},
      {"endless", QByteArray(kMaxLineBytes + 1, ' '), false,
       "the console's reply is longer than 65536 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString name =
        QStringLiteral("aerolux-client-test-") + QUuid::createUuid().toString(QUuid::Id128);
    QLocalServer console;
    ASSERT_TRUE(console.listen(name));
    QObject::connect(&console, &QLocalServer::newConnection, [&console, &c] {
      QLocalSocket* peer = console.nextPendingConnection();
      QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer, &c] {
        if (!peer->readAll().contains('\n')) return;
        peer->write(c.answer);
        if (c.closes) peer->disconnectFromServer();
      });
    });

    std::atomic<bool> done = false;
    QString error;
    bool replied = false;
    std::thread asking([&] {
      LinkClient client;
      if (!client.connectTo(name, 5000)) {
        error = QStringLiteral("no connection: ") + client.errorString();
      } else {
        try {
          client.call(startRequest({}), 500);
          replied = true;
        } catch (const LinkError& e) {
          error = e.message();
        }
      }
      done = true;
    });
    const bool finished = spinUntil([&] { return done.load(); }, std::chrono::seconds(30));
    asking.join();
    ASSERT_TRUE(finished);
    EXPECT_FALSE(replied);
    EXPECT_TRUE(error.startsWith(QLatin1String(c.error))) << error.toStdString();
  }
}

}  // namespace
}  // namespace aerolux::link::test
