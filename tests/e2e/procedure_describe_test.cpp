// Describing stored procedures through the loaded module against the stand-in: the arguments
// from odessp, the prompt the scripted user fills, the run that opens the cursor variable,
// the result set's columns, the host's copies of the parameters, and the failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "describe_fixture.h"
#include "ociw32_faults.h"
#include "resources/resource_ids.h"
#include "scripted_user.h"

namespace {

using xo::e2e::DescribeFixture;
using xo::e2e::Description;
using xo::e2e::Field;
using xo::test::ScriptedUser;

// Describes stored procedures through the driver, against one database that the whole suite
// shares. A test opens a handle for SCOTT.Proc(name), queues the user's answers to the parameter
// dialog and then calls describe, which shows the dialog, runs the procedure and reads the columns
// of the cursor it opened. The script has to be queued first because the dialog runs inside
// describe. Afterwards parametersOf fetches the host's copy of the parameters, which shows what
// the dialog left in the handle. The last tests cover procedures that cannot be described and
// server calls made to fail.
constexpr const char* Prompt = "Stored Procedure Input Parameters";
// Expected for procedures that exist but have no cursor argument, here NO_ARGS and NO_CURSOR.
constexpr const char* NoPermission = "You do not permission to view the selected object.";

// The account has to exist before SCOTT can own the objects in AsScott, so the two scripts are
// separate.
const char* AsSystem = R"(
CREATE USER SCOTT IDENTIFIED BY tiger;
GRANT CONNECT, RESOURCE TO SCOTT;
)";

// SCOTT's stored code, beside his classic tables.
const char* AsScott = R"(
CREATE OR REPLACE PACKAGE EMP_PKG AS
  TYPE EMP_CUR IS REF CURSOR;
  TYPE EMP_REC IS RECORD (EMPNO NUMBER, ENAME VARCHAR2(10));
  PROCEDURE OPEN_EMPS(C IN OUT EMP_CUR, N NUMBER, S VARCHAR2, D DATE, I INTEGER);
  PROCEDURE TAKES_RECORD(C IN OUT EMP_CUR, R IN EMP_REC);
  PROCEDURE TWO_CURSORS(C1 IN OUT EMP_CUR, C2 IN OUT EMP_CUR);
  PROCEDURE A_PROCEDURE_NAME_OF_30_CHARS_X(C IN OUT EMP_CUR, AN_ARGUMENT_NAME_OF_30_CHARS_Y
    VARCHAR2, K CHAR);
  PROCEDURE NO_CURSOR(N NUMBER);
END EMP_PKG;
/
CREATE OR REPLACE PACKAGE BODY EMP_PKG AS
  PROCEDURE OPEN_EMPS(C IN OUT EMP_CUR, N NUMBER, S VARCHAR2, D DATE, I INTEGER) IS
  BEGIN
    OPEN C FOR SELECT EMPNO, ENAME, SAL, HIREDATE FROM EMP
      WHERE DEPTNO = N AND ENAME <> S AND HIREDATE >= D AND EMPNO > I ORDER BY EMPNO;
  END OPEN_EMPS;
  PROCEDURE TAKES_RECORD(C IN OUT EMP_CUR, R IN EMP_REC) IS
  BEGIN
    OPEN C FOR SELECT ENAME FROM EMP;
  END TAKES_RECORD;
  PROCEDURE TWO_CURSORS(C1 IN OUT EMP_CUR, C2 IN OUT EMP_CUR) IS
  BEGIN
    OPEN C1 FOR SELECT ENAME FROM EMP;
  END TWO_CURSORS;
  PROCEDURE A_PROCEDURE_NAME_OF_30_CHARS_X(C IN OUT EMP_CUR, AN_ARGUMENT_NAME_OF_30_CHARS_Y
    VARCHAR2, K CHAR) IS
  BEGIN
    OPEN C FOR SELECT ENAME FROM EMP WHERE ENAME = AN_ARGUMENT_NAME_OF_30_CHARS_Y;
  END A_PROCEDURE_NAME_OF_30_CHARS_X;
  PROCEDURE NO_CURSOR(N NUMBER) IS
  BEGIN
    NULL;
  END NO_CURSOR;
END EMP_PKG;
/
CREATE OR REPLACE PROCEDURE LIST_DEPTS(C IN OUT EMP_PKG.EMP_CUR, MINNO NUMBER) IS
BEGIN
  OPEN C FOR SELECT DEPTNO, DNAME FROM DEPT WHERE DEPTNO >= MINNO ORDER BY DEPTNO;
END;
/
CREATE OR REPLACE PROCEDURE NO_ARGS IS
BEGIN
  NULL;
END;
/
)";

// The values a user types, by line of the prompt.
using Typed = std::vector<std::pair<int, std::string>>;

// Queues three steps for each pair: select the line, type the value, click Update, since typed
// text reaches the line only through Update. Lines count from 0 and the cursor argument has a line
// too, so {1, "20"} sets N in OPEN_EMPS, not C. OK is not queued here; the caller decides how the
// dialog ends.
void fill(xo::test::DialogScript& script, const Typed& typed) {
  for (const auto& [line, value] : typed) {
    script.select(IDC_PARAMS_LIST, line).type(IDC_PARAMS_VALUE, value).click(IDC_PARAMS_UPDATE);
  }
}

// Holds copies, so it stays valid after the driver's list has been freed.
struct Parameter {
  std::string name;
  // Codes met in these tests: -7 cursor, 0 record, 1 CHAR, 2 NUMBER, 4 INTEGER, 11 DATE, 12
  // VARCHAR2.
  int16_t typeCode;
  std::string text;  // a text value; for INTEGER its decimal; "" without a value
};

class ProcedureDescribeTest : public DescribeFixture {
 protected:
  // The database is built once for all tests of the suite, so a test that changed rows would
  // affect the ones after it.
  static void SetUpTestSuite() { createDatabase(AsSystem, AsScott, true); }
  static void TearDownTestSuite() { dropDatabase(); }

  // The host's copy of the handle's parameters, read and released.
  std::vector<Parameter> parametersOf(DataFileHandle* handle) {
    // If the fetch fails and leaves this null, the result is an empty vector and nothing is freed.
    ParamList* list = nullptr;
    EXPECT_EQ(api().SQLFetchTableParamInfo(handle, &list, nullptr), ResultOk);
    std::vector<Parameter> out;
    if (list == nullptr)
      return out;
    ProcParameter** items = list->items;
    for (uint32_t i = 0; i < list->count; ++i) {
      const ProcParameter& p = *items[i];
      Parameter read{static_cast<const char*>(p.name), p.typeCode, ""};
      const void* value = p.value;
      if (value != nullptr && p.typeCode == 4) {
        int32_t integer;
        // The value is raw bytes, so it is copied into an integer instead of being read through a
        // cast pointer.
        std::memcpy(&integer, value, sizeof integer);
        read.text = std::to_string(integer);
      } else if (value != nullptr && (p.typeCode == 1 || p.typeCode == 2 || p.typeCode == 12)) {
        // CHAR, NUMBER and VARCHAR2 values are all text that ends with a null; a NUMBER is not
        // converted to binary.
        read.text = static_cast<const char*>(value);
      } else if (value != nullptr) {
        // Cursor and date values are binary, so the marker records only that a value is there.
        read.text = "<value>";
      }
      out.push_back(read);
    }
    // Takes the address of the pointer because the call also resets it to null. Names and values
    // were copied above, so nothing in the result points into the freed list.
    EXPECT_EQ(api().SQLFreeTableParamInfo(&list, nullptr), ResultOk);
    EXPECT_EQ(list, nullptr);
    return out;
  }
};

std::vector<std::string> namesOf(const Description& d) {
  std::vector<std::string> names;
  for (const Field& f : d.fields)
    names.push_back(f.name);
  return names;
}

TEST_F(ProcedureDescribeTest, PromptsForTheArgumentsAndDescribesTheResultSet) {
  DataFileHandle* handle = open("SCOTT.Proc(EMP_PKG.OPEN_EMPS)", StoredProcedure);
  ScriptedUser user;
  // A line is the name, a tab and the value. Before any typing a NUMBER shows 0.0, an INTEGER 0, a
  // DATE its expected format, and the cursor and VARCHAR2 nothing.
  auto& script = user.onDialog(Prompt).expectItems(
      IDC_PARAMS_LIST, {"C\t", "N\t0.0", "S\t", "D\tyyyy-mm-dd hh:mm:ss.fff", "I\t0"});
  // The quote in O'Brien would end an SQL literal early, so this value also checks that the text
  // reaches the procedure unharmed.
  fill(script, {{1, "20"}, {2, "O'Brien"}, {3, "1981-01-01 00:00:00.000"}, {4, "7000"}});
  script.ok();
  Description d = describe(handle);
  ASSERT_EQ(d.result, ResultOk) << d.errorText;
  EXPECT_TRUE(user.clean()) << user.report();
  EXPECT_EQ(d.kind, StoredProcedure);
  // The table name is the procedure's name without its package.
  EXPECT_EQ(d.tableName, "OPEN_EMPS");
  EXPECT_EQ(namesOf(d), (std::vector<std::string>{"EMPNO", "ENAME", "SAL", "HIREDATE"}));
  ASSERT_EQ(d.fields.size(), 4u);
  EXPECT_EQ(d.fields[0].fieldType, Int32Field);
  EXPECT_EQ(d.fields[1].fieldType, StringField);
  // ENAME holds ten characters, and one more is needed for the terminating null.
  EXPECT_EQ(d.fields[1].fieldLength, 11);
  EXPECT_EQ(d.fields[2].fieldType, NumberField);
  EXPECT_EQ(d.fields[2].decimals, 2);
  EXPECT_EQ(d.fields[3].fieldType, DateField);
  // Fields lie in the record without gaps, so the fourth starts where the sizes of the first three
  // add up to.
  EXPECT_EQ(d.fields[3].offset, d.fields[0].size + d.fields[1].size + d.fields[2].size);

  const std::vector<Parameter> parameters = parametersOf(handle);
  // Must stop the test on a wrong count, because the loop below indexes the five expected rows
  // with the same i.
  ASSERT_EQ(parameters.size(), 5u);
  const struct {
    const char* name;
    int16_t typeCode;
    const char* text;
  } expected[] = {{"C", -7, "<value>"},
                  {"N", 2, "20"},
                  {"S", 12, "O'Brien"},
                  {"D", 11, "<value>"},
                  {"I", 4, "7000"}};
  for (size_t i = 0; i < parameters.size(); ++i) {
    EXPECT_EQ(parameters[i].name, expected[i].name);
    EXPECT_EQ(parameters[i].typeCode, expected[i].typeCode) << expected[i].name;
    EXPECT_EQ(parameters[i].text, expected[i].text) << expected[i].name;
  }

  // A procedure's result offers no index.
  DataFileIndexInfo* indexInfo = nullptr;
  // The call succeeds and allocates an info object even without indexes, so it still has to be
  // freed.
  ASSERT_EQ(api().SQLFetchDataFileIndexInfo(handle, nullptr, &indexInfo, nullptr), ResultOk);
  ASSERT_NE(indexInfo, nullptr);
  EXPECT_EQ(indexInfo->entryCount, 0);
  EXPECT_EQ(static_cast<void*>(indexInfo->entries), nullptr);
  api().SQLFreeDataFileIndexInfo(&indexInfo, nullptr);
}

TEST_F(ProcedureDescribeTest, DescribingAgainStartsFromTheProceduresArguments) {
  DataFileHandle* handle = open("SCOTT.Proc(LIST_DEPTS)", StoredProcedure);
  ScriptedUser user;
  // Both rounds use the same handle. The second prompt must show 0.0 for MINNO again, not the 15
  // typed in the first round, and the parameter count must stay 2 and not grow to 4.
  for (int round = 0; round < 2; ++round) {
    auto& script = user.onDialog(Prompt).expectItems(IDC_PARAMS_LIST, {"C\t", "MINNO\t0.0"});
    fill(script, {{1, "15"}});
    script.ok();
    Description d = describe(handle);
    ASSERT_EQ(d.result, ResultOk) << d.errorText;
    EXPECT_EQ(d.tableName, "LIST_DEPTS");
    EXPECT_EQ(namesOf(d), (std::vector<std::string>{"DEPTNO", "DNAME"}));
    EXPECT_EQ(parametersOf(handle).size(), 2u);
  }
  EXPECT_TRUE(user.clean()) << user.report();
}

TEST_F(ProcedureDescribeTest, NamesOfThirtyCharactersAreKeptWhole) {
  DataFileHandle* handle =
      open("SCOTT.Proc(EMP_PKG.A_PROCEDURE_NAME_OF_30_CHARS_X)", StoredProcedure);
  ScriptedUser user;
  // The list shows only the first 25 characters of a name, so AN_ARGUMENT_NAME_OF_30_CHARS_Y loses
  // its last five here. The parameter copy checked below keeps all 30.
  auto& script = user.onDialog(Prompt).expectItems(IDC_PARAMS_LIST,
                                                   {"C\t", "AN_ARGUMENT_NAME_OF_30_CH\t", "K\t"});
  fill(script, {{1, "SCOTT"}, {2, "Y"}});
  script.ok();
  Description d = describe(handle);
  ASSERT_EQ(d.result, ResultOk) << d.errorText;
  EXPECT_TRUE(user.clean()) << user.report();
  EXPECT_EQ(d.tableName, "A_PROCEDURE_NAME_OF_30_CHARS_X");
  const std::vector<Parameter> parameters = parametersOf(handle);
  ASSERT_EQ(parameters.size(), 3u);
  EXPECT_EQ(parameters[1].name, "AN_ARGUMENT_NAME_OF_30_CHARS_Y");
  EXPECT_EQ(parameters[2].name, "K");
  EXPECT_EQ(parameters[2].typeCode, 1);
}

// OK converts N before it stops at the empty VARCHAR; Cancel then leaves no value behind.
TEST_F(ProcedureDescribeTest, CancelEndsTheDescriptionAndKeepsNoValue) {
  DataFileHandle* handle = open("SCOTT.Proc(EMP_PKG.OPEN_EMPS)", StoredProcedure);
  ScriptedUser user;
  user.answerMessageBox("Quillon Reports", IDOK);
  auto& script = user.onDialog(Prompt);
  fill(script, {{1, "20"}});
  // The refused OK moves the selection to the line that lacks a value, index 2, which is S.
  script.ok().expectSelection(IDC_PARAMS_LIST, 2).cancel();
  Description d = describe(handle);
  EXPECT_TRUE(user.clean()) << user.report();
  EXPECT_EQ(d.result, ResultCancelled);
  EXPECT_FALSE(d.hasRecord);
  EXPECT_EQ(d.errorText, "");
  ASSERT_EQ(user.messageBoxes().size(), 1u);
  // The message counts from 1 and includes the cursor: C is 1, N is 2, S is 3.
  EXPECT_EQ(user.messageBoxes()[0].text, "Parameter Number 3 is invalid.");
  const std::vector<Parameter> parameters = parametersOf(handle);
  // Cancel discards the values but not the arguments, so all five are still listed, N without its
  // 20.
  ASSERT_EQ(parameters.size(), 5u);
  for (const Parameter& p : parameters)
    EXPECT_EQ(p.text, "") << p.name;
}

// Each row: a procedure whose description must fail, and how.
TEST_F(ProcedureDescribeTest, ProceduresThatCannotBeDescribed) {
  // NO_ARGS has nothing to prompt for. NO_CURSOR takes an argument but returns no rows.
  // TWO_CURSORS opens only its first cursor, and just the start of the error is checked. The last
  // name carries further SQL after the closing parenthesis, which must lead to an error and not be
  // run.
  const struct {
    const char* name;
    int32_t result;
    const char* messageStart;  // null: no message checked
  } cases[] = {
      {"SCOTT.Proc(NO_ARGS)", ResultError, NoPermission},
      {"SCOTT.Proc(EMP_PKG.NO_CURSOR)", ResultError, NoPermission},
      {"SCOTT.Proc(EMP_PKG.TWO_CURSORS)", ResultError, "ORA-"},
      {"SCOTT.Proc(NO_SUCH_PROC)", ResultError, "ORA-04043"},
      {"SCOTT.Proc(EMP_PKG.OPEN_EMPS); DELETE FROM EMP; --)", ResultError, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataFileHandle* handle = open(c.name, StoredProcedure);
    ScriptedUser user;
    user.onDialog(Prompt).ok();  // used only by procedures with arguments
    Description d = describe(handle);
    EXPECT_EQ(d.result, c.result);
    EXPECT_FALSE(d.hasRecord);
    if (c.messageStart != nullptr) {
      EXPECT_EQ(d.errorText.substr(0, std::strlen(c.messageStart)), c.messageStart) << d.errorText;
    }
  }
  // Nothing was deleted.
  auto rows = database().query("SCOTT", "tiger", "SELECT COUNT(*) FROM EMP");
  ASSERT_EQ(rows.size(), 1u);
  // EMP has 14 rows; a smaller count would mean that the DELETE inside the last name was executed.
  EXPECT_EQ(rows[0][0].value_or(""), "14");
}

TEST_F(ProcedureDescribeTest, ArgumentsOfOtherTypesCannotBeGivenAValue) {
  DataFileHandle* handle = open("SCOTT.Proc(EMP_PKG.TAKES_RECORD)", StoredProcedure);
  ScriptedUser user;
  user.answerMessageBox("Quillon Reports", IDOK);
  // The record R is one line, although EMP_REC has two fields. No value can be given for it, so
  // each OK is refused with a message box and only Cancel ends the dialog.
  user.onDialog(Prompt).expectItems(IDC_PARAMS_LIST, {"C\t", "R\t"}).ok().ok().cancel();
  Description d = describe(handle);
  EXPECT_EQ(d.result, ResultCancelled);
  EXPECT_TRUE(user.clean()) << user.report();
  const auto boxes = user.messageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Parameter Number 2 is invalid.");
  const std::vector<Parameter> parameters = parametersOf(handle);
  ASSERT_EQ(parameters.size(), 2u) << "the record's fields are not arguments";
  // Type code 0 marks an argument whose type the prompt cannot take a value for.
  EXPECT_EQ(parameters[1].typeCode, 0);
}

// Each row: the call the server fails while LIST_DEPTS (two result columns) is described, and
// what the description answers. A failure of the block reports the block's own error.
TEST_F(ProcedureDescribeTest, ServerFailuresGiveTheirResultAndMessage) {
  // The odescr rows depend on how often the driver calls it. Counting two columns takes three
  // calls, the third finding no further column, so call 4 is the first one of the pass that
  // describes them.
  const struct {
    const char* function;
    unsigned nth;
    int32_t result;
    const char* messageStart;  // "": errorText untouched
  } cases[] = {
      {"odessp", 1, ResultError, "ORA-00942"},
      {"oparse", 1, ResultError, "ORA-00942"},  // the block
      {"obndra", 1, ResultError, "ORA-00942"},
      {"oexec", 1, ResultError, "ORA-00942"},
      {"odescr", 1, ResultError, "ORA-00942"},  // counting the result's columns
      {"odescr", 4, ResultFailed, ""},          // describing them
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " #" + std::to_string(c.nth));
    DataFileHandle* handle = open("SCOTT.Proc(LIST_DEPTS)", StoredProcedure);
    ScriptedUser user;
    // MINNO is accepted with the 0.0 it shows, so OK needs no typing and the run gets as far as
    // the later calls in the table.
    user.onDialog(Prompt).ok();
    ociw32_fault_reset();
    // Armed after open, so the failure strikes during describe. Error 942 comes back as the text
    // ORA-00942.
    ASSERT_EQ(ociw32_fault_fail_call(c.function, c.nth, 942, 0), 0);
    Description d = describe(handle);
    // Cleared before the checks, so that a fault which was never reached cannot hit the next row.
    ociw32_fault_reset();
    EXPECT_EQ(d.result, c.result);
    EXPECT_FALSE(d.hasRecord);
    EXPECT_EQ(d.errorText.substr(0, std::strlen(c.messageStart)), c.messageStart) << d.errorText;
    // With an empty messageStart the prefix comparison above compares nothing and passes for any
    // text, so the untouched buffer is checked separately.
    if (c.messageStart[0] == '\0') {
      EXPECT_EQ(d.errorText, "");
    }
  }
}

}  // namespace
