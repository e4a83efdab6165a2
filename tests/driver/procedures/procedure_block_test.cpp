// The PL/SQL block that runs a procedure: argument forms, quoting, and the names that cannot
// be written safely.
#include "procedures/procedure_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handle/param_list.h"

namespace xo {
namespace {

// Turns tables of arguments into parameter lists, has BuildProcedureBlock write the PL/SQL call
// for each, and compares the whole text. Each row passes through OwnedList, which holds the
// records while the block is built, and blockOf, which gives back the text and the result code.
// The remaining tests cover values longer than the prompt takes and the rule that tells a number
// from other text.
struct Arg {
  int16_t code;
  const char* name;
  const char* text;  // null: no value given
};

struct OwnedList {
  ParamList list{};
  explicit OwnedList(const std::vector<Arg>& args) {
    // An argument with null text is appended without a value, so the block shows the type's
    // default form. Appending hands the record to the list, and the destructor frees it.
    for (const Arg& arg : args) {
      ProcParameter* parameter = makeParameter(arg.code, 0, 0, arg.name);
      if (arg.text != nullptr) {
        EXPECT_TRUE(setFromText(*parameter, arg.text)) << arg.name;
      }
      EXPECT_TRUE(appendParameter(list, parameter));
    }
  }
  ~OwnedList() { releaseParamList(list); }
};

std::string blockOf(const char* name, const std::vector<Arg>& args, int32_t* result = nullptr) {
  OwnedList owned(args);
  UniqueBlock<char> block;
  int32_t code = BuildProcedureBlock(name, owned.list, block);
  if (result != nullptr)
    *result = code;
  return block != nullptr ? std::string(block.get()) : std::string("<none>");
}

TEST(ProcedureBlock, WritesEachArgumentByItsType) {
  // Cursors become placeholders such as :C, and numbers stand bare. A ParamNumeric value that is
  // no number, such as 12 O'CLOCK, is quoted like text. Quotes inside a text are doubled, so a
  // value of two quotes becomes four between the outer pair, six in a row. Without arguments the
  // parentheses are dropped. If one part of the name needs quoting, all its parts are quoted.
  const struct {
    const char* name;
    std::vector<Arg> args;
    const char* expected;
  } cases[] = {
      {"SCOTT.EMP_PKG.OPEN_EMPS",
       {{ParamCursor, "C", nullptr},
        {ParamNumeric, "N", "10"},
        {ParamVarchar, "S", "SALES"},
        {ParamTimestamp, "D", "1998-01-19 00:00:00.000"}},
       // A DATE argument is written to the second, as the session's date format reads it.
       "BEGIN SCOTT.EMP_PKG.OPEN_EMPS( :C, 10, 'SALES', '1998-01-19 00:00:00'); END;"},
      {"SCOTT.P", {{ParamCursor, "C", nullptr}}, "BEGIN SCOTT.P( :C); END;"},
      {"SCOTT.P", {}, "BEGIN SCOTT.P; END;"},
      {"SCOTT.P",
       {{ParamVarchar, "S", "O'Brien"}, {ParamChar, "K", "''"}},
       "BEGIN SCOTT.P( 'O''Brien', ''''''); END;"},
      {"SCOTT.P",
       {{ParamNumeric, "A", "12.5"},
        {ParamNumeric, "B", "12 O'CLOCK"},
        {ParamNumeric, "C", "-1.5E+3"}},
       "BEGIN SCOTT.P( 12.5, '12 O''CLOCK', -1.5E+3); END;"},
      // Values not given: each type's text form without a value.
      {"SCOTT.P",
       {{ParamNumeric, "N", nullptr},
        {ParamInteger, "I", nullptr},
        {ParamVarchar, "S", nullptr},
        {ParamTimestamp, "D", nullptr}},
       "BEGIN SCOTT.P( 0.0, 0, '', 'yyyy-mm-dd hh:mm:ss.fff'); END;"},
      {"SCOTT.P",
       {{ParamInteger, "I", "-5"}, {ParamNoType, "R", nullptr}},
       "BEGIN SCOTT.P( -5, ); END;"},
      {"SCOTT.P",
       {{ParamCursor, "C1", nullptr}, {ParamCursor, "C2", nullptr}},
       "BEGIN SCOTT.P( :C1, :C2); END;"},
      // Names Oracle would not read back unquoted as the dictionary spells them.
      {"scott.p", {{ParamCursor, "C", nullptr}}, "BEGIN \"scott\".\"p\"( :C); END;"},
      {"SCOTT.MY PKG.P", {}, "BEGIN \"SCOTT\".\"MY PKG\".\"P\"; END;"},
      {"SCOTT.P; DELETE FROM EMP", {}, "BEGIN \"SCOTT\".\"P; DELETE FROM EMP\"; END;"},
  };
  for (const auto& c : cases) {
    int32_t result = -1;
    EXPECT_EQ(blockOf(c.name, c.args, &result), c.expected) << c.name;
    EXPECT_EQ(result, ResultOk) << c.name;
  }
}

TEST(ProcedureBlock, RefusesWhatCannotBeWrittenSafely) {
  // A double quote would end a quoted name early, and an empty part or a line break is refused as
  // well. A cursor's name is written unquoted after the colon, so it cannot be rescued by quoting
  // as the procedure's name can.
  const struct {
    const char* name;
    std::vector<Arg> args;
  } cases[] = {
      {"SCOTT.P\"; DROP TABLE EMP; --", {}},
      {"SCOTT..P", {}},
      {"SCOTT.", {}},
      {"", {}},
      {"SCOTT.P\nX", {}},
      {"SCOTT.P", {{ParamCursor, "C); DELETE FROM EMP; --", nullptr}}},
      {"SCOTT.P", {{ParamCursor, "", nullptr}}},
  };
  for (const auto& c : cases) {
    int32_t result = -1;
    EXPECT_EQ(blockOf(c.name, c.args, &result), "<none>") << c.name;
    EXPECT_EQ(result, ResultFailed) << c.name;
  }
}

TEST(ProcedureBlock, LongValuesAreWrittenWhole) {
  // Every character a quote: the longest value doubles in the block.
  const std::string quotes(ParamTextMax, '\'');
  std::vector<Arg> args;
  for (int i = 0; i < 100; ++i)
    args.push_back({ParamVarchar, "S", quotes.c_str()});
  const std::string block = blockOf("SCOTT.P", args);
  const std::string literal = "'" + std::string(2 * ParamTextMax, '\'') + "'";
  // Each literal is 2 * 254 + 2 = 510 characters. With the 22 of the frame and 99 separators of
  // two characters, that makes 22 + 51000 + 198 = 51220.
  EXPECT_EQ(block.size(),
            std::string("BEGIN SCOTT.P( ); END;").size() + 100 * literal.size() + 99 * 2);
  // Position 15 is just past "BEGIN SCOTT.P( ", where the first literal starts.
  EXPECT_EQ(block.substr(15, literal.size()), literal);
}

TEST(ProcedureBlock, TextValuesAreWrittenWhole) {
  // A host-made list may hold a longer text than the prompt accepts; it is not cut.
  const std::string longText(600, 'a');
  OwnedList owned({{ParamVarchar, "S", "x"}});
  ProcParameter& parameter = *owned.list.items[0];
  // Drops the "x" first; overwriting the pointer would leak its block.
  clearValue(parameter);
  // Comes from the driver's own allocator because the list frees the value along with the record.
  char* value = static_cast<char*>(allocate(longText.size() + 1));
  std::memcpy(value, longText.c_str(), longText.size() + 1);
  parameter.value = value;
  // The length counts the terminator, 601 here, as it does for values set from text.
  parameter.valueLength = static_cast<uint32_t>(longText.size() + 1);
  UniqueBlock<char> block;
  ASSERT_EQ(BuildProcedureBlock("SCOTT.P", owned.list, block), ResultOk);
  EXPECT_EQ(std::string(block.get()), "BEGIN SCOTT.P( '" + longText + "'); END;");
}

TEST(ProcedureBlock, NumberLiterals) {
  // A sign is optional, at least one digit must stand beside the point, and an exponent needs
  // digits of its own. Blanks at either end make it text.
  const struct {
    const char* text;
    bool number;
  } cases[] = {
      {"10", true},  {"-12.5", true},  {"+.5", true},   {"5.", true},
      {"1e5", true}, {"1E-05", true},  {"", false},     {"-", false},
      {".", false},  {"1.2.3", false}, {"1E", false},   {"1E+", false},
      {" 1", false}, {"1 ", false},    {"0x10", false}, {"1;2", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isNumberLiteral(c.text), c.number) << c.text;
}

}  // namespace
}  // namespace xo
