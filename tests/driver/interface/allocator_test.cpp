// The allocator's fault injection and the export guard: what the allocation sweeps of every
// export rely on.
#include "interface/allocator.h"

#include <gtest/gtest.h>

#include <vector>

#include "interface/export_guard.h"

namespace {

using xo::alloc_test::FailMode;

class AllocatorTest : public ::testing::Test {
 protected:
  // The injection is global to the allocator, so a failure left armed by one test would hit the
  // next.
  void TearDown() override { xo::alloc_test::reset(); }
};

TEST_F(AllocatorTest, FailsTheNthCallOnceOrFromThenOn) {
  struct Case {
    FailMode mode;
    std::vector<bool> expectSuccess;  // calls 1..5
  };
  const Case cases[] = {
      {FailMode::Transient, {true, true, false, true, true}},
      {FailMode::Persistent, {true, true, false, false, false}},
  };
  for (const Case& c : cases) {
    xo::alloc_test::failAt(3, c.mode);
    std::vector<void*> blocks;
    for (bool expected : c.expectSuccess) {
      void* block = xo::allocate(8);
      EXPECT_EQ(block != nullptr, expected) << "call " << blocks.size() + 1;
      blocks.push_back(block);
    }
    EXPECT_TRUE(xo::alloc_test::failureInjected());
    // Failed calls are counted too, and failAt() starts the count anew: the second case also ends
    // at 5, not at 10.
    EXPECT_EQ(xo::alloc_test::callCount(), 5u);
    for (void* block : blocks)
      xo::release(block);
  }
}

TEST_F(AllocatorTest, CountsLiveBlocksAndAcceptsNull) {
  const auto before = xo::alloc_test::liveBlocks();
  void* a = xo::allocate(0);  // a zero-size request still gives a block
  char* b = xo::duplicateText("abc");
  ASSERT_NE(a, nullptr);
  ASSERT_STREQ(b, "abc");
  // The text copy comes from the same allocator, so it counts as a live block and goes back
  // through release().
  EXPECT_EQ(xo::alloc_test::liveBlocks(), before + 2);
  xo::release(a);
  xo::release(b);
  xo::release(nullptr);
  EXPECT_EQ(xo::alloc_test::liveBlocks(), before);
  EXPECT_EQ(xo::duplicateText(nullptr), nullptr);
  // At 8 bytes an element the product is about twice SIZE_MAX. Without an overflow check it would
  // wrap, and the caller would get a block smaller than the array it asked for.
  EXPECT_EQ(xo::allocateArray<uint64_t>(SIZE_MAX / 4), nullptr) << "size overflow must fail";
}

// Allocates a second time inside its constructor, when the block for the object itself has already
// been handed out.
struct GrowsOnConstruction {
  std::vector<int, xo::XoAllocator<int>> values;
  GrowsOnConstruction() { values.resize(100); }
};

TEST_F(AllocatorTest, MakeUniqueGivesNullWhenTheObjectOrItsMembersCannotBeHad) {
  const auto before = xo::alloc_test::liveBlocks();
  for (std::uint64_t n = 1; n <= 2; ++n) {  // 1: the object, 2: its vector's buffer
    xo::alloc_test::failAt(n, FailMode::Transient);
    EXPECT_EQ(xo::makeUnique<GrowsOnConstruction>(), nullptr) << "failing call " << n;
    // For n = 2 the constructor throws after the object's block was taken, so makeUnique must give
    // that block back before it answers null.
    EXPECT_EQ(xo::alloc_test::liveBlocks(), before) << "failing call " << n;
  }
  xo::alloc_test::reset();
  auto made = xo::makeUnique<GrowsOnConstruction>();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->values.size(), 100u);
  made.reset();
  EXPECT_EQ(xo::alloc_test::liveBlocks(), before);
}

TEST_F(AllocatorTest, ExportGuardTurnsAnEscapingBadAllocIntoTheMemoryCode) {
  xo::alloc_test::failAt(1, FailMode::Persistent);
  int32_t result = xo::guardExport([]() -> int32_t {
    // The vector gets its memory at push_back, where the failed allocation throws out of the
    // lambda.
    std::vector<int, xo::XoAllocator<int>> values;
    values.push_back(1);
    return ResultOk;
  });
  EXPECT_EQ(result, ResultNoMemory);
  // The first argument is the answer for a failed allocation, needed by exports whose result type
  // has no memory code.
  BOOL handled = xo::guardExport<BOOL>(FALSE, []() -> BOOL { throw std::bad_alloc(); });
  EXPECT_EQ(handled, FALSE);
  xo::alloc_test::reset();
  EXPECT_EQ(xo::guardExport([] { return int32_t{ResultCancelled}; }), ResultCancelled);
}

}  // namespace
