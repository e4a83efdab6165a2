// Record reading against a scripted server that answers arbitrary rows: a table of up to six
// fields of any host type, width and offset (odd ones too, narrower than their values), the
// rows' texts as the server would deliver them. Reading to the end and fetching every memo
// text must not crash, write outside the record (a heap block of exactly its size) or leak,
// deliver at most the rows there are, and hand out only terminated texts.
//
// Input: byte 0 gives the field count, then two bytes per field (type; width and odd-offset
// flag), then the rows: one per line, values separated by tabs, a value of the single byte
// 0x01 is NULL.
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "handle/data_file_handle.h"
#include "fake_session.h"
#include "fuzz_target.h"
#include "interface/allocator.h"
#include "oracle/session.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xo::fuzz::fakeSession();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  OraSession* session = xo::fuzz::fakeSession();
  static const uint16_t Types[] = {Int16Field,  Int32Field, NumberField,   DateField,
                                   StringField, MemoField,  DateTimeField, 3};
  static const uint16_t Widths[] = {2, 4, 8, 4, 0, 10, 8, 4};
  // The remainder plus one gives 1 to 6 fields: a first byte of 7 gives 7 % 6 + 1 = 2.
  const std::size_t fieldCount = 1 + data[0] % 6;
  // The last width byte read is at index 2 * fieldCount, so this length is the least that keeps
  // the field loop inside the input. The row text may still be empty.
  if (size < 1 + 2 * fieldCount)
    return 0;
  std::vector<FieldInfo> fields(fieldCount);
  // Sized once before the loop, since each field keeps a raw pointer into its string and a later
  // reallocation would leave those pointers dangling.
  std::vector<std::string> columnNames(fieldCount);
  uint16_t offset = 0;
  for (std::size_t f = 0; f < fieldCount; ++f) {
    const uint8_t typeByte = data[1 + 2 * f];
    const uint8_t widthByte = data[2 + 2 * f];
    const std::size_t t = typeByte % 8;
    FieldInfo& field = fields[f];
    columnNames[f] = "C" + std::to_string(f);
    field.columnName = columnNames[f].data();
    field.fieldType = Types[t];
    uint16_t width = Widths[t];
    // Widths runs parallel to Types, and its 0 for StringField means the width comes from the
    // input. Bit 0x40 forces that for the other types too. The low six bits give 1 to 64: 0x45
    // makes a field of 6 bytes.
    if (width == 0 || (widthByte & 0x40) != 0)
      width = static_cast<uint16_t>(1 + (widthByte & 0x3F));  // texts, and narrow fields
    field.fieldLength = width;
    field.oracleType = Types[t] == MemoField                                ? 8
                       : Types[t] == DateField || Types[t] == DateTimeField ? 12
                       : Types[t] == StringField || Types[t] == 3           ? 1
                                                                            : 2;
    field.size = 40;
    field.reserved14 = 1;
    field.inRecord = 1;
    // One byte of padding goes in before the field: after a 2-byte field at 0, the next one starts
    // at 3 instead of 2.
    if ((widthByte & 0x80) != 0)
      ++offset;  // an odd offset
    field.recordOffset = offset;
    offset = static_cast<uint16_t>(offset + width);
  }
  // Nothing is added after the last field, so the record ends exactly where that field does.
  const std::size_t recordSize = offset;

  std::vector<fake_oci::Row> rows;
  std::string text(reinterpret_cast<const char*>(data + 1 + 2 * fieldCount),
                   size - 1 - 2 * fieldCount);
  for (std::size_t start = 0; start < text.size() && rows.size() < 400;) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    fake_oci::Row row;
    // Values beyond fieldCount are dropped. An empty line still makes a row, whose first value is
    // an empty text and not NULL.
    for (std::size_t from = 0; row.size() < fieldCount;) {
      std::size_t tab = line.find('\t', from);
      std::string value = line.substr(from, tab == std::string::npos ? tab : tab - from);
      row.push_back(value == "\x01" ? std::nullopt : std::optional<std::string>(value));
      if (tab == std::string::npos)
        break;
      from = tab + 1;
    }
    // A short line is filled up with NULLs: "a" with three fields becomes a, NULL, NULL.
    while (row.size() < fieldCount)
      row.push_back(std::nullopt);
    rows.push_back(row);
  }

  xo::fuzz::resetScripts();
  fake_oci::queueResult(rows);
  // Buffers left from the previous input go before the count is taken; freeing them later would
  // distort the comparison at the end.
  session->cursor.releaseBuffers();
  const int64_t before = xo::alloc_test::liveBlocks();
  {
    OpenRequest request{};
    int16_t recognised = 0;
    DataFileHandle* handle = nullptr;
    XO_FUZZ_CHECK(SQLOpenDataFileIfRecognizedVer19(session, &request, "S.T", Table, nullptr,
                                                   &recognised, &handle, nullptr) == ResultOk,
                  "open");
    char alias[] = "T";
    DataFileInfo info{};
    info.kind = Table;
    info.tableName = alias;
    info.totalSize = static_cast<uint16_t>(recordSize);
    info.fieldCount = static_cast<uint16_t>(fieldCount);
    info.fields = fields.data();
    info.recordFieldCount = static_cast<uint16_t>(fieldCount);
    DataFileHandle* handles[1] = {handle};
    DataFileInfo* infos[1] = {&info};
    SQLQuery query{};
    char errorText[MessageBufferSize] = "";
    const int32_t built = SQLBuildAndExecSQLQueryVer20(
        session, &request, handles, infos, nullptr, nullptr, nullptr, nullptr, 1, nullptr, 0,
        nullptr, 0, 1, 0, nullptr, &query, errorText);
    // A refused build is an accepted outcome; the cleanup below runs either way.
    if (built == ResultOk) {
      std::size_t delivered = 0;
      // With 3 rows the loop allows 5 reads, but a fourth record already fails the check on
      // delivered.
      for (std::size_t guard = 0; guard <= rows.size() + 1; ++guard) {
        // A new block per record, left uninitialised, so a terminator found in it is not owed to
        // zeroed memory.
        std::unique_ptr<uint8_t[]> record(new uint8_t[recordSize]);
        std::unique_ptr<int16_t[]> nulls(new int16_t[fieldCount]);
        int16_t got = 0;
        int32_t recurring = 0;
        SQLReadNextRecurringRecord(session, handle, record.get(), nulls.get(), nullptr, nullptr,
                                   &got, &recurring, errorText);
        if (got == 0)
          break;
        ++delivered;
        XO_FUZZ_CHECK(delivered <= rows.size(), "%zu records from %zu rows", delivered,
                      rows.size());
        for (std::size_t f = 0; f < fieldCount; ++f) {
          const FieldInfo& field = fields[f];
          // The search stops at the field's own width, so a zero byte in the next field does not
          // count.
          if (field.fieldType == StringField && nulls[f] == 0)
            XO_FUZZ_CHECK(
                std::memchr(record.get() + field.recordOffset, '\0', field.fieldLength) != nullptr,
                "text of field %zu not terminated within %u", f, field.fieldLength);
          // A memo field cut below its usual 10 bytes is skipped, as the copy below takes a whole
          // reference out of the record.
          if (field.fieldType != MemoField || field.fieldLength < 10)
            continue;
          MemoReference reference;
          // Copied out because the field may sit at an odd offset, where access through a cast
          // pointer would be misaligned.
          std::memcpy(&reference, record.get() + field.recordOffset, sizeof reference);
          char* memo = nullptr;
          SQLFetchPersistentMemoField(handle, &reference, &memo, nullptr);
          if (memo != nullptr) {
            uint32_t length = 0;
            std::memcpy(&length, &reference, sizeof length);
            // The first four bytes of the reference are taken as the length. A memo with a zero
            // byte inside measures shorter, hence "at most" and not "equal".
            XO_FUZZ_CHECK(std::strlen(memo) <= length, "memo text longer than its reference");
          }
          SQLFreePersistentMemoField(nullptr, &memo, nullptr);
        }
      }
      if (std::getenv("XO_FUZZ_VERBOSE") != nullptr)
        std::fprintf(stderr, "%zu records of %zu rows\n", delivered, rows.size());
    } else if (std::getenv("XO_FUZZ_VERBOSE") != nullptr) {
      std::fprintf(stderr, "build %d: %s\n", built, errorText);
    }
    // The query, the reading state and the handle are all released before the blocks are counted
    // again.
    SQLFreeSQLQueryVer110(&query, nullptr);
    SQLTermDataFileForReading(handle, nullptr);
    SQLCloseDataFile(nullptr, &handle, nullptr);
  }
  session->cursor.releaseBuffers();
  XO_FUZZ_CHECK(xo::alloc_test::liveBlocks() == before, "blocks leaked");
  return 0;
}
