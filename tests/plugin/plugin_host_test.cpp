// The host's side of the plugin interface, with plugins compiled into the test: ownership by the
// registrar, one reply per call whatever the plugin does, and input that never reaches a plugin.

#include "plugin_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "aerolux_plugin.h"
#include "messenger.h"
#include "plugin_call.h"
#include "registrar.h"

namespace aerolux::plugin_test {
namespace {

using codec::ReplyKind;
using plugin_host::PluginHost;

// What the plugins below do and what happened to them; one per test.
struct Script {
  // Left empty, the fake plugin keeps the result instead of answering, so a test that sets no
  // handler gets a call that stays open.
  std::function<void(const plugin::MethodCall&, std::unique_ptr<plugin::MethodResult>)> onCall;
  int calls = 0;
  int plugins = 0;
  int destroyed = 0;
  std::vector<int> hostResults;  // what the host's C functions returned to the raw plugin
};
// The registration functions are plain C functions without a test object, so they reach the
// running test's state through this pointer. The plugin's constructor and destructor dereference
// it too, so a plugin has to be gone before TearDown sets it back to null; the tests manage that
// by holding their hosts as locals of the test body.
Script* script = nullptr;

class FakePlugin : public plugin::Plugin {
 public:
  FakePlugin() { ++script->plugins; }
  ~FakePlugin() override { ++script->destroyed; }
  // A result kept for later is answered, if at all, when the plugin goes.
  std::unique_ptr<plugin::MethodResult> kept;
};

extern "C" void registerFake(AeroluxRegistrar* handle) {
  plugin::PluginRegistrar registrar(handle);
  auto fake = std::make_unique<FakePlugin>();
  // Taken before the move into addPlugin empties the unique_ptr. The handler keeps this raw
  // pointer and is only valid while the registrar owns the plugin.
  FakePlugin* target = fake.get();
  plugin::MethodChannel(registrar.messenger(), "fake")
      .setMethodCallHandler(
          [target](const plugin::MethodCall& call, std::unique_ptr<plugin::MethodResult> result) {
            ++script->calls;
            if (script->onCall) {
              script->onCall(call, std::move(result));
            } else {
              // Answers nothing now. Assigning here also destroys a result kept from an earlier
              // call.
              target->kept = std::move(result);
            }
          });
  registrar.addPlugin(std::move(fake));
}

// A plugin written against the C table alone, to do what the C++ wrapper never would.
const AeroluxHostApi* rawApi = nullptr;
// Calling an empty std::function throws, so a test that uses the raw plugin sets this before its
// first message.
std::function<void(AeroluxMessenger*, AeroluxReply)> rawOnCall;
AeroluxMessenger* rawMessenger = nullptr;

extern "C" void registerRaw(AeroluxRegistrar* handle) {
  rawApi = handle->api;
  rawMessenger = rawApi->registrar_messenger(handle);
  // The channel name goes with its length, 3 for "raw", not as a terminated string. The lambda
  // captures nothing, which lets it convert to a C function pointer; that is why it works on
  // globals.
  rawApi->set_method_call_handler(
      rawMessenger, "raw", 3,
      [](const AeroluxMethodCall*, AeroluxReply reply, void*) {
        ++script->calls;
        rawOnCall(rawMessenger, reply);
      },
      nullptr, nullptr);
}

// GoogleTest builds a new fixture object for each test, so the counters in the state start at zero
// every time.
class PluginHostTest : public ::testing::Test {
 protected:
  void SetUp() override { script = &state; }
  void TearDown() override {
    rawOnCall = nullptr;
    script = nullptr;
  }
  Script state;
};

TEST_F(PluginHostTest, RegistrarOwnsThePluginAndTakesItsHandlerAlong) {
  // Declared outside the inner block so that it outlives the registrar and can still be asked
  // about the handler afterwards.
  plugin_host::Messenger messenger;
  {
    plugin_host::Registrar registrar(messenger);
    registerFake(registrar.handle());
    EXPECT_EQ(state.plugins, 1);
    EXPECT_EQ(state.destroyed, 0);
    EXPECT_TRUE(messenger.hasHandler("fake"));
  }
  EXPECT_EQ(state.destroyed, 1);
  EXPECT_FALSE(messenger.hasHandler("fake"));
}

TEST_F(PluginHostTest, EveryCallGetsExactlyOneReply) {
  using Handler =
      std::function<void(const plugin::MethodCall&, std::unique_ptr<plugin::MethodResult>)>;
  // The first answer wins: notImplemented followed by success(2) must arrive as notImplemented,
  // with the second answer ignored. A handler that throws is seen by the caller just like one that
  // drops its result, as the error no_reply.
  const struct {
    const char* what;
    Handler handler;
    ReplyKind kind;
    const char* errorCode;
  } cases[] = {
      {"answers once", [](auto&, auto result) { result->success(1); }, ReplyKind::success, ""},
      {"answers twice",
       [](auto&, auto result) {
         result->notImplemented();
         result->success(2);
       },
       ReplyKind::notImplemented, ""},
      {"drops the result", [](auto&, auto) {}, ReplyKind::error, "no_reply"},
      {"throws", [](auto&, auto) { throw std::runtime_error("boom"); }, ReplyKind::error,
       "no_reply"},
      {"answers an error", [](auto&, auto result) { result->error("bad", "why"); },
       ReplyKind::error, "bad"},
  };
  // One host serves all the cases, so a case that throws or drops its result must also leave the
  // channel working for the next one.
  auto host = PluginHost::withRegisterFunction(&registerFake);
  for (const auto& c : cases) {
    // The registered handler looks this up at call time, so replacing it needs no new
    // registration.
    state.onCall = c.handler;
    const CallOutcome outcome = callMethod(*host, "fake", "anything");
    EXPECT_EQ(outcome.replies, 1) << c.what;
    EXPECT_EQ(outcome.reply.kind, c.kind) << c.what;
    EXPECT_EQ(outcome.reply.errorCode, c.errorCode) << c.what;
  }
}

TEST_F(PluginHostTest, KeptResultIsAnsweredLaterOrWhenThePluginGoes) {
  auto host = PluginHost::withRegisterFunction(&registerFake);
  std::unique_ptr<plugin::MethodResult> later;
  // Moving the result out of the handler keeps the call open after send has returned, which the
  // empty reply list then confirms.
  state.onCall = [&](auto&, auto result) { later = std::move(result); };
  std::vector<codec::Reply> replies;
  const auto collect = [&](const codec::ByteList& envelope) {
    replies.push_back(codec::decodeReply(envelope));
  };
  host->send("fake", codec::encodeMethodCall("first"), collect);
  EXPECT_TRUE(replies.empty());
  later->success("done");
  // Destroying a result that has already answered must not send no_reply on top; the count of one
  // below checks that.
  later.reset();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].value, codec::EncodableValue("done"));

  // Without a script the plugin keeps the result itself: destroying the host destroys the plugin,
  // whose result answers before the messenger goes.
  state.onCall = nullptr;
  host->send("fake", codec::encodeMethodCall("second"), collect);
  // Done by hand and not left to the end of the scope: the reply list is declared after the host,
  // so it would be destroyed first and the late reply would write into a dead vector.
  host.reset();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1].errorCode, "no_reply");
}

TEST_F(PluginHostTest, OpenCallsAreClosedWithTheHost) {
  // The raw plugin is needed here. With the C++ wrapper an abandoned result answers no_reply by
  // itself, while a bare reply handle leaves the closing to the host, which shows as
  // channel_closed.
  auto host = PluginHost::withRegisterFunction(&registerRaw);
  rawOnCall = [](AeroluxMessenger*, AeroluxReply) {};  // never answers
  std::vector<codec::Reply> replies;
  host->send("raw", codec::encodeMethodCall("m"), [&](const codec::ByteList& envelope) {
    replies.push_back(codec::decodeReply(envelope));
  });
  EXPECT_TRUE(replies.empty());
  host.reset();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].errorCode, "channel_closed");
}

TEST_F(PluginHostTest, HostChecksWhatAPluginAnswers) {
  auto host = PluginHost::withRegisterFunction(&registerRaw);
  // A refused answer still uses up the reply. The first call returns the invalid argument code and
  // the caller receives invalid_reply; the second then finds the call already answered, so the
  // caller sees one reply and not two.
  rawOnCall = [](AeroluxMessenger*, AeroluxReply reply) {
    const std::uint8_t truncated[] = {0x05, 0x09, 'x'};
    script->hostResults.push_back(rawApi->reply_success(reply, truncated, sizeof truncated));
    script->hostResults.push_back(rawApi->reply_not_implemented(reply));
  };
  const CallOutcome outcome = callMethod(*host, "raw", "m");
  EXPECT_EQ(outcome.replies, 1);
  EXPECT_EQ(outcome.reply.errorCode, "invalid_reply");
  EXPECT_EQ(state.hostResults,
            (std::vector<int>{AEROLUX_ERROR_INVALID_ARGUMENT, AEROLUX_ERROR_ALREADY_ANSWERED}));
}

TEST_F(PluginHostTest, HandlerMayRemoveItselfWhileItRuns) {
  auto host = PluginHost::withRegisterFunction(&registerRaw);
  // The handler is removed before the answer is given, so the reply handle must stay usable
  // without the handler it was passed to. The second call then finds nobody on the channel and the
  // call count stays at 1.
  rawOnCall = [](AeroluxMessenger* messenger, AeroluxReply reply) {
    rawApi->set_method_call_handler(messenger, "raw", 3, nullptr, nullptr, nullptr);
    rawApi->reply_success(reply, nullptr, 0);
  };
  EXPECT_EQ(callMethod(*host, "raw", "m").reply.kind, ReplyKind::success);
  EXPECT_EQ(callMethod(*host, "raw", "m").reply.kind, ReplyKind::notImplemented);
  EXPECT_EQ(state.calls, 1);
}

TEST_F(PluginHostTest, MalformedMessagesNeverReachThePlugin) {
  auto host = PluginHost::withRegisterFunction(&registerFake);
  state.onCall = [](auto&, auto result) { result->success(); };
  const codec::ByteList call = codec::encodeMethodCall("m", codec::EncodableList{1, "two"});
  // Sends each proper prefix of a valid call, from the empty message up to one byte short of the
  // whole, so a cut inside the name, the list or a value is covered.
  for (std::size_t length = 0; length < call.size(); ++length) {
    const CallOutcome outcome =
        sendMessage(*host, "fake", codec::ByteList(call.begin(), call.begin() + length));
    EXPECT_EQ(outcome.replies, 1);
    EXPECT_EQ(outcome.reply.errorCode, "malformed_call") << length;
  }
  EXPECT_EQ(state.calls, 0);
  // A well-formed call on a channel without a handler is answered as not implemented, which keeps
  // it apart from a malformed one.
  EXPECT_EQ(callMethod(*host, "elsewhere", "m").reply.kind, ReplyKind::notImplemented);
  EXPECT_EQ(state.calls, 0);
}

TEST(PluginHostStartup, MissingPluginGivesOneConsoleLine) {
  const auto empty = std::filesystem::temp_directory_path() / "aerolux-no-plugin-here";
  // The folder must exist, so that the start fails for the lack of the plugin and not for the lack
  // of the folder.
  std::filesystem::create_directories(empty);
  std::ostringstream console;
  EXPECT_EQ(plugin_host::startPluginHost(empty, console), nullptr);
  const std::string line = console.str();
  EXPECT_NE(line.find(plugin_host::sysverPluginFileName()), std::string::npos) << line;
  // The first newline must also be the last character, which means one line and no more. Empty
  // output would slip through, since npos equals size() - 1 there, but the search for the file
  // name above has already ruled that out.
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
}

}  // namespace
}  // namespace aerolux::plugin_test
