// The column type mapping, decimals and quoted names.
#include "catalogue/column_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace xo {
namespace {

// Checks the column mapping and name quoting functions with tables of inputs and wanted answers.
// numberDecimals turns a NUMBER's precision and scale into a decimals count, and mapColumnType
// takes such a count, with type, size, date mode and memo limit, to choose the field.
// QuoteQualifiedName appends a quoted name to text already in a buffer, and quotedNameLength tells
// how much room that takes.
TEST(ColumnInfo, NumberDecimals) {
  const struct {
    int16_t precision;
    int16_t scale;
    uint16_t decimals;
  } cases[] = {
      {9, 0, 0},    {1, 0, 0}, {5, -2, 0}, {10, 0, 127},     {12, 0, 127},   {0, 0, 127},
      {38, 0, 127}, {7, 3, 3}, {8, 2, 2},  {126, -127, 127}, {0, -127, 127},
  };
  // With scale 0 the answer is 0 up to precision 9 and 127 from 10 on. Nine digits fit a 32-bit
  // integer, while 9,999,999,999 is above 2,147,483,647.
  for (const auto& c : cases) {
    EXPECT_EQ(numberDecimals(c.precision, c.scale), c.decimals)
        << "NUMBER(" << c.precision << "," << c.scale << ")";
  }
}

TEST(ColumnInfo, MapsEveryOracleType) {
  const struct {
    const char* what;
    int16_t oracleType;
    uint16_t size;
    uint16_t decimals;
    uint16_t dateMode;
    FieldMapping expected;
  } cases[] = {
      {"VARCHAR2(255)", 1, 255, 0, AsDate, {StringField, 256, 255}},
      {"VARCHAR2(256)", 1, 256, 0, AsDate, {MemoField, 10, 10}},
      {"VARCHAR2(2000)", 1, 2000, 0, AsDate, {MemoField, 10, 10}},
      {"NUMBER(9)", 2, 22, 0, AsDate, {Int32Field, 4, 22}},
      {"NUMBER(7,3)", 2, 22, 3, AsDate, {NumberField, 8, 22}},
      {"NUMBER", 2, 22, 127, AsDate, {NumberField, 8, 22}},
      {"LONG", 8, 0, 0, AsDate, {MemoField, 10, 10}},
      {"ROWID", 11, 6, 0, AsDate, {StringField, 41, 6}},
      {"DATE as date", 12, 7, 0, AsDate, {DateField, 4, 7}},
      {"DATE as string", 12, 7, 0, AsString, {StringField, 23, 7}},
      {"DATE as date-time", 12, 7, 0, AsDateTime, {DateTimeField, 8, 7}},
      {"DATE, unknown mode", 12, 7, 0, 9, {DateField, 4, 7}},
      {"RAW(16)", 23, 16, 0, AsDate, {MemoField, 10, 10}},
      {"LONG RAW", 24, 0, 0, AsDate, {MemoField, 10, 10}},
      {"CHAR(10)", 96, 10, 0, AsDate, {StringField, 11, 10}},
      {"MLSLABEL", 106, 255, 0, AsDate, {StringField, 1037, 255}},
      {"unknown type", 58, 40, 0, AsDate, {StringField, 40, 40}},
  };
  for (const auto& c : cases) {
    // The last argument is the size from which a string becomes a memo: 255 stays a StringField of
    // length 256, one more than its size, and 256 becomes a MemoField.
    FieldMapping m = mapColumnType(c.oracleType, c.size, c.decimals, c.dateMode, 256);
    EXPECT_EQ(m.fieldType, c.expected.fieldType) << c.what;
    EXPECT_EQ(m.fieldLength, c.expected.fieldLength) << c.what;
    EXPECT_EQ(m.size, c.expected.size) << c.what;
  }
  // The limit comes from the language's string table; a lower one makes memos sooner.
  EXPECT_EQ(mapColumnType(1, 100, 0, AsDate, 100).fieldType, MemoField);
  // One below the limit of 100 is still a string, so the limit itself is the first memo size.
  EXPECT_EQ(mapColumnType(1, 99, 0, AsDate, 100).fieldType, StringField);
}

TEST(ColumnInfo, QuoteQualifiedName) {
  const struct {
    const char* name;
    const char* expected;  // null: refused
  } cases[] = {
      {"SCOTT.EMP", "\"SCOTT\".\"EMP\""},
      {"SCOTT.HR_PKG.LIST_ALL", "\"SCOTT\".\"HR_PKG.LIST_ALL\""},
      {"EMP", "\"EMP\""},
      {"scott.Emp Table", "\"scott\".\"Emp Table\""},
      {"SCOTT.EMP\" WHERE 1=1 --", nullptr},
      {"\"SCOTT\".EMP", nullptr},
  };
  // Only the first dot separates owner from object, so SCOTT.HR_PKG.LIST_ALL gives two quoted
  // parts. A name that already holds a double quote is refused, since it could end the quoting
  // early.
  for (const auto& c : cases) {
    char buffer[64] = "SELECT * FROM ";
    bool quoted = QuoteQualifiedName(c.name, buffer, sizeof buffer);
    EXPECT_EQ(quoted, c.expected != nullptr) << c.name;
    // A refused name must leave the buffer at its prefix, with nothing appended.
    std::string expected = std::string("SELECT * FROM ") + (c.expected ? c.expected : "");
    EXPECT_EQ(buffer, expected) << c.name;
    // The length counts the added quotes but no terminator, so EMP gives 5; a refused name gives
    // 0.
    EXPECT_EQ(quotedNameLength(c.name), c.expected ? std::strlen(c.expected) : 0u) << c.name;
  }
}

TEST(ColumnInfo, QuoteQualifiedNameNeverWritesPastTheBuffer) {
  // "A"."B" is 7 characters: with the terminator it needs 8 bytes after the prefix.
  char exact[10] = "xy";
  // Prefix 2, name 7 and terminator 1 fill the 10 bytes exactly.
  EXPECT_TRUE(QuoteQualifiedName("A.B", exact, sizeof exact));
  EXPECT_STREQ(exact, "xy\"A\".\"B\"");
  char tight[9] = "xy";
  // Nine bytes are one too few, and the call must fail without leaving part of the name behind.
  EXPECT_FALSE(QuoteQualifiedName("A.B", tight, sizeof tight));
  EXPECT_STREQ(tight, "xy");
}

}  // namespace
}  // namespace xo
