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

// A cell far larger than a chunk, each of whose bytes comes out as two.
TEST(Output, CsvCellsLargerThanAChunkComeOutWhole) {
  std::string big, quoted;
  for (int i = 0; i < 30000; ++i) {
    big += "a\"\xe9,";
    quoted += "a\"\"\xc3\xa9,";
  }
  ResultTable r;
  r.columns = {"T", "N"};
  r.rows.push_back({Cell::textual(big), Cell::integer("1")});
  r.rows.push_back({Cell::textual("x"), Cell::integer("2")});
  EXPECT_EQ(render(r, OutputFormat::Csv), "T,N\r\n\"" + quoted + "\",1\r\nx,2\r\n");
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

// Written record by record in small chunks, every format gives the same text as in one chunk,
// hands nothing on before its first chunk is full, and hands on whole records only.
TEST(Output, ChunksEndAtRecordsAndAddUpToTheWholeText) {
  std::vector<std::vector<Cell>> rows;
  for (int i = 0; i < 40; ++i)
    rows.push_back({Cell::integer(std::to_string(i)), Cell::textual("name " + std::to_string(i))});
  auto write = [&](OutputFormat format, size_t chunkBytes, std::vector<std::string>& chunks) {
    RecordWriter writer(
        format,
        [&](const char* data, size_t size) {
          chunks.emplace_back(data, size);
          return true;
        },
        chunkBytes, 5);
    EXPECT_TRUE(writer.begin({"N", "NAME"}));
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_TRUE(writer.add(rows[i]));
      if (i == 0) {
        EXPECT_TRUE(chunks.empty()) << "nothing before the first chunk is full";
      }
    }
    EXPECT_TRUE(writer.finish());
    EXPECT_EQ(writer.recordsWritten(), rows.size());
  };
  const struct {
    OutputFormat format;
    std::string recordEnd, closing;
  } cases[] = {{OutputFormat::Csv, "\r\n", ""},
               {OutputFormat::Json, "}", "\n]\n"},
               {OutputFormat::Table, "\n", "(40 records)\n"}};
  for (const auto& c : cases) {
    std::vector<std::string> chunks, single;
    write(c.format, 64, chunks);
    write(c.format, ChunkBytes, single);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_GT(chunks.size(), 2u);
    std::string whole;
    for (size_t i = 0; i < chunks.size(); ++i) {
      const std::string& chunk = chunks[i];
      if (i + 1 < chunks.size()) {
        EXPECT_EQ(chunk.substr(chunk.size() - c.recordEnd.size()), c.recordEnd) << chunk;
      }
      whole += chunk;
    }
    EXPECT_EQ(whole, single.front());
    EXPECT_EQ(whole.substr(whole.size() - c.closing.size()), c.closing);
  }
}

// The table's widths come from the first records, as many as fit the sample's count or bytes;
// a wider cell later is written in full.
TEST(Output, TableWidthsComeFromTheFirstRecords) {
  auto table = [](size_t sample, const std::string& firstName) {
    std::string text;
    RecordWriter writer(
        OutputFormat::Table,
        [&](const char* data, size_t size) {
          text.append(data, size);
          return true;
        },
        ChunkBytes, sample);
    writer.setMaxWidth(0);
    writer.begin({"N", "NAME"});
    writer.add({Cell::integer("1"), Cell::textual(firstName)});
    writer.add({Cell::integer("22"), Cell::textual("BB")});
    writer.add({Cell::integer("333"), Cell::textual("CCC")});
    writer.finish();
    return text;
  };
  EXPECT_EQ(table(2, "A"),
            " N  NAME\n"
            "--  ----\n"
            " 1  A\n"
            "22  BB\n"
            "333  CCC\n"
            "(3 records)\n");
  std::string longText(TableSampleBytes, 'x');
  EXPECT_EQ(table(1000, longText), std::string("N  NAME\n") + "-  " +
                                       std::string(TableSampleBytes, '-') + "\n" + "1  " +
                                       longText + "\n" +
                                       "22  BB\n"
                                       "333  CCC\n"
                                       "(3 records)\n");
}

// A table cell longer than the width is cut and ends in an ellipsis, in the sampled records and
// after them; CSV and JSON keep the whole value.
TEST(Output, TableCellsAreCutAtTheWidth) {
  auto render = [](OutputFormat format, size_t maxWidth) {
    std::string text;
    RecordWriter writer(
        format,
        [&](const char* data, size_t size) {
          text.append(data, size);
          return true;
        },
        ChunkBytes, 1);
    writer.setMaxWidth(maxWidth);
    writer.begin({"T", "N"});
    writer.add({Cell::textual("abcdefgh"), Cell::integer("1")});
    writer.add({Cell::textual("abcde"), Cell::integer("22")});
    writer.add({Cell::textual("abcdef\xe9ghijk"), Cell::integer("3")});
    writer.finish();
    return text;
  };
  EXPECT_EQ(render(OutputFormat::Table, 5),
            "T      N\n"
            "-----  -\n"
            "abcd\xE2\x80\xA6  1\n"
            "abcde  22\n"
            "abcd\xE2\x80\xA6  3\n"
            "(3 records)\n");
  EXPECT_EQ(render(OutputFormat::Table, 0).find("\xE2\x80\xA6"), std::string::npos);
  EXPECT_NE(render(OutputFormat::Csv, 5).find("abcdef\xC3\xA9ghijk"), std::string::npos);
  EXPECT_NE(render(OutputFormat::Json, 5).find("abcdef\xC3\xA9ghijk"), std::string::npos);
}

// Once the output cannot be written, nothing more is taken and the writer says so.
TEST(Output, AFailedWriteStopsTheWriter) {
  int calls = 0;
  RecordWriter writer(
      OutputFormat::Csv,
      [&](const char*, size_t) {
        ++calls;
        return false;
      },
      8);
  ASSERT_TRUE(writer.begin({"A"}));
  EXPECT_FALSE(writer.add({Cell::textual("more than eight bytes")}));
  EXPECT_FALSE(writer.add({Cell::textual("x")}));
  EXPECT_FALSE(writer.finish());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(writer.recordsWritten(), 0u);
}

TEST(Output, FormatNames) {
  EXPECT_EQ(parseOutputFormat("csv"), OutputFormat::Csv);
  EXPECT_FALSE(parseOutputFormat("xml"));
}

}  // namespace
}  // namespace xo::runner
