// Temporary-file faults while a query with a memo column is built and run: when the memo
// store's file cannot be created the build still succeeds, the store has no file, and
// nothing is left in the temporary folder afterwards.
#include <gtest/gtest.h>

#include "catalogue/data_file.h"
#include "query/read_state.h"
#include "reading/memo_store.h"
#include "reliability_fixture.h"
#include "winapi_faults.h"

namespace xo::reliability {
namespace {

class TempFileTest : public ReliabilityTest {};

TEST_F(TempFileTest, AMemoStoreWithoutItsFileLeavesTheBuildWorkingAndNothingBehind) {
  logOn();
  HostTable& notes = openNotes();
  {
    winapi::ScopedTempFileFailure noTemporaryFiles;
    Build b;
    EXPECT_EQ(build(b), ResultOk) << errorText;
  }
  ASSERT_NE(notes.handle->readState, nullptr);
  MemoStore* store = notes.handle->readState->memoStores[1];
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(store->hasFile());
  uint32_t written = 7, start = 7;
  EXPECT_EQ(store->append("abc", 3, &written, &start), 0);
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(filesLeft().empty());
  SQLTermDataFileForReading(notes.handle, nullptr);
  EXPECT_TRUE(filesLeft().empty());
}

}  // namespace
}  // namespace xo::reliability
