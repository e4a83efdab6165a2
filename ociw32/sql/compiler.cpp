// The compiler's entry points: statements to SQLite text with Oracle's semantics.
//
// Names are written with quoteIdentifier and text literals with their quotes doubled, so
// nothing of a statement reaches SQLite but through the front end.
#include <set>

#include "compiler.h"

namespace ociw32::sql {

std::string quoteIdentifier(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '"';
  for (char c : name) {
    if (c == '"')
      out += '"';
    out += c;
  }
  out += '"';
  return out;
}

namespace front {

// Joins conditions with AND or OR in a balanced tree of parentheses: SQLite refuses
// expressions nested more than 1000 deep, and a flat chain of n terms is n deep to it.
std::string joinBalanced(const std::vector<std::string>& parts, size_t from, size_t to,
                         const char* op) {
  if (to - from == 1)
    return parts[from];
  if (to - from <= 8) {
    std::string s = "(";
    for (size_t i = from; i < to; ++i) {
      if (i > from)
        s += op;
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
    if (c == '\'')
      out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

bool isText(int16_t code) {
  return code == kTypeVarchar2 || code == kTypeChar || code == kTypeLong || code == kTypeRowid ||
         code == kTypeMlsLabel;
}

}  // namespace front

using front::Compiler;
using front::QueryOutput;

SqlError compileStatement(const Statement& statement, Catalogue& catalogue,
                          const SessionContext& context, const CompileOptions& options,
                          CompiledStatement& out) {
  out = CompiledStatement{};
  Statement parsed;
  DmlSyntax dml;
  if (SqlError e = parseText(statement.text, parsed, dml))
    return e;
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
      if (SqlError pe = parseText(parsed.viewQueryText, inner, innerDml))
        return pe;
      QueryOutput q;
      e = compiler.query(*innerDml.query, nullptr, q, false);
      if (!e && !parsed.viewColumnNames.empty()) {
        if (parsed.viewColumnNames.size() != q.columns.size())
          return makeError(parsed.viewColumnNames.size() < q.columns.size() ? 913 : 947);
        for (size_t i = 0; i < q.columns.size(); ++i)
          q.columns[i].name = parsed.viewColumnNames[i];
        // Rename through an outer SELECT so the SQLite view carries the Oracle names.
        std::string outer = "SELECT ";
        QueryOutput positional;
        Compiler again(catalogue, context, options);
        if (SqlError pe = again.query(*innerDml.query, nullptr, positional, true))
          return pe;
        for (size_t i = 0; i < q.columns.size(); ++i) {
          if (i)
            outer += ", ";
          outer += quoteIdentifier("c" + std::to_string(i + 1)) + " AS " +
                   quoteIdentifier(q.columns[i].name);
        }
        q.sql = outer + " FROM (" + positional.sql + ")";
      }
      if (!e) {
        std::set<std::string> names;
        for (const ResultColumn& c : q.columns) {
          if (!names.insert(c.name).second)
            return makeError(957);
          if (c.name.size() > 30)
            return makeError(998);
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
  if (out.usesSequences && parsed.kind == StatementKind::Select && dml.query) {
    // A sorted, grouped or deduplicated query, or a set operation, takes no sequence values.
    const Query& q = *dml.query;
    bool refused = !q.orderBy.empty() || q.cores.size() > 1;
    for (const SelectCore& c : q.cores)
      refused = refused || c.distinct || !c.groupBy.empty();
    if (refused) {
      out = CompiledStatement{};
      return makeError(2287);
    }
  }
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
  if (SqlError e = parseText(text, out, dml))
    return e;
  if (out.kind == StatementKind::CreateTable || out.kind == StatementKind::AlterTable) {
    NoTables none;
    SessionContext context;
    CompileOptions options;
    for (ColumnDefinition& col : out.columns) {
      if (col.defaultText.empty() || !col.typeGiven)
        continue;
      ExprPtr e;
      if (SqlError err = parseExpressionText(col.defaultText, e))
        return err;
      Compiler compiler(none, context, options);
      if (SqlError err = compiler.defaultValue(*e, col.type, col.defaultSql))
        return err;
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
