/*
 * A result as the runner prints it: named columns and rows of cells, written as an aligned
 * text table, CSV or JSON.
 *
 * `RecordWriter` writes a result as its records arrive: the text gathers in a buffer that is
 * handed on in chunks of about `ChunkBytes`, always at a record's end, so memory stays flat
 * however many records a report has. A report that fails before the first chunk leaves nothing
 * on the output; one that fails later leaves whole records only, without the closing text
 * (JSON's "]", the table's record count), and the caller says where it stopped.
 *
 * The aligned table needs its column widths before its first line: they come from the first
 * `TableSample` records (fewer when their texts pass `TableSampleBytes`, as long memo values
 * do), which are held back until then. A later cell that is wider is written in full and
 * pushes the rest of its line to the right. Cells are cut at a width (60 characters unless set
 * otherwise), so one long text does not widen every line.
 */
#ifndef XO_HOST_RUNNER_RESULT_TABLE_H
#define XO_HOST_RUNNER_RESULT_TABLE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host_values.h"

namespace xo::runner {

enum class OutputFormat { Table, Csv, Json, Html };
std::optional<OutputFormat> parseOutputFormat(const std::string& name);

struct ResultTable {
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> rows;
};

constexpr size_t ChunkBytes = 64 * 1024;
constexpr size_t TableSample = 1000;
constexpr size_t TableSampleBytes = 1024 * 1024;
constexpr size_t TableMaxWidth = 60;

// Texts are the host's ANSI bytes; every format is written in UTF-8. CSV is RFC 4180 with null
// as empty; JSON an array of objects; the table aligned with numbers to the right; HTML one
// self-contained page (every text escaped, control characters shown as their symbols).
//
// A record is given whole (`add`) or cell by cell, in column order, between `startRecord` and
// `endRecord`: a value as the record buffer holds it is written straight into the output
// buffer, with nothing allocated per cell or per record.
class RecordWriter {
 public:
  // Hands on a chunk of output; false when it could not be written.
  using Emit = std::function<bool(const char* data, size_t size)>;
  RecordWriter(OutputFormat format, Emit emit, size_t chunkBytes = ChunkBytes,
               size_t tableSample = TableSample);

  // A report run with a record limit: JSON is then an object, {"records": [...], "limit": N,
  // "limitReached": true|false}, so that a reader can tell a whole report from a cut one; the
  // table's closing line says it too. Called before `begin`.
  void setLimit(uint64_t limit) { limit_ = limit; }
  // The aligned table's widest cell, in characters: a longer value is cut and ends in "…"
  // (0: whole values). CSV and JSON always carry whole values.
  void setMaxWidth(size_t width) { maxWidth_ = width; }
  // The HTML page: its title and when the report ran, and how many leading columns are a
  // master's (a lookup report): the page shows each master once, as a heading row, with its
  // detail rows grouped under it. Called before `begin`.
  void setPage(std::string title, std::string ranAt) {
    title_ = std::move(title);
    ranAt_ = std::move(ranAt);
  }
  void setMasterColumns(size_t count) { masterColumns_ = count; }

  // Each returns false once the output could not be written.
  bool begin(const std::vector<std::string>& columns);
  bool add(const std::vector<Cell>& row);
  // `limitReached`: the record limit withheld records (see setLimit).
  bool finish(bool limitReached = false);

  void startRecord();
  // A value of host type `fieldType` at `bytes`, as decodeValue reads it.
  void addValue(uint16_t fieldType, const uint8_t* bytes, uint16_t decimals);
  void addText(std::string_view ansi);
  void addCell(const Cell& cell);
  void addNull() { addCell(Cell::Kind::Null, {}, true); }
  bool endRecord();

  uint64_t records() const { return records_; }
  // Records already handed on; 0 means nothing at all has been written.
  uint64_t recordsWritten() const { return written_; }

 private:
  void addCell(Cell::Kind kind, std::string_view text, bool plain);
  // CSV: the output so far is buffer_'s first csvUsed_ bytes, the rest of buffer_ is room the
  // cells are written into with plain stores; csvRoom makes room for `need` more bytes (it
  // grows buffer_ only when a cell needs more than is left) and answers where they go.
  char* csvRoom(size_t need) {
    if (buffer_.size() - csvUsed_ < need)
      growCsvRoom(need);
    return buffer_.data() + csvUsed_;
  }
  void growCsvRoom(size_t need);
  void addCsvText(std::string_view ansi);
  // The bytes waiting to be handed on.
  size_t pending() const { return format_ == OutputFormat::Csv ? csvUsed_ : buffer_.size(); }
  void appendTableLine(const std::vector<std::string_view>& line, bool rule);
  void startTable();
  bool flush();

  OutputFormat format_;
  Emit emit_;
  size_t chunkBytes_, tableSample_;
  std::vector<std::string> columns_;   // UTF-8
  std::vector<std::string> jsonKeys_;  // each column quoted, and ": "
  std::string buffer_;
  size_t csvUsed_ = 0;
  uint64_t records_ = 0, buffered_ = 0, written_ = 0;
  uint64_t limit_ = 0;  // 0: none
  size_t maxWidth_ = TableMaxWidth;
  // The HTML page's settings, and the master cells of the record being written and of the
  // group shown last (each cell's text, kind and terminator, kept for their capacity).
  std::string title_, ranAt_;
  size_t masterColumns_ = 0;
  std::string masterKey_, shownMasterKey_, masterCells_;
  bool groupShown_ = false;
  size_t column_ = 0;     // of the record being written
  size_t lineStart_ = 0;  // in buffer_, of the table line being written
  bool failed_ = false;
  // The aligned table: widths and alignment once known, the sample until then (the cells'
  // texts one after the other, and where each ends).
  bool tableStarted_ = false;
  std::vector<size_t> widths_;
  std::vector<bool> numeric_;
  std::string sampleText_;
  std::vector<size_t> sampleEnds_;
  std::vector<std::string_view> line_;
};

// A whole result at once (the table list, a description, tests).
void writeResult(std::ostream& out, const ResultTable& result, OutputFormat format);

std::string jsonQuote(const std::string& utf8);

}  // namespace xo::runner

#endif
