// The catalogue statements as the server receives them, built from the options record and
// the string table of the built driver module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "catalogue/table_list.h"
#include "fake_session_fixture.h"

namespace {

using xo::CatalogueStatement;

// Compares the SQL text that buildCatalogueStatement writes into a caller's buffer with the wanted
// text, character for character. kinds() makes an options record, each case adds whether
// procedures are available and which statement to build, and the first test checks the answer
// against the string at the same index in a second array. The other test fills both pattern fields
// with quotes, the input that grows most when quoted.
struct StatementCase {
  const char* label;
  CatalogueStatement which;
  FetchOptions options;
  bool proceduresAvailable;
  const char* expected;
};

// The record is zeroed first, so a field not set here is 0. The patterns are copied with strcpy
// and have to fit their fields with a terminator.
FetchOptions kinds(int16_t tables, int16_t views, int16_t system, int16_t synonyms,
                   int16_t procedures, const char* name = "", const char* creator = "") {
  FetchOptions o{};
  o.tables = tables;
  o.views = views;
  o.systemTables = system;
  o.synonyms = synonyms;
  o.procedures = procedures;
  std::strcpy(o.tableNamePattern, name);
  std::strcpy(o.creatorPattern, creator);
  return o;
}

// Ends in a space while each clause begins with one, which is why the expected texts have two
// spaces after WHERE.
constexpr const char* List = "SELECT object_name, owner, object_type FROM sys.all_objects WHERE ";
constexpr const char* Count = "SELECT COUNT(*) FROM sys.all_objects WHERE ";
// The doubled percent signs are part of the statement itself: the comparison is with the finished
// text, and LIKE matches 'SYS%%' as it does 'SYS%'.
constexpr const char* NotSys =
    " AND (owner NOT LIKE 'SYS%%' AND object_type = 'TABLE' OR object_type <> 'TABLE') ";
constexpr const char* OnlySys =
    " AND (owner LIKE 'SYS%%' AND object_type = 'TABLE' OR object_type <> 'TABLE') ";

class CatalogueStatementTest : public xo::fake::FakeSessionTest {};

TEST_F(CatalogueStatementTest, StatementsFollowTheOptions) {
  const StatementCase cases[] = {
      {"tables and views", CatalogueStatement::Listing, kinds(1, 1, 0, 0, 0), true,
       "SELECT object_name, owner, object_type FROM sys.all_objects WHERE  object_type IN "
       "('TABLE','VIEW') AND (owner NOT LIKE 'SYS%%' AND object_type = 'TABLE' OR object_type "
       "<> 'TABLE') "},
      {"views only", CatalogueStatement::Listing, kinds(0, 1, 0, 0, 0), true, nullptr},
      {"system tables only", CatalogueStatement::Listing, kinds(0, 0, 1, 0, 0), true, nullptr},
      {"both kinds of table", CatalogueStatement::Listing, kinds(1, 0, 1, 1, 0), true, nullptr},
      {"everything with patterns", CatalogueStatement::Listing,
       kinds(1, 1, 0, 1, 1, "O'BRIEN%", "SC_TT"), true, nullptr},
      {"procedures not available", CatalogueStatement::Listing, kinds(0, 1, 0, 0, 1), false,
       nullptr},
      {"count leaves procedures out", CatalogueStatement::Count, kinds(0, 1, 0, 0, 1, "E%"), true,
       nullptr},
  };
  // Runs parallel to cases, so a new case needs its text at the same place here. With both tables
  // and systemTables set neither owner clause is added, nor is one when no table kind is asked
  // for.
  const std::string expected[] = {
      cases[0].expected,
      std::string(List) + " object_type IN ('VIEW')",
      std::string(List) + " object_type IN ('TABLE')" + OnlySys,
      std::string(List) + " object_type IN ('TABLE','SYNONYM')",
      std::string(List) + " owner LIKE 'SC_TT' AND  object_name LIKE 'O''BRIEN%' AND " +
          " object_type IN ('TABLE','VIEW','SYNONYM','PROCEDURE', 'PACKAGE')" + NotSys,
      std::string(List) + " object_type IN ('VIEW')",
      std::string(Count) + " object_name LIKE 'E%' AND  object_type IN ('VIEW')",
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const StatementCase& c = cases[i];
    char statement[xo::CatalogueStatementSize];
    ASSERT_TRUE(xo::buildCatalogueStatement(c.which, c.options, c.proceduresAvailable, statement,
                                            sizeof statement));
    EXPECT_EQ(std::string(statement), expected[i]) << c.label;
  }
}

// Patterns as long as the record allows, made of quotes, still fit and stay quoted.
TEST_F(CatalogueStatementTest, LongestPatternsOfQuotesFit) {
  FetchOptions o = kinds(1, 1, 1, 1, 1);
  // One byte short of the creator's 129, so the zero left by kinds() still ends this pattern.
  std::memset(o.tableNamePattern, '\'', 128);
  std::memset(o.creatorPattern, '\'', 129);  // no terminator inside the field
  char statement[xo::CatalogueStatementSize];
  ASSERT_TRUE(xo::buildCatalogueStatement(CatalogueStatement::Listing, o, true, statement,
                                          sizeof statement));
  std::string text = statement;
  // Each quote is doubled: 129 become 258 here, and 128 become 256 in the object name.
  EXPECT_NE(text.find(" owner LIKE '" + std::string(258, '\'') + "' AND "), std::string::npos);
  EXPECT_NE(text.find(" object_name LIKE '" + std::string(256, '\'') + "' AND "),
            std::string::npos);
}

}  // namespace
