// The case files of the stand-in's data-driven tests: one case a block,
//
//   statement text, one or more lines
//   ----
//   what the statement gives, zero or more lines
//   ====
//
// with blank lines and lines starting with '#' between the cases passed over. A file may give
// its cases more sections, each after a "----" (a script, the query that shows what it did, and
// the rows): `sections` holds them all, `statement` the first and `expected` the last. A test
// may name a
// directive (such as "connect "): a line between cases that starts with it sets the setting of
// the cases that follow to the rest of the line.
#pragma once

#include <string>
#include <vector>

namespace xo::test {

struct CaseBlock {
  int line = 0;         // the line of the file the statement starts on
  std::string setting;  // the last directive's text before the case, or the initial one
  std::string statement;
  std::string expected;
  std::vector<std::string> sections;  // every section, the statement's first
};

// The cases of a file in their order; none when the file cannot be read. A carriage return at
// the end of a line is dropped.
std::vector<CaseBlock> readCaseFile(const std::string& path, const std::string& directive = "",
                                    const std::string& initialSetting = "");

}  // namespace xo::test
