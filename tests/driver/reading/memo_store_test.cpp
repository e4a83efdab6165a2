// The memo store against the platform's temporary files: values come back whole, one file
// per store, and nothing is left behind, also when the file or the memory cannot be had.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "interface/allocator.h"
#include "handle/memo_store.h"
#include "test_env.h"

namespace xo {
namespace {

namespace fs = std::filesystem;

class MemoStoreTest : public ::testing::Test {
 protected:
  // The system's temporary folder is this test's own.
  MemoStoreTest() : tmp("TMP", folder.str()), temp("TEMP", folder.str()) {}

  std::vector<fs::path> filesLeft() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder.path()))
      files.push_back(entry.path());
    return files;
  }

  test::TempDir folder;
  test::ScopedEnv tmp;
  test::ScopedEnv temp;
};

std::string readBack(MemoStore& store, uint32_t start, uint32_t length) {
  std::string text(length, '\0');
  uint32_t got = 12345;
  EXPECT_EQ(store.read(text.data(), length, start, &got), 1);
  EXPECT_EQ(got, length);
  return text;
}

TEST_F(MemoStoreTest, ValuesComeBackWholeAndFollowEachOther) {
  UniquePtr<MemoStore> store = MemoStore::create();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->hasFile());
  fs::path file = store->fileName();
  EXPECT_EQ(file.parent_path(), folder.path());
  // The system keeps the first three characters of the "memo" prefix.
  EXPECT_EQ(file.filename().string().rfind("mem", 0), 0u) << file;

  // A value of exactly one piece, then one that needs a second piece of one byte.
  std::string first(2000, 'a');
  std::string second = std::string(2000, 'b') + "c";
  uint32_t written = 0, start = 99;
  ASSERT_EQ(store->append(first.data(), 2000, &written, &start), 1);
  EXPECT_EQ(written, 2000u);
  EXPECT_EQ(start, 0u);
  uint32_t secondStart = 0;
  ASSERT_EQ(store->append(second.data(), 2000, &written, &secondStart), 1);
  EXPECT_EQ(secondStart, 2000u) << "starts at the first value's start plus its length";
  // A read between the pieces must not disturb where the next piece goes.
  EXPECT_EQ(readBack(*store, 0, 2000), first);
  uint32_t pieceStart = 0;
  ASSERT_EQ(store->append(second.data() + 2000, 1, &written, &pieceStart), 1);
  EXPECT_EQ(written, 1u);
  EXPECT_EQ(pieceStart, 4000u);

  EXPECT_EQ(readBack(*store, secondStart, 2001), second);
  EXPECT_EQ(readBack(*store, 0, 2000), first);

  store.reset();
  EXPECT_FALSE(fs::exists(file)) << "destruction deletes the file";
  EXPECT_TRUE(filesLeft().empty());
}

TEST_F(MemoStoreTest, TwoStoresHaveTwoFiles) {
  UniquePtr<MemoStore> one = MemoStore::create();
  UniquePtr<MemoStore> two = MemoStore::create();
  ASSERT_TRUE(one && two);
  EXPECT_NE(std::string(one->fileName()), std::string(two->fileName()));
  uint32_t written = 0, start = 0;
  ASSERT_EQ(one->append("one", 3, &written, &start), 1);
  ASSERT_EQ(two->append("second", 6, &written, &start), 1);
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(readBack(*one, 0, 3), "one");
  EXPECT_EQ(readBack(*two, 0, 6), "second");
}

TEST_F(MemoStoreTest, EmptyAppendsAndShortReadsFail) {
  UniquePtr<MemoStore> store = MemoStore::create();
  ASSERT_TRUE(store);
  uint32_t written = 7, start = 7;
  EXPECT_EQ(store->append("x", 0, &written, &start), 0);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(start, 0u);
  ASSERT_EQ(store->append("abc", 3, &written, &start), 1);
  char buffer[8];
  uint32_t got = 7;
  EXPECT_EQ(store->read(buffer, 4, 0, &got), 0) << "only three bytes are there";
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(store->read(buffer, 1, 3, &got), 0);
  EXPECT_EQ(store->read(buffer, 1, 0xFFFFFFFFu, &got), 0);
}

TEST_F(MemoStoreTest, WithoutATemporaryFileEveryOperationFails) {
  UniquePtr<MemoStore> store;
  {
    // The system names a temporary folder that is not there, so it can make no file in it.
    test::ScopedEnv missingTmp("TMP", (folder.path() / "missing").string());
    test::ScopedEnv missingTemp("TEMP", (folder.path() / "missing").string());
    store = MemoStore::create();
  }
  ASSERT_TRUE(store) << "a store without a file is still a store";
  EXPECT_FALSE(store->hasFile());
  uint32_t written = 7, start = 7, got = 7;
  EXPECT_EQ(store->append("abc", 3, &written, &start), 0);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(start, 0u);
  char buffer[4];
  EXPECT_EQ(store->read(buffer, 3, 0, &got), 0);
  EXPECT_EQ(got, 0u);
  store.reset();
  EXPECT_TRUE(filesLeft().empty());
}

TEST_F(MemoStoreTest, RunningOutOfMemoryLeavesNoBlockAndNoFile) {
  for (alloc_test::FailMode mode :
       {alloc_test::FailMode::Transient, alloc_test::FailMode::Persistent}) {
    for (uint64_t n = 1;; ++n) {
      const int64_t before = alloc_test::liveBlocks();
      alloc_test::failAt(n, mode);
      UniquePtr<MemoStore> store = MemoStore::create();
      const bool injected = alloc_test::failureInjected();
      alloc_test::reset();
      if (store) {
        EXPECT_TRUE(store->hasFile()) << "pass " << n;
      }
      store.reset();
      EXPECT_EQ(alloc_test::liveBlocks(), before) << "pass " << n;
      EXPECT_TRUE(filesLeft().empty()) << "pass " << n;
      if (!injected)
        break;
    }
  }
}

}  // namespace
}  // namespace xo
