// Reading PL/SQL units into statements; see plsql.h.
#include <algorithm>

#include "plsql.h"

namespace ociw32::plsql {
namespace {

using sql::SqlError;
using sql::Token;
using sql::TokenKind;

// A recursive-descent reader over the unit's tokens: p_ is the one cursor, and each method
// consumes what it recognises and leaves p_ on the first token it did not take. Expressions and
// SQL are not analysed here; they are recorded as token ranges (end exclusive) that Unit::textOf
// turns back into source text. An empty SqlError means success, so an error is returned at once
// with p_ still near the offending token, which is where error() takes its position from.
class Parser {
 public:
  explicit Parser(Unit& u) : u_(u), t_(u.tokens) {}

  SqlError unit();

 private:
  Unit& u_;
  const std::vector<Token>& t_;
  size_t p_ = 0;
  // Nesting level shared by block() and statement(), which call each other; both refuse to go
  // beyond 64 so that deeply nested source ends in an error instead of exhausting the stack.
  int depth_ = 0;

  // Undoes its increment on leaving the scope, so the early error returns cannot leave the count
  // too high.
  struct DepthGuard {
    int& d;
    explicit DepthGuard(int& depth) : d(depth) { ++d; }
    ~DepthGuard() { --d; }
  };

  // There is no bounds check: the reader relies on the token list closing with an End token and on
  // no method stepping past it. Lookahead through at() is clamped to the last token instead, so
  // isWord and isSym may be asked about positions beyond the end.
  const Token& cur() const { return t_[p_]; }
  const Token& at(size_t k) const { return t_[std::min(p_ + k, t_.size() - 1)]; }
  bool atEnd() const { return cur().kind == TokenKind::End; }
  bool isWord(const char* w, size_t k = 0) const {
    return at(k).kind == TokenKind::Word && at(k).text == w;
  }
  bool isSym(const char* s, size_t k = 0) const {
    return at(k).kind == TokenKind::Symbol && at(k).text == s;
  }
  bool acceptWord(const char* w) {
    if (!isWord(w))
      return false;
    ++p_;
    return true;
  }
  bool acceptSym(const char* s) {
    if (!isSym(s))
      return false;
    ++p_;
    return true;
  }
  bool isName(size_t k = 0) const {
    return at(k).kind == TokenKind::Word || at(k).kind == TokenKind::QuotedWord;
  }

  SqlError error(const std::string& pls) { return unitError(u_, p_, pls); }
  // Quotes the symbol as it is spelled in the source, through textOf, not as the token holds it.
  // The end of the text has no spelling of its own and gets a fixed name.
  SqlError unexpected(const char* expecting) {
    std::string sym = atEnd() ? "end-of-file" : std::string(u_.textOf({p_, p_ + 1}));
    return error("PLS-00103: Encountered the symbol \"" + sym +
                 "\" when expecting one of the following: " + expecting);
  }
  SqlError expectSym(const char* s) {
    if (acceptSym(s))
      return {};
    return unexpected(s);
  }
  SqlError expectWord(const char* w) {
    if (acceptWord(w))
      return {};
    return unexpected(w);
  }
  SqlError name(std::string& out) {
    if (!isName())
      return unexpected("an identifier");
    out = cur().text;
    ++p_;
    return {};
  }

  // An exception's name: NAME, PACKAGE.NAME, OWNER.PACKAGE.NAME, joined with dots
  // (STANDARD.NAME is NAME).
  SqlError dottedName(std::string& out) {
    // For STANDARD.NO_DATA_FOUND, out is first STANDARD and is then replaced by NO_DATA_FOUND; for
    // PKG.E it becomes PKG.E. Handlers and RAISE both read names this way, so the two spellings of
    // a predefined exception end up as the same string.
    if (SqlError e = name(out))
      return e;
    while (acceptSym(".")) {
      std::string part;
      if (SqlError e = name(part))
        return e;
      out = out == "STANDARD" ? part : out + "." + part;
    }
    return {};
  }

  // A formal parameter's or a return value's type takes no length: an unconstrained CHAR
  // there holds its actual value whole, where a CHAR variable is CHAR(1).
  SqlError type(TypeSpec& out, bool formal = false);
  SqlError declarations(Block& b);
  SqlError block(Block& b);  // BEGIN ... END (DECLARE part already read)
  SqlError statements(std::vector<Statement>& out, std::initializer_list<const char*> stops);
  SqlError statement(Statement& s);
  SqlError expression(Range& r);
  SqlError sqlStatement(Range& r);
  SqlError target(Target& out);
  SqlError triggerHeader();
  SqlError argumentList(std::vector<Argument>& out);
};

// Tries the built-in type names first and falls back to a user-defined or anchored name. The
// result is either a scalar type filled in here, or up to three name parts whose meaning is left
// for whoever resolves the unit.
SqlError Parser::type(TypeSpec& out, bool formal) {
  out = TypeSpec{};
  if (!isName())
    return unexpected("a type name");
  const std::string w = cur().text;
  // Reads an optional "(n)", "(n BYTE)" or "(n CHAR)". Without parentheses n keeps the caller's 0,
  // which the callers use as "no length given".
  auto size = [&](int32_t& n) -> SqlError {
    if (!acceptSym("("))
      return {};
    if (cur().kind != TokenKind::Number)
      return unexpected("a number");
    n = std::atoi(cur().text.c_str());
    ++p_;
    if (isWord("BYTE") || isWord("CHAR"))
      ++p_;
    return expectSym(")");
  };
  // A '%' or '.' after the first word means it is part of a longer name, so a column reference
  // such as DATE.X%TYPE is not taken for the built-in type. Quoted words are never matched against
  // the built-in names either.
  bool anchored = isSym("%", 1) || isSym(".", 1);
  if (!anchored && cur().kind == TokenKind::Word) {
    ++p_;
    if (w == "VARCHAR2" || w == "VARCHAR" || w == "CHAR" || w == "CHARACTER" || w == "RAW" ||
        w == "MLSLABEL") {
      int32_t n = 0;
      if (w == "CHARACTER" && acceptWord("VARYING")) {
      }
      if (SqlError e = size(n))
        return e;
      if (w == "CHAR" || w == "CHARACTER") {
        // CHAR(10) gives 10 in both uses; a bare CHAR gives 1 for a variable and 0, meaning
        // unconstrained, for a formal parameter or return value.
        out.scalar = sql::charType(n > 0 ? n : (formal ? 0 : 1));
      } else if (w == "RAW") {
        // A RAW borrows the VARCHAR2 descriptor for its length and then has its type code
        // replaced, so the order of these two lines matters. LONG and LONG RAW below are built the
        // same way with length 0.
        out.scalar = sql::varchar2Type(n);
        out.scalar.code = sql::kTypeRaw;
      } else {
        out.scalar = sql::varchar2Type(n);
      }
      return {};
    }
    if (w == "NUMBER" || w == "NUMERIC" || w == "DECIMAL" || w == "DEC") {
      out.scalar = sql::numberType();
      if (acceptSym("(")) {
        if (cur().kind != TokenKind::Number && !isSym("*"))
          return unexpected("a number");
        // A '*' precision counts as 38, so NUMBER(*,2) becomes precision 38, scale 2. NUMBER(5)
        // gets scale 0, and NUMBER(5,-2) keeps its negative scale because the sign arrives as a
        // separate token.
        int p = isSym("*") ? 38 : std::atoi(cur().text.c_str());
        ++p_;
        int s = 0;
        if (acceptSym(",")) {
          bool neg = acceptSym("-");
          if (cur().kind != TokenKind::Number)
            return unexpected("a number");
          s = std::atoi(cur().text.c_str()) * (neg ? -1 : 1);
          ++p_;
        }
        if (SqlError e = expectSym(")"))
          return e;
        out.scalar = sql::numberType(static_cast<int16_t>(p), static_cast<int16_t>(s));
      }
      return {};
    }
    if (w == "INTEGER" || w == "INT" || w == "SMALLINT" || w == "BINARY_INTEGER" ||
        w == "PLS_INTEGER" || w == "NATURAL" || w == "POSITIVE" || w == "NATURALN" ||
        w == "POSITIVEN" || w == "SIGNTYPE") {
      out.scalar = sql::integerType();
      return {};
    }
    if (w == "FLOAT" || w == "REAL" || w == "DOUBLE") {
      if (w == "DOUBLE")
        acceptWord("PRECISION");
      // A binary precision such as FLOAT(126) is read to get past it, but the resulting type does
      // not depend on it.
      int32_t n = 0;
      if (SqlError e = size(n))
        return e;
      out.scalar = sql::floatType();
      return {};
    }
    if (w == "DATE") {
      out.scalar = sql::dateType();
      return {};
    }
    if (w == "LONG") {
      out.scalar = sql::varchar2Type(0);
      if (acceptWord("RAW")) {
        out.scalar.code = sql::kTypeLongRaw;
      } else {
        out.scalar.code = sql::kTypeLong;
      }
      return {};
    }
    if (w == "ROWID") {
      out.scalar = sql::OraType{sql::kTypeRowid, 6, 0, 0, true};
      return {};
    }
    if (w == "BOOLEAN") {
      // The kind is what tells a BOOLEAN apart; its scalar is an ordinary number type, so code
      // that looks at scalar alone would see a NUMBER.
      out.kind = TypeSpec::Kind::Boolean;
      out.scalar = sql::numberType();
      return {};
    }
    // The word was consumed on the guess that it was a built-in type; stepping back lets the loop
    // below read it again as the first part of a name.
    --p_;
  }
  // name[.name[.name]] [%TYPE | %ROWTYPE], or a named type
  for (;;) {
    std::string part;
    if (SqlError e = name(part))
      return e;
    out.parts.push_back(part);
    if (!acceptSym("."))
      break;
    if (out.parts.size() >= 3)
      return unexpected("%TYPE");
  }
  if (acceptSym("%")) {
    if (acceptWord("TYPE")) {
      out.kind = TypeSpec::Kind::Anchored;
    } else if (acceptWord("ROWTYPE")) {
      out.kind = TypeSpec::Kind::RowType;
    } else {
      return unexpected("TYPE ROWTYPE");
    }
  } else {
    out.kind = TypeSpec::Kind::Named;
  }
  return {};
}

// An expression: tokens up to a ';', ',', ')', THEN, LOOP, '..' or INTO outside parentheses
// and CASE ... END.
SqlError Parser::expression(Range& r) {
  // Stop tokens count only at nesting level zero. In IF CASE WHEN a THEN 1 END = 1 THEN, the first
  // THEN is inside the CASE and is passed over, END brings cases back to 0, and the second THEN
  // ends the range. Likewise the comma in f(a, b) stays inside its parentheses. The stop token is
  // left for the caller to check, and an empty range is an error.
  r.begin = p_;
  int paren = 0, cases = 0;
  for (;; ++p_) {
    if (atEnd())
      break;
    if (paren == 0 && cases == 0) {
      if (isSym(";") || isSym(",") || isSym(")") || isWord("THEN") || isWord("LOOP") ||
          isWord("INTO") || isSym("=>") || (isSym(".") && isSym(".", 1)))
        break;
    }
    if (isSym("("))
      ++paren;
    if (isSym(")"))
      --paren;
    if (isWord("CASE"))
      ++cases;
    if (isWord("END") && cases > 0)
      --cases;
  }
  r.end = p_;
  if (r.empty())
    return unexpected("an expression");
  return {};
}

// A SQL statement up to its ';' (left unread).
SqlError Parser::sqlStatement(Range& r) {
  // On success p_ is known to stand on the ';', which is why some callers simply step over it
  // while others use expectSym. A semicolon inside parentheses does not end the range.
  r.begin = p_;
  int paren = 0;
  for (; !atEnd(); ++p_) {
    if (paren == 0 && isSym(";"))
      break;
    if (isSym("("))
      ++paren;
    if (isSym(")"))
      --paren;
  }
  r.end = p_;
  if (atEnd())
    return unexpected(";");
  return {};
}

// Reads a place to store into: a variable, a record field, or a host or trigger placeholder. For
// :NEW.SAL, bind is set and parts holds the placeholder's text followed by SAL. The first token's
// index is kept so that later errors can point at the target.
SqlError Parser::target(Target& out) {
  out = Target{};
  out.token = p_;
  if (cur().kind == TokenKind::Placeholder) {
    out.bind = true;
    out.parts.push_back(cur().text);
    ++p_;
  } else {
    std::string n;
    if (SqlError e = name(n))
      return e;
    out.parts.push_back(n);
  }
  while (acceptSym(".")) {
    std::string n;
    if (SqlError e = name(n))
      return e;
    out.parts.push_back(n);
    if (out.parts.size() > 2)
      return error(
          "PLS-00999: implementation restriction: a name of "
          "more than two parts is not supported as a target");
  }
  return {};
}

// Reads declarations up to BEGIN, which it leaves for block() to consume. The keyword forms must
// be tested before the plain name, because everything that reaches name() is taken as a variable,
// constant or exception.
SqlError Parser::declarations(Block& b) {
  while (!atEnd() && !isWord("BEGIN")) {
    Declaration d;
    d.token = p_;
    if (isWord("PROCEDURE") || isWord("FUNCTION")) {
      return error(
          "PLS-00999: implementation restriction: subprograms declared inside a "
          "block are not supported");
    }
    if (isWord("TYPE") || isWord("SUBTYPE")) {
      return error(
          "PLS-00999: implementation restriction: TYPE declarations inside a block "
          "are not supported");
    }
    if (acceptWord("PRAGMA")) {
      if (!acceptWord("EXCEPTION_INIT")) {
        // RESTRICT_REFERENCES, SERIALLY_REUSABLE ...: directions to the compiler only.
        Range skip;
        if (SqlError e = sqlStatement(skip))
          return e;
        // Steps over the ';' that sqlStatement left; otherwise the next round would try to read it
        // as a declaration's name.
        ++p_;
        continue;
      }
      d.kind = Declaration::Kind::ExceptionInit;
      if (SqlError e = expectSym("("))
        return e;
      if (SqlError e = name(d.name))
        return e;
      if (SqlError e = expectSym(","))
        return e;
      bool neg = acceptSym("-");
      if (cur().kind != TokenKind::Number)
        return unexpected("a number");
      d.code = std::atoi(cur().text.c_str());
      if (!neg && d.code != 100)
        return error("PLS-00701: illegal ORACLE error number " + cur().text +
                     " for PRAGMA EXCEPTION_INIT");
      if (d.code == 100)
        d.code = 1403;
      ++p_;
      if (SqlError e = expectSym(")"))
        return e;
      if (SqlError e = expectSym(";"))
        return e;
      b.declarations.push_back(std::move(d));
      continue;
    }
    if (acceptWord("CURSOR")) {
      d.kind = Declaration::Kind::Cursor;
      if (SqlError e = name(d.name))
        return e;
      if (acceptSym("(")) {
        for (;;) {
          // Cursor parameters use the formal-type rule, so a bare CHAR has no length here. Each
          // default is kept as a token range and is not evaluated while reading.
          Declaration::Parameter prm;
          if (SqlError e = name(prm.name))
            return e;
          acceptWord("IN");
          if (SqlError e = type(prm.type, true))
            return e;
          if (acceptSym(":=") || acceptWord("DEFAULT")) {
            if (SqlError e = expression(prm.defaultValue))
              return e;
          }
          d.parameters.push_back(std::move(prm));
          if (acceptSym(","))
            continue;
          if (SqlError e = expectSym(")"))
            return e;
          break;
        }
      }
      if (acceptWord("RETURN")) {
        // The RETURN type is checked for syntax and then dropped; nothing in the Declaration
        // records it.
        TypeSpec ignored;
        if (SqlError e = type(ignored))
          return e;
      }
      if (!acceptWord("IS"))
        return unexpected("IS");
      // Tested without consuming, because the query's range has to include its own SELECT or
      // opening parenthesis.
      if (!isWord("SELECT") && !isSym("("))
        return unexpected("SELECT");
      if (SqlError e = sqlStatement(d.query))
        return e;
      ++p_;
      b.declarations.push_back(std::move(d));
      continue;
    }
    if (SqlError e = name(d.name))
      return e;
    if (acceptWord("EXCEPTION")) {
      d.kind = Declaration::Kind::Exception;
      if (SqlError e = expectSym(";"))
        return e;
      b.declarations.push_back(std::move(d));
      continue;
    }
    d.constant = acceptWord("CONSTANT");
    if (SqlError e = type(d.type))
      return e;
    if (isWord("NOT") && isWord("NULL", 1)) {
      p_ += 2;
      d.notNull = true;
    }
    if (acceptSym(":=") || acceptWord("DEFAULT")) {
      if (SqlError e = expression(d.init))
        return e;
    } else if (d.constant || d.notNull) {
      // A constant or NOT NULL variable without an initial value is refused here, so later code
      // can count on d.init being present for both.
      return error(
          "PLS-00218: a variable declared NOT NULL must have an initialization "
          "assignment");
    }
    if (SqlError e = expectSym(";"))
      return e;
    b.declarations.push_back(std::move(d));
  }
  return {};
}

// Consumes everything from BEGIN to the final ';'. Declarations are read separately by the caller,
// since a nested block or a trigger introduces them with DECLARE while a procedure or function
// does so with IS or AS.
SqlError Parser::block(Block& b) {
  // A nested BEGIN block costs two levels: the outer block is 1, the statement in it 2 and the
  // inner block 3. An IF or a loop costs one, as it goes through statement() alone.
  DepthGuard g(depth_);
  if (depth_ > 64)
    return error("PLS-00123: program too large (blocks nested too deep)");
  if (SqlError e = expectWord("BEGIN"))
    return e;
  if (SqlError e = statements(b.body, {"EXCEPTION", "END"}))
    return e;
  if (acceptWord("EXCEPTION")) {
    while (acceptWord("WHEN")) {
      Handler h;
      // One handler may name several exceptions joined by OR; they share a single body. Handlers
      // are kept in source order.
      for (;;) {
        std::string n;
        if (SqlError e = dottedName(n))
          return e;
        h.exceptions.push_back(n);
        if (!acceptWord("OR"))
          break;
      }
      if (SqlError e = expectWord("THEN"))
        return e;
      if (SqlError e = statements(h.body, {"WHEN", "END"}))
        return e;
      b.handlers.push_back(std::move(h));
    }
    if (b.handlers.empty())
      return unexpected("WHEN");
  }
  if (SqlError e = expectWord("END"))
    return e;
  if (isName() && !isSym(";"))
    ++p_;  // END name
  return expectSym(";");
}

// Reads statements until one would begin with a stop word, and leaves that word for the caller,
// which uses it to tell ELSIF from ELSE or END. Stop words are tested only where a statement
// starts, so the WHEN of an EXIT WHEN inside an exception handler does not end the handler. An
// empty list is an error, as PL/SQL requires at least NULL;.
SqlError Parser::statements(std::vector<Statement>& out, std::initializer_list<const char*> stops) {
  for (;;) {
    if (atEnd())
      return unexpected("END");
    for (const char* s : stops) {
      if (isWord(s)) {
        if (out.empty())
          return unexpected("a statement");
        return {};
      }
    }
    Statement s;
    if (SqlError e = statement(s))
      return e;
    out.push_back(std::move(s));
  }
}

// Picks the statement's form from its leading word. Names that match none of the keywords fall
// through to the last part, where they become an assignment or a call, so a new keyword statement
// has to be tested before that point.
SqlError Parser::statement(Statement& s) {
  DepthGuard g(depth_);
  if (depth_ > 64)
    return error("PLS-00123: program too large (statements nested too deep)");
  s.token = p_;
  using K = Statement::Kind;
  if (isSym("<") && isSym("<", 1)) {
    return error("PLS-00999: implementation restriction: labels are not supported");
  }
  if (acceptWord("NULL")) {
    s.kind = K::Null;
    return expectSym(";");
  }
  if (acceptWord("IF")) {
    s.kind = K::If;
    for (;;) {
      Range c;
      if (SqlError e = expression(c))
        return e;
      if (SqlError e = expectWord("THEN"))
        return e;
      // exprs and branches grow together: exprs[i] is the condition of branches[i]. IF a THEN ...
      // ELSIF b THEN ... gives two entries in each, and the ELSE part is kept apart in elseBranch.
      s.exprs.push_back(c);
      s.branches.emplace_back();
      if (SqlError e = statements(s.branches.back(), {"ELSIF", "ELSE", "END"}))
        return e;
      if (acceptWord("ELSIF"))
        continue;
      break;
    }
    if (acceptWord("ELSE")) {
      if (SqlError e = statements(s.elseBranch, {"END"}))
        return e;
    }
    if (SqlError e = expectWord("END"))
      return e;
    if (SqlError e = expectWord("IF"))
      return e;
    return expectSym(";");
  }
  // The common tail of all loop forms, from LOOP to the ';' after END LOOP. It expects p_ to be on
  // LOOP, so the callers first read whatever stands before it.
  auto loopBody = [&]() -> SqlError {
    if (SqlError e = expectWord("LOOP"))
      return e;
    if (SqlError e = statements(s.body, {"END"}))
      return e;
    if (SqlError e = expectWord("END"))
      return e;
    if (SqlError e = expectWord("LOOP"))
      return e;
    if (isName() && !isSym(";"))
      ++p_;
    return expectSym(";");
  };
  if (isWord("LOOP")) {
    s.kind = K::Loop;
    return loopBody();
  }
  if (acceptWord("WHILE")) {
    s.kind = K::While;
    Range c;
    if (SqlError e = expression(c))
      return e;
    s.exprs.push_back(c);
    return loopBody();
  }
  if (acceptWord("FOR")) {
    if (SqlError e = name(s.name))
      return e;
    if (SqlError e = expectWord("IN"))
      return e;
    if (isSym("(") && isWord("SELECT", 1)) {
      s.kind = K::ForCursor;
      ++p_;
      size_t from = p_;
      // Starts at 1 for the parenthesis already consumed, so the scan stops at its match and not
      // at one closing a function call or subquery. The recorded range leaves out both outer
      // parentheses.
      int paren = 1;
      for (; !atEnd(); ++p_) {
        if (isSym("("))
          ++paren;
        if (isSym(")") && --paren == 0)
          break;
      }
      if (atEnd())
        return unexpected(")");
      s.sql = Range{from, p_};
      ++p_;
      return loopBody();
    }
    // REVERSE is excluded because in FOR i IN REVERSE (a)..b it would otherwise look like a cursor
    // with an argument.
    if (isName() && !isSym(".", 1) && (isWord("LOOP", 1) || isSym("(", 1)) && !isWord("REVERSE")) {
      // FOR r IN cursor [(arguments)] LOOP; a function call in a range looks alike and is
      // told apart by the '..' after it.
      size_t save = p_;
      std::string cursor = cur().text;
      ++p_;
      bool isCursor = true;
      std::vector<Range> args;
      if (acceptSym("(")) {
        for (;;) {
          Range a;
          if (SqlError e = expression(a))
            return e;
          args.push_back(a);
          if (acceptSym(","))
            continue;
          if (SqlError e = expectSym(")"))
            return e;
          break;
        }
        isCursor = isWord("LOOP");
      }
      if (isCursor) {
        s.kind = K::ForCursor;
        s.callee = {cursor};
        s.exprs = std::move(args);
        return loopBody();
      }
      // For FOR i IN f(1)..10 LOOP the token after the arguments is '.', not LOOP, so the attempt
      // is abandoned and the same tokens are read again as the lower bound. Nothing has been
      // written to the statement's kind, callee or expressions by then.
      p_ = save;
    }
    s.kind = K::ForRange;
    s.reverse = acceptWord("REVERSE");
    Range lo, hi;
    if (SqlError e = expression(lo))
      return e;
    if (!(isSym(".") && isSym(".", 1)))
      return unexpected("..");
    p_ += 2;
    if (SqlError e = expression(hi))
      return e;
    // The bounds stay in the order written, even with REVERSE; the direction is carried by
    // s.reverse alone.
    s.exprs = {lo, hi};
    return loopBody();
  }
  if (acceptWord("EXIT")) {
    s.kind = K::Exit;
    if (isName() && !isWord("WHEN")) {
      return error("PLS-00999: implementation restriction: EXIT with a label is not supported");
    }
    if (acceptWord("WHEN")) {
      Range c;
      if (SqlError e = expression(c))
        return e;
      s.exprs.push_back(c);
    }
    return expectSym(";");
  }
  if (acceptWord("RETURN")) {
    s.kind = K::Return;
    if (!isSym(";")) {
      Range r;
      if (SqlError e = expression(r))
        return e;
      s.exprs.push_back(r);
    }
    return expectSym(";");
  }
  if (acceptWord("RAISE")) {
    s.kind = K::Raise;
    if (!isSym(";")) {
      if (SqlError e = dottedName(s.name))
        return e;
    }
    return expectSym(";");
  }
  if (isWord("COMMIT") || isWord("ROLLBACK")) {
    s.kind = isWord("COMMIT") ? K::Commit : K::Rollback;
    ++p_;
    acceptWord("WORK");
    if (isWord("TO") || isWord("SAVEPOINT")) {
      return error(
          "PLS-00999: implementation restriction: ROLLBACK TO SAVEPOINT is not "
          "supported");
    }
    return expectSym(";");
  }
  if (isWord("SAVEPOINT") || isWord("GOTO") || isWord("CASE") || isWord("FORALL") ||
      isWord("EXECUTE") || isWord("PIPE")) {
    return error("PLS-00999: implementation restriction: the " + cur().text +
                 " statement is not supported");
  }
  if (isWord("DECLARE") || isWord("BEGIN")) {
    s.kind = K::Block;
    s.block = std::make_shared<Block>();
    if (acceptWord("DECLARE")) {
      if (SqlError e = declarations(*s.block))
        return e;
    }
    // BEGIN is deliberately still unread here, whether or not a DECLARE part came first, because
    // block() expects it.
    return block(*s.block);
  }
  if (acceptWord("OPEN")) {
    if (SqlError e = name(s.name))
      return e;
    if (acceptWord("FOR")) {
      s.kind = K::OpenFor;
      if (SqlError e = sqlStatement(s.sql))
        return e;
      return expectSym(";");
    }
    s.kind = K::Open;
    if (acceptSym("(")) {
      for (;;) {
        Range a;
        if (SqlError e = expression(a))
          return e;
        s.exprs.push_back(a);
        if (acceptSym(","))
          continue;
        if (SqlError e = expectSym(")"))
          return e;
        break;
      }
    }
    return expectSym(";");
  }
  if (acceptWord("FETCH")) {
    s.kind = K::Fetch;
    if (SqlError e = name(s.name))
      return e;
    if (SqlError e = expectWord("INTO"))
      return e;
    for (;;) {
      Target t;
      if (SqlError e = target(t))
        return e;
      s.targets.push_back(std::move(t));
      if (!acceptSym(","))
        break;
    }
    return expectSym(";");
  }
  if (acceptWord("CLOSE")) {
    s.kind = K::Close;
    if (SqlError e = name(s.name))
      return e;
    return expectSym(";");
  }
  if (isWord("SELECT")) {
    s.kind = K::SelectInto;
    size_t from = p_;
    int paren = 0;
    for (; !atEnd(); ++p_) {
      // INTO is looked for outside parentheses, so in SELECT (SELECT MAX(n) FROM u) INTO v FROM t
      // the inner FROM is passed over. Reaching the outer FROM or the ';' first means that the
      // INTO clause is absent.
      if (paren == 0 && (isWord("INTO") || isSym(";") || isWord("FROM")))
        break;
      if (isSym("("))
        ++paren;
      if (isSym(")"))
        --paren;
    }
    if (!isWord("INTO"))
      return error(
          "PLS-00428: an INTO clause is expected in this SELECT "
          "statement");
    // The query is kept in two pieces around the INTO clause: sql holds "SELECT a, b" and sqlTail
    // holds "FROM t ...". Put together, they form the query without its PL/SQL targets.
    s.sql = Range{from, p_};
    ++p_;
    for (;;) {
      Target t;
      if (SqlError e = target(t))
        return e;
      s.targets.push_back(std::move(t));
      if (!acceptSym(","))
        break;
    }
    if (!isWord("FROM"))
      return unexpected("FROM");
    if (SqlError e = sqlStatement(s.sqlTail))
      return e;
    return expectSym(";");
  }
  if (isWord("INSERT") || isWord("UPDATE") || isWord("DELETE") || isWord("LOCK")) {
    s.kind = K::Sql;
    if (SqlError e = sqlStatement(s.sql))
      return e;
    return expectSym(";");
  }
  // An assignment or a procedure call.
  if (cur().kind == TokenKind::Placeholder || isName()) {
    // An assignment and a call both begin with a name, so the name is first read as a target. If
    // no ':=' follows, p_ goes back and the same tokens are read as the callee. A placeholder
    // cannot be called, hence the check on t.bind before rewinding.
    size_t save = p_;
    Target t;
    if (SqlError e = target(t))
      return e;
    if (acceptSym(":=")) {
      s.kind = K::Assign;
      s.targets.push_back(std::move(t));
      Range r;
      if (SqlError e = expression(r))
        return e;
      s.exprs.push_back(r);
      return expectSym(";");
    }
    if (t.bind)
      return unexpected(":=");
    p_ = save;
    s.kind = K::Call;
    for (;;) {
      std::string part;
      if (SqlError e = name(part))
        return e;
      s.callee.push_back(part);
      if (!acceptSym("."))
        break;
      if (s.callee.size() >= 3)
        return unexpected("(");
    }
    if (acceptSym("(")) {
      if (!acceptSym(")")) {
        for (;;) {
          // Stays empty for a positional argument. It is pushed for every argument, so argNames
          // and exprs have equal length and share their indexes.
          std::string argName;
          if (isName() && isSym("=>", 1)) {
            argName = cur().text;
            p_ += 2;
          }
          Range a;
          if (SqlError e = expression(a))
            return e;
          s.exprs.push_back(a);
          s.argNames.push_back(argName);
          if (acceptSym(","))
            continue;
          if (SqlError e = expectSym(")"))
            return e;
          break;
        }
      }
    }
    // Both x = 5 and x(1) := 5 get this far as a call to x; the check gives them a message that
    // lists the assignment operator instead of a bare ';'.
    if (isSym(":=") || isSym("="))
      return unexpected(":= . ( ;");
    return expectSym(";");
  }
  return unexpected("a statement");
}

// No parenthesis at all means no parameters and is accepted, but an opened list must hold at least
// one, so P() fails on the missing name. A default value ends at the ',' or ')' of the list, since
// expression() stops there at nesting level zero.
SqlError Parser::argumentList(std::vector<Argument>& out) {
  if (!acceptSym("("))
    return {};
  for (;;) {
    Argument a;
    if (SqlError e = name(a.name))
      return e;
    if (acceptWord("IN")) {
      a.mode = acceptWord("OUT") ? sql::ArgumentMode::InOut : sql::ArgumentMode::In;
    } else if (acceptWord("OUT")) {
      a.mode = sql::ArgumentMode::Out;
    }
    acceptWord("NOCOPY");
    if (SqlError e = type(a.type, true))
      return e;
    if (acceptSym(":=") || acceptWord("DEFAULT")) {
      if (SqlError e = expression(a.defaultValue))
        return e;
    }
    out.push_back(std::move(a));
    if (acceptSym(","))
      continue;
    return expectSym(")");
  }
}

// Reads from the timing word to the optional WHEN condition and leaves p_ on DECLARE or BEGIN.
// Events joined by OR set independent flags; in UPDATE OF a, b OR INSERT the columns belong to the
// update, and an empty updateColumns means no column list was given.
SqlError Parser::triggerHeader() {
  TriggerSpec& tr = u_.trigger;
  if (acceptWord("BEFORE")) {
    tr.timing = TriggerTiming::Before;
  } else if (acceptWord("AFTER")) {
    tr.timing = TriggerTiming::After;
  } else if (isWord("INSTEAD")) {
    return error(
        "PLS-00999: implementation restriction: INSTEAD OF triggers are not "
        "supported");
  } else {
    return unexpected("BEFORE AFTER");
  }
  for (;;) {
    if (acceptWord("INSERT")) {
      tr.onInsert = true;
    } else if (acceptWord("DELETE")) {
      tr.onDelete = true;
    } else if (acceptWord("UPDATE")) {
      tr.onUpdate = true;
      if (acceptWord("OF")) {
        for (;;) {
          std::string c;
          if (SqlError e = name(c))
            return e;
          tr.updateColumns.push_back(c);
          if (!acceptSym(","))
            break;
        }
      }
    } else {
      return unexpected("INSERT UPDATE DELETE");
    }
    if (!acceptWord("OR"))
      break;
  }
  if (SqlError e = expectWord("ON"))
    return e;
  std::string first;
  if (SqlError e = name(first))
    return e;
  if (acceptSym(".")) {
    tr.table.owner = first;
    if (SqlError e = name(tr.table.name))
      return e;
  } else {
    tr.table.name = first;
  }
  if (acceptWord("REFERENCING")) {
    for (;;) {
      // Has to be noted before the accept calls move past the word, because it decides below which
      // of the two names is replaced. NEW and OLD may come in either order.
      bool isNew = isWord("NEW");
      if (!acceptWord("NEW") && !acceptWord("OLD"))
        break;
      acceptWord("AS");
      std::string n;
      if (SqlError e = name(n))
        return e;
      (isNew ? tr.newName : tr.oldName) = n;
    }
  }
  if (acceptWord("FOR")) {
    if (SqlError e = expectWord("EACH"))
      return e;
    if (SqlError e = expectWord("ROW"))
      return e;
    tr.forEachRow = true;
  }
  if (acceptWord("WHEN")) {
    // FOR EACH ROW precedes WHEN in the syntax, so forEachRow already has its final value here.
    if (!tr.forEachRow) {
      return error("PLS-00999: WHEN clause cannot be used with table level triggers");
    }
    if (SqlError e = expectSym("("))
      return e;
    size_t from = p_;
    int paren = 1;
    for (; !atEnd(); ++p_) {
      if (isSym("("))
        ++paren;
      if (isSym(")") && --paren == 0)
        break;
    }
    if (atEnd())
      return unexpected(")");
    tr.when = Range{from, p_};
    ++p_;
  }
  return {};
}

// The entry point: the leading word decides the unit's kind, and anything other than PROCEDURE,
// FUNCTION or TRIGGER is read as an anonymous block. All kinds then share one body reader, and
// apart from one closing '/' nothing may follow it.
SqlError Parser::unit() {
  if (acceptWord("PROCEDURE") || acceptWord("FUNCTION")) {
    u_.kind = t_[p_ - 1].text == "FUNCTION" ? Unit::Kind::Function : Unit::Kind::Procedure;
    std::string first;
    if (SqlError e = name(first))
      return e;
    if (acceptSym(".")) {
      u_.name.owner = first;
      if (SqlError e = name(u_.name.name))
        return e;
    } else {
      u_.name.name = first;
    }
    if (SqlError e = argumentList(u_.arguments))
      return e;
    if (u_.kind == Unit::Kind::Function) {
      if (SqlError e = expectWord("RETURN"))
        return e;
      if (SqlError e = type(u_.returnType, true))
        return e;
    }
    if (!acceptWord("IS") && !acceptWord("AS"))
      return unexpected("IS AS");
    // No DECLARE keyword is expected after IS or AS; the list may be empty, in which case BEGIN
    // follows directly.
    if (SqlError e = declarations(u_.block))
      return e;
  } else if (acceptWord("TRIGGER")) {
    u_.kind = Unit::Kind::Trigger;
    std::string first;
    if (SqlError e = name(first))
      return e;
    if (acceptSym(".")) {
      u_.name.owner = first;
      if (SqlError e = name(u_.name.name))
        return e;
    } else {
      u_.name.name = first;
    }
    if (SqlError e = triggerHeader())
      return e;
    if (acceptWord("DECLARE")) {
      if (SqlError e = declarations(u_.block))
        return e;
    }
  } else {
    u_.kind = Unit::Kind::Anonymous;
    if (acceptWord("DECLARE")) {
      if (SqlError e = declarations(u_.block))
        return e;
    }
  }
  if (SqlError e = block(u_.block))
    return e;
  acceptSym("/");
  if (!atEnd())
    return unexpected("end-of-file");
  return {};
}

}  // namespace

std::string Unit::where(size_t token) const {
  size_t offset = token < tokens.size() ? tokens[token].begin : text.size();
  size_t line = firstLine, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Cuts one slice from the original text, so spacing and comments between the tokens survive. It
// depends on the begin and end offsets, which parseUnit must keep right when it alters tokens. A
// range starting beyond the tokens gives an empty string.
std::string Unit::textOf(Range r) const {
  if (r.empty() || r.begin >= tokens.size())
    return {};
  size_t last = std::min(r.end, tokens.size()) - 1;
  return text.substr(tokens[r.begin].begin, tokens[last].end - tokens[r.begin].begin);
}

// Wraps a PLS message in ORA-06550 with its position; the parser's own errors all go through here.
sql::SqlError unitError(const Unit& unit, size_t token, const std::string& pls) {
  return sql::SqlError{6550, "ORA-06550: " + unit.where(token) + ":\n" + pls};
}

// The text is moved into the unit before tokenizing, because token offsets refer to out.text.
// Errors from the tokenizer are returned as they are, without the ORA-06550 wrapping.
sql::SqlError parseUnit(std::string text, size_t firstLine, Unit& out) {
  out = Unit{};
  out.text = std::move(text);
  out.firstLine = firstLine;
  if (sql::SqlError e = sql::tokenize(out.text, out.tokens))
    return e;
  // "1..4" reads as 1, '.', .4: the range's '..' and 4 are put back.
  for (size_t i = 1; i < out.tokens.size(); ++i) {
    // In "1..4" the tokens cover offsets 0-1, 1-2 and 2-4; the last is split into '.' at 2-3 and 4
    // at 3-4, so expression() can see two dots in a row. The prev.end test requires the dots to
    // touch. The number must be changed before the insert, which invalidates both references, and
    // the extra step of i then passes over the shifted number.
    sql::Token& t = out.tokens[i];
    const sql::Token& prev = out.tokens[i - 1];
    if (t.kind == TokenKind::Number && t.text.size() > 1 && t.text[0] == '.' &&
        prev.kind == TokenKind::Symbol && prev.text == "." && prev.end == t.begin) {
      sql::Token dot;
      dot.kind = TokenKind::Symbol;
      dot.text = ".";
      dot.begin = t.begin;
      dot.end = t.begin + 1;
      t.text.erase(0, 1);
      t.begin += 1;
      out.tokens.insert(out.tokens.begin() + static_cast<long>(i), dot);
      ++i;
    }
  }
  // Created after the token list is final, since the parser keeps a reference to it and addresses
  // it by index.
  Parser p(out);
  return p.unit();
}

}  // namespace ociw32::plsql
