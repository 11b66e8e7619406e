// The server and the claim on real local sockets (a Unix socket, a named pipe on Windows), each
// test at a name of its own.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cstring>
#include <optional>

#include "console_claim.h"
#include "link_server.h"
#include "run_task.h"

#if !defined(_WIN32)
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace aerolux::link::test {
namespace {

using aerolux::test::spinUntil;

// The Id128 form is 32 hex digits with no braces or dashes, so the first 12 fit a file name as
// well as a pipe name. They keep test processes running at the same time apart.
QString uniqueName() {
  return QStringLiteral("aerolux-link-test-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// A peer that writes whatever bytes the test gives it and collects the reply lines.
class Peer {
 public:
  // GoogleTest's fatal assertions return from the function they stand in and cannot be used in a
  // constructor. The outcome is kept in connected_ instead, and a test asserts connected() before
  // it goes on.
  explicit Peer(const QString& name) {
    // Connected before connectToServer, so that no bytes can arrive without being collected. The
    // lambda holds this, so a Peer has to stay where it was made.
    QObject::connect(&socket_, &QLocalSocket::readyRead,
                     [this] { received_ += socket_.readAll(); });
    socket_.connectToServer(name);
    connected_ = spinUntil([this] { return socket_.state() == QLocalSocket::ConnectedState; });
  }
  bool connected() const { return connected_; }

  void send(const QByteArray& bytes) {
    socket_.write(bytes);
    // Hands the bytes to the system now instead of at the next turn of the event loop.
    socket_.flush();
  }
  // The next reply, or nothing when none came within the wait.
  std::optional<Reply> reply() {
    // The wait has to run the event loop, because received_ grows only in the readyRead slot.
    if (!spinUntil([this] { return received_.contains('\n'); })) return std::nullopt;
    const qsizetype end = received_.indexOf('\n');
    const QByteArray line = received_.left(end);
    // One line is taken per call and the rest stays for the next. With "a\nb\n" received, this
    // call parses "a" without its line end and leaves "b\n".
    received_.remove(0, end + 1);
    return parseReply(line);
  }
  bool closedByServer() {
    return spinUntil([this] { return socket_.state() == QLocalSocket::UnconnectedState; });
  }
  void close() { socket_.disconnectFromServer(); }
  // Whatever reply() has not taken, half a line included. Empty means that the server has sent
  // nothing more so far, so a test lets some time pass or waits for the close before it relies on
  // this.
  QByteArray unread() const { return received_; }

 private:
  QLocalSocket socket_;
  QByteArray received_;
  bool connected_ = false;
};

// GoogleTest makes a new fixture for each test, so no handler or connection carries over from one
// to the next. The server listens from SetUp on but has no handler until the test sets one.
class LinkSocket : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.listen(name)) << server.errorString().toStdString(); }
  // Sends the verb back, so that a reply can be matched to its request.
  void answerEcho() {
    server.setHandler([](const Request& request, const Responder& responder) {
      responder.reply({true, {}, QJsonObject{{"verb", request.verb}}});
    });
  }

  const QString name = uniqueName();
  LinkServer server;
};

TEST_F(LinkSocket, RepliesComeInTheOrderOfTheRequestsEvenWhenTheFirstIsAnsweredLater) {
  // The Responder is copied out of the handler, which returns without answering. The request stays
  // open until the test answers through the copy.
  std::optional<Responder> held;
  server.setHandler([&held](const Request& request, const Responder& responder) {
    if (request.verb == QLatin1String("slow")) {
      held = responder;
      return;
    }
    responder.reply({true, {}, QJsonObject{{"verb", request.verb}}});
  });
  Peer peer(name);
  ASSERT_TRUE(peer.connected());
  // Both lines go out in one write, so the second request is already on its way while the first is
  // still unanswered.
  peer.send(requestLine({QStringLiteral("slow"), {}}) + requestLine({QStringLiteral("fast"), {}}));
  ASSERT_TRUE(spinUntil([&] { return held.has_value(); }));
  // That nothing arrives cannot be waited for as a condition. The pause gives a reply sent too
  // early the time to show up.
  aerolux::test::spinFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(peer.unread().isEmpty()) << "the second request waits for the first's answer";
  held->reply({true, {}, QJsonObject{{"verb", "slow"}}});
  // If this went out, it would be the second line the peer reads, and the check for "fast" below
  // would fail.
  held->reply(Reply::failure(QStringLiteral("a second answer is dropped")));
  const auto first = peer.reply();
  const auto second = peer.reply();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->result.value("verb").toString(), QStringLiteral("slow"));
  EXPECT_EQ(second->result.value("verb").toString(), QStringLiteral("fast"));
}

TEST_F(LinkSocket, ALineThatIsNotARequestIsRefusedAndItsConnectionClosedWhileTheServerGoesOn) {
  answerEcho();
  // Each case gets a connection of its own, since the refusal ends it. The errors are compared by
  // their start, which leaves room for details after it, such as the JSON parser's own message.
  const struct {
    QByteArray bytes;
    const char* error;  // the start of the reply's error
  } cases[] = {
      {"not json\n", "not JSON: "},
      {"{\"version\":2,\"verb\":\"start\"}\n", "version 2 is not understood here"},
      {"{\"version\":1,\"verb\":\"start\",\"args\":7}\n", "args: 7 is not an object"},
      // Longer than the limit and never ended: refused without waiting for its end.
      {QByteArray(kMaxLineBytes + 1, 'x'), "a request longer than 65536 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Peer peer(name);
    ASSERT_TRUE(peer.connected());
    // What follows a broken line is not read: it might be the rest of it.
    peer.send(c.bytes);
    // Left out for the line without an end, where a further request would only be more of the same
    // line.
    if (c.bytes.endsWith('\n')) peer.send(requestLine({QStringLiteral("after"), {}}));
    const auto reply = peer.reply();
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->ok);
    EXPECT_TRUE(reply->error.startsWith(QLatin1String(c.error))) << reply->error.toStdString();
    EXPECT_TRUE(peer.closedByServer());
    // An answer to "after" would be found here. The check comes after the close, when nothing more
    // can arrive.
    EXPECT_TRUE(peer.unread().isEmpty()) << peer.unread().toStdString();

    // The refusal may cost the broken connection but not the server: a new peer is answered as
    // usual.
    Peer next(name);
    ASSERT_TRUE(next.connected());
    next.send(requestLine({QStringLiteral("status"), {}}));
    const auto answered = next.reply();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(answered->ok);
  }
}

TEST_F(LinkSocket, AnAnswerAfterThePeerLeftGoesNowhereAndTheLastStepStillRuns) {
  std::optional<Responder> held;
  server.setHandler([&held](const Request&, const Responder& responder) { held = responder; });
  {
    Peer peer(name);
    ASSERT_TRUE(peer.connected());
    peer.send(requestLine({QStringLiteral("start"), {}}));
    ASSERT_TRUE(spinUntil([&] { return held.has_value(); }));
    peer.close();
  }
  // Gives the server time to notice that the peer is gone, so that the answer below meets a closed
  // connection and not one about to close.
  aerolux::test::spinFor(std::chrono::milliseconds(200));
  bool ran = false;
  held->replyThen({}, [&ran] { ran = true; });
  // Checked without another turn of the event loop: with no peer left to wait for, the step has to
  // run inside replyThen itself.
  EXPECT_TRUE(ran);
}

TEST_F(LinkSocket, TheStepAfterAReplyWaitsForThePeerToHaveIt) {
  bool ran = false;
  server.setHandler([&ran](const Request&, const Responder& responder) {
    responder.replyThen({}, [&ran] { ran = true; });
  });
  Peer peer(name);
  ASSERT_TRUE(peer.connected());
  peer.send(requestLine({QStringLiteral("start"), {}}));
  const auto reply = peer.reply();
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->ok);
  // The reply has already been read here, so having it delivered is not enough to start the step.
  // It waits for the peer's close.
  aerolux::test::spinFor(std::chrono::milliseconds(100));
  EXPECT_FALSE(ran) << "the peer has not closed its end";
  peer.close();
  EXPECT_TRUE(spinUntil([&] { return ran; }));

  // A peer that keeps its end open holds the step back for a short while only.
  ran = false;
  // This peer stays in scope and never closes, so only the server's own time limit can release the
  // step. The ten seconds are the test's upper bound for that limit.
  Peer lingering(name);
  ASSERT_TRUE(lingering.connected());
  lingering.send(requestLine({QStringLiteral("start"), {}}));
  EXPECT_TRUE(spinUntil([&] { return ran; }, std::chrono::seconds(10)));
}

// The fixture listens without a handler, so a request can come before anyone is there to take it.
// It gets an ordinary failure reply instead of silence.
TEST_F(LinkSocket, RequestsBeforeAHandlerIsSetAreToldTheConsoleIsNotReady) {
  Peer peer(name);
  ASSERT_TRUE(peer.connected());
  peer.send(requestLine({QStringLiteral("start"), {}}));
  const auto reply = peer.reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, Reply::failure(QStringLiteral("the console is not ready yet")));
}

TEST_F(LinkSocket, AStreamSendsItsLinesUntilThePeerClosesAndIsToldOnce) {
  std::optional<ReplyStream> stream;
  // A count and not a flag, so that a second call of onClosed would be seen.
  int closed = 0;
  server.setHandler([&](const Request&, const Responder& responder) {
    // The reply given to stream() is the first line the peer gets. The three sends follow it, so
    // the loop below reads n from 0 to 3.
    stream = responder.stream({true, {}, QJsonObject{{"n", 0}}});
    stream->onClosed([&closed] { ++closed; });
  });
  Peer peer(name);
  ASSERT_TRUE(peer.connected());
  peer.send(requestLine({QStringLiteral("watch"), {}}));
  ASSERT_TRUE(spinUntil([&] { return stream.has_value(); }));
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(stream->send({true, {}, QJsonObject{{"n", n}}}));
  // A request in the middle of a stream is not read: the stream is the connection's answer.
  peer.send(requestLine({QStringLiteral("status"), {}}));
  for (int n = 0; n <= 3; ++n) {
    const auto line = peer.reply();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->result.value("n").toInt(), n);
  }
  peer.close();
  ASSERT_TRUE(spinUntil([&] { return closed > 0; }));
  EXPECT_FALSE(stream->isOpen());
  // Once the peer has gone, send() reports false and the stream object can still be asked. The
  // pause that follows gives a second onClosed call time to happen.
  EXPECT_FALSE(stream->send({}));
  aerolux::test::spinFor(std::chrono::milliseconds(100));
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(peer.unread(), QByteArray());
}

TEST_F(LinkSocket, AStreamEndsWithItsLastLineAndAPeerThatDoesNotReadCostsABoundedBacklog) {
  std::optional<ReplyStream> stream;
  bool closed = false;
  server.setHandler([&](const Request&, const Responder& responder) {
    stream = responder.stream({});
    stream->onClosed([&closed] { closed = true; });
  });
  // A bare socket, because Peer empties its socket at every readyRead and so could never fall
  // behind.
  QLocalSocket silent;
  // Takes nothing from the kernel beyond this until it reads.
  silent.setReadBufferSize(1024);
  silent.connectToServer(name);
  ASSERT_TRUE(spinUntil([&] { return silent.state() == QLocalSocket::ConnectedState; }));
  silent.write(requestLine({QStringLiteral("watch"), {}}));
  silent.flush();
  ASSERT_TRUE(spinUntil([&] { return stream.has_value(); }));
  // Far more than the backlog and the kernel's buffer together: most lines are dropped.
  const Reply line{true, {}, QJsonObject{{"pad", QString(900, u'x')}}};
  int sent = 0;
  for (int i = 0; i < 2000; ++i) {
    // A false here means that this line was dropped, not that the stream has ended: isOpen() is
    // still true after the loop. The lines add up to over 1.8 million bytes, 2000 times 900
    // characters of padding and the JSON around them.
    if (stream->send(line)) ++sent;
    QCoreApplication::processEvents();
  }
  EXPECT_GT(sent, 0);
  EXPECT_LT(sent, 2000);
  EXPECT_TRUE(stream->isOpen());
  // The last line has to get through although the backlog may be full, since it alone tells the
  // reader why the stream ended.
  stream->end(Reply::failure(QStringLiteral("the fan was unplugged")));
  EXPECT_FALSE(stream->isOpen());
  // The reader catches up: every line it gets is whole, the last one says why the stream ended.
  QByteArray received;
  ASSERT_TRUE(spinUntil([&] {
    received += silent.readAll();
    return silent.state() == QLocalSocket::UnconnectedState;
  }));
  received += silent.readAll();
  // Splitting at each line end leaves an empty piece after the last one. "a\nb\n" gives "a", "b"
  // and "", so the last real line is at size - 2.
  const QList<QByteArray> lines = received.split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_TRUE(lines.back().isEmpty());
  EXPECT_EQ(parseReply(lines[lines.size() - 2]),
            Reply::failure(QStringLiteral("the fan was unplugged")));
  // Skips the opening reply at 0 and the last line. Lines may be missing in between, but a line
  // cut short would fail to parse or compare unequal.
  for (qsizetype i = 1; i + 2 < lines.size(); ++i) EXPECT_EQ(parseReply(lines[i]), line);
  // onClosed tells of a peer that left. A stream ended from this side does not call it.
  EXPECT_FALSE(closed);
}

#if !defined(_WIN32)
// Root reaches any socket whatever its mode, and a socket may be made reachable by mistake: the
// console still answers nobody but its own user. The other user is a child that gave up root and
// speaks through system calls alone.
TEST_F(LinkSocket, AClientOfAnotherUserIsRefusedWhateverTheSocketsMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to be another user";
  int asked = 0;
  server.setHandler([&asked](const Request&, const Responder& responder) {
    ++asked;
    responder.reply({});
  });
  const QByteArray path = QFile::encodeName(server.fullServerName());
  // Takes the file's mode out of the way, so that the refusal can come only from the console's own
  // check of who is calling.
  ASSERT_EQ(::chmod(path.constData(), 0777), 0);
  // Built before the fork, so that the child needs no Qt calls and only reads bytes that are
  // already there.
  const QByteArray request = requestLine({QStringLiteral("holding"), {}});
  const pid_t child = ::fork();
  if (child == 0) {
    // The groups go first and the user last: once the user is no longer root, the process may not
    // change its groups. All three IDs are set, so no saved ID leads back to root.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0) {
      ::_exit(2);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(),
                std::min(size_t(path.size()), sizeof address.sun_path - 1));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
    // The console may have closed its end already: its refusal is still there to read.
    (void)::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    // Zeroed, and filled to one byte less than its size, so that strstr finds an end even when the
    // reply fills it.
    char reply[512] = {};
    size_t got = 0;
    // Until the console closes its end.
    for (ssize_t n; (n = ::read(fd, reply + got, sizeof reply - 1 - got)) > 0;) got += size_t(n);
    ::_exit(std::strstr(reply, "\"ok\":false") && std::strstr(reply, "its own user only") ? 0 : 5);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  // WNOHANG keeps the event loop turning. A blocking wait would hang, because the child waits for
  // the server, and the server runs in this process.
  ASSERT_TRUE(spinUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no other user, 3: no connect, 5: not refused";
  // The refusal is made before the handler, so a foreign request never reaches the code behind it.
  EXPECT_EQ(asked, 0);
  // Its own user is answered as before.
  Peer own(name);
  ASSERT_TRUE(own.connected());
  own.send(request);
  const auto reply = own.reply();
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->ok);
}
#endif

class Claim : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.isValid()); }
  // Each call builds the same names again, so calls within one test compete for one socket and one
  // lock. A pipe's name is no path in the folder; elsewhere the socket is a file there and goes
  // with the folder.
  ConsoleSocket socket() const {
#if defined(_WIN32)
    return {name, folder.filePath(QStringLiteral("console.lock"))};
#else
    return {folder.filePath(QStringLiteral("console")),
            folder.filePath(QStringLiteral("console.lock"))};
#endif
  }
  QTemporaryDir folder;
  const QString name = uniqueName();
};

TEST_F(Claim, TheFirstListensTheNextFindsItAndQuitFindsNothingWhereNothingRuns) {
  ConsoleClaim nothing = claimConsole(socket(), IfNoConsole::Leave);
  EXPECT_FALSE(nothing.server || nothing.running);
  EXPECT_TRUE(nothing.problem.isEmpty()) << nothing.problem.toStdString();

  ConsoleClaim first = claimConsole(socket(), IfNoConsole::Listen);
  ASSERT_TRUE(first.server) << first.problem.toStdString();
  EXPECT_FALSE(QFileInfo::exists(socket().lockPath)) << "the lock is held only while claiming";
  // first stays in scope and its server keeps listening, so both ways of asking have to find it
  // running.
  for (const IfNoConsole ifNone : {IfNoConsole::Listen, IfNoConsole::Leave}) {
    ConsoleClaim next = claimConsole(socket(), ifNone);
    EXPECT_FALSE(next.server);
    EXPECT_TRUE(next.running) << next.problem.toStdString();
  }
}

TEST_F(Claim, ASocketLeftByACrashedConsoleIsTakenOverOnlyOnceNothingAnswersThere) {
#if defined(_WIN32)
  GTEST_SKIP() << "a pipe ends with the process that made it: Windows leaves nothing behind";
#else
  // What a console killed with SIGKILL leaves: a socket file nobody listens at.
  const QByteArray path = QFile::encodeName(socket().name);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  // bind alone creates the file, and closing the descriptor does not remove it. Since listen was
  // never called, a connection there is refused.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(QFileInfo::exists(socket().name));

  // Has to come before the claim that listens, which replaces the stale file and would leave
  // nothing to check here.
  ConsoleClaim quitting = claimConsole(socket(), IfNoConsole::Leave);
  EXPECT_FALSE(quitting.server || quitting.running);
  EXPECT_TRUE(QFileInfo::exists(socket().name)) << "a --quit removes nothing";

  ConsoleClaim claim = claimConsole(socket(), IfNoConsole::Listen);
  ASSERT_TRUE(claim.server) << claim.problem.toStdString();
  // A further claim finds the new server, so the name is in use again and not just freed.
  EXPECT_TRUE(claimConsole(socket(), IfNoConsole::Listen).running);
#endif
}

TEST_F(Claim, ASocketOfTheSameNameThatIsNotOneIsAProblemNotAConsole) {
#if defined(_WIN32)
  GTEST_SKIP() << "a plain file cannot stand at a pipe's name";
#else
  // A folder cannot be removed as a stale socket: the start says so in one line and goes on.
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("console")));
  ConsoleClaim claim = claimConsole(socket(), IfNoConsole::Listen);
  EXPECT_FALSE(claim.server || claim.running);
  // The problem names the full path, so the user can see which entry is in the way.
  EXPECT_TRUE(claim.problem.startsWith(QStringLiteral("cannot listen at ") + socket().name))
      << claim.problem.toStdString();
  EXPECT_FALSE(claim.problem.contains(u'\n'));
#endif
}

TEST(ConsoleSocketName, MadeFromTheUserAndTheDeviceLibraryOrGiven) {
  QTemporaryDir runtime;
  // Starts empty and not from the system's environment, so the variables of the machine running
  // the test have no say in the names.
  QProcessEnvironment env;
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  const auto nameWith = [&env](const QString& hidapi) {
    QProcessEnvironment e = env;
    // A null string leaves the variable unset, as nameWith({}) does below. Each call changes a
    // copy, so one library's path does not reach the next call.
    if (!hidapi.isNull()) e.insert(QStringLiteral("AEROLUX_HIDAPI"), hidapi);
    return consoleSocket(e).name;
  };
  const QString system = nameWith({});
  const QString simulated = nameWith(runtime.filePath(QStringLiteral("libaerolux-sim.so")));
  EXPECT_NE(system, simulated) << "the simulated fan's console is another console";
  EXPECT_EQ(simulated, nameWith(runtime.path() + QStringLiteral("/./libaerolux-sim.so")))
      << "one library, however its path is written";
  EXPECT_TRUE(QFileInfo(system).fileName().startsWith(QStringLiteral("aerolux-console-")));
#if defined(_WIN32)
  EXPECT_EQ(simulated, nameWith(runtime.filePath(QStringLiteral("LIBAEROLUX-SIM.SO"))))
      << "Windows' names are the same in any case";
#else
  EXPECT_EQ(QFileInfo(system).absolutePath(), runtime.path()) << "in the user's runtime folder";
  // On Linux sun_path holds 108 bytes, the closing zero among them.
  EXPECT_LE(QFile::encodeName(system).size(), 107) << "fits a Unix socket's address";
  EXPECT_EQ(consoleSocket(env).lockPath, system + QStringLiteral(".lock"));
#endif
  env.insert(QStringLiteral("AEROLUX_CONSOLE_SOCKET"), QStringLiteral("given"));
  // Compares the last part of the name, so a given name may still be placed in a folder.
  EXPECT_EQ(QFileInfo(consoleSocket(env).name).fileName(), QStringLiteral("given"));
  EXPECT_NE(consoleSocket(env).lockPath, consoleSocket(env).name);
}

}  // namespace
}  // namespace aerolux::link::test
