// Temporary-file faults while a query with a memo column is built and read: when the memo
// store's file cannot be created the build still succeeds and the store has no file; when
// the disk fills up while values are written, each reference names what was written or the
// host gets no text, never other bytes; nothing is left in the temporary folder afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>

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

// The file size limit of the process stands for a full disk: writes past it fail (EFBIG).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(TempFileTest, AFullDiskGivesTheTextWrittenOrNone) {
  ASSERT_EQ(database.run("SCOTT", "tiger",
                         "INSERT INTO NOTES VALUES (3, RPAD('x', 3000, 'y') || RPAD('z', 3000, 'z'));\nCOMMIT;\n"),
            "");
  const std::string values[] = {"a long text", "", "x" + std::string(2999, 'y') + std::string(3000, 'z')};
  for (rlim_t limit : {rlim_t{0}, rlim_t{3000}, rlim_t{4100}, rlim_t{7000}}) {
    SCOPED_TRACE("room for " + std::to_string(limit) + " bytes");
    logOn();
    HostTable& notes = openNotes();
    Build b;
    ASSERT_EQ(build(b), ResultOk) << errorText;
    {
      FileSizeLimit full(limit);
      for (int row = 0;; ++row) {
        uint8_t record[16] = {};
        int16_t nulls[2] = {};
        int16_t delivered = 0;
        int32_t recurring = 0;
        ASSERT_EQ(SQLReadNextRecurringRecord(session, notes.handle, record, nulls, nullptr,
                                             nullptr, &delivered, &recurring, errorText),
                  ResultOk);
        if (delivered == 0) {
          EXPECT_EQ(row, 3);
          break;
        }
        int32_t id = 0;
        std::memcpy(&id, record, sizeof id);
        ASSERT_TRUE(id >= 1 && id <= 3);
        const std::string& value = values[id - 1];
        MemoReference reference;
        std::memcpy(&reference, record + 4, sizeof reference);
        uint32_t length = 0;
        std::memcpy(&length, record + 4, sizeof length);
        EXPECT_LE(length, value.size());
        char* text = nullptr;
        EXPECT_EQ(SQLFetchPersistentMemoField(notes.handle, &reference, &text, nullptr),
                  ResultOk);
        const std::string got = text != nullptr ? text : "";
        EXPECT_EQ(text != nullptr, length != 0)
            << "row " << id << ": a reference names only bytes that are in the file";
        if (text != nullptr) {
          EXPECT_TRUE(got == value.substr(0, length))
              << "row " << id << ": " << got.size() << " bytes, not the " << length << " written";
        }
        if (limit >= 7000) {  // room for every value
          EXPECT_TRUE(got == value) << "row " << id << ": " << got.size() << " of "
                                    << value.size() << " bytes with room for all";
        }
        SQLFreePersistentMemoField(nullptr, &text, nullptr);
      }
    }
    closeTables();
    SQLLogOffSQLServer(session, nullptr);
    session = nullptr;
    EXPECT_TRUE(filesLeft().empty());
  }
}

}  // namespace
}  // namespace xo::reliability
