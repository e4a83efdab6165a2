// The output formats: alignment, CSV quoting, JSON types and escapes.
#include <gtest/gtest.h>

#include <sstream>

#include "result_table.h"

namespace xo::runner {
namespace {

ResultTable sample() {
  ResultTable r;
  r.columns = {"ENAME", "SAL", "NOTE"};
  r.rows.push_back({Cell::textual("KING"), Cell::decimal("5000.00"), Cell::textual("a, \"b\"\nc")});
  r.rows.push_back({Cell::textual("M\xfcller"), Cell::null(), Cell::null()});
  return r;
}

std::string render(const ResultTable& r, OutputFormat f) {
  std::ostringstream out;
  writeResult(out, r, f);
  return out.str();
}

TEST(Output, AlignedTableRightAlignsNumbersAndCountsCharacters) {
  EXPECT_EQ(render(sample(), OutputFormat::Table),
            "ENAME       SAL  NOTE\n"
            "------  -------  --------\n"
            "KING    5000.00  a, \"b\" c\n"
            "M\xc3\xbcller\n"
            "(2 records)\n");
}

TEST(Output, CsvQuotesWhatNeedsIt) {
  EXPECT_EQ(render(sample(), OutputFormat::Csv),
            "ENAME,SAL,NOTE\r\n"
            "KING,5000.00,\"a, \"\"b\"\"\nc\"\r\n"
            "M\xc3\xbcller,,\r\n");
}

TEST(Output, JsonKeepsNumbersNullsAndEscapes) {
  EXPECT_EQ(render(sample(), OutputFormat::Json),
            "[\n"
            "  {\"ENAME\": \"KING\", \"SAL\": 5000.00, \"NOTE\": \"a, \\\"b\\\"\\nc\"},\n"
            "  {\"ENAME\": \"M\xc3\xbcller\", \"SAL\": null, \"NOTE\": null}\n"
            "]\n");
  ResultTable empty;
  empty.columns = {"A"};
  EXPECT_EQ(render(empty, OutputFormat::Json), "[]\n");
  EXPECT_EQ(jsonQuote(std::string("\x01", 1)), "\"\\u0001\"");
}

TEST(Output, FormatNames) {
  EXPECT_EQ(parseOutputFormat("csv"), OutputFormat::Csv);
  EXPECT_FALSE(parseOutputFormat("xml"));
}

}  // namespace
}  // namespace xo::runner
