// Writers of a result: aligned text, CSV, JSON, record by record; see result_table.h.
#include "result_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace xo::runner {
namespace {

// Three bytes but one character wide, so the code that pads a cut cell counts it as one and never
// by its byte length.
constexpr std::string_view Ellipsis = "\xE2\x80\xA6";  // U+2026 in UTF-8

// What a byte asks of each format beyond a plain copy.
enum : uint8_t {
  // Quoting and changing are separate questions: a comma needs quotes but is copied as it stands,
  // while a byte from 0x80 is converted but needs no quotes.
  CsvQuote = 1,    // the field is quoted
  CsvChange = 2,   // a doubled quote, or UTF-8 for ANSI
  JsonChange = 4,  // an escape, or UTF-8 for ANSI
  TableChange = 8  // a space for a control character, or UTF-8 for ANSI
};

// Built at compile time, so the writers ask one table lookup per byte. A double quote gets 1 + 2 +
// 4 = 7; byte 0xE9 gets 2 + 4 + 8 = 14; a plain letter gets 0.
constexpr std::array<uint8_t, 256> ByteClasses = [] {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    uint8_t k = 0;
    if (c == ',' || c == '"' || c == '\r' || c == '\n')
      k |= CsvQuote;
    if (c == '"' || c >= 0x80)
      k |= CsvChange;
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
      k |= JsonChange;
    if (c < 0x20 || c >= 0x80)
      k |= TableChange;
    classes[static_cast<size_t>(c)] = k;
  }
  return classes;
}();

// The classes of all bytes joined by OR. Empty text gives 0, which sends it down the plain copy
// path of each format.
uint8_t classesOf(std::string_view text) {
  uint8_t k = 0;
  for (char c : text)
    k |= ByteClasses[static_cast<unsigned char>(c)];
  return k;
}

// Counts the bytes that start a character by skipping UTF-8 continuation bytes (10xxxxxx), so the
// two bytes C3 A9 count as one.
size_t displayWidth(std::string_view utf8) {
  size_t width = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80)
      ++width;
  return width;
}

// The byte's value is taken as the code point, so two bytes are enough. 0xE9 becomes C3 A9: 0xC0 |
// 3, then 0x80 | 0x29.
void appendUtf8(std::string& out, unsigned char c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// One line per cell in the aligned table: control characters would break the columns. Each
// ANSI byte is one character wide.
void appendTableText(std::string& out, std::string_view ansi) {
  if ((classesOf(ansi) & TableChange) == 0) {
    out += ansi;
    return;
  }
  for (unsigned char c : ansi)
    appendUtf8(out, c < 0x20 ? ' ' : c);
}

std::string tableText(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  appendTableText(out, ansi);
  return out;
}

// Used for the header line while the buffer is still a growing string; addCsvText applies the same
// rules to the records, so change both together. A field a"b becomes "a""b", and line breaks stay
// inside the quotes.
void appendCsvField(std::string& out, std::string_view ansi) {
  uint8_t k = classesOf(ansi);
  if ((k & CsvQuote) != 0)
    out += '"';
  if ((k & CsvChange) == 0) {
    out += ansi;
  } else {
    for (unsigned char c : ansi) {
      if (c == '"')
        out += '"';
      appendUtf8(out, c);
    }
  }
  if ((k & CsvQuote) != 0)
    out += '"';
}

// `text` is escaped as JSON wants; bytes from 0x80 are taken as ANSI when `ansi`, else copied.
void appendJsonString(std::string& out, std::string_view text, bool ansi) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  // UTF-8 text with bytes from 0x80 misses this shortcut too, but the loop then copies those bytes
  // unchanged when `ansi` is false.
  if ((classesOf(text) & JsonChange) == 0) {
    out += text;
    out += '"';
    return;
  }
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else if (ansi) {
          appendUtf8(out, c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Text for an HTML page: markup characters escaped, control characters (but tab and line
// feed, which the page keeps) shown as their Unicode symbols, so no value can add markup.
void appendHtmlText(std::string& out, std::string_view text, bool ansi) {
  for (unsigned char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '\t':
      case '\n':
        out += static_cast<char>(c);
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          // The symbol is always a three-byte UTF-8 sequence. Byte 0x01 becomes U+2401, written E2
          // 90 81; a carriage return is shown as U+240D.
          unsigned symbol = c == 0x7F ? 0x2421 : 0x2400 + c;  // the Control Pictures block
          out += static_cast<char>(0xE0 | (symbol >> 12));
          out += static_cast<char>(0x80 | ((symbol >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (symbol & 0x3F));
        } else if (ansi) {
          appendUtf8(out, c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
}

// The class names must match those written by begin, addCell and finish. The pre-wrap rule is what
// makes the tabs and line feeds kept by appendHtmlText visible in a cell.
constexpr const char* HtmlStyle =
    "body{font-family:sans-serif;margin:2em;color:#222}"
    "h1{font-size:1.4em;margin-bottom:.2em}"
    ".ran{color:#666;margin-top:0}"
    "table{border-collapse:collapse}"
    "th,td{border:1px solid #ccc;padding:.25em .6em;vertical-align:top;text-align:left}"
    "thead th{background:#eee}"
    "td{white-space:pre-wrap}"
    "td.num{text-align:right;font-variant-numeric:tabular-nums}"
    "td.null{background:#fafafa}"
    "tr.master th{background:#f4f4ff;font-weight:bold}"
    "tr.master th span.field{color:#555;font-weight:normal;margin-right:.3em}"
    "tr.master th span.value{margin-right:1.5em}"
    ".count{margin-top:1em}"
    ".limit{color:#a00;font-weight:bold}";

// Copies instead of casting the pointer, because a field in a record buffer need not be aligned
// for its type. The bytes are read in the machine's own order.
template <typename T>
T load(const uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

// Decides three things in addCell: no quotes in JSON, the right-aligned class in HTML, and whether
// a table column may stay right-aligned.
bool isNumeric(Cell::Kind kind) {
  return kind == Cell::Kind::Integer || kind == Cell::Kind::Decimal;
}

}  // namespace

// The match is exact and case-sensitive; any other name gives nullopt, and the caller decides what
// to do about it.
std::optional<OutputFormat> parseOutputFormat(const std::string& name) {
  if (name == "table")
    return OutputFormat::Table;
  if (name == "csv")
    return OutputFormat::Csv;
  if (name == "json")
    return OutputFormat::Json;
  if (name == "html")
    return OutputFormat::Html;
  return std::nullopt;
}

std::string jsonQuote(const std::string& utf8) {
  std::string out;
  appendJsonString(out, utf8, false);
  return out;
}

// A chunk size of 0 is raised to 1, so the size test in endRecord then flushes as soon as a record
// has left anything in the buffer.
RecordWriter::RecordWriter(OutputFormat format, Emit emit, size_t chunkBytes, size_t tableSample)
    : format_(format),
      emit_(std::move(emit)),
      chunkBytes_(std::max<size_t>(chunkBytes, 1)),
      tableSample_(tableSample) {}

// Must run before the first record, since it sets up the keys, widths and alignment that addCell
// indexes by column. The limit, title, run time and number of master columns are read here, so
// they must be set earlier. The record count is not reset: use one writer per result.
bool RecordWriter::begin(const std::vector<std::string>& columns) {
  columns_.clear();
  jsonKeys_.clear();
  for (const auto& c : columns) {
    // The names arrive as ANSI and are kept as UTF-8 with control characters turned to spaces.
    // That is why they are later escaped with `ansi` false, while the CSV header converts the
    // original names itself.
    columns_.push_back(tableText(c));
    jsonKeys_.push_back(jsonQuote(columns_.back()) + ": ");
  }
  // A quarter more than a chunk, because the size is tested only at the end of a record and the
  // last one usually runs past the mark.
  buffer_.reserve(chunkBytes_ + chunkBytes_ / 4);
  switch (format_) {
    case OutputFormat::Csv:
      for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
          buffer_ += ',';
        appendCsvField(buffer_, columns[i]);
      }
      buffer_ += "\r\n";
      // From here on a CSV buffer is used as raw room: buffer_.size() is the space available and
      // csvUsed_ the length of the real content. Appending to buffer_ would put text after the
      // unused room.
      csvUsed_ = buffer_.size();
      buffer_.resize(std::max(buffer_.capacity(), csvUsed_ + chunkBytes_));
      break;
    case OutputFormat::Json:
      // With a limit the array is wrapped in an object, so that finish can add the limit's fields
      // after it. The limit must therefore not change between zero and nonzero in between.
      buffer_ += limit_ != 0 ? "{\"records\": [" : "[";
      break;
    case OutputFormat::Html:
      // Grouping needs at least one detail column, since the first detail cell is what writes the
      // heading row and opens the table row. With 3 columns and 3 masters, grouping is switched
      // off.
      if (masterColumns_ >= columns_.size())
        masterColumns_ = 0;
      buffer_ += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
      appendHtmlText(buffer_, title_, false);
      buffer_ += "</title>\n<style>";
      buffer_ += HtmlStyle;
      buffer_ += "</style>\n</head>\n<body>\n<h1>";
      appendHtmlText(buffer_, title_, false);
      buffer_ += "</h1>\n";
      if (!ranAt_.empty()) {
        buffer_ += "<p class=\"ran\">Run ";
        appendHtmlText(buffer_, ranAt_, false);
        buffer_ += "</p>\n";
      }
      buffer_ += "<table>\n<thead><tr>";
      for (size_t i = masterColumns_; i < columns_.size(); ++i) {
        buffer_ += "<th>";
        appendHtmlText(buffer_, columns_[i], false);
        buffer_ += "</th>";
      }
      buffer_ += "</tr></thead>\n<tbody>\n";
      break;
    case OutputFormat::Table:
      widths_.assign(columns_.size(), 0);
      // Every column starts as numeric and loses that at its first sampled cell that is neither
      // null nor a number. A column of nulls alone stays right-aligned.
      numeric_.assign(columns_.size(), true);
      for (size_t i = 0; i < columns_.size(); ++i)
        widths_[i] = displayWidth(columns_[i]);
      line_.reserve(columns_.size());
      break;
  }
  return !failed_;
}

// Opens a record. The cells must follow in column order, since each takes the next column number,
// and endRecord closes it.
void RecordWriter::startRecord() {
  column_ = 0;
  switch (format_) {
    case OutputFormat::Csv:
      break;
    case OutputFormat::Json:
      // The comma goes before every record but the first, so none is left hanging after the last.
      // This relies on records_ being raised only in endRecord.
      buffer_ += records_ == 0 ? "\n  {" : ",\n  {";
      break;
    case OutputFormat::Table:
      lineStart_ = buffer_.size();
      break;
    case OutputFormat::Html:
      masterKey_.clear();
      masterCells_.clear();
      // With master columns the row is opened later, by the first detail cell, because a heading
      // row may have to come before it.
      if (masterColumns_ == 0)
        buffer_ += "<tr>";
      break;
  }
}

// Doubling keeps repeated growth cheap, and the second term covers one large field: size 1000,
// used 990, need 1500 gives 2490. Resizing may move the buffer, so pointers taken before it no
// longer hold.
void RecordWriter::growCsvRoom(size_t need) {
  buffer_.resize(std::max(buffer_.size() * 2, csvUsed_ + need));
}

void RecordWriter::addCsvText(std::string_view ansi) {
  const uint8_t k = classesOf(ansi);
  if ((k & (CsvQuote | CsvChange)) == 0) {
    std::memcpy(csvRoom(ansi.size()), ansi.data(), ansi.size());
    csvUsed_ += ansi.size();
    return;
  }
  // Every byte comes out as at most two: a doubled quote, or UTF-8 for ANSI.
  char* const start = csvRoom(2 * ansi.size() + 2);
  // The room asked for is the worst case; csvUsed_ then grows only by what was written. For a"b
  // that is 8 bytes of room and 6 used.
  char* p = start;
  if ((k & CsvQuote) != 0)
    *p++ = '"';
  for (unsigned char c : ansi) {
    if (c == '"') {
      *p++ = '"';
      *p++ = '"';
    } else if (c < 0x80) {
      *p++ = static_cast<char>(c);
    } else {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  if ((k & CsvQuote) != 0)
    *p++ = '"';
  csvUsed_ += static_cast<size_t>(p - start);
}

// Takes a value straight from a record buffer. CSV is formatted in place; the other formats go
// through valueText and addCell. Both ways must give the same text for the same field type.
void RecordWriter::addValue(uint16_t fieldType, const uint8_t* bytes, uint16_t decimals) {
  if (format_ == OutputFormat::Csv) {
    // Numbers and dates are written in their place in the output; the texts are valueText's.
    char* const start = csvRoom(ValueTextSize + 1);
    char* to = start;
    if (column_++ > 0)
      *to++ = ',';
    switch (fieldType) {
      case 2:
        to = writeInteger(to, load<int16_t>(bytes));
        break;
      case 4:
        to = writeInteger(to, load<int32_t>(bytes));
        break;
      case 6: {
        const double h = load<double>(bytes);
        // An infinite or NaN number writes nothing after the comma, which leaves an empty field.
        if (std::isfinite(h))
          to = writeHundredths(to, h, decimals);
        break;
      }
      case 9:
        to = writeDate(to, load<int32_t>(bytes));
        break;
      case 11: {
        // The comma is counted before addCsvText runs, because that asks for room of its own,
        // which may move the buffer and make `to` stale. The field's bytes must end in a zero, as
        // the text's length is found from it.
        csvUsed_ += static_cast<size_t>(to - start);
        addCsvText(reinterpret_cast<const char*>(bytes));
        return;
      }
      case 15:
        to = writeDateTime(to, load<int32_t>(bytes), load<int32_t>(bytes + 4));
        break;
      default:
        break;
    }
    csvUsed_ += static_cast<size_t>(to - start);
    return;
  }
  // The text may lie in this local array, so the cell has to be added before the method returns.
  char scratch[ValueTextSize];
  ValueText value = valueText(fieldType, bytes, decimals, scratch);
  addCell(value.kind, value.text, value.plain);
}

void RecordWriter::addText(std::string_view ansi) {
  addCell(Cell::Kind::Text, ansi, false);
}

void RecordWriter::addCell(const Cell& cell) {
  addCell(cell.kind, cell.text, false);
}

// `plain` promises text that needs no escaping or conversion: CSV and JSON then copy it unchecked.
// HTML still escapes markup but skips the ANSI conversion, and the aligned table ignores the flag.
void RecordWriter::addCell(Cell::Kind kind, std::string_view text, bool plain) {
  size_t i = column_++;
  switch (format_) {
    case OutputFormat::Csv:
      if (i > 0) {
        *csvRoom(1) = ',';
        ++csvUsed_;
      }
      // The comma is already written, so a null is an empty field, just as an empty text is.
      if (kind == Cell::Kind::Null)
        break;
      if (plain) {
        std::memcpy(csvRoom(text.size()), text.data(), text.size());
        csvUsed_ += text.size();
      } else {
        addCsvText(text);
      }
      break;
    case OutputFormat::Json:
      // A cell beyond the columns given to begin has no key and is dropped.
      if (i >= jsonKeys_.size())
        break;
      if (i > 0)
        buffer_ += ", ";
      buffer_ += jsonKeys_[i];
      // A number without text also becomes null, since nothing after the key would not be valid
      // JSON.
      if (kind == Cell::Kind::Null || (isNumeric(kind) && text.empty())) {
        buffer_ += "null";
      } else if (isNumeric(kind)) {
        buffer_ += text;
      } else if (plain) {
        buffer_ += '"';
        buffer_ += text;
        buffer_ += '"';
      } else {
        appendJsonString(buffer_, text, true);
      }
      break;
    case OutputFormat::Html: {
      if (i >= columns_.size())
        break;
      std::string& to = i < masterColumns_ ? masterCells_ : buffer_;
      if (i < masterColumns_) {
        // The master's cells make the group's key; they are shown once, as its heading.
        masterKey_ += static_cast<char>(kind);
        // The closing zero byte keeps neighbouring cells apart, so "ab", "c" and "a", "bc" give
        // different keys; the kind in front tells a null from an empty text.
        masterKey_ += text;
        masterKey_ += '\0';
        to += "<span class=\"field\">";
        appendHtmlText(to, columns_[i], false);
        to += "</span><span class=\"value\">";
        appendHtmlText(to, text, !plain);
        to += "</span>";
        break;
      }
      if (i == masterColumns_ && masterColumns_ > 0) {
        // The first detail cell: the master's heading row first, when the master changed.
        if (!groupShown_ || masterKey_ != shownMasterKey_) {
          // The heading spans the detail columns: 5 columns with 2 masters give a colspan of 3.
          // The key is compared only with the last heading shown, so a master that comes back
          // later gets a new heading.
          buffer_ += "<tr class=\"master\"><th colspan=\"" +
                     std::to_string(columns_.size() - masterColumns_) + "\">" + masterCells_ +
                     "</th></tr>\n";
          shownMasterKey_ = masterKey_;
          groupShown_ = true;
        }
        buffer_ += "<tr>";
      }
      if (kind == Cell::Kind::Null)
        buffer_ += "<td class=\"null\"></td>";
      else
        buffer_ += isNumeric(kind) ? "<td class=\"num\">" : "<td>";
      if (kind != Cell::Kind::Null) {
        appendHtmlText(buffer_, text, !plain);
        buffer_ += "</td>";
      }
      break;
    }
    case OutputFormat::Table: {
      if (i >= widths_.size())
        break;
      // A cut cell: its first characters and the ellipsis, one character wide.
      bool cut = maxWidth_ != 0 && text.size() > maxWidth_;
      // Still ANSI here, so the byte count is the width. With a maximum of 10, a text of 15 keeps
      // 9 characters and the ellipsis; a maximum of 0 means no cutting.
      size_t width = cut ? maxWidth_ : text.size();
      if (cut)
        text = text.substr(0, maxWidth_ - 1);
      // Until the table starts, cells are only collected and widen their columns. The end offsets
      // are all that separates them in sampleText_, so each cell must add exactly one.
      if (!tableStarted_) {
        appendTableText(sampleText_, text);
        if (cut)
          sampleText_ += Ellipsis;
        sampleEnds_.push_back(sampleText_.size());
        widths_[i] = std::max(widths_[i], width);
        if (kind != Cell::Kind::Null && !isNumeric(kind))
          numeric_[i] = false;
        break;
      }
      if (i > 0)
        buffer_ += "  ";
      size_t at = buffer_.size();
      appendTableText(buffer_, text);
      if (cut)
        buffer_ += Ellipsis;
      // Widths are fixed once the table has started. A later cell wider than its column gets no
      // fill and pushes the rest of its line to the right rather than being cut to fit.
      size_t fill = widths_[i] > width ? widths_[i] - width : 0;
      // Right alignment puts the spaces before the cell, at the place noted before its text was
      // added: "42" in a column of 6 gets 4.
      if (numeric_[i])
        buffer_.insert(at, fill, ' ');
      else
        buffer_.append(fill, ' ');
      break;
    }
  }
}

bool RecordWriter::endRecord() {
  // After a failed emit the record just built is thrown away, so the buffer does not grow if the
  // caller carries on.
  if (failed_) {
    buffer_.clear();
    csvUsed_ = 0;
    return false;
  }
  switch (format_) {
    case OutputFormat::Csv:
      std::memcpy(csvRoom(2), "\r\n", 2);
      csvUsed_ += 2;
      break;
    case OutputFormat::Json:
      buffer_ += '}';
      break;
    case OutputFormat::Html:
      buffer_ += "</tr>\n";
      break;
    case OutputFormat::Table:
      if (!tableStarted_) {
        // A short record is filled up with empty cells, because startTable splits the sample into
        // lines by counting one end offset per column.
        for (; column_ < widths_.size(); ++column_)
          sampleEnds_.push_back(sampleText_.size());
        break;
      }
      for (; column_ < widths_.size(); ++column_) {
        if (column_ > 0)
          buffer_ += "  ";
        buffer_.append(widths_[column_], ' ');
      }
      // Trims the padding after the last cell, but stops at this record's own start so that
      // earlier lines are untouched.
      while (buffer_.size() > lineStart_ && buffer_.back() == ' ')
        buffer_.pop_back();
      buffer_ += '\n';
      break;
  }
  ++records_;
  ++buffered_;
  if (format_ == OutputFormat::Table && !tableStarted_) {
    // The sample ends at whichever comes first, the number of records or the bytes of text. With a
    // sample of 100, records 1 to 99 are held back and the 100th prints the header and all of
    // them.
    if (records_ < tableSample_ && sampleText_.size() < TableSampleBytes)
      return true;
    startTable();
  }
  // The size is tested only here, after a complete record, so a chunk sent from here never ends in
  // the middle of one.
  return pending() < chunkBytes_ || flush();
}

bool RecordWriter::add(const std::vector<Cell>& row) {
  if (failed_)
    return false;
  startRecord();
  for (const Cell& cell : row)
    addCell(cell);
  return endRecord();
}

// `line` needs an entry for every column. Its text is already UTF-8, so widths are counted in
// characters and not in bytes as in addCell.
void RecordWriter::appendTableLine(const std::vector<std::string_view>& line, bool rule) {
  size_t start = buffer_.size();
  for (size_t i = 0; i < widths_.size(); ++i) {
    if (i > 0)
      buffer_ += "  ";
    size_t width = displayWidth(line[i]);
    size_t fill = widths_[i] > width ? widths_[i] - width : 0;
    bool right = !rule && numeric_[i];
    if (right)
      buffer_.append(fill, ' ');
    buffer_ += line[i];
    if (!right)
      buffer_.append(fill, ' ');
  }
  while (buffer_.size() > start && buffer_.back() == ' ')
    buffer_.pop_back();
  buffer_ += '\n';
}

// Widths are known: the header, the rule and the records held back so far.
void RecordWriter::startTable() {
  tableStarted_ = true;
  line_.assign(columns_.begin(), columns_.end());
  appendTableLine(line_, false);
  std::vector<std::string> rule;
  for (size_t w : widths_)
    rule.push_back(std::string(w, '-'));
  // line_ holds only views, so `rule` must stay alive until the line is written.
  line_.assign(rule.begin(), rule.end());
  appendTableLine(line_, true);
  size_t begin = 0, cell = 0;
  while (cell < sampleEnds_.size()) {
    line_.clear();
    for (size_t i = 0; i < widths_.size(); ++i, ++cell) {
      // Each cell runs from the previous end to its own: ends 3, 5, 9 give the ranges 0 to 3, 3 to
      // 5 and 5 to 9.
      line_.emplace_back(sampleText_.data() + begin, sampleEnds_[cell] - begin);
      begin = sampleEnds_[cell];
    }
    appendTableLine(line_, false);
  }
  // Swapping with an empty string gives the memory back, which clear() need not do; the sample is
  // not used again.
  std::string().swap(sampleText_);
  std::vector<size_t>().swap(sampleEnds_);
}

// A failed emit is final: failed_ stays set and later calls return false without calling emit_
// again. written_ grows only when the emit did not fail, so it can lag behind records_.
bool RecordWriter::flush() {
  if (failed_)
    return false;
  if (pending() != 0 && !emit_(buffer_.data(), pending()))
    failed_ = true;
  else
    written_ += buffered_;
  if (format_ == OutputFormat::Csv)
    csvUsed_ = 0;  // the room stays
  else
    buffer_.clear();
  buffered_ = 0;
  return !failed_;
}

// Call it once, after the last endRecord. It writes the closing part and flushes the rest, so its
// result tells whether the end of the output was accepted.
bool RecordWriter::finish(bool limitReached) {
  if (failed_)
    return false;
  switch (format_) {
    case OutputFormat::Csv:
      break;
    case OutputFormat::Json:
      buffer_ += records_ == 0 ? "]" : "\n]";
      // With a limit of 10 that was reached, the output ends in "limit": 10, "limitReached": true.
      // An empty result without a limit is just [].
      if (limit_ != 0)
        buffer_ += ", \"limit\": " + formatInteger(static_cast<int64_t>(limit_)) +
                   ", \"limitReached\": " + (limitReached ? "true" : "false") + "}";
      buffer_ += '\n';
      break;
    case OutputFormat::Html:
      buffer_ += "</tbody>\n</table>\n<p class=\"count\">" +
                 formatInteger(static_cast<int64_t>(records_)) +
                 (records_ == 1 ? " record" : " records") + "</p>\n";
      if (limitReached)
        buffer_ += "<p class=\"limit\">The limit of " +
                   formatInteger(static_cast<int64_t>(limit_)) +
                   (limit_ == 1 ? " record" : " records") +
                   " was reached: the report is incomplete.</p>\n";
      buffer_ += "</body>\n</html>\n";
      break;
    case OutputFormat::Table:
      // A report shorter than the sample has not been printed yet. It is written here with widths
      // that fit every record, and an empty one still gets its header and rule.
      if (!tableStarted_)
        startTable();
      buffer_ += "(" + formatInteger(static_cast<int64_t>(records_)) +
                 (records_ == 1 ? " record" : " records");
      if (limitReached)
        buffer_ += "; the limit of " + formatInteger(static_cast<int64_t>(limit_)) +
                   (limit_ == 1 ? " record" : " records") +
                   " was reached: the report is incomplete";
      buffer_ += ")\n";
      break;
  }
  return flush();
}

// The results of the writer's calls are not passed on: the caller learns of a failure from the
// state of `out`. Once a write fails, the writer skips the remaining rows.
void writeResult(std::ostream& out, const ResultTable& result, OutputFormat format) {
  RecordWriter writer(format, [&](const char* data, size_t size) {
    out.write(data, static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
  });
  writer.begin(result.columns);
  for (const auto& row : result.rows)
    writer.add(row);
  writer.finish();
}

}  // namespace xo::runner
