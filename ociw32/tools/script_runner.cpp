// Script splitting and running; see script_runner.h.
#include "script_runner.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ociw32 {
namespace {

// Strips spaces, tabs and carriage returns from both ends, but not newlines. Text made up only of
// these gives an empty string, since the first loop then runs up to e.
std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r'))
    ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
    --e;
  return s.substr(b, e - b);
}

// Changes ASCII letters only, whatever the locale; other bytes pass through as they are. Keywords
// are compared in this form, so they match in either case.
std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The first words of a statement tell whether it is a PL/SQL unit.
bool isPlsqlStart(const std::string& text) {
  std::string u = upper(text);
  std::vector<std::string> words;
  std::string cur;
  for (char c : u) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
      cur += c;
    } else {
      if (!cur.empty())
        words.push_back(cur);
      cur.clear();
      // Five words hold the longest opening of interest, CREATE OR REPLACE PACKAGE BODY. cur was
      // cleared just above, so the push after the loop adds nothing after this break.
      if (words.size() >= 5)
        break;
    }
  }
  if (!cur.empty())
    words.push_back(cur);
  if (words.empty())
    return false;
  if (words[0] == "BEGIN" || words[0] == "DECLARE")
    return true;
  if (words[0] != "CREATE")
    return false;
  // Steps over an optional OR REPLACE, so the object type is looked for at index 1 or index 3. A
  // first line that stops at CREATE OR REPLACE has no word there and answers false; splitScript
  // asks again once it has more text.
  size_t i = 1;
  if (i + 1 < words.size() && words[i] == "OR" && words[i + 1] == "REPLACE")
    i += 2;
  if (i >= words.size())
    return false;
  return words[i] == "PROCEDURE" || words[i] == "PACKAGE" || words[i] == "FUNCTION" ||
         words[i] == "TRIGGER";
}

// Scans one line for the end of a SQL statement: a ';' that is the last thing on the line,
// outside quotes and comments. Keeps quote and comment state across lines.
struct Scanner {
  bool inQuote = false;
  bool inBlockComment = false;

  // Answers the position of a terminating ';' or npos.
  size_t scan(const std::string& line) {
    // Holds the latest ';' as long as just blanks or comments follow it. In "a; b;" the ';' at 1
    // is dropped when b is met and 4 is answered; "x; -- done" answers 1.
    size_t last = std::string::npos;
    for (size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      if (inBlockComment) {
        if (c == '*' && i + 1 < line.size() && line[i + 1] == '/') {
          inBlockComment = false;
          ++i;
        }
        continue;
      }
      // A doubled quote inside a literal closes it and opens it again at once, so the state after
      // the pair is right without special handling.
      if (inQuote) {
        if (c == '\'')
          inQuote = false;
        continue;
      }
      if (c == '\'') {
        inQuote = true;
        last = std::string::npos;
      } else if (c == '-' && i + 1 < line.size() && line[i + 1] == '-') {
        break;
      } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
        // A block comment leaves last as it is, so a ';' before it still ends the statement,
        // provided the comment closes on the same line.
        inBlockComment = true;
        ++i;
      } else if (c == ';') {
        last = i;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        last = std::string::npos;
      }
    }
    // A literal or comment still open at the line's end means the statement goes on, whatever ';'
    // was seen before it.
    return inQuote || inBlockComment ? std::string::npos : last;
  }
};

// Type 2 is Oracle's NUMBER in the codes odescr gives. formatTable sets such columns to the right.
bool isNumberType(int16_t t) {
  return t == 2;
}

// oerhms's text as one line: the library's messages end in a newline.
std::string messageOf(Lda_Def* lda, int32_t code) {
  // oerhms writes a null-terminated message into this buffer. Its line ends are cut because
  // callers add their own newline, some after an origin prefix.
  char buf[1024];
  oerhms(lda, static_cast<sb2>(code), reinterpret_cast<text*>(buf), sizeof buf);
  std::string m = buf;
  while (!m.empty() && (m.back() == '\n' || m.back() == '\r'))
    m.pop_back();
  return m;
}

}  // namespace

namespace {

// How a SQL*Plus command at the start of a statement is treated.
enum class CommandClass { Remark, Prompt, Skip, Act, Unsupported };

// One row of kCommands. The name is in upper case because commandOf compares it with an
// upper-cased word, and a prefix of it with at least shortest letters is accepted.
struct CommandWord {
  const char* name;
  size_t shortest;  // the shortest abbreviation SQL*Plus takes
  CommandClass kind;
};

// commandOf takes the first row that fits and is asked before a line is treated as SQL. A new row
// must therefore neither overlap the abbreviations of an earlier one nor match a word that starts
// a SQL statement.
constexpr CommandWord kCommands[] = {
    {"REMARK", 3, CommandClass::Remark},
    {"PROMPT", 3, CommandClass::Prompt},
    {"SET", 3, CommandClass::Skip},
    {"SPOOL", 3, CommandClass::Skip},
    {"COLUMN", 3, CommandClass::Skip},
    {"TTITLE", 3, CommandClass::Skip},
    {"BTITLE", 3, CommandClass::Skip},
    {"REPHEADER", 4, CommandClass::Skip},
    {"REPFOOTER", 4, CommandClass::Skip},
    {"PAUSE", 3, CommandClass::Skip},
    {"DEFINE", 3, CommandClass::Skip},
    {"UNDEFINE", 5, CommandClass::Skip},
    {"SHOW", 3, CommandClass::Skip},
    {"BREAK", 3, CommandClass::Skip},
    {"COMPUTE", 4, CommandClass::Skip},
    {"CLEAR", 2, CommandClass::Skip},
    {"ACCEPT", 3, CommandClass::Skip},
    {"TIMING", 4, CommandClass::Skip},
    {"VARIABLE", 3, CommandClass::Skip},
    {"PRINT", 3, CommandClass::Skip},
    {"ATTRIBUTE", 4, CommandClass::Skip},
    {"HELP", 4, CommandClass::Skip},
    {"EXIT", 4, CommandClass::Act},
    {"QUIT", 4, CommandClass::Act},
    {"START", 3, CommandClass::Act},
    {"CONNECT", 4, CommandClass::Act},
    {"DISCONNECT", 4, CommandClass::Act},
    {"WHENEVER", 8, CommandClass::Act},
    {"EXECUTE", 4, CommandClass::Act},
    {"RUN", 1, CommandClass::Act},
    {"HOST", 2, CommandClass::Unsupported},
    {"DESCRIBE", 4, CommandClass::Unsupported},
    {"SAVE", 3, CommandClass::Unsupported},
    {"GET", 3, CommandClass::Unsupported},
    {"EDIT", 2, CommandClass::Unsupported},
    {"LIST", 1, CommandClass::Unsupported},
    {"INPUT", 1, CommandClass::Unsupported},
    {"APPEND", 1, CommandClass::Unsupported},
    {"CHANGE", 1, CommandClass::Unsupported},
    {"DEL", 3, CommandClass::Unsupported},
    {"STORE", 5, CommandClass::Unsupported},
    {"COPY", 4, CommandClass::Unsupported},
    {"PASSWORD", 5, CommandClass::Unsupported},
    {"STARTUP", 7, CommandClass::Unsupported},
    {"SHUTDOWN", 8, CommandClass::Unsupported},
    {"RECOVER", 7, CommandClass::Unsupported},
    {"ARCHIVE", 7, CommandClass::Unsupported},
};

// The command a statement's first line starts with, if any. The first word is letters
// followed by white space, ';' or the end of the line (a tab after REM counts as a space).
const CommandWord* commandOf(const std::string& t, std::string& word) {
  // These signs need no blank after them, as in "@load", so they are tested before the word rule
  // below, which wants letters.
  if (!t.empty() && (t[0] == '@' || t[0] == '!' || t[0] == '$')) {
    word = t[0] == '@' ? "@" : "HOST";
    // Static, because the caller is given a pointer to the row and uses it after this function has
    // returned.
    static constexpr CommandWord kAt{"@", 1, CommandClass::Act};
    static constexpr CommandWord kHost{"HOST", 1, CommandClass::Unsupported};
    return t[0] == '@' ? &kAt : &kHost;
  }
  size_t n = 0;
  while (n < t.size() && ((t[n] >= 'A' && t[n] <= 'Z') || (t[n] >= 'a' && t[n] <= 'z')))
    ++n;
  // A word that runs into another character, such as "a.b" or "x=1", is no command, and the text
  // is left to be taken as SQL.
  if (n == 0 || (n < t.size() && t[n] != ' ' && t[n] != '\t' && t[n] != ';'))
    return nullptr;
  word = upper(t.substr(0, n));
  for (const CommandWord& c : kCommands) {
    std::string name = c.name;
    // "SPO" fits SPOOL, having the 3 letters needed and being the start of the name, while "SP" is
    // too short. A longer word never fits a shorter name, so STARTUP passes over the START row.
    if (word.size() >= c.shortest && word.size() <= name.size() &&
        name.compare(0, word.size(), word) == 0) {
      if (c.kind == CommandClass::Skip && name == "SET") {
        // SET TRANSACTION and SET ROLE are SQL.
        std::string rest = upper(trim(t.substr(n)));
        if (rest.rfind("TRANSACTION", 0) == 0 || rest.rfind("ROLE", 0) == 0)
          return nullptr;
      }
      return &c;
    }
  }
  return nullptr;
}

// Only comments and blanks.
bool onlyComments(const std::string& text) {
  // Lets splitScript drop text that holds no statement. A block comment that is never closed
  // counts as comment to the end; empty text answers true.
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
      continue;
    if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      size_t nl = text.find('\n', i);
      if (nl == std::string::npos)
        return true;
      // Stops on the newline itself; the loop's ++i then moves to the next line. After a block
      // comment, i is left on the closing '/' for the same reason.
      i = nl;
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      size_t e = text.find("*/", i + 2);
      if (e == std::string::npos)
        return true;
      i = e + 1;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

// Works line by line with current as its state: while it is empty, a line may be a comment, a '/'
// or a SQL*Plus command; once it holds text, lines are added until a terminator. Plain SQL ends at
// a ';' closing a line or at a lone '/', a PL/SQL unit just at the '/'. REMARK, PROMPT, RUN and
// the skipped commands are settled here, the others go out as Command for parseCommand. Line
// numbers count from 1 and name the statement's first line.
std::vector<ScriptStatement> splitScript(const std::string& script) {
  std::vector<ScriptStatement> out;
  std::vector<std::string> lines;
  size_t start = 0;
  // Text after the last newline is a line of its own, but a final newline adds no empty one:
  // "a\nb\n" gives two lines.
  while (start <= script.size()) {
    size_t nl = script.find('\n', start);
    if (nl == std::string::npos) {
      if (start < script.size())
        lines.push_back(script.substr(start));
      break;
    }
    lines.push_back(script.substr(start, nl - start));
    start = nl + 1;
  }
  std::string current;
  int currentLine = 0;
  bool plsql = false;
  bool leadingComment = false;  // in a /* */ comment before a statement
  ScriptStatement last;         // the SQL buffer: what '/' and RUN run again
  Scanner scanner;
  // Takes its text by value because callers pass current, which is cleared here. Clearing current,
  // plsql and the scanner together puts the loop back between statements; a scanner left over
  // would carry a quote or comment state into the next statement.
  auto flush = [&](std::string text) {
    // Drop trailing blank lines and blanks.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r' ||
                             text.back() == '\t')) {
      text.pop_back();
    }
    // Text with nothing but comments is not sent out, and it leaves last alone, so a following '/'
    // still repeats the real statement before it.
    if (!onlyComments(text)) {
      out.push_back(ScriptStatement{ScriptStatement::Kind::Sql, text, currentLine});
      last = out.back();
    }
    current.clear();
    plsql = false;
    scanner = Scanner{};
  };
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string line = lines[n];
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    std::string t = trim(line);
    if (current.empty()) {
      // Comments before a statement are no part of it.
      while (true) {
        if (leadingComment) {
          size_t e = line.find("*/");
          if (e == std::string::npos) {
            line.clear();
            t.clear();
            break;
          }
          leadingComment = false;
          line = trim(line.substr(e + 2));
        }
        t = trim(line);
        if (t.rfind("/*", 0) == 0) {
          leadingComment = true;
          line = t.substr(2);
          t.clear();
          continue;
        }
        break;
      }
      if (t.empty() || t.rfind("--", 0) == 0)
        continue;
      std::string word;
      // With no statement pending, '/' repeats the buffered one under the line number of the '/'.
      // Before the first statement there is nothing to repeat and it is ignored.
      if (t == "/") {
        if (!last.text.empty())
          out.push_back({last.kind, last.text, static_cast<int>(n + 1)});
        continue;
      }
      if (const CommandWord* c = commandOf(t, word)) {
        // Kept now because reading continuation lines moves n on, while errors should name the
        // line the command starts on.
        int first = static_cast<int>(n + 1);
        // Left before the continuation step, so a remark that happens to end in '-' does not
        // swallow the line below it.
        if (c->kind == CommandClass::Remark)
          continue;
        // A command goes on on the next line when it ends in '-'.
        std::string command = t;
        while (command.size() > 1 && command.back() == '-' && n + 1 < lines.size()) {
          // Drops the '-' but keeps a blank before it: "WHENEVER SQLERROR -" and "  EXIT 1" join
          // to "WHENEVER SQLERROR EXIT 1". Without that blank the two words would run together.
          command.pop_back();
          std::string next = lines[++n];
          if (!next.empty() && next.back() == '\r')
            next.pop_back();
          command += trim(next);
        }
        // Skipped after its continuation lines were read, as these would otherwise be taken for
        // the start of a statement.
        if (c->kind == CommandClass::Skip)
          continue;
        if (c->kind == CommandClass::Prompt) {
          size_t sp = command.find_first_of(" \t");
          out.push_back({ScriptStatement::Kind::Prompt,
                         sp == std::string::npos ? std::string() : trim(command.substr(sp)),
                         first});
          continue;
        }
        // Resolved here rather than in parseCommand, because the buffered statement is known only
        // to this function.
        if (std::string(c->name) == "RUN") {
          if (!last.text.empty())
            out.push_back({last.kind, last.text, first});
          continue;
        }
        command = trim(command);
        // The ';' is optional after a command and would otherwise stick to its last argument, as
        // in "EXIT 1;". For EXECUTE, parseCommand puts its own ';' back.
        while (!command.empty() && command.back() == ';')
          command = trim(command.substr(0, command.size() - 1));
        out.push_back({ScriptStatement::Kind::Command, command, first});
        continue;
      }
      currentLine = static_cast<int>(n + 1);
      plsql = isPlsqlStart(t);
    }
    // Inside a literal or a block comment a lone '/' is part of the text and ends nothing.
    if (t == "/" && !scanner.inQuote && !scanner.inBlockComment) {
      flush(current);
      continue;
    }
    // The deciding word may stand on a later line, as in "CREATE OR REPLACE" followed by
    // "PROCEDURE p". This has to come before the scan for ';' below, or the first declaration
    // ending in ';' would cut the unit short.
    if (!current.empty() && !plsql && current.find_first_not_of(" \t\n") != std::string::npos) {
      plsql = isPlsqlStart(current + " " + t);
    }
    if (plsql) {
      // The position is not used, since a ';' does not end a PL/SQL unit. The call keeps the quote
      // and comment state that the test for '/' relies on.
      scanner.scan(line);
      current += line + "\n";
      continue;
    }
    size_t semi = scanner.scan(line);
    if (semi != std::string::npos) {
      // The ';' is left out because Oracle's parser does not take it after plain SQL. What follows
      // it on the line is blanks or comments and is dropped. PL/SQL text keeps its ';', which the
      // language needs.
      current += line.substr(0, semi);
      flush(current);
      continue;
    }
    current += line + "\n";
  }
  // A last statement without a terminator is still sent out.
  if (!current.empty())
    flush(current);
  return out;
}

ScriptSession::~ScriptSession() {
  logoff();
}

// Ends an open session first, so the areas below are never cleared under a live connection.
// Answers 0, or the Oracle error code with message filled in; message is left untouched on
// success.
int32_t ScriptSession::logon(const std::string& connect, const std::string& password,
                             std::string& message) {
  logoff();
  std::memset(&lda_, 0, sizeof lda_);
  std::memset(&cda_, 0, sizeof cda_);
  // A length of -1 tells the library that the string ends at its null. The casts are there because
  // its parameters are not const.
  if (orlon(&lda_, hda_, reinterpret_cast<text*>(const_cast<char*>(connect.c_str())), -1,
            reinterpret_cast<text*>(const_cast<char*>(password.c_str())), -1, 0) != 0) {
    message = messageOf(&lda_, lda_.rc);
    return lda_.rc;
  }
  if (oopen(&cda_, &lda_, nullptr, -1, -1, nullptr, -1) != 0) {
    message = messageOf(&lda_, cda_.rc);
    int32_t code = cda_.rc;
    // Called directly, because loggedOn_ is still false and logoff() would return at once, leaving
    // the connection open.
    ologof(&lda_);
    return code;
  }
  // Set only when both the connection and the cursor are open, as logoff() closes both. The one
  // cursor then serves each statement of the session in turn.
  loggedOn_ = true;
  return 0;
}

void ScriptSession::logoff() {
  if (!loggedOn_)
    return;
  // The cursor goes before the connection it was opened on. The flag makes a second call, such as
  // the destructor's after an explicit logoff, do nothing.
  oclose(&cda_);
  ologof(&lda_);
  loggedOn_ = false;
}

// Parses the text, then either executes it or, for a query, describes the columns, binds a buffer
// to each, executes and fetches. A code of 0 in the outcome means success. When a fetch fails, the
// rows read so far are still in the result, so callers look at code first.
StatementOutcome ScriptSession::run(const std::string& statement) {
  StatementOutcome out;
  // Fills in the captured outcome and answers a copy of it, so a failing step can return in one
  // line.
  auto fail = [&](uint16_t code) {
    out.code = code;
    out.message = messageOf(&lda_, code);
    return out;
  };
  // 1012 is Oracle's own code for "not logged on", so a script without a session fails the way a
  // server error would.
  if (!loggedOn_)
    return fail(1012);
  if (oparse(&cda_, reinterpret_cast<text*>(const_cast<char*>(statement.c_str())), -1, 0, 2) != 0) {
    return fail(cda_.rc);
  }
  // The parse is not deferred (the 0 argument), so the cursor's function code is already set here.
  // Code 4 is a SELECT and takes the longer path below.
  out.functionCode = cda_.ft;
  if (cda_.ft != 4) {
    if (oexec(&cda_) != 0)
      return fail(cda_.rc);
    out.rowsProcessed = cda_.rpc;
    return out;
  }
  out.isQuery = true;
  // Where the library puts one column's value at each fetch: the data, the null indicator, the
  // length and the column's own return code. odefin is given the addresses of these members, so a
  // Column must not move between that call and the last fetch.
  struct Column {
    std::vector<char> buf;
    sb2 ind = 0;
    ub2 rlen = 0;
    ub2 rcode = 0;
    sb2 type = 0;
  };
  std::vector<Column> cols;
  for (sword pos = 1;; ++pos) {
    // On the way in cbufl is the room in name, on the way out the name's length. It is set afresh
    // for each column, and the name is read by that length, not up to a null.
    sb4 dbsize = 0, cbufl = 64, dsize = 0;
    sb2 dbtype = 0, prec = 0, scale = 0, nullok = 0;
    sb1 name[64];
    if (odescr(&cda_, pos, &dbsize, &dbtype, name, &cbufl, &dsize, &prec, &scale, &nullok) != 0) {
      // The number of columns is not known beforehand; positions are tried from 1 until the
      // library reports the end.
      if (cda_.rc == OCI7_RC_END_OF_COLUMNS)
        break;
      return fail(cda_.rc);
    }
    out.result.columns.emplace_back(reinterpret_cast<char*>(name), static_cast<size_t>(cbufl));
    out.result.types.push_back(dbtype);
    Column c;
    c.type = dbtype;
    // Takes the larger of display and stored size, with 64 as the floor so that converted numbers
    // and dates have room. Types 8 and 24, LONG and LONG RAW, start with 4096 bytes and get the
    // rest in pieces. RAW, type 23, is read as hex, two characters a byte: a size of 100 becomes
    // 201.
    size_t size = static_cast<size_t>(dsize > dbsize ? dsize : dbsize);
    if (size < 64)
      size = 64;
    if (dbtype == 8 || dbtype == 24)
      size = 4096;
    if (dbtype == 23)
      size = size * 2 + 1;
    c.buf.assign(size + 1, 0);
    cols.push_back(std::move(c));
  }
  // A separate loop, because adding to cols can move its elements; addresses handed to odefin
  // earlier would then point at freed memory.
  for (size_t i = 0; i < cols.size(); ++i) {
    Column& c = cols[i];
    // Everything but the two long types is asked for as type 5, a null-terminated string, so the
    // library converts numbers and dates to text. For these the size given includes the byte for
    // the null; for the long types that spare byte is held back.
    sword ftype = c.type == 24 ? 24 : (c.type == 8 ? 8 : 5);
    if (odefin(&cda_, static_cast<sword>(i + 1), reinterpret_cast<ub1*>(c.buf.data()),
               static_cast<sword>(ftype == 5 ? c.buf.size() : c.buf.size() - 1), ftype, -1, &c.ind,
               nullptr, -1, -1, &c.rlen, &c.rcode) != 0) {
      return fail(cda_.rc);
    }
  }
  if (oexec(&cda_) != 0)
    return fail(cda_.rc);
  static const char kHex[] = "0123456789ABCDEF";
  while (true) {
    if (ofetch(&cda_) != 0) {
      if (cda_.rc == OCI7_RC_NO_DATA)
        break;
      return fail(cda_.rc);
    }
    std::vector<std::optional<std::string>> row;
    for (size_t i = 0; i < cols.size(); ++i) {
      Column& c = cols[i];
      // An indicator of -1 means null. It is kept as an empty optional, apart from an empty
      // string, although formatTable shows both as blanks.
      if (c.ind == -1) {
        row.emplace_back(std::nullopt);
        continue;
      }
      std::string v;
      if (c.type == 8 || c.type == 24) {
        // Uses the returned length, since a long value is not null-terminated here and binary data
        // may hold zero bytes.
        v.assign(c.buf.data(), c.rlen);
        if (c.rcode == OCI7_RC_TRUNCATED) {
          // The rest of a long value comes piecewise.
          std::vector<ub1> piece(4096);
          // Goes on from the bytes already taken. With 4096 of 10000 bytes in hand, the piece at
          // 4096 is full, and the one at 8192 brings 1808; being shorter than the buffer, it ends
          // the loop.
          for (sb4 offset = static_cast<sb4>(c.rlen);;) {
            ub4 got = 0;
            if (oflng(&cda_, static_cast<sword>(i + 1), piece.data(),
                      static_cast<sb4>(piece.size()), c.type == 24 ? 24 : 8, &got, offset) != 0) {
              return fail(cda_.rc);
            }
            v.append(reinterpret_cast<char*>(piece.data()), got);
            offset += static_cast<sb4>(got);
            if (got < piece.size())
              break;
          }
        }
        if (c.type == 24) {
          std::string hex;
          // The bytes are read as unsigned so that the shift gives an index from 0 to 15; byte
          // 0x4F becomes "4F".
          for (unsigned char b : v) {
            hex += kHex[b >> 4];
            hex += kHex[b & 15];
          }
          v = hex;
        }
      } else {
        v.assign(c.buf.data());
      }
      row.emplace_back(std::move(v));
    }
    out.result.rows.push_back(std::move(row));
  }
  out.rowsProcessed = cda_.rpc;
  return out;
}

// Makes a first pass for the widths, so a column is as wide as its name or its longest value,
// counted in bytes. The second pass writes names, a line of dashes and the rows. types must run
// parallel to columns, as ScriptSession::run builds them.
std::string formatTable(const QueryResult& r) {
  std::vector<size_t> width(r.columns.size());
  for (size_t i = 0; i < r.columns.size(); ++i)
    width[i] = r.columns[i].size();
  for (const auto& row : r.rows) {
    for (size_t i = 0; i < row.size() && i < width.size(); ++i) {
      if (row[i] && row[i]->size() > width[i])
        width[i] = row[i]->size();
    }
  }
  std::string out;
  auto cell = [&](const std::string& v, size_t i, bool right) {
    std::string pad(width[i] > v.size() ? width[i] - v.size() : 0, ' ');
    if (i > 0)
      out += ' ';
    // In width 5, "42" becomes "   42" in a number column and is padded behind in others. The last
    // column gets no padding behind it, so lines do not end in filler blanks.
    out += right ? pad + v : (i + 1 == width.size() ? v : v + pad);
  };
  for (size_t i = 0; i < r.columns.size(); ++i)
    cell(r.columns[i], i, isNumberType(r.types[i]));
  out += '\n';
  for (size_t i = 0; i < r.columns.size(); ++i) {
    if (i > 0)
      out += ' ';
    out += std::string(width[i], '-');
  }
  out += '\n';
  for (const auto& row : r.rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      cell(row[i] ? *row[i] : std::string(), i, isNumberType(r.types[i]));
    }
    out += '\n';
  }
  return out;
}

// For a query the count comes from the rows held in the result, otherwise from the cursor's
// processed count. The singular is used for exactly 1, so an update that hits nothing reads "0
// rows updated."
std::string feedbackLine(const StatementOutcome& o) {
  auto rows = [](uint32_t n, const char* verb) {
    return std::to_string(n) + (n == 1 ? " row " : " rows ") + verb + ".";
  };
  if (o.isQuery) {
    if (o.result.rows.empty())
      return "no rows selected";
    return rows(static_cast<uint32_t>(o.result.rows.size()), "selected");
  }
  // SQL*Plus's line for each SQL function code.
  switch (o.functionCode) {
    case 3:
      return rows(o.rowsProcessed, "created");
    case 5:
      return rows(o.rowsProcessed, "updated");
    case 9:
      return rows(o.rowsProcessed, "deleted");
    case 1:
      return "Table created.";
    case 7:
      return "View dropped.";
    case 8:
      return "Table dropped.";
    case 10:
      return "View created.";
    case 11:
      return "User dropped.";
    case 13:
      return "Sequence created.";
    case 16:
      return "Sequence dropped.";
    case 19:
      return "User created.";
    case 20:
      return "Index created.";
    case 21:
      return "Index dropped.";
    case 24:
      return "Procedure created.";
    case 26:
      return "Table altered.";
    case 28:
      return "Grant succeeded.";
    case 29:
      return "Revoke succeeded.";
    case 30:
      return "Synonym created.";
    case 31:
      return "Synonym dropped.";
    case 34:
      return "PL/SQL procedure successfully completed.";
    case 38:
      return "Comment created.";
    case 52:
      return "Session altered.";
    case 53:
      return "User altered.";
    case 54:
      return "Commit complete.";
    case 55:
      return "Rollback complete.";
    case 56:
      return "Savepoint created.";
    case 59:
      return "Trigger created.";
    case 60:
      return "Trigger altered.";
    case 61:
      return "Trigger dropped.";
    case 62:
      return "Table analyzed.";
    case 63:
      return "Index analyzed.";
    case 68:
      return "Procedure dropped.";
    case 85:
      return "Table truncated.";
    case 91:
      return "Function created.";
    case 93:
      return "Function dropped.";
    case 94:
      return "Package created.";
    case 96:
      return "Package dropped.";
    case 97:
      return "Package body created.";
    case 99:
      return "Package body dropped.";
    // An empty answer means there is nothing to say, and runSql then prints no line.
    default:
      return "";
  }
}

namespace {

// Splits at blanks and tabs. A quote at the start of a word takes in everything up to the next
// quote, or to the end of the text if there is none: START "my file.sql" gives START and my
// file.sql, without the quotes.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
      ++i;
    if (i >= text.size())
      break;
    std::string w;
    if (text[i] == '"') {
      size_t e = text.find('"', i + 1);
      if (e == std::string::npos)
        e = text.size();
      w = text.substr(i + 1, e - i - 1);
      i = e + 1;
    } else {
      while (i < text.size() && text[i] != ' ' && text[i] != '\t')
        w += text[i++];
    }
    out.push_back(w);
  }
  return out;
}

bool isInteger(const std::string& w) {
  size_t i = (!w.empty() && (w[0] == '-' || w[0] == '+')) ? 1 : 0;
  // Rejects a lone sign, and more than nine digits, so that std::stoi cannot overflow: 999999999
  // still fits a 32-bit int.
  if (i >= w.size() || w.size() - i > 9)
    return false;
  for (; i < w.size(); ++i) {
    if (w[i] < '0' || w[i] > '9')
      return false;
  }
  return true;
}

// [SUCCESS|FAILURE|WARNING|n|SQL.SQLCODE] [COMMIT|ROLLBACK(|NONE)] from words[i] on.
bool readExitArguments(const std::vector<std::string>& w, size_t i, PlusCommand& c,
                       bool noneAllowed, bool statusAllowed) {
  // A word that is no status leaves i in place to be tried as the action, so "EXIT COMMIT" works.
  // This relies on c.status coming in as Default, which is how the code tells that nothing was
  // recognised.
  if (statusAllowed && i < w.size()) {
    std::string u = upper(w[i]);
    if (u == "SUCCESS") {
      c.status = PlusCommand::Status::Success;
    } else if (u == "FAILURE") {
      c.status = PlusCommand::Status::Failure;
    } else if (u == "WARNING") {
      c.status = PlusCommand::Status::Warning;
    } else if (u == "SQL.SQLCODE") {
      c.status = PlusCommand::Status::SqlCode;
    } else if (isInteger(u)) {
      c.status = PlusCommand::Status::Value;
      c.value = std::stoi(u);
    }
    if (c.status != PlusCommand::Status::Default)
      ++i;
  }
  if (i < w.size()) {
    std::string u = upper(w[i]);
    if (u == "COMMIT") {
      c.action = PlusCommand::Action::Commit;
    } else if (u == "ROLLBACK") {
      c.action = PlusCommand::Action::Rollback;
    } else if (u == "NONE" && noneAllowed) {
      c.action = PlusCommand::Action::None;
    } else {
      return false;
    }
    ++i;
  }
  // A word left over makes the whole command invalid.
  return i == w.size();
}

// Gives the part before the last slash of either kind, or an empty string for a bare file name.
// runFile hands it on as the base for "@@".
std::string folderOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A ':' in second place marks a Windows drive, so "C:x.sql" counts as absolute too.
bool isAbsolutePath(const std::string& p) {
  return (!p.empty() && (p[0] == '/' || p[0] == '\\')) || (p.size() > 1 && p[1] == ':');
}

}  // namespace

// Turns a command's text into a PlusCommand without running anything. Wrong input does not throw;
// it gives kind Invalid with a message, which runCommand reports as a failure. The text is
// expected without a trailing ';', the way splitScript sends it.
PlusCommand parseCommand(const std::string& text) {
  PlusCommand c;
  std::string t = trim(text);
  // Overwrites a kind set earlier, so the branches below may set theirs before checking the
  // arguments.
  auto invalid = [&](const std::string& message) {
    c.kind = PlusCommand::Kind::Invalid;
    c.message = message;
    return c;
  };
  std::string word;
  const CommandWord* cw = commandOf(t, word);
  if (cw == nullptr)
    return invalid("unknown command \"" + t + "\"");
  c.name = word;
  std::string name = cw->name;
  if (name == "@") {
    c.kind = PlusCommand::Kind::Run;
    // Both forms come back from commandOf as the same row, so the second '@' is looked for here.
    // nested makes runCommand resolve the file against the folder of the calling script.
    c.nested = t.size() > 1 && t[1] == '@';
    c.name = c.nested ? "@@" : "@";
    std::vector<std::string> w = words(t.substr(c.nested ? 2 : 1));
    if (w.empty())
      return invalid(c.name + " needs a file name");
    c.file = w[0];
    return c;
  }
  std::vector<std::string> w = words(t);
  if (cw->kind == CommandClass::Unsupported) {
    c.kind = PlusCommand::Kind::Unsupported;
    c.name = name;
    return c;
  }
  if (name == "EXIT" || name == "QUIT") {
    c.kind = PlusCommand::Kind::Exit;
    if (!readExitArguments(w, 1, c, false, true)) {
      return invalid(name + " takes [SUCCESS|FAILURE|WARNING|n|SQL.SQLCODE] [COMMIT|ROLLBACK]");
    }
    return c;
  }
  if (name == "WHENEVER") {
    c.kind = PlusCommand::Kind::Whenever;
    std::string what = w.size() > 1 ? upper(w[1]) : "";
    std::string verb = w.size() > 2 ? upper(w[2]) : "";
    c.osError = what == "OSERROR";
    bool ok = what == "SQLERROR" || what == "OSERROR";
    // EXIT may carry a status but not NONE, CONTINUE may carry NONE but no status; the last two
    // arguments of readExitArguments say which.
    if (ok && verb == "EXIT") {
      c.whenExit = true;
      ok = readExitArguments(w, 3, c, false, true);
    } else if (ok && verb == "CONTINUE") {
      ok = readExitArguments(w, 3, c, true, false);
    } else {
      ok = false;
    }
    if (!ok) {
      return invalid(
          "WHENEVER takes SQLERROR|OSERROR, then EXIT [SUCCESS|FAILURE|WARNING|n|SQL.SQLCODE] "
          "[COMMIT|ROLLBACK] or CONTINUE [COMMIT|ROLLBACK|NONE]");
    }
    return c;
  }
  if (name == "START") {
    c.kind = PlusCommand::Kind::Run;
    c.name = "START";
    if (w.size() < 2)
      return invalid("START needs a file name");
    c.file = w[1];
    return c;
  }
  if (name == "CONNECT") {
    c.kind = PlusCommand::Kind::Connect;
    if (w.size() != 2)
      return invalid("CONNECT takes user[/password][@service]");
    std::string header = w[1];
    // The service is cut off first, so a '/' within it is not taken for the start of the password.
    // "u/p@db" gives user u, password p and service db; "u" alone leaves the other two empty.
    size_t at = header.find('@');
    if (at != std::string::npos) {
      c.service = header.substr(at + 1);
      header = header.substr(0, at);
    }
    size_t slash = header.find('/');
    c.user = header.substr(0, slash);
    if (slash != std::string::npos)
      c.password = header.substr(slash + 1);
    if (c.user.empty())
      return invalid("CONNECT takes user[/password][@service]");
    return c;
  }
  if (name == "DISCONNECT") {
    c.kind = PlusCommand::Kind::Disconnect;
    return c;
  }
  if (name == "EXECUTE") {
    c.kind = PlusCommand::Kind::Execute;
    // Works on the raw text and not on w, because splitting into words would lose quotes and
    // spacing. "EXEC p(1)" becomes "BEGIN p(1); END;".
    size_t sp = t.find_first_of(" \t");
    std::string body = sp == std::string::npos ? std::string() : trim(t.substr(sp));
    if (body.empty())
      return invalid("EXECUTE needs a statement");
    c.sql = "BEGIN " + body + "; END;";
    return c;
  }
  return invalid("unknown command \"" + t + "\"");
}

ScriptRunner::ScriptRunner(std::ostream& out, std::ostream& err, Options options)
    : out_(out), err_(err), options_(std::move(options)) {
  // Reads options_, since the parameter has been moved from. Until a WHENEVER says otherwise, an
  // error ends the run with a rollback, or with continueOnError goes on and leaves the transaction
  // alone.
  exitOnError_ = !options_.continueOnError;
  errorAction_ = exitOnError_ ? PlusCommand::Action::Rollback : PlusCommand::Action::None;
}

// A failed logon is written to the error stream and answered as false; it does not go through
// failed(), so it neither counts as a failure nor ends the run.
bool ScriptRunner::connect(const std::string& user, const std::string& password) {
  user_ = user;
  password_ = password;
  std::string message;
  std::string connect = options_.service.empty() ? user : user + "@" + options_.service;
  if (session_.logon(connect, password, message) != 0) {
    err_ << message << "\n";
    return false;
  }
  return true;
}

void ScriptRunner::runText(const std::string& script, const std::string& origin,
                           const std::string& folder) {
  // The text is split in full before its first statement runs. ended_ is looked at before each
  // statement, so an EXIT in a nested file also stops the files that called it.
  for (const ScriptStatement& st : splitScript(script)) {
    if (ended_)
      return;
    runStatement(st, origin, folder);
  }
}

void ScriptRunner::runFile(const std::string& given, const std::string& origin, int line) {
  if (ended_)
    return;
  const std::string& path = given;
  // depth_ counts the files now being run, so a script that calls itself stops with an error
  // instead of exhausting the stack. It goes up only after the file was opened, which keeps the
  // early returns in balance.
  if (depth_ >= 20) {
    failed(origin, line, 0,
           "SP2-0309: SQL*Plus command procedures may only be nested to a depth of 20.");
    return;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    failed(origin, line, 0, "SP2-0310: unable to open file \"" + path + "\"");
    return;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  ++depth_;
  runText(ss.str(), path, folderOf(path));
  --depth_;
}

void ScriptRunner::runStatement(const ScriptStatement& st, const std::string& origin,
                                const std::string& folder) {
  switch (st.kind) {
    case ScriptStatement::Kind::Prompt:
      out_ << st.text << "\n";
      return;
    case ScriptStatement::Kind::Sql:
      runSql(st.text, origin, st.line);
      return;
    case ScriptStatement::Kind::Command:
      // Commands are parsed when their turn comes, so a faulty one after an EXIT is never
      // reported.
      runCommand(parseCommand(st.text), origin, st.line, folder);
      return;
  }
}

void ScriptRunner::runSql(const std::string& sql, const std::string& origin, int line) {
  StatementOutcome o = session_.run(sql);
  if (o.code != 0) {
    failed(origin, line, o.code, o.message);
    return;
  }
  // quiet holds back the feedback but not the rows. A query without rows prints no heading, just
  // its feedback.
  if (o.isQuery && !o.result.rows.empty())
    out_ << formatTable(o.result);
  if (!options_.quiet) {
    std::string feedback = feedbackLine(o);
    if (!feedback.empty())
      out_ << (o.isQuery ? "\n" : "") << feedback << "\n";
  }
}

void ScriptRunner::runCommand(const PlusCommand& c, const std::string& origin, int line,
                              const std::string& folder) {
  switch (c.kind) {
    case PlusCommand::Kind::Exit:
      end(statusOf(c.status, c.value),
          c.action == PlusCommand::Action::Default ? PlusCommand::Action::Commit : c.action);
      return;
    case PlusCommand::Kind::Whenever:
      if (c.osError)
        return;
      // These settings stay until the next WHENEVER and are read by failed(). After EXIT
      // SQL.SQLCODE ROLLBACK, an error 942 rolls back and ends with status 942. An action left out
      // means commit for EXIT and nothing for CONTINUE.
      exitOnError_ = c.whenExit;
      if (c.whenExit) {
        errorStatus_ =
            c.status == PlusCommand::Status::Default ? PlusCommand::Status::Success : c.status;
        errorValue_ = c.value;
        errorAction_ =
            c.action == PlusCommand::Action::Default ? PlusCommand::Action::Commit : c.action;
      } else {
        errorAction_ =
            c.action == PlusCommand::Action::Default ? PlusCommand::Action::None : c.action;
      }
      return;
    case PlusCommand::Kind::Run: {
      std::string path = c.file;
      if (c.nested && !folder.empty() && !isAbsolutePath(path))
        path = folder + "/" + path;
      // Looks for a dot in the last part of the path only, so "v1.2/load" still becomes
      // "v1.2/load.sql". Without a slash find_last_of gives npos, and adding 1 wraps to 0, the
      // whole path.
      std::string base = path.substr(path.find_last_of("/\\") + 1);
      if (base.find('.') == std::string::npos)
        path += ".sql";
      runFile(path, origin, line);
      return;
    }
    case PlusCommand::Kind::Connect: {
      // Like SQL*Plus, leaving a session commits its work.
      endTransaction(PlusCommand::Action::Commit);
      session_.logoff();
      // What the command leaves out is filled in: the service from the options, the password from
      // the environment. The old session is already gone here, so after a failed logon further SQL
      // fails with 1012 until a CONNECT succeeds.
      std::string service = c.service.empty() ? options_.service : c.service;
      std::string password = c.password;
      if (password.empty()) {
        const char* env = std::getenv("OCIW32_PASSWORD");
        if (env != nullptr)
          password = env;
      }
      std::string message;
      int32_t code =
          session_.logon(service.empty() ? c.user : c.user + "@" + service, password, message);
      if (code != 0) {
        failed(origin, line, code, message);
      } else if (!options_.quiet) {
        out_ << "Connected.\n";
      }
      return;
    }
    case PlusCommand::Kind::Disconnect:
      endTransaction(PlusCommand::Action::Commit);
      session_.logoff();
      return;
    case PlusCommand::Kind::Execute:
      runSql(c.sql, origin, line);
      return;
    case PlusCommand::Kind::Unsupported:
      failed(origin, line, 0, c.name + " is a SQL*Plus command ora7sql does not run");
      return;
    case PlusCommand::Kind::Invalid:
      failed(origin, line, 0, c.message);
      return;
  }
}

// The one way errors of statements and commands are reported. The count and lastCode_ are updated
// before statusOf reads them. A code of 0 marks an error that did not come from Oracle and keeps
// the earlier lastCode_.
void ScriptRunner::failed(const std::string& origin, int line, int32_t code,
                          const std::string& message) {
  if (!origin.empty())
    err_ << origin << ":" << line << ": ";
  err_ << message << "\n";
  ++failures_;
  if (code != 0)
    lastCode_ = code;
  if (exitOnError_) {
    end(statusOf(errorStatus_, errorValue_), errorAction_);
  } else {
    endTransaction(errorAction_);
  }
}

// Does nothing without a session or when the action is neither commit nor rollback.
void ScriptRunner::endTransaction(PlusCommand::Action action) {
  if (!session_.loggedOn())
    return;
  const char* sql = action == PlusCommand::Action::Commit     ? "COMMIT"
                    : action == PlusCommand::Action::Rollback ? "ROLLBACK"
                                                              : nullptr;
  if (sql == nullptr)
    return;
  StatementOutcome o = session_.run(sql);
  if (o.code != 0) {
    // Reported here and not through failed(), which calls this method again and could loop on a
    // commit that keeps failing.
    err_ << o.message << "\n";
    ++failures_;
    status_ = 1;
  }
}

void ScriptRunner::end(int status, PlusCommand::Action action) {
  if (ended_)
    return;
  // The first call decides the outcome; finish() coming after an EXIT changes nothing. The status
  // is set before the transaction ends, so that a failing commit can still turn it into 1.
  ended_ = true;
  status_ = status;
  endTransaction(action);
}

int ScriptRunner::statusOf(PlusCommand::Status s, int value) const {
  switch (s) {
    case PlusCommand::Status::Default:
      // Counts the failures up to this moment, so a plain EXIT gives 1 if an earlier statement
      // failed and the run went on.
      return failures_ > 0 ? 1 : 0;
    case PlusCommand::Status::Success:
      return 0;
    case PlusCommand::Status::Failure:
      return 1;
    case PlusCommand::Status::Warning:
      return 2;
    case PlusCommand::Status::Value:
      return value;
    case PlusCommand::Status::SqlCode:
      return lastCode_;
  }
  return 1;
}

int ScriptRunner::finish() {
  // Commits when the scripts ran to their end, and has no effect if the run has ended already. It
  // has to come before logoff, as the commit needs the session.
  end(failures_ > 0 ? 1 : 0, PlusCommand::Action::Commit);
  session_.logoff();
  return status_;
}

}  // namespace ociw32
