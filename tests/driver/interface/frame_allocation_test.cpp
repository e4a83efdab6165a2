// Allocation failures in the frame's list exports: for N = 1, 2, ... the Nth allocation of one
// call fails (once, or from then on) until a pass injects none. Every pass must give the
// normal answer or the memory answer of the export and leak nothing after the free call.
#include <gtest/gtest.h>

#include <string>

#include "built_driver.h"
#include "interface/allocator.h"
#include "interface/driver_api.h"
#include "interface/driver_state.h"

namespace {

using xo::alloc_test::FailMode;

// The texts come from the built driver module, as they would at run time.
class FrameAllocationTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(driver_.open()) << xo::test::builtDriverPath(); }
  void TearDown() override {
    xo::alloc_test::reset();
    driver_.close();
  }
  xo::test::BuiltDriver driver_;
};

TEST_F(FrameAllocationTest, DatabaseNameGivesTheNameOrTheMemoryCodeWithTheCountUnwritten) {
  for (FailMode mode : {FailMode::Transient, FailMode::Persistent}) {
    for (std::uint64_t n = 1;; ++n) {
      const auto before = xo::alloc_test::liveBlocks();
      char* names[1] = {reinterpret_cast<char*>(0x1)};
      uint16_t count = 0xBEEF;
      xo::alloc_test::failAt(n, mode);
      int32_t result = SQLFetchDatabaseNameVer17(names, nullptr, &count, nullptr, nullptr);
      bool injected = xo::alloc_test::failureInjected();
      xo::alloc_test::reset();
      if (result == ResultNoMemory) {
        EXPECT_EQ(names[0], nullptr);
        EXPECT_EQ(count, 0xBEEF) << "the count stays unwritten";
      } else {
        ASSERT_EQ(result, ResultOk) << "pass " << n;
        EXPECT_STREQ(names[0], "Oracle7 SQL");
        EXPECT_EQ(count, 1);
        SQLFreeDatabaseNameVer17(names, count, nullptr);
        EXPECT_EQ(names[0], nullptr);
      }
      EXPECT_EQ(xo::alloc_test::liveBlocks(), before) << "pass " << n;
      if (!injected)
        break;
    }
  }
}

TEST_F(FrameAllocationTest, JoinOptionsKeepTheCountAndLeaveEntriesThatFailedNull) {
  const int16_t codes[8] = {3, 4, 5, 7, 8, 9, 10, 11};
  for (FailMode mode : {FailMode::Transient, FailMode::Persistent}) {
    for (std::uint64_t n = 1;; ++n) {
      const auto before = xo::alloc_test::liveBlocks();
      JoinOption* options[8] = {};
      uint16_t count = 0;
      xo::alloc_test::failAt(n, mode);
      int32_t result = SQLFetchJoinOptionInfo(options, nullptr, &count, nullptr);
      bool injected = xo::alloc_test::failureInjected();
      xo::alloc_test::reset();
      ASSERT_EQ(result, ResultOk) << "pass " << n;
      ASSERT_EQ(count, 8);
      int missing = 0;
      for (int i = 0; i < 8; ++i) {
        if (options[i] == nullptr) {
          ++missing;
          continue;
        }
        EXPECT_EQ(options[i]->code, codes[i]) << "entry " << i << ", pass " << n;
      }
      if (injected) {
        EXPECT_GT(missing, 0) << "pass " << n;
        if (mode == FailMode::Transient) {
          EXPECT_EQ(missing, 1) << "pass " << n;
        }
      } else {
        EXPECT_EQ(missing, 0);
      }
      SQLFreeJoinOptionInfo(options, count, nullptr);
      for (JoinOption* option : options) {
        EXPECT_EQ(option, nullptr);
      }
      EXPECT_EQ(xo::alloc_test::liveBlocks(), before) << "pass " << n;
      if (!injected)
        break;
    }
  }
}

}  // namespace
