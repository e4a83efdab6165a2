// Writers of a result: aligned text, CSV, JSON, record by record; see result_table.h.
#include "result_table.h"

#include <algorithm>

namespace xo::runner {
namespace {

size_t displayWidth(const std::string& utf8) {
  size_t width = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80)
      ++width;
  return width;
}

void appendUtf8(std::string& out, unsigned char c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// One line per cell in the aligned table: control characters would break the columns.
std::string tableText(const std::string& ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (unsigned char c : ansi)
    appendUtf8(out, c < 0x20 ? ' ' : c);
  return out;
}

void appendCsvField(std::string& out, const std::string& ansi) {
  bool quote = ansi.find_first_of(",\"\r\n") != std::string::npos;
  if (quote)
    out += '"';
  for (unsigned char c : ansi) {
    if (c == '"')
      out += '"';
    appendUtf8(out, c);
  }
  if (quote)
    out += '"';
}

// `text` is escaped as JSON wants; bytes from 0x80 are taken as ANSI when `ansi`, else copied.
void appendJsonString(std::string& out, const std::string& text, bool ansi) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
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

bool isNumeric(const Cell& cell) {
  return cell.kind == Cell::Kind::Integer || cell.kind == Cell::Kind::Decimal;
}

}  // namespace

std::optional<OutputFormat> parseOutputFormat(const std::string& name) {
  if (name == "table")
    return OutputFormat::Table;
  if (name == "csv")
    return OutputFormat::Csv;
  if (name == "json")
    return OutputFormat::Json;
  return std::nullopt;
}

std::string jsonQuote(const std::string& utf8) {
  std::string out;
  appendJsonString(out, utf8, false);
  return out;
}

RecordWriter::RecordWriter(OutputFormat format, Emit emit, size_t chunkBytes, size_t tableSample)
    : format_(format),
      emit_(std::move(emit)),
      chunkBytes_(std::max<size_t>(chunkBytes, 1)),
      tableSample_(tableSample) {}

bool RecordWriter::begin(const std::vector<std::string>& columns) {
  columns_.clear();
  for (const auto& c : columns)
    columns_.push_back(tableText(c));
  buffer_.reserve(chunkBytes_ + chunkBytes_ / 4);
  switch (format_) {
    case OutputFormat::Csv:
      for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
          buffer_ += ',';
        appendCsvField(buffer_, columns[i]);
      }
      buffer_ += "\r\n";
      break;
    case OutputFormat::Json:
      buffer_ += '[';
      break;
    case OutputFormat::Table:
      widths_.assign(columns_.size(), 0);
      numeric_.assign(columns_.size(), true);
      for (size_t i = 0; i < columns_.size(); ++i)
        widths_[i] = displayWidth(columns_[i]);
      line_.assign(columns_.size(), std::string());
      break;
  }
  return !failed_;
}

void RecordWriter::appendRecord(const std::vector<Cell>& row) {
  switch (format_) {
    case OutputFormat::Csv:
      for (size_t i = 0; i < row.size(); ++i) {
        if (i > 0)
          buffer_ += ',';
        if (row[i].kind != Cell::Kind::Null)
          appendCsvField(buffer_, row[i].text);
      }
      buffer_ += "\r\n";
      break;
    case OutputFormat::Json:
      buffer_ += records_ == 0 ? "\n  {" : ",\n  {";
      for (size_t i = 0; i < columns_.size() && i < row.size(); ++i) {
        if (i > 0)
          buffer_ += ", ";
        appendJsonString(buffer_, columns_[i], false);
        buffer_ += ": ";
        const Cell& cell = row[i];
        if (cell.kind == Cell::Kind::Null || (isNumeric(cell) && cell.text.empty()))
          buffer_ += "null";
        else if (isNumeric(cell))
          buffer_ += cell.text;
        else
          appendJsonString(buffer_, cell.text, true);
      }
      buffer_ += '}';
      break;
    case OutputFormat::Table:
      for (size_t i = 0; i < line_.size(); ++i)
        line_[i] = i < row.size() ? tableText(row[i].text) : std::string();
      if (!tableStarted_) {
        for (size_t i = 0; i < line_.size() && i < row.size(); ++i) {
          widths_[i] = std::max(widths_[i], displayWidth(line_[i]));
          if (row[i].kind != Cell::Kind::Null && !isNumeric(row[i]))
            numeric_[i] = false;
        }
        for (const auto& text : line_)
          sampleBytes_ += text.size();
        sample_.push_back(line_);
      } else {
        appendTableLine(line_, false);
      }
      break;
  }
}

void RecordWriter::appendTableLine(const std::vector<std::string>& line, bool rule) {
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
  appendTableLine(columns_, false);
  std::vector<std::string> rule;
  for (size_t w : widths_)
    rule.push_back(std::string(w, '-'));
  appendTableLine(rule, true);
  for (const auto& line : sample_)
    appendTableLine(line, false);
  std::vector<std::vector<std::string>>().swap(sample_);
}

bool RecordWriter::add(const std::vector<Cell>& row) {
  if (failed_)
    return false;
  appendRecord(row);
  ++records_;
  ++buffered_;
  if (format_ == OutputFormat::Table && !tableStarted_) {
    if (sample_.size() < tableSample_ && sampleBytes_ < kTableSampleBytes)
      return true;
    startTable();
  }
  return buffer_.size() < chunkBytes_ || flush();
}

bool RecordWriter::flush() {
  if (failed_)
    return false;
  if (!buffer_.empty() && !emit_(buffer_.data(), buffer_.size()))
    failed_ = true;
  else
    written_ += buffered_;
  buffer_.clear();
  buffered_ = 0;
  return !failed_;
}

bool RecordWriter::finish() {
  if (failed_)
    return false;
  switch (format_) {
    case OutputFormat::Csv:
      break;
    case OutputFormat::Json:
      buffer_ += records_ == 0 ? "]\n" : "\n]\n";
      break;
    case OutputFormat::Table:
      if (!tableStarted_)
        startTable();
      buffer_ += "(" + formatInteger(static_cast<int64_t>(records_)) +
                 (records_ == 1 ? " record)" : " records)") + "\n";
      break;
  }
  return flush();
}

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
