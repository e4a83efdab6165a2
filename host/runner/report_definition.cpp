// Report definitions: JSON parsing and checks, with the JSON path of every mistake.
#include "report_definition.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace xo::runner {
namespace {

using nlohmann::json;

// Thrown by fail at any depth and caught in parseDefinition, loadConnection and parseAnswers,
// which turn it into an error and an empty result. The first mistake therefore ends the reading.
struct Failure {
  DefinitionError error;
};

// Being noreturn, it can end a function that returns a value, as in getDateMode and getProceed,
// and the code after a failed check can rely on the check.
[[noreturn]] void fail(const std::string& path, const std::string& message) {
  throw Failure{{path, message}};
}

// A key that is not a plain name (empty, or with ".", "[", "]", a quote, a space or a
// control character in it) is written as ["key"], quoted as in JSON, so that the path names
// one place: {"a.b": 1} is ["a.b"], not a.b.
std::string member(const std::string& path, const std::string& key) {
  // The cast matters where char is signed: a byte of a UTF-8 letter such as é would be negative,
  // pass for a control character and force the quoted form.
  bool plain = !key.empty() && std::none_of(key.begin(), key.end(), [](char c) {
    return c == '.' || c == '[' || c == ']' || c == '"' || c == '\\' ||
           static_cast<unsigned char>(c) <= ' ';
  });
  if (plain)
    return path.empty() ? key : path + "." + key;
  // With the replace handler, dump does not throw on invalid UTF-8, so reporting one mistake
  // cannot raise another.
  return path + "[" + json(key).dump(-1, ' ', false, json::error_handler_t::replace) + "]";
}

// Counts from 0 as the document's lists do: the second table is tables[1].
std::string element(const std::string& path, size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

std::string typeName(const json& value) {
  if (value.is_string())
    return "a text";
  if (value.is_boolean())
    return "true or false";
  if (value.is_number())
    return "a number";
  if (value.is_array())
    return "a list";
  if (value.is_object())
    return "an object";
  return "null";
}

// Called before the keys of an object are read, so that a misspelt key is reported with the
// allowed ones instead of being passed over as absent.
void expectObject(const json& value, const std::string& path,
                  std::initializer_list<const char*> allowed) {
  if (!value.is_object())
    fail(path, "expected an object, found " + typeName(value));
  for (const auto& item : value.items()) {
    const std::string& key = item.key();
    if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; })) {
      std::string names;
      for (const char* a : allowed)
        names += std::string(names.empty() ? "" : ", ") + a;
      fail(member(path, key), "unknown key (expected one of: " + names + ")");
    }
  }
}

// Empty texts are refused unless the caller allows them, as the title and the server answer do.
// The result is still UTF-8; texts meant for the host go through toAnsi as well.
std::string getString(const json& value, const std::string& path, bool allowEmpty = false) {
  if (!value.is_string())
    fail(path, "expected a text, found " + typeName(value));
  std::string text = value.get<std::string>();
  if (!allowEmpty && text.empty())
    fail(path, "must not be empty");
  return text;
}

bool getBool(const json& value, const std::string& path) {
  if (!value.is_boolean())
    fail(path, "expected true or false, found " + typeName(value));
  return value.get<bool>();
}

// 5 passes but 5.0 does not, since JSON numbers with a fraction are stored as floating. The
// caller's bounds also make its later cast to a narrower type exact.
int64_t getInteger(const json& value, const std::string& path, int64_t lo, int64_t hi) {
  if (!value.is_number_integer())
    fail(path, "expected a whole number, found " + typeName(value));
  // An unsigned value beyond the signed range turns negative in this cast. All callers pass a
  // lower bound of 0 or 1, so the range check then refuses it.
  int64_t n = value.is_number_unsigned() ? static_cast<int64_t>(value.get<uint64_t>())
                                         : value.get<int64_t>();
  if (n < lo || n > hi)
    fail(path, "must be between " + std::to_string(lo) + " and " + std::to_string(hi));
  return n;
}

// The host's texts are single-byte: UTF-8 from the document becomes Latin-1, and characters
// beyond it are refused.
std::string toAnsi(const std::string& utf8, const std::string& path) {
  // Works on bytes. Code points U+0080 to U+00FF are the two-byte sequences that start with C2 or
  // C3, so any other lead byte means a character outside Latin-1.
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      // The lead byte's low two bits become the top two of the result. For é, C3 A9: (C3 & 03) <<
      // 6 is C0, A9 & 3F is 29, together E9. The ++i also steps over the second byte.
      out.push_back(static_cast<char>(((c & 0x03) << 6) | (utf8[++i] & 0x3F)));
    } else {
      fail(path, "holds a character the host's single-byte texts cannot carry");
    }
  }
  // JSON can carry a NUL as an escape, and a C string would end there, cutting the text short.
  if (out.find('\0') != std::string::npos)
    fail(path, "must not hold a NUL character");
  return out;
}

// The JSON type decides the kind: 5 is an Integer, 5.0 and 1e3 are Real, and "5" is a Text. An
// empty text is accepted here, unlike in getString.
NaturalValue getNatural(const json& value, const std::string& path) {
  NaturalValue natural;
  if (value.is_string()) {
    natural.kind = NaturalValue::Kind::Text;
    natural.text = toAnsi(value.get<std::string>(), path);
  } else if (value.is_number_integer()) {
    natural.kind = NaturalValue::Kind::Integer;
    // Checked before the conversion, where 9223372036854775808 would turn negative. Negative
    // numbers are stored as signed and skip the test.
    if (value.is_number_unsigned() && value.get<uint64_t>() > INT64_MAX)
      fail(path, "number out of range");
    natural.integer = value.get<int64_t>();
  } else if (value.is_number_float()) {
    natural.kind = NaturalValue::Kind::Real;
    natural.real = value.get<double>();
  } else {
    fail(path, "expected a number, a date or a text, found " + typeName(value));
  }
  return natural;
}

// Appends one path for each name, so paths[i] belongs to names[i] as long as the caller passes an
// empty vector. An empty list is accepted. Names are compared exactly, so "Id" and "ID" are two
// columns.
std::vector<std::string> getNames(const json& value, const std::string& path,
                                  std::vector<std::string>& paths) {
  if (!value.is_array())
    fail(path, "expected a list of column names, found " + typeName(value));
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (size_t i = 0; i < value.size(); ++i) {
    std::string p = element(path, i);
    std::string name = toAnsi(getString(value[i], p), p);
    if (!seen.insert(name).second)
      fail(p, "column " + name + " is named twice");
    names.push_back(name);
    paths.push_back(p);
  }
  return names;
}

Connection getConnection(const json& value, const std::string& path) {
  // "password" is among the allowed keys so that it reaches the test below and its advice, instead
  // of the general message about an unknown key.
  expectObject(value, path, {"service", "database", "user", "passwordEnv", "password", "silent"});
  Connection c;
  if (value.contains("password"))
    fail(member(path, "password"),
         "passwords are not kept in report files: name an environment variable in "
         "passwordEnv, or leave it to the logon dialog");
  if (!value.contains("user"))
    fail(path, "user is missing");
  c.user = toAnsi(getString(value["user"], member(path, "user")), member(path, "user"));
  if (value.contains("service"))
    c.service = toAnsi(getString(value["service"], member(path, "service")), path);
  if (value.contains("database"))
    c.database = toAnsi(getString(value["database"], member(path, "database")), path);
  if (value.contains("passwordEnv"))
    c.passwordEnv = getString(value["passwordEnv"], member(path, "passwordEnv"));
  if (value.contains("silent"))
    c.silent = getBool(value["silent"], member(path, "silent"));
  // The separators count too, even around empty parts: SCOTT with service ORCL and no database is
  // "SCOTT@ORCL:", 11 characters. Three parts of 100 each pass their own limit but make 302
  // together.
  std::string connect = c.user + "@" + c.service + ":" + c.database;
  if (c.user.size() > 254 || c.service.size() > 254 || c.database.size() > 254 ||
      connect.size() > 255)
    fail(path, "the connect text user@service:database is longer than 255 characters");
  if (c.silent && c.passwordEnv.empty())
    fail(member(path, "silent"), "a silent logon needs passwordEnv");
  return c;
}

// Turns the names into the codes 0, 1 and 2. The comparison is exact, so "Date" is refused.
uint16_t getDateMode(const json& value, const std::string& path) {
  std::string mode = getString(value, path);
  if (mode == "date")
    return 0;
  if (mode == "string")
    return 1;
  if (mode == "datetime")
    return 2;
  fail(path, "expected \"date\", \"string\" or \"datetime\"");
}

// A table is either a bare name or an object. The bare form leaves the field settings at the
// type's defaults. The paths are kept in the result, so that later checks can still point into the
// document.
ReportTable getTable(const json& value, const std::string& path) {
  ReportTable t;
  t.path = path;
  if (value.is_string()) {
    t.name = toAnsi(getString(value, path), path);
  } else {
    expectObject(value, path, {"name", "fields", "extraFields", "dateMode"});
    if (!value.contains("name"))
      fail(path, "name is missing");
    t.name = toAnsi(getString(value["name"], member(path, "name")), member(path, "name"));
    if (value.contains("fields")) {
      const json& f = value["fields"];
      // "all" is the one text accepted here. Another text goes on to getNames and fails there as
      // not being a list, so a single column is written ["NAME"].
      if (f.is_string() && f.get<std::string>() == "all") {
        t.allFields = true;
      } else {
        t.allFields = false;
        t.fields = getNames(f, member(path, "fields"), t.fieldPaths);
      }
    }
    if (value.contains("extraFields"))
      t.extraFields = getNames(value["extraFields"], member(path, "extraFields"), t.extraPaths);
    if (value.contains("dateMode"))
      t.dateMode = getDateMode(value["dateMode"], member(path, "dateMode"));
  }
  // In the short form the text itself is the name, so there is no "name" member to point at.
  std::string namePath = value.is_string() ? path : member(path, "name");
  if (t.name.find('.') == std::string::npos)
    fail(namePath, "expected OWNER.NAME, as the table list shows it");
  // The marker in the name decides it: HR.Proc(PAY) and HR.Proc(PKG.PAY) are procedures, HR.EMP is
  // not. The rules for procedures in parseDefinition rest on this flag.
  t.procedure = t.name.find("Proc(") != std::string::npos;
  if (t.procedure && t.name.back() != ')')
    fail(namePath, "a procedure is named OWNER.Proc(NAME) or OWNER.Proc(PACKAGE.NAME)");
  // Measured after toAnsi, so an é counts as one character and not as its two UTF-8 bytes.
  if (t.name.size() > 255)
    fail(namePath, "longer than 255 characters");
  return t;
}

// A single text means the same as a list with one entry. An empty list is refused, so callers get
// at least one reference.
std::vector<FieldRef> getRefs(const json& value, const std::string& path) {
  std::vector<FieldRef> refs;
  if (value.is_string()) {
    refs.push_back(parseFieldRef(toAnsi(getString(value, path), path), path));
    return refs;
  }
  if (!value.is_array() || value.empty())
    fail(path, "expected TABLE.COLUMN or a list of them");
  for (size_t i = 0; i < value.size(); ++i) {
    std::string p = element(path, i);
    refs.push_back(parseFieldRef(toAnsi(getString(value[i], p), p), p));
  }
  return refs;
}

ReportLink getLink(const json& value, const std::string& path) {
  expectObject(value, path, {"from", "to", "join"});
  ReportLink link;
  link.path = path;
  if (!value.contains("from") || !value.contains("to"))
    fail(path, "a link needs from and to");
  link.from = getRefs(value["from"], member(path, "from"));
  link.to = getRefs(value["to"], member(path, "to"));
  // Columns are paired by position: from ["A.X", "A.Y"] with to ["B.X", "B.Y"] joins X to X and Y
  // to Y. An unequal count would leave a column without a partner.
  if (link.from.size() != link.to.size())
    fail(member(path, "to"),
         "needs as many columns as from (" + std::to_string(link.from.size()) + ")");
  if (link.from.size() > 10)
    fail(member(path, "from"), "a link has at most 10 column pairs");
  if (value.contains("join")) {
    const json& j = value["join"];
    std::string p = member(path, "join");
    // A number is taken as the code itself, within 0 to 11. That includes codes without a name in
    // joinTypeFromName, such as 6.
    if (j.is_number_integer()) {
      link.joinType = static_cast<uint16_t>(getInteger(j, p, 0, 11));
    } else {
      auto code = joinTypeFromName(getString(j, p));
      if (!code)
        fail(p,
             "unknown join type (equal, left outer, right outer, greater, less, "
             "greater or equal, less or equal, not equal, or a code)");
      link.joinType = *code;
    }
  }
  return link;
}

Bound getBound(const json& value, const std::string& path, bool inclusive) {
  Bound b;
  b.value = getNatural(value, path);
  b.inclusive = inclusive;
  b.path = path;
  return b;
}

// Covers three forms: a bare value, {"value": ...} and an object of bounds. A single value becomes
// a range whose two ends are equal and inclusive, so 5 is stored as 5 to 5.
ReportRange getRange(const json& value, const std::string& path) {
  ReportRange r;
  r.path = path;
  if (!value.is_object()) {
    r.low = r.high = getBound(value, path, true);
    return r;
  }
  expectObject(value, path, {"from", "after", "to", "before", "value"});
  if (value.contains("value")) {
    if (value.size() != 1)
      fail(path, "value stands alone: a single value has no other bound");
    r.low = r.high = getBound(value["value"], member(path, "value"), true);
    return r;
  }
  // At most one lower and one upper bound may be given, otherwise the later assignment would
  // silently win. A missing side stays empty: {"after": 10} has an exclusive low of 10 and no
  // high.
  if (value.contains("from") && value.contains("after"))
    fail(path, "from and after both give the lower bound");
  if (value.contains("to") && value.contains("before"))
    fail(path, "to and before both give the upper bound");
  if (value.contains("from"))
    r.low = getBound(value["from"], member(path, "from"), true);
  if (value.contains("after"))
    r.low = getBound(value["after"], member(path, "after"), false);
  if (value.contains("to"))
    r.high = getBound(value["to"], member(path, "to"), true);
  if (value.contains("before"))
    r.high = getBound(value["before"], member(path, "before"), false);
  if (!r.low && !r.high)
    fail(path, "a range needs from, after, to or before");
  return r;
}

// Whatever form the document uses, the result is a list of ranges in the selection, so there is
// one shape to handle afterwards.
ReportSelection getSelection(const json& value, const std::string& path) {
  expectObject(value, path,
               {"field", "exclude", "value", "values", "range", "ranges", "like", "startsWith"});
  ReportSelection s;
  s.path = path;
  if (!value.contains("field"))
    fail(path, "field is missing");
  std::string fp = member(path, "field");
  s.field = parseFieldRef(toAnsi(getString(value["field"], fp), fp), fp);
  // The document says what to leave out while the field says what to keep, hence the negation.
  if (value.contains("exclude"))
    s.include = !getBool(value["exclude"], member(path, "exclude"));
  // Counts the forms present. Exactly one has to be given, which lets the chain below end in a
  // plain else for startsWith.
  int kinds = 0;
  for (const char* k : {"value", "values", "range", "ranges", "like", "startsWith"})
    kinds += value.contains(k) ? 1 : 0;
  if (kinds != 1)
    fail(path, "give exactly one of value, values, range, ranges, like, startsWith");
  // Writes a pattern as a range whose ends are the same text, keyword first with no separator:
  // "like": "A%" is stored as "QUILLON_LIKEA%". The raw flag sets it apart from an ordinary text
  // value.
  auto pattern = [&](const char* key, const char* keyword) {
    std::string p = member(path, key);
    std::string text = toAnsi(getString(value[key], p), p);
    ReportRange r;
    r.path = p;
    Bound b;
    b.path = p;
    b.value.kind = NaturalValue::Kind::Text;
    b.value.text = std::string(keyword) + text;
    b.value.raw = true;
    r.low = r.high = b;
    s.ranges.push_back(r);
  };
  if (value.contains("value")) {
    // Wrapped as {"value": ...} so that an object given as the value is refused by getNatural.
    // Passed on bare, it would be read as a range.
    s.ranges.push_back(getRange(json::object({{"value", value["value"]}}), path));
    s.ranges.back().low->path = s.ranges.back().high->path = member(path, "value");
  } else if (value.contains("values")) {
    std::string p = member(path, "values");
    if (!value["values"].is_array() || value["values"].empty())
      fail(p, "expected a list of values");
    // Each entry goes through getRange, so single values and bounds can be mixed: [1, {"from": 5,
    // "to": 9}] gives two ranges.
    for (size_t i = 0; i < value["values"].size(); ++i)
      s.ranges.push_back(getRange(value["values"][i], element(p, i)));
  } else if (value.contains("range")) {
    std::string p = member(path, "range");
    // The singular form insists on an object, since getRange alone would take a bare value too.
    if (!value["range"].is_object())
      fail(p, "expected an object with from, after, to or before");
    s.ranges.push_back(getRange(value["range"], p));
  } else if (value.contains("ranges")) {
    std::string p = member(path, "ranges");
    if (!value["ranges"].is_array() || value["ranges"].empty())
      fail(p, "expected a list of ranges");
    for (size_t i = 0; i < value["ranges"].size(); ++i)
      s.ranges.push_back(getRange(value["ranges"][i], element(p, i)));
  } else if (value.contains("like")) {
    pattern("like", "QUILLON_LIKE");
  } else {
    pattern("startsWith", "QUILLON_STARTWITH");
  }
  return s;
}

ReportSort getSort(const json& value, const std::string& path) {
  ReportSort s;
  s.path = path;
  // The short form names the field and leaves the order at the type's default, as a missing
  // "order" does below.
  if (value.is_string()) {
    s.field = parseFieldRef(toAnsi(getString(value, path), path), path);
    return s;
  }
  expectObject(value, path, {"field", "order"});
  if (!value.contains("field"))
    fail(path, "field is missing");
  std::string fp = member(path, "field");
  s.field = parseFieldRef(toAnsi(getString(value["field"], fp), fp), fp);
  if (value.contains("order")) {
    std::string order = getString(value["order"], member(path, "order"));
    // Only descending changes the flag. For ascending nothing is set, so this relies on the
    // default of ReportSort.
    if (order == "descending" || order == "desc")
      s.ascending = false;
    else if (order != "ascending" && order != "asc")
      fail(member(path, "order"), "expected \"ascending\" or \"descending\"");
  }
  return s;
}

// Takes true and false as well as "yes" and "no", in lower case.
bool getProceed(const json& value, const std::string& path) {
  if (value.is_boolean())
    return value.get<bool>();
  std::string answer = getString(value, path);
  if (answer == "yes")
    return true;
  if (answer == "no")
    return false;
  fail(path, "expected \"yes\" or \"no\"");
}

// With definition set, "parameters" is refused as an unknown key, because a report has them at its
// top level. Without it, the object is an answers file or the wrapper that parseDefinition builds
// for those parameters.
Answers getAnswersObject(const json& value, const std::string& path, bool definition) {
  Answers a;
  if (definition)
    expectObject(value, path, {"logon", "proceed"});
  else
    expectObject(value, path, {"logon", "parameters", "proceed"});
  if (value.contains("logon")) {
    std::string p = member(path, "logon");
    const json& l = value["logon"];
    expectObject(l, p, {"user", "server", "passwordEnv", "password"});
    if (l.contains("password"))
      fail(member(p, "password"), "passwords are not kept in files: use passwordEnv");
    if (l.contains("user"))
      a.user = toAnsi(getString(l["user"], member(p, "user")), member(p, "user"));
    // The server alone may be empty, which is kept as an answer distinct from none; user and
    // passwordEnv must hold text.
    if (l.contains("server"))
      a.server = toAnsi(getString(l["server"], member(p, "server"), true), member(p, "server"));
    if (l.contains("passwordEnv"))
      a.passwordEnv = getString(l["passwordEnv"], member(p, "passwordEnv"));
  }
  if (value.contains("proceed")) {
    std::string p = member(path, "proceed");
    const json& pr = value["proceed"];
    expectObject(pr, p, {"recordCount", "tableCount"});
    if (pr.contains("recordCount"))
      a.proceedRowCount = getProceed(pr["recordCount"], member(p, "recordCount"));
    if (pr.contains("tableCount"))
      a.proceedTableCount = getProceed(pr["tableCount"], member(p, "tableCount"));
  }
  if (!definition && value.contains("parameters")) {
    std::string p = member(path, "parameters");
    if (!value["parameters"].is_object())
      fail(p, "expected an object of parameter names and values");
    // Names are stored in upper case, so p_id and P_ID are one parameter. The path keeps the
    // spelling of the document, and both maps get the same keys, which mergeAnswers depends on.
    for (const auto& [name, v] : value["parameters"].items()) {
      std::string upper = name;
      std::transform(upper.begin(), upper.end(), upper.begin(),
                     [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
      a.parameters[upper] = getNatural(v, member(p, name));
      a.parameterPaths[upper] = member(p, name);
    }
  }
  return a;
}

// Turns the library's exceptions into a Failure, so it has to be called inside a try block that
// catches one.
json parseJson(const std::string& text) {
  try {
    return json::parse(text);
  } catch (const json::exception& e) {
    // A syntax error or a number beyond a double (out_of_range). The library's message
    // carries the line and column of the mistake.
    std::string what = e.what();
    // Drops the library's prefix. A syntax error is cut to begin at "parse error"; the prefix
    // itself spells it with an underscore and does not match. For other errors the text after "] "
    // is kept.
    size_t at = what.find("parse error");
    if (at == std::string::npos && what.rfind("[json.exception.", 0) == 0)
      at = what.find("] ") == std::string::npos ? 0 : what.find("] ") + 2;
    fail("", "not valid JSON: " + (at == std::string::npos ? what : what.substr(at)));
  }
}

// Opened in binary so the parser sees the file's own bytes. The path in the error is empty,
// because the trouble is with the file and not with a place in it.
std::optional<std::string> readWholeFile(const std::string& file, DefinitionError& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = {"", "cannot read " + file};
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Splits at the last dot, since a table's name holds dots itself: SCOTT.EMP.ENAME is column ENAME
// of SCOTT.EMP. Without a dot the table stays empty. A mistake is thrown as a Failure, so callers
// need a catch for it.
FieldRef parseFieldRef(const std::string& text, const std::string& path) {
  FieldRef ref;
  ref.path = path;
  size_t dot = text.rfind('.');
  if (dot == std::string::npos) {
    ref.column = text;
  } else {
    ref.table = text.substr(0, dot);
    ref.column = text.substr(dot + 1);
    if (ref.table.empty() || ref.column.empty())
      fail(path, "expected TABLE.COLUMN or COLUMN");
  }
  return ref;
}

std::optional<uint16_t> joinTypeFromName(const std::string& name) {
  static const std::map<std::string, uint16_t> names = {
      {"equal", 3},          {"=", 3},    {"left outer", 4},       {"=(+)", 4},
      {"right outer", 5},    {"(+)=", 5}, {"greater", 7},          {">", 7},
      {"less", 8},           {"<", 8},    {"greater or equal", 9}, {">=", 9},
      {"less or equal", 10}, {"<=", 10},  {"not equal", 11},       {"!=", 11}};
  // Lower-cased before the search, so "Left Outer" is found; the spaces have to match exactly.
  // Several names share a code, as "equal" and "=" do with 3.
  std::string key = name;
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto it = names.find(key);
  if (it == names.end())
    return std::nullopt;
  return it->second;
}

// Returns a complete definition or nothing, with the first mistake in error. The tables come
// before the parts that depend on them: the checks on procedures look at the first table.
std::optional<ReportDefinition> parseDefinition(const std::string& text, DefinitionError& error) {
  try {
    json doc = parseJson(text);
    expectObject(doc, "",
                 {"title", "connection", "tables", "links", "selection", "sort", "countFirst",
                  "limit", "lookup", "parameters", "answers"});
    ReportDefinition d;
    // The title may be empty and stays UTF-8, as it does not go through toAnsi.
    if (doc.contains("title"))
      d.title = getString(doc["title"], "title", true);
    if (doc.contains("connection"))
      d.connection = getConnection(doc["connection"], "connection");
    if (!doc.contains("tables"))
      fail("", "tables is missing");
    if (!doc["tables"].is_array() || doc["tables"].empty())
      fail("tables", "expected a list of at least one table");
    for (size_t i = 0; i < doc["tables"].size(); ++i)
      d.tables.push_back(getTable(doc["tables"][i], element("tables", i)));
    // A procedure in first place is reported at tables[1], the entry that is one too many. The
    // loop after it starts at 1 and finds procedures in any later place.
    if (d.tables.front().procedure && d.tables.size() > 1)
      fail("tables[1]", "a stored procedure's report reads that procedure alone");
    for (size_t i = 1; i < d.tables.size(); ++i)
      if (d.tables[i].procedure)
        fail(element("tables", i), "a stored procedure can only be a report's only table");
    // Stops before the last table, the one place where extraFields are accepted.
    for (size_t i = 0; i + 1 < d.tables.size(); ++i)
      if (!d.tables[i].extraFields.empty())
        fail(member(element("tables", i), "extraFields"),
             "only the last table fills the second buffer");
    // The return type is spelled out so that a reference comes back; a plain lambda would copy the
    // whole list on every turn of the loops below.
    auto list = [&](const char* key) -> const json& {
      if (!doc[key].is_array())
        fail(key, "expected a list, found " + typeName(doc[key]));
      return doc[key];
    };
    if (doc.contains("links"))
      for (size_t i = 0; i < list("links").size(); ++i)
        d.links.push_back(getLink(doc["links"][i], element("links", i)));
    if (doc.contains("selection"))
      for (size_t i = 0; i < list("selection").size(); ++i)
        d.selection.push_back(getSelection(doc["selection"][i], element("selection", i)));
    if (doc.contains("sort"))
      for (size_t i = 0; i < list("sort").size(); ++i)
        d.sort.push_back(getSort(doc["sort"][i], element("sort", i)));
    // Refused rather than ignored, so a sort or selection that could have no effect is noticed.
    // The record limit still applies to a procedure.
    if (d.tables.front().procedure) {
      for (const char* key : {"links", "selection", "sort", "lookup", "countFirst"})
        if (doc.contains(key))
          fail(key, "a stored procedure's report takes its rows as the procedure gives them");
    }
    if (doc.contains("countFirst")) {
      const json& c = doc["countFirst"];
      expectObject(c, "countFirst", {"threshold"});
      if (!c.contains("threshold"))
        fail("countFirst", "threshold is missing");
      // 65535 is the largest value of the 16-bit field, so the cast loses nothing.
      d.countFirstThreshold =
          static_cast<uint16_t>(getInteger(c["threshold"], "countFirst.threshold", 0, 65535));
    }
    if (doc.contains("limit"))
      d.limit = static_cast<uint32_t>(getInteger(doc["limit"], "limit", 1, 2147483647));
    if (doc.contains("lookup")) {
      const json& l = doc["lookup"];
      expectObject(l, "lookup", {"table", "key", "master"});
      if (!l.contains("table") || !l.contains("key") || !l.contains("master"))
        fail("lookup", "a lookup needs table, key and master");
      ReportLookup asked;
      asked.path = "lookup";
      // Read like any other table, so it may be a bare name or an object with its own fields and
      // date mode.
      asked.table = getTable(l["table"], "lookup.table");
      if (asked.table.procedure)
        fail("lookup.table", "records of a stored procedure cannot be looked up");
      // The key is a plain column name of the lookup table, while master is a reference that may
      // name its table.
      asked.key = toAnsi(getString(l["key"], "lookup.key"), "lookup.key");
      asked.keyPath = "lookup.key";
      asked.master = parseFieldRef(toAnsi(getString(l["master"], "lookup.master"), "lookup.master"),
                                   "lookup.master");
      d.lookup = asked;
    }
    if (doc.contains("parameters")) {
      if (!d.tables.front().procedure)
        fail("parameters", "only a stored procedure's report takes parameters");
      // Wrapped in an object with an empty path, so that the parser for answers files can be used
      // again and its paths still read "parameters.NAME", as in the document.
      json wrapped = json::object({{"parameters", doc["parameters"]}});
      Answers p = getAnswersObject(wrapped, "", false);
      d.answers.parameters = p.parameters;
      d.answers.parameterPaths = p.parameterPaths;
    }
    if (doc.contains("answers")) {
      Answers a = getAnswersObject(doc["answers"], "answers", true);
      // The object just read replaces d.answers as a whole, so the parameters stored above are
      // carried over first. For that reason this block has to follow the one for "parameters".
      a.parameters = d.answers.parameters;
      a.parameterPaths = d.answers.parameterPaths;
      d.answers = a;
    }
    return d;
  } catch (const Failure& f) {
    error = f.error;
    return std::nullopt;
  }
}

// The error comes from reading or from parsing, whichever failed; the caller sees one kind of
// result for both.
std::optional<ReportDefinition> loadDefinition(const std::string& file, DefinitionError& error) {
  auto text = readWholeFile(file, error);
  if (!text)
    return std::nullopt;
  return parseDefinition(*text, error);
}

std::optional<Connection> loadConnection(const std::string& file, DefinitionError& error) {
  auto text = readWholeFile(file, error);
  if (!text)
    return std::nullopt;
  try {
    json doc = parseJson(*text);
    // A file with "tables" is taken as a report and checked in full, so a mistake in its sort
    // order, say, also stops the logon. Any other file may hold the connection and nothing else.
    if (doc.is_object() && doc.contains("tables")) {
      auto report = parseDefinition(*text, error);
      if (!report)
        return std::nullopt;
      // Thrown inside the try, so it comes out through the catch below like every other mistake.
      if (!report->connection)
        fail("", "the report has no connection");
      return report->connection;
    }
    expectObject(doc, "", {"connection"});
    if (!doc.contains("connection"))
      fail("", "connection is missing");
    return getConnection(doc["connection"], "connection");
  } catch (const Failure& f) {
    error = f.error;
    return std::nullopt;
  }
}

// An answers file has logon, parameters and proceed at its top level, so the paths in its messages
// start from an empty one.
std::optional<Answers> parseAnswers(const std::string& text, DefinitionError& error) {
  try {
    return getAnswersObject(parseJson(text), "", false);
  } catch (const Failure& f) {
    error = f.error;
    return std::nullopt;
  }
}

std::optional<Answers> loadAnswers(const std::string& file, DefinitionError& error) {
  auto text = readWholeFile(file, error);
  if (!text)
    return std::nullopt;
  return parseAnswers(*text, error);
}

// Values in from win and gaps leave into unchanged. Parameters merge by name: A=1, B=2 with B=3
// laid over them gives A=1, B=3.
void mergeAnswers(Answers& into, const Answers& from) {
  if (from.user)
    into.user = from.user;
  if (from.server)
    into.server = from.server;
  if (from.passwordEnv)
    into.passwordEnv = from.passwordEnv;
  for (const auto& [name, value] : from.parameters) {
    into.parameters[name] = value;
    // at throws when a parameter has no path, so the two maps must have the same keys;
    // getAnswersObject fills them together.
    into.parameterPaths[name] = from.parameterPaths.at(name);
  }
  if (from.proceedRowCount)
    into.proceedRowCount = from.proceedRowCount;
  if (from.proceedTableCount)
    into.proceedTableCount = from.proceedTableCount;
}

}  // namespace xo::runner
