// The real plugin library, through the real host path: loaded from the build's bin folder with
// the system's loader, registered, and asked on its channel. The version it sees comes from the
// stand-in version layer, which this test links and the loaded plugin shares.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "plugin_call.h"
#include "plugin_host.h"
#include "winver_compat.h"

namespace aerolux::plugin_test {
namespace {

using codec::EncodableValue;
using codec::ReplyKind;
using plugin_host::PluginHost;

std::filesystem::path binDir() {
  const char* dir = std::getenv("AEROLUX_BIN_DIR");
  return dir ? dir : AEROLUX_TEST_BIN_DIR;
}

std::filesystem::path pluginPath() { return binDir() / plugin_host::sysverPluginFileName(); }

class SysverPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    host = PluginHost::loadDefault(binDir(), &error);
    // A fatal failure in SetUp skips the test body, so the tests can use the host without a null
    // check.
    ASSERT_NE(host, nullptr) << error;
  }
  void TearDown() override { WinverCompatClearReportedVersion(); }

  // Yields nullopt for an error, a missing or second reply, or a value that is not text, so
  // comparing with an expected text fails in those cases too.
  std::optional<std::string> platformVersion(const EncodableValue& arguments = {}) {
    return successText(callMethod(*host, "sysver", "getPlatformVersion", arguments));
  }

  std::unique_ptr<PluginHost> host;
};

TEST_F(SysverPluginTest, AnswersTheWindowsGenerationOfTheReportedVersion) {
  // The answer depends on thresholds, not on exact versions: 11.0 still gives "Windows 10+", 6.3
  // and 6.2 share "Windows 8", and a service pack on 6.1 changes nothing. Anything below 6.1
  // leaves just the prefix with its trailing space.
  const struct {
    DWORD major, minor;
    WORD servicePack;
    const char* answer;
  } cases[] = {
      {10, 0, 0, "Windows 10+"}, {11, 0, 0, "Windows 10+"}, {6, 3, 0, "Windows 8"},
      {6, 2, 0, "Windows 8"},    {6, 1, 0, "Windows 7"},    {6, 1, 1, "Windows 7"},
      {6, 0, 2, "Windows "},     {5, 2, 0, "Windows "},
  };
  for (const auto& c : cases) {
    WinverCompatSetReportedVersion(c.major, c.minor, c.servicePack, 0);
    EXPECT_EQ(platformVersion(), c.answer) << c.major << "." << c.minor << " SP" << c.servicePack;
  }
}

TEST_F(SysverPluginTest, KnowsNoWindowsVersionByDefault) {
  EXPECT_EQ(platformVersion(), "Windows ");
}

TEST_F(SysverPluginTest, IgnoresArguments) {
  WinverCompatSetReportedVersion(6, 1, 0, 0);
  for (const EncodableValue& arguments :
       {EncodableValue(), EncodableValue("x"), EncodableValue(codec::EncodableList{1, 2.5}),
        EncodableValue(codec::EncodableMap{{"major", 10}})}) {
    EXPECT_EQ(platformVersion(arguments), "Windows 7");
  }
}

TEST_F(SysverPluginTest, AnyOtherMethodIsNotImplemented) {
  // With a known version set, a name accepted by mistake would come back as a success with text.
  WinverCompatSetReportedVersion(10, 0, 0, 0);
  // Near misses in case, length and surrounding spaces, so a comparison that ignores case, trims
  // or checks only a prefix would fail here.
  for (const char* name : {"getplatformversion", "getPlatformVersion2", "GetPlatformVersion",
                           "getPlatformVersion ", " getPlatformVersion", "getPlatform", ""}) {
    const CallOutcome outcome = callMethod(*host, "sysver", name);
    EXPECT_EQ(outcome.replies, 1) << '"' << name << '"';
    EXPECT_EQ(outcome.reply.kind, ReplyKind::notImplemented) << '"' << name << '"';
  }
  // The channel stays usable.
  EXPECT_EQ(platformVersion(), "Windows 10+");
}

TEST_F(SysverPluginTest, AnswersOnItsOwnChannelOnly) {
  EXPECT_EQ(callMethod(*host, "Sysver", "getPlatformVersion").reply.kind,
            ReplyKind::notImplemented);
}

TEST(SysverPluginLibrary, ExportsOnlyItsRegistrationFunction) {
  const std::string command = "nm -D --defined-only '" + pluginPath().string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> exported;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream fields(line);
    std::string address, type, name;
    // A line of nm output has the address, the type letter and the name. The address differs
    // between builds and is left out of the set; T marks a global symbol in the code section.
    if (fields >> address >> type >> name) exported.insert(type + " " + name);
  }
  // Tells a failed nm run apart from a library with the wrong exports.
  ASSERT_EQ(pclose(pipe), 0) << command;
  EXPECT_EQ(exported, std::set<std::string>{"T SysverPluginCApiRegisterWithRegistrar"});
}

TEST(SysverPluginLibrary, IsFoundInTheInstallationsLibraryFolder) {
  const auto root = std::filesystem::temp_directory_path() / "aerolux-install-layout";
  // Leftovers of an aborted run have to go first, since copy_file fails when its target already
  // exists.
  std::filesystem::remove_all(root);
  const auto exeDir = root / "bin";
  const auto libDir = plugin_host::installedLibraryDir(exeDir);
  std::filesystem::create_directories(exeDir);
  std::filesystem::create_directories(libDir);
  std::filesystem::copy_file(pluginPath(), libDir / pluginPath().filename());

  std::string error;
  // The bin folder is empty here, so the load can succeed only by way of the library folder.
  auto host = PluginHost::loadDefault(exeDir, &error);
  ASSERT_NE(host, nullptr) << error;
  WinverCompatSetReportedVersion(6, 2, 0, 0);
  EXPECT_EQ(successText(callMethod(*host, "sysver", "getPlatformVersion")), "Windows 8");
  // No fixture cleans up after this test, so it resets the shared version itself.
  WinverCompatClearReportedVersion();
  // Lets go of the library before its file is deleted.
  host.reset();
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace aerolux::plugin_test
