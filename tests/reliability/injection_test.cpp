// Values that reach the SQL text, end to end against the stand-in: quotes, "--", ";" and
// double quotes in selection values, patterns and the table list's name patterns select
// exactly what the value says, and never a second statement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handle/data_file_handle.h"
#include "oracle/cursor.h"
#include "reliability_fixture.h"

namespace xo::reliability {
namespace {

class InjectionTest : public ReliabilityTest {
 protected:
  // The ENAME values of the rows a condition ENAME = value (or the pattern it holds) selects.
  std::vector<std::string> namesSelectedBy(const std::string& value) {
    HostTable& emp = openEmp();
    std::vector<char> text(value.begin(), value.end());
    text.push_back('\0');
    SelectionRange range{text.data(), 1, text.data(), 1};
    char alias[] = "EMP", field[] = "ENAME";
    SelectionCondition condition{alias, field, StringField, 0, 1, 1, &range};
    Build b;
    b.conditions = {&condition};
    EXPECT_EQ(build(b), ResultOk) << errorText;
    std::vector<std::string> names;
    OraCursor* cursor = emp.handle->cursor;
    while (cursor->fetchNext() == 0) {
      const char* name = nullptr;
      names.push_back(cursor->stringValue(2, &name) ? name : "(null)");
    }
    closeTables();
    return names;
  }
};

TEST_F(InjectionTest, SelectionValuesSelectWhatTheySay) {
  logOn();
  struct Case {
    std::string value;
    std::vector<std::string> names;
  } cases[] = {
      {"x' OR '1'='1", {"x' OR '1'='1"}},
      {"O'BRIEN", {"O'BRIEN"}},
      {"SMITH'; DELETE FROM EMP; --", {}},
      {"SMITH' --", {}},
      {"SMITH\" --", {}},
      {"'", {}},
      {"''", {}},
      // Shaped like the delivered date text, with a quote where a digit belongs.
      {"2024/02/2' 13:45:00.00", {}},
      {"QUILLON_LIKEO'B*", {"O'BRIEN"}},
      {"QUILLON_LIKE*' OR '1'='1", {"x' OR '1'='1"}},
      {"QUILLON_STARTWITHx' OR", {"x' OR '1'='1"}},
      {"QUILLON_STARTWITH'; DELETE FROM EMP; --", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(namesSelectedBy(c.value), c.names);
  }
  auto rows = database.query("SCOTT", "tiger", "SELECT COUNT(*) FROM EMP");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].value_or(""), "5") << "no second statement ran";
}

// Field names go between double quotes; one holding a double quote would end them early and
// the rest of the name would read as SQL, so the build is refused.
TEST_F(InjectionTest, NamesWithADoubleQuoteAreRefused) {
  logOn();
  HostTable& emp = openEmp();
  char value[] = "nobody";
  SelectionRange range{value, 1, value, 1};
  char alias[] = "EMP", field[] = "ENAME\" = 'nobody' OR \"ENAME";
  SelectionCondition condition{alias, field, StringField, 0, 1, 1, &range};
  char sortField[] = "ENAME\" DESC, \"SAL", sortTable[] = "EMP";
  SortEntry entry{sortField, sortTable, 1};
  SortList sort{&entry, 1};
  struct Case {
    const char* what;
    bool withCondition;
    bool withSort;
  } cases[] = {{"selection field", true, false}, {"sort field", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build b;
    if (c.withCondition)
      b.conditions = {&condition};
    if (c.withSort)
      b.sort = &sort;
    EXPECT_EQ(build(b), ResultFailed) << errorText;
    EXPECT_STREQ(errorText, "");
  }
  std::strcpy(emp.texts[1].data(), "EN\"ME");
  Build plain;
  EXPECT_EQ(build(plain), ResultFailed) << "a column name with a double quote";
}

TEST_F(InjectionTest, TableListPatternsSelectWhatTheySay) {
  logOn();
  struct Case {
    const char* creator;
    const char* name;
    uint32_t count;
  } cases[] = {
      {"SCOTT", "EMP", 1},
      {"SCOTT' OR '1'='1", "%", 0},
      {"SCOTT", "EMP' OR '1'='1", 0},
      {"SCOTT", "%'; DROP TABLE EMP; --", 0},
      {"SCOTT\"", "%", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.creator) + " / " + c.name);
    constexpr uint16_t Capacity = 50;
    char* names[Capacity] = {};
    int16_t kinds[Capacity] = {};
    uint32_t count = 0;
    FetchOptions options{};
    options.tables = options.views = options.synonyms = options.procedures = 1;
    std::strcpy(options.creatorPattern, c.creator);
    std::strcpy(options.tableNamePattern, c.name);
    EXPECT_EQ(SQLFetchTableNameListVer19(session, nullptr, names, kinds, Capacity, &count, &options,
                                         errorText),
              ResultOk)
        << errorText;
    EXPECT_EQ(count, c.count);
    SQLFreeTableNameList(names, static_cast<int32_t>(count), nullptr);
  }
  auto rows = database.query("SCOTT", "tiger", "SELECT COUNT(*) FROM EMP");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].value_or(""), "5");
}

}  // namespace
}  // namespace xo::reliability
