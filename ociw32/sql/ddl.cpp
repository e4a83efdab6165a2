// The parts of schema DDL the front end compiles: sequence references (NEXTVAL / CURRVAL) and
// the row conditions of CHECK constraints.
#include "syntax.h"

namespace ociw32::sql {
namespace {

// CHECK constraints see only the row: one table, known to this catalogue.
class OneTable : public Catalogue {
 public:
  explicit OneTable(const CatalogueObject& table) : table_(table) {}
  // An empty owner matches, so the condition may name the table with or without its owner. Any
  // other name or owner is not found, which keeps the condition to this one table. The user
  // argument plays no part.
  bool findObject(std::string_view, std::string_view owner, std::string_view name,
                  CatalogueObject& out) override {
    if (name != table_.name || (!owner.empty() && owner != table_.owner))
      return false;
    out = table_;
    return true;
  }

 private:
  // Held by reference, so the table must outlive this catalogue.
  const CatalogueObject& table_;
};

// What a CHECK condition may not hold, as Oracle refuses it.
SqlError checkRestrictions(const Expr& e, int depth = 0) {
  // Bounds the recursion, so a deeply nested condition ends in an error instead of exhausting the
  // stack.
  if (depth > 200)
    return makeError(900);
  switch (e.kind) {
    case Expr::Kind::Placeholder:
      return makeError(1027);
    case Expr::Kind::Subquery:
    case Expr::Kind::Exists:
      return makeError(2251);
    case Expr::Kind::Column: {
      const std::string& last = e.parts.back();
      // A quoted name is taken as an ordinary column, so "SYSDATE" in quotes passes here while
      // bare SYSDATE is refused.
      if (!e.quotedLast) {
        if (e.parts.size() == 1 && (last == "SYSDATE" || last == "USER" || last == "UID" ||
                                    last == "ROWNUM" || last == "LEVEL" || last == "USERENV")) {
          return makeError(2436);
        }
        if (e.parts.size() >= 2 && (last == "NEXTVAL" || last == "CURRVAL"))
          return makeError(2287);
      }
      break;
    }
    case Expr::Kind::Function:
      if (e.text == "SYSDATE" || e.text == "USER" || e.text == "UID" || e.text == "USERENV")
        return makeError(2436);
      break;
    default:
      break;
  }
  // The kind alone does not settle it: a node of another kind that carries a query is refused as
  // well.
  if (e.query)
    return makeError(2251);
  for (const ExprPtr& a : e.args) {
    if (!a)
      continue;
    if (SqlError err = checkRestrictions(*a, depth + 1))
      return err;
  }
  return {};
}

}  // namespace

// Expects at least two parts, [owner.]name.NEXTVAL or name.CURRVAL, because the name is read from
// the place before the last. An empty owner leaves the lookup to the catalogue and the session's
// user.
SqlError sequenceReference(Catalogue& catalogue, const SessionContext& context,
                           const std::vector<std::string>& parts, std::string& sql, OraType& type) {
  if (parts.size() > 3)
    return makeError(904);
  std::string owner = parts.size() == 3 ? parts[0] : std::string();
  const std::string& name = parts[parts.size() - 2];
  CatalogueObject seq;
  if (!catalogue.findSequence(context.user, owner, name, seq))
    return makeError(2289);
  // The physical name goes into the SQL text without quotes, as the function's numeric argument,
  // so only digits are accepted. A name of "42" gives ociw32_nextval(42).
  for (char c : seq.physical)
    if (c < '0' || c > '9')
      return makeError(2289);
  if (seq.physical.empty())
    return makeError(2289);
  sql = (parts.back() == "NEXTVAL" ? "ociw32_nextval(" : "ociw32_currval(") + seq.physical + ")";
  type = numberType();
  type.nullable = false;
  return {};
}

// Gets the condition's SQLite text by compiling a whole SELECT over the one table and cutting out
// what follows WHERE. The restrictions are checked on the parsed condition first, so that they
// give their own errors.
SqlError compileRowCondition(std::string_view conditionText, const CatalogueObject& table,
                             const SessionContext& context, std::string& sqliteExpression) {
  ExprPtr condition;
  if (SqlError e = parseExpressionText(conditionText, condition))
    return e;
  if (SqlError e = checkRestrictions(*condition))
    return e;
  OneTable one(table);
  std::string text = "SELECT 1 FROM " + quoteIdentifier(table.owner) + "." +
                     quoteIdentifier(table.name) + " WHERE (" + std::string(conditionText) + ")";
  CompiledStatement compiled;
  if (SqlError e = compileQuery(text, one, context, CompileOptions{}, compiled))
    return e;
  if (!compiled.parameters.empty())
    return makeError(1027);
  // SELECT 1 AS "1" FROM "OWNER.NAME" AS "t1" WHERE <condition>
  const std::string head =
      " FROM " + quoteIdentifier(table.physical) + " AS " + quoteIdentifier("t1") + " WHERE ";
  // The cut relies on the exact FROM text the compiler writes, alias t1 included. It must also be
  // the first FROM in the text; any other shape is refused rather than cut in the wrong place.
  size_t at = compiled.sqliteText.find(head);
  if (at == std::string::npos || compiled.sqliteText.compare(0, 7, "SELECT ") != 0 ||
      compiled.sqliteText.find(" FROM ") != at) {
    return makeError(2251);
  }
  sqliteExpression = "(" + compiled.sqliteText.substr(at + head.size()) + ")";
  return {};
}

}  // namespace ociw32::sql
