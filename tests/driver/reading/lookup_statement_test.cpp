// The lookup statement made from a stored statement, and which key value types fit which
// key fields.
#include <gtest/gtest.h>

#include <string>

#include "interface/driver_api.h"
#include "reading/lookup.h"

namespace xo {
namespace {

// Checks how BuildLookupStatement adds a key condition to a stored SELECT, and which pairs of
// types keyTypeFits accepts. The condition opens with WHERE, or with AND when the outer statement
// already has a WHERE, and goes in front of an outer ORDER BY. Both the column and the value are
// inserted as given, so a text value must arrive already quoted.
TEST(LookupStatementTest, ConditionJoinsTheWherePartBeforeAnySortOrder) {
  struct {
    const char* stored;
    // The whole resulting text, including the single space before the added WHERE or AND; an empty
    // stored statement therefore gives a text that starts with a space.
    const char* expected;
  } cases[] = {
      {"SELECT EMP.\"ENAME\" FROM \"SCOTT\".\"EMP\" EMP",
       "SELECT EMP.\"ENAME\" FROM \"SCOTT\".\"EMP\" EMP WHERE EMP.DEPTNO = 10"},
      {"SELECT E.\"X\" FROM \"S\".\"E\" E WHERE E.\"Y\" = 1",
       "SELECT E.\"X\" FROM \"S\".\"E\" E WHERE E.\"Y\" = 1 AND EMP.DEPTNO = 10"},
      {"SELECT E.\"X\" FROM \"S\".\"E\" E ORDER BY E.\"X\" ASC",
       "SELECT E.\"X\" FROM \"S\".\"E\" E WHERE EMP.DEPTNO = 10 ORDER BY E.\"X\" ASC"},
      {"SELECT E.\"X\" FROM \"S\".\"E\" E WHERE E.\"Y\" = 1 ORDER BY E.\"X\" DESC",
       "SELECT E.\"X\" FROM \"S\".\"E\" E WHERE E.\"Y\" = 1 AND EMP.DEPTNO = 10 ORDER BY E.\"X\" "
       "DESC"},
      // Keywords inside literals, quoted names and sub-queries are not the statement's own.
      {"SELECT E.\"X\" FROM \"S\".\"E\" E WHERE E.\"Y\" = ' ORDER BY it'",
       "SELECT E.\"X\" FROM \"S\".\"E\" E WHERE E.\"Y\" = ' ORDER BY it' AND EMP.DEPTNO = 10"},
      {"SELECT E.\" WHERE \" FROM \"S\".\"E\" E",
       "SELECT E.\" WHERE \" FROM \"S\".\"E\" E WHERE EMP.DEPTNO = 10"},
      {"SELECT V.\"X\" FROM (SELECT X FROM T WHERE X > 1 ORDER BY X) V",
       "SELECT V.\"X\" FROM (SELECT X FROM T WHERE X > 1 ORDER BY X) V WHERE EMP.DEPTNO = 10"},
      {"SELECT WHEREHOUSE.\"X\" FROM \"S\".\"WHEREHOUSE\" WHEREHOUSE",
       "SELECT WHEREHOUSE.\"X\" FROM \"S\".\"WHEREHOUSE\" WHEREHOUSE WHERE EMP.DEPTNO = 10"},
      {"SELECT E.\"X\" FROM \"S\".\"E\" E WHERE E.\"N\" = 'it''s' ORDER BY E.\"X\" ASC",
       "SELECT E.\"X\" FROM \"S\".\"E\" E WHERE E.\"N\" = 'it''s' AND EMP.DEPTNO = 10 ORDER BY "
       "E.\"X\" ASC"},
      {"", " WHERE EMP.DEPTNO = 10"},
  };
  for (const auto& c : cases) {
    // A new block for each case, so no result can be left over from the one before.
    UniqueBlock<char> statement;
    // A failure ends the test here, before the block is read.
    ASSERT_TRUE(BuildLookupStatement(c.stored, "EMP.DEPTNO", "10", statement));
    EXPECT_EQ(std::string(statement.get()), c.expected) << c.stored;
  }
  // A long statement is not cut.
  std::string stored =
      "SELECT E.\"X\" FROM \"S\".\"E\" E WHERE E.\"N\" IN (" + std::string(3000, '1') + ")";
  UniqueBlock<char> statement;
  ASSERT_TRUE(BuildLookupStatement(stored.c_str(), "E.K", "'x'", statement));
  // Built from the stored text itself, so a cut anywhere in the 3000 digits would show.
  EXPECT_EQ(std::string(statement.get()), stored + " AND E.K = 'x'");
}

// Value type 2 fits the integer and number fields and the field codes 0 and 7, type 12 fits both
// date fields, and types 1 and 96 fit strings. MemoField takes none of the three value types tried
// with it.
TEST(LookupStatementTest, KeyValueTypes) {
  struct {
    uint16_t fieldType;
    uint16_t valueType;
    bool fits;
  } cases[] = {
      {Int16Field, 2, true},
      {Int32Field, 2, true},
      {NumberField, 2, true},
      {0, 2, true},
      {7, 2, true},
      {Int32Field, 12, false},
      {DateField, 12, true},
      {DateTimeField, 12, true},
      {DateField, 2, false},
      {StringField, 1, true},
      {StringField, 96, true},
      {StringField, 2, false},
      {MemoField, 1, false},
      {MemoField, 2, false},
      {MemoField, 12, false},
      {8, 2, false},
      {10, 1, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(keyTypeFits(c.fieldType, c.valueType), c.fits)
        << "field type " << c.fieldType << ", value type " << c.valueType;
}

}  // namespace
}  // namespace xo
