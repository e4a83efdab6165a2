// Report definitions: what a good one turns into, and one mistake of each kind with the path
// the runner names.
#include <gtest/gtest.h>

#include "report_definition.h"

namespace xo::runner {
namespace {

// One definition that uses the optional parts together, so that a change in how one part is read
// shows up beside the others. The checks follow the order of the JSON.
TEST(Definition, ReadsEveryPart) {
  DefinitionError error;
  // The delimiter J is needed because the join text "=(+)" holds a closing parenthesis followed by
  // a quote, which would end a plain raw string early.
  auto d = parseDefinition(R"J({
    "title": "t",
    "connection": {"service": "DEMO", "user": "SCOTT", "passwordEnv": "PW"},
    "tables": [{"name": "SCOTT.EMP", "fields": ["ENAME", "HIREDATE"], "dateMode": "datetime"},
               {"name": "SCOTT.DEPT", "extraFields": ["LOC"]}],
    "links": [{"from": ["EMP.DEPTNO"], "to": "DEPT.DEPTNO", "join": "=(+)"}],
    "selection": [
      {"field": "EMP.HIREDATE", "range": {"after": "1981-01-01", "to": "1981-12-31"}},
      {"field": "ENAME", "like": "J*N?S", "exclude": true},
      {"field": "EMP.DEPTNO", "values": [10, {"from": 20, "before": 30}]},
      {"field": "EMP.SAL", "value": 12.5}
    ],
    "sort": ["EMP.ENAME", {"field": "EMP.SAL", "order": "descending"}],
    "countFirst": {"threshold": 100},
    "limit": 5,
    "answers": {"proceed": {"recordCount": "no"}}
  })J",
                           error);
  // An ASSERT, not an EXPECT: the lines below dereference d, so the test must stop here if parsing
  // failed. The parser's own message is printed to say why.
  ASSERT_TRUE(d) << error.text();
  EXPECT_EQ(d->connection->service, "DEMO");
  EXPECT_EQ(d->connection->passwordEnv, "PW");
  ASSERT_EQ(d->tables.size(), 2u);
  // Naming fields turns allFields off. The second table gives just extraFields, which leaves
  // allFields on and adds LOC to it.
  EXPECT_FALSE(d->tables[0].allFields);
  EXPECT_EQ(d->tables[0].fields, (std::vector<std::string>{"ENAME", "HIREDATE"}));
  EXPECT_EQ(d->tables[0].dateMode, 2);
  EXPECT_TRUE(d->tables[1].allFields);
  EXPECT_EQ(d->tables[1].extraFields, std::vector<std::string>{"LOC"});
  // The join may be given as text or as a code; "=(+)" comes out as code 4. In the same link
  // "from" is a list and "to" a single text, yet both end up as lists, and each name is split at
  // its period into table and column.
  EXPECT_EQ(d->links[0].joinType, 4);
  EXPECT_EQ(d->links[0].from[0].table, "EMP");
  EXPECT_EQ(d->links[0].to[0].column, "DEPTNO");

  // The key chooses the kind of bound: "after" excludes its value and "to" includes it, so this
  // range is 1981-01-01 < x <= 1981-12-31. Using at(0) throws on an empty list where an index
  // would read past its end.
  const auto& range = d->selection[0].ranges.at(0);
  EXPECT_FALSE(range.low->inclusive);
  EXPECT_TRUE(range.high->inclusive);
  EXPECT_EQ(range.high->value.text, "1981-12-31");
  const auto& pattern = d->selection[1];
  EXPECT_FALSE(pattern.include);
  // A field written without a table keeps an empty table name here; the parser does not fill one
  // in, although the definition has two tables.
  EXPECT_EQ(pattern.field.table, "");
  // A pattern has no range kind of its own. It travels as the low bound, with a prefix before the
  // unchanged wildcards, and raw marks it so that encodeValue leaves the text as written even
  // where a date is expected.
  EXPECT_EQ(pattern.ranges.at(0).low->value.text, "QUILLON_LIKEJ*N?S");
  EXPECT_TRUE(pattern.ranges.at(0).low->value.raw);
  // One "values" list may mix single values and ranges, and each entry becomes a range in the same
  // order: 10 is held in the low bound of the first, and the second means 20 <= x < 30.
  ASSERT_EQ(d->selection[2].ranges.size(), 2u);
  EXPECT_EQ(d->selection[2].ranges[0].low->value.integer, 10);
  EXPECT_FALSE(d->selection[2].ranges[1].high->inclusive);
  EXPECT_EQ(d->selection[3].ranges[0].low->value.kind, NaturalValue::Kind::Real);

  // A bare field name sorts ascending; the object form is needed to say otherwise.
  EXPECT_TRUE(d->sort[0].ascending);
  EXPECT_FALSE(d->sort[1].ascending);
  EXPECT_EQ(*d->countFirstThreshold, 100);
  EXPECT_EQ(*d->limit, 5u);
  EXPECT_EQ(d->answers.proceedRowCount, false);
}

// Two separate definitions share one error object: a stored procedure with its parameters, then a
// table with a lookup.
TEST(Definition, ProcedureAndLookup) {
  DefinitionError error;
  auto p = parseDefinition(R"J({"tables": ["SCOTT.Proc(EMP_PKG.EMPS_IN_DEPT)"],
                               "parameters": {"dept_no": 30, "since": "1981-01-01"}})J",
                           error);
  ASSERT_TRUE(p) << error.text();
  // The parentheses after the name are what make this entry a procedure instead of a table.
  EXPECT_TRUE(p->tables[0].procedure);
  // Parameter names are stored in capitals, so lookups in the map must use DEPT_NO although the
  // file says dept_no. The path on the next line keeps the file's spelling, so that a later
  // message can point at the text the user wrote.
  EXPECT_EQ(p->answers.parameters.at("DEPT_NO").integer, 30);
  EXPECT_EQ(p->answers.parameterPaths.at("SINCE"), "parameters.since");

  auto l = parseDefinition(R"J({"tables": ["SCOTT.DEPT"],
      "lookup": {"table": {"name": "SCOTT.EMP", "fields": ["ENAME"]}, "key": "DEPTNO",
                 "master": "DEPT.DEPTNO"}})J",
                           error);
  ASSERT_TRUE(l) << error.text();
  // The key is a bare column of the lookup table, while master is split into table and column, as
  // it refers to a table of the main report.
  EXPECT_EQ(l->lookup->key, "DEPTNO");
  EXPECT_EQ(l->lookup->master.table, "DEPT");
}

TEST(Definition, UnicodeTextBecomesTheHostsSingleByteText) {
  DefinitionError error;
  auto d = parseDefinition(
      "{\"tables\": [\"SCOTT.EMP\"], \"selection\": [{\"field\": \"ENAME\", \"value\": "
      "\"M\xc3\xbcller\"}]}",
      error);
  ASSERT_TRUE(d) << error.text();
  // The two UTF-8 bytes C3 BC become the single byte FC. A hex escape takes in all hex digits that
  // follow it, so this literal works because "l" is not one; a name going on with a to f would
  // have to be split.
  EXPECT_EQ(d->selection[0].ranges[0].low->value.text, "M\xfcller");
}

// One faulty definition and where the fault must be reported. The path is compared whole and the
// message by a part, so wording can change around that part without breaking the case.
struct BadCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters and
  // digits.
  const char* name;
  const char* json;
  // Empty when the fault belongs to the document as a whole, as with invalid JSON or a missing
  // "tables".
  const char* path;
  const char* message;  // a part of the message
};

class BadDefinition : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadDefinition, NamesThePlace) {
  DefinitionError error;
  // The parser must both refuse the text and fill in error; a refusal with the wrong place still
  // fails the case.
  auto d = parseDefinition(GetParam().json, error);
  ASSERT_FALSE(d);
  EXPECT_EQ(error.path, GetParam().path) << error.text();
  EXPECT_NE(error.message.find(GetParam().message), std::string::npos) << error.text();
}

// A wrong item is named by its own path, such as tables[0].fields[1], but a missing key by the
// object that lacks it, such as links[0]. 1E400 is past the largest double, about 1.8e308, and is
// refused as invalid JSON with no path, not as a bad limit.
const BadCase BadCases[] = {
    {"NotJson", R"J({"tables": [)J", "", "not valid JSON"},
    {"NumberBeyondADouble", R"J({"tables": ["A.B"], "limit": 1E400})J", "", "not valid JSON"},
    {"NotAnObject", R"J([1])J", "", "expected an object"},
    {"UnknownKey", R"J({"tables": ["A.B"], "tabels": 1})J", "tabels", "unknown key"},
    // A key that is not a plain name is quoted, so that the path names one place.
    {"UnknownKeyWithPeriod", R"J({"tables": ["A.B"], "para.meters": 1})J", R"(["para.meters"])",
     "unknown key"},
    {"UnknownKeyInBrackets", R"J({"tables": ["A.B"], "connection": {"user": "S", "a[0]\"": 1}})J",
     R"(connection["a[0]\""])", "unknown key"},
    {"EmptyKey", R"J({"tables": ["A.B"], "": 1})J", R"([""])", "unknown key"},
    {"NoTables", R"J({"title": "x"})J", "", "tables is missing"},
    {"EmptyTables", R"J({"tables": []})J", "tables", "at least one table"},
    {"TableWithoutOwner", R"J({"tables": ["EMP"]})J", "tables[0]", "OWNER.NAME"},
    {"FieldNotText", R"J({"tables": [{"name": "A.B", "fields": ["X", 3]}]})J",
     "tables[0].fields[1]", "expected a text"},
    {"FieldTwice", R"J({"tables": [{"name": "A.B", "fields": ["X", "X"]}]})J",
     "tables[0].fields[1]", "named twice"},
    {"BadDateMode", R"J({"tables": [{"name": "A.B", "dateMode": "julian"}]})J",
     "tables[0].dateMode", "\"date\""},
    {"ExtraOnFirstTable", R"J({"tables": [{"name": "A.B", "extraFields": ["X"]}, "A.C"]})J",
     "tables[0].extraFields", "last table"},
    {"PasswordInFile", R"J({"connection": {"user": "S", "password": "tiger"}, "tables": ["A.B"]})J",
     "connection.password", "environment variable"},
    {"ConnectionWithoutUser", R"J({"connection": {"service": "D"}, "tables": ["A.B"]})J",
     "connection", "user is missing"},
    {"SilentWithoutPassword",
     R"J({"connection": {"user": "S", "silent": true}, "tables": ["A.B"]})J", "connection.silent",
     "passwordEnv"},
    {"SilentNotBoolean", R"J({"connection": {"user": "S", "silent": "yes"}, "tables": ["A.B"]})J",
     "connection.silent", "true or false"},
    {"LinkWithoutTo", R"J({"tables": ["A.B"], "links": [{"from": "B.X"}]})J", "links[0]",
     "from and to"},
    {"LinkPairsDiffer",
     R"J({"tables": ["A.B"], "links": [{"from": ["B.X", "B.Y"], "to": "C.X"}]})J", "links[0].to",
     "as many columns"},
    {"UnknownJoin",
     R"J({"tables": ["A.B"], "links": [{"from": "B.X", "to": "C.X", "join": "full"}]})J",
     "links[0].join", "unknown join type"},
    {"JoinCodeOutOfRange",
     R"J({"tables": ["A.B"], "links": [{"from": "B.X", "to": "C.X", "join": 12}]})J",
     "links[0].join", "between 0 and 11"},
    {"SelectionWithoutField", R"J({"tables": ["A.B"], "selection": [{"value": 1}]})J",
     "selection[0]", "field is missing"},
    {"SelectionTwoKinds",
     R"J({"tables": ["A.B"], "selection": [{"field": "X", "value": 1, "like": "a*"}]})J",
     "selection[0]", "exactly one of"},
    {"RangeWithoutBound", R"J({"tables": ["A.B"], "selection": [{"field": "X", "range": {}}]})J",
     "selection[0].range", "needs from"},
    {"RangeTwoLowerBounds",
     R"J({"tables": ["A.B"], "selection": [{"field": "X", "range": {"from": 1, "after": 2}}]})J",
     "selection[0].range", "lower bound"},
    {"ValueOfWrongKind",
     R"J({"tables": ["A.B"], "selection": [{"field": "X", "values": [1, [2]]}]})J",
     "selection[0].values[1]", "expected a number, a date or a text"},
    {"SortOrder", R"J({"tables": ["A.B"], "sort": [{"field": "X", "order": "up"}]})J",
     "sort[0].order", "ascending"},
    {"SortNotAList", R"J({"tables": ["A.B"], "sort": "X"})J", "sort", "expected a list"},
    {"NegativeThreshold", R"J({"tables": ["A.B"], "countFirst": {"threshold": -1}})J",
     "countFirst.threshold", "between 0 and 65535"},
    {"LimitNotANumber", R"J({"tables": ["A.B"], "limit": "10"})J", "limit", "whole number"},
    {"ProcedureWithSecondTable", R"J({"tables": ["S.Proc(P)", "S.T"]})J", "tables[1]", "alone"},
    {"ProcedureWithSelection",
     R"J({"tables": ["S.Proc(P)"], "selection": [{"field": "X", "value": 1}]})J", "selection",
     "as the procedure gives them"},
    {"ParametersForATable", R"J({"tables": ["S.T"], "parameters": {"N": 1}})J", "parameters",
     "stored procedure"},
    {"LookupWithoutKey", R"J({"tables": ["S.T"], "lookup": {"table": "S.U", "master": "T.X"}})J",
     "lookup", "table, key and master"},
    {"LookupOfProcedure",
     R"J({"tables": ["S.T"], "lookup": {"table": "S.Proc(P)", "key": "X", "master": "T.X"}})J",
     "lookup.table", "stored procedure"},
    {"AnswerNotYesNo", R"J({"tables": ["S.T"], "answers": {"proceed": {"recordCount": "maybe"}}})J",
     "answers.proceed.recordCount", "\"yes\" or \"no\""},
    {"CharacterBeyondLatin1",
     "{\"tables\": [\"S.T\"], \"title\": \"x\", \"selection\": "
     "[{\"field\": \"X\", \"value\": \"\xe2\x82\xac\"}]}",
     "selection[0].value", "single-byte"},
};

// Without this generator the cases would be numbered, and a failure would not say which mistake it
// was about.
INSTANTIATE_TEST_SUITE_P(Kinds, BadDefinition, ::testing::ValuesIn(BadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An answers file is parsed by itself and then laid over answers that are already there.
TEST(Answers, FileAndMerge) {
  DefinitionError error;
  auto a = parseAnswers(R"J({"logon": {"user": "SCOTT", "server": "DEMO", "passwordEnv": "PW"},
                            "parameters": {"N": 1}, "proceed": {"tableCount": false}})J",
                        error);
  ASSERT_TRUE(a) << error.text();
  Answers base;
  // The base starts with one value that the file also gives and one that it does not, to show both
  // outcomes of the merge.
  base.user = "OTHER";
  base.proceedRowCount = true;
  // Changes base in place. The file's user replaces OTHER, while proceedRowCount, which the file
  // leaves out, stays true. A "no" counts as given, so the false for tableCount is carried over
  // too.
  mergeAnswers(base, *a);
  EXPECT_EQ(*base.user, "SCOTT");
  EXPECT_EQ(*base.passwordEnv, "PW");
  EXPECT_EQ(base.proceedTableCount, false);
  EXPECT_EQ(base.proceedRowCount, true);
  EXPECT_EQ(base.parameters.at("N").integer, 1);

  // A password written out is refused here as it is in a definition's connection; the file may
  // name just the environment variable.
  EXPECT_FALSE(parseAnswers(R"J({"logon": {"password": "tiger"}})J", error));
  EXPECT_EQ(error.path, "logon.password");
}

}  // namespace
}  // namespace xo::runner
