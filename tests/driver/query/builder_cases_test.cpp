// Runs the builder cases of cases/*.txt: each block is a request (tables with their chosen
// fields, links, conditions, sort order, overrides) and what the build must give in the
// compact form (the statement, or a result code) and in the display form (the SQLQuery
// texts). The format is in cases/README.txt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "builder_fixture.h"
#include "driver_resources.h"

namespace xo {
namespace {

namespace fs = std::filesystem;

// What one block demands of the build. The result code is compared in both forms and defaults to
// ResultOk, so a block without a result line expects success. The compact text is compared only if
// hasCompact is set, since an empty string alone could not tell "not given" from "expected empty".
// An empty message means that the error text is not checked.
struct Expectations {
  bool hasCompact = false;
  std::string compact;
  int32_t result = ResultOk;
  std::string message;
  std::map<std::string, std::vector<std::string>> display;  // field -> lines, or {"(null)"}
  std::map<int, std::string> aliases;                       // table number -> tableName after
};

struct Case {
  std::string file;
  int line = 0;
  std::string name;
  std::vector<std::string> request;  // the request lines, parsed per run
  Expectations expect;
};

// Strips blanks and carriage returns only, so a trailing tab stays part of the text.
std::string trimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
    text.pop_back();
  return text;
}

// Reads the case files line by line with two pieces of state: current, the case being filled, and
// block, the list that takes the lines of an open expectation. A line starting with "===" opens a
// case and one starting with "---" an expectation; other lines go to the open block or, if there
// is none, to the request.
std::vector<Case> loadCases() {
  std::vector<Case> cases;
  const char* source = std::getenv("XO_SOURCE_DIR");
  fs::path folder = fs::path(source != nullptr ? source : XO_DEFAULT_SOURCE_DIR) / "tests" /
                    "driver" / "query" / "cases";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".txt" && entry.path().filename() != "README.txt")
      files.push_back(entry.path());
  }
  // Directory iteration has no fixed order, so sorting makes the cases run in the same order
  // everywhere.
  std::sort(files.begin(), files.end());
  for (const fs::path& path : files) {
    std::ifstream in(path);
    std::string line;
    int number = 0;
    Case* current = nullptr;
    std::vector<std::string>* block = nullptr;  // lines of the expectation being read
    std::string blockKind;
    // Closes the open block, if there is one. Compact lines are joined without a separator, so a
    // long statement can be split anywhere in the file: "SELECT A" and " FROM T" give "SELECT A
    // FROM T". Display lines already went straight into the expectation and need no further step.
    auto finishBlock = [&] {
      if (current == nullptr || block == nullptr)
        return;
      if (blockKind == "compact") {
        std::string joined;
        for (const std::string& l : *block)
          joined += l;
        current->expect.compact = joined;
        current->expect.hasCompact = true;
      }
      block = nullptr;
    };
    std::vector<std::string> compactLines;
    while (std::getline(in, line)) {
      ++number;
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      if (line.rfind("===", 0) == 0) {
        // Must come before the push_back, which can move the cases and leave current dangling;
        // current is set again right after it.
        finishBlock();
        cases.push_back(Case{path.filename().string(), number, trimRight(line.substr(4)), {}, {}});
        current = &cases.back();
        continue;
      }
      if (current == nullptr)
        continue;  // the file's heading comments
      if (line.rfind("---", 0) == 0) {
        finishBlock();
        std::istringstream words(line.substr(3));
        std::string kind;
        words >> kind;
        if (kind == "compact") {
          compactLines.clear();
          block = &compactLines;
          blockKind = "compact";
        } else if (kind == "display") {
          std::string field;
          words >> field;
          // The lookup creates the entry, so a display marker with no lines below it still demands
          // an empty text.
          block = &current->expect.display[field];
          blockKind = "display";
        } else if (kind == "result") {
          words >> current->expect.result;
        } else if (kind == "message") {
          std::getline(words >> std::ws, current->expect.message);
        } else if (kind == "alias") {
          int table = 0;
          std::string alias;
          words >> table;
          std::getline(words >> std::ws, alias);
          current->expect.aliases[table] = alias;
        } else {
          ADD_FAILURE() << path << ":" << number << ": unknown expectation " << kind;
        }
        continue;
      }
      if (block != nullptr) {
        // An empty line ends the block, and what follows counts as request lines again. An
        // expected empty line is therefore written as a lone "|", which is reduced to an empty
        // string below.
        if (line.empty()) {
          finishBlock();
        } else {
          // A closing "|" keeps the blanks before it visible.
          if (line.back() == '|')
            line.pop_back();
          block->push_back(line);
        }
        continue;
      }
      // Only request lines reach this test, so "#" starts a comment here but is plain content
      // inside a block.
      if (line.empty() || line[0] == '#')
        continue;
      if (line.back() == '|')
        line.pop_back();
      current->request.push_back(line);
    }
    // The last block of a file may end without an empty line after it.
    finishBlock();
  }
  return cases;
}

// Puts the line break between lines and not after the last: "A" and "B" give "A\r\nB".
std::string joinDisplay(const std::vector<std::string>& lines) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != 0)
      joined += "\r\n";
    joined += lines[i];
  }
  return joined;
}

// Turns a null pointer into the same "(null)" that a case writes for a missing text, so null and
// empty stay distinct.
std::string shown(const char* text) {
  return text != nullptr ? text : "(null)";
}

TEST(BuilderCases, EveryCaseBuildsAsWritten) {
  DriverResources resources;
  std::vector<Case> cases = loadCases();
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + ":" + std::to_string(c.line) + " " + c.name);

    // Compact form.
    {
      RequestFixture request;
      std::string problem = request.parse(c.request);
      // A case that does not parse ends the whole test, while a wrong build result is recorded and
      // the remaining cases still run.
      ASSERT_EQ(problem, "");
      BuiltQuery built;
      char errorText[MessageBufferSize] = "";
      int32_t result = BuildQuery(request.buildRequest(false), built, nullptr, errorText);
      EXPECT_EQ(result, c.expect.result);
      if (result == ResultOk && c.expect.hasCompact) {
        EXPECT_EQ(built.statement.text(), c.expect.compact);
      }
      if (!c.expect.message.empty()) {
        EXPECT_STREQ(errorText, c.expect.message.c_str());
      }
      // Checked whatever the result code was, so a case can also state the table names left by a
      // failed build.
      for (const auto& [table, alias] : c.expect.aliases) {
        EXPECT_EQ(request.tableName(table), alias) << "table " << table;
      }
    }

    // Display form.
    if (!c.expect.display.empty()) {
      // The display form gets a fresh fixture because the first build may have changed the host
      // texts in place.
      RequestFixture request;
      ASSERT_EQ(request.parse(c.request), "");
      BuiltQuery built;
      SQLQuery query;
      std::memset(&query, 0, sizeof query);
      char errorText[MessageBufferSize] = "";
      int32_t result = BuildQuery(request.buildRequest(true), built, &query, errorText);
      EXPECT_EQ(result, c.expect.result);
      if (result == ResultOk) {
        const std::map<std::string, const char*> fields = {
            {"selectKeyword", static_cast<const char*>(query.selectKeyword)},
            {"selectList", static_cast<const char*>(query.selectList)},
            {"fromKeyword", static_cast<const char*>(query.fromKeyword)},
            {"fromList", static_cast<const char*>(query.fromList)},
            {"whereKeyword", static_cast<const char*>(query.whereKeyword)},
            {"whereText", static_cast<const char*>(query.whereText)},
            {"orderByKeyword", static_cast<const char*>(query.orderByKeyword)},
            {"orderByList", static_cast<const char*>(query.orderByList)}};
        // Only the fields named in the case are compared; the others may hold anything.
        for (const auto& [field, lines] : c.expect.display) {
          auto found = fields.find(field);
          ASSERT_NE(found, fields.end()) << "unknown display field " << field;
          EXPECT_EQ(shown(found->second), joinDisplay(lines)) << field;
        }
        EXPECT_EQ(query.reserved8, 0);
      }
      releaseQueryTexts(&query);
    }
  }
}

}  // namespace
}  // namespace xo
