// The syntax tree of Oracle queries and the tokens it is read from. Internal to the front end.
#ifndef OCIW32_SQL_SYNTAX_H
#define OCIW32_SQL_SYNTAX_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontend.h"

namespace ociw32::sql {

enum class TokenKind {
  End,
  Word,        // unquoted identifier or keyword, folded to upper case
  QuotedWord,  // "identifier", quotes removed
  String,      // 'text', quotes undone
  Number,
  Placeholder,  // :name or :1 (text without the colon)
  Symbol,       // ( ) , . ; + - * / || = != ^= <> < > <= >= := @ %
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
  size_t begin = 0;  // offsets in the statement text
  size_t end = 0;
};

// Splits statement text into tokens; comments and white space are dropped.
SqlError tokenize(std::string_view text, std::vector<Token>& out);

struct Query;

struct Expr {
  enum class Kind {
    Number,  // text
    String,  // text
    Null,
    Column,       // parts (1 to 3), outerMark
    Placeholder,  // text
    Star,         // COUNT(*)
    Unary,        // op "-" "+" , args[0]
    Binary,       // op + - * / ||
    Compare,      // op = <> < > <= >=, args[0..1]
    Quantified,   // op with ANY/ALL (text "ANY" or "ALL" in parts[0]): args[0] value,
                  // args[1..] list, or query
    Like,         // args value, pattern[, escape]; negated
    In,           // args[0] value, args[1..] list, or query; negated
    Between,      // args value, low, high; negated
    IsNull,       // args[0]; negated
    Exists,       // query
    And,
    Or,
    Not,
    Function,  // text name, parts its qualifiers (package, or owner and package); args; distinct
    Subquery,  // scalar query
    Prior,     // PRIOR args[0], in CONNECT BY
    Row,       // (args[0], args[1] ...): a row value, compared with IN, = or <>
  };
  Kind kind = Kind::Null;
  std::string text;  // literal text, operator, function name, placeholder name
  std::vector<std::string> parts;
  std::vector<std::unique_ptr<Expr>> args;
  std::unique_ptr<Query> query;
  bool outerMark = false;
  bool negated = false;
  bool distinct = false;
  bool quotedLast = false;  // the last name part was quoted
  size_t begin = 0, end = 0;
};
using ExprPtr = std::unique_ptr<Expr>;

struct SelectItem {
  ExprPtr expr;                            // null for * and t.*
  std::vector<std::string> starQualifier;  // t.* or owner.t.*; empty with expr null: plain *
  std::string alias;
  bool hasAlias = false;
  std::string heading;  // the expression as Oracle names the column
};

struct FromItem {
  QualifiedName table;
  size_t begin = 0;  // where the table's name is in the statement text
  std::unique_ptr<Query> subquery;
  std::string alias;
};

struct OrderItem {
  ExprPtr expr;
  bool descending = false;
};

struct SelectCore {
  bool distinct = false;
  std::vector<SelectItem> items;
  std::vector<FromItem> from;
  ExprPtr where;
  ExprPtr startWith;  // START WITH, with connectBy
  ExprPtr connectBy;  // CONNECT BY: a hierarchical query
  std::vector<ExprPtr> groupBy;
  ExprPtr having;
};

enum class SetOp { Union, UnionAll, Intersect, Minus };

struct Query {
  std::vector<SelectCore> cores;
  std::vector<SetOp> ops;  // ops[i] joins cores[i] and cores[i+1]
  std::vector<OrderItem> orderBy;
};

// A DML statement's syntax, kept for compileStatement.
struct Assignment {
  std::string column;
  ExprPtr value;
};

struct DmlSyntax {
  QualifiedName table;
  size_t tableBegin = 0;  // where the table's name is in the statement text
  std::string alias;
  std::vector<std::string> columns;     // INSERT column list
  std::vector<ExprPtr> values;          // INSERT VALUES
  std::unique_ptr<Query> query;         // SELECT, or INSERT ... SELECT
  std::vector<Assignment> assignments;  // UPDATE
  ExprPtr where;                        // UPDATE, DELETE
};

// Parses statement text into its syntax (queries and DML) or into Statement fields (DDL).
// Defined in parser.cpp.
SqlError parseText(std::string_view text, Statement& statement, DmlSyntax& dml);

// seq.NEXTVAL, owner.seq.CURRVAL: the SQLite call that gives the value. Defined in ddl.cpp.
SqlError sequenceReference(Catalogue& catalogue, const SessionContext& context,
                           const std::vector<std::string>& parts, std::string& sql, OraType& type);

// Parses an expression alone (a DEFAULT clause).
SqlError parseExpressionText(std::string_view text, ExprPtr& out);

}  // namespace ociw32::sql

#endif
