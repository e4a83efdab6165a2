// Temporary-file faults while a query with a memo column is built and read: when the memo
// store's file cannot be created the build still succeeds and the store has no file; when
// the disk fills up while values are written, each reference names what was written or the
// host gets no text, never other bytes; nothing is left in the temporary folder afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "handle/data_file_handle.h"
#include "handle/read_state.h"
#include "handle/memo_store.h"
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

// The disk fills at each limit: before a value, inside one, inside the first and the second
// block of a value longer than the store's 64 KiB buffer, and exactly at the end of the last.
// Each reference counts exactly the bytes of its value that got into the file (a value starts
// where the one before really ended), and those bytes are the value's.
// A value of `size` bytes in pieces of 4,000 (the longest text RPAD makes), each of its own
// letter, and the SQL expression that makes it.
struct LongValue {
  std::string text;
  std::string sql;
};

LongValue longValue(std::size_t size) {
  LongValue value;
  for (std::size_t at = 0, piece = 0; at < size; at += 4000, ++piece) {
    const std::size_t n = size - at < 4000 ? size - at : 4000;
    const char letter = static_cast<char>('a' + piece % 26);
    value.text.append(n, letter);
    value.sql += (piece == 0 ? "" : " || ") + std::string("RPAD('") + letter + "', " +
                 std::to_string(n) + ", '" + letter + "')";
  }
  return value;
}

TEST_F(TempFileTest, AFullDiskGivesTheTextWrittenOrNone) {
  const LongValue longest = longValue(150000);
  ASSERT_EQ(database.run("SCOTT", "tiger",
                         "INSERT INTO NOTES VALUES (3, RPAD('x', 3000, 'y') || RPAD('z', 3000, "
                         "'z'));\nINSERT INTO NOTES VALUES (4, " +
                             longest.sql + ");\nCOMMIT;\n"),
            "");
  const std::string values[] = {
      "a long text", "", "x" + std::string(2999, 'y') + std::string(3000, 'z'), longest.text};
  uint64_t total = 0;
  for (const std::string& value : values)
    total += value.size();
  ASSERT_EQ(total, 156011u);
  for (rlim_t limit : {rlim_t{0}, rlim_t{3000}, rlim_t{4100}, rlim_t{7000}, rlim_t{40000},
                       rlim_t{100000}, rlim_t{total}}) {
    SCOPED_TRACE("room for " + std::to_string(limit) + " bytes");
    logOn();
    HostTable& notes = openNotes();
    Build b;
    ASSERT_EQ(build(b), ResultOk) << errorText;
    {
      FileSizeLimit full(limit);
      uint64_t fileEnd = 0;  // where the values so far really end in the file
      for (int row = 0;; ++row) {
        uint8_t record[16] = {};
        int16_t nulls[2] = {};
        int16_t delivered = 0;
        int32_t recurring = 0;
        ASSERT_EQ(SQLReadNextRecurringRecord(session, notes.handle, record, nulls, nullptr, nullptr,
                                             &delivered, &recurring, errorText),
                  ResultOk);
        if (delivered == 0) {
          EXPECT_EQ(row, 4);
          break;
        }
        int32_t id = 0;
        std::memcpy(&id, record, sizeof id);
        ASSERT_TRUE(id >= 1 && id <= 4);
        const std::string& value = values[id - 1];
        const uint64_t room = limit > fileEnd ? limit - fileEnd : 0;
        const uint64_t held = value.size() < room ? value.size() : room;
        fileEnd += held;
        MemoReference reference;
        std::memcpy(&reference, record + 4, sizeof reference);
        uint32_t length = 0;
        std::memcpy(&length, record + 4, sizeof length);
        EXPECT_EQ(length, held) << "row " << id << ": the reference counts what the file holds";
        char* text = nullptr;
        EXPECT_EQ(SQLFetchPersistentMemoField(notes.handle, &reference, &text, nullptr), ResultOk);
        const std::string got = text != nullptr ? text : "";
        EXPECT_EQ(text != nullptr, length != 0)
            << "row " << id << ": a reference names only bytes that are in the file";
        EXPECT_TRUE(got == value.substr(0, length))
            << "row " << id << ": " << got.size() << " bytes, not the " << length << " written";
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
