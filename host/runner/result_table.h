/*
 * A result as the runner prints it: named columns and rows of cells, written as an aligned
 * text table, CSV or JSON. Results are gathered whole before anything is written, so a failure
 * part-way leaves nothing on standard output.
 */
#ifndef XO_HOST_RUNNER_RESULT_TABLE_H
#define XO_HOST_RUNNER_RESULT_TABLE_H

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host_values.h"

namespace xo::runner {

enum class OutputFormat { Table, Csv, Json };
std::optional<OutputFormat> parseOutputFormat(const std::string& name);

struct ResultTable {
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> rows;
};

// Texts are the host's ANSI bytes; every writer emits UTF-8.
void writeTable(std::ostream& out, const ResultTable& result);  // aligned, numbers right
void writeCsv(std::ostream& out, const ResultTable& result);    // RFC 4180, null as empty
void writeJson(std::ostream& out, const ResultTable& result);   // array of objects
void writeResult(std::ostream& out, const ResultTable& result, OutputFormat format);

std::string jsonQuote(const std::string& utf8);

}  // namespace xo::runner

#endif
