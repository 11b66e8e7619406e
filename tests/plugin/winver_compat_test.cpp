// The stand-in for the Windows version functions, on its own: the condition mask layout and the
// field-by-field comparison that the plugin's "at least" test depends on.

#include "winver_compat.h"

#include <gtest/gtest.h>

namespace {

// Builds condition masks, sets a reported version and checks what VerifyVersionInfoW makes of the
// two. Most tests go through two helpers that ask whether the reported version is at least a given
// major, minor and service pack. The reported version is global state, so the fixture clears it
// after each test; the failure test relies on that when it starts with no version known.
class WinverCompatTest : public ::testing::Test {
 protected:
  void TearDown() override { WinverCompatClearReportedVersion(); }
};

// Each call returns the mask it was given with one more condition added, so the result has to be
// passed on to the next call. Dropping one return value would lose that field's condition.
DWORDLONG atLeastMask() {
  DWORDLONG mask = 0;
  mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
  return VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
}

// The type mask names the same three fields as the condition mask. The other fields stay zero and
// take no part in the comparison.
BOOL atLeast(DWORD major, DWORD minor, WORD servicePack) {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  info.dwMajorVersion = major;
  info.dwMinorVersion = minor;
  info.wServicePackMajor = servicePack;
  return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR,
                            atLeastMask());
}

TEST_F(WinverCompatTest, ConditionMaskHasThreeBitsPerTypeAtTheTypesIndex) {
  EXPECT_EQ(atLeastMask(), 0x1801Bu);  // 3 << 0 | 3 << 3 | 3 << 15
  // The product type has bit 7 in the type mask, so its condition starts at bit 7 * 3 = 21.
  EXPECT_EQ(VerSetConditionMask(0, VER_PRODUCT_TYPE, VER_EQUAL), 1u << 21);
  // One type per call: the highest bit given wins; a condition keeps its low three bits.
  EXPECT_EQ(VerSetConditionMask(0, VER_MAJORVERSION | VER_MINORVERSION, VER_LESS), 4u << 3);
  // 0x0B is binary 1011; its low three bits are 011, which is 3.
  EXPECT_EQ(VerSetConditionMask(0, VER_MINORVERSION, 0x0B), 3u);
  // With no type or no condition there is nothing to add, and the mask of 5 comes back unchanged.
  EXPECT_EQ(VerSetConditionMask(5, 0, VER_EQUAL), 5u);
  EXPECT_EQ(VerSetConditionMask(5, VER_MINORVERSION, 0), 5u);
}

TEST_F(WinverCompatTest, ComparesMostSignificantFieldFirst) {
  WinverCompatSetReportedVersion(10, 0, 0, 0);
  EXPECT_TRUE(atLeast(6, 3, 0)) << "a greater major decides although the minor is smaller";
  EXPECT_TRUE(atLeast(10, 0, 0));
  // Equal majors pass the decision to the minor, where 0 is less than 1.
  EXPECT_FALSE(atLeast(10, 1, 0));
  EXPECT_FALSE(atLeast(11, 0, 0));

  WinverCompatSetReportedVersion(6, 1, 1, 0);
  EXPECT_TRUE(atLeast(6, 1, 1));
  EXPECT_TRUE(atLeast(6, 0, 2)) << "a greater minor decides although the service pack is smaller";
  EXPECT_FALSE(atLeast(6, 1, 2));
  EXPECT_FALSE(atLeast(6, 2, 0));
}

TEST_F(WinverCompatTest, OtherConditionsOnVersionFields) {
  WinverCompatSetReportedVersion(6, 2, 0, 0);
  // The size field stays zero here, unlike in the helper, and the conditions that hold must still
  // succeed.
  OSVERSIONINFOEXW info{};
  info.dwMajorVersion = 6;
  info.dwMinorVersion = 2;
  const struct {
    BYTE condition;
    bool holds;
  } cases[] = {{VER_EQUAL, true},
               {VER_GREATER, false},
               {VER_GREATER_EQUAL, true},
               {VER_LESS, false},
               {VER_LESS_EQUAL, true}};
  // The request equals the reported version 6.2 in both fields, so the conditions that include
  // equality hold and the two strict ones fail.
  for (const auto& c : cases) {
    DWORDLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, c.condition);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, c.condition);
    EXPECT_EQ(VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION, mask) != FALSE,
              c.holds)
        << int{c.condition};
  }
}

TEST_F(WinverCompatTest, FailsWithoutAVersionOrWithWhatItDoesNotSupport) {
  // Any known version is at least 0.0, so a failure here can only mean that none is set. It must
  // run before a version is reported.
  EXPECT_FALSE(atLeast(0, 0, 0)) << "no Windows version is known by default";

  WinverCompatSetReportedVersion(10, 0, 0, 0);
  // The zeroed request would be met by version 10.0, so the failures below come from the masks or
  // the null pointer and not from the comparison.
  OSVERSIONINFOEXW info{};
  EXPECT_FALSE(VerifyVersionInfoW(&info, 0, atLeastMask())) << "empty type mask";
  EXPECT_FALSE(VerifyVersionInfoW(&info, VER_MAJORVERSION, 0)) << "empty condition mask";
  EXPECT_FALSE(VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_BUILDNUMBER, atLeastMask()))
      << "build number is not supported";
  EXPECT_FALSE(VerifyVersionInfoW(&info, VER_SERVICEPACKMINOR, atLeastMask()))
      << "a field without a condition";
  EXPECT_FALSE(VerifyVersionInfoW(nullptr, VER_MAJORVERSION, atLeastMask()));
}

}  // namespace
