// Record reading against the scripted OCI, for what the stand-in cannot show: the exact
// oflng calls of a long value and an oflng that fails, a fetch that fails in the middle of
// the rows, host fields narrower than their values, and every field type read from every
// kind of slot against the same buffers read value by value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "handle/data_file_handle.h"
#include "fake_oci.h"
#include "interface/allocator.h"
#include "interface/driver_api.h"
#include "oracle/cursor.h"
#include "handle/read_state.h"
#include "reading/calendar.h"
#include "handle/memo_store.h"
#include "reading/value_text.h"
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
    ASSERT_EQ(cursor.parse("SELECT", xo::ParseMode::Deferred), 0);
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
      {4500, 8, true, {2000}, 2000, 8},           // the read fails: the value is cut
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
    // A value the server cut short fails the read as a failed fetch does.
    bool delivered = read(record, flags, c.failFirstPiece ? ResultError : ResultOk);
    EXPECT_EQ(delivered, !c.failFirstPiece);
    EXPECT_EQ(flags[0], 7);
    std::vector<long> offsets;
    for (const fake_oci::Call& call : fake_oci::callsOf(fake_oci::Fn::oflng)) {
      offsets.push_back(call.number);
      EXPECT_EQ(call.length, 2000);
      EXPECT_EQ(call.type, c.pieceType);
    }
    EXPECT_EQ(offsets, c.offsets);
    if (!c.failFirstPiece) {
      EXPECT_EQ(memo(record, 1), longText(c.size).substr(0, c.delivered));
    }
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

// What a record read must make of one field, worked out from the cursor's buffers value by
// value: present when its column exists, a row is current, the column's buffers are there,
// the row's return code is 0 and the slot (as wide as its column's type makes it) holds the
// value; then converted as the general readers do.
struct FieldOutcome {
  bool delivered = true;  // a type the reader delivers
  bool present = false;
  std::vector<uint8_t> value;  // the bytes of a present value, before the cut at the width
};

FieldOutcome expectedField(const OraCursor& cursor, const FieldMapEntry& entry) {
  FieldOutcome out;
  const ColumnBinding* binding = nullptr;
  if (entry.column >= 1 && entry.column <= cursor.columnCount() && cursor.hasCurrentRow())
    binding = &cursor.binding(entry.column - 1);
  std::size_t row = cursor.hasCurrentRow() ? static_cast<std::size_t>(cursor.currentRow()) : 0;
  uint32_t slotSize = binding != nullptr ? binding->format().slotSize : 0;
  auto slot = [&](uint32_t size) -> const uint8_t* {
    if (binding == nullptr || binding->values == nullptr || binding->returnCodes == nullptr ||
        binding->returnCodes[row] != 0 || slotSize < size)
      return nullptr;
    return binding->values + row * slotSize;
  };
  auto bytes = [&](const void* value, std::size_t size) {
    out.present = true;
    out.value.assign(static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + size);
  };
  switch (entry.hostType) {
    case Int16Field:
    case Int32Field: {
      std::size_t size = entry.hostType == Int16Field ? 2 : 4;
      if (const uint8_t* at = slot(static_cast<uint32_t>(size)))
        bytes(at, size);
      break;
    }
    case NumberField:
      if (const uint8_t* at = slot(8)) {
        double number;
        std::memcpy(&number, at, 8);
        number *= 100.0;
        bytes(&number, 8);
      }
      break;
    case DateField:
    case DateTimeField:
      if (const uint8_t* at = slot(1)) {
        const char* text = reinterpret_cast<const char*>(at);
        bool withTime = entry.hostType == DateTimeField;
        DateFields fields;
        if (parseDateText(text, strnlen(text, slotSize), withTime, fields)) {
          int32_t value[2] = {DateToDayNumber(fields.year, fields.month, fields.day),
                              SecondsOfDay(fields.hour, fields.minute, fields.second)};
          bytes(value, withTime ? 8 : 4);
        }
      }
      break;
    case StringField:
      if (const uint8_t* at = slot(0)) {
        out.present = true;
        const char* text = reinterpret_cast<const char*>(at);
        out.value.assign(text, text + strnlen(text, slotSize));
      }
      break;
    case MemoField:  // without a store: absent
      break;
    default:
      out.delivered = false;
  }
  return out;
}

// Applies `outcome` to the field of `entry` in `record` and its flag, as a read must.
void applyField(const FieldOutcome& outcome, const FieldMapEntry& entry, bool trimBlanks,
                bool secondBuffer, std::vector<uint8_t>& record, int16_t* flag) {
  uint8_t* at = record.data() + entry.bufferOffset;
  if (secondBuffer)
    *flag = 0;
  if (!outcome.delivered || (secondBuffer && entry.hostType == MemoField))
    return;
  if (!outcome.present) {
    std::size_t cleared = entry.width;
    if (!secondBuffer) {
      cleared = entry.hostType == Int16Field    ? 2
                : entry.hostType == Int32Field  ? 4
                : entry.hostType == NumberField ? 8
                : entry.hostType == MemoField   ? 10
                                                : 1;
      cleared = std::min<std::size_t>(cleared, entry.width);
    }
    std::memset(at, 0, cleared);
    *flag = 1;
    return;
  }
  if (entry.hostType == StringField) {
    std::string text(outcome.value.begin(), outcome.value.end());
    if (entry.width == 0)
      return;
    text = text.substr(0, entry.width - 1u);
    std::size_t copied = text.size();
    if (trimBlanks)
      while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (entry.oracleType == 12)
      text = (text + ".00").substr(0, entry.width - 1u);
    std::memcpy(at, text.data(), text.size());
    // The blanks trimmed are cleared, and the text ends with its terminator.
    std::memset(at + text.size(), 0, std::max(copied, text.size()) - text.size() + 1);
    return;
  }
  std::memcpy(at, outcome.value.data(), std::min<std::size_t>(outcome.value.size(), entry.width));
}

// Every field type read from every column of a statement of every type (so also from slots
// of other sizes and forms than its own), at widths narrower than, as wide as and wider than
// its value, with values, NULLs, cut texts and odd date texts, into both buffers and as a
// procedure's result: each record read must be what the reads value by value make of the
// same buffers, also a second read of the same row and a read without a current row.
// A statement of every type, with slots of other sizes and forms than the types read from
// them, and its rows: values, NULLs, cut texts and odd date texts.
std::vector<Column> mixedStatement() {
  return {
      {Int16Field, 2, 2, 0},
      {Int32Field, 4, 2, 0},
      {NumberField, 8, 2, 0},
      {DateField, 4, 12, 0},
      {DateTimeField, 8, 12, 0},
      {StringField, 11, 1, 0},
      {StringField, 23, 12, 0},
      {StringField, 4, 96, 0},
      // Slots one byte short of the values the other types read from them.
      {StringField, 1, 1, 0},
      {StringField, 3, 1, 0},
      {StringField, 7, 1, 0},
  };
}

std::vector<fake_oci::Row> mixedRows() {
  using R = fake_oci::Row;
  return {
      R{"7", "70000", "1.25", "2000/01/05 10:20:30", "2000/01/05 10:20:30", "ab  ",
        "1998/01/19 10:20:30", "abc", "", "ab", "abcdef"},
      R{"-3", "-1", "-0.01", "2000/01/31 00:00:00", "2000/01/06 23:59:59", "", "", "abcd", "x",
        "abc", "abcdefg"},
      R{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      R{"0", "0", "0", "2000/01/32 00:00:00", "2000/02/30 99:99:99", "1234567890",
        "12345678901234567890123", " ", "", "", ""},
      R{"1", "2", "3", "2000/1/5", "1582/10/10 12:00:00", "x         ", "   ", "a b", " ", "  ",
        "      "},
      R{"1", "2", "3", "2000/01/051", "2000/01/05", "2000/01/05", "2000/01/05 10:20:30x", "2000",
        "", "20", "2000/01"},
      R{"1", "2", "3", "1582/10/04 00:00:00", "1582/10/15 00:00:00", "1600/02/29 00:00:00",
        "1900/02/29 00:00:00", "x", "1", "a", "1234"},
      R{"1", "2", "3", "1900/02/29 00:00:00", "2100/02/28 00:00:00", "19-JAN-98", "0", "y", "", " ",
        "x y"},
  };
}

TEST_F(ReadingFaultsTest, RecordsAgreeWithReadsValueByValue) {
  const std::vector<Column> statement = mixedStatement();
  const std::vector<fake_oci::Row> rows = mixedRows();
  const uint16_t types[] = {Int16Field,  Int32Field,    NumberField, DateField,
                            StringField, DateTimeField, MemoField,   3};
  std::vector<FieldMapEntry> fields, extras;
  uint16_t offset = 1, extraOffset = 3;
  for (uint16_t column = 0; column <= statement.size() + 1; ++column) {
    for (uint16_t type : types) {
      uint16_t natural = type == Int16Field                        ? 2
                         : type == Int32Field || type == DateField ? 4
                         : type == StringField                     ? 12
                         : type == MemoField                       ? 10
                                                                   : 8;
      uint16_t oracleType =
          column >= 1 && column <= statement.size() ? statement[column - 1].oracleType : 1;
      for (uint16_t width : {uint16_t{1}, natural, static_cast<uint16_t>(natural + 3)}) {
        fields.push_back({column, 0, offset, width, type, oracleType, 0});
        offset = static_cast<uint16_t>(offset + width + 1);  // a guard byte between
      }
      extras.push_back({column, 0, extraOffset, natural, type, oracleType, 0});
      extraOffset = static_cast<uint16_t>(extraOffset + natural + 1);
    }
  }
  for (int16_t kind : {int16_t{Table}, int16_t{StoredProcedure}}) {
    SCOPED_TRACE(kind == Table ? "a table" : "a procedure");
    Deleter()(handle.readState);
    handle.readState = nullptr;
    run(statement, rows);
    bool procedure = kind == StoredProcedure;
    handle.kind = kind;
    handle.isFirstTable = 1;
    // A procedure delivers two fields of every three, and reads its result columns only.
    uint16_t tableFields = static_cast<uint16_t>(procedure ? fields.size() - 5 : fields.size());
    UniquePtr<ReadState> state =
        createReadState(static_cast<uint16_t>(fields.size()), static_cast<uint16_t>(extras.size()),
                        tableFields, false);
    ASSERT_TRUE(state);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      state->fieldMap[i] = fields[i];
      state->fieldMap[i].delivered = procedure ? i % 3 != 1 : 0;
    }
    for (std::size_t i = 0; i < extras.size(); ++i)
      state->extraMap[i] = extras[i];
    Deleter()(handle.readState);
    handle.readState = state.release();

    for (std::size_t read = 0; read <= 2 * rows.size(); ++read) {
      // Each row is read twice, the second time as a later table of the same row; the last
      // read, after the rows, finds no current row.
      handle.isFirstTable = read % 2 == 0 && read < 2 * rows.size() ? 1 : 0;
      SCOPED_TRACE("read " + std::to_string(read));
      std::vector<uint8_t> record(offset + 1, 0xEE), extra(extraOffset + 1, 0xEE);
      std::vector<int16_t> flags(fields.size(), 7), extraFlags(extras.size(), 7);
      int16_t delivered = -1;
      int32_t recurring = -1;
      auto readInto = [&] {
        return SQLReadNextRecurringRecord(nullptr, &handle, record.data(), flags.data(),
                                          extra.data(), extraFlags.data(), &delivered, &recurring,
                                          nullptr);
      };
      if (read == 2 * rows.size()) {
        // The first table's read finds the end; a later table then reads no row.
        handle.isFirstTable = 1;
        ASSERT_EQ(readInto(), ResultOk);
        ASSERT_EQ(delivered, 0);
        ASSERT_FALSE(cursor.hasCurrentRow());
        handle.isFirstTable = 0;
      }
      ASSERT_EQ(readInto(), ResultOk);
      ASSERT_EQ(delivered, 1);

      std::vector<uint8_t> expected(offset + 1, 0xEE), expectedExtra(extraOffset + 1, 0xEE);
      std::vector<int16_t> expectedFlags(fields.size(), 7), expectedExtraFlags(extras.size(), 7);
      std::size_t flag = 0;
      for (std::size_t i = 0; i < (procedure ? tableFields : fields.size()); ++i) {
        if (procedure && handle.readState->fieldMap[i].delivered == 0)
          continue;
        applyField(expectedField(cursor, fields[i]), fields[i], !procedure, false, expected,
                   &expectedFlags[flag]);
        ++flag;
      }
      if (!procedure) {
        for (std::size_t i = 0; i < extras.size(); ++i)
          applyField(expectedField(cursor, extras[i]), extras[i], true, true, expectedExtra,
                     &expectedExtraFlags[i]);
      }
      for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldMapEntry& f = fields[i];
        ASSERT_EQ(std::vector<uint8_t>(record.begin() + f.bufferOffset,
                                       record.begin() + f.bufferOffset + f.width + 1),
                  std::vector<uint8_t>(expected.begin() + f.bufferOffset,
                                       expected.begin() + f.bufferOffset + f.width + 1))
            << "field " << i << ": column " << f.column << ", type " << f.hostType << ", width "
            << f.width;
      }
      ASSERT_EQ(record, expected);
      ASSERT_EQ(flags, expectedFlags);
      ASSERT_EQ(extra, expectedExtra);
      ASSERT_EQ(extraFlags, expectedExtraFlags);
    }

    // Without a record buffer every field delivered is flagged absent.
    handle.isFirstTable = 0;
    std::vector<int16_t> flags(fields.size(), 7), expectedFlags(fields.size(), 7);
    int16_t delivered = -1;
    int32_t recurring = -1;
    ASSERT_EQ(SQLReadNextRecurringRecord(nullptr, &handle, nullptr, flags.data(), nullptr, nullptr,
                                         &delivered, &recurring, nullptr),
              ResultOk);
    std::size_t flag = 0;
    for (std::size_t i = 0; i < (procedure ? tableFields : fields.size()); ++i) {
      if (procedure && handle.readState->fieldMap[i].delivered == 0)
        continue;
      if (expectedField(cursor, fields[i]).delivered)
        expectedFlags[flag] = 1;
      ++flag;
    }
    EXPECT_EQ(flags, expectedFlags);
  }
  handle.kind = Table;
}

// The tables the reader takes through a plan of their fields (no memo field, no second
// buffer), every type but memo at widths narrower than, as wide as and wider than its value,
// one table for each column of the statement and the two around it, all reading the same
// row: all of them, so that their plans are put out for one another on the one cursor, and
// four, whose plans the cursor keeps. Then the statement runs again with its columns in the
// other order and the same tables read its rows, so that every plan made for the old
// bindings is made afresh. Every record must be what the reads value by value make of the
// same buffers, also the tables' reads after the rows, which find no current row.
TEST_F(ReadingFaultsTest, PlannedRecordsAgreeWithReadsValueByValue) {
  const std::vector<Column> statement = mixedStatement();
  std::vector<Column> reversed(statement.rbegin(), statement.rend());
  const std::vector<fake_oci::Row> rows = mixedRows();
  std::vector<fake_oci::Row> reversedRows;
  for (const fake_oci::Row& row : rows)
    reversedRows.emplace_back(row.rbegin(), row.rend());
  const uint16_t types[] = {Int16Field,    Int32Field, NumberField, DateField, StringField,
                            DateTimeField, 3};
  std::vector<uint16_t> allColumns;
  for (uint16_t column = 0; column <= statement.size() + 1; ++column)
    allColumns.push_back(column);
  std::vector<uint16_t> fourColumns = {0, 2, 5, 6};

  for (std::vector<uint16_t>* columns : {&allColumns, &fourColumns})
    for (int16_t kind : {int16_t{Table}, int16_t{StoredProcedure}}) {
      SCOPED_TRACE(std::to_string(columns->size()) + (kind == Table ? " tables" : " procedures"));
      const bool procedure = kind == StoredProcedure;
      const std::size_t tables = columns->size();
      std::vector<DataFileHandle> handles(tables);
      std::vector<std::vector<FieldMapEntry>> fields(tables);
      std::vector<uint16_t> sizes(tables), tableFields(tables);
      for (std::size_t t = 0; t < tables; ++t) {
        uint16_t offset = 1;
        for (uint16_t type : types) {
          uint16_t natural = type == Int16Field                        ? 2
                             : type == Int32Field || type == DateField ? 4
                             : type == StringField                     ? 12
                                                                       : 8;
          const uint16_t column = (*columns)[t];
          uint16_t oracleType =
              column >= 1 && column <= statement.size() ? statement[column - 1].oracleType : 1;
          for (uint16_t width : {uint16_t{1}, natural, static_cast<uint16_t>(natural + 3)}) {
            fields[t].push_back({column, 0, offset, width, type, oracleType,
                                 static_cast<uint16_t>(procedure ? fields[t].size() % 3 != 1 : 0)});
            offset = static_cast<uint16_t>(offset + width + 1);  // a guard byte between
          }
        }
        sizes[t] = static_cast<uint16_t>(offset + 1);
        // A procedure reads its result columns only: the last two fields are not among them.
        tableFields[t] = static_cast<uint16_t>(procedure ? fields[t].size() - 2 : fields[t].size());
        UniquePtr<ReadState> state =
            createReadState(static_cast<uint16_t>(fields[t].size()), 0, tableFields[t], false);
        ASSERT_TRUE(state);
        std::copy(fields[t].begin(), fields[t].end(), state->fieldMap);
        handles[t].cursor = &cursor;
        handles[t].kind = kind;
        handles[t].isFirstTable = t == 0 ? 1 : 0;
        handles[t].isLastTable = t + 1 == tables ? 1 : 0;
        handles[t].readState = state.release();
      }

      for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "the statement" : "the statement reversed");
        Deleter()(handle.readState);
        handle.readState = nullptr;
        run(pass == 0 ? statement : reversed, pass == 0 ? rows : reversedRows);
        for (std::size_t row = 0; row <= rows.size(); ++row) {
          for (std::size_t t = 0; t < tables; ++t) {
            SCOPED_TRACE("row " + std::to_string(row) + ", table " + std::to_string(t));
            std::vector<uint8_t> record(sizes[t], 0xEE);
            std::vector<int16_t> flags(fields[t].size(), 7);
            int16_t delivered = -1;
            int32_t recurring = -1;
            ASSERT_EQ(SQLReadNextRecurringRecord(nullptr, &handles[t], record.data(), flags.data(),
                                                 nullptr, nullptr, &delivered, &recurring, nullptr),
                      ResultOk);
            if (t == 0 && row == rows.size()) {
              ASSERT_EQ(delivered, 0);  // the end: the later tables find no current row
              ASSERT_FALSE(cursor.hasCurrentRow());
              continue;
            }
            ASSERT_EQ(delivered, 1);
            std::vector<uint8_t> expected(sizes[t], 0xEE);
            std::vector<int16_t> expectedFlags(fields[t].size(), 7);
            std::size_t flag = 0;
            for (std::size_t i = 0; i < tableFields[t]; ++i) {
              if (procedure && fields[t][i].delivered == 0)
                continue;
              applyField(expectedField(cursor, fields[t][i]), fields[t][i], !procedure, false,
                         expected, &expectedFlags[flag]);
              ++flag;
            }
            for (std::size_t i = 0; i < fields[t].size(); ++i) {
              const FieldMapEntry& f = fields[t][i];
              ASSERT_EQ(std::vector<uint8_t>(record.begin() + f.bufferOffset,
                                             record.begin() + f.bufferOffset + f.width + 1),
                        std::vector<uint8_t>(expected.begin() + f.bufferOffset,
                                             expected.begin() + f.bufferOffset + f.width + 1))
                  << "field " << i << ": column " << f.column << ", type " << f.hostType
                  << ", width " << f.width;
            }
            ASSERT_EQ(record, expected);
            ASSERT_EQ(flags, expectedFlags);
          }
        }
      }
      for (DataFileHandle& h : handles) {
        Deleter()(h.readState);
        h.readState = nullptr;
      }
    }
}

}  // namespace
}  // namespace xo
