// Recursive-descent parser for the Oracle 7 statements the stand-in accepts: queries, DML,
// the DDL of schemas, ALTER SESSION, and the PL/SQL of packages, procedures and call blocks.
// Nesting is bounded so that no input can exhaust the stack.
#include <algorithm>

#include "syntax.h"

namespace ociw32::sql {
namespace {

// Counts guarded calls, not brackets. A parenthesised expression passes through expr, additive and
// primary, three levels each time, so about 66 nested parentheses reach the bound.
constexpr int kMaxDepth = 200;

// These words cannot be bare names, and that is how an optional alias is told from the next
// clause: in "FROM emp WHERE" the word WHERE is no alias. Adding a word forbids it as an unquoted
// table or column name. The text has to be upper case, as the lexer leaves it.
bool isReserved(const std::string& w) {
  static constexpr std::string_view kWords[] = {
      "ALL",       "AND",    "AS",     "ASC",    "BETWEEN", "BY",    "CONNECT", "DESC",
      "DISTINCT",  "ESCAPE", "EXISTS", "FOR",    "FROM",    "GROUP", "HAVING",  "IN",
      "INTERSECT", "INTO",   "IS",     "LIKE",   "MINUS",   "NOT",   "NULL",    "ON",
      "OR",        "ORDER",  "PRIOR",  "SELECT", "SET",     "START", "UNION",   "VALUES",
      "WHERE",     "WITH",   "UPDATE", "DELETE", "INSERT",  "BEGIN", "END",     "IS",
  };
  for (std::string_view k : kWords)
    if (w == k)
      return true;
  return false;
}

// A statement form Oracle 7 has and the stand-in does not carry out.
SqlError unsupported(const std::string& what) {
  // No position is set here; parseText fills in the parser's offset when the error carries none.
  SqlError e;
  e.code = 3001;
  e.text = "ORA-03001: unimplemented feature: " + what;
  return e;
}

// Walks the token list with one cursor, `p_`. A parsing method starts at the first token of its
// construct and leaves the cursor after the last; it returns an SqlError that tests true on
// failure, and the output may then be half filled. Going back over tokens is rare: procedureBody
// and the BEGIN block in statement do it by saving the cursor.
class Parser {
 public:
  Parser(std::string_view text, std::vector<Token> tokens) : text_(text), t_(std::move(tokens)) {}

  SqlError statement(Statement& st, DmlSyntax& dml);
  // Where the parser stands: the offset of the token it has not taken yet.
  size_t offset() const { return t_[std::min(p_, t_.size() - 1)].begin; }
  // Accepts one expression and nothing after it, not even a semicolon.
  SqlError expressionOnly(ExprPtr& out) {
    SqlError e = expr(out);
    if (e)
      return e;
    if (!atEnd())
      return makeError(933);
    return {};
  }

 private:
  // A view, not a copy, so the caller's text has to outlive the parser. Token offsets index into
  // it.
  std::string_view text_;
  // Ends with the End token from tokenize. The list is not changed after construction, so
  // references to tokens stay valid while the cursor moves.
  std::vector<Token> t_;
  // Index of the next token to take. Code that does a bare ++p_ has to know that the current token
  // is not End, since cur() does no bounds check.
  size_t p_ = 0;
  int depth_ = 0;

  // Raises the depth for the life of a call and lowers it in the destructor, so the many early
  // returns need no cleanup. The depth is tested after the guard is made and so includes the
  // current call.
  struct DepthGuard {
    int& d;
    explicit DepthGuard(int& depth) : d(depth) { ++d; }
    ~DepthGuard() { --d; }
  };

  const Token& cur() const { return t_[p_]; }
  // Clamped to the End token, so looking several tokens ahead near the end of the text is harmless
  // and simply matches nothing.
  const Token& ahead(size_t k) const { return t_[std::min(p_ + k, t_.size() - 1)]; }
  bool atEnd() const { return cur().kind == TokenKind::End; }
  // Matches unquoted words alone: "SELECT" in double quotes is a name, not a keyword. `w` has to
  // be given in upper case.
  bool isWord(std::string_view w) const { return cur().kind == TokenKind::Word && cur().text == w; }
  bool isWordAt(size_t k, std::string_view w) const {
    const Token& t = ahead(k);
    return t.kind == TokenKind::Word && t.text == w;
  }
  bool isSym(std::string_view s) const {
    return cur().kind == TokenKind::Symbol && cur().text == s;
  }
  bool isSymAt(size_t k, std::string_view s) const {
    const Token& t = ahead(k);
    return t.kind == TokenKind::Symbol && t.text == s;
  }
  // Takes the word if it matches and leaves the cursor alone if not. The long else-if chains below
  // depend on that, as does calling it for an optional word and ignoring the answer.
  bool acceptWord(std::string_view w) {
    if (!isWord(w))
      return false;
    ++p_;
    return true;
  }
  bool acceptSym(std::string_view s) {
    if (!isSym(s))
      return false;
    ++p_;
    return true;
  }
  void advance() {
    if (!atEnd())
      ++p_;
  }
  bool isName() const {
    return cur().kind == TokenKind::QuotedWord ||
           (cur().kind == TokenKind::Word && !isReserved(cur().text));
  }
  bool isNameAt(size_t k) const {
    const Token& t = ahead(k);
    return t.kind == TokenKind::QuotedWord || (t.kind == TokenKind::Word && !isReserved(t.text));
  }
  // A name (quoted or not reserved). Error code when missing.
  SqlError name(std::string& out, int32_t code = 931) {
    // With the default code a missing name at the end of the text is reported as 921. A caller
    // that passes its own code gets that code at the end too.
    if (!isName())
      return makeError(atEnd() && code == 931 ? 921 : code);
    out = cur().text;
    ++p_;
    return {};
  }
  bool isPhysicalAttribute() const {
    for (std::string_view w : {"PCTFREE", "PCTUSED", "INITRANS", "MAXTRANS", "STORAGE", "ALLOCATE",
                               "DEALLOCATE", "CACHE", "NOCACHE", "PARALLEL", "NOPARALLEL"})
      if (isWord(w))
        return true;
    return false;
  }
  // A password after IDENTIFIED BY, as written (quotes removed); Oracle 7 compares passwords
  // without regard to case.
  SqlError password(std::string& out) {
    // The token kind is tested instead of isName, so a reserved word may serve as a password.
    if (cur().kind != TokenKind::Word && cur().kind != TokenKind::QuotedWord)
      return makeError(922);
    // An unquoted word's token text is already folded to upper case, so the spelling is cut from
    // the source instead.
    out = cur().kind == TokenKind::QuotedWord
              ? cur().text
              : std::string(text_.substr(cur().begin, cur().end - cur().begin));
    ++p_;
    return {};
  }
  // Reads name or owner.name: scott.emp gives owner SCOTT and name EMP, and a lone name leaves the
  // owner empty. A third part is not taken and is left for the caller to deal with.
  SqlError qualifiedName(QualifiedName& out, int32_t code = 903) {
    std::string first;
    if (SqlError e = name(first, code))
      return e;
    if (acceptSym(".")) {
      out.owner = first;
      if (SqlError e = name(out.name, code))
        return e;
    } else {
      out.owner.clear();
      out.name = first;
    }
    return {};
  }
  // Optional ';' then the end of the text.
  SqlError finish() {
    acceptSym(";");
    if (!atEnd())
      return makeError(933);
    return {};
  }

  std::string heading(size_t from, size_t to) const;

  // The kinds of schema object Oracle 7 has, as CREATE and ALTER name them.
  bool isOracleObjectWord() const {
    for (std::string_view w :
         {"SEQUENCE", "USER", "INDEX", "VIEW", "PROCEDURE", "PACKAGE", "TRIGGER", "FUNCTION",
          "TABLESPACE", "SYSTEM", "DATABASE", "ROLE", "PROFILE", "CLUSTER", "ROLLBACK", "SNAPSHOT",
          "SCHEMA", "RESOURCE", "CONTROLFILE"}) {
      if (isWord(w))
        return true;
    }
    return false;
  }

  // queries
  SqlError query(std::unique_ptr<Query>& out);
  SqlError queryMember(SelectCore& core, std::vector<std::unique_ptr<Query>>& extra);
  SqlError selectCore(SelectCore& core);
  SqlError fromItem(FromItem& item);
  SqlError orderBy(std::vector<OrderItem>& out);
  SqlError callArguments(Expr& call);

  // expressions and conditions
  SqlError expr(ExprPtr& out);  // full condition grammar
  SqlError orExpr(ExprPtr& out);
  SqlError andExpr(ExprPtr& out);
  SqlError notExpr(ExprPtr& out);
  SqlError predicate(ExprPtr& out);
  SqlError additive(ExprPtr& out);
  SqlError multiplicative(ExprPtr& out);
  SqlError unary(ExprPtr& out);
  SqlError primary(ExprPtr& out);

  // statements
  SqlError insert(DmlSyntax& dml);
  SqlError update(DmlSyntax& dml);
  SqlError del(DmlSyntax& dml);
  SqlError create(Statement& st, DmlSyntax& dml);
  SqlError createTable(Statement& st);
  SqlError nameList(std::vector<std::string>& out);
  SqlError parenthesizedText(std::string& out);
  SqlError constraintState(ConstraintDefinition& c);
  SqlError references(ConstraintDefinition& c);
  SqlError tableConstraint(ConstraintDefinition& c);
  bool atTableConstraint() const;
  SqlError columnDefinition(Statement& st, ColumnDefinition& col, bool modify);
  void skipPhysicalClauses();
  SqlError createIndex(Statement& st);
  SqlError signedInteger(int64_t& out);
  SqlError createSequence(Statement& st);
  SqlError alterTable(Statement& st);
  SqlError comment(Statement& st);
  SqlError revoke(Statement& st);
  SqlError dataType(OraType& type, bool sized);
  SqlError plsqlType(PlsqlType& type);
  SqlError arguments(std::vector<ArgumentDefinition>& out);
  SqlError procedureBody(ProcedureDefinition& proc);
  SqlError skipUnit();
  SqlError subprogram(ProcedureDefinition& pd, bool isFunction, size_t from);
  size_t lineOf(size_t offset) const;
  size_t unitBegin_ = 0;  // where the PL/SQL unit's source starts (its first line is line 1)
  SqlError packageHeader(Statement& st);
  SqlError packageBody(Statement& st);
  SqlError grant(Statement& st);
  SqlError drop(Statement& st);
  SqlError alter(Statement& st);
  SqlError plsqlCall(Statement& st);
  void sourceLinesFrom(size_t begin, Statement& st);
  SqlError skipBalanced();
};

// Rebuilds an expression's text from tokens [from, to) as the heading of a column without an
// alias: upper case, with blanks and comments gone. "nvl(a, 'x')" becomes NVL(A,'X'), and "sal  +
// 1" becomes SAL+1.
std::string Parser::heading(size_t from, size_t to) const {
  std::string h;
  auto wordLike = [](TokenKind k) {
    return k == TokenKind::Word || k == TokenKind::QuotedWord || k == TokenKind::Number;
  };
  for (size_t i = from; i < to && i < t_.size(); ++i) {
    const Token& t = t_[i];
    // Blanks go; two words in a row keep one between them.
    if (i > from && wordLike(t.kind) && wordLike(t_[i - 1].kind))
      h += ' ';
    switch (t.kind) {
      case TokenKind::String: {
        h += '\'';
        for (char c : t.text) {
          if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
          h += c;
          // The lexer reduced a doubled quote to one, so it is doubled again here to look as it
          // did in the statement.
          if (c == '\'')
            h += '\'';
        }
        h += '\'';
        break;
      }
      case TokenKind::Placeholder:
        h += ':';
        h += t.text;
        break;
      case TokenKind::Number:
        for (char c : t.text)
          h += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        break;
      default:
        h += t.text;
        break;
    }
  }
  return h;
}

// ---- queries ---------------------------------------------------------------------------------

SqlError Parser::query(std::unique_ptr<Query>& out) {
  // A compound query is kept flat: `cores` has one more element than `ops`, and ops[i] stands
  // between cores[i] and cores[i + 1]. UNION, INTERSECT and MINUS are thus recorded in written
  // order with no precedence among them. A trailing ORDER BY belongs to the whole compound.
  DepthGuard g(depth_);
  if (depth_ > kMaxDepth)
    return makeError(900);
  out = std::make_unique<Query>();
  std::vector<std::unique_ptr<Query>> extra;
  for (;;) {
    out->cores.emplace_back();
    if (SqlError e = queryMember(out->cores.back(), extra))
      return e;
    SetOp op;
    if (acceptWord("UNION")) {
      op = acceptWord("ALL") ? SetOp::UnionAll : SetOp::Union;
    } else if (acceptWord("INTERSECT")) {
      op = SetOp::Intersect;
    } else if (acceptWord("MINUS")) {
      op = SetOp::Minus;
    } else {
      break;
    }
    out->ops.push_back(op);
  }
  if (isWord("ORDER")) {
    if (SqlError e = orderBy(out->orderBy))
      return e;
  }
  return {};
}

// One member of a compound query: a SELECT, or a parenthesised query (kept as a FROM subquery
// of a SELECT * so that the emitter needs no special case).
SqlError Parser::queryMember(SelectCore& core, std::vector<std::unique_ptr<Query>>& extra) {
  (void)extra;
  if (isSym("(")) {
    ++p_;
    std::unique_ptr<Query> inner;
    if (SqlError e = query(inner))
      return e;
    if (!acceptSym(")"))
      return makeError(907);
    // A select item left empty stands for "*", the same form selectCore gives a written star.
    core.items.emplace_back();
    FromItem f;
    f.subquery = std::move(inner);
    core.from.push_back(std::move(f));
    return {};
  }
  if (!acceptWord("SELECT"))
    return makeError(928);
  return selectCore(core);
}

SqlError Parser::selectCore(SelectCore& core) {
  if (acceptWord("DISTINCT") || acceptWord("UNIQUE")) {
    core.distinct = true;
  } else {
    acceptWord("ALL");
  }
  // The star forms are looked for before expr is tried, because expr would take "t" of "t.*" as a
  // column and stop at the point. A bare star leaves the item empty; t.* and owner.t.* record
  // their one or two qualifiers.
  for (;;) {
    SelectItem item;
    if (isSym("*")) {
      ++p_;
    } else if (isName() && isSymAt(1, ".") && isSymAt(2, "*")) {
      item.starQualifier.push_back(cur().text);
      p_ += 3;
    } else if (isName() && isSymAt(1, ".") && ahead(2).kind != TokenKind::Symbol &&
               isSymAt(3, ".") && isSymAt(4, "*")) {
      item.starQualifier.push_back(cur().text);
      item.starQualifier.push_back(ahead(2).text);
      p_ += 5;
    } else {
      // Catches an empty select list and a comma just before FROM as a missing expression.
      if (isWord("FROM"))
        return makeError(936);
      // Remembers the first token, so that the heading can be rebuilt once expr has found where
      // the expression ends.
      size_t from = p_;
      if (SqlError e = expr(item.expr))
        return e;
      item.heading = heading(from, p_);
      // A plain column is headed by its last part: e.ename gives ENAME. With an outer-join mark
      // the rebuilt text stays.
      if (item.expr->kind == Expr::Kind::Column && !item.expr->outerMark)
        item.heading = item.expr->parts.back();
      if (acceptWord("AS")) {
        if (SqlError e = name(item.alias, 923))
          return e;
        item.hasAlias = true;
      } else if (isName()) {
        // An alias needs no AS. FROM is reserved, so the word that ends the select list is not
        // mistaken for one.
        item.alias = cur().text;
        item.hasAlias = true;
        ++p_;
      }
    }
    core.items.push_back(std::move(item));
    if (!acceptSym(","))
      break;
  }
  if (!acceptWord("FROM"))
    return makeError(923);
  for (;;) {
    FromItem item;
    if (SqlError e = fromItem(item))
      return e;
    core.from.push_back(std::move(item));
    if (!acceptSym(","))
      break;
  }
  if (acceptWord("WHERE")) {
    if (SqlError e = expr(core.where))
      return e;
  }
  // START WITH and CONNECT BY in either order, then GROUP BY and HAVING in either order.
  for (;;) {
    // A clause whose pointer is already set does not match again, so a second START WITH or
    // CONNECT BY ends the loop and is left for a later check to refuse.
    if (!core.startWith && isWord("START")) {
      ++p_;
      if (!acceptWord("WITH"))
        return makeError(905);
      if (SqlError e = expr(core.startWith))
        return e;
    } else if (!core.connectBy && isWord("CONNECT")) {
      ++p_;
      if (!acceptWord("BY"))
        return makeError(924);
      if (SqlError e = expr(core.connectBy))
        return e;
    } else {
      break;
    }
  }
  // START WITH picks the roots of a hierarchy and means nothing without CONNECT BY. The clauses
  // come in either order, so this can be tested only after the loop.
  if (core.startWith && !core.connectBy)
    return makeError(1788);
  for (;;) {
    // An empty list means GROUP BY has not been seen; once it holds an expression, a second GROUP
    // BY stops the loop.
    if (core.groupBy.empty() && isWord("GROUP")) {
      ++p_;
      if (!acceptWord("BY"))
        return makeError(924);
      for (;;) {
        ExprPtr g;
        if (SqlError e = expr(g))
          return e;
        core.groupBy.push_back(std::move(g));
        if (!acceptSym(","))
          break;
      }
    } else if (!core.having && acceptWord("HAVING")) {
      if (SqlError e = expr(core.having))
        return e;
    } else {
      break;
    }
  }
  return {};
}

// Reads a parenthesised query or a table name, then an optional alias. `begin` keeps where the
// table name starts, which is not recorded for a subquery. AS is reserved, so "emp AS e" gets no
// alias here and the AS remains unread.
SqlError Parser::fromItem(FromItem& item) {
  if (isSym("(")) {
    ++p_;
    if (SqlError e = query(item.subquery))
      return e;
    if (!acceptSym(")"))
      return makeError(907);
  } else {
    item.begin = cur().begin;
    if (SqlError e = qualifiedName(item.table))
      return e;
    if (isSym("@"))
      return makeError(942);  // no database links here
  }
  if (isName()) {
    item.alias = cur().text;
    ++p_;
  }
  return {};
}

SqlError Parser::orderBy(std::vector<OrderItem>& out) {
  // The caller has seen ORDER without taking it, so it is stepped over unchecked.
  ++p_;  // ORDER
  if (!acceptWord("BY"))
    return makeError(924);
  for (;;) {
    OrderItem o;
    if (SqlError e = expr(o.expr))
      return e;
    if (acceptWord("DESC")) {
      o.descending = true;
    } else {
      acceptWord("ASC");
    }
    out.push_back(std::move(o));
    if (!acceptSym(","))
      break;
  }
  return {};
}

// ---- expressions -----------------------------------------------------------------------------

SqlError Parser::expr(ExprPtr& out) {
  // The entry for a full condition, and the way back in from parentheses and call arguments. From
  // loosest to tightest the chain is OR, AND, NOT, predicate, additive, multiplicative, unary,
  // primary, each calling the next.
  DepthGuard g(depth_);
  if (depth_ > kMaxDepth)
    return makeError(900);
  return orExpr(out);
}

// AND and OR chains become one node with every operand, so that long chains (a selection
// with hundreds of values) need no deep recursion anywhere.
SqlError Parser::orExpr(ExprPtr& out) {
  if (SqlError e = andExpr(out))
    return e;
  // Without an OR the operand is passed up unwrapped, so an Or node has at least two operands. "a
  // OR b OR c" becomes one node with three.
  if (!isWord("OR"))
    return {};
  auto node = std::make_unique<Expr>();
  node->kind = Expr::Kind::Or;
  node->args.push_back(std::move(out));
  while (isWord("OR")) {
    ++p_;
    ExprPtr right;
    if (SqlError e = andExpr(right))
      return e;
    node->args.push_back(std::move(right));
  }
  out = std::move(node);
  return {};
}

// The AND inside BETWEEN does not reach this loop, because predicate takes it together with the
// bounds: "a BETWEEN 1 AND 5 AND b = 2" yields two operands.
SqlError Parser::andExpr(ExprPtr& out) {
  if (SqlError e = notExpr(out))
    return e;
  if (!isWord("AND"))
    return {};
  auto node = std::make_unique<Expr>();
  node->kind = Expr::Kind::And;
  node->args.push_back(std::move(out));
  while (isWord("AND")) {
    ++p_;
    ExprPtr right;
    if (SqlError e = notExpr(right))
      return e;
    node->args.push_back(std::move(right));
  }
  out = std::move(node);
  return {};
}

// NOT takes a whole predicate, so "NOT a = b" negates the comparison. Repeated NOTs recurse here
// without going through expr, which is why the depth is counted separately.
SqlError Parser::notExpr(ExprPtr& out) {
  if (isWord("NOT")) {
    ++p_;
    DepthGuard g(depth_);
    if (depth_ > kMaxDepth)
      return makeError(900);
    auto node = std::make_unique<Expr>();
    node->kind = Expr::Kind::Not;
    ExprPtr inner;
    if (SqlError e = notExpr(inner))
      return e;
    node->args.push_back(std::move(inner));
    out = std::move(node);
    return {};
  }
  return predicate(out);
}

// Reads one operand and at most one condition on it; without a condition the operand itself is the
// result, which lets a plain value pass through the same grammar. Operands are read with additive,
// not expr, so AND, OR and NOT stay with the levels above.
SqlError Parser::predicate(ExprPtr& out) {
  if (isWord("EXISTS")) {
    ++p_;
    if (!acceptSym("("))
      return makeError(906);
    auto node = std::make_unique<Expr>();
    node->kind = Expr::Kind::Exists;
    if (SqlError e = query(node->query))
      return e;
    if (!acceptSym(")"))
      return makeError(907);
    out = std::move(node);
    return {};
  }
  size_t start = cur().begin;
  if (SqlError e = additive(out))
    return e;
  // One comparison at most: a condition is no operand of another ("a < b < c"), and what
  // follows it is left to the caller, which refuses it as Oracle does.
  do {
    bool negated = false;
    if (isWord("NOT")) {
      // An infix NOT has to introduce LIKE, IN or BETWEEN. The "NOT" of IS NOT NULL is read in its
      // own branch below.
      if (!isWordAt(1, "LIKE") && !isWordAt(1, "IN") && !isWordAt(1, "BETWEEN"))
        return makeError(920);
      negated = true;
      ++p_;
    }
    if (acceptWord("LIKE")) {
      auto node = std::make_unique<Expr>();
      node->kind = Expr::Kind::Like;
      node->negated = negated;
      node->args.push_back(std::move(out));
      ExprPtr pattern;
      if (SqlError e = additive(pattern))
        return e;
      node->args.push_back(std::move(pattern));
      // An escape character becomes a third operand, so two operands mean that none was given.
      if (acceptWord("ESCAPE")) {
        ExprPtr esc;
        if (SqlError e = additive(esc))
          return e;
        node->args.push_back(std::move(esc));
      }
      out = std::move(node);
    } else if (acceptWord("IN")) {
      auto node = std::make_unique<Expr>();
      node->kind = Expr::Kind::In;
      node->negated = negated;
      // args[0] is the tested value. The list follows it from args[1], or `query` is set and args
      // holds the tested value alone.
      node->args.push_back(std::move(out));
      if (!acceptSym("("))
        return makeError(906);
      if (isWord("SELECT")) {
        if (SqlError e = query(node->query))
          return e;
      } else {
        for (;;) {
          ExprPtr v;
          if (SqlError e = additive(v))
            return e;
          node->args.push_back(std::move(v));
          if (!acceptSym(","))
            break;
        }
      }
      if (!acceptSym(")"))
        return makeError(907);
      out = std::move(node);
    } else if (acceptWord("BETWEEN")) {
      auto node = std::make_unique<Expr>();
      node->kind = Expr::Kind::Between;
      node->negated = negated;
      node->args.push_back(std::move(out));
      // The operands are stored as value, low, high. Reading the low bound with additive is what
      // leaves the AND in place to be taken here.
      ExprPtr low, high;
      if (SqlError e = additive(low))
        return e;
      if (!acceptWord("AND"))
        return makeError(905);
      if (SqlError e = additive(high))
        return e;
      node->args.push_back(std::move(low));
      node->args.push_back(std::move(high));
      out = std::move(node);
    } else if (isWord("IS")) {
      ++p_;
      auto node = std::make_unique<Expr>();
      node->kind = Expr::Kind::IsNull;
      // `negated` from the top of the loop body cannot be true here, since a NOT before IS was
      // refused, so the flag comes from IS NOT alone.
      node->negated = acceptWord("NOT");
      if (!acceptWord("NULL"))
        return makeError(908);
      node->args.push_back(std::move(out));
      out = std::move(node);
    } else if (cur().kind == TokenKind::Symbol &&
               (cur().text == "=" || cur().text == "<>" || cur().text == "!=" ||
                cur().text == "^=" || cur().text == "<" || cur().text == ">" ||
                cur().text == "<=" || cur().text == ">=")) {
      std::string op = cur().text;
      // The three spellings of "not equal" become one, so users of the tree have a single operator
      // text to handle.
      if (op == "!=" || op == "^=")
        op = "<>";
      ++p_;
      if (isWord("ANY") || isWord("SOME") || isWord("ALL")) {
        auto node = std::make_unique<Expr>();
        node->kind = Expr::Kind::Quantified;
        node->text = op;
        // SOME is recorded as ANY, its synonym. The operator is in `text`, the quantifier in
        // parts[0], and the tested value in args[0] ahead of any listed values.
        node->parts.push_back(isWord("ALL") ? "ALL" : "ANY");
        ++p_;
        node->args.push_back(std::move(out));
        if (!acceptSym("("))
          return makeError(906);
        if (isWord("SELECT")) {
          if (SqlError e = query(node->query))
            return e;
        } else {
          for (;;) {
            ExprPtr v;
            if (SqlError e = additive(v))
              return e;
            node->args.push_back(std::move(v));
            if (!acceptSym(","))
              break;
          }
        }
        if (!acceptSym(")"))
          return makeError(907);
        out = std::move(node);
        // In a do-while (false) a `continue` goes to the condition, which is false, so it leaves
        // the loop just as falling off the end would.
        continue;
      }
      auto node = std::make_unique<Expr>();
      node->kind = Expr::Kind::Compare;
      node->text = op;
      node->args.push_back(std::move(out));
      ExprPtr right;
      if (SqlError e = additive(right))
        return e;
      node->args.push_back(std::move(right));
      out = std::move(node);
    } else {
      // Kept as a stop for a NOT that no branch used; without a NOT, the operand stands alone.
      if (negated)
        return makeError(920);
      break;
    }
  } while (false);
  (void)start;
  return {};
}

// Each operator wraps what has been read so far as its left operand, which makes the chain
// left-associative: 10 - 3 - 2 becomes (10 - 3) - 2. Concatenation shares this level with + and -.
SqlError Parser::additive(ExprPtr& out) {
  DepthGuard g(depth_);
  if (depth_ > kMaxDepth)
    return makeError(900);
  if (SqlError e = multiplicative(out))
    return e;
  while (isSym("+") || isSym("-") || isSym("||")) {
    auto node = std::make_unique<Expr>();
    node->kind = Expr::Kind::Binary;
    node->text = cur().text;
    ++p_;
    node->args.push_back(std::move(out));
    ExprPtr right;
    if (SqlError e = multiplicative(right))
      return e;
    node->args.push_back(std::move(right));
    out = std::move(node);
  }
  return {};
}

// Works as additive does, one level tighter, so 2 + 3 * 4 reaches additive with 3 * 4 already
// joined.
SqlError Parser::multiplicative(ExprPtr& out) {
  if (SqlError e = unary(out))
    return e;
  while (isSym("*") || isSym("/")) {
    auto node = std::make_unique<Expr>();
    node->kind = Expr::Kind::Binary;
    node->text = cur().text;
    ++p_;
    node->args.push_back(std::move(out));
    ExprPtr right;
    if (SqlError e = unary(right))
      return e;
    node->args.push_back(std::move(right));
    out = std::move(node);
  }
  return {};
}

SqlError Parser::unary(ExprPtr& out) {
  // PRIOR takes one operand and not the comparison: "PRIOR empno = mgr" compares Prior(empno) with
  // mgr. It recurses into unary, so a sign may follow it.
  if (isWord("PRIOR")) {
    DepthGuard g(depth_);
    if (depth_ > kMaxDepth)
      return makeError(900);
    auto node = std::make_unique<Expr>();
    node->kind = Expr::Kind::Prior;
    ++p_;
    ExprPtr inner;
    if (SqlError e = unary(inner))
      return e;
    node->args.push_back(std::move(inner));
    out = std::move(node);
    return {};
  }
  // A sign stays a node of its own around its operand; -2 is Unary over the number 2 and is not
  // folded into a negative literal.
  if (isSym("-") || isSym("+")) {
    DepthGuard g(depth_);
    if (depth_ > kMaxDepth)
      return makeError(900);
    auto node = std::make_unique<Expr>();
    node->kind = Expr::Kind::Unary;
    node->text = cur().text;
    ++p_;
    ExprPtr inner;
    if (SqlError e = unary(inner))
      return e;
    node->args.push_back(std::move(inner));
    out = std::move(node);
    return {};
  }
  return primary(out);
}

// Reads one operand, the kind being decided by its first token. A case that breaks out of the
// switch gets its end offset and is handed over at the bottom; grouping parentheses return early
// instead.
SqlError Parser::primary(ExprPtr& out) {
  DepthGuard g(depth_);
  if (depth_ > kMaxDepth)
    return makeError(900);
  auto node = std::make_unique<Expr>();
  // Where the operand starts in the text. The matching end is set after the switch.
  node->begin = cur().begin;
  const Token& t = cur();
  switch (t.kind) {
    case TokenKind::Number:
      node->kind = Expr::Kind::Number;
      node->text = t.text;
      ++p_;
      break;
    case TokenKind::String:
      node->kind = Expr::Kind::String;
      node->text = t.text;
      ++p_;
      break;
    case TokenKind::Placeholder:
      node->kind = Expr::Kind::Placeholder;
      node->text = t.text;
      ++p_;
      break;
    case TokenKind::Symbol:
      if (t.text == "(") {
        ++p_;
        // A parenthesis followed by SELECT is a scalar subquery. Anything else is read as an
        // expression first, and a comma after it shows that it was the start of a row value.
        if (isWord("SELECT")) {
          node->kind = Expr::Kind::Subquery;
          if (SqlError e = query(node->query))
            return e;
          if (!acceptSym(")"))
            return makeError(907);
        } else {
          ExprPtr inner;
          if (SqlError e = expr(inner))
            return e;
          if (isSym(",")) {
            // A row value: (a, b ...).
            node->kind = Expr::Kind::Row;
            node->args.push_back(std::move(inner));
            while (acceptSym(",")) {
              ExprPtr more;
              if (SqlError e = expr(more))
                return e;
              node->args.push_back(std::move(more));
            }
            if (!acceptSym(")"))
              return makeError(907);
            // Leaves the switch, so the row gets its end offset like other operands.
            break;
          }
          if (!acceptSym(")"))
            return makeError(907);
          // Grouping parentheses leave no node, because the shape of the tree already carries
          // them. The inner expression keeps its own offsets, without the brackets.
          out = std::move(inner);
          return {};
        }
        break;
      }
      return makeError(936);
    case TokenKind::Word:
      // NULL is on the reserved list, so it has to be recognised before that test turns it into a
      // missing expression.
      if (t.text == "NULL") {
        node->kind = Expr::Kind::Null;
        ++p_;
        break;
      }
      if (isReserved(t.text))
        return makeError(936);
      [[fallthrough]];
    case TokenKind::QuotedWord: {
      bool quoted = t.kind == TokenKind::QuotedWord;
      std::string first = t.text;
      ++p_;
      if (!quoted && isSym("(")) {
        // Function call.
        node->kind = Expr::Kind::Function;
        node->text = first;
        if (SqlError e = callArguments(*node))
          return e;
        break;
      }
      node->kind = Expr::Kind::Column;
      node->parts.push_back(first);
      node->quotedLast = quoted;
      while (isSym(".") &&
             (ahead(1).kind == TokenKind::Word || ahead(1).kind == TokenKind::QuotedWord)) {
        // At most three parts, as in owner.table.column; a fourth is refused.
        if (node->parts.size() >= 3)
          return makeError(904);
        ++p_;
        node->quotedLast = cur().kind == TokenKind::QuotedWord;
        node->parts.push_back(cur().text);
        ++p_;
      }
      if (isSym("(") && !isSymAt(1, "+")) {
        // A packaged (or owner's) function: package.function(...).
        node->kind = Expr::Kind::Function;
        // The last part is the function and what remains in `parts` qualifies it: pkg.fn(x) gives
        // text FN and parts PKG. The "(+" test above keeps the outer-join mark of e.deptno(+) from
        // being read as a call.
        node->text = node->parts.back();
        node->parts.pop_back();
        if (SqlError e = callArguments(*node))
          return e;
        break;
      }
      if (isSym("(") && isSymAt(1, "+") && isSymAt(2, ")")) {
        node->outerMark = true;
        p_ += 3;
      }
      break;
    }
    case TokenKind::End:
      return makeError(936);
  }
  // The start of the next token, so the range from begin may take in blanks or a comment after the
  // operand.
  node->end = cur().begin;
  out = std::move(node);
  return {};
}

// The argument list of a call, from its "(": *, DISTINCT / ALL, expressions.
SqlError Parser::callArguments(Expr& call) {
  // The caller has checked for "(" but not taken it. COUNT(*) gets a single Star argument, empty
  // brackets give none, and ALL is dropped because it is the default.
  ++p_;
  if (acceptSym("*")) {
    auto star = std::make_unique<Expr>();
    star->kind = Expr::Kind::Star;
    call.args.push_back(std::move(star));
  } else if (!isSym(")")) {
    if (acceptWord("DISTINCT") || acceptWord("UNIQUE")) {
      call.distinct = true;
    } else {
      acceptWord("ALL");
    }
    for (;;) {
      ExprPtr a;
      if (SqlError e = expr(a))
        return e;
      call.args.push_back(std::move(a));
      if (!acceptSym(","))
        break;
    }
  }
  if (!acceptSym(")"))
    return makeError(907);
  return {};
}

// ---- DML -------------------------------------------------------------------------------------

SqlError Parser::insert(DmlSyntax& dml) {
  if (!acceptWord("INTO"))
    return makeError(925);
  // Taken before the name is read, while the cursor still stands on the table.
  dml.tableBegin = cur().begin;
  if (SqlError e = qualifiedName(dml.table))
    return e;
  if (isName()) {
    dml.alias = cur().text;
    ++p_;
  }
  // An open bracket may start a column list or a query, as in "INSERT INTO t (SELECT ...)", and
  // the next word tells them apart. VALUES is reserved, so it was not taken as the alias above.
  if (isSym("(") && !isWordAt(1, "SELECT")) {
    ++p_;
    for (;;) {
      std::string c;
      if (SqlError e = name(c, 904))
        return e;
      dml.columns.push_back(c);
      if (!acceptSym(","))
        break;
    }
    if (!acceptSym(")"))
      return makeError(907);
  }
  if (acceptWord("VALUES")) {
    if (!acceptSym("("))
      return makeError(906);
    // The number of values is not compared with the column list here; both are recorded as
    // written.
    for (;;) {
      ExprPtr v;
      if (SqlError e = expr(v))
        return e;
      dml.values.push_back(std::move(v));
      if (!acceptSym(","))
        break;
    }
    if (!acceptSym(")"))
      return makeError(907);
  } else if (isWord("SELECT") || isSym("(")) {
    if (SqlError e = query(dml.query))
      return e;
  } else {
    return makeError(926);
  }
  return finish();
}

SqlError Parser::update(DmlSyntax& dml) {
  dml.tableBegin = cur().begin;
  if (SqlError e = qualifiedName(dml.table))
    return e;
  if (isName()) {
    dml.alias = cur().text;
    ++p_;
  }
  if (!acceptWord("SET"))
    return makeError(905);
  for (;;) {
    Assignment a;
    if (SqlError e = name(a.column, 904))
      return e;
    // The first name was a qualifier, and the second read overwrites it: "e.sal = 1" records SAL,
    // and the alias is not checked here.
    if (isSym(".")) {  // alias.column
      ++p_;
      if (SqlError e = name(a.column, 904))
        return e;
    }
    if (!acceptSym("="))
      return makeError(927);
    if (SqlError e = expr(a.value))
      return e;
    dml.assignments.push_back(std::move(a));
    if (!acceptSym(","))
      break;
  }
  if (acceptWord("WHERE")) {
    if (SqlError e = expr(dml.where))
      return e;
  }
  return finish();
}

SqlError Parser::del(DmlSyntax& dml) {
  // FROM is optional in Oracle's DELETE, so its absence is no error.
  acceptWord("FROM");
  dml.tableBegin = cur().begin;
  if (SqlError e = qualifiedName(dml.table))
    return e;
  if (isName()) {
    dml.alias = cur().text;
    ++p_;
  }
  if (acceptWord("WHERE")) {
    if (SqlError e = expr(dml.where))
      return e;
  }
  return finish();
}

// ---- DDL -------------------------------------------------------------------------------------

SqlError Parser::dataType(OraType& type, bool sized) {
  // With `sized` a length is demanded where the type needs one and its limits are enforced, as for
  // table columns. Without it the length may be left out and is then 0, as for PL/SQL arguments,
  // which are declared without lengths.
  if (cur().kind != TokenKind::Word)
    return makeError(902);
  std::string w = cur().text;
  ++p_;
  auto readSize = [&](int32_t& n) -> SqlError {
    if (cur().kind != TokenKind::Number)
      return makeError(910);
    ParsedNumber v;
    if (!parseNumber(cur().text, v) || !v.isInteger)
      return makeError(902);
    // The range test comes before the cast, so a huge literal cannot wrap into a plausible 32-bit
    // length.
    if (v.integer > 100000 || v.integer < -1000)
      return makeError(910);
    n = static_cast<int32_t>(v.integer);
    ++p_;
    return {};
  };
  // `def` is used when there are no brackets. A BYTE or CHAR unit after the number is accepted and
  // not recorded.
  auto sizeInParens = [&](int32_t& n, bool required, int32_t def) -> SqlError {
    if (!isSym("(")) {
      if (required && sized)
        return makeError(906);
      n = def;
      return {};
    }
    ++p_;
    if (SqlError e = readSize(n))
      return e;
    if (isWord("BYTE") || isWord("CHAR"))
      ++p_;
    if (!acceptSym(")"))
      return makeError(907);
    return {};
  };
  if (w == "VARCHAR2" || w == "VARCHAR") {
    int32_t n = 0;
    if (SqlError e = sizeInParens(n, true, 0))
      return e;
    if (sized && (n < 1 || n > 2000))
      return makeError(910);
    type = varchar2Type(n);
  } else if (w == "CHAR" || w == "CHARACTER") {
    int32_t n = 1;
    // A CHAR column without a length has length 1, while an argument gets 0 for "no length given".
    if (SqlError e = sizeInParens(n, false, sized ? 1 : 0))
      return e;
    if (sized && (n < 1 || n > 255))
      return makeError(910);
    type = charType(n);
  } else if (w == "NUMBER" || w == "NUMERIC" || w == "DECIMAL" || w == "DEC") {
    // The type of a plain NUMBER, replaced below if a precision is given. DECIMAL and DEC without
    // brackets become integers instead, as they have scale 0 by default.
    type = numberType(0, 0);
    if (isSym("(")) {
      ++p_;
      int32_t prec = 0, scale = 0;
      // NUMBER(*) and NUMBER(*, s) stand for the full 38 digits.
      if (acceptSym("*")) {
        prec = 38;
      } else if (SqlError e = readSize(prec)) {
        return e;
      }
      if (prec < 1 || prec > 38)
        return makeError(1727);
      if (acceptSym(",")) {
        // The lexer makes a minus a symbol of its own, so the sign is read apart from the digits:
        // NUMBER(5,-2) reads 2 and turns it into -2 before the range test.
        bool neg = acceptSym("-");
        if (SqlError e = readSize(scale))
          return e;
        if (neg)
          scale = -scale;
        if (scale < -84 || scale > 127)
          return makeError(1728);
      }
      if (!acceptSym(")"))
        return makeError(907);
      type = numberType(static_cast<int16_t>(prec), static_cast<int16_t>(scale));
    } else if (w == "DECIMAL" || w == "DEC") {
      type = integerType();
    }
  } else if (w == "INTEGER" || w == "INT" || w == "SMALLINT") {
    // DOUBLE matches only together with PRECISION; alone it falls through to the final branch and
    // is refused.
    type = integerType();
  } else if (w == "FLOAT" || w == "REAL" || (w == "DOUBLE" && acceptWord("PRECISION"))) {
    type = floatType();
    if (w == "FLOAT" && isSym("(")) {
      int32_t bits = 0;
      if (SqlError e = sizeInParens(bits, false, 126))
        return e;
      if (bits < 1 || bits > 126)
        return makeError(1727);
      // FLOAT counts its precision in binary digits, up to 126. REAL is fixed at 63 below.
      type.precision = static_cast<int16_t>(bits);
    }
    if (w == "REAL")
      type.precision = 63;
  } else if (w == "DATE") {
    type = dateType();
  } else if (w == "LONG") {
    if (acceptWord("RAW")) {
      type = OraType{kTypeLongRaw, 0, 0, 0, true};
    } else {
      acceptWord("VARCHAR");
      type = OraType{kTypeLong, 0, 0, 0, true};
    }
  } else if (w == "RAW") {
    int32_t n = 0;
    if (SqlError e = sizeInParens(n, true, 0))
      return e;
    if (sized && (n < 1 || n > 255))
      return makeError(910);
    type = OraType{kTypeRaw, n, 0, 0, true};
  } else if (w == "ROWID") {
    type = OraType{kTypeRowid, 6, 0, 0, true};
  } else if (w == "MLSLABEL") {
    type = OraType{kTypeMlsLabel, 255, 0, 0, true};
  } else {
    // Steps back onto the unknown word, so that the reported offset points at it and not at what
    // follows.
    --p_;
    return makeError(902);
  }
  return {};
}

// Takes a bracketed list of one or more names. An empty list fails with 904, and repeated names
// are not looked for here.
SqlError Parser::nameList(std::vector<std::string>& out) {
  if (!acceptSym("("))
    return makeError(906);
  for (;;) {
    std::string c;
    if (SqlError e = name(c, 904))
      return e;
    out.push_back(c);
    if (!acceptSym(","))
      break;
  }
  if (!acceptSym(")"))
    return makeError(907);
  return {};
}

// The text between a balanced pair of parentheses, as written.
SqlError Parser::parenthesizedText(std::string& out) {
  // skipBalanced leaves the cursor after the closing bracket, so the contents run from token open
  // + 1 to token p_ - 2. For "(a > 0)" five tokens are passed; fewer than three means empty
  // brackets.
  size_t open = p_;
  if (SqlError e = skipBalanced())
    return e;
  if (p_ - open < 3)
    return makeError(936);
  // Cut from the source rather than joined from tokens, so spacing, case and quotes stay as
  // written.
  out.assign(text_.substr(t_[open + 1].begin, t_[p_ - 2].end - t_[open + 1].begin));
  return {};
}

// USING INDEX storage clauses, EXCEPTIONS INTO, ENABLE / DISABLE after a constraint.
SqlError Parser::constraintState(ConstraintDefinition& c) {
  // Takes state clauses in any order until something else comes. With both ENABLE and DISABLE the
  // later one stands.
  for (;;) {
    if (acceptWord("ENABLE")) {
      c.disabled = false;
    } else if (acceptWord("DISABLE")) {
      c.disabled = true;
    } else if (isWord("USING") && isWordAt(1, "INDEX")) {
      p_ += 2;
      // The index options have no effect here and are skipped: a word, perhaps a number, perhaps a
      // bracketed group. The loop has to stop at the words that begin another clause, or it would
      // swallow them.
      while (cur().kind == TokenKind::Word && !isWord("ENABLE") && !isWord("DISABLE") &&
             !isWord("CONSTRAINT") && !isWord("EXCEPTIONS")) {
        ++p_;
        if (cur().kind == TokenKind::Number)
          ++p_;
        if (isSym("(")) {
          if (SqlError e = skipBalanced())
            return e;
        }
      }
    } else if (acceptWord("EXCEPTIONS")) {
      if (!acceptWord("INTO"))
        return makeError(905);
      QualifiedName ignored;
      if (SqlError e = qualifiedName(ignored))
        return e;
    } else {
      return {};
    }
  }
}

// Called with REFERENCES already taken, for column and table constraints alike.
// `referencedColumns` stays empty if no list is written.
SqlError Parser::references(ConstraintDefinition& c) {
  c.kind = ConstraintDefinition::Kind::ForeignKey;
  if (SqlError e = qualifiedName(c.references))
    return e;
  if (isSym("(")) {
    if (SqlError e = nameList(c.referencedColumns))
      return e;
  }
  if (isWord("ON") && isWordAt(1, "DELETE")) {
    p_ += 2;
    if (!acceptWord("CASCADE"))
      return makeError(905);
    c.deleteCascade = true;
  }
  return {};
}

// A table constraint: [CONSTRAINT name] PRIMARY KEY (..) | UNIQUE (..) | CHECK (..) |
// FOREIGN KEY (..) REFERENCES t [(..)] [ON DELETE CASCADE], then its state.
SqlError Parser::tableConstraint(ConstraintDefinition& c) {
  // The name is optional and read first; the kind decides what follows. A CHECK fills in its text
  // but no columns, since its condition is not analysed here.
  if (acceptWord("CONSTRAINT")) {
    if (SqlError e = name(c.name))
      return e;
  }
  if (acceptWord("PRIMARY")) {
    if (!acceptWord("KEY"))
      return makeError(905);
    c.kind = ConstraintDefinition::Kind::PrimaryKey;
    if (SqlError e = nameList(c.columns))
      return e;
  } else if (acceptWord("UNIQUE")) {
    c.kind = ConstraintDefinition::Kind::Unique;
    if (SqlError e = nameList(c.columns))
      return e;
  } else if (acceptWord("CHECK")) {
    c.kind = ConstraintDefinition::Kind::Check;
    if (SqlError e = parenthesizedText(c.checkText))
      return e;
  } else if (acceptWord("FOREIGN")) {
    if (!acceptWord("KEY"))
      return makeError(905);
    if (SqlError e = nameList(c.columns))
      return e;
    if (!acceptWord("REFERENCES"))
      return makeError(905);
    if (SqlError e = references(c))
      return e;
  } else {
    return makeError(902);
  }
  return constraintState(c);
}

bool Parser::atTableConstraint() const {
  return isWord("CONSTRAINT") || isWord("PRIMARY") || isWord("UNIQUE") || isWord("CHECK") ||
         isWord("FOREIGN");
}

// A column definition with its column constraints. In MODIFY the type may be left out.
SqlError Parser::columnDefinition(Statement& st, ColumnDefinition& col, bool modify) {
  if (SqlError e = name(col.name, 904))
    return e;
  // `col` joins the list after this method returns, so it is compared with the columns before it
  // and not with itself.
  for (const ColumnDefinition& other : st.columns)
    if (other.name == col.name)
      return makeError(957);
  // These are the tokens that can follow the name when MODIFY leaves the type out. Anything else
  // has to be a type, and a new clause accepted after the name needs adding here.
  if (modify && (isWord("DEFAULT") || isWord("NOT") || isWord("NULL") || isWord("CONSTRAINT") ||
                 isSym(")") || isSym(",") || atEnd() || isSym(";"))) {
    col.typeGiven = false;
  } else if (SqlError e = dataType(col.type, true)) {
    return e;
  }
  for (;;) {
    // A fresh constraint for each round. DEFAULT and NULL describe the column itself and use
    // `continue` to pass over the push at the bottom.
    ConstraintDefinition c;
    if (acceptWord("CONSTRAINT")) {
      if (SqlError e = name(c.name))
        return e;
      // A constraint name has to be followed by a constraint, so "CONSTRAINT x DEFAULT 0" is
      // refused here before DEFAULT is tried.
      if (!isWord("NOT") && !isWord("NULL") && !isWord("PRIMARY") && !isWord("UNIQUE") &&
          !isWord("CHECK") && !isWord("REFERENCES")) {
        return makeError(902);
      }
    }
    if (acceptWord("DEFAULT")) {
      size_t from = p_;
      ExprPtr def;
      // Parsed just to find where the default ends; the source text is what is kept. additive is
      // used because expr would take the NOT of "DEFAULT 0 NOT NULL" as the start of a condition
      // and fail.
      if (SqlError e = additive(def))
        return e;
      col.defaultText.assign(text_.substr(t_[from].begin, t_[p_ - 1].end - t_[from].begin));
      col.defaultGiven = true;
      continue;
    }
    if (isWord("NOT") && isWordAt(1, "NULL")) {
      p_ += 2;
      c.kind = ConstraintDefinition::Kind::NotNull;
      if (SqlError e = constraintState(c))
        return e;
      col.nullGiven = true;
      // A disabled NOT NULL is still recorded as a constraint but leaves the column nullable.
      // PRIMARY KEY below follows the same rule.
      if (!c.disabled)
        col.type.nullable = false;
    } else if (acceptWord("NULL")) {
      col.nullGiven = true;
      col.type.nullable = true;
      continue;
    } else if (acceptWord("PRIMARY")) {
      if (!acceptWord("KEY"))
        return makeError(905);
      c.kind = ConstraintDefinition::Kind::PrimaryKey;
      if (SqlError e = constraintState(c))
        return e;
      if (!c.disabled) {
        col.primaryKey = true;
        col.type.nullable = false;
      }
    } else if (acceptWord("UNIQUE")) {
      c.kind = ConstraintDefinition::Kind::Unique;
      if (SqlError e = constraintState(c))
        return e;
    } else if (acceptWord("CHECK")) {
      c.kind = ConstraintDefinition::Kind::Check;
      if (SqlError e = parenthesizedText(c.checkText))
        return e;
      if (SqlError e = constraintState(c))
        return e;
    } else if (acceptWord("REFERENCES")) {
      if (SqlError e = references(c))
        return e;
      if (SqlError e = constraintState(c))
        return e;
    } else {
      if (!c.name.empty())
        return makeError(902);
      break;
    }
    // A column constraint is given its column as a list of one, so later code can treat it like a
    // table constraint.
    c.columns.push_back(col.name);
    st.constraints.push_back(std::move(c));
  }
  return {};
}

SqlError Parser::createTable(Statement& st) {
  st.kind = StatementKind::CreateTable;
  if (SqlError e = qualifiedName(st.object))
    return e;
  // CREATE TABLE t [(a, b)] AS select
  bool nameListOnly = isSym("(") && isNameAt(1) && (isSymAt(2, ",") || isSymAt(2, ")"));
  // Both forms may begin with "(a". In a bare name list a comma or bracket comes straight after
  // the first name, while a definition has a type there, as in "(a NUMBER". The test needs no
  // backtracking.
  if (nameListOnly || isWord("AS")) {
    std::vector<std::string> names;
    if (nameListOnly) {
      if (SqlError e = nameList(names))
        return e;
    }
    while (cur().kind == TokenKind::Word && !isWord("AS")) {  // storage clauses
      ++p_;
      if (cur().kind == TokenKind::Number)
        ++p_;
      if (isSym("(")) {
        if (SqlError e = skipBalanced())
          return e;
      }
    }
    if (!acceptWord("AS"))
      return makeError(905);
    // The query is parsed to check it and to find its end; the tree is then dropped and the text
    // kept.
    size_t from = p_;
    std::unique_ptr<Query> q;
    if (SqlError e = query(q))
      return e;
    st.asQueryText.assign(text_.substr(t_[from].begin, t_[p_ - 1].end - t_[from].begin));
    st.viewColumnNames = std::move(names);
    return finish();
  }
  if (!acceptSym("("))
    return makeError(906);
  for (;;) {
    if (atTableConstraint()) {
      ConstraintDefinition c;
      if (SqlError e = tableConstraint(c))
        return e;
      // Columns are looked up among those already read, so a constraint has to come after the
      // columns it names; a name not found gives 904. An enabled primary key also marks its
      // columns as not nullable.
      for (const std::string& n : c.columns) {
        bool found = false;
        for (ColumnDefinition& col : st.columns) {
          if (col.name != n)
            continue;
          found = true;
          if (c.kind == ConstraintDefinition::Kind::PrimaryKey && !c.disabled) {
            col.primaryKey = true;
            col.type.nullable = false;
          }
        }
        if (!found)
          return makeError(904);
      }
      st.constraints.push_back(std::move(c));
    } else {
      ColumnDefinition col;
      if (SqlError e = columnDefinition(st, col, false))
        return e;
      st.columns.push_back(std::move(col));
    }
    if (acceptSym(","))
      continue;
    if (acceptSym(")"))
      break;
    return makeError(907);
  }
  // A table holding constraints and no columns gets this far: "CREATE TABLE t (CHECK (1 = 1))" is
  // well formed up to here.
  if (st.columns.empty())
    return makeError(904);
  // Storage clauses (TABLESPACE x, PCTFREE n ...) are accepted and ignored.
  while (cur().kind == TokenKind::Word || cur().kind == TokenKind::Number) {
    // Once columns have been defined with types, a query may not follow. Without this test AS
    // would be skipped as if it were a storage word.
    if (isWord("AS"))
      return makeError(933);
    ++p_;
    if (isSym("(")) {
      if (SqlError e = skipBalanced())
        return e;
    }
  }
  return finish();
}

// Storage and physical clauses of CREATE INDEX / SEQUENCE / ALTER TABLE that have no effect
// here: TABLESPACE x, PCTFREE n, STORAGE (...), NOSORT, LOGGING ...
void Parser::skipPhysicalClauses() {
  // Works without knowing the clauses: a word, then perhaps a number, then perhaps brackets.
  // "TABLESPACE users" is two rounds and "PCTFREE 10" one.
  while (cur().kind == TokenKind::Word) {
    ++p_;
    if (cur().kind == TokenKind::Number || cur().kind == TokenKind::Word) {
      if (cur().kind == TokenKind::Number)
        ++p_;
    }
    if (isSym("(")) {
      if (skipBalanced())
        return;
    }
  }
}

SqlError Parser::createIndex(Statement& st) {
  st.kind = StatementKind::CreateIndex;
  // The codes passed to qualifiedName make a missing index name 953 and a missing table name 903.
  if (SqlError e = qualifiedName(st.object, 953))
    return e;
  if (!acceptWord("ON"))
    return makeError(969);
  if (SqlError e = qualifiedName(st.indexTable))
    return e;
  if (!acceptSym("("))
    return makeError(906);
  for (;;) {
    IndexColumn c;
    if (SqlError e = name(c.name, 904))
      return e;
    if (acceptWord("DESC")) {
      c.descending = true;
    } else {
      acceptWord("ASC");
    }
    // A column may appear in the index once; each new one is compared with those already listed.
    for (const IndexColumn& other : st.indexColumns)
      if (other.name == c.name)
        return makeError(957);
    st.indexColumns.push_back(c);
    if (!acceptSym(","))
      break;
  }
  if (!acceptSym(")"))
    return makeError(907);
  skipPhysicalClauses();
  return finish();
}

SqlError Parser::signedInteger(int64_t& out) {
  // The sign is a separate token from the lexer. A plus is accepted and dropped, and a number with
  // a fraction is refused.
  bool negative = acceptSym("-");
  if (!negative)
    acceptSym("+");
  if (cur().kind != TokenKind::Number)
    return makeError(922);
  ParsedNumber n;
  if (!parseNumber(cur().text, n) || !n.isInteger)
    return makeError(922);
  out = negative ? -n.integer : n.integer;
  ++p_;
  return {};
}

SqlError Parser::createSequence(Statement& st) {
  st.kind = StatementKind::CreateSequence;
  if (SqlError e = qualifiedName(st.object, 2277))
    return e;
  SequenceOptions& o = st.sequence;
  // One flag for each option. An option and its opposite share a slot, MAXVALUE and NOMAXVALUE
  // both using 2, so giving both fails just as giving one twice does.
  bool seen[8] = {};
  auto once = [&](int i) -> bool {
    if (seen[i])
      return false;
    seen[i] = true;
    return true;
  };
  for (;;) {
    if (acceptWord("START")) {
      if (!acceptWord("WITH"))
        return makeError(905);
      if (!once(0))
        return makeError(922);
      o.hasStart = true;
      if (SqlError e = signedInteger(o.start))
        return e;
    } else if (acceptWord("INCREMENT")) {
      if (!acceptWord("BY"))
        return makeError(905);
      if (!once(1))
        return makeError(922);
      if (SqlError e = signedInteger(o.increment))
        return e;
      if (o.increment == 0)
        return makeError(4002);
    } else if (acceptWord("MAXVALUE")) {
      if (!once(2))
        return makeError(922);
      // Tells a given limit from none; NOMAXVALUE uses up the slot but leaves this unset.
      o.hasMax = true;
      if (SqlError e = signedInteger(o.maxValue))
        return e;
    } else if (acceptWord("NOMAXVALUE")) {
      if (!once(2))
        return makeError(922);
    } else if (acceptWord("MINVALUE")) {
      if (!once(3))
        return makeError(922);
      o.hasMin = true;
      if (SqlError e = signedInteger(o.minValue))
        return e;
    } else if (acceptWord("NOMINVALUE")) {
      if (!once(3))
        return makeError(922);
    } else if (acceptWord("CYCLE") || acceptWord("NOCYCLE")) {
      if (!once(4))
        return makeError(922);
      // acceptWord has moved past the word, so the token before the cursor tells which of the two
      // it was.
      o.cycle = t_[p_ - 1].text == "CYCLE";
    } else if (acceptWord("CACHE")) {
      if (!once(5))
        return makeError(922);
      if (SqlError e = signedInteger(o.cache))
        return e;
      // A cache of one value would cache nothing, so Oracle's lowest is 2; zero is how NOCACHE is
      // recorded below.
      if (o.cache < 2)
        return makeError(4010);
    } else if (acceptWord("NOCACHE")) {
      if (!once(5))
        return makeError(922);
      o.cache = 0;
    } else if (acceptWord("ORDER") || acceptWord("NOORDER")) {
      if (!once(6))
        return makeError(922);
      o.order = t_[p_ - 1].text == "ORDER";
    } else {
      break;
    }
  }
  return finish();
}

// Counts bracket tokens, so a bracket inside a string or quoted name does not disturb it. The
// cursor ends after the closing bracket that matches the first.
SqlError Parser::skipBalanced() {
  if (!acceptSym("("))
    return makeError(906);
  int level = 1;
  while (level > 0) {
    if (atEnd())
      return makeError(907);
    if (isSym("("))
      ++level;
    if (isSym(")"))
      --level;
    ++p_;
  }
  return {};
}

SqlError Parser::plsqlType(PlsqlType& type) {
  type = PlsqlType{};
  size_t from = p_;
  static constexpr std::string_view kScalars[] = {
      "VARCHAR2", "VARCHAR", "CHAR",    "CHARACTER", "NUMBER",   "NUMERIC",
      "DECIMAL",  "DEC",     "INTEGER", "INT",       "SMALLINT", "FLOAT",
      "REAL",     "DATE",    "LONG",    "RAW",       "ROWID",    "MLSLABEL"};
  bool scalar = false;
  // A type word followed by a point or "%" is the name of something else, as in date.x%TYPE, and
  // is read as a named type.
  if (cur().kind == TokenKind::Word && !isSymAt(1, ".") && !isSymAt(1, "%")) {
    for (std::string_view s : kScalars)
      if (cur().text == s)
        scalar = true;
  }
  if (scalar) {
    type.kind = PlsqlType::Kind::Scalar;
    if (SqlError e = dataType(type.scalar, false))
      return e;
  } else if (isWord("BOOLEAN") || isWord("BINARY_INTEGER") || isWord("NATURAL") ||
             isWord("POSITIVE")) {
    type.kind = PlsqlType::Kind::Scalar;
    // BOOLEAN and the PL/SQL integer subtypes have no type of their own here and are carried as
    // integers.
    type.scalar = integerType();
    ++p_;
  } else {
    std::vector<std::string> parts;
    std::string part;
    if (SqlError e = name(part, 902))
      return e;
    parts.push_back(part);
    while (acceptSym(".")) {
      if (SqlError e = name(part, 902))
        return e;
      parts.push_back(part);
    }
    if (parts.size() > 3)
      return makeError(902);
    if (acceptSym("%")) {  // %TYPE / %ROWTYPE: kept by name
      std::string attr;
      if (SqlError e = name(attr, 902))
        return e;
      // The attribute is kept in the last part: scott.emp.ename%TYPE gives owner SCOTT,
      // packageName EMP and typeName ENAME%TYPE. Nothing is resolved here, so packageName may
      // really be a table.
      parts.back() += "%" + attr;
    }
    type.kind = PlsqlType::Kind::Named;
    type.typeName = parts.back();
    if (parts.size() >= 2)
      type.packageName = parts[parts.size() - 2];
    if (parts.size() == 3)
      type.owner = parts[0];
  }
  type.text.assign(text_.substr(t_[from].begin, t_[p_ - 1].end - t_[from].begin));
  return {};
}

SqlError Parser::arguments(std::vector<ArgumentDefinition>& out) {
  // No bracket means no arguments, which is how PL/SQL declares them; nothing is consumed then.
  if (!acceptSym("("))
    return {};
  for (;;) {
    ArgumentDefinition a;
    if (SqlError e = name(a.name, 931))
      return e;
    for (const ArgumentDefinition& other : out)
      if (other.name == a.name)
        return makeError(6550, "duplicate argument " + a.name);
    if (acceptWord("IN")) {
      // IN OUT is two words, so OUT is tried after IN. Without a mode word the field keeps its
      // default.
      a.mode = acceptWord("OUT") ? ArgumentMode::InOut : ArgumentMode::In;
    } else if (acceptWord("OUT")) {
      a.mode = ArgumentMode::Out;
    }
    if (SqlError e = plsqlType(a.type))
      return e;
    if (isSym(":=") || isWord("DEFAULT")) {
      ++p_;
      size_t from = p_;
      ExprPtr def;
      // As with column defaults, the expression is parsed for its extent and kept as source text.
      if (SqlError e = additive(def))
        return e;
      a.hasDefault = true;
      a.defaultText.assign(text_.substr(t_[from].begin, t_[p_ - 1].end - t_[from].begin));
    }
    out.push_back(std::move(a));
    if (acceptSym(","))
      continue;
    if (acceptSym(")"))
      break;
    return makeError(907);
  }
  return {};
}

// IS|AS [declarations] BEGIN statements END [name];
// A body of only OPEN cursor FOR select and NULL statements is kept as `body`; any other body
// is PL/SQL for the runtime's interpreter (`plsqlBody`), skipped here to its final END.
SqlError Parser::procedureBody(ProcedureDefinition& proc) {
  if (!acceptWord("IS") && !acceptWord("AS"))
    return makeError(6550, "expected IS or AS");
  size_t start = p_;
  // Gives up the simple reading: goes back to just after IS or AS, drops the statements collected
  // so far and skips the whole unit. It can be called from any point of the loop below because it
  // relies on `start` alone.
  auto general = [&]() -> SqlError {
    p_ = start;
    proc.body.clear();
    proc.plsqlBody = true;
    return skipUnit();
  };
  // A function, or a procedure with declarations before its BEGIN, does not fit the simple form.
  if (proc.isFunction || !acceptWord("BEGIN"))
    return general();
  for (;;) {
    if (isWord("END"))
      break;
    if (atEnd())
      return makeError(6550, "missing END");
    BodyStatement s;
    if (acceptWord("NULL")) {
      s.kind = BodyStatement::Kind::Null;
    } else if (acceptWord("OPEN")) {
      s.kind = BodyStatement::Kind::OpenFor;
      if (!isName())
        return general();
      s.cursorName = cur().text;
      ++p_;
      if (!acceptWord("FOR"))
        return general();
      size_t from = p_;
      std::unique_ptr<Query> q;
      // A query that cannot be parsed here is no error at this point; the body is treated as
      // general PL/SQL instead.
      if (query(q))
        return general();
      s.selectText.assign(text_.substr(t_[from].begin, t_[p_ - 1].end - t_[from].begin));
    } else {
      return general();
    }
    if (!acceptSym(";"))
      return general();
    proc.body.push_back(std::move(s));
  }
  ++p_;  // END
  if (isName())
    ++p_;
  if (!acceptSym(";"))
    return general();
  return {};
}

// Skips a subprogram's declarations and body, from after IS/AS to after its final
// "END [name];". BEGIN and CASE open a level and END closes one (END IF and END LOOP close
// none); a subprogram declared among the declarations ends with an END of its own.
SqlError Parser::skipUnit() {
  // `depth` counts open BEGIN and CASE levels, and `nested` counts local subprograms whose END is
  // still to come. In "PROCEDURE q IS BEGIN NULL; END; BEGIN NULL; END;" nested goes to 1, the
  // first END brings it back to 0, and the second END finishes the unit.
  int depth = 0;
  int nested = 0;
  for (;;) {
    if (atEnd())
      return makeError(
          6550, "line " + std::to_string(lineOf(cur().begin)) + ": missing END of the block");
    if (isWord("END")) {
      // IF and LOOP were not counted when they opened, so their ends must not lower the depth.
      if (isWordAt(1, "IF") || isWordAt(1, "LOOP")) {
        p_ += 2;
        continue;
      }
      // A CASE statement closes with END CASE and a CASE expression with END alone. Taking the
      // extra word here keeps that CASE from opening a new level.
      if (isWordAt(1, "CASE"))
        ++p_;
      ++p_;
      if (--depth > 0)
        continue;
      if (depth < 0)
        return makeError(6550,
                         "line " + std::to_string(lineOf(cur().begin)) + ": END without a BEGIN");
      if (isName())
        ++p_;
      if (!acceptSym(";"))
        return makeError(6550, "expected ; after END");
      // At depth 0 this END closed a local subprogram, so the enclosing declarations go on.
      if (nested > 0) {
        --nested;
        continue;
      }
      return {};
    }
    if (isWord("BEGIN") || isWord("CASE")) {
      ++depth;
    } else if (depth == 0 && (isWord("PROCEDURE") || isWord("FUNCTION"))) {
      // Tested at depth 0, that is, among declarations.
      ++nested;
    } else if (depth == 0 && nested > 0 && isSym(";") && !isWordAt(1, "BEGIN")) {
      // "PROCEDURE p(...);" declared ahead of its body opens nothing.
      size_t k = p_;
      // Looks back for the word that governs this semicolon. PROCEDURE or FUNCTION means a
      // declaration without a body, so no END will come for it. IS or AS means that the semicolon
      // ends a declaration inside the subprogram, which still has its END ahead.
      while (k > 0 && !(t_[k - 1].kind == TokenKind::Word &&
                        (t_[k - 1].text == "IS" || t_[k - 1].text == "AS" ||
                         t_[k - 1].text == "PROCEDURE" || t_[k - 1].text == "FUNCTION")))
        --k;
      if (k > 0 && (t_[k - 1].text == "PROCEDURE" || t_[k - 1].text == "FUNCTION"))
        --nested;
    }
    ++p_;
  }
}

size_t Parser::lineOf(size_t offset) const {
  size_t line = 1;
  for (size_t i = unitBegin_; i < offset && i < text_.size(); ++i)
    if (text_[i] == '\n')
      ++line;
  return line;
}

// PROCEDURE|FUNCTION (already read) name [(arguments)] [RETURN type] IS|AS body
SqlError Parser::subprogram(ProcedureDefinition& pd, bool isFunction, size_t from) {
  pd.isFunction = isFunction;
  pd.sourceLine = lineOf(from);
  // CREATE PROCEDURE has already read a name that may have an owner and sets it beforehand; in a
  // package body the name is still to be read.
  if (pd.name.empty()) {
    if (SqlError e = name(pd.name, 931))
      return e;
  }
  if (SqlError e = arguments(pd.arguments))
    return e;
  if (isFunction) {
    if (!acceptWord("RETURN"))
      return makeError(6550, "expected RETURN");
    if (SqlError e = plsqlType(pd.returnType))
      return e;
  }
  if (SqlError e = procedureBody(pd))
    return e;
  // Runs from the PROCEDURE or FUNCTION keyword to the final semicolon, which procedureBody has
  // just passed.
  pd.sourceText.assign(text_.substr(from, t_[p_ - 1].end - from));
  return {};
}

void Parser::sourceLinesFrom(size_t begin, Statement& st) {
  std::string_view src = text_.substr(begin);
  // The source ends with the block's final ';' (a trailing '/' line of a script is not part).
  size_t last = t_[p_ > 0 ? p_ - 1 : 0].end;
  if (last > begin)
    src = text_.substr(begin, last - begin);
  size_t pos = 0;
  while (pos < src.size()) {
    size_t nl = src.find('\n', pos);
    if (nl == std::string_view::npos) {
      // A line keeps its newline, and a last line without one is given one: "a", newline, "b" is
      // stored as two lines that both end in a newline.
      st.sourceLines.emplace_back(src.substr(pos));
      st.sourceLines.back() += '\n';
      break;
    }
    st.sourceLines.emplace_back(src.substr(pos, nl - pos + 1));
    pos = nl + 1;
  }
}

SqlError Parser::packageHeader(Statement& st) {
  if (!acceptWord("IS") && !acceptWord("AS"))
    return makeError(6550, "expected IS or AS");
  // Reads one declaration per round. The branches stop before the semicolon, which is checked once
  // at the bottom of the loop.
  for (;;) {
    if (isWord("END"))
      break;
    if (atEnd())
      return makeError(6550, "missing END");
    if (acceptWord("TYPE")) {
      TypeDefinition td;
      if (SqlError e = name(td.name, 931))
        return e;
      if (!acceptWord("IS"))
        return makeError(6550, "expected IS");
      if (acceptWord("REF")) {
        if (!acceptWord("CURSOR"))
          return makeError(6550, "expected CURSOR");
        td.kind = TypeDefinition::Kind::RefCursor;
        if (acceptWord("RETURN")) {
          size_t from = p_;
          PlsqlType rt;
          if (SqlError e = plsqlType(rt))
            return e;
          td.returnText.assign(text_.substr(t_[from].begin, t_[p_ - 1].end - t_[from].begin));
        }
      } else if (acceptWord("RECORD")) {
        td.kind = TypeDefinition::Kind::Record;
        if (!acceptSym("("))
          return makeError(906);
        for (;;) {
          RecordField f;
          if (SqlError e = name(f.name, 931))
            return e;
          if (SqlError e = plsqlType(f.type))
            return e;
          // NOT NULL on a record field is accepted but not recorded.
          if (isWord("NOT") && isWordAt(1, "NULL"))
            p_ += 2;
          td.fields.push_back(std::move(f));
          if (acceptSym(","))
            continue;
          if (acceptSym(")"))
            break;
          return makeError(907);
        }
      } else {
        return makeError(6550, "unsupported TYPE declaration");
      }
      st.types.push_back(std::move(td));
    } else if (isWord("PROCEDURE") || isWord("FUNCTION")) {
      bool isFunction = isWord("FUNCTION");
      size_t from = cur().begin;
      ++p_;
      ProcedureDefinition pd;
      if (SqlError e = name(pd.name, 931))
        return e;
      if (SqlError e = arguments(pd.arguments))
        return e;
      if (isFunction) {
        if (!acceptWord("RETURN"))
          return makeError(6550, "expected RETURN");
        if (SqlError e = plsqlType(pd.returnType))
          return e;
        pd.isFunction = true;
      }
      // A declaration in the header has no body, so its text stops where the semicolon begins,
      // blanks before it included.
      pd.sourceText.assign(text_.substr(from, cur().begin - from));
      st.procedures.push_back(std::move(pd));
    } else if (isWord("PRAGMA") && isWordAt(1, "RESTRICT_REFERENCES")) {
      // PRAGMA RESTRICT_REFERENCES (name, WNDS, WNPS, RNDS, RNPS): for the nearest declaration
      // of that name before it.
      p_ += 2;
      if (!acceptSym("("))
        return makeError(6550, "expected (");
      std::string function;
      if (SqlError e = name(function, 931))
        return e;
      bool wnds = false;
      while (acceptSym(",")) {
        if (cur().kind != TokenKind::Word)
          return makeError(6550, "expected WNDS, WNPS, RNDS or RNPS");
        // WNDS is the one restriction that is kept; the others are read and dropped.
        wnds = wnds || cur().text == "WNDS";
        ++p_;
      }
      if (!acceptSym(")"))
        return makeError(6550, "expected )");
      for (auto it = st.procedures.rbegin(); it != st.procedures.rend(); ++it) {
        if (it->name != function)
          continue;
        it->writesNoDatabase = it->writesNoDatabase || wnds;
        break;
      }
    } else {
      // Variables, constants, cursors, exceptions and pragmas: kept as written for the
      // package's state (the other pragmas are skipped).
      size_t from = p_;
      while (!atEnd() && !isSym(";"))
        ++p_;
      auto wordAt = [&](size_t k, const char* w) {
        return k < p_ && t_[k].kind == TokenKind::Word && t_[k].text == w;
      };
      if (!atEnd() && (!wordAt(from, "PRAGMA") || wordAt(from + 1, "EXCEPTION_INIT")))
        st.packageDeclarations +=
            std::string(text_.substr(t_[from].begin, t_[p_].end - t_[from].begin)) + "\n";
    }
    if (!acceptSym(";"))
      return makeError(6550, "expected ;");
  }
  ++p_;  // END
  if (isName())
    ++p_;
  if (!acceptSym(";"))
    return makeError(6550, "expected ; after END");
  return {};
}

SqlError Parser::packageBody(Statement& st) {
  if (!acceptWord("IS") && !acceptWord("AS"))
    return makeError(6550, "expected IS or AS");
  for (;;) {
    if (isWord("END"))
      break;
    if (atEnd())
      return makeError(6550, "missing END");
    if (isWord("PROCEDURE") || isWord("FUNCTION")) {
      bool isFunction = isWord("FUNCTION");
      size_t from = cur().begin;
      ++p_;
      ProcedureDefinition pd;
      // `pd` still has no name, which tells subprogram to read it.
      if (SqlError e = subprogram(pd, isFunction, from))
        return e;
      st.procedures.push_back(std::move(pd));
    } else if (isWord("BEGIN")) {
      // The initialisation part ends the body: BEGIN ... END [name];
      size_t from = p_;
      if (SqlError e = skipUnit())
        return e;
      // skipUnit stops after "END;" or "END name;", so the token before the semicolon is either
      // END or the name. In the second case one more step back finds END, and the kept text is
      // BEGIN to END without the name.
      size_t end = p_ - 2;
      if (!(t_[end].kind == TokenKind::Word && t_[end].text == "END"))
        --end;
      st.packageInitialization.assign(text_.substr(t_[from].begin, t_[end].end - t_[from].begin));
      // That END also closed the package body, so the closing code after the loop must not run.
      return {};
    } else {
      // Variables, constants, cursors, exceptions: kept as written for the package's state.
      size_t from = p_;
      while (!atEnd() && !isSym(";"))
        ++p_;
      if (atEnd())
        return makeError(6550, "missing END");
      st.packageDeclarations +=
          std::string(text_.substr(t_[from].begin, t_[p_].end - t_[from].begin)) + "\n";
      // Unlike the loop in packageHeader there is no common semicolon check here, so this branch
      // takes its own.
      ++p_;
    }
  }
  ++p_;  // END
  if (isName())
    ++p_;
  if (!acceptSym(";"))
    return makeError(6550, "expected ; after END");
  return {};
}

SqlError Parser::create(Statement& st, DmlSyntax& dml) {
  (void)dml;
  // OR REPLACE is read before the object is known. TABLE and USER refuse it outright, and INDEX
  // and SEQUENCE are tried only without it.
  if (acceptWord("OR")) {
    if (!acceptWord("REPLACE"))
      return makeError(922);
    st.orReplace = true;
  }
  if (acceptWord("TABLE")) {
    if (st.orReplace)
      return makeError(922);
    return createTable(st);
  }
  // UNIQUE needs the second word checked before anything is taken. After it the cursor is on INDEX
  // in both cases, so one step passes it.
  if (!st.orReplace && (isWord("INDEX") || (isWord("UNIQUE") && isWordAt(1, "INDEX")))) {
    st.unique = acceptWord("UNIQUE");
    ++p_;
    return createIndex(st);
  }
  if (!st.orReplace && acceptWord("SEQUENCE"))
    return createSequence(st);
  if (acceptWord("FORCE") || acceptWord("NOFORCE")) {
    if (!isWord("VIEW"))
      return makeError(922);
  }
  if (acceptWord("VIEW")) {
    st.kind = StatementKind::CreateView;
    if (SqlError e = qualifiedName(st.object))
      return e;
    if (acceptSym("(")) {
      for (;;) {
        std::string c;
        if (SqlError e = name(c, 904))
          return e;
        st.viewColumnNames.push_back(c);
        if (!acceptSym(","))
          break;
      }
      if (!acceptSym(")"))
        return makeError(907);
    }
    if (!acceptWord("AS"))
      return makeError(905);
    size_t from = p_;
    std::unique_ptr<Query> q;
    if (SqlError e = query(q))
      return e;
    // Marks the end of the query before any WITH clause is skipped, so the stored text holds the
    // query alone.
    size_t to = p_;
    if (acceptWord("WITH")) {  // WITH CHECK OPTION / READ ONLY
      while (!atEnd() && !isSym(";"))
        ++p_;
    }
    st.viewQueryText.assign(text_.substr(t_[from].begin, t_[to - 1].end - t_[from].begin));
    return finish();
  }
  bool isPublic = acceptWord("PUBLIC");
  if (acceptWord("SYNONYM")) {
    st.kind = StatementKind::CreateSynonym;
    st.isPublic = isPublic;
    if (SqlError e = qualifiedName(st.object))
      return e;
    // A public synonym belongs to no schema, so an owner in front of its name is refused.
    if (isPublic && !st.object.owner.empty())
      return makeError(933);
    if (!acceptWord("FOR"))
      return makeError(905);
    if (SqlError e = qualifiedName(st.synonymTarget))
      return e;
    if (isSym("@"))
      return makeError(933);
    return finish();
  }
  // PUBLIC has already been taken and SYNONYM is the one object that may follow it.
  if (isPublic)
    return makeError(901);
  if (acceptWord("USER")) {
    if (st.orReplace)
      return makeError(922);
    st.kind = StatementKind::CreateUser;
    if (SqlError e = name(st.userName, 1935))
      return e;
    if (!acceptWord("IDENTIFIED"))
      return makeError(905);
    if (!acceptWord("BY"))
      return makeError(924);
    if (SqlError e = password(st.password))
      return e;
    while (!atEnd() && !isSym(";"))
      ++p_;  // DEFAULT TABLESPACE ... QUOTA ...
    return finish();
  }
  if (acceptWord("PACKAGE")) {
    size_t from = t_[p_ - 1].begin;
    // Set before parsing starts, because errors inside the unit report lines counted from here.
    unitBegin_ = from;
    if (acceptWord("BODY")) {
      st.kind = StatementKind::CreatePackageBody;
      if (SqlError e = qualifiedName(st.object))
        return e;
      if (SqlError e = packageBody(st))
        return e;
    } else {
      st.kind = StatementKind::CreatePackage;
      if (SqlError e = qualifiedName(st.object))
        return e;
      if (SqlError e = packageHeader(st))
        return e;
    }
    // Called before the "/" is taken: the cursor has to stand right after the final semicolon for
    // the source to end there.
    sourceLinesFrom(from, st);
    if (acceptSym("/")) {
    }
    if (!atEnd())
      return makeError(6550, "text after END");
    return {};
  }
  if (isWord("PROCEDURE") || isWord("FUNCTION")) {
    bool isFunction = isWord("FUNCTION");
    ++p_;
    size_t from = t_[p_ - 1].begin;
    unitBegin_ = from;
    st.kind = isFunction ? StatementKind::CreateFunction : StatementKind::CreateProcedure;
    if (SqlError e = qualifiedName(st.object))
      return e;
    ProcedureDefinition pd;
    // Presetting the name keeps subprogram from looking for another one.
    pd.name = st.object.name;
    if (SqlError e = subprogram(pd, isFunction, from))
      return e;
    st.procedures.push_back(std::move(pd));
    sourceLinesFrom(from, st);
    if (acceptSym("/")) {
    }
    if (!atEnd())
      return makeError(6550, "text after END");
    return {};
  }
  if (acceptWord("TRIGGER")) {
    // The runtime reads the trigger from its source; here only its name and extent.
    size_t from = t_[p_ - 1].begin;
    st.kind = StatementKind::CreateTrigger;
    if (SqlError e = qualifiedName(st.object))
      return e;
    // A trigger is not parsed, so its extent is the rest of the text, less a closing "/" of a
    // script. Moving the cursor to `last` makes sourceLinesFrom end with the token before it.
    size_t last = t_.size() - 1;  // the End token
    if (last > p_ && t_[last - 1].kind == TokenKind::Symbol && t_[last - 1].text == "/")
      --last;
    if (last <= p_)
      return makeError(6550, "line 1: PLS-00103: the trigger has no body");
    p_ = last;
    sourceLinesFrom(from, st);
    return {};
  }
  if (isOracleObjectWord())
    return unsupported("CREATE " + cur().text);
  return makeError(901);
}

SqlError Parser::grant(Statement& st) {
  st.kind = StatementKind::Grant;
  for (;;) {
    if (cur().kind != TokenKind::Word)
      return makeError(990);
    std::string w = cur().text;
    ++p_;
    // SELECT ANY TABLE, EXECUTE ANY PROCEDURE ...: system privileges.
    const std::string key = isWord("ANY") ? std::string() : w;
    // An empty key matches none of the object privileges. "SELECT ANY TABLE" therefore drops to
    // the last branch, where the following words are joined up to TO or ON.
    if (key == "SELECT") {
      st.privileges.push_back(Privilege::Select);
    } else if (key == "INSERT") {
      st.privileges.push_back(Privilege::Insert);
    } else if (key == "UPDATE") {
      st.privileges.push_back(Privilege::Update);
    } else if (key == "DELETE") {
      st.privileges.push_back(Privilege::Delete);
    } else if (key == "EXECUTE") {
      st.privileges.push_back(Privilege::Execute);
    } else if (key == "ALL") {
      acceptWord("PRIVILEGES");
      st.privileges.push_back(Privilege::All);
    } else {
      // System privileges and roles (CONNECT, RESOURCE, CREATE SESSION ...).
      std::string priv = w;
      while (cur().kind == TokenKind::Word && !isWord("TO") && !isWord("ON")) {
        priv += " " + cur().text;
        ++p_;
      }
      st.systemPrivileges.push_back(priv);
    }
    if (!acceptSym(","))
      break;
  }
  if (acceptWord("ON")) {
    // System privileges cannot be granted on an object, and object privileges need one; the two
    // tests together also refuse a list that mixes them.
    if (!st.systemPrivileges.empty())
      return makeError(990);
    if (SqlError e = qualifiedName(st.object))
      return e;
  } else if (!st.privileges.empty()) {
    return makeError(969);
  }
  if (!acceptWord("TO"))
    return makeError(905);
  for (;;) {
    std::string u;
    if (acceptWord("PUBLIC")) {
      u = "PUBLIC";
    } else if (SqlError e = name(u, 1935)) {
      return e;
    }
    st.grantees.push_back(u);
    if (!acceptSym(","))
      break;
  }
  // GRANT ... TO user IDENTIFIED BY password: the user is made, or his password set.
  if (acceptWord("IDENTIFIED")) {
    if (!acceptWord("BY"))
      return makeError(924);
    if (!st.privileges.empty())
      return makeError(933);
    for (;;) {
      std::string pw;
      if (SqlError e = password(pw))
        return e;
      st.grantPasswords.push_back(pw);
      if (!acceptSym(","))
        break;
    }
    // Passwords belong to users by position, so the lists have to be equally long.
    if (st.grantPasswords.size() != st.grantees.size())
      return makeError(1975);
  }
  if (acceptWord("WITH")) {
    if (!acceptWord("GRANT") && !acceptWord("ADMIN"))
      return makeError(905);
    if (!acceptWord("OPTION"))
      return makeError(905);
    // WITH ADMIN OPTION, used for system privileges, sets the same flag as WITH GRANT OPTION.
    st.grantOption = true;
  }
  return finish();
}

// REVOKE privileges [ON object] FROM users: the privileges read as GRANT reads them.
SqlError Parser::revoke(Statement& st) {
  st.kind = StatementKind::Revoke;
  for (;;) {
    if (cur().kind != TokenKind::Word)
      return makeError(990);
    std::string w = cur().text;
    ++p_;
    // The same trick as in grant: with ANY next the word is no object privilege. The joined words
    // end at FROM here instead of TO, so a change to the privilege list has to be made in both
    // methods.
    const std::string key = isWord("ANY") ? std::string() : w;
    if (key == "SELECT") {
      st.privileges.push_back(Privilege::Select);
    } else if (key == "INSERT") {
      st.privileges.push_back(Privilege::Insert);
    } else if (key == "UPDATE") {
      st.privileges.push_back(Privilege::Update);
    } else if (key == "DELETE") {
      st.privileges.push_back(Privilege::Delete);
    } else if (key == "EXECUTE") {
      st.privileges.push_back(Privilege::Execute);
    } else if (key == "ALL") {
      acceptWord("PRIVILEGES");
      st.privileges.push_back(Privilege::All);
    } else {
      std::string priv = w;
      while (cur().kind == TokenKind::Word && !isWord("FROM") && !isWord("ON")) {
        priv += " " + cur().text;
        ++p_;
      }
      st.systemPrivileges.push_back(priv);
    }
    if (!acceptSym(","))
      break;
  }
  if (acceptWord("ON")) {
    if (!st.systemPrivileges.empty())
      return makeError(990);
    if (SqlError e = qualifiedName(st.object))
      return e;
  } else if (!st.privileges.empty()) {
    return makeError(969);
  }
  if (!acceptWord("FROM"))
    return makeError(905);
  for (;;) {
    std::string u;
    if (acceptWord("PUBLIC")) {
      u = "PUBLIC";
    } else if (SqlError e = name(u, 1935)) {
      return e;
    }
    st.grantees.push_back(u);
    if (!acceptSym(","))
      break;
  }
  return finish();
}

// COMMENT ON TABLE t IS 'text' | COMMENT ON COLUMN t.c IS 'text'
SqlError Parser::comment(Statement& st) {
  st.kind = StatementKind::Comment;
  if (!acceptWord("ON"))
    return makeError(969);
  if (acceptWord("TABLE")) {
    if (SqlError e = qualifiedName(st.object))
      return e;
  } else if (acceptWord("COLUMN")) {
    std::vector<std::string> parts;
    for (;;) {
      std::string part;
      if (SqlError e = name(part, 904))
        return e;
      parts.push_back(part);
      if (!acceptSym("."))
        break;
    }
    // The last part is the column, so two parts are table.column and three owner.table.column. For
    // a table comment `commentColumn` is not set.
    if (parts.size() < 2 || parts.size() > 3)
      return makeError(904);
    st.commentColumn = parts.back();
    st.object.name = parts[parts.size() - 2];
    if (parts.size() == 3)
      st.object.owner = parts[0];
  } else {
    return makeError(905);
  }
  if (!acceptWord("IS"))
    return makeError(905);
  // The text has to be a literal; an empty one is accepted as it stands.
  if (cur().kind != TokenKind::String)
    return makeError(1780);
  st.commentText = cur().text;
  ++p_;
  return finish();
}

// ALTER TABLE t ADD (columns | constraints) | MODIFY (columns) |
// DROP / ENABLE / DISABLE CONSTRAINT name | PRIMARY KEY | UNIQUE (columns)
SqlError Parser::alterTable(Statement& st) {
  st.kind = StatementKind::AlterTable;
  if (SqlError e = qualifiedName(st.object))
    return e;
  if (acceptWord("ADD")) {
    // The brackets are optional, but without them a single column or constraint is read and a
    // comma after it is left over for finish to refuse.
    bool paren = acceptSym("(");
    for (;;) {
      if (atTableConstraint()) {
        // One ADD takes either columns or table constraints, so a constraint after a column is
        // refused here and the reverse below.
        if (!st.columns.empty())
          return makeError(902);
        st.alterAction = AlterAction::AddConstraints;
        ConstraintDefinition c;
        if (SqlError e = tableConstraint(c))
          return e;
        st.constraints.push_back(std::move(c));
      } else {
        // Both conditions count: a column's own constraints land in the same list, so a filled
        // list alone does not show that table constraints were given.
        if (st.alterAction == AlterAction::AddConstraints && !st.constraints.empty())
          return makeError(902);
        ColumnDefinition col;
        if (SqlError e = columnDefinition(st, col, false))
          return e;
        st.columns.push_back(std::move(col));
      }
      if (!paren || !acceptSym(","))
        break;
    }
    if (paren && !acceptSym(")"))
      return makeError(907);
    if (st.alterAction != AlterAction::AddConstraints)
      st.alterAction = AlterAction::AddColumns;
    skipPhysicalClauses();
    return finish();
  }
  if (acceptWord("MODIFY")) {
    st.alterAction = AlterAction::ModifyColumns;
    bool paren = acceptSym("(");
    for (;;) {
      ColumnDefinition col;
      if (SqlError e = columnDefinition(st, col, true))
        return e;
      st.columns.push_back(std::move(col));
      if (!paren || !acceptSym(","))
        break;
    }
    if (paren && !acceptSym(")"))
      return makeError(907);
    // Checked after parsing, because columnDefinition accepts the full set of column constraints
    // for CREATE and ADD as well.
    for (const ConstraintDefinition& c : st.constraints) {
      // MODIFY takes NOT NULL and NULL; other constraints are added with ADD.
      if (c.kind != ConstraintDefinition::Kind::NotNull)
        return unsupported("ALTER TABLE MODIFY with a constraint other than NOT NULL");
    }
    return finish();
  }
  if (acceptWord("DROP")) {
    st.alterAction = AlterAction::DropConstraint;
  } else if (acceptWord("ENABLE")) {
    st.alterAction = AlterAction::EnableConstraint;
  } else if (acceptWord("DISABLE")) {
    st.alterAction = AlterAction::DisableConstraint;
  } else if (isPhysicalAttribute()) {
    // Storage and block parameters: the stand-in keeps none.
    st.alterAction = AlterAction::PhysicalAttributes;
    while (!atEnd() && !isSym(";"))
      ++p_;
    return finish();
  } else {
    return unsupported("ALTER TABLE " + (atEnd() ? std::string() : cur().text));
  }
  // DROP, ENABLE and DISABLE share this reading of the target: by name, or by kind as the primary
  // key or the unique constraint on the listed columns.
  if (acceptWord("CONSTRAINT")) {
    if (SqlError e = name(st.constraintName))
      return e;
  } else if (acceptWord("PRIMARY")) {
    if (!acceptWord("KEY"))
      return makeError(905);
    st.constraintByKind = true;
    st.constraintKind = ConstraintDefinition::Kind::PrimaryKey;
  } else if (acceptWord("UNIQUE")) {
    st.constraintByKind = true;
    st.constraintKind = ConstraintDefinition::Kind::Unique;
    if (SqlError e = nameList(st.constraintColumns))
      return e;
  } else {
    return makeError(905);
  }
  st.cascade = acceptWord("CASCADE");
  return finish();
}

// The word after DROP sets the kind and then the name is read. CASCADE differs by object: a table
// needs CASCADE CONSTRAINTS, a user CASCADE alone.
SqlError Parser::drop(Statement& st) {
  st.kind = StatementKind::Drop;
  if (acceptWord("TABLE")) {
    st.dropKind = DropKind::Table;
    if (SqlError e = qualifiedName(st.object))
      return e;
    if (acceptWord("CASCADE")) {
      if (!acceptWord("CONSTRAINTS"))
        return makeError(905);
      st.cascade = true;
    }
  } else if (acceptWord("VIEW")) {
    st.dropKind = DropKind::View;
    if (SqlError e = qualifiedName(st.object))
      return e;
  } else if (acceptWord("PUBLIC")) {
    if (!acceptWord("SYNONYM"))
      return makeError(950);
    st.dropKind = DropKind::PublicSynonym;
    st.isPublic = true;
    // Read without an owner, unlike a private synonym, since a public one has none.
    if (SqlError e = name(st.object.name, 931))
      return e;
  } else if (acceptWord("SYNONYM")) {
    st.dropKind = DropKind::Synonym;
    if (SqlError e = qualifiedName(st.object))
      return e;
  } else if (acceptWord("PROCEDURE")) {
    st.dropKind = DropKind::Procedure;
    if (SqlError e = qualifiedName(st.object))
      return e;
  } else if (acceptWord("FUNCTION")) {
    st.dropKind = DropKind::Function;
    if (SqlError e = qualifiedName(st.object))
      return e;
  } else if (acceptWord("TRIGGER")) {
    st.dropKind = DropKind::Trigger;
    if (SqlError e = qualifiedName(st.object))
      return e;
  } else if (acceptWord("PACKAGE")) {
    // BODY is tried before the name, so that dropping the body leaves the package's own
    // declaration to its own kind.
    st.dropKind = acceptWord("BODY") ? DropKind::PackageBody : DropKind::Package;
    if (SqlError e = qualifiedName(st.object))
      return e;
  } else if (acceptWord("INDEX")) {
    st.dropKind = DropKind::Index;
    if (SqlError e = qualifiedName(st.object, 953))
      return e;
  } else if (acceptWord("SEQUENCE")) {
    st.dropKind = DropKind::Sequence;
    if (SqlError e = qualifiedName(st.object, 2277))
      return e;
  } else if (acceptWord("USER")) {
    st.dropKind = DropKind::User;
    if (SqlError e = name(st.userName, 931))
      return e;
    st.cascade = acceptWord("CASCADE");
  } else {
    return makeError(950);
  }
  return finish();
}

SqlError Parser::alter(Statement& st) {
  if (acceptWord("TRIGGER")) {
    st.kind = StatementKind::AlterTrigger;
    if (SqlError e = qualifiedName(st.object))
      return e;
    if (acceptWord("ENABLE")) {
      st.enable = true;
    } else if (acceptWord("DISABLE")) {
      st.enable = false;
    } else {
      return makeError(922);
    }
    return finish();
  }
  if (acceptWord("TABLE"))
    return alterTable(st);
  if (acceptWord("USER")) {
    // IDENTIFIED BY sets the password; tablespaces, quotas, the profile and the default roles
    // are accepted and have no effect here.
    st.kind = StatementKind::AlterUser;
    if (SqlError e = name(st.userName, 1935))
      return e;
    // ALTER USER with a name and nothing else changes nothing and is refused; the loop below would
    // accept it silently.
    if (atEnd() || isSym(";"))
      return makeError(922);
    while (!atEnd() && !isSym(";")) {
      if (acceptWord("IDENTIFIED")) {
        if (acceptWord("EXTERNALLY"))
          return unsupported("IDENTIFIED EXTERNALLY");
        if (!acceptWord("BY"))
          return makeError(924);
        if (SqlError e = password(st.password))
          return e;
      } else if (acceptWord("DEFAULT") || acceptWord("TEMPORARY")) {
        // DEFAULT may begin DEFAULT ROLE or DEFAULT TABLESPACE. A role list can take several
        // forms, so the rest of the statement is skipped and the loop is left.
        if (acceptWord("ROLE")) {
          while (!atEnd() && !isSym(";"))
            ++p_;
          break;
        }
        if (!acceptWord("TABLESPACE"))
          return makeError(922);
        std::string ts;
        if (SqlError e = name(ts, 959))
          return e;
      } else if (acceptWord("QUOTA")) {
        if (!acceptWord("UNLIMITED")) {
          if (cur().kind != TokenKind::Number)
            return makeError(922);
          ++p_;
          // The lexer splits 10M into the number 10 and the word M, so the unit is an optional
          // token of its own.
          if (cur().kind == TokenKind::Word && (isWord("K") || isWord("M")))
            ++p_;
        }
        if (!acceptWord("ON"))
          return makeError(969);
        std::string ts;
        if (SqlError e = name(ts, 959))
          return e;
      } else if (acceptWord("PROFILE")) {
        std::string profile;
        if (SqlError e = name(profile, 922))
          return e;
      } else {
        return makeError(922);
      }
    }
    return finish();
  }
  if (!isWord("SESSION")) {
    if (isOracleObjectWord())
      return unsupported("ALTER " + cur().text);
    return makeError(940);
  }
  ++p_;
  if (!acceptWord("SET"))
    return makeError(922);
  // NLS_DATE_FORMAT, and the language and territory this server has: AMERICAN, AMERICA. The
  // territory brings its date format unless the statement sets one.
  bool any = false, formatGiven = false;
  // Several settings may follow one SET, with no commas between them; the loop runs as long as a
  // word comes next.
  while (cur().kind == TokenKind::Word) {
    std::string option = cur().text;
    bool date = option == "NLS_DATE_FORMAT";
    // The one value this setting may have, or null. Null is right for NLS_DATE_FORMAT, and for
    // other names it means an unknown setting.
    const char* only = option == "NLS_LANGUAGE" || option == "NLS_DATE_LANGUAGE"
                           ? "AMERICAN"
                           : (option == "NLS_TERRITORY" ? "AMERICA" : nullptr);
    if (!date && only == nullptr)
      return makeError(2248);
    ++p_;
    if (!acceptSym("="))
      return makeError(922);
    if (cur().kind != TokenKind::String && cur().kind != TokenKind::Word &&
        cur().kind != TokenKind::QuotedWord)
      return makeError(922);
    std::string value = cur().text;
    // A date format has to be a quoted literal, while the language and territory may also be bare
    // words.
    if (date && cur().kind != TokenKind::String)
      return makeError(922);
    ++p_;
    if (date) {
      if (!isValidDateFormat(value))
        return makeError(1821);
      st.dateFormat = value;
      formatGiven = true;
    } else {
      // Bare words are already in upper case; a literal such as 'american' is not, and would fail
      // the comparison.
      for (char& c : value)
        if (c >= 'a' && c <= 'z')
          c = static_cast<char>(c - 32);
      if (value != only)
        return makeError(12705);
      // A format given earlier is kept, and one given later overwrites this value, so an explicit
      // format wins in either order.
      if (option == "NLS_TERRITORY" && !formatGiven)
        st.dateFormat = "DD-MON-YY";
    }
    any = true;
  }
  if (!any)
    return makeError(922);
  st.kind = StatementKind::AlterSessionDateFormat;
  return finish();
}

// BEGIN [owner.][package.]procedure[(argument, ...)]; END;
SqlError Parser::plsqlCall(Statement& st) {
  // Reads the rest after BEGIN. Its caller uses a failure as the sign that this is some other
  // block, so the 6550 errors made here do not reach the user.
  st.kind = StatementKind::PlsqlCall;
  for (;;) {
    std::string part;
    if (!isName())
      return makeError(6550, "expected a procedure name");
    part = cur().text;
    ++p_;
    st.callName.push_back(part);
    if (!acceptSym("."))
      break;
    // Tested after a point has been taken, so owner.package.procedure passes and a fourth part
    // fails.
    if (st.callName.size() >= 3)
      return makeError(6550, "name has too many parts");
  }
  if (acceptSym("(")) {
    for (;;) {
      PlsqlArgument a;
      bool negative = false;
      if (isSym("-") || isSym("+")) {
        // The sign is allowed before a number only. A minus is put back in front of the digits
        // below, while a plus is dropped: +5 is passed as 5.
        negative = isSym("-");
        ++p_;
        if (cur().kind != TokenKind::Number)
          return makeError(6550, "expected a number");
      }
      switch (cur().kind) {
        case TokenKind::Placeholder:
          a.kind = PlsqlArgument::Kind::Placeholder;
          a.value = cur().text;
          break;
        case TokenKind::Number:
          a.kind = PlsqlArgument::Kind::Number;
          a.value = (negative ? "-" : "") + cur().text;
          break;
        case TokenKind::String:
          // Oracle treats the empty string as NULL, so '' becomes a Null argument instead of empty
          // text.
          a.kind = a.value.empty() && cur().text.empty() ? PlsqlArgument::Kind::Null
                                                         : PlsqlArgument::Kind::Text;
          a.value = cur().text;
          break;
        default:
          if (isWord("NULL")) {
            a.kind = PlsqlArgument::Kind::Null;
            break;
          }
          return makeError(6550, "expected an argument");
      }
      // Every accepted kind above is a single token, so one step here serves them all.
      ++p_;
      st.callArguments.push_back(std::move(a));
      if (acceptSym(","))
        continue;
      if (acceptSym(")"))
        break;
      return makeError(6550, "expected , or )");
    }
  }
  if (!acceptSym(";"))
    return makeError(6550, "expected ;");
  if (!acceptWord("END"))
    return makeError(6550, "expected END");
  if (!acceptSym(";"))
    return makeError(6550, "expected ; after END");
  if (!atEnd())
    return makeError(6550, "text after END");
  return {};
}

// Dispatches on the first word. Queries and DML go into `dml`, the other statements into `st`,
// whose kind is set here or in the method called.
SqlError Parser::statement(Statement& st, DmlSyntax& dml) {
  if (atEnd())
    return makeError(900);
  if (isWord("SELECT") || (isSym("(") && isWordAt(1, "SELECT"))) {
    st.kind = StatementKind::Select;
    if (SqlError e = query(dml.query))
      return e;
    // FOR is reserved, so query stops in front of it rather than taking it as an alias. The clause
    // is accepted without being recorded; after OF the rest is skipped, NOWAIT included.
    if (isWord("FOR") && isWordAt(1, "UPDATE")) {
      p_ += 2;
      if (acceptWord("OF")) {
        while (!atEnd() && !isSym(";"))
          ++p_;
      }
      acceptWord("NOWAIT");
    }
    return finish();
  }
  if (acceptWord("INSERT")) {
    st.kind = StatementKind::Insert;
    return insert(dml);
  }
  if (acceptWord("UPDATE")) {
    st.kind = StatementKind::Update;
    return update(dml);
  }
  if (acceptWord("DELETE")) {
    st.kind = StatementKind::Delete;
    return del(dml);
  }
  if (acceptWord("COMMIT")) {
    st.kind = StatementKind::Commit;
    acceptWord("WORK");
    return finish();
  }
  if (acceptWord("ROLLBACK")) {
    st.kind = StatementKind::Rollback;
    acceptWord("WORK");
    // With TO the rollback goes to a savepoint, whose name is recorded; the word SAVEPOINT itself
    // is optional.
    if (acceptWord("TO")) {
      acceptWord("SAVEPOINT");
      if (SqlError e = name(st.savepoint))
        return e;
    }
    return finish();
  }
  if (acceptWord("SAVEPOINT")) {
    st.kind = StatementKind::Savepoint;
    if (SqlError e = name(st.savepoint))
      return e;
    return finish();
  }
  if (acceptWord("TRUNCATE")) {
    if (acceptWord("CLUSTER"))
      return unsupported("TRUNCATE CLUSTER");
    if (!acceptWord("TABLE"))
      return makeError(905);
    st.kind = StatementKind::Truncate;
    if (SqlError e = qualifiedName(st.object))
      return e;
    if (acceptWord("DROP") || acceptWord("REUSE")) {
      if (!acceptWord("STORAGE"))
        return makeError(905);
    }
    return finish();
  }
  if (acceptWord("ANALYZE")) {
    // Statistics are not kept: the statement checks its object and does nothing more.
    st.kind = StatementKind::Analyze;
    if (acceptWord("INDEX")) {
      st.analyzeIndex = true;
    } else if (!acceptWord("TABLE")) {
      if (isWord("CLUSTER"))
        return unsupported("ANALYZE CLUSTER");
      return makeError(905);
    }
    if (SqlError e = qualifiedName(st.object))
      return e;
    bool known = false;
    for (std::string_view w : {"COMPUTE", "ESTIMATE", "DELETE", "VALIDATE"})
      known = known || isWord(w);
    if (!known)
      return makeError(905);
    // VALIDATE is followed by STRUCTURE and its options and not by STATISTICS, so it leaves before
    // that word is demanded.
    if (isWord("VALIDATE") || isWord("LIST")) {
      while (!atEnd() && !isSym(";"))
        ++p_;
      return finish();
    }
    ++p_;
    if (!acceptWord("STATISTICS"))
      return makeError(905);
    while (!atEnd() && !isSym(";"))
      ++p_;  // SAMPLE n ROWS | PERCENT
    return finish();
  }
  if (acceptWord("CREATE"))
    return create(st, dml);
  if (acceptWord("GRANT"))
    return grant(st);
  if (acceptWord("DROP"))
    return drop(st);
  if (acceptWord("ALTER"))
    return alter(st);
  if (isWord("BEGIN") || isWord("DECLARE")) {
    // The call block the driver sends is read here; any other block is the runtime's.
    size_t from = p_;
    if (acceptWord("BEGIN")) {
      // The call is tried on a separate Statement, so a failed attempt leaves `st` as it was. The
      // text is copied over because the whole object replaces `st` on success.
      Statement call;
      call.text = st.text;
      if (!plsqlCall(call)) {
        st = std::move(call);
        return {};
      }
    }
    // Back to the first word after a failed try. For DECLARE nothing was taken, and the block goes
    // on by its text alone, with no syntax check here.
    p_ = from;
    st.kind = StatementKind::PlsqlBlock;
    st.callName.clear();
    st.callArguments.clear();
    return {};
  }
  if (acceptWord("REVOKE"))
    return revoke(st);
  if (acceptWord("COMMENT"))
    return comment(st);
  // Statements of Oracle 7 the stand-in does not carry out.
  for (std::string_view w : {"RENAME", "AUDIT", "NOAUDIT", "LOCK", "SET", "EXPLAIN", "VALIDATE"}) {
    // Known first words get "unimplemented feature" with their name; an unknown one falls to the
    // plain invalid-statement error below.
    if (isWord(w))
      return unsupported(cur().text);
  }
  return makeError(900);
}

}  // namespace

// Tokenizes, parses, and then completes the error. If tokenizing fails, `statement` and `dml` keep
// their old contents and the error already has its position.
SqlError parseText(std::string_view text, Statement& statement, DmlSyntax& dml) {
  std::vector<Token> tokens;
  if (SqlError e = tokenize(text, tokens))
    return e;
  Parser parser(text, std::move(tokens));
  statement = Statement{};
  // Set before parsing, because the call-block branch copies the text from the statement it is
  // given.
  statement.text.assign(text);
  dml = DmlSyntax{};
  SqlError e = parser.statement(statement, dml);
  statement.text.assign(text);
  // Errors from the parser carry no position of their own, so they get the start of the token it
  // stopped at. A position that is already set is left alone.
  if (e && e.offset < 0)
    e.offset = static_cast<int32_t>(parser.offset());
  return e;
}

// Reads a single expression with the same grammar as statements. The parser's offset is not added
// to an error here, so just the lexer's errors have a position.
SqlError parseExpressionText(std::string_view text, ExprPtr& out) {
  std::vector<Token> tokens;
  if (SqlError e = tokenize(text, tokens))
    return e;
  Parser parser(text, std::move(tokens));
  return parser.expressionOnly(out);
}

}  // namespace ociw32::sql
