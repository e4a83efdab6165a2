// The direct cell writers: a value's display text written from its record-buffer bytes, and
// records written cell by cell, against decodeValue's cells over a table of values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "host_values.h"
#include "result_table.h"

namespace xo::runner {
namespace {

struct Value {
  uint16_t fieldType;
  std::vector<uint8_t> bytes;
  uint16_t decimals = 0;
};

template <typename T>
Value value(uint16_t fieldType, T v, uint16_t decimals = 0) {
  Value out{fieldType, std::vector<uint8_t>(sizeof v), decimals};
  std::memcpy(out.bytes.data(), &v, sizeof v);
  return out;
}

Value dateTime(int32_t day, int32_t seconds) {
  int32_t both[2] = {day, seconds};
  return value(15, both);
}

Value text(const std::string& s) {
  Value out{11, std::vector<uint8_t>(s.begin(), s.end())};
  out.bytes.push_back(0);
  return out;
}

std::string describe(const Value& v) {
  std::string s =
      "type " + std::to_string(v.fieldType) + " decimals " + std::to_string(v.decimals) + " bytes";
  for (uint8_t b : v.bytes)
    s += " " + std::to_string(b);
  return s;
}

std::vector<Value> sampleValues() {
  std::vector<Value> values;
  for (int16_t n : {int16_t{0}, int16_t{-7}, int16_t{INT16_MIN}, int16_t{INT16_MAX}})
    values.push_back(value(2, n));
  for (int32_t n : {0, 7369, -1, INT32_MIN, INT32_MAX})
    values.push_back(value(4, n));

  // Hundredths: whole and fractional, negative, signed zero, at and past the exact range of
  // the shortcut, too long for the text, not finite; each with every kind of decimals.
  const double inf = std::numeric_limits<double>::infinity();
  const double hundredths[] = {0.0,
                               -0.0,
                               1,
                               -1,
                               -50,
                               99,
                               100,
                               -12345,
                               80000,
                               125,
                               -125,
                               0.4,
                               -0.4,
                               12.5,
                               123456789.0,
                               -98765432109876.0,
                               2251799813685247.0,
                               -2251799813685248.0,
                               4503599627370497.0,
                               9007199254740993.0,
                               1e17,
                               1e22,
                               -1e22,
                               1e300,
                               -1e300,
                               5e-324,
                               std::nan(""),
                               inf,
                               -inf};
  for (double h : hundredths)
    for (uint16_t decimals : {0, 1, 2, 3, 4, 7, 15, 16, 17, 20, 29, 30, 31, 126, 127, 65535})
      values.push_back(value(6, h, decimals));

  // Day numbers: no date, before 1 January 1, leap days either side of the change of calendar,
  // the change itself day by day, the turn of years, past year 9999.
  for (int32_t day :
       {-1, 0, INT32_MIN, 1721422, 1721423, 2268991, 2299159, 2299160, 2415078, 2415079, 2451543,
        2451544, 2451603, 2451604, 2460369, 5373483, 5373484, INT32_MAX})
    values.push_back(value(9, day));
  for (int32_t day = 2299100; day < 2299300; ++day)
    values.push_back(value(9, day));
  for (int32_t day = 1721423; day < 5373484; day += 97)
    values.push_back(value(9, day));
  for (int32_t seconds : {0, 1, 59, 60, 3599, 49500, 86399, 86400, -1, INT32_MAX})
    values.push_back(dateTime(2451544, seconds));
  values.push_back(dateTime(-1, 49500));
  values.push_back(dateTime(2299160, 43200));

  for (const char* t : {"", "SMITH", "a, \"b\"\nc", "tab\there", "back\\slash", "M\xfcller",
                        "\x01\x1f control", "cr\r", "  padded  "})
    values.push_back(text(t));
  values.push_back(value(3, int32_t{1}));   // no such type
  values.push_back(value(13, int32_t{1}));  // a memo reference: not a value here
  return values;
}

TEST(CellWriter, TextsAreDecodeValuesCells) {
  for (const Value& v : sampleValues()) {
    char scratch[ValueTextSize];
    ValueText written = valueText(v.fieldType, v.bytes.data(), v.decimals, scratch);
    Cell cell = decodeValue(v.fieldType, v.bytes.data(), v.decimals);
    EXPECT_EQ(written.kind, cell.kind) << describe(v);
    EXPECT_EQ(std::string(written.text), cell.text) << describe(v);
    if (written.plain) {
      for (char c : written.text) {
        EXPECT_TRUE((c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == ' ' ||
                    c == '+' || c == 'e')
            << describe(v) << ": " << written.text;
      }
    }
  }
}

TEST(CellWriter, WritersAreTheFormatFunctions) {
  char buffer[ValueTextSize];
  for (int64_t n : {int64_t{0}, int64_t{-1}, INT64_MIN, INT64_MAX})
    EXPECT_EQ(std::string(buffer, writeInteger(buffer, n)), formatInteger(n));
  for (int32_t day : {-1, 1721423, 2299160, 2460369})
    EXPECT_EQ(std::string(buffer, writeDate(buffer, day)), formatDate(day));
  EXPECT_EQ(std::string(buffer, writeDateTime(buffer, 2451544, 3661)), "2000-01-01 01:01:01");
  EXPECT_EQ(std::string(buffer, writeHundredths(buffer, -12345, 2)), "-123.45");
  EXPECT_EQ(std::string(buffer, writeHundredths(buffer, -0.0, 2)), formatHundredths(-0.0, 2));
}

// Records written cell by cell from the values' bytes (memo texts as texts) give the bytes
// that decodeValue's cells give, in every format, before and after the table has its widths.
TEST(CellWriter, RecordsFromBytesAreRecordsOfCells) {
  std::vector<Value> values = sampleValues();
  const size_t width = 4;
  for (OutputFormat format : {OutputFormat::Csv, OutputFormat::Json, OutputFormat::Table}) {
    std::string direct, cells;
    auto sink = [](std::string& to) {
      return [&to](const char* data, size_t size) {
        to.append(data, size);
        return true;
      };
    };
    RecordWriter byBytes(format, sink(direct), 512, 3);
    RecordWriter byCells(format, sink(cells), 512, 3);
    std::vector<std::string> columns = {"A", "B \"2\"", "C", "D"};
    ASSERT_TRUE(byBytes.begin(columns));
    ASSERT_TRUE(byCells.begin(columns));
    for (size_t first = 0; first < values.size(); first += width - 1) {
      std::vector<Cell> row;
      byBytes.startRecord();
      for (size_t i = first; i < first + width - 1 && i < values.size(); ++i) {
        const Value& v = values[i];
        byBytes.addValue(v.fieldType, v.bytes.data(), v.decimals);
        row.push_back(decodeValue(v.fieldType, v.bytes.data(), v.decimals));
      }
      // The last column: a null, or a memo text with what a memo can hold.
      if (first % 2 == 0) {
        byBytes.addNull();
        row.push_back(Cell::null());
      } else {
        std::string memo("line 1\r\nline \"2\", \x7f\xe9\0end", 24);
        byBytes.addText(memo);
        row.push_back(Cell::textual(memo));
      }
      ASSERT_TRUE(byBytes.endRecord());
      ASSERT_TRUE(byCells.add(row));
    }
    // A record with fewer cells than columns.
    byBytes.startRecord();
    byBytes.addValue(4, value(4, int32_t{42}).bytes.data(), 0);
    ASSERT_TRUE(byBytes.endRecord());
    ASSERT_TRUE(byCells.add({Cell::integer("42")}));
    ASSERT_TRUE(byBytes.finish());
    ASSERT_TRUE(byCells.finish());
    EXPECT_EQ(byBytes.records(), byCells.records());
    EXPECT_EQ(direct, cells) << "format " << static_cast<int>(format);
  }
}

}  // namespace
}  // namespace xo::runner
