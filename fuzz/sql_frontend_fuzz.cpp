// The stand-in's SQL front end on arbitrary statement texts: parsing and compiling answer an
// Oracle error or a statement, never crash, and an error always carries "ORA-nnnnn: ...".
// Queries compile against a catalogue of two tables, so that name resolution, joins,
// grouping and the emitted SQLite text are reached too.
#include <string>
#include <string_view>

#include "frontend.h"
#include "fuzz_target.h"

namespace {

using namespace ociw32::sql;

// Catalogue that knows two fixed tables. Their columns mix integer and scaled NUMBER, VARCHAR2,
// CHAR, DATE and LONG, so that one query can bring several type rules together; DEPTNO stands in
// both and is ambiguous unless qualified in a join.
class TwoTables : public Catalogue {
 public:
  bool findObject(std::string_view, std::string_view owner, std::string_view name,
                  CatalogueObject& out) override {
    // An unqualified name arrives with an empty owner and is looked up as SCOTT's. Both
    // comparisons are case-sensitive, so "scott" or "emp" finds nothing.
    if (!owner.empty() && owner != "SCOTT")
      return false;
    out = CatalogueObject{};
    out.owner = "SCOTT";
    out.name = std::string(name);
    out.physical = "SCOTT." + out.name;
    if (name == "EMP") {
      out.columns = {{"EMPNO", numberType(4, 0)},  {"ENAME", varchar2Type(10)},
                     {"HIREDATE", dateType()},     {"SAL", numberType(7, 2)},
                     {"DEPTNO", numberType(2, 0)}, {"NOTES", longType()}};
      return true;
    }
    if (name == "DEPT") {
      out.columns = {
          {"DEPTNO", numberType(2, 0)}, {"DNAME", varchar2Type(14)}, {"LOC", charType(13)}};
      return true;
    }
    return false;
  }

 private:
  static OraType numberType(int16_t precision, int16_t scale) {
    OraType type;
    type.code = kTypeNumber;
    type.size = 22;
    type.precision = precision;
    type.scale = scale;
    return type;
  }
  static OraType dateType() {
    OraType type;
    type.code = kTypeDate;
    type.size = 7;
    return type;
  }
  static OraType longType() {
    OraType type;
    type.code = kTypeLong;
    return type;
  }
  static OraType charType(int32_t size) {
    OraType type;
    type.code = kTypeChar;
    type.size = size;
    return type;
  }
};

void checkError(const SqlError& error, std::string_view text) {
  if (!error)
    return;
  // The shortest accepted text has 12 characters, such as "ORA-00900: x": the prefix, five places
  // for digits, the colon at index 9, a space and one character of message. The length is tested
  // before index 9 is read.
  XO_FUZZ_CHECK(error.text.rfind("ORA-", 0) == 0 && error.text.size() > 11 && error.text[9] == ':',
                "code %d text [%s] for [%.*s]", error.code, error.text.c_str(),
                static_cast<int>(text.size()), text.data());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input has no terminating zero and may hold zero bytes, hence the explicit length here and
  // the "%.*s" in the reports.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Statement statement;
  SqlError error = parseStatement(text, statement);
  checkError(error, text);
  if (error)
    return 0;
  // Only queries and the three data-changing statements go on to the compiler; for other kinds a
  // successful parse is the whole test.
  if (statement.kind != StatementKind::Select && statement.kind != StatementKind::Insert &&
      statement.kind != StatementKind::Update && statement.kind != StatementKind::Delete)
    return 0;
  TwoTables catalogue;
  SessionContext context;
  context.user = "SCOTT";
  // A fixed clock makes the result depend on the input alone, so a finding can be replayed.
  context.clock = [] { return int64_t{0}; };
  CompiledStatement compiled;
  error = compileStatement(statement, catalogue, context, CompileOptions{}, compiled);
  checkError(error, text);
  if (!error)
    XO_FUZZ_CHECK(!compiled.sqliteText.empty(), "no SQLite text for [%.*s]",
                  static_cast<int>(text.size()), text.data());
  return 0;
}
