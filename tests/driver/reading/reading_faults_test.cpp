// Record reading against the scripted OCI, for what the stand-in cannot show: the exact
// oflng calls of a long value and an oflng that fails, a fetch that fails in the middle of
// the rows, and host fields narrower than their values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalogue/data_file.h"
#include "fake_oci.h"
#include "interface/allocator.h"
#include "interface/driver_api.h"
#include "oracle/cursor.h"
#include "query/read_state.h"
#include "reading/memo_store.h"
#include "test_env.h"

namespace xo {
namespace {

struct Column {
  uint16_t hostType;
  uint16_t width;
  uint16_t oracleType;
  uint16_t offset;
};

class ReadingFaultsTest : public ::testing::Test {
 protected:
  ReadingFaultsTest() : tmp("TMP", folder.str()), temp("TEMP", folder.str()) {}

  void SetUp() override {
    fake_oci::reset();
    for (int fn = 0; fn < static_cast<int>(fake_oci::Fn::count); ++fn)
      fake_oci::setExpect(static_cast<fake_oci::Fn>(fn));
    ASSERT_EQ(cursor.open(&logon), 0);
    handle.cursor = &cursor;
    handle.isFirstTable = 1;
    handle.isLastTable = 1;
  }
  void TearDown() override {
    Deleter()(handle.readState);
    handle.readState = nullptr;
    cursor.close();
    EXPECT_TRUE(fake_oci::unexpected().empty());
  }

  // Runs a statement of `columns` over `rows` and gives the handle a reading state for them.
  void run(const std::vector<Column>& columns, std::vector<fake_oci::Row> rows,
           bool arrayMode = true) {
    cursor.setArrayMode(arrayMode ? 1 : 0);
    for (uint16_t i = 0; i < columns.size(); ++i) {
      ASSERT_EQ(cursor.addColumn(static_cast<uint16_t>(i + 1), columns[i].width,
                                 columns[i].hostType, static_cast<int16_t>(columns[i].oracleType)),
                0);
    }
    fake_oci::queueResult(std::move(rows));
    ASSERT_EQ(cursor.parse("SELECT", 1, 2), 0);
    ASSERT_EQ(cursor.executeAndFetch(), 0);
    UniquePtr<ReadState> state = createReadState(static_cast<uint16_t>(columns.size()), 0,
                                                 static_cast<uint16_t>(columns.size()), true);
    ASSERT_TRUE(state);
    for (uint16_t i = 0; i < columns.size(); ++i) {
      state->fieldMap[i] = FieldMapEntry{static_cast<uint16_t>(i + 1),
                                         static_cast<uint16_t>(i + 1),
                                         columns[i].offset,
                                         columns[i].width,
                                         columns[i].hostType,
                                         columns[i].oracleType};
      if (columns[i].hostType == MemoField) {
        UniquePtr<MemoStore> store = MemoStore::create();
        ASSERT_TRUE(store);
        state->memoStores[i] = store.release();
      }
    }
    handle.readState = state.release();
  }

  // A read; `expected` is its answer (1 when the server fails the fetch).
  bool read(std::vector<uint8_t>& record, std::vector<int16_t>& flags,
            int32_t expected = ResultOk) {
    int16_t delivered = -1;
    int32_t recurring = -1;
    EXPECT_EQ(SQLReadNextRecurringRecord(nullptr, &handle, record.data(), flags.data(), nullptr,
                                         nullptr, &delivered, &recurring, nullptr),
              expected);
    return delivered == 1;
  }

  std::string memo(const std::vector<uint8_t>& record, uint16_t offset) {
    char* text = nullptr;
    EXPECT_EQ(SQLFetchPersistentMemoField(
                  &handle, reinterpret_cast<const MemoReference*>(record.data() + offset), &text,
                  nullptr),
              ResultOk);
    std::string value = text != nullptr ? text : "<none>";
    SQLFreePersistentMemoField(nullptr, &text, nullptr);
    return value;
  }

  test::TempDir folder;
  test::ScopedEnv tmp, temp;
  Lda_Def logon{};
  OraCursor cursor;
  DataFileHandle handle;
};

std::string longText(std::size_t size) {
  std::string value(size, 'x');
  for (std::size_t i = 0; i < size; ++i)
    value[i] = static_cast<char>('A' + i % 23);
  return value;
}

TEST_F(ReadingFaultsTest, LongValuesArriveInPiecesOfTheirOwnType) {
  struct {
    std::size_t size;
    uint16_t oracleType;
    bool failFirstPiece;
    std::vector<long> offsets;
    std::size_t delivered;
    long pieceType;
  } cases[] = {
      {1999, 8, false, {}, 1999, 0},
      {2000, 8, false, {}, 2000, 0},
      {2001, 8, false, {2000}, 2001, 8},
      {4000, 8, false, {2000, 4000}, 4000, 8},
      {4500, 8, false, {2000, 4000}, 4500, 8},
      {4500, 24, false, {2000, 4000}, 4500, 24},  // LONG RAW stays raw bytes
      {4500, 8, true, {2000}, 2000, 8},           // the host gets what was appended
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.failFirstPiece ? " with a failing oflng" : ""));
    Deleter()(handle.readState);
    handle.readState = nullptr;
    run({{MemoField, 10, c.oracleType, 1}}, {{longText(c.size)}}, false);
    fake_oci::clearCalls();
    if (c.failFirstPiece)
      fake_oci::failNext(fake_oci::Fn::oflng, 1002);
    std::vector<uint8_t> record(11, 0xEE);
    std::vector<int16_t> flags(1, 7);
    ASSERT_TRUE(read(record, flags));
    EXPECT_EQ(flags[0], 7);
    std::vector<long> offsets;
    for (const fake_oci::Call& call : fake_oci::callsOf(fake_oci::Fn::oflng)) {
      offsets.push_back(call.number);
      EXPECT_EQ(call.length, 2000);
      EXPECT_EQ(call.type, c.pieceType);
    }
    EXPECT_EQ(offsets, c.offsets);
    EXPECT_EQ(memo(record, 1), longText(c.size).substr(0, c.delivered));
  }
}

TEST_F(ReadingFaultsTest, FetchFailureEndsReadingWithoutWriting) {
  std::vector<fake_oci::Row> rows;
  for (int i = 1; i <= 151; ++i)
    rows.push_back({std::to_string(i)});
  run({{Int32Field, 4, 2, 1}}, rows);
  std::vector<uint8_t> record(5, 0xEE);
  std::vector<int16_t> flags(1, 7);
  for (int i = 1; i <= 150; ++i)
    ASSERT_TRUE(read(record, flags)) << i;
  fake_oci::failNext(fake_oci::Fn::ofen, 3113);
  std::fill(record.begin(), record.end(), 0xEE);
  EXPECT_FALSE(read(record, flags, ResultError));
  EXPECT_EQ(record, std::vector<uint8_t>(5, 0xEE));
  EXPECT_EQ(flags[0], 7);
  EXPECT_EQ(handle.readState->recordsRead, 150u);

  // Past the end the cursor remembers it: no more calls to the server.
  ASSERT_TRUE(read(record, flags));  // row 151, fetched by the next attempt
  EXPECT_FALSE(read(record, flags));
  fake_oci::clearCalls();
  EXPECT_FALSE(read(record, flags));
  EXPECT_EQ(fake_oci::callCount(fake_oci::Fn::ofen), 0);
}

TEST_F(ReadingFaultsTest, NarrowFieldsAndTypesNotDelivered) {
  // Each field is exactly its width long at an odd offset; the record ends after the last,
  // so a write past any field's width reaches the next field's guard byte or the end.
  run({{Int32Field, 2, 2, 1},
       {NumberField, 3, 2, 4},
       {DateTimeField, 5, 12, 8},
       {StringField, 3, 1, 14},
       {3, 4, 2, 18}},  // a type code the reader does not deliver
      {{"70000", "1.5", "2000/01/01 13:45:00", "ab", "9"}});
  std::vector<uint8_t> record(22, 0xEE);
  record[3] = record[7] = record[13] = record[17] = 0x77;  // guards between the fields
  std::vector<int16_t> flags(5, 7);
  ASSERT_TRUE(read(record, flags));
  int32_t full = 70000;
  EXPECT_EQ(std::memcmp(record.data() + 1, &full, 2), 0);
  EXPECT_EQ(record[3], 0x77);
  double hundredths = 150.0;
  EXPECT_EQ(std::memcmp(record.data() + 4, &hundredths, 3), 0);
  EXPECT_EQ(record[7], 0x77);
  int32_t day = 2451544;
  EXPECT_EQ(std::memcmp(record.data() + 8, &day, 4), 0);
  EXPECT_EQ(record[13], 0x77);
  EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + 14), "ab");
  EXPECT_EQ(record[17], 0x77);
  for (int i = 18; i < 22; ++i)
    EXPECT_EQ(record[i], 0xEE);
  EXPECT_EQ(flags, std::vector<int16_t>(5, 7));
}

}  // namespace
}  // namespace xo
