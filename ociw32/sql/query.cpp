// Query blocks: FROM items, WHERE, GROUP BY, HAVING, ORDER BY, set operations and ROWNUM.
//
// Every FROM item gets a generated SQLite alias (t1, t2 ...), so user aliases never reach the
// SQLite text. Comma joins with (+) markers become LEFT JOINs after Oracle's checks
// (ORA-01416, ORA-01417, ORA-01468, ORA-01719).
#include <algorithm>

#include "compiler.h"

namespace ociw32::sql::front {

namespace {

// SQLite reads an integer constant in ORDER BY or GROUP BY as a column position; Oracle
// sorts or groups by the constant. A function call is never taken for a position.
std::string constantKey(const Typed& t) {
  if (t.type.code == kTypeNumber &&
      t.sql.find_first_not_of("0123456789.-+()e") == std::string::npos)
    return "ora_number(" + t.sql + ")";
  return t.sql;
}

// What a FROM item reads: its table or view, its subquery, or its hierarchy's rows.
std::string source(const ScopeItem& item) {
  if (!item.hierarchySql.empty())
    return item.hierarchySql;
  return item.isSubquery ? item.written.name : quoteIdentifier(item.object.physical);
}

bool containsQuery(const Expr& e) {
  if (e.query)
    return true;
  for (const ExprPtr& a : e.args)
    if (a && containsQuery(*a))
      return true;
  return false;
}

// ---- conditions and expressions ---------------------------------------------------------------
// Oracle SQL has no truth values: a condition (comparison, LIKE, IN, BETWEEN, IS NULL, EXISTS,
// AND, OR, NOT) stands only where a condition is asked for, and an expression never does.

bool isCondition(const Expr& e) {
  switch (e.kind) {
    case Expr::Kind::Compare:
    case Expr::Kind::Quantified:
    case Expr::Kind::Like:
    case Expr::Kind::In:
    case Expr::Kind::Between:
    case Expr::Kind::IsNull:
    case Expr::Kind::Exists:
    case Expr::Kind::And:
    case Expr::Kind::Or:
    case Expr::Kind::Not:
      return true;
    default:
      return false;
  }
}

// An expression: no condition inside it (the error where the parser would stop: ORA-00907
// inside parentheses or a call, `topLevel` at the top).
SqlError checkExpression(const Expr& e, int32_t topLevel) {
  if (isCondition(e))
    return makeError(topLevel);
  for (const ExprPtr& a : e.args)
    if (a) {
      if (SqlError err = checkExpression(*a, 907))
        return err;
    }
  return {};
}

// A condition: AND / OR / NOT of conditions whose operands are expressions (ORA-00920 for an
// expression standing as a condition).
SqlError checkCondition(const Expr& e) {
  if (!isCondition(e))
    return makeError(920);
  if (e.kind == Expr::Kind::And || e.kind == Expr::Kind::Or || e.kind == Expr::Kind::Not) {
    for (const ExprPtr& a : e.args)
      if (a) {
        if (SqlError err = checkCondition(*a))
          return err;
      }
    return {};
  }
  for (const ExprPtr& a : e.args)
    if (a) {
      if (SqlError err = checkExpression(*a, 907))
        return err;
    }
  return {};
}

SqlError checkClauses(const Query& q) {
  for (const SelectCore& core : q.cores) {
    for (const SelectItem& it : core.items)
      if (it.expr) {
        if (SqlError e = checkExpression(*it.expr, 923))
          return e;
      }
    for (const Expr* c :
         {core.where.get(), core.having.get(), core.startWith.get(), core.connectBy.get()})
      if (c) {
        if (SqlError e = checkCondition(*c))
          return e;
      }
    for (const ExprPtr& g : core.groupBy)
      if (SqlError e = checkExpression(*g, 933))
        return e;
  }
  for (const OrderItem& o : q.orderBy)
    if (SqlError e = checkExpression(*o.expr, 933))
      return e;
  return {};
}

// ---- nested group functions -----------------------------------------------------------------
// MAX(AVG(sal)) ... GROUP BY deptno: the inner group functions give one row per group, the
// outer ones one row over those groups. Written as a query over the grouped query.

std::unique_ptr<Query> cloneQuery(const Query& q);

ExprPtr cloneExpr(const Expr& e) {
  auto c = std::make_unique<Expr>();
  c->kind = e.kind;
  c->text = e.text;
  c->parts = e.parts;
  for (const ExprPtr& a : e.args)
    c->args.push_back(a ? cloneExpr(*a) : nullptr);
  if (e.query)
    c->query = cloneQuery(*e.query);
  c->outerMark = e.outerMark;
  c->negated = e.negated;
  c->distinct = e.distinct;
  c->quotedLast = e.quotedLast;
  c->begin = e.begin;
  c->end = e.end;
  return c;
}

SelectCore cloneCore(const SelectCore& core) {
  SelectCore c;
  c.distinct = core.distinct;
  for (const SelectItem& it : core.items) {
    SelectItem i;
    if (it.expr)
      i.expr = cloneExpr(*it.expr);
    i.starQualifier = it.starQualifier;
    i.alias = it.alias;
    i.hasAlias = it.hasAlias;
    i.heading = it.heading;
    c.items.push_back(std::move(i));
  }
  for (const FromItem& f : core.from) {
    FromItem i;
    i.table = f.table;
    if (f.subquery)
      i.subquery = cloneQuery(*f.subquery);
    i.alias = f.alias;
    c.from.push_back(std::move(i));
  }
  auto opt = [](const ExprPtr& e) { return e ? cloneExpr(*e) : nullptr; };
  c.where = opt(core.where);
  c.startWith = opt(core.startWith);
  c.connectBy = opt(core.connectBy);
  for (const ExprPtr& g : core.groupBy)
    c.groupBy.push_back(cloneExpr(*g));
  c.having = opt(core.having);
  return c;
}

std::unique_ptr<Query> cloneQuery(const Query& q) {
  auto c = std::make_unique<Query>();
  for (const SelectCore& core : q.cores)
    c->cores.push_back(cloneCore(core));
  c->ops = q.ops;
  for (const OrderItem& o : q.orderBy)
    c->orderBy.push_back(OrderItem{cloneExpr(*o.expr), o.descending});
  return c;
}

bool isGroupFunction(const Expr& e) {
  if (e.kind != Expr::Kind::Function || !e.parts.empty())
    return false;
  static const char* const kNames[] = {"AVG", "COUNT", "MAX", "MIN", "STDDEV", "SUM", "VARIANCE"};
  for (const char* n : kNames)
    if (e.text == n)
      return true;
  return false;
}

// Whether e holds a group function, not looking into subqueries.
bool holdsGroupFunction(const Expr& e) {
  if (isGroupFunction(e))
    return true;
  for (const ExprPtr& a : e.args)
    if (a && holdsGroupFunction(*a))
      return true;
  return false;
}

bool holdsNestedGroupFunction(const Expr& e) {
  if (isGroupFunction(e)) {
    for (const ExprPtr& a : e.args)
      if (a && holdsGroupFunction(*a))
        return true;
    return false;
  }
  for (const ExprPtr& a : e.args)
    if (a && holdsNestedGroupFunction(*a))
      return true;
  return false;
}

const char kNestedColumn[] = "NESTED$GROUP_";

// Moves the group functions inside the group functions of e to the inner select list,
// putting a column of the inner query in their place. ORA-00935 for deeper nesting, ORA-00937
// for a column outside the outer group functions.
SqlError liftNested(Expr& e, bool insideOuter, SelectCore& inner) {
  if (isGroupFunction(e)) {
    if (insideOuter) {
      for (const ExprPtr& a : e.args)
        if (a && holdsGroupFunction(*a))
          return makeError(935);
      SelectItem item;
      item.alias = kNestedColumn + std::to_string(inner.items.size() + 1);
      item.hasAlias = true;
      item.heading = item.alias;
      auto column = std::make_unique<Expr>();
      column->kind = Expr::Kind::Column;
      column->parts = {item.alias};
      column->begin = e.begin;
      column->end = e.end;
      item.expr = std::make_unique<Expr>(std::move(e));
      inner.items.push_back(std::move(item));
      e = std::move(*column);
      return {};
    }
    for (ExprPtr& a : e.args)
      if (a) {
        if (SqlError err = liftNested(*a, true, inner))
          return err;
      }
    return {};
  }
  if (e.kind == Expr::Kind::Column && !insideOuter)
    return makeError(937);
  if (e.kind == Expr::Kind::Column && e.parts.size() == 1 &&
      e.parts[0].rfind(kNestedColumn, 0) == 0)
    return {};
  if (e.kind == Expr::Kind::Column)
    return makeError(937);
  for (ExprPtr& a : e.args)
    if (a) {
      if (SqlError err = liftNested(*a, insideOuter, inner))
        return err;
    }
  return {};
}

// The query over the grouped query when the single block of q nests group functions;
// nullptr when it does not.
SqlError unnestGroupFunctions(const Query& q, std::unique_ptr<Query>& out) {
  out.reset();
  if (q.cores.size() != 1)
    return {};
  const SelectCore& core = q.cores[0];
  bool nested = false;
  for (const SelectItem& it : core.items)
    nested = nested || (it.expr && holdsNestedGroupFunction(*it.expr));
  for (const OrderItem& o : q.orderBy)
    nested = nested || holdsNestedGroupFunction(*o.expr);
  if (!nested)
    return {};
  if (core.groupBy.empty())
    return makeError(978);
  if (core.distinct)
    return makeError(937);
  SelectCore inner = cloneCore(core);
  inner.items.clear();
  SelectCore outer;
  for (const SelectItem& it : core.items) {
    if (!it.expr)
      return makeError(937);
    SelectItem i;
    i.expr = cloneExpr(*it.expr);
    i.alias = it.alias;
    i.hasAlias = it.hasAlias;
    i.heading = it.heading;
    if (SqlError err = liftNested(*i.expr, false, inner))
      return err;
    outer.items.push_back(std::move(i));
  }
  auto result = std::make_unique<Query>();
  for (const OrderItem& o : q.orderBy) {
    OrderItem item{cloneExpr(*o.expr), o.descending};
    if (item.expr->kind != Expr::Kind::Number &&
        !(item.expr->kind == Expr::Kind::Column && item.expr->parts.size() == 1)) {
      if (SqlError err = liftNested(*item.expr, false, inner))
        return err;
    }
    result->orderBy.push_back(std::move(item));
  }
  auto innerQuery = std::make_unique<Query>();
  innerQuery->cores.push_back(std::move(inner));
  FromItem from;
  from.subquery = std::move(innerQuery);
  outer.from.push_back(std::move(from));
  result->cores.push_back(std::move(outer));
  out = std::move(result);
  return {};
}

void splitConjuncts(const Expr* e, std::vector<const Expr*>& out) {
  if (e == nullptr)
    return;
  if (e->kind == Expr::Kind::And) {
    for (const ExprPtr& arg : e->args)
      splitConjuncts(arg.get(), out);
    return;
  }
  out.push_back(e);
}

}  // namespace

SqlError Compiler::resolveTable(const QualifiedName& name, CatalogueObject& out) {
  if (!catalogue_.findObject(context_.user, name.owner, name.name, out))
    return makeError(942);
  if (out.kind != ObjectKind::Table && out.kind != ObjectKind::View)
    return makeError(942);
  objects.push_back(QualifiedName{out.owner, out.name});
  return {};
}

SqlError Compiler::fromItems(const std::vector<FromItem>& from, Scope& scope) {
  for (const FromItem& f : from) {
    ScopeItem item;
    item.alias = f.alias;
    item.sqlAlias = nextAlias();
    if (f.subquery) {
      QueryOutput sub;
      if (SqlError e = query(*f.subquery, scope.parent, sub, false))
        return e;
      item.isSubquery = true;
      item.limited = sub.limited;
      item.object.physical.clear();
      item.written.name = "(" + sub.sql + ")";
      for (const ResultColumn& c : sub.columns)
        item.columns.push_back({c.name, c.type});
    } else {
      item.written = f.table;
      if (SqlError e = resolveTable(f.table, item.object))
        return errorAt(std::move(e), f.begin);
      item.columns = item.object.columns;
    }
    scope.items.push_back(std::move(item));
  }
  return {};
}

SqlError Compiler::subquery(const Query& q, Scope& scope, QueryOutput& out) {
  return query(q, &scope, out, false);
}

// ROWNUM <= n, ROWNUM < n, ROWNUM = n (and the mirrored forms) as a top-level conjunct become
// a LIMIT: ROWNUM numbers the rows that pass the other conditions, in the order they are found.
SqlError Compiler::rownumLimit(const Expr& e, Scope& scope, bool& handled, std::string& limit) {
  handled = false;
  if (e.kind != Expr::Kind::Compare)
    return {};
  auto isRownum = [](const Expr& x) {
    return x.kind == Expr::Kind::Column && x.parts.size() == 1 && !x.quotedLast &&
           x.parts[0] == "ROWNUM";
  };
  std::string op = e.text;
  const Expr* other = nullptr;
  if (isRownum(*e.args[0])) {
    other = e.args[1].get();
  } else if (isRownum(*e.args[1])) {
    other = e.args[0].get();
    if (op == "<")
      op = ">";
    else if (op == ">")
      op = "<";
    else if (op == "<=")
      op = ">=";
    else if (op == ">=")
      op = "<=";
  } else {
    return {};
  }
  Flags flags;
  Typed v;
  if (SqlError err = expr(*other, scope, flags, v))
    return err;
  if (SqlError err = toNumber(v))
    return err;
  std::string n = "ora_num(" + v.sql + ")";
  std::string lim;
  if (op == "<=") {
    lim = "max(0, CAST(ora_floor(" + n + ") AS INTEGER))";
  } else if (op == "<") {
    lim = "max(0, CAST(ora_ceil(" + n + ") AS INTEGER) - 1)";
  } else if (op == "=") {
    lim = "CASE WHEN " + n + " = 1 THEN 1 ELSE 0 END";
  } else if (op == ">") {
    lim = "CASE WHEN " + n + " < 1 THEN -1 ELSE 0 END";
  } else if (op == ">=") {
    lim = "CASE WHEN " + n + " <= 1 THEN -1 ELSE 0 END";
  } else {
    // ROWNUM <> n: the rows before the nth.
    lim = "CASE WHEN " + n + " >= 1 AND " + n + " = ora_floor(" + n + ") THEN CAST(" + n +
          " AS INTEGER) - 1 ELSE -1 END";
  }
  handled = true;
  limit = limit.empty() ? lim : "ora_limit_min(" + limit + ", " + lim + ")";
  return {};
}

// START WITH ... CONNECT BY: the rows of the one FROM item as a tree, in depth-first order
// with the children of a row in the order they are found, as a recursive SQLite query. Each
// row carries LEVEL and its path, the keys of the rows from its root down (fixed-width, so the
// path orders the rows and shows a row that is its own ancestor: ORA-01436). The WHERE clause
// then filters the rows without pruning their descendants.
SqlError Compiler::hierarchy(const SelectCore& core, Scope& scope) {
  if (scope.items.size() != 1)
    return makeError(1437);
  if (containsQuery(*core.connectBy))
    return makeError(1473);
  ScopeItem& item = scope.items[0];
  const bool table = !item.isSubquery && item.object.kind == ObjectKind::Table;
  const std::string alias = quoteIdentifier(item.sqlAlias);
  const std::string parentAlias = item.sqlAlias + "p";
  const std::string tree = quoteIdentifier("ora tree"), parent = quoteIdentifier("ora parent");
  const std::string keyName = quoteIdentifier("ora key"), levelName = quoteIdentifier("ora level");
  const std::string pathName = quoteIdentifier("ora path");
  std::string with = "WITH RECURSIVE ";
  std::string from = source(item);
  if (!table) {
    // Views and subqueries have no rowid: their rows are numbered in the order they come.
    with += quoteIdentifier("ora rows") + " AS (SELECT row_number() OVER () AS " + keyName +
            ", * FROM " + from + "), ";
    from = quoteIdentifier("ora rows");
  }
  auto key = [&](const std::string& a) { return a + (table ? ".rowid" : "." + keyName); };
  auto step = [&](const std::string& k) { return "printf('%016x/', " + k + ")"; };

  Flags flags;
  scope.allowRownum = false;
  std::string start;
  if (core.startWith) {
    scope.levelSql = "1";
    Typed t;
    SqlError err = expr(*core.startWith, scope, flags, t);
    if (!err && t.isAggregate)
      err = makeError(934);
    if (err)
      return err;
    start = " WHERE " + t.sql;
  }
  scope.levelSql = "(" + parent + "." + levelName + " + 1)";
  scope.priorLevelSql = parent + "." + levelName;
  scope.priorAlias = parentAlias;
  Typed connect;
  SqlError err = expr(*core.connectBy, scope, flags, connect);
  if (!err && connect.isAggregate)
    err = makeError(934);
  scope.priorAlias.clear();
  scope.priorLevelSql.clear();
  scope.allowRownum = true;
  if (err)
    return err;

  with += tree + "(" + keyName + ", " + levelName + ", " + pathName + ") AS (SELECT " + key(alias) +
          ", 1, " + step(key(alias)) + " FROM " + from + " AS " + alias + start +
          " UNION ALL SELECT " + key(alias) + ", " + parent + "." + levelName + " + 1, " + parent +
          "." + pathName + " || CASE WHEN instr(" + parent + "." + pathName + ", " +
          step(key(alias)) + ") > 0 THEN ora_raise(1436) ELSE " + step(key(alias)) + " END FROM " +
          tree + " AS " + parent + " JOIN " + from + " AS " + quoteIdentifier(parentAlias) +
          " ON " + key(quoteIdentifier(parentAlias)) + " = " + parent + "." + keyName + " JOIN " +
          from + " AS " + alias + " ON " + connect.sql + ")";
  item.hierarchySql =
      "(" + with + " SELECT " + alias + ".*, " + (table ? key(alias) : std::string("NULL")) +
      " AS " + quoteIdentifier("ora rowid") + ", " + tree + "." + levelName + " AS " + levelName +
      " FROM " + tree + " JOIN " + from + " AS " + alias + " ON " + key(alias) + " = " + tree +
      "." + keyName + " ORDER BY " + tree + "." + pathName + " LIMIT -1)";
  item.limited = true;
  scope.levelSql = alias + "." + levelName;
  return {};
}

SqlError Compiler::whereClause(const Expr* where, Scope& scope, std::string& fromSql,
                               std::string& whereSql, std::string& limitSql) {
  std::vector<const Expr*> conjuncts;
  splitConjuncts(where, conjuncts);
  struct Conjunct {
    std::string sql;
    Collector refs;
  };
  std::vector<Conjunct> compiled;
  for (const Expr* c : conjuncts) {
    bool handled = false;
    if (SqlError e = rownumLimit(*c, scope, handled, limitSql))
      return e;
    if (handled)
      continue;
    Conjunct cj;
    scope.collector = &cj.refs;
    scope.allowRownum = false;
    Flags flags;
    Typed t;
    SqlError e = expr(*c, scope, flags, t);
    scope.collector = nullptr;
    scope.allowRownum = true;
    if (e)
      return e;
    if (t.isAggregate)
      return makeError(934);
    cj.sql = t.sql;
    compiled.push_back(std::move(cj));
  }
  // Outer joins: each (+) conjunct names one outer table and the tables it hangs on.
  size_t count = scope.items.size();
  std::vector<std::set<size_t>> drivers(count);
  std::vector<std::vector<size_t>> onConditions(count);
  std::vector<bool> isOuter(count, false);
  std::vector<size_t> plain;
  for (size_t i = 0; i < compiled.size(); ++i) {
    const Collector& r = compiled[i].refs;
    if (r.marked.empty()) {
      plain.push_back(i);
      continue;
    }
    if (r.marked.size() > 1)
      return makeError(1468);
    size_t outer = *r.marked.begin();
    for (size_t u : r.unmarked)
      if (u != outer)
        drivers[outer].insert(u);
    onConditions[outer].push_back(i);
  }
  for (size_t t = 0; t < count; ++t) {
    if (onConditions[t].empty())
      continue;
    if (drivers[t].size() > 1)
      return makeError(1417);
    if (drivers[t].empty()) {
      // Marked only against constants: an ordinary filter.
      for (size_t i : onConditions[t])
        plain.push_back(i);
      onConditions[t].clear();
      continue;
    }
    isOuter[t] = true;
  }
  for (size_t t = 0; t < count; ++t) {
    if (!isOuter[t])
      continue;
    size_t d = *drivers[t].begin();
    if (isOuter[d] && drivers[d].count(t))
      return makeError(1416);
  }
  // Inner tables first in FROM order, then each outer table once its driver is placed.
  std::vector<bool> placed(count, false);
  std::string from;
  for (size_t t = 0; t < count; ++t) {
    if (isOuter[t])
      continue;
    if (!from.empty())
      from += ", ";
    const ScopeItem& item = scope.items[t];
    from += source(item) + " AS " + quoteIdentifier(item.sqlAlias);
    placed[t] = true;
  }
  for (bool progress = true; progress;) {
    progress = false;
    for (size_t t = 0; t < count; ++t) {
      if (placed[t] || !placed[*drivers[t].begin()])
        continue;
      const ScopeItem& item = scope.items[t];
      from += (from.empty() ? "" : " LEFT JOIN ") + source(item) + " AS " +
              quoteIdentifier(item.sqlAlias) + " ON ";
      std::vector<std::string> on;
      for (size_t i : onConditions[t])
        on.push_back(compiled[i].sql);
      from += joinBalanced(on, 0, on.size(), " AND ");
      placed[t] = true;
      progress = true;
    }
  }
  for (size_t t = 0; t < count; ++t)
    if (!placed[t])
      return makeError(1416);  // a ring of outer joins
  for (size_t t = 0; t < count; ++t)
    scope.items[t].outer = isOuter[t];
  fromSql = from;
  std::vector<std::string> kept;
  for (size_t i : plain)
    kept.push_back(compiled[i].sql);
  whereSql.clear();
  if (kept.size() <= 8) {
    for (const std::string& k : kept) {
      if (!whereSql.empty())
        whereSql += " AND ";
      whereSql += k;
    }
  } else {
    whereSql = joinBalanced(kept, 0, kept.size(), " AND ");
  }
  return {};
}

SqlError Compiler::coreParts(const SelectCore& core, Scope& scope, std::vector<Typed>& items,
                             std::vector<ResultColumn>& columns, std::string& fromSql,
                             std::string& whereSql, std::string& tailSql, std::string& limitSql,
                             std::vector<Typed>* groupKeys) {
  if (SqlError e = fromItems(core.from, scope))
    return e;
  if (core.connectBy) {
    if (SqlError e = hierarchy(core, scope))
      return e;
  }
  if (SqlError e = whereClause(core.where.get(), scope, fromSql, whereSql, limitSql))
    return e;
  bool grouped = !core.groupBy.empty();
  bool aggregated = false;
  // The select list, GROUP BY and HAVING: compiled again over the wrapped rows when ROWNUM
  // must number the rows before them (below).
  auto afterWhere = [&]() -> SqlError {
    items.clear();
    columns.clear();
    tailSql.clear();
    std::vector<std::string> groupSql;
    if (groupKeys)
      groupKeys->clear();
    for (const ExprPtr& g : core.groupBy) {
      Flags flags;
      Typed t;
      if (SqlError e = expr(*g, scope, flags, t))
        return e;
      groupSql.push_back(constantKey(t));
      if (groupKeys) {
        groupKeys->push_back(t);
        groupKeys->back().sql = groupSql.back();
      }
    }
    aggregated = grouped || core.having != nullptr;
    std::vector<std::string> refs;  // outside group functions, over all items
    for (const SelectItem& it : core.items) {
      if (!it.expr) {
        // * or t.*
        bool any = false;
        for (const ScopeItem& si : scope.items) {
          if (!it.starQualifier.empty()) {
            const std::vector<std::string>& q = it.starQualifier;
            if (q.size() == 1) {
              bool match =
                  si.alias.empty() ? (!si.isSubquery && si.written.name == q[0]) : si.alias == q[0];
              if (!match)
                continue;
            } else {
              if (!si.alias.empty() || si.written.name != q[1] ||
                  (si.written.owner != q[0] && si.object.owner != q[0]))
                continue;
            }
          }
          any = true;
          for (const CatalogueColumn& c : si.columns) {
            Typed t;
            t.sql = quoteIdentifier(si.sqlAlias) + "." + quoteIdentifier(c.name);
            if (!scope.wrapAlias.empty())
              t.sql = scope.wrappedColumn(t.sql, si.sqlAlias + "." + c.name);
            t.type = c.type;
            if (si.outer)
              t.type.nullable = true;
            refs.push_back(t.sql);
            items.push_back(t);
            columns.push_back(ResultColumn{c.name, t.type});
          }
        }
        if (!any)
          return makeError(it.starQualifier.empty() ? 936 : 904);
        continue;
      }
      Flags flags;
      flags.aggregatesAllowed = true;
      Typed t;
      std::vector<std::string> itemRefs;
      scope.groupRefs = &itemRefs;
      SqlError err = expr(*it.expr, scope, flags, t);
      scope.groupRefs = nullptr;
      if (err)
        return err;
      if (t.isAggregate)
        aggregated = true;
      // An item that is itself a GROUP BY expression needs no check of its columns.
      if (std::find(groupSql.begin(), groupSql.end(), t.sql) == groupSql.end())
        refs.insert(refs.end(), itemRefs.begin(), itemRefs.end());
      if (t.type.code == kTypeUnknown)
        t.type = varchar2Type(t.isNull ? 0 : 2000);
      if (t.isNull && t.type.code == kTypeChar)
        t.type = varchar2Type(0);
      items.push_back(t);
      columns.push_back(ResultColumn{it.hasAlias ? it.alias : it.heading, t.type,
                                     !it.hasAlias && it.expr->kind != Expr::Kind::Column});
    }
    if (grouped) {
      tailSql += " GROUP BY ";
      for (size_t i = 0; i < groupSql.size(); ++i) {
        if (i)
          tailSql += ", ";
        tailSql += groupSql[i];
      }
    }
    if (core.having) {
      Flags flags;
      flags.aggregatesAllowed = true;
      Typed t;
      scope.groupRefs = &refs;
      SqlError err = expr(*core.having, scope, flags, t);
      scope.groupRefs = nullptr;
      if (err)
        return err;
      tailSql += " HAVING " + t.sql;
    }
    if (aggregated) {
      for (const std::string& r : refs) {
        if (std::find(groupSql.begin(), groupSql.end(), r) == groupSql.end())
          return makeError(grouped ? 979 : 937);
      }
    }
    return {};
  };
  if (SqlError e = afterWhere())
    return e;
  bool hierarchical = false;
  for (const ScopeItem& item : scope.items)
    hierarchical = hierarchical || !item.hierarchySql.empty();
  if (!limitSql.empty() && (aggregated || core.distinct) && !hierarchical) {
    scope.wrapAlias = nextAlias();
    if (SqlError e = afterWhere())
      return e;
  }
  return {};
}

// The wrapped rows of a block whose ROWNUM numbers them before grouping (Scope::wrapAlias):
// its FROM and WHERE, the columns used after them, and the LIMIT that ROWNUM set.
void Compiler::finishWrap(Scope& scope, std::string& fromSql, std::string& whereSql,
                          std::string& limitSql) {
  if (scope.wrapAlias.empty())
    return;
  std::string inner = "SELECT ";
  if (scope.wrapped.empty())
    inner += "1";
  for (size_t i = 0; i < scope.wrapped.size(); ++i) {
    if (i)
      inner += ", ";
    inner += scope.wrapped[i].first + " AS " + quoteIdentifier(scope.wrapped[i].second);
  }
  inner +=
      " FROM " + fromSql + (whereSql.empty() ? "" : " WHERE " + whereSql) + " LIMIT " + limitSql;
  fromSql = "(" + inner + ") AS " + quoteIdentifier(scope.wrapAlias);
  whereSql.clear();
  limitSql.clear();
}

SqlError Compiler::query(const Query& q, Scope* parent, QueryOutput& out, bool positionalNames) {
  DepthGuard g(depth_);
  if (depth_ > kMaxDepth)
    return makeError(900);
  if (SqlError e = checkClauses(q))
    return e;
  {
    std::unique_ptr<Query> unnested;
    if (SqlError e = unnestGroupFunctions(q, unnested))
      return e;
    if (unnested)
      return query(*unnested, parent, out, positionalNames);
  }
  auto selectList = [&](const std::vector<Typed>& items, const std::vector<ResultColumn>& columns,
                        bool positional) {
    std::string s;
    for (size_t i = 0; i < items.size(); ++i) {
      if (i)
        s += ", ";
      s += items[i].sql + " AS " +
           quoteIdentifier(positional ? "c" + std::to_string(i + 1) : columns[i].name);
    }
    return s;
  };
  auto orderSuffix = [](bool descending) {
    return descending ? std::string(" DESC NULLS FIRST") : std::string(" ASC NULLS LAST");
  };

  if (q.cores.size() == 1) {
    const SelectCore& core = q.cores[0];
    Scope scope;
    scope.parent = parent;
    std::vector<Typed> items, groupKeys;
    std::string fromSql, whereSql, tailSql, limitSql;
    if (SqlError e = coreParts(core, scope, items, out.columns, fromSql, whereSql, tailSql,
                               limitSql, &groupKeys))
      return e;
    // ORDER BY: positions, select-list aliases, or expressions over the FROM items.
    std::vector<std::string> keys;
    std::vector<bool> keyIsPosition;
    std::vector<bool> keyDescending;
    // A NUMBER that may be in the BLOB form sorts by its two keys (numberOrderKeys).
    auto addKey = [&](const Typed& t, bool position, const std::string& sql, bool descending) {
      if (t.type.code == kTypeNumber && !isNarrowNumber(t)) {
        for (std::string& k : numberOrderKeys(t.sql)) {
          keys.push_back(std::move(k));
          keyIsPosition.push_back(false);
          keyDescending.push_back(descending);
        }
        return;
      }
      keys.push_back(sql);
      keyIsPosition.push_back(position);
      keyDescending.push_back(descending);
    };
    for (const OrderItem& o : q.orderBy) {
      const Expr& x = *o.expr;
      if (x.kind == Expr::Kind::Number) {
        ParsedNumber n;
        if (!parseNumber(x.text, n) || !n.isInteger || n.integer < 1 ||
            n.integer > static_cast<int64_t>(items.size()))
          return makeError(1785);
        addKey(items[static_cast<size_t>(n.integer - 1)], true, std::to_string(n.integer),
               o.descending);
        continue;
      }
      if (x.kind == Expr::Kind::Column && x.parts.size() == 1) {
        int found = -1;
        for (size_t i = 0; i < core.items.size() && i < items.size(); ++i) {
          if (core.items[i].hasAlias && core.items[i].alias == x.parts[0]) {
            if (found >= 0)
              return makeError(960);
            found = static_cast<int>(i);
          }
        }
        if (found >= 0) {
          addKey(items[static_cast<size_t>(found)], true, std::to_string(found + 1), o.descending);
          continue;
        }
      }
      Flags flags;
      flags.aggregatesAllowed = true;
      Typed t;
      if (SqlError e = expr(x, scope, flags, t))
        return e;
      if (core.distinct) {
        bool selected = false;
        for (const Typed& item : items)
          selected = selected || item.sql == t.sql;
        if (!selected)
          return makeError(1791);
      }
      if (t.isLiteral)
        addKey(t, false, constantKey(t), o.descending);
      else
        addKey(t, false, t.sql, o.descending);
    }
    // Without ORDER BY, grouped and DISTINCT rows come sorted by their keys, NULLs last, as
    // Oracle 7 gives them (it sorts to group and to remove duplicates).
    if (q.orderBy.empty()) {
      if (!groupKeys.empty()) {
        for (const Typed& k : groupKeys)
          addKey(k, false, k.sql, false);
      } else if (core.distinct) {
        for (size_t i = 0; i < items.size(); ++i)
          if (items[i].type.code != kTypeLong && items[i].type.code != kTypeLongRaw)
            addKey(items[i], true, std::to_string(i + 1), false);
      }
    }
    finishWrap(scope, fromSql, whereSql, limitSql);
    std::string body = std::string("SELECT ") + (core.distinct ? "DISTINCT " : "");
    std::string tableTail =
        " FROM " + fromSql + (whereSql.empty() ? "" : " WHERE " + whereSql) + tailSql;
    if (!limitSql.empty() && !keys.empty()) {
      // ROWNUM limits the rows before they are sorted: sort a limited inner query.
      std::string inner = body + selectList(items, out.columns, true);
      for (size_t i = 0; i < keys.size(); ++i) {
        if (keyIsPosition[i])
          continue;
        inner += ", " + keys[i] + " AS " + quoteIdentifier("k" + std::to_string(i + 1));
      }
      inner += tableTail + " LIMIT " + limitSql;
      std::string outer = "SELECT ";
      for (size_t i = 0; i < items.size(); ++i) {
        if (i)
          outer += ", ";
        outer +=
            quoteIdentifier("c" + std::to_string(i + 1)) + " AS " +
            quoteIdentifier(positionalNames ? "c" + std::to_string(i + 1) : out.columns[i].name);
      }
      outer += " FROM (" + inner + ") ORDER BY ";
      for (size_t i = 0; i < keys.size(); ++i) {
        if (i)
          outer += ", ";
        outer += (keyIsPosition[i] ? keys[i] : quoteIdentifier("k" + std::to_string(i + 1))) +
                 orderSuffix(keyDescending[i]);
      }
      // The outer LIMIT keeps SQLite from flattening the inner one into the sort.
      out.sql = outer + " LIMIT -1";
      out.limited = true;
      return {};
    }
    out.sql = body + selectList(items, out.columns, positionalNames) + tableTail;
    if (!keys.empty()) {
      out.sql += " ORDER BY ";
      for (size_t i = 0; i < keys.size(); ++i) {
        if (i)
          out.sql += ", ";
        out.sql += keys[i] + orderSuffix(keyDescending[i]);
      }
    }
    if (!limitSql.empty()) {
      out.sql += " LIMIT " + limitSql;
      out.limited = true;
    } else {
      // SQLite would otherwise flatten a limited subquery into this query's sort or filter,
      // limiting after them; ROWNUM limits before.
      for (const ScopeItem& item : scope.items) {
        if (item.limited) {
          out.sql += " LIMIT -1";
          out.limited = true;
          break;
        }
      }
    }
    return {};
  }

  // Compound query.
  std::string sql;
  for (size_t c = 0; c < q.cores.size(); ++c) {
    Scope scope;
    scope.parent = parent;
    std::vector<Typed> items;
    std::vector<ResultColumn> columns;
    std::string fromSql, whereSql, tailSql, limitSql;
    if (SqlError e =
            coreParts(q.cores[c], scope, items, columns, fromSql, whereSql, tailSql, limitSql))
      return e;
    finishWrap(scope, fromSql, whereSql, limitSql);
    if (c == 0) {
      out.columns = columns;
    } else {
      if (columns.size() != out.columns.size())
        return makeError(1789);
      for (size_t i = 0; i < columns.size(); ++i) {
        auto category = [](int16_t code) {
          if (code == kTypeNumber)
            return 1;
          if (code == kTypeDate)
            return 2;
          if (code == kTypeRaw || code == kTypeLongRaw)
            return 3;
          return 0;
        };
        OraType& a = out.columns[i].type;
        const OraType& b = columns[i].type;
        if (category(a.code) != category(b.code) && !items[i].isNull)
          return makeError(1790);
        a.nullable = a.nullable || b.nullable;
        if (isText(a.code))
          a.size = std::max(a.size, b.size);
      }
    }
    std::string member = std::string("SELECT ") + (q.cores[c].distinct ? "DISTINCT " : "") +
                         selectList(items, c == 0 ? columns : out.columns, positionalNames) +
                         " FROM " + fromSql + (whereSql.empty() ? "" : " WHERE " + whereSql) +
                         tailSql;
    if (!limitSql.empty())
      member = "SELECT * FROM (" + member + " LIMIT " + limitSql + ")";
    if (c > 0) {
      switch (q.ops[c - 1]) {
        case SetOp::Union:
          sql += " UNION ";
          break;
        case SetOp::UnionAll:
          sql += " UNION ALL ";
          break;
        case SetOp::Intersect:
          sql += " INTERSECT ";
          break;
        case SetOp::Minus:
          sql += " EXCEPT ";
          break;
      }
    }
    sql += member;
  }
  bool removesDuplicates = false;
  for (SetOp op : q.ops)
    removesDuplicates = removesDuplicates || op != SetOp::UnionAll;
  if (q.orderBy.empty() && removesDuplicates) {
    // UNION, INTERSECT and MINUS come sorted, NULLs last, as Oracle 7 gives them.
    sql += " ORDER BY ";
    for (size_t c = 0; c < out.columns.size(); ++c)
      sql += (c ? ", " : "") + std::to_string(c + 1) + orderSuffix(false);
  }
  if (!q.orderBy.empty()) {
    sql += " ORDER BY ";
    for (size_t i = 0; i < q.orderBy.size(); ++i) {
      const Expr& x = *q.orderBy[i].expr;
      int64_t position = -1;
      if (x.kind == Expr::Kind::Number) {
        ParsedNumber n;
        if (parseNumber(x.text, n) && n.isInteger)
          position = n.integer;
      } else if (x.kind == Expr::Kind::Column) {
        for (size_t c = 0; c < out.columns.size(); ++c)
          if (out.columns[c].name == x.parts.back())
            position = static_cast<int64_t>(c + 1);
        // A name the first query's columns do not have.
        if (position < 0)
          return makeError(904);
      }
      if (position < 1 || position > static_cast<int64_t>(out.columns.size()))
        return makeError(1785);
      if (i)
        sql += ", ";
      sql += std::to_string(position) + orderSuffix(q.orderBy[i].descending);
    }
  }
  out.sql = sql;
  return {};
}

}  // namespace ociw32::sql::front
