// Writers of a ResultTable: aligned text, CSV, JSON.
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

// One line per cell in the aligned table: control characters would break the columns.
std::string flatten(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20)
      c = ' ';
  return out;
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

void writeTable(std::ostream& out, const ResultTable& result) {
  size_t n = result.columns.size();
  std::vector<size_t> widths(n);
  std::vector<bool> numeric(n, true);
  for (size_t i = 0; i < n; ++i)
    widths[i] = displayWidth(ansiToUtf8(result.columns[i]));
  std::vector<std::vector<std::string>> texts;
  texts.reserve(result.rows.size());
  for (const auto& row : result.rows) {
    std::vector<std::string> line(n);
    for (size_t i = 0; i < n && i < row.size(); ++i) {
      line[i] = flatten(ansiToUtf8(row[i].text));
      widths[i] = std::max(widths[i], displayWidth(line[i]));
      if (row[i].kind != Cell::Kind::Null && !isNumeric(row[i]))
        numeric[i] = false;
    }
    texts.push_back(std::move(line));
  }
  auto pad = [&](const std::string& text, size_t i, bool right) {
    std::string fill(widths[i] - displayWidth(text), ' ');
    return right ? fill + text : text + fill;
  };
  auto emit = [&](const std::vector<std::string>& line, bool rule) {
    std::string text;
    for (size_t i = 0; i < n; ++i) {
      if (i > 0)
        text += "  ";
      text += pad(line[i], i, !rule && numeric[i]);
    }
    while (!text.empty() && text.back() == ' ')
      text.pop_back();
    out << text << '\n';
  };
  std::vector<std::string> header;
  for (const auto& c : result.columns)
    header.push_back(ansiToUtf8(c));
  emit(header, false);
  std::vector<std::string> rule;
  for (size_t i = 0; i < n; ++i)
    rule.push_back(std::string(widths[i], '-'));
  emit(rule, true);
  for (const auto& line : texts)
    emit(line, false);
  out << "(" << result.rows.size() << (result.rows.size() == 1 ? " record)" : " records)") << '\n';
}

void writeCsv(std::ostream& out, const ResultTable& result) {
  auto field = [](const std::string& utf8) {
    if (utf8.find_first_of(",\"\r\n") == std::string::npos)
      return utf8;
    std::string quoted = "\"";
    for (char c : utf8) {
      if (c == '"')
        quoted += '"';
      quoted += c;
    }
    return quoted + "\"";
  };
  for (size_t i = 0; i < result.columns.size(); ++i)
    out << (i ? "," : "") << field(ansiToUtf8(result.columns[i]));
  out << "\r\n";
  for (const auto& row : result.rows) {
    for (size_t i = 0; i < row.size(); ++i)
      out << (i ? "," : "")
          << (row[i].kind == Cell::Kind::Null ? "" : field(ansiToUtf8(row[i].text)));
    out << "\r\n";
  }
}

std::string jsonQuote(const std::string& utf8) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : utf8) {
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
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

void writeJson(std::ostream& out, const ResultTable& result) {
  out << "[";
  for (size_t r = 0; r < result.rows.size(); ++r) {
    out << (r ? ",\n  {" : "\n  {");
    const auto& row = result.rows[r];
    for (size_t i = 0; i < result.columns.size() && i < row.size(); ++i) {
      out << (i ? ", " : "") << jsonQuote(ansiToUtf8(result.columns[i])) << ": ";
      const Cell& cell = row[i];
      if (cell.kind == Cell::Kind::Null || (isNumeric(cell) && cell.text.empty()))
        out << "null";
      else if (isNumeric(cell))
        out << cell.text;
      else
        out << jsonQuote(ansiToUtf8(cell.text));
    }
    out << "}";
  }
  out << (result.rows.empty() ? "]\n" : "\n]\n");
}

void writeResult(std::ostream& out, const ResultTable& result, OutputFormat format) {
  switch (format) {
    case OutputFormat::Table:
      writeTable(out, result);
      break;
    case OutputFormat::Csv:
      writeCsv(out, result);
      break;
    case OutputFormat::Json:
      writeJson(out, result);
      break;
  }
}

}  // namespace xo::runner
