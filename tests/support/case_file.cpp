// Reads the case files of the data-driven tests; see case_file.h.
#include "case_file.h"

#include <fstream>

namespace xo::test {
namespace {

void appendLine(std::string& to, const std::string& line) {
  if (!to.empty())
    to += "\n";
  to += line;
}

}  // namespace

std::vector<CaseBlock> readCaseFile(const std::string& path, const std::string& directive,
                                    const std::string& initialSetting) {
  enum class State { Between, Statement, Expected };
  std::ifstream in(path);
  std::vector<CaseBlock> cases;
  std::string line;
  std::string setting = initialSetting;
  CaseBlock current;
  State state = State::Between;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (state == State::Between) {
      if (line.empty() || line[0] == '#')
        continue;
      if (!directive.empty() && line.rfind(directive, 0) == 0) {
        setting = line.substr(directive.size());
        continue;
      }
      current = CaseBlock{};
      current.line = number;
      current.setting = setting;
      state = State::Statement;
    }
    if (line == "----") {
      state = State::Expected;
    } else if (line == "====") {
      cases.push_back(current);
      state = State::Between;
    } else if (state == State::Statement) {
      appendLine(current.statement, line);
    } else {
      appendLine(current.expected, line);
    }
  }
  return cases;
}

}  // namespace xo::test
