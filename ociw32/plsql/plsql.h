// PL/SQL units as the stand-in runs them: anonymous blocks, procedure and function bodies and
// triggers, read into a tree of statements whose expressions and SQL stay token ranges of
// the unit's text. The interpreter (interpreter.h) hands each expression and statement to the
// SQL front end when it first runs it, with the unit's variables visible as names.
#ifndef OCIW32_PLSQL_PLSQL_H
#define OCIW32_PLSQL_PLSQL_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../sql/frontend.h"
#include "../sql/syntax.h"

namespace ociw32::plsql {

// Tokens [begin, end) of the unit.
struct Range {
  size_t begin = 0;
  size_t end = 0;
  bool empty() const { return begin >= end; }
};

struct TypeSpec {
  enum class Kind {
    Scalar,    // scalar
    Boolean,   // BOOLEAN
    Anchored,  // parts%TYPE: a column (table.col, owner.table.col) or a variable
    RowType,   // parts%ROWTYPE: a table or a cursor
    Named,     // a type named in a package header (a REF CURSOR type), as written
  } kind = Kind::Scalar;
  sql::OraType scalar;
  std::vector<std::string> parts;
};

struct Target {
  // A variable "X", a record's field {"R", "F"}, a trigger's :NEW.F {"NEW", "F"} (bind set),
  // or a host variable :X {"X"} (bind set).
  std::vector<std::string> parts;
  bool bind = false;
  size_t token = 0;
};

struct Block;

struct Statement {
  enum class Kind {
    Null,
    Assign,      // targets[0] := exprs[0]
    If,          // exprs[i] THEN branches[i]; elseBranch
    Loop,        // LOOP body END LOOP
    While,       // WHILE exprs[0] LOOP body
    ForRange,    // FOR name IN [REVERSE] exprs[0] .. exprs[1] LOOP body
    ForCursor,   // FOR name IN (sql) | cursor[(exprs)] LOOP body
    Exit,        // EXIT [WHEN exprs[0]]
    Sql,         // INSERT / UPDATE / DELETE / LOCK: sql
    SelectInto,  // sql (the SELECT without its INTO) into targets
    Commit,
    Rollback,
    Raise,    // RAISE [name]
    Call,     // name(exprs) with argNames for a => notation; RAISE_APPLICATION_ERROR too
    Return,   // RETURN [exprs[0]]
    Block,    // a nested block
    OpenFor,  // OPEN name FOR sql
    Open,     // OPEN cursor [(exprs)]
    Fetch,    // FETCH cursor INTO targets
    Close,    // CLOSE cursor
  } kind = Kind::Null;
  size_t token = 0;  // the statement's first token (for line and column)
  std::vector<Range> exprs;
  std::vector<std::string> argNames;  // Call: "" for a positional argument
  std::vector<Target> targets;
  std::vector<std::vector<Statement>> branches;
  std::vector<Statement> elseBranch;
  std::vector<Statement> body;
  std::string name;                 // loop variable, record, cursor, exception
  std::vector<std::string> callee;  // Call: the name's parts
  Range sql;                        // Sql, SelectInto, OpenFor, ForCursor over a query
  Range sqlTail;                    // SelectInto: the part after the INTO list
  bool reverse = false;
  std::shared_ptr<plsql::Block> block;
};

struct Declaration {
  enum class Kind { Variable, Exception, Cursor, ExceptionInit } kind = Kind::Variable;
  size_t token = 0;
  std::string name;
  TypeSpec type;
  bool constant = false;
  bool notNull = false;
  Range init;  // := expression, may be empty
  // Cursor: its parameters and query.
  struct Parameter {
    std::string name;
    TypeSpec type;
    Range defaultValue;
  };
  std::vector<Parameter> parameters;
  Range query;
  int32_t code = 0;  // ExceptionInit: the Oracle error code (positive)
};

struct Handler {
  std::vector<std::string> exceptions;  // names; "OTHERS"
  std::vector<Statement> body;
};

struct Block {
  std::vector<Declaration> declarations;
  std::vector<Statement> body;
  std::vector<Handler> handlers;
};

struct Argument {
  std::string name;
  sql::ArgumentMode mode = sql::ArgumentMode::In;
  TypeSpec type;
  Range defaultValue;
};

enum class TriggerTiming { Before, After };

struct TriggerSpec {
  TriggerTiming timing = TriggerTiming::Before;
  bool onInsert = false, onUpdate = false, onDelete = false;
  std::vector<std::string> updateColumns;  // UPDATE OF ...; empty: any
  sql::QualifiedName table;
  bool forEachRow = false;
  std::string newName = "NEW", oldName = "OLD";  // REFERENCING NEW AS n OLD AS o
  Range when;                                    // WHEN (condition), without the parentheses
  std::string whenText;
};

struct Unit {
  enum class Kind { Anonymous, Procedure, Function, Trigger } kind = Kind::Anonymous;
  std::string text;
  std::vector<sql::Token> tokens;
  size_t firstLine = 1;  // the line number of the text's first line
  sql::QualifiedName name;
  std::vector<Argument> arguments;
  TypeSpec returnType;
  TriggerSpec trigger;
  Block block;

  // "line L, column C" of a token, as Oracle's messages count them.
  std::string where(size_t token) const;
  // The text of tokens [begin, end), as written.
  std::string textOf(Range r) const;
};

// Reads an anonymous block, "PROCEDURE ...", "FUNCTION ..." or "TRIGGER ..." (the text after
// CREATE [OR REPLACE]). Errors are ORA-06550 with the line, column and the PLS error.
sql::SqlError parseUnit(std::string text, size_t firstLine, Unit& out);

// ORA-06550 at a token with a PLS message ("PLS-00201: identifier 'X' must be declared").
sql::SqlError unitError(const Unit& unit, size_t token, const std::string& pls);

}  // namespace ociw32::plsql

#endif
