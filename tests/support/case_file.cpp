// Reads the case files of the data-driven tests; see case_file.h.
#include "case_file.h"

#include <fstream>

namespace xo::test {
namespace {

void appendLine(std::string& to, const std::string& line) {
  // The newline goes between lines, not after the last: "a" and "b" give "a\nb".
  if (!to.empty())
    to += "\n";
  to += line;
}

}  // namespace

std::vector<CaseBlock> readCaseFile(const std::string& path, const std::string& directive,
                                    const std::string& initialSetting) {
  enum class State { Between, InCase };
  std::ifstream in(path);
  std::vector<CaseBlock> cases;
  std::string line;
  std::string setting = initialSetting;
  CaseBlock current;
  State state = State::Between;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Dropped before any comparison, so that "----\r" still counts as a separator.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (state == State::Between) {
      if (line.empty() || line[0] == '#')
        continue;
      // An empty directive would be a prefix of every line, hence the first test. With "connect "
      // the line "connect a/b" makes the setting "a/b".
      if (!directive.empty() && line.rfind(directive, 0) == 0) {
        setting = line.substr(directive.size());
        continue;
      }
      // This line opens the case and is then handled below as its first line; from here to "===="
      // blank lines and '#' lines are text.
      current = CaseBlock{};
      current.line = number;
      current.setting = setting;
      current.sections.emplace_back();
      state = State::InCase;
    }
    if (line == "----") {
      current.sections.emplace_back();
    } else if (line == "====") {
      current.statement = current.sections.front();
      // A case without "----" has one section, its statement, and expects "".
      current.expected = current.sections.size() > 1 ? current.sections.back() : std::string();
      cases.push_back(current);
      state = State::Between;
    } else {
      appendLine(current.sections.back(), line);
    }
  }
  return cases;
}

}  // namespace xo::test
