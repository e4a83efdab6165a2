// The compiler's parts shared by its files: typed expressions, scopes of FROM items and the
// Compiler, whose queries are in query.cpp, expressions in expression.cpp, DML in dml.cpp and
// SQL functions in function_table.cpp. Internal to the front end.
#ifndef OCIW32_SQL_COMPILER_H
#define OCIW32_SQL_COMPILER_H

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "syntax.h"

namespace ociw32::sql::front {

// A bind value or NULL: its type is known only at run time.
inline constexpr int16_t kTypeUnknown = 0;
inline constexpr int kMaxDepth = 200;

// Joins conditions with AND or OR in a balanced tree of parentheses: SQLite refuses
// expressions nested more than 1000 deep, and a flat chain of n terms is n deep to it.
std::string joinBalanced(const std::vector<std::string>& parts, size_t from, size_t to,
                         const char* op);
std::string quoteLiteral(std::string_view text);
bool isText(int16_t code);
// The error with the place in the statement text of the name it is about (what a cursor area's
// parse error offset shows), unless it has a place already.
inline SqlError errorAt(SqlError e, size_t offset) {
  if (e && e.offset < 0)
    e.offset = static_cast<int32_t>(offset);
  return e;
}

struct Typed {
  std::string sql;
  OraType type{kTypeUnknown, 0, 0, 0, true};
  bool isLiteral = false;  // a text or number literal
  bool isAggregate = false;
  bool isNull = false;  // the NULL literal or ''
  bool narrow = false;  // a NUMBER of at most 15 digits: never in the BLOB form (decimal.h)
};

// True when SQLite's own ordering of the value's stored form is the numbers' order.
bool isNarrowNumber(const Typed& t);
// The ORDER BY keys of a NUMBER expression that may hold the BLOB form, in order.
std::vector<std::string> numberOrderKeys(const std::string& sql);

struct ScopeItem {
  std::string alias;  // explicit alias, or empty
  QualifiedName written;
  CatalogueObject object;
  std::string sqlAlias;
  std::vector<CatalogueColumn> columns;
  bool isSubquery = false;
  bool limited = false;  // a subquery that ends in a LIMIT
  bool outer = false;    // joined with (+): its columns may be NULL
  // A hierarchical query's rows (CONNECT BY): the SQLite text that gives them, in their
  // depth-first order, with the item's columns, its ROWID and LEVEL.
  std::string hierarchySql;
};

struct Collector {
  std::set<size_t> marked;
  std::set<size_t> unmarked;
};

struct Scope {
  std::vector<ScopeItem> items;
  Scope* parent = nullptr;
  Collector* collector = nullptr;
  // Column references outside group functions, gathered to check a grouped query's items.
  std::vector<std::string>* groupRefs = nullptr;
  bool allowRownum = true;
  int32_t rownumRefusal = 904;  // the error of a ROWNUM where it is not allowed
  std::string rownumSql;        // what ROWNUM is here, when not row_number() OVER ()
  // In a hierarchical query: LEVEL's SQLite text; in CONNECT BY, also PRIOR's row (its alias
  // and LEVEL).
  std::string levelSql;
  std::string priorAlias;
  std::string priorLevelSql;
  // ROWNUM before GROUP BY, HAVING and DISTINCT: the block's FROM and WHERE become a subquery
  // of this alias that keeps its first rows; what comes after them reads each column used
  // (wrapped: its SQLite text inside, its name outside) from there.
  std::string wrapAlias;
  std::vector<std::pair<std::string, std::string>> wrapped;
  std::string wrappedColumn(const std::string& inner, const std::string& name);
};

struct CoreOutput {
  std::string sql;
  std::vector<ResultColumn> columns;
};

struct QueryOutput {
  std::string sql;
  std::vector<ResultColumn> columns;
  bool limited = false;  // ends in a LIMIT (ROWNUM)
};

struct Flags {
  bool aggregatesAllowed = false;
  bool inOrIn = false;  // inside an OR or IN operand: (+) is refused there
  bool columnsAllowed = true;
  bool insideAggregate = false;
  bool prior = false;  // inside PRIOR: columns of the parent row
};

class Compiler {
 public:
  Compiler(Catalogue& catalogue, const SessionContext& context, const CompileOptions& options)
      : catalogue_(catalogue), context_(context), options_(options) {}

  SqlError query(const Query& q, Scope* parent, QueryOutput& out, bool positionalNames);
  SqlError insert(const DmlSyntax& dml, CompiledStatement& out);
  SqlError update(const DmlSyntax& dml, CompiledStatement& out);
  SqlError del(const DmlSyntax& dml, CompiledStatement& out);
  SqlError defaultValue(const Expr& e, const OraType& type, std::string& sql);

  std::vector<std::string> parameters;
  std::vector<QualifiedName> objects;

 private:
  friend struct Functions;  // the emitters of function_table.cpp

  Catalogue& catalogue_;
  const SessionContext& context_;
  const CompileOptions& options_;
  int aliasCounter_ = 0;
  int depth_ = 0;

  struct DepthGuard {
    int& d;
    explicit DepthGuard(int& depth) : d(depth) { ++d; }
    ~DepthGuard() { --d; }
  };

  SqlError fromItems(const std::vector<FromItem>& from, Scope& scope);
  SqlError resolveTable(const QualifiedName& name, CatalogueObject& out);
  SqlError coreParts(const SelectCore& core, Scope& scope, std::vector<Typed>& items,
                     std::vector<ResultColumn>& columns, std::string& fromSql,
                     std::string& whereSql, std::string& tailSql, std::string& limitSql,
                     std::vector<Typed>* groupKeys = nullptr);
  SqlError whereClause(const Expr* where, Scope& scope, std::string& fromSql, std::string& whereSql,
                       std::string& limitSql);
  SqlError rownumLimit(const Expr& e, Scope& scope, bool& handled, std::string& limitSql);
  SqlError dmlWhere(const Expr* where, Scope& scope, const std::string& physical,
                    const std::string& alias, std::string& whereSql, std::string* numbered);
  void finishWrap(Scope& scope, std::string& fromSql, std::string& whereSql, std::string& limitSql);
  SqlError hierarchy(const SelectCore& core, Scope& scope);

  SqlError expr(const Expr& e, Scope& scope, Flags flags, Typed& out);
  SqlError column(const Expr& e, Scope& scope, Flags flags, Typed& out);
  SqlError function(const Expr& e, Scope& scope, Flags flags, Typed& out);
  SqlError compare(const std::string& op, Typed a, Typed b, Typed& out);
  SqlError comparable(Typed& a, Typed& b);
  SqlError subquery(const Query& q, Scope& scope, QueryOutput& out);
  SqlError rowIn(const Expr& e, bool negated, Scope& scope, Flags flags, Typed& out);
  SqlError rowCompare(const Expr& e, Scope& scope, Flags flags, Typed& out);
  SqlError rowSubquery(const Query& q, Scope& scope, std::vector<Typed>& left, std::string& sql);
  SqlError packagedFunction(const Expr& e, Scope& scope, Flags flags, Typed& out);
  SqlError storedFunction(const Expr& e, std::vector<Typed>& args, Typed& out);
  SqlError functionWithoutArguments(const Expr& e, Typed& out);
  std::string parameter(const std::string& name);

  SqlError toNumber(Typed& t);
  SqlError toDate(Typed& t);
  void toText(Typed& t);
  SqlError storeValue(Typed v, const CatalogueColumn& col, std::string& sql);
  std::string nextAlias() { return "t" + std::to_string(++aliasCounter_); }
};

}  // namespace ociw32::sql::front

#endif
