// Name resolution, type inference and SQLite emission for queries and DML.
//
// Every FROM item gets a generated SQLite alias (t1, t2 ...), so user aliases never reach the
// SQLite text; names are written with quoteIdentifier and text literals with their quotes
// doubled. Oracle semantics that SQLite lacks are calls of the ora_* functions registered by
// registerFunctions(): implicit conversions, '' as NULL, NULL-safe concatenation, exact
// division, case-sensitive LIKE, DATE arithmetic. Comma joins with (+) markers become LEFT
// JOINs after Oracle's checks (ORA-01416, ORA-01417, ORA-01468, ORA-01719).
#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "syntax.h"

namespace ociw32::sql {

std::string quoteIdentifier(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '"';
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

namespace {

constexpr int16_t kTypeUnknown = 0;  // a bind value or NULL: its type is known only at run time
constexpr int kMaxDepth = 200;

// Joins conditions with AND or OR in a balanced tree of parentheses: SQLite refuses
// expressions nested more than 1000 deep, and a flat chain of n terms is n deep to it.
std::string joinBalanced(const std::vector<std::string>& parts, size_t from, size_t to,
                         const char* op) {
  if (to - from == 1) return parts[from];
  if (to - from <= 8) {
    std::string s = "(";
    for (size_t i = from; i < to; ++i) {
      if (i > from) s += op;
      s += parts[i];
    }
    return s + ")";
  }
  size_t mid = from + (to - from) / 2;
  return "(" + joinBalanced(parts, from, mid, op) + op + joinBalanced(parts, mid, to, op) + ")";
}

std::string quoteLiteral(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

bool isText(int16_t code) {
  return code == kTypeVarchar2 || code == kTypeChar || code == kTypeLong || code == kTypeRowid ||
         code == kTypeMlsLabel;
}

struct Typed {
  std::string sql;
  OraType type{kTypeUnknown, 0, 0, 0, true};
  bool isLiteral = false;  // a text or number literal
  bool isAggregate = false;
  bool isNull = false;  // the NULL literal or ''
};

struct ScopeItem {
  std::string alias;  // explicit alias, or empty
  QualifiedName written;
  CatalogueObject object;
  std::string sqlAlias;
  std::vector<CatalogueColumn> columns;
  bool isSubquery = false;
  bool limited = false;  // a subquery that ends in a LIMIT
  bool outer = false;    // joined with (+): its columns may be NULL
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
                     std::string& whereSql, std::string& tailSql, std::string& limitSql);
  SqlError whereClause(const Expr* where, Scope& scope, std::string& fromSql, std::string& whereSql,
                       std::string& limitSql);
  SqlError rownumLimit(const Expr& e, Scope& scope, bool& handled, std::string& limitSql);

  SqlError expr(const Expr& e, Scope& scope, Flags flags, Typed& out);
  SqlError column(const Expr& e, Scope& scope, Flags flags, Typed& out);
  SqlError function(const Expr& e, Scope& scope, Flags flags, Typed& out);
  SqlError compare(const std::string& op, Typed a, Typed b, Typed& out);
  SqlError comparable(Typed& a, Typed& b);
  SqlError subquery(const Query& q, Scope& scope, QueryOutput& out);
  std::string parameter(const std::string& name);

  SqlError toNumber(Typed& t);
  SqlError toDate(Typed& t);
  void toText(Typed& t);
  SqlError storeValue(Typed v, const CatalogueColumn& col, std::string& sql);
  std::string nextAlias() { return "t" + std::to_string(++aliasCounter_); }
};

std::string Compiler::parameter(const std::string& name) {
  size_t i = 0;
  for (; i < parameters.size(); ++i)
    if (parameters[i] == name)
      break;
  if (i == parameters.size())
    parameters.push_back(name);
  return "?" + std::to_string(i + 1);
}

SqlError Compiler::toNumber(Typed& t) {
  bool nullable = t.type.nullable;
  if (t.type.code == kTypeNumber)
    return {};
  if (t.isNull) {
    t.type = numberType();
    return {};
  }
  if (t.type.code == kTypeUnknown) {
    t.sql = "ora_num(" + t.sql + ")";
  } else if (isText(t.type.code)) {
    t.sql = "ora_to_number(" + t.sql + ")";
  } else {
    return makeError(932);
  }
  t.type = numberType();
  t.type.nullable = nullable;
  t.isLiteral = false;
  return {};
}

SqlError Compiler::toDate(Typed& t) {
  bool nullable = t.type.nullable;
  if (t.type.code == kTypeDate || t.isNull) {
    t.type = dateType();
    return {};
  }
  if (t.type.code == kTypeUnknown) {
    t.sql = "ora_date(" + t.sql + ")";
  } else if (isText(t.type.code)) {
    t.sql = "ora_to_date(" + t.sql + ")";
  } else {
    return makeError(932);
  }
  t.type = dateType();
  t.type.nullable = nullable;
  t.isLiteral = false;
  return {};
}

void Compiler::toText(Typed& t) {
  if (isText(t.type.code) || t.isNull)
    return;
  int32_t size = 40;
  switch (t.type.code) {
    case kTypeNumber:
      t.sql = "ora_num_text(" + t.sql + ")";
      break;
    case kTypeDate:
      t.sql = "ora_date_text(" + t.sql + ")";
      size = 75;
      break;
    case kTypeRaw:
    case kTypeLongRaw:
      t.sql = "ora_raw_text(" + t.sql + ")";
      size = t.type.size * 2;
      break;
    default:
      t.sql = "ora_any_text(" + t.sql + ")";
      size = 2000;
      break;
  }
  bool nullable = t.type.nullable;
  t.type = varchar2Type(size);
  t.type.nullable = nullable;
  t.isLiteral = false;
}

// Brings two operands of a comparison to one domain, as Oracle's implicit conversions do.
SqlError Compiler::comparable(Typed& a, Typed& b) {
  int16_t ca = a.type.code, cb = b.type.code;
  if (a.isNull || b.isNull)
    return {};
  if (ca == kTypeDate || cb == kTypeDate) {
    if (SqlError e = toDate(a))
      return e;
    return toDate(b);
  }
  if (ca == kTypeNumber || cb == kTypeNumber) {
    if (SqlError e = toNumber(a))
      return e;
    return toNumber(b);
  }
  if (ca == kTypeLong || cb == kTypeLong)
    return makeError(997);
  if ((ca == kTypeRaw || cb == kTypeRaw || ca == kTypeLongRaw || cb == kTypeLongRaw) && ca != cb &&
      ca != kTypeUnknown && cb != kTypeUnknown) {
    return makeError(932);
  }
  // Blank-padded comparison when both sides are CHAR (text literals are CHAR).
  if (ca == kTypeChar && cb == kTypeChar) {
    a.sql = "rtrim(" + a.sql + ", ' ')";
    b.sql = "rtrim(" + b.sql + ", ' ')";
  }
  return {};
}

SqlError Compiler::compare(const std::string& op, Typed a, Typed b, Typed& out) {
  if (SqlError e = comparable(a, b))
    return e;
  out.sql = "(" + a.sql + " " + op + " " + b.sql + ")";
  out.type = numberType();
  out.isAggregate = a.isAggregate || b.isAggregate;
  return {};
}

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
        return e;
      item.columns = item.object.columns;
    }
    scope.items.push_back(std::move(item));
  }
  return {};
}

SqlError Compiler::column(const Expr& e, Scope& scope, Flags flags, Typed& out) {
  const std::vector<std::string>& p = e.parts;
  const std::string& last = p.back();
  bool pseudo = p.size() == 1 && !e.quotedLast;
  if (pseudo && last == "SYSDATE") {
    out.sql = "ora_sysdate()";
    out.type = dateType();
    out.type.nullable = false;
    return {};
  }
  if (pseudo && last == "USER") {
    out.sql = "ora_user()";
    out.type = varchar2Type(30);
    out.type.nullable = false;
    return {};
  }
  if (pseudo && last == "ROWNUM") {
    if (!scope.allowRownum)
      return makeError(904);
    out.sql = "row_number() OVER ()";
    out.type = numberType();
    out.type.nullable = false;
    return {};
  }
  bool sequence = p.size() >= 2 && !e.quotedLast && (last == "NEXTVAL" || last == "CURRVAL");
  if (!flags.columnsAllowed) {
    if (sequence)
      return sequenceReference(catalogue_, context_, p, out.sql, out.type);
    // VALUES lists and defaults: procedure arguments only.
    if (p.size() == 1) {
      for (const ScopeVariable& v : options_.variables) {
        if (v.name == last) {
          out.sql = parameter(v.name);
          out.type = v.type;
          return {};
        }
      }
    }
    return makeError(984);
  }
  bool rowid = !e.quotedLast && last == "ROWID";
  for (Scope* s = &scope; s != nullptr; s = s->parent) {
    std::vector<std::pair<size_t, size_t>> hits;  // item, column (SIZE_MAX: ROWID)
    std::vector<size_t> qualified;
    for (size_t i = 0; i < s->items.size(); ++i) {
      const ScopeItem& item = s->items[i];
      if (p.size() == 2) {
        bool match = item.alias.empty() ? (!item.isSubquery && item.written.name == p[0])
                                        : item.alias == p[0];
        if (!match)
          continue;
      } else if (p.size() == 3) {
        if (!item.alias.empty() || item.isSubquery || item.written.name != p[1])
          continue;
        if (item.written.owner != p[0] && item.object.owner != p[0])
          continue;
      }
      qualified.push_back(i);
      if (rowid) {
        if (!item.isSubquery)
          hits.push_back({i, SIZE_MAX});
        continue;
      }
      for (size_t c = 0; c < item.columns.size(); ++c)
        if (item.columns[c].name == last)
          hits.push_back({i, c});
    }
    if (p.size() >= 2 && qualified.size() > 1)
      return makeError(918);
    if (hits.size() > 1)
      return makeError(918);
    if (hits.size() == 1) {
      const ScopeItem& item = s->items[hits[0].first];
      if (s == &scope && scope.collector) {
        if (e.outerMark) {
          if (flags.inOrIn)
            return makeError(1719);
          scope.collector->marked.insert(hits[0].first);
        } else {
          scope.collector->unmarked.insert(hits[0].first);
        }
      }
      if (hits[0].second == SIZE_MAX) {
        out.sql = quoteIdentifier(item.sqlAlias) + ".rowid";
        out.type = OraType{kTypeRowid, 6, 0, 0, false};
        return {};
      }
      const CatalogueColumn& col = item.columns[hits[0].second];
      out.sql = quoteIdentifier(item.sqlAlias) + "." + quoteIdentifier(col.name);
      if (s == &scope && scope.groupRefs && !flags.insideAggregate)
        scope.groupRefs->push_back(out.sql);
      out.type = col.type;
      if (item.outer)
        out.type.nullable = true;
      return {};
    }
    if (p.size() >= 2 && !qualified.empty())
      return makeError(904);
  }
  if (sequence)
    return sequenceReference(catalogue_, context_, p, out.sql, out.type);
  if (p.size() == 1) {
    for (const ScopeVariable& v : options_.variables) {
      if (v.name == last) {
        out.sql = parameter(v.name);
        out.type = v.type;
        return {};
      }
    }
  }
  return makeError(904);
}

SqlError Compiler::subquery(const Query& q, Scope& scope, QueryOutput& out) {
  return query(q, &scope, out, false);
}

SqlError Compiler::expr(const Expr& e, Scope& scope, Flags flags, Typed& out) {
  DepthGuard g(depth_);
  if (depth_ > kMaxDepth)
    return makeError(900);
  out = Typed{};
  switch (e.kind) {
    case Expr::Kind::Number: {
      ParsedNumber n;
      if (!parseNumber(e.text, n))
        return makeError(1722);
      if (n.isInteger) {
        out.sql = std::to_string(n.integer);
      } else {
        char buf[40];
        auto r = std::to_chars(buf, buf + sizeof buf, n.real);
        out.sql.assign(buf, r.ptr);
        if (out.sql.find_first_of(".e") == std::string::npos)
          out.sql += ".0";
      }
      out.type = numberType();
      out.type.nullable = false;
      out.isLiteral = true;
      return {};
    }
    case Expr::Kind::String:
      if (e.text.empty()) {
        out.sql = "NULL";
        out.type = charType(0);
        out.isNull = true;
        return {};
      }
      out.sql = quoteLiteral(e.text);
      out.type = charType(static_cast<int32_t>(e.text.size()));
      out.type.nullable = false;
      out.isLiteral = true;
      return {};
    case Expr::Kind::Null:
      out.sql = "NULL";
      out.isNull = true;
      return {};
    case Expr::Kind::Placeholder:
      out.sql = parameter(e.text);
      return {};
    case Expr::Kind::Column:
      return column(e, scope, flags, out);
    case Expr::Kind::Star:
      return makeError(936);
    case Expr::Kind::Unary: {
      if (SqlError err = expr(*e.args[0], scope, flags, out))
        return err;
      if (SqlError err = toNumber(out))
        return err;
      if (e.text == "-")
        out.sql = "(-" + out.sql + ")";
      return {};
    }
    case Expr::Kind::Binary: {
      if (e.text == "||") {
        // A chain a || b || c ... is one call, however long.
        std::vector<const Expr*> operands;
        const Expr* left = &e;
        while (left->kind == Expr::Kind::Binary && left->text == "||") {
          operands.push_back(left->args[1].get());
          left = left->args[0].get();
        }
        operands.push_back(left);
        std::vector<std::string> texts;
        int32_t size = 0;
        for (size_t i = operands.size(); i-- > 0;) {
          Typed t;
          if (SqlError err = expr(*operands[i], scope, flags, t))
            return err;
          if (t.type.code == kTypeLong)
            return makeError(997);
          toText(t);
          size += t.type.size;
          out.isAggregate = out.isAggregate || t.isAggregate;
          texts.push_back(std::move(t.sql));
        }
        // SQLite takes at most 127 arguments per call: longer chains nest calls.
        while (texts.size() > 1) {
          std::vector<std::string> calls;
          for (size_t i = 0; i < texts.size(); i += 100) {
            std::string call = "ora_concat(";
            for (size_t k = i; k < texts.size() && k < i + 100; ++k) {
              if (k > i)
                call += ", ";
              call += texts[k];
            }
            calls.push_back(call + ")");
          }
          texts = std::move(calls);
        }
        out.sql = texts[0];
        out.type = varchar2Type(std::min<int32_t>(size, 2000));
        return {};
      }
      Typed a, b;
      if (SqlError err = expr(*e.args[0], scope, flags, a))
        return err;
      if (SqlError err = expr(*e.args[1], scope, flags, b))
        return err;
      out.isAggregate = a.isAggregate || b.isAggregate;
      const std::string& op = e.text;

      bool dateA = a.type.code == kTypeDate, dateB = b.type.code == kTypeDate;
      if (op == "+" && (dateA || dateB)) {
        if (dateA && dateB)
          return makeError(975);
        Typed& d = dateA ? a : b;
        Typed& n = dateA ? b : a;
        if (SqlError err = toNumber(n))
          return err;
        out.sql = "ora_date_add(" + d.sql + ", " + n.sql + ")";
        out.type = dateType();
        return {};
      }
      if (op == "-" && dateA) {
        if (dateB) {
          out.sql = "ora_date_diff(" + a.sql + ", " + b.sql + ")";
          out.type = numberType();
          return {};
        }
        if (SqlError err = toNumber(b))
          return err;
        out.sql = "ora_date_add(" + a.sql + ", -(" + b.sql + "))";
        out.type = dateType();
        return {};
      }
      if (SqlError err = toNumber(a))
        return err;
      if (SqlError err = toNumber(b))
        return err;
      out.type = numberType();
      if (op == "/") {
        out.sql = "ora_div(" + a.sql + ", " + b.sql + ")";
      } else {
        out.sql = "(" + a.sql + " " + op + " " + b.sql + ")";
      }
      return {};
    }
    case Expr::Kind::Compare: {
      Typed a, b;
      if (SqlError err = expr(*e.args[0], scope, flags, a))
        return err;
      if (SqlError err = expr(*e.args[1], scope, flags, b))
        return err;
      return compare(e.text, std::move(a), std::move(b), out);
    }
    case Expr::Kind::Quantified: {
      Flags inner = flags;
      inner.inOrIn = true;
      Typed v;
      if (SqlError err = expr(*e.args[0], scope, inner, v))
        return err;
      bool all = e.parts[0] == "ALL";
      if (e.query) {
        QueryOutput named;
        if (SqlError err = query(*e.query, &scope, named, true))
          return err;
        if (named.columns.size() != 1)
          return makeError(913);
        Typed c;
        c.sql = quoteIdentifier("c1");
        c.type = named.columns[0].type;
        Typed test;
        if (SqlError err = compare(e.text, v, c, test))
          return err;
        // ALL: no row fails the comparison (an unknown result fails it too).
        out.sql =
            all ? "(NOT EXISTS (SELECT 1 FROM (" + named.sql + ") WHERE " + test.sql + " IS NOT 1))"
                : "(EXISTS (SELECT 1 FROM (" + named.sql + ") WHERE " + test.sql + "))";
      } else {
        std::string sql;
        for (size_t i = 1; i < e.args.size(); ++i) {
          Typed item, test;
          if (SqlError err = expr(*e.args[i], scope, inner, item))
            return err;
          if (SqlError err = compare(e.text, v, item, test))
            return err;
          if (i > 1)
            sql += all ? " AND " : " OR ";
          sql += test.sql;
        }
        out.sql = "(" + sql + ")";
      }
      out.type = numberType();
      out.isAggregate = v.isAggregate;
      return {};
    }
    case Expr::Kind::Like: {
      Typed v, p, esc;
      if (SqlError err = expr(*e.args[0], scope, flags, v))
        return err;
      if (SqlError err = expr(*e.args[1], scope, flags, p))
        return err;
      if (v.type.code == kTypeLong)
        return makeError(997);
      toText(v);
      toText(p);
      out.sql = "ora_like(" + v.sql + ", " + p.sql;
      if (e.args.size() > 2) {
        if (SqlError err = expr(*e.args[2], scope, flags, esc))
          return err;
        toText(esc);
        out.sql += ", " + esc.sql;
      }
      out.sql += ")";
      if (e.negated)
        out.sql = "(NOT " + out.sql + ")";
      out.type = numberType();
      out.isAggregate = v.isAggregate || p.isAggregate;
      return {};
    }
    case Expr::Kind::In: {
      Flags inner = flags;
      inner.inOrIn = true;
      Typed v;
      if (SqlError err = expr(*e.args[0], scope, inner, v))
        return err;
      if (e.query) {
        QueryOutput sub;
        if (SqlError err = subquery(*e.query, scope, sub))
          return err;
        if (sub.columns.size() != 1)
          return makeError(913);
        Typed probe;
        probe.type = sub.columns[0].type;
        probe.sql = "\x01";
        Typed left = v;
        if (SqlError err = comparable(left, probe))
          return err;
        // The subquery's column converted the same way as the probe.
        std::string subSql = sub.sql;
        if (probe.sql != "\x01") {
          std::string conv = probe.sql;
          size_t at = conv.find('\x01');
          std::string colRef = "\"" + std::string("c1") + "\"";
          QueryOutput named;
          if (SqlError err = query(*e.query, &scope, named, true))
            return err;
          subSql = "SELECT " + conv.substr(0, at) + colRef + conv.substr(at + 1) + " FROM (" +
                   named.sql + ")";
        }
        out.sql = "(" + left.sql + (e.negated ? " NOT IN (" : " IN (") + subSql + "))";
      } else {
        std::string list;
        Typed left = v;
        bool first = true;
        for (size_t i = 1; i < e.args.size(); ++i) {
          Typed item;
          if (SqlError err = expr(*e.args[i], scope, inner, item))
            return err;
          Typed l = v;
          if (SqlError err = comparable(l, item))
            return err;
          if (first)
            left = l;
          if (!first)
            list += ", ";
          list += item.sql;
          first = false;
        }
        out.sql = "(" + left.sql + (e.negated ? " NOT IN (" : " IN (") + list + "))";
      }
      out.type = numberType();
      out.isAggregate = v.isAggregate;
      return {};
    }
    case Expr::Kind::Between: {
      Typed v, lo, hi;
      if (SqlError err = expr(*e.args[0], scope, flags, v))
        return err;
      if (SqlError err = expr(*e.args[1], scope, flags, lo))
        return err;
      if (SqlError err = expr(*e.args[2], scope, flags, hi))
        return err;
      Typed ge, le;
      if (SqlError err = compare(">=", v, lo, ge))
        return err;
      if (SqlError err = compare("<=", v, hi, le))
        return err;
      out.sql = "(" + ge.sql + " AND " + le.sql + ")";
      if (e.negated)
        out.sql = "(NOT " + out.sql + ")";
      out.type = numberType();
      out.isAggregate = v.isAggregate || lo.isAggregate || hi.isAggregate;
      return {};
    }
    case Expr::Kind::IsNull: {
      Typed v;
      if (SqlError err = expr(*e.args[0], scope, flags, v))
        return err;
      out.sql = "(" + v.sql + (e.negated ? " IS NOT NULL)" : " IS NULL)");
      out.type = numberType();
      out.isAggregate = v.isAggregate;
      return {};
    }
    case Expr::Kind::Exists: {
      QueryOutput sub;
      if (SqlError err = subquery(*e.query, scope, sub))
        return err;
      out.sql = "(EXISTS (" + sub.sql + "))";
      out.type = numberType();
      return {};
    }
    case Expr::Kind::And:
    case Expr::Kind::Or: {
      Flags inner = flags;
      if (e.kind == Expr::Kind::Or)
        inner.inOrIn = true;
      std::vector<std::string> parts;
      for (const ExprPtr& arg : e.args) {
        Typed a;
        if (SqlError err = expr(*arg, scope, inner, a))
          return err;
        out.isAggregate = out.isAggregate || a.isAggregate;
        parts.push_back(std::move(a.sql));
      }
      out.sql = joinBalanced(parts, 0, parts.size(), e.kind == Expr::Kind::And ? " AND " : " OR ");
      out.type = numberType();
      return {};
    }
    case Expr::Kind::Not: {
      Typed a;
      if (SqlError err = expr(*e.args[0], scope, flags, a))
        return err;
      out.sql = "(NOT " + a.sql + ")";
      out.type = numberType();
      out.isAggregate = a.isAggregate;
      return {};
    }
    case Expr::Kind::Function:
      return function(e, scope, flags, out);
    case Expr::Kind::Subquery: {
      QueryOutput sub;
      if (SqlError err = subquery(*e.query, scope, sub))
        return err;
      if (sub.columns.size() != 1)
        return makeError(913);
      // ora_one raises ORA-01427 when the subquery gives more than one row.
      QueryOutput named;
      if (SqlError err = query(*e.query, &scope, named, true))
        return err;
      out.sql = "(SELECT ora_one(" + quoteIdentifier("c1") + ") FROM (" + named.sql + "))";
      out.type = sub.columns[0].type;
      out.type.nullable = true;
      return {};
    }
  }
  return makeError(936);
}

SqlError Compiler::function(const Expr& e, Scope& scope, Flags flags, Typed& out) {
  const std::string& f = e.text;
  size_t n = e.args.size();
  bool aggregate = f == "COUNT" || f == "SUM" || f == "AVG" || f == "MIN" || f == "MAX";
  if (aggregate) {
    if (!flags.aggregatesAllowed)
      return makeError(934);
    if (flags.insideAggregate)
      return makeError(935);
    if (n != 1)
      return makeError(909);
    std::string distinct = e.distinct ? "DISTINCT " : "";
    out.isAggregate = true;
    if (f == "COUNT" && e.args[0]->kind == Expr::Kind::Star) {
      out.sql = "count(*)";
      out.type = numberType();
      out.type.nullable = false;
      return {};
    }
    Flags inner = flags;
    inner.insideAggregate = true;
    Typed a;
    if (SqlError err = expr(*e.args[0], scope, inner, a))
      return err;
    if (f == "COUNT") {
      out.sql = "count(" + distinct + a.sql + ")";
      out.type = numberType();
      out.type.nullable = false;
      return {};
    }
    if (f == "MIN" || f == "MAX") {
      if (a.type.code == kTypeLong || a.type.code == kTypeLongRaw)
        return makeError(997);
      if (a.type.code == kTypeChar) {
        // Trailing blanks do not count in CHAR comparisons.
        out.sql = (f == "MIN" ? "min(" : "max(") + distinct + a.sql + ")";
      } else {
        out.sql = (f == "MIN" ? "min(" : "max(") + distinct + a.sql + ")";
      }
      out.type = a.type;
      out.type.nullable = true;
      if (out.type.code == kTypeUnknown)
        out.type = varchar2Type(2000);
      return {};
    }
    if (SqlError err = toNumber(a))
      return err;
    if (f == "SUM") {
      out.sql = "ora_number(sum(" + distinct + a.sql + "))";
    } else if (f == "AVG") {
      out.sql = "ora_number(avg(" + distinct + a.sql + "))";
    } else {
      out.sql = "ora_number(avg(" + distinct + a.sql + "))";
    }
    out.type = numberType();
    return {};
  }
  if (e.distinct)
    return makeError(936);
  for (const ExprPtr& a : e.args)
    if (a->kind == Expr::Kind::Star)
      return makeError(936);
  std::vector<Typed> a(n);
  for (size_t i = 0; i < n; ++i) {
    if (SqlError err = expr(*e.args[i], scope, flags, a[i]))
      return err;
    out.isAggregate = out.isAggregate || a[i].isAggregate;
  }
  auto arity = [&](size_t lo, size_t hi) -> SqlError {
    if (n < lo)
      return makeError(938);
    if (n > hi)
      return makeError(939);
    return {};
  };
  auto call = [&](const char* name, std::initializer_list<size_t> idx) {
    std::string s = std::string(name) + "(";
    bool first = true;
    for (size_t i : idx) {
      if (i >= n)
        continue;
      if (!first)
        s += ", ";
      s += a[i].sql;
      first = false;
    }
    return s + ")";
  };
  auto allNumbers = [&]() -> SqlError {
    for (Typed& t : a)
      if (SqlError err = toNumber(t))
        return err;
    return {};
  };
  auto textSize = [&](const Typed& t) {
    return t.type.code == kTypeUnknown || t.type.size <= 0 ? 2000 : t.type.size;
  };

  if (f == "UPPER" || f == "LOWER" || f == "INITCAP") {
    if (SqlError err = arity(1, 1))
      return err;
    toText(a[0]);
    out.sql = call(f == "UPPER" ? "upper" : (f == "LOWER" ? "lower" : "ora_initcap"), {0});
    out.type = a[0].type.code == kTypeChar ? a[0].type : varchar2Type(textSize(a[0]));
    out.type.nullable = true;
    return {};
  }
  if (f == "SUBSTR") {
    if (SqlError err = arity(2, 3))
      return err;
    toText(a[0]);
    for (size_t i = 1; i < n; ++i)
      if (SqlError err = toNumber(a[i]))
        return err;
    out.sql = call("ora_substr", {0, 1, 2});
    out.type = varchar2Type(textSize(a[0]));
    return {};
  }
  if (f == "INSTR") {
    if (SqlError err = arity(2, 4))
      return err;
    toText(a[0]);
    toText(a[1]);
    for (size_t i = 2; i < n; ++i)
      if (SqlError err = toNumber(a[i]))
        return err;
    out.sql = call("ora_instr", {0, 1, 2, 3});
    out.type = numberType();
    return {};
  }
  if (f == "LENGTH") {
    if (SqlError err = arity(1, 1))
      return err;
    if (a[0].type.code == kTypeLong)
      return makeError(997);
    toText(a[0]);
    out.sql = call("ora_length", {0});
    out.type = numberType();
    return {};
  }
  if (f == "LTRIM" || f == "RTRIM") {
    if (SqlError err = arity(1, 2))
      return err;
    toText(a[0]);
    if (n > 1)
      toText(a[1]);
    out.sql = call(f == "LTRIM" ? "ora_ltrim" : "ora_rtrim", {0, 1});
    out.type = varchar2Type(textSize(a[0]));
    return {};
  }
  if (f == "LPAD" || f == "RPAD") {
    if (SqlError err = arity(2, 3))
      return err;
    toText(a[0]);
    if (SqlError err = toNumber(a[1]))
      return err;
    if (n > 2)
      toText(a[2]);
    out.sql = call(f == "LPAD" ? "ora_lpad" : "ora_rpad", {0, 1, 2});
    out.type = varchar2Type(2000);
    return {};
  }
  if (f == "REPLACE") {
    if (SqlError err = arity(2, 3))
      return err;
    for (Typed& t : a)
      toText(t);
    out.sql = call("ora_replace", {0, 1, 2});
    out.type = varchar2Type(2000);
    return {};
  }
  if (f == "CONCAT") {
    if (SqlError err = arity(2, 2))
      return err;
    toText(a[0]);
    toText(a[1]);
    out.sql = call("ora_concat", {0, 1});
    out.type = varchar2Type(std::min<int32_t>(textSize(a[0]) + textSize(a[1]), 2000));
    return {};
  }
  if (f == "CHR") {
    if (SqlError err = arity(1, 1))
      return err;
    if (SqlError err = toNumber(a[0]))
      return err;
    out.sql = call("ora_chr", {0});
    out.type = varchar2Type(1);
    return {};
  }
  if (f == "ASCII") {
    if (SqlError err = arity(1, 1))
      return err;
    toText(a[0]);
    out.sql = call("ora_ascii", {0});
    out.type = numberType();
    return {};
  }
  if (f == "NVL") {
    if (SqlError err = arity(2, 2))
      return err;
    Typed& x = a[0];
    Typed& y = a[1];
    if (x.type.code == kTypeDate) {
      if (SqlError err = toDate(y))
        return err;
    } else if (x.type.code == kTypeNumber) {
      if (SqlError err = toNumber(y))
        return err;
    } else if (isText(x.type.code)) {
      toText(y);
    }
    out.sql = "coalesce(" + x.sql + ", " + y.sql + ")";
    out.type = x.type.code == kTypeUnknown || x.isNull ? y.type : x.type;
    if (isText(out.type.code) && isText(y.type.code))
      out.type.size = std::max(out.type.size, y.type.size);
    out.type.nullable = y.type.nullable;
    return {};
  }
  if (f == "DECODE") {
    if (n < 3)
      return makeError(938);
    Typed x = a[0];
    // Search values are compared in the first search value's domain; results take the first
    // result's type. DECODE finds NULL equal to NULL.
    OraType resultType = a[2].type;
    bool resultUnknown = a[2].isNull || a[2].type.code == kTypeUnknown;
    std::string sql = "CASE";
    for (size_t i = 1; i + 1 < n; i += 2) {
      Typed l = x, s = a[i];
      if (SqlError err = comparable(l, s))
        return err;
      Typed r = a[i + 1];
      if (!resultUnknown) {
        if (resultType.code == kTypeDate) {
          if (SqlError err = toDate(r))
            return err;
        } else if (resultType.code == kTypeNumber) {
          if (SqlError err = toNumber(r))
            return err;
        } else if (isText(resultType.code)) {
          toText(r);
          if (resultType.code != kTypeLong)
            resultType.size = std::max(resultType.size, textSize(r));
        }
      } else if (!r.isNull) {
        resultType = r.type;
        resultUnknown = r.type.code == kTypeUnknown;
      }
      sql += " WHEN " + l.sql + " IS " + s.sql + " THEN " + r.sql;
    }
    if (n % 2 == 0) {
      Typed d = a[n - 1];
      if (!resultUnknown) {
        if (resultType.code == kTypeDate) {
          if (SqlError err = toDate(d))
            return err;
        } else if (resultType.code == kTypeNumber) {
          if (SqlError err = toNumber(d))
            return err;
        } else if (isText(resultType.code)) {
          toText(d);
          if (resultType.code != kTypeLong)
            resultType.size = std::max(resultType.size, textSize(d));
        }
      }
      sql += " ELSE " + d.sql;
    }
    sql += " END";
    out.sql = sql;
    out.type = resultUnknown ? varchar2Type(2000) : resultType;
    if (out.type.code == kTypeChar)
      out.type.code = kTypeVarchar2;
    out.type.nullable = true;
    return {};
  }
  if (f == "TO_CHAR") {
    if (SqlError err = arity(1, 2))
      return err;
    if (n > 1)
      toText(a[1]);
    if (a[0].type.code == kTypeDate) {
      out.sql = call("ora_date_text", {0, 1});
      out.type = varchar2Type(75);
    } else if (a[0].type.code == kTypeNumber) {
      out.sql = call("ora_num_text", {0, 1});
      out.type = varchar2Type(40);
    } else if (isText(a[0].type.code)) {
      if (n > 1) {
        if (SqlError err = toNumber(a[0]))
          return err;
        out.sql = call("ora_num_text", {0, 1});
        out.type = varchar2Type(40);
      } else {
        out.sql = a[0].sql;
        out.type = a[0].type;
      }
    } else {
      out.sql = call("ora_any_text", {0, 1});
      out.type = varchar2Type(2000);
    }
    out.type.nullable = true;
    return {};
  }
  if (f == "TO_DATE") {
    if (SqlError err = arity(1, 2))
      return err;
    if (n > 1)
      toText(a[1]);
    if (a[0].type.code == kTypeDate && n == 1) {
      out.sql = a[0].sql;
    } else {
      toText(a[0]);
      out.sql = call("ora_to_date", {0, 1});
    }
    out.type = dateType();
    return {};
  }
  if (f == "TO_NUMBER") {
    if (SqlError err = arity(1, 2))
      return err;
    if (a[0].type.code == kTypeNumber && n == 1) {
      out.sql = a[0].sql;
    } else {
      if (a[0].type.code == kTypeDate)
        return makeError(932);
      toText(a[0]);
      if (n > 1)
        toText(a[1]);
      out.sql = call("ora_to_number", {0, 1});
    }
    out.type = numberType();
    return {};
  }
  if (f == "TRUNC" || f == "ROUND") {
    if (SqlError err = arity(1, 2))
      return err;
    if (a[0].type.code == kTypeDate) {
      if (n > 1)
        toText(a[1]);
      out.sql = call(f == "TRUNC" ? "ora_trunc_date" : "ora_round_date", {0, 1});
      out.type = dateType();
      return {};
    }
    if (SqlError err = allNumbers())
      return err;
    out.sql = call(f == "TRUNC" ? "ora_trunc" : "ora_round", {0, 1});
    out.type = numberType();
    return {};
  }
  if (f == "ABS" || f == "SIGN" || f == "CEIL" || f == "FLOOR" || f == "SQRT") {
    if (SqlError err = arity(1, 1))
      return err;
    if (SqlError err = allNumbers())
      return err;
    std::string fn = "ora_" + f;
    for (char& c : fn)
      c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    out.sql = call(fn.c_str(), {0});
    out.type = numberType();
    return {};
  }
  if (f == "MOD" || f == "POWER") {
    if (SqlError err = arity(2, 2))
      return err;
    if (SqlError err = allNumbers())
      return err;
    out.sql = call(f == "MOD" ? "ora_mod" : "ora_power", {0, 1});
    out.type = numberType();
    return {};
  }
  if (f == "GREATEST" || f == "LEAST") {
    if (n < 1)
      return makeError(938);
    Typed first = a[0];
    std::string sql = f == "GREATEST" ? "ora_greatest(" : "ora_least(";
    for (size_t i = 0; i < n; ++i) {
      Typed t = a[i];
      if (first.type.code == kTypeDate) {
        if (SqlError err = toDate(t))
          return err;
      } else if (first.type.code == kTypeNumber) {
        if (SqlError err = toNumber(t))
          return err;
      } else {
        toText(t);
      }
      if (i)
        sql += ", ";
      sql += t.sql;
    }
    out.sql = sql + ")";
    out.type = first.type.code == kTypeChar ? varchar2Type(first.type.size) : first.type;
    if (out.type.code == kTypeUnknown)
      out.type = varchar2Type(2000);
    out.type.nullable = true;
    return {};
  }
  if (f == "ADD_MONTHS") {
    if (SqlError err = arity(2, 2))
      return err;
    if (SqlError err = toDate(a[0]))
      return err;
    if (SqlError err = toNumber(a[1]))
      return err;
    out.sql = call("ora_add_months", {0, 1});
    out.type = dateType();
    return {};
  }
  if (f == "LAST_DAY") {
    if (SqlError err = arity(1, 1))
      return err;
    if (SqlError err = toDate(a[0]))
      return err;
    out.sql = call("ora_last_day", {0});
    out.type = dateType();
    return {};
  }
  if (f == "MONTHS_BETWEEN") {
    if (SqlError err = arity(2, 2))
      return err;
    if (SqlError err = toDate(a[0]))
      return err;
    if (SqlError err = toDate(a[1]))
      return err;
    out.sql = call("ora_months_between", {0, 1});
    out.type = numberType();
    return {};
  }
  return makeError(904);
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

// SQLite reads an integer constant in ORDER BY or GROUP BY as a column position; Oracle
// sorts or groups by the constant. A function call is never taken for a position.
std::string constantKey(const Typed& t) {
  if (t.type.code == kTypeNumber &&
      t.sql.find_first_not_of("0123456789.-+()e") == std::string::npos)
    return "ora_number(" + t.sql + ")";
  return t.sql;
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
    from += (item.isSubquery ? item.written.name : quoteIdentifier(item.object.physical)) + " AS " +
            quoteIdentifier(item.sqlAlias);
    placed[t] = true;
  }
  for (bool progress = true; progress;) {
    progress = false;
    for (size_t t = 0; t < count; ++t) {
      if (placed[t] || !placed[*drivers[t].begin()])
        continue;
      const ScopeItem& item = scope.items[t];
      from += (from.empty() ? "" : " LEFT JOIN ") +
              (item.isSubquery ? item.written.name : quoteIdentifier(item.object.physical)) +
              " AS " + quoteIdentifier(item.sqlAlias) + " ON ";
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
                             std::string& whereSql, std::string& tailSql, std::string& limitSql) {
  if (SqlError e = fromItems(core.from, scope))
    return e;
  if (SqlError e = whereClause(core.where.get(), scope, fromSql, whereSql, limitSql))
    return e;
  bool grouped = !core.groupBy.empty();
  std::vector<std::string> groupSql;
  for (const ExprPtr& g : core.groupBy) {
    Flags flags;
    Typed t;
    if (SqlError e = expr(*g, scope, flags, t))
      return e;
    groupSql.push_back(constantKey(t));
  }
  bool aggregated = grouped || core.having != nullptr;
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
    columns.push_back(ResultColumn{it.hasAlias ? it.alias : it.heading, t.type});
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
  // ROWNUM limits the rows before grouping and DISTINCT; a LIMIT would come after them. Over
  // tables (not views or outer joins) the limited rows are chosen by rowid in a subquery.
  bool byRowid = !limitSql.empty() && (aggregated || core.distinct);
  for (const ScopeItem& item : scope.items) {
    if (item.isSubquery || item.outer || item.object.kind != ObjectKind::Table)
      byRowid = false;
  }
  if (byRowid) {
    std::string ids;
    for (const ScopeItem& item : scope.items) {
      if (!ids.empty())
        ids += ", ";
      ids += quoteIdentifier(item.sqlAlias) + ".rowid";
    }
    if (scope.items.size() > 1)
      ids = "(" + ids + ")";
    std::string chosen = ids + " IN (SELECT " +
                         (scope.items.size() > 1 ? ids.substr(1, ids.size() - 2) : ids) + " FROM " +
                         fromSql + (whereSql.empty() ? "" : " WHERE " + whereSql) + " LIMIT " +
                         limitSql + ")";
    whereSql = whereSql.empty() ? chosen : whereSql + " AND " + chosen;
    limitSql.clear();
  }
  return {};
}

SqlError Compiler::query(const Query& q, Scope* parent, QueryOutput& out, bool positionalNames) {
  DepthGuard g(depth_);
  if (depth_ > kMaxDepth)
    return makeError(900);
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
    std::vector<Typed> items;
    std::string fromSql, whereSql, tailSql, limitSql;
    if (SqlError e =
            coreParts(core, scope, items, out.columns, fromSql, whereSql, tailSql, limitSql))
      return e;
    // ORDER BY: positions, select-list aliases, or expressions over the FROM items.
    std::vector<std::string> keys;
    std::vector<bool> keyIsPosition;
    for (const OrderItem& o : q.orderBy) {
      const Expr& x = *o.expr;
      if (x.kind == Expr::Kind::Number) {
        ParsedNumber n;
        if (!parseNumber(x.text, n) || !n.isInteger || n.integer < 1 ||
            n.integer > static_cast<int64_t>(items.size()))
          return makeError(1785);
        keys.push_back(std::to_string(n.integer));
        keyIsPosition.push_back(true);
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
          keys.push_back(std::to_string(found + 1));
          keyIsPosition.push_back(true);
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
      keys.push_back(constantKey(t));
      keyIsPosition.push_back(false);
    }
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
                 orderSuffix(q.orderBy[i].descending);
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
        out.sql += keys[i] + orderSuffix(q.orderBy[i].descending);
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

// ---- DML -------------------------------------------------------------------------------------

SqlError Compiler::storeValue(Typed v, const CatalogueColumn& col, std::string& sql) {
  if (v.isNull) {
    sql = "NULL";
    return {};
  }
  const OraType& t = col.type;
  switch (t.code) {
    case kTypeNumber:
      if (v.type.code == kTypeDate || v.type.code == kTypeRaw || v.type.code == kTypeLongRaw)
        return makeError(932);
      sql = "ora_store_number(" + v.sql + ", " + std::to_string(t.precision) + ", " +
            std::to_string(t.scale) + ")";
      return {};
    case kTypeDate:
      if (SqlError e = toDate(v))
        return e;
      sql = "ora_store_date(" + v.sql + ")";
      return {};
    case kTypeChar:
      toText(v);
      sql = "ora_store_char(" + v.sql + ", " + std::to_string(t.size) + ")";
      return {};
    case kTypeRaw:
    case kTypeLongRaw:
      sql = "ora_store_raw(" + v.sql + ", " + std::to_string(t.code == kTypeRaw ? t.size : 0) + ")";
      return {};
    case kTypeLong:
      if (v.type.code == kTypeRaw || v.type.code == kTypeLongRaw)
        return makeError(932);
      toText(v);
      sql = "ora_store_text(" + v.sql + ", 0)";
      return {};
    default:
      if (v.type.code == kTypeRaw || v.type.code == kTypeLongRaw) {
        toText(v);
      }
      toText(v);
      sql = "ora_store_text(" + v.sql + ", " +
            std::to_string(t.code == kTypeVarchar2 ? t.size : 0) + ")";
      return {};
  }
}

SqlError Compiler::insert(const DmlSyntax& dml, CompiledStatement& out) {
  CatalogueObject table;
  if (SqlError e = resolveTable(dml.table, table))
    return e;
  if (table.kind != ObjectKind::Table)
    return makeError(1732);
  out.target = QualifiedName{table.owner, table.name};
  std::vector<const CatalogueColumn*> targets;
  if (dml.columns.empty()) {
    for (const CatalogueColumn& c : table.columns)
      targets.push_back(&c);
  } else {
    for (const std::string& name : dml.columns) {
      const CatalogueColumn* found = nullptr;
      for (const CatalogueColumn& c : table.columns)
        if (c.name == name)
          found = &c;
      if (!found)
        return makeError(904);
      for (const CatalogueColumn* t : targets)
        if (t == found)
          return makeError(957);
      targets.push_back(found);
    }
  }
  std::string sql = "INSERT INTO " + quoteIdentifier(table.physical) + " (";
  for (size_t i = 0; i < targets.size(); ++i) {
    if (i)
      sql += ", ";
    sql += quoteIdentifier(targets[i]->name);
  }
  sql += ") ";
  if (dml.query) {
    QueryOutput sub;
    if (SqlError e = query(*dml.query, nullptr, sub, true))
      return e;
    if (sub.columns.size() > targets.size())
      return makeError(913);
    if (sub.columns.size() < targets.size())
      return makeError(947);
    sql += "SELECT ";
    for (size_t i = 0; i < targets.size(); ++i) {
      Typed v;
      v.sql = quoteIdentifier("c" + std::to_string(i + 1));
      v.type = sub.columns[i].type;
      std::string s;
      if (SqlError e = storeValue(v, *targets[i], s))
        return e;
      if (i)
        sql += ", ";
      sql += s;
    }
    sql += " FROM (" + sub.sql + ")";
  } else {
    if (dml.values.size() > targets.size())
      return makeError(913);
    if (dml.values.size() < targets.size())
      return makeError(947);
    Scope empty;
    sql += "VALUES (";
    for (size_t i = 0; i < targets.size(); ++i) {
      Flags flags;
      flags.columnsAllowed = false;
      Typed v;
      if (SqlError e = expr(*dml.values[i], empty, flags, v))
        return e;
      std::string s;
      if (SqlError e = storeValue(v, *targets[i], s))
        return e;
      if (i)
        sql += ", ";
      sql += s;
    }
    sql += ")";
  }
  out.sqliteText = sql;
  return {};
}

SqlError Compiler::update(const DmlSyntax& dml, CompiledStatement& out) {
  Scope scope;
  ScopeItem item;
  item.alias = dml.alias;
  item.written = dml.table;
  item.sqlAlias = nextAlias();
  if (SqlError e = resolveTable(dml.table, item.object))
    return e;
  if (item.object.kind != ObjectKind::Table)
    return makeError(942);
  item.columns = item.object.columns;
  out.target = QualifiedName{item.object.owner, item.object.name};
  std::string physical = item.object.physical;
  scope.items.push_back(std::move(item));
  std::string sql = "UPDATE " + quoteIdentifier(physical) + " AS " +
                    quoteIdentifier(scope.items[0].sqlAlias) + " SET ";
  std::set<std::string> seen;
  for (size_t i = 0; i < dml.assignments.size(); ++i) {
    const Assignment& a = dml.assignments[i];
    const CatalogueColumn* col = nullptr;
    for (const CatalogueColumn& c : scope.items[0].columns)
      if (c.name == a.column)
        col = &c;
    if (!col)
      return makeError(904);
    if (!seen.insert(a.column).second)
      return makeError(957);
    Flags flags;
    Typed v;
    if (SqlError e = expr(*a.value, scope, flags, v))
      return e;
    std::string s;
    if (SqlError e = storeValue(v, *col, s))
      return e;
    if (i)
      sql += ", ";
    sql += quoteIdentifier(col->name) + " = " + s;
  }
  if (dml.where) {
    Flags flags;
    Typed w;
    if (SqlError e = expr(*dml.where, scope, flags, w))
      return e;
    sql += " WHERE " + w.sql;
  }
  out.sqliteText = sql;
  return {};
}

SqlError Compiler::del(const DmlSyntax& dml, CompiledStatement& out) {
  Scope scope;
  ScopeItem item;
  item.alias = dml.alias;
  item.written = dml.table;
  item.sqlAlias = nextAlias();
  if (SqlError e = resolveTable(dml.table, item.object))
    return e;
  if (item.object.kind != ObjectKind::Table)
    return makeError(942);
  item.columns = item.object.columns;
  out.target = QualifiedName{item.object.owner, item.object.name};
  std::string sql = "DELETE FROM " + quoteIdentifier(item.object.physical) + " AS " +
                    quoteIdentifier(item.sqlAlias);
  scope.items.push_back(std::move(item));
  if (dml.where) {
    Flags flags;
    Typed w;
    if (SqlError e = expr(*dml.where, scope, flags, w))
      return e;
    sql += " WHERE " + w.sql;
  }
  out.sqliteText = sql;
  return {};
}

SqlError Compiler::defaultValue(const Expr& e, const OraType& type, std::string& sql) {
  Scope empty;
  Flags flags;
  flags.columnsAllowed = false;
  Typed v;
  if (SqlError err = expr(e, empty, flags, v))
    return err;
  if (!parameters.empty())
    return makeError(984);
  CatalogueColumn col{"", type};
  return storeValue(v, col, sql);
}

}  // namespace

SqlError compileStatement(const Statement& statement, Catalogue& catalogue,
                          const SessionContext& context, const CompileOptions& options,
                          CompiledStatement& out) {
  out = CompiledStatement{};
  Statement parsed;
  DmlSyntax dml;
  if (SqlError e = parseText(statement.text, parsed, dml)) return e;
  out.kind = parsed.kind;
  Compiler compiler(catalogue, context, options);
  SqlError e;
  switch (parsed.kind) {
    case StatementKind::Select: {
      QueryOutput q;
      e = compiler.query(*dml.query, nullptr, q, false);
      out.sqliteText = q.sql;
      out.columns = q.columns;
      break;
    }
    case StatementKind::Insert:
      e = compiler.insert(dml, out);
      break;
    case StatementKind::Update:
      e = compiler.update(dml, out);
      break;
    case StatementKind::Delete:
      e = compiler.del(dml, out);
      break;
    case StatementKind::CreateView: {
      // The view's query; the runtime names the columns.
      Statement inner;
      DmlSyntax innerDml;
      if (SqlError pe = parseText(parsed.viewQueryText, inner, innerDml)) return pe;
      QueryOutput q;
      e = compiler.query(*innerDml.query, nullptr, q, false);
      if (!e && !parsed.viewColumnNames.empty()) {
        if (parsed.viewColumnNames.size() != q.columns.size())
          return makeError(parsed.viewColumnNames.size() < q.columns.size() ? 913 : 947);
        for (size_t i = 0; i < q.columns.size(); ++i) q.columns[i].name = parsed.viewColumnNames[i];
        // Rename through an outer SELECT so the SQLite view carries the Oracle names.
        std::string outer = "SELECT ";
        QueryOutput positional;
        Compiler again(catalogue, context, options);
        if (SqlError pe = again.query(*innerDml.query, nullptr, positional, true)) return pe;
        for (size_t i = 0; i < q.columns.size(); ++i) {
          if (i) outer += ", ";
          outer += quoteIdentifier("c" + std::to_string(i + 1)) + " AS " +
                   quoteIdentifier(q.columns[i].name);
        }
        q.sql = outer + " FROM (" + positional.sql + ")";
      }
      if (!e) {
        std::set<std::string> names;
        for (const ResultColumn& c : q.columns) {
          if (!names.insert(c.name).second) return makeError(957);
          if (c.name.size() > 30) return makeError(998);
        }
      }
      out.sqliteText = q.sql;
      out.columns = q.columns;
      break;
    }
    case StatementKind::CreateTable: {
      // Nothing to run here; defaults are compiled by compileDefault callers via parse.
      return makeError(900);
    }
    default:
      return makeError(900);
  }
  if (e) {
    out.sqliteText.clear();
    out.columns.clear();
    return e;
  }
  out.parameters = compiler.parameters;
  out.objects = compiler.objects;
  out.usesSequences = out.sqliteText.find("ociw32_nextval(") != std::string::npos ||
                      out.sqliteText.find("ociw32_currval(") != std::string::npos;
  return {};
}

SqlError compileQuery(std::string_view selectText, Catalogue& catalogue,
                      const SessionContext& context, const CompileOptions& options,
                      CompiledStatement& out) {
  Statement st;
  st.text.assign(selectText);
  st.kind = StatementKind::Select;
  SqlError e = compileStatement(st, catalogue, context, options, out);
  if (!e && out.kind != StatementKind::Select) {
    out = CompiledStatement{};
    return makeError(928);
  }
  return e;
}

namespace {

// Defaults name no tables: a catalogue that knows none.
class NoTables : public Catalogue {
 public:
  bool findObject(std::string_view, std::string_view, std::string_view, CatalogueObject&) override {
    return false;
  }
};

}  // namespace

SqlError parseStatement(std::string_view text, Statement& out) {
  DmlSyntax dml;
  if (SqlError e = parseText(text, out, dml)) return e;
  if (out.kind == StatementKind::CreateTable || out.kind == StatementKind::AlterTable) {
    NoTables none;
    SessionContext context;
    CompileOptions options;
    for (ColumnDefinition& col : out.columns) {
      if (col.defaultText.empty() || !col.typeGiven)
        continue;
      ExprPtr e;
      if (SqlError err = parseExpressionText(col.defaultText, e)) return err;
      Compiler compiler(none, context, options);
      if (SqlError err = compiler.defaultValue(*e, col.type, col.defaultSql)) return err;
    }
  }
  return {};
}

SqlError compileDefaultValue(std::string_view text, const OraType& type, std::string& sql) {
  ExprPtr e;
  if (SqlError err = parseExpressionText(text, e))
    return err;
  NoTables none;
  SessionContext context;
  CompileOptions options;
  Compiler compiler(none, context, options);
  return compiler.defaultValue(*e, type, sql);
}

}  // namespace ociw32::sql
