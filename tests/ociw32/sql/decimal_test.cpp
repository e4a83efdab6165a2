// NUMBER arithmetic against Oracle's results: each case is an operation on values written as
// Oracle text and the text Oracle gives for the result (or the ORA code).
#include <gtest/gtest.h>

#include <string>

#include "decimal.h"

namespace ociw32::sql {
namespace {

// Failure text carries the code without leading zeros, so division by zero reads ORA-1476 here. A
// parse failure returns before the operation is tried, so one expected string can stand for an
// error from the parser or from the arithmetic.
std::string calc(const std::string& a, char op, const std::string& b) {
  Decimal x, y, r;
  if (int32_t rc = parseDecimal(a, x))
    return "ORA-" + std::to_string(rc);
  // For r and t the second text is a count of places for std::stoi, and for c and f it is empty.
  // An empty text parses to ORA-1722, so these four operations must skip the second parse.
  if (op != 'r' && op != 't' && op != 'c' && op != 'f')
    if (int32_t rc = parseDecimal(b, y))
      return "ORA-" + std::to_string(rc);
  int32_t rc = 0;
  switch (op) {
    case '+':
      rc = addDecimal(x, y, r);
      break;
    case '-':
      rc = subtractDecimal(x, y, r);
      break;
    case '*':
      rc = multiplyDecimal(x, y, r);
      break;
    case '/':
      rc = divideDecimal(x, y, r);
      break;
    case '%':
      rc = modDecimal(x, y, r);
      break;
    case 'r':
      // A negative count rounds to the left of the point: -2 turns 1250 into 1300. The last
      // argument separates this case from the next, where true cuts the digits off instead of
      // rounding them.
      r = roundDecimalPlaces(x, std::stoi(b), false);
      break;
    case 't':
      r = roundDecimalPlaces(x, std::stoi(b), true);
      break;
    case 'c':
      r = ceilDecimal(x);
      break;
    case 'f':
      r = floorDecimal(x);
      break;
  }
  if (rc)
    return "ORA-" + std::to_string(rc);
  return decimalText(r);
}

// Quotients behave as 20 base-100 digits, so the number of decimal digits depends on where the
// first pair falls. 1/3 begins with the full pair 33 and shows 40 digits, while 10/3 begins with a
// lone 3 before the point and shows 39. A product that is too large is ORA-1426, but 1E-100 *
// 1E-100 falls below the range and becomes 0 without an error.
TEST(Decimal, ArithmeticGivesOraclesResults) {
  struct Case {
    const char* a;
    char op;
    const char* b;
    const char* want;
  } const cases[] = {
      {"0.1", '*', "3", ".3"},
      {"0.1", '+', "0.2", ".3"},
      {"12345678901234567890", '*', "10", "123456789012345678900"},
      {"123456789.123456789", '*', "1", "123456789.123456789"},
      {"1", '/', "3", ".3333333333333333333333333333333333333333"},
      {"2", '/', "3", ".6666666666666666666666666666666666666667"},
      {"10", '/', "3", "3.33333333333333333333333333333333333333"},
      {"1", '/', "30", ".0333333333333333333333333333333333333333"},
      {"-7", '/', "2", "-3.5"},
      {"1", '/', "0", "ORA-1476"},
      {"1", '-', "1E-100", "1"},
      {"1E-100", '+', "1E-100", "2E-100"},
      {"99999999999999999999999999999999999999", '+', "1",
       "100000000000000000000000000000000000000"},
      {"9.99E125", '*', "10", "ORA-1426"},
      {"1E-100", '*', "1E-100", "0"},
      {"-1.5", '-', "-1.5", "0"},
      {"1E125", '*', "9.9", "9.9E+125"},
      {"1", '/', "7", ".1428571428571428571428571428571428571429"},
      {"10.5", '%', "3", "1.5"},
      {"-7", '%', "3", "-1"},
      {"7", '%', "-3", "1"},
      {"7", '%', "0", "7"},
      {"1E30", '%', "7", "1"},
      {"2.675", 'r', "2", "2.68"},
      {"-2.5", 'r', "0", "-3"},
      {"1234.5678", 't', "-2", "1200"},
      {"1234.5678", 'r', "-2", "1200"},
      {"1250", 'r', "-2", "1300"},
      {".3333333333333333333333333333333333333333", 'r', "20", ".33333333333333333333"},
      {"0.5", 'r', "-1", "0"},
      {"999.95", 'r', "1", "1000"},
      {"-0.4", 'r', "0", "0"},
      {"-1.1", 'c', "", "-1"},
      {"-1.1", 'f', "", "-2"},
      {"1.1", 'c', "", "2"},
      {"5", 'c', "", "5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(calc(c.a, c.op, c.b), c.want) << c.a << ' ' << c.op << ' ' << c.b;
}

// Rounding comes before the range check: the longer run of nines at E125 rounds up to 1E126 and is
// ORA-1426, while the one a digit shorter is kept. At the small end 1E-130 survives and 1E-131
// becomes 0 with no error.
TEST(Decimal, TextFormsAndRange) {
  struct Case {
    const char* in;
    const char* want;
  } const cases[] = {
      {"  -0.250 ", "-.25"},
      {"+00012.5000", "12.5"},
      {"1e3", "1000"},
      {"1.5E+40", "1.5E+40"},
      {"1E39", "1000000000000000000000000000000000000000"},
      {"1E-39", "1E-39"},
      {"1.2E-38", ".000000000000000000000000000000000000012"},
      {"123456789012345678901234567890123456789012345",
       "1.23456789012345678901234567890123456789E+44"},
      {"9.999999999999999999999999999999999999999E125",
       "9.999999999999999999999999999999999999999E+125"},
      {"9.9999999999999999999999999999999999999999E125", "ORA-1426"},
      {"1E126", "ORA-1426"},
      {"1E-130", "1E-130"},
      {"1E-131", "0"},
      {"0.000", "0"},
      {"-0", "0"},
      {"1.", "1"},
      {".", "ORA-1722"},
      {"1e", "ORA-1722"},
      {"1 2", "ORA-1722"},
      {"", "ORA-1722"},
  };
  for (const Case& c : cases) {
    Decimal v;
    int32_t rc = parseDecimal(c.in, v);
    EXPECT_EQ(rc ? "ORA-" + std::to_string(rc) : decimalText(v), c.want) << c.in;
  }
}

TEST(Decimal, FitsColumnsAsNumberPrecisionAndScale) {
  struct Case {
    const char* in;
    int p, s;
    const char* want;
  } const cases[] = {
      {"123.456", 5, 2, "123.46"},   {"999.995", 5, 2, "ORA-1438"},
      {"-999.994", 5, 2, "-999.99"}, {"1234.5", 4, 0, "1235"},
      {"12345", 4, 0, "ORA-1438"},   {"12345", 5, -2, "12300"},
      {"0.000127", 4, 5, ".00013"},  {"0.00099", 2, 5, ".00099"},
      {"0.00123", 2, 5, "ORA-1438"}, {"1E37", 38, 0, "10000000000000000000000000000000000000"},
  };
  for (const Case& c : cases) {
    Decimal v, r;
    ASSERT_EQ(parseDecimal(c.in, v), 0);
    int32_t rc = fitDecimal(v, c.p, c.s, r);
    EXPECT_EQ(rc ? "ORA-" + std::to_string(rc) : decimalText(r), c.want) << c.in;
  }
}

// For positive values the digit bytes are base-100 digits plus one: 123.45 splits into 1, 23 and
// 45, giving 0x02, 0x18 and 0x2E. For negative values they are 101 minus the digit, the exponent
// byte is complemented (0xC2 becomes 0x3D) and 0x66 closes the number.
TEST(Decimal, OracleNumberBytes) {
  struct Case {
    const char* in;
    std::vector<uint8_t> bytes;
  } const cases[] = {
      {"0", {0x80}},
      {"1", {0xC1, 0x02}},
      {"100", {0xC2, 0x02}},
      {"123.45", {0xC2, 0x02, 0x18, 0x2E}},
      {"0.01", {0xC0, 0x02}},
      {"-1", {0x3E, 0x64, 0x66}},
      {"-123.45", {0x3D, 0x64, 0x4E, 0x38, 0x66}},
  };
  for (const Case& c : cases) {
    Decimal v;
    ASSERT_EQ(parseDecimal(c.in, v), 0);
    uint8_t out[21];
    // The returned count bounds the comparison, so a wrong length fails the case as well as a
    // wrong byte.
    int32_t n = oracleNumberBytes(v, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << c.in;
  }
}

}  // namespace
}  // namespace ociw32::sql
