// Script splitting and running; see script_runner.h.
#include "script_runner.h"

#include <cstring>

namespace ociw32 {
namespace {

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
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
      if (!cur.empty()) words.push_back(cur);
      cur.clear();
      if (words.size() >= 5) break;
    }
  }
  if (!cur.empty()) words.push_back(cur);
  if (words.empty()) return false;
  if (words[0] == "BEGIN" || words[0] == "DECLARE") return true;
  if (words[0] != "CREATE") return false;
  size_t i = 1;
  if (i + 1 < words.size() && words[i] == "OR" && words[i + 1] == "REPLACE") i += 2;
  if (i >= words.size()) return false;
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
      if (inQuote) {
        if (c == '\'') inQuote = false;
        continue;
      }
      if (c == '\'') {
        inQuote = true;
        last = std::string::npos;
      } else if (c == '-' && i + 1 < line.size() && line[i + 1] == '-') {
        break;
      } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
        inBlockComment = true;
        ++i;
      } else if (c == ';') {
        last = i;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        last = std::string::npos;
      }
    }
    return inQuote || inBlockComment ? std::string::npos : last;
  }
};

bool isNumberType(int16_t t) { return t == 2; }

}  // namespace

std::vector<ScriptStatement> splitScript(const std::string& script) {
  std::vector<ScriptStatement> out;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= script.size()) {
    size_t nl = script.find('\n', start);
    if (nl == std::string::npos) {
      if (start < script.size()) lines.push_back(script.substr(start));
      break;
    }
    lines.push_back(script.substr(start, nl - start));
    start = nl + 1;
  }
  std::string current;
  int currentLine = 0;
  bool plsql = false;
  Scanner scanner;
  auto flush = [&](std::string text) {
    // Drop trailing blank lines and blanks.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r' ||
                             text.back() == '\t')) {
      text.pop_back();
    }
    if (!trim(text).empty()) out.push_back(ScriptStatement{text, currentLine, false});
    current.clear();
    plsql = false;
    scanner = Scanner{};
  };
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string line = lines[n];
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string t = trim(line);
    if (current.empty()) {
      if (t.empty() || t.rfind("--", 0) == 0) continue;
      std::string u = upper(t);
      if (u == "REM" || u.rfind("REM ", 0) == 0 || u.rfind("SET ", 0) == 0 || u == "/") continue;
      if (u == "PROMPT" || u.rfind("PROMPT ", 0) == 0) {
        out.push_back(ScriptStatement{trim(t.substr(6)), static_cast<int>(n + 1), true});
        continue;
      }
      currentLine = static_cast<int>(n + 1);
      plsql = isPlsqlStart(t);
    }
    if (t == "/" && !scanner.inQuote && !scanner.inBlockComment) {
      flush(current);
      continue;
    }
    if (current.empty() && !plsql) {
      // The statement's kind may only show after its first line ("CREATE OR REPLACE\n...").
      plsql = isPlsqlStart(t);
    }
    if (!current.empty() && !plsql && current.find_first_not_of(" \t\n") != std::string::npos) {
      plsql = isPlsqlStart(current + " " + t);
    }
    if (plsql) {
      scanner.scan(line);
      current += line + "\n";
      continue;
    }
    size_t semi = scanner.scan(line);
    if (semi != std::string::npos) {
      current += line.substr(0, semi);
      flush(current);
      continue;
    }
    current += line + "\n";
  }
  if (!current.empty()) flush(current);
  return out;
}

ScriptSession::~ScriptSession() { logoff(); }

int32_t ScriptSession::logon(const std::string& connect, const std::string& password,
                             std::string& message) {
  logoff();
  std::memset(&lda_, 0, sizeof lda_);
  std::memset(&cda_, 0, sizeof cda_);
  if (orlon(&lda_, hda_, reinterpret_cast<text*>(const_cast<char*>(connect.c_str())), -1,
            reinterpret_cast<text*>(const_cast<char*>(password.c_str())), -1, 0) != 0) {
    char buf[512];
    oerhms(&lda_, static_cast<sb2>(lda_.rc), reinterpret_cast<text*>(buf), sizeof buf);
    message = buf;
    return lda_.rc;
  }
  if (oopen(&cda_, &lda_, nullptr, -1, -1, nullptr, -1) != 0) {
    char buf[512];
    oerhms(&lda_, static_cast<sb2>(cda_.rc), reinterpret_cast<text*>(buf), sizeof buf);
    message = buf;
    int32_t code = cda_.rc;
    ologof(&lda_);
    return code;
  }
  loggedOn_ = true;
  return 0;
}

void ScriptSession::logoff() {
  if (!loggedOn_) return;
  oclose(&cda_);
  ologof(&lda_);
  loggedOn_ = false;
}

StatementOutcome ScriptSession::run(const std::string& statement) {
  StatementOutcome out;
  auto fail = [&](uint16_t code) {
    out.code = code;
    char buf[1024];
    oerhms(&lda_, static_cast<sb2>(code), reinterpret_cast<text*>(buf), sizeof buf);
    out.message = buf;
    return out;
  };
  if (!loggedOn_) return fail(1012);
  if (oparse(&cda_, reinterpret_cast<text*>(const_cast<char*>(statement.c_str())), -1, 0, 2) !=
      0) {
    return fail(cda_.rc);
  }
  out.functionCode = cda_.ft;
  if (cda_.ft != 4) {
    if (oexec(&cda_) != 0) return fail(cda_.rc);
    out.rowsProcessed = cda_.rpc;
    return out;
  }
  out.isQuery = true;
  struct Column {
    std::vector<char> buf;
    sb2 ind = 0;
    ub2 rlen = 0;
    ub2 rcode = 0;
    sb2 type = 0;
  };
  std::vector<Column> cols;
  for (sword pos = 1;; ++pos) {
    sb4 dbsize = 0, cbufl = 64, dsize = 0;
    sb2 dbtype = 0, prec = 0, scale = 0, nullok = 0;
    sb1 name[64];
    if (odescr(&cda_, pos, &dbsize, &dbtype, name, &cbufl, &dsize, &prec, &scale, &nullok) != 0) {
      if (cda_.rc == OCI7_RC_END_OF_COLUMNS) break;
      return fail(cda_.rc);
    }
    out.result.columns.emplace_back(reinterpret_cast<char*>(name), static_cast<size_t>(cbufl));
    out.result.types.push_back(dbtype);
    Column c;
    c.type = dbtype;
    size_t size = static_cast<size_t>(dsize > dbsize ? dsize : dbsize);
    if (size < 64) size = 64;
    if (dbtype == 8 || dbtype == 24) size = 4096;
    if (dbtype == 23) size = size * 2 + 1;
    c.buf.assign(size + 1, 0);
    cols.push_back(std::move(c));
  }
  for (size_t i = 0; i < cols.size(); ++i) {
    Column& c = cols[i];
    sword ftype = c.type == 24 ? 24 : (c.type == 8 ? 8 : 5);
    if (odefin(&cda_, static_cast<sword>(i + 1), reinterpret_cast<ub1*>(c.buf.data()),
               static_cast<sword>(ftype == 5 ? c.buf.size() : c.buf.size() - 1), ftype, -1,
               &c.ind, nullptr, -1, -1, &c.rlen, &c.rcode) != 0) {
      return fail(cda_.rc);
    }
  }
  if (oexec(&cda_) != 0) return fail(cda_.rc);
  static const char kHex[] = "0123456789ABCDEF";
  while (true) {
    if (ofetch(&cda_) != 0) {
      if (cda_.rc == OCI7_RC_NO_DATA) break;
      return fail(cda_.rc);
    }
    std::vector<std::optional<std::string>> row;
    for (size_t i = 0; i < cols.size(); ++i) {
      Column& c = cols[i];
      if (c.ind == -1) {
        row.emplace_back(std::nullopt);
        continue;
      }
      std::string v;
      if (c.type == 8 || c.type == 24) {
        v.assign(c.buf.data(), c.rlen);
        if (c.rcode == OCI7_RC_TRUNCATED) {
          // The rest of a long value comes piecewise.
          std::vector<ub1> piece(4096);
          for (sb4 offset = static_cast<sb4>(c.rlen);;) {
            ub4 got = 0;
            if (oflng(&cda_, static_cast<sword>(i + 1), piece.data(),
                      static_cast<sb4>(piece.size()), c.type == 24 ? 24 : 8, &got, offset) != 0) {
              return fail(cda_.rc);
            }
            v.append(reinterpret_cast<char*>(piece.data()), got);
            offset += static_cast<sb4>(got);
            if (got < piece.size()) break;
          }
        }
        if (c.type == 24) {
          std::string hex;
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

std::string formatTable(const QueryResult& r) {
  std::vector<size_t> width(r.columns.size());
  for (size_t i = 0; i < r.columns.size(); ++i) width[i] = r.columns[i].size();
  for (const auto& row : r.rows) {
    for (size_t i = 0; i < row.size() && i < width.size(); ++i) {
      if (row[i] && row[i]->size() > width[i]) width[i] = row[i]->size();
    }
  }
  std::string out;
  auto cell = [&](const std::string& v, size_t i, bool right) {
    std::string pad(width[i] > v.size() ? width[i] - v.size() : 0, ' ');
    if (i > 0) out += ' ';
    out += right ? pad + v : (i + 1 == width.size() ? v : v + pad);
  };
  for (size_t i = 0; i < r.columns.size(); ++i) cell(r.columns[i], i, isNumberType(r.types[i]));
  out += '\n';
  for (size_t i = 0; i < r.columns.size(); ++i) {
    if (i > 0) out += ' ';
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

std::string feedbackLine(const StatementOutcome& o) {
  auto rows = [](uint32_t n, const char* verb) {
    return std::to_string(n) + (n == 1 ? " row " : " rows ") + verb + ".";
  };
  if (o.isQuery) {
    if (o.result.rows.empty()) return "no rows selected";
    return rows(static_cast<uint32_t>(o.result.rows.size()), "selected");
  }
  switch (o.functionCode) {
    case 3:
      return rows(o.rowsProcessed, "created");
    case 5:
      return rows(o.rowsProcessed, "updated");
    case 9:
      return rows(o.rowsProcessed, "deleted");
    case 1:
      return "Table created.";
    case 8:
      return "View created.";
    case 19:
      return "Synonym created.";
    case 51:
      return "User created.";
    case 17:
      return "Grant succeeded.";
    case 12:
      return "Dropped.";
    case 24:
      return "Procedure created.";
    case 94:
      return "Package created.";
    case 97:
      return "Package body created.";
    case 42:
      return "Session altered.";
    case 44:
      return "Commit complete.";
    case 45:
      return "Rollback complete.";
    case 47:
      return "PL/SQL procedure successfully completed.";
    case 20:
      return "Index created.";
    case 13:
      return "Sequence created.";
    case 26:
      return "Table altered.";
    case 38:
      return "Comment created.";
    case 29:
      return "Revoke succeeded.";
    default:
      return "";
  }
}

}  // namespace ociw32
