// Reads a resource script: a small preprocessor (#include, object-like #define, the #if family,
// #pragma code_page), a tokenizer with the resource compiler's string escapes, and a parser for
// the statements our scripts use (STRINGTABLE, DIALOG, DIALOGEX, BITMAP, VERSIONINFO, LANGUAGE).
// Control defaults and style arithmetic follow windres, so a script compiles to the same bytes
// with either tool.
#include "rc_script.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace rcc {
namespace {

// Style values the parser needs itself; everything a script names comes from its headers.
constexpr uint32_t WsChild = 0x40000000u;
constexpr uint32_t WsVisible = 0x10000000u;
constexpr uint32_t WsPopup = 0x80000000u;
constexpr uint32_t WsBorder = 0x00800000u;
constexpr uint32_t WsSysMenu = 0x00080000u;
constexpr uint32_t WsCaption = 0x00C00000u;
constexpr uint32_t WsTabStop = 0x00010000u;
constexpr uint32_t WsGroup = 0x00020000u;
// This is the bit dialogBytes tests before it writes the font fields, so a FONT statement has to
// set it.
constexpr uint32_t DsSetFont = 0x40u;

enum class Kind { Ident, Number, String, Punct, End };

// Which fields count depends on kind: str for strings, number and isLong for numbers, text for
// identifiers and punctuation. File and line travel with each token so that the parser can report
// errors after all files have been joined into one list.
struct Token {
  Kind kind = Kind::End;
  std::string text;  // identifier, punctuation, or the number as written
  uint64_t number = 0;
  // Matters just for numbers in a VERSIONINFO VALUE, where it makes the number take two words
  // instead of one.
  bool isLong = false;  // number written with an L suffix
  std::u16string str;   // decoded string literal
  std::string file;
  int line = 0;
};

// The body is kept as raw text and tokenized anew at each use. Function-like macros are recorded
// so that #ifdef and defined() can see them, but using one in script text is an error.
struct Macro {
  bool functionLike = false;
  std::string body;
};

// Thrown by Reader::fail from any depth of reading or parsing, and turned into the error text by
// readScript.
struct Failure {
  std::string message;
};

// Decides whether a file's ordinary lines are tokenized; for a header just its directives count.
// The case of the extension does not matter.
bool isHeaderFile(const std::string& path) {
  auto dot = path.rfind('.');
  if (dot == std::string::npos)
    return false;
  std::string ext = path.substr(dot + 1);
  for (auto& c : ext)
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return ext == "h" || ext == "hh" || ext == "hpp" || ext == "hxx";
}

// A path without a slash gives ".". A file in the root directory gives an empty string, which
// still works because callers append "/" and the name.
std::string dirOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Tests by opening the file for reading, so one that cannot be opened counts as absent and the
// search moves on.
bool fileExists(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return static_cast<bool>(in);
}

std::string upper(std::string s) {
  for (auto& c : s)
    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

bool sameIgnoreCase(const std::string& a, const char* b) {
  return upper(a) == upper(b);
}

// Decodes UTF-8; malformed bytes are taken as code page 1252 characters.
std::u16string fromUtf8(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0;
    size_t n = 0;
    // The lead byte sets the sequence length n and supplies the top bits. For a stray continuation
    // byte, or one from 0xF8 up, n stays 0 and the fallback below handles it.
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      n = 4;
    }
    bool ok = n > 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80)
        ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      // Just one byte is consumed here, so decoding resumes at the very next byte and a valid
      // character after a bad one is kept.
      out += fromCp1252(std::string(1, s[i]));
      ++i;
      continue;
    }
    // Characters beyond 16 bits become a surrogate pair: for U+1F600 the rest is 0xF600, which
    // gives 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += n;
  }
  return out;
}

// Turns a script and its includes into one token list. Macros and tokens are shared by all files
// read, so a header's #define holds for the lines after its #include. The options and the script
// are held by reference and must outlive the reader.
class Reader {
 public:
  Reader(const ReadOptions& options, Script& script) : options_(options), script_(script) {
    macros_["RC_INVOKED"] = {false, "1"};
    // Caller defines come after RC_INVOKED and can replace it. A define without a value counts as
    // 1.
    for (auto& [name, value] : options.defines)
      macros_[name] = {false, value.empty() ? "1" : value};
  }

  void readFile(const std::string& path, int depth) {
    // The script itself has depth 0, so 32 nested levels pass and the next fails. This ends the
    // recursion of a file that includes itself without a guard.
    if (depth > 32)
      fail(path, 0, "includes nested too deeply");
    std::ifstream in(path, std::ios::binary);
    if (!in)
      fail(path, 0, "cannot open file");
    script_.dependencies.push_back(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    // Comments go before the text is split into lines, since a block comment can span several.
    // Their line breaks are kept so that line numbers stay right.
    std::string text = stripComments(buffer.str());
    bool header = isHeaderFile(path);
    int codePage = 1252;

    // Conditional stack: each entry says whether the current branch is active and whether
    // an earlier branch of the same #if was taken.
    struct Cond {
      bool active;
      bool taken;
      // Records whether the enclosing text was active, so that an #elif or #else inside a skipped
      // region cannot switch its branch on.
      bool parentActive;
    };
    std::vector<Cond> conds;
    // Looking at the innermost entry is enough, because each entry's active flag already includes
    // its parent's state.
    auto active = [&] { return conds.empty() || conds.back().active; };

    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(lines, line)) {
      ++lineNo;
      // Tokens and errors of a line joined from several by backslashes carry the number of its
      // first line.
      int startLine = lineNo;
      while (!line.empty() && line.back() == '\\') {
        line.pop_back();
        std::string next;
        if (!std::getline(lines, next))
          break;
        ++lineNo;
        line += next;
      }
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      size_t p = line.find_first_not_of(" \t");
      if (p != std::string::npos && line[p] == '#') {
        std::string rest = line.substr(p + 1);
        size_t q = rest.find_first_not_of(" \t");
        rest = q == std::string::npos ? "" : rest.substr(q);
        size_t e = 0;
        while (e < rest.size() && (isalnum(static_cast<unsigned char>(rest[e])) || rest[e] == '_'))
          ++e;
        std::string directive = rest.substr(0, e);
        std::string arg = rest.substr(e);
        size_t a = arg.find_first_not_of(" \t");
        arg = a == std::string::npos ? "" : arg.substr(a);
        while (!arg.empty() && (arg.back() == ' ' || arg.back() == '\t'))
          arg.pop_back();

        // Conditionals are handled before the active() test below, because those in skipped text
        // must still be counted to pair each #endif with its #if.
        if (directive == "if" || directive == "ifdef" || directive == "ifndef") {
          bool parent = active();
          bool value = false;
          // In skipped text the condition is not evaluated, so an expression this reader cannot
          // handle does no harm there.
          if (parent) {
            if (directive == "if")
              value = evalCondition(arg, path, startLine);
            else {
              std::string name = firstWord(arg);
              bool defined = macros_.count(name) > 0;
              value = directive == "ifdef" ? defined : !defined;
            }
          }
          conds.push_back({parent && value, value, parent});
        } else if (directive == "elif") {
          if (conds.empty())
            fail(path, startLine, "#elif without #if");
          Cond& c = conds.back();
          // The order of the tests matters: the expression is evaluated just when no earlier
          // branch was taken and the parent is active. After a true #if, a division by zero in the
          // #elif raises no error.
          bool value = !c.taken && c.parentActive && evalCondition(arg, path, startLine);
          c.active = value;
          c.taken = c.taken || value;
        } else if (directive == "else") {
          if (conds.empty())
            fail(path, startLine, "#else without #if");
          Cond& c = conds.back();
          c.active = c.parentActive && !c.taken;
          // Set even if this branch stays off, so that nothing after the #else can become active.
          c.taken = true;
        } else if (directive == "endif") {
          if (conds.empty())
            fail(path, startLine, "#endif without #if");
          conds.pop_back();
        } else if (!active()) {
          // The directives handled below this point have effects, so in a skipped branch they are
          // dropped, #include and #error among them.
          continue;
        } else if (directive == "define") {
          size_t n = 0;
          while (n < arg.size() && (isalnum(static_cast<unsigned char>(arg[n])) || arg[n] == '_'))
            ++n;
          if (n == 0)
            fail(path, startLine, "#define without a name");
          Macro m;
          // The parenthesis must follow the name directly: "#define A(x) x" is function-like,
          // while "#define A (1)" is an ordinary macro with the body "(1)".
          m.functionLike = n < arg.size() && arg[n] == '(';
          std::string body = arg.substr(n);
          if (m.functionLike) {
            auto close = body.find(')');
            body = close == std::string::npos ? "" : body.substr(close + 1);
          }
          size_t b = body.find_first_not_of(" \t");
          m.body = b == std::string::npos ? "" : body.substr(b);
          // A later definition replaces an earlier one without complaint.
          macros_[arg.substr(0, n)] = m;
        } else if (directive == "undef") {
          macros_.erase(firstWord(arg));
        } else if (directive == "include") {
          // The included file is read to its end before the next line here, so its tokens and
          // macros take effect at the place of the #include.
          readFile(resolveInclude(arg, path, startLine), depth + 1);
        } else if (directive == "pragma") {
          std::string compact;
          for (char c : arg)
            if (c != ' ' && c != '\t')
              compact += c;
          if (compact.rfind("code_page(", 0) == 0) {
            std::string num = compact.substr(10, compact.find(')') - 10);
            if (num == "65001")
              codePage = 65001;
            else if (num == "1252" || sameIgnoreCase(num, "DEFAULT"))
              codePage = 1252;
            else
              fail(path, startLine, "code page " + num + " is not supported (use 1252 or 65001)");
          }
        } else if (directive == "error") {
          fail(path, startLine, "#error " + arg);
        }
        // #line and unknown directives are ignored, as the resource compiler ignores them.
        continue;
      }
      // Headers add macros and further includes but no tokens, as their C declarations would mean
      // nothing to the resource parser.
      if (!active() || header)
        continue;
      tokenizeLine(line, path, startLine, codePage, tokens_, 0);
    }
    if (!conds.empty())
      fail(path, lineNo, "unterminated #if");
  }

  // Returned for writing, because Parser appends its end marker to this same list.
  std::vector<Token>& tokens() { return tokens_; }

  // Also called by Parser and by the static expression functions, so that all errors have the form
  // file:line: message. It does not return.
  [[noreturn]] static void fail(const std::string& file, int line, const std::string& message) {
    throw Failure{file + ":" + std::to_string(line) + ": " + message};
  }

 private:
  // Returns the leading identifier and ignores what follows it; the result is empty if the text
  // begins with another character.
  static std::string firstWord(const std::string& s) {
    size_t n = 0;
    while (n < s.size() && (isalnum(static_cast<unsigned char>(s[n])) || s[n] == '_'))
      ++n;
    return s.substr(0, n);
  }

  // Removes /* */ and // comments outside string literals, keeping line breaks.
  static std::string stripComments(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    bool inString = false;
    for (size_t i = 0; i < in.size(); ++i) {
      char c = in[i];
      if (inString) {
        out += c;
        if (c == '"') {
          // A doubled quote stands for one quote and does not end the literal, so both are copied
          // and the scan stays inside.
          if (i + 1 < in.size() && in[i + 1] == '"') {
            out += in[++i];
          } else
            inString = false;
        } else if (c == '\\' && i + 1 < in.size() && in[i + 1] != '\n') {
          // Copies the escaped character together with its backslash, so that \" is not taken for
          // the closing quote.
          out += in[++i];
        } else if (c == '\n') {
          // A literal left open ends with its line, so comments on later lines are still found.
          inString = false;
        }
        continue;
      }
      if (c == '"') {
        inString = true;
        out += c;
        continue;
      }
      if (c == '/' && i + 1 < in.size() && in[i + 1] == '/') {
        while (i < in.size() && in[i] != '\n')
          ++i;
        // The loop's own increment will step over the line break, so it is written here.
        if (i < in.size())
          out += '\n';
        continue;
      }
      if (c == '/' && i + 1 < in.size() && in[i + 1] == '*') {
        i += 2;
        while (i + 1 < in.size() && !(in[i] == '*' && in[i + 1] == '/')) {
          if (in[i] == '\n')
            out += '\n';
          ++i;
        }
        ++i;
        out += ' ';
        continue;
      }
      out += c;
    }
    return out;
  }

  std::string resolveInclude(const std::string& arg, const std::string& from, int line) {
    if (arg.size() < 2)
      fail(from, line, "#include needs a file name");
    char open = arg[0];
    char close = open == '<' ? '>' : '"';
    auto end = arg.find(close, 1);
    if ((open != '<' && open != '"') || end == std::string::npos)
      fail(from, line, "bad #include");
    std::string name = arg.substr(1, end - 1);
    // A NUL would cut the name short where the file is opened: another file than the one named.
    if (name.empty() || name.find('\0') != std::string::npos)
      fail(from, line, "bad #include");
    std::vector<std::string> dirs;
    // The quoted form searches the including file's own directory first; the form in angle
    // brackets goes straight to the include directories. The first match wins.
    if (open == '"')
      dirs.push_back(dirOf(from));
    dirs.insert(dirs.end(), options_.includeDirs.begin(), options_.includeDirs.end());
    for (auto& d : dirs) {
      std::string candidate = d + "/" + name;
      if (fileExists(candidate))
        return candidate;
    }
    fail(from, line, "cannot find include file " + name);
  }

  bool evalCondition(const std::string& expr, const std::string& file, int line) {
    // Replace defined(X) / defined X by 1 or 0 before expanding macros.
    std::string s;
    // The names have to be looked up before expansion: with FOO defined as 5, defined(FOO) would
    // otherwise turn into defined(5).
    for (size_t i = 0; i < expr.size();) {
      if (expr.compare(i, 7, "defined") == 0 &&
          (i + 7 >= expr.size() ||
           !(isalnum(static_cast<unsigned char>(expr[i + 7])) || expr[i + 7] == '_'))) {
        size_t j = i + 7;
        while (j < expr.size() && (expr[j] == ' ' || expr[j] == '('))
          ++j;
        size_t k = j;
        while (k < expr.size() && (isalnum(static_cast<unsigned char>(expr[k])) || expr[k] == '_'))
          ++k;
        std::string name = expr.substr(j, k - j);
        while (k < expr.size() && (expr[k] == ' ' || expr[k] == ')'))
          ++k;
        s += macros_.count(name) ? " 1 " : " 0 ";
        i = k;
      } else {
        s += expr[i++];
      }
    }
    std::vector<Token> toks;
    // The tokens go into a local list, so the condition adds nothing to the script's token stream.
    tokenizeLine(s, file, line, 1252, toks, 0);
    // Names left after expansion count as 0, as in the C preprocessor.
    for (auto& t : toks) {
      if (t.kind == Kind::Ident) {
        t.kind = Kind::Number;
        t.number = 0;
      }
    }
    // evalExpression reads t[pos] without a bounds check and relies on this marker to stop it.
    Token end;
    end.kind = Kind::End;
    end.file = file;
    end.line = line;
    toks.push_back(end);
    size_t pos = 0;
    int64_t v = evalExpression(toks, pos);
    return v != 0;
  }

 public:
  // C-like integer expression over tokens (no '|' style semantics; see parseStyle).
  static int64_t evalExpression(const std::vector<Token>& t, size_t& pos, int minPrec = 0) {
    // Precedence climbing. In 1 + 2 * 3 the left side is 1, then + (level 9) asks for a right side
    // of level 10 or more, which takes 2 * 3 = 6, giving 7. Passing prec + 1 also groups equal
    // levels from the left: 8 - 3 - 2 is 3.
    int64_t left = evalUnary(t, pos);
    for (;;) {
      const Token& op = t[pos];
      if (op.kind != Kind::Punct)
        break;
      int prec = precedence(op.text);
      // Level 0 marks punctuation that is no binary operator, such as a comma or a closing
      // parenthesis. It ends the expression and stays unread for the caller.
      if (prec == 0 || prec < minPrec)
        break;
      ++pos;
      int64_t right = evalExpression(t, pos, prec + 1);
      left = apply(op, left, right);
    }
    return left;
  }

  // A higher level binds tighter. parseStyle passes 4 as its lowest level in order to stop at '|'
  // (level 3), so the numbers cannot be changed here alone.
  static int precedence(const std::string& op) {
    if (op == "||")
      return 1;
    if (op == "&&")
      return 2;
    if (op == "|")
      return 3;
    if (op == "^")
      return 4;
    if (op == "&")
      return 5;
    if (op == "==" || op == "!=")
      return 6;
    if (op == "<" || op == ">" || op == "<=" || op == ">=")
      return 7;
    if (op == "<<" || op == ">>")
      return 8;
    if (op == "+" || op == "-")
      return 9;
    if (op == "*" || op == "/" || op == "%")
      return 10;
    return 0;
  }

  static int64_t apply(const Token& op, int64_t a, int64_t b) {
    const std::string& o = op.text;
    if (o == "||")
      return a || b;
    if (o == "&&")
      return a && b;
    if (o == "|")
      return a | b;
    if (o == "^")
      return a ^ b;
    if (o == "&")
      return a & b;
    if (o == "==")
      return a == b;
    if (o == "!=")
      return a != b;
    if (o == "<")
      return a < b;
    if (o == ">")
      return a > b;
    if (o == "<=")
      return a <= b;
    if (o == ">=")
      return a >= b;
    // The shift is done unsigned and the count is cut to 0 to 63, so a negative value or a large
    // count stays within what C++ defines.
    if (o == "<<")
      return static_cast<int64_t>(static_cast<uint64_t>(a) << (b & 63));
    if (o == ">>")
      return a >> (b & 63);
    if (o == "+")
      return a + b;
    if (o == "-")
      return a - b;
    if (o == "*")
      return a * b;
    // Just / and % are left at this point, so one test covers both.
    if (b == 0)
      fail(op.file, op.line, "division by zero");
    if (o == "/")
      return a / b;
    return a % b;
  }

  // Reads one operand with its prefix operators and leaves pos on the token after it. It calls
  // itself for the operand of a prefix, so -~1 works.
  static int64_t evalUnary(const std::vector<Token>& t, size_t& pos) {
    const Token& tok = t[pos];
    if (tok.kind == Kind::Punct) {
      if (tok.text == "-") {
        ++pos;
        return -evalUnary(t, pos);
      }
      if (tok.text == "+") {
        ++pos;
        return evalUnary(t, pos);
      }
      if (tok.text == "~") {
        ++pos;
        return ~evalUnary(t, pos);
      }
      if (tok.text == "!") {
        ++pos;
        return !evalUnary(t, pos);
      }
      if (tok.text == "(") {
        ++pos;
        // Parentheses start again at the lowest level, so (A | B) is one operand even inside a
        // style item, where a bare '|' would end it.
        int64_t v = evalExpression(t, pos);
        if (t[pos].kind != Kind::Punct || t[pos].text != ")")
          fail(t[pos].file, t[pos].line, "expected )");
        ++pos;
        return v;
      }
    }
    if (tok.kind == Kind::Number) {
      ++pos;
      return static_cast<int64_t>(tok.number);
    }
    // Macros are expanded by now, so this is a name without a definition. In #if such names were
    // already turned into 0 by evalCondition, so there they do not get here.
    if (tok.kind == Kind::Ident)
      fail(tok.file, tok.line, "unknown name " + tok.text + " in an expression");
    fail(tok.file, tok.line, "expected a number");
  }

 private:
  // The cast matters because isalpha and isalnum are undefined for negative values, which a signed
  // char gives for bytes from 0x80 up.
  static bool identStart(char c) { return isalpha(static_cast<unsigned char>(c)) || c == '_'; }
  static bool identChar(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  static std::u16string decodeBytes(const std::string& bytes, int codePage) {
    return codePage == 65001 ? fromUtf8(bytes) : fromCp1252(bytes);
  }

  // Decodes one string literal starting at s[i] == '"'; windres' escapes: \n \r \t \a \b \f
  // \v \\ \" \' \xHH \ooo, and "" for a quote. "%%" is not an escape and stays two characters.
  static std::u16string readString(const std::string& s, size_t& i, const std::string& file,
                                   int line, int codePage) {
    // On entry i is at the opening quote; on return it is just past the closing one.
    ++i;
    std::u16string out;
    std::string pending;  // raw source bytes, decoded in the file's code page
    // Raw bytes and numeric escapes are gathered and decoded together, so a multibyte character
    // may be spelled in escapes: in code page 65001, \xE2\x82\xAC becomes the single character
    // 0x20AC.
    auto flush = [&] {
      out += decodeBytes(pending, codePage);
      pending.clear();
    };
    for (;;) {
      if (i >= s.size())
        fail(file, line, "unterminated string");
      char c = s[i];
      if (c == '"') {
        if (i + 1 < s.size() && s[i + 1] == '"') {
          pending += '"';
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      if (c == '\\' && i + 1 < s.size()) {
        char e = s[i + 1];
        i += 2;
        char16_t v = 0;
        switch (e) {
          case 'n':
            v = u'\n';
            break;
          case 'r':
            v = u'\r';
            break;
          case 't':
            v = u'\t';
            break;
          case 'a':
            v = 7;
            break;
          case 'b':
            v = 8;
            break;
          case 'f':
            v = 12;
            break;
          case 'v':
            v = 11;
            break;
          case '\\':
            v = u'\\';
            break;
          case '"':
            v = u'"';
            break;
          case '\'':
            v = u'\'';
            break;
          case 'x':
          case 'X': {
            // Takes at most two digits, so \x414 is the byte 0x41 followed by the character 4.
            // With no digit the byte is 0.
            unsigned value = 0;
            int digits = 0;
            while (i < s.size() && digits < 2 && isxdigit(static_cast<unsigned char>(s[i]))) {
              value = value * 16 + static_cast<unsigned>(isdigit(static_cast<unsigned char>(s[i]))
                                                             ? s[i] - '0'
                                                             : (tolower(s[i]) - 'a' + 10));
              ++i;
              ++digits;
            }
            // Numeric escapes yield bytes, not characters, so they join pending; the continue
            // skips the flush that would split a multibyte sequence.
            pending += static_cast<char>(value);
            continue;
          }
          default:
            if (e >= '0' && e <= '7') {
              // Takes up to three octal digits: \101 goes 1, 8, 65, which is A. Values above 255
              // lose their high bits.
              unsigned value = static_cast<unsigned>(e - '0');
              int digits = 1;
              while (i < s.size() && digits < 3 && s[i] >= '0' && s[i] <= '7') {
                value = value * 8 + static_cast<unsigned>(s[i] - '0');
                ++i;
                ++digits;
              }
              pending += static_cast<char>(value & 0xFF);
              continue;
            }
            // An unknown escape keeps the backslash, as windres does.
            pending += '\\';
            pending += e;
            continue;
        }
        // The bytes before the escape must be decoded first, or the escaped character would land
        // ahead of them.
        flush();
        out += v;
        continue;
      }
      pending += c;
      ++i;
    }
    flush();
    return out;
  }

  // Appends the line's tokens to out. A macro's body is tokenized by a nested call with the file
  // and line of its use, so errors point to the script line and not to the #define.
  void tokenizeLine(const std::string& s, const std::string& file, int line, int codePage,
                    std::vector<Token>& out, int depth) {
    if (depth > 64)
      fail(file, line, "macro expansion nested too deeply");
    size_t i = 0;
    while (i < s.size()) {
      char c = s[i];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        ++i;
        continue;
      }
      Token t;
      t.file = file;
      t.line = line;
      // L"text" and "text" give the same token, because strings are stored as UTF-16 either way.
      if ((c == 'L' || c == 'l') && i + 1 < s.size() && s[i + 1] == '"')
        ++i, c = '"';
      if (c == '"') {
        t.kind = Kind::String;
        t.str = readString(s, i, file, line, codePage);
        out.push_back(std::move(t));
        continue;
      }
      if (isdigit(static_cast<unsigned char>(c))) {
        size_t j = i;
        uint64_t v = 0;
        if (c == '0' && j + 1 < s.size() && (s[j + 1] == 'x' || s[j + 1] == 'X')) {
          j += 2;
          while (j < s.size() && isxdigit(static_cast<unsigned char>(s[j]))) {
            char d = s[j++];
            v = v * 16 + static_cast<uint64_t>(isdigit(static_cast<unsigned char>(d))
                                                   ? d - '0'
                                                   : tolower(d) - 'a' + 10);
          }
        } else {
          // A leading zero does not switch to octal here: 010 is ten.
          while (j < s.size() && isdigit(static_cast<unsigned char>(s[j])))
            v = v * 10 + static_cast<uint64_t>(s[j++] - '0');
        }
        // Suffix letters are accepted in any order and number. U has no effect, while L is
        // remembered for VERSIONINFO values.
        while (j < s.size() && (s[j] == 'L' || s[j] == 'l' || s[j] == 'U' || s[j] == 'u')) {
          if (s[j] == 'L' || s[j] == 'l')
            t.isLong = true;
          ++j;
        }
        // Without this test, 12ab would quietly split into a number and a name.
        if (j < s.size() && identChar(s[j]))
          fail(file, line, "bad number " + s.substr(i, j - i + 1));
        t.kind = Kind::Number;
        t.number = v;
        t.text = s.substr(i, j - i);
        i = j;
        out.push_back(std::move(t));
        continue;
      }
      if (identStart(c)) {
        size_t j = i;
        while (j < s.size() && identChar(s[j]))
          ++j;
        std::string name = s.substr(i, j - i);
        i = j;
        auto m = macros_.find(name);
        // A name met inside its own expansion stays a plain identifier, as in C, so "#define A A"
        // does not loop.
        if (m != macros_.end() && !expanding_.count(name)) {
          // Reported at the use and not at the #define, so headers may hold such macros as long as
          // the script leaves them alone.
          if (m->second.functionLike)
            fail(file, line, "function-like macro " + name + " is not supported here");
          expanding_.insert(name);
          tokenizeLine(m->second.body, file, line, codePage, out, depth + 1);
          // Taken out again so that a second use later on the same line is expanded too.
          expanding_.erase(name);
          continue;
        }
        t.kind = Kind::Ident;
        t.text = name;
        out.push_back(std::move(t));
        continue;
      }
      static const char* twoChar[] = {"<<", ">>", "&&", "||", "==", "!=", "<=", ">="};
      t.kind = Kind::Punct;
      t.text = std::string(1, c);
      // Two-character operators are tried first, or << would become two separate < tokens.
      for (const char* op : twoChar) {
        if (s.compare(i, 2, op) == 0) {
          t.text = op;
          break;
        }
      }
      i += t.text.size();
      if (std::string("{}(),|&^~!+-*/%<>=").find(c) == std::string::npos) {
        fail(file, line, std::string("unexpected character '") + c + "'");
      }
      out.push_back(std::move(t));
    }
  }

  const ReadOptions& options_;
  Script& script_;
  std::map<std::string, Macro> macros_;
  // Names of the macros whose bodies are being tokenized right now; empty between lines.
  std::set<std::string> expanding_;
  std::vector<Token> tokens_;
};

// Parses the token stream into resources.
class Parser {
 public:
  // Adds an end marker to the reader's own list, so the list is never empty and peek and next have
  // a place to stop. The marker takes the last token's line, which is where an error such as a
  // missing END is reported.
  Parser(std::vector<Token>& tokens, Script& script, const std::string& scriptPath,
         const ReadOptions& options)
      : t_(tokens), script_(script), scriptDir_(dirOf(scriptPath)), options_(options) {
    Token end;
    end.kind = Kind::End;
    end.file = scriptPath;
    end.line = tokens.empty() ? 0 : tokens.back().line;
    t_.push_back(end);
  }

  // A LANGUAGE statement at this level sets the default for the resources after it. STRINGTABLE
  // starts with its keyword, while the other resources begin with a name or number and then the
  // type.
  void parse() {
    while (peek().kind != Kind::End) {
      if (isWord("LANGUAGE")) {
        next();
        language_ = parseLanguage();
      } else if (isWord("STRINGTABLE")) {
        next();
        parseStringTable();
      } else {
        ResName name = parseName();
        if (peek().kind != Kind::Ident)
          failAt(peek(), "expected a resource type after the name");
        std::string type = upper(next().text);
        if (type == "DIALOG" || type == "DIALOGEX")
          parseDialog(name, type == "DIALOGEX");
        else if (type == "BITMAP")
          parseBitmap(name);
        else if (type == "VERSIONINFO")
          parseVersion(name);
        else
          failAt(t_[pos_ - 1], "resource type " + type + " is not supported by rcc");
      }
    }
  }

 private:
  // Looking past the end gives the end marker, so callers need no bounds check.
  const Token& peek(size_t ahead = 0) const { return t_[std::min(pos_ + ahead, t_.size() - 1)]; }
  const Token& next() {
    const Token& t = t_[pos_];
    // The end marker is not consumed, so pos_ cannot run off the list.
    if (t.kind != Kind::End)
      ++pos_;
    return t;
  }
  bool isWord(const char* w, size_t ahead = 0) const {
    const Token& t = peek(ahead);
    return t.kind == Kind::Ident && sameIgnoreCase(t.text, w);
  }
  bool isPunct(const char* p) const { return peek().kind == Kind::Punct && peek().text == p; }
  [[noreturn]] void failAt(const Token& t, const std::string& message) const {
    Reader::fail(t.file, t.line, message);
  }
  void optionalComma() {
    if (isPunct(","))
      next();
  }
  // Where something is missing: at the end of the line that should have held it.
  const Token& missingAt() const {
    if (pos_ > 0 && t_[pos_ - 1].line != peek().line)
      return t_[pos_ - 1];
    return peek();
  }
  void expectComma() {
    if (!isPunct(","))
      failAt(missingAt(), "expected ,");
    next();
  }
  // The words and the braces are interchangeable, so a body opened with { may be closed with END.
  bool isBegin() const { return isWord("BEGIN") || isPunct("{"); }
  bool isEnd() const { return isWord("END") || isPunct("}"); }
  void expectBegin() {
    if (!isBegin())
      failAt(peek(), "expected BEGIN");
    next();
  }
  void expectEnd() {
    if (!isEnd())
      failAt(peek(), "expected END");
    next();
  }

  bool startsNumber() const {
    const Token& t = peek();
    return t.kind == Kind::Number || (t.kind == Kind::Punct && (t.text == "(" || t.text == "-" ||
                                                                t.text == "~" || t.text == "+"));
  }

  int64_t number() {
    if (peek().kind == Kind::End)
      failAt(peek(), "expected a number");
    // Takes the longest expression it can: with no comma between them, 10 -5 reads as the single
    // number 5.
    return Reader::evalExpression(t_, pos_);
  }

  // A style expression: items joined by '|', each optionally preceded by NOT, which clears
  // its bits from what the statement's defaults and the items before it set.
  uint32_t parseStyle(uint32_t base) {
    uint32_t style = base;
    for (;;) {
      bool clear = false;
      if (isWord("NOT")) {
        next();
        clear = true;
      }
      // Level 4 leaves '|' to this loop, so NOT covers one item. From the base 0x50000000, NOT
      // WS_VISIBLE | WS_TABSTOP first gives 0x40000000 and then 0x40010000.
      uint32_t v = static_cast<uint32_t>(Reader::evalExpression(t_, pos_, 4));
      style = clear ? (style & ~v) : (style | v);
      if (!isPunct("|"))
        break;
      next();
    }
    return style;
  }

  std::u16string text() {
    if (peek().kind != Kind::String)
      failAt(peek(), "expected a string");
    std::u16string s = next().str;
    while (peek().kind == Kind::String)
      s += next().str;  // adjacent literals concatenate
    return s;
  }

  ResName parseName() {
    ResName n;
    const Token& t = peek();
    if (t.kind == Kind::Ident || t.kind == Kind::String) {
      n.isId = false;
      // Names are stored in upper case whether quoted or not, so sameName can compare them
      // directly. An identifier that a header defines as a number arrives here as that number
      // instead.
      n.name = t.kind == Kind::Ident ? upper(t.text) : upper(toCp1252(t.str));
      next();
    } else if (startsNumber()) {
      n.id = static_cast<uint16_t>(number());
    } else {
      failAt(t, "expected a resource name");
    }
    return n;
  }

  uint16_t parseLanguage() {
    uint16_t primary = static_cast<uint16_t>(number());
    expectComma();
    uint16_t sub = static_cast<uint16_t>(number());
    // The sublanguage sits above the ten bits of the primary language: 9 and 1 give 0x0409, the
    // value language_ starts with.
    return static_cast<uint16_t>((sub << 10) | primary);
  }

  void skipMemoryFlags() {
    // These words are accepted and dropped; buildRawResources sets the memory flags itself. Passes
    // repeat until one finds nothing, so the words may come in any order.
    static const char* flags[] = {"MOVEABLE",   "FIXED",       "PURE",   "IMPURE",   "PRELOAD",
                                  "LOADONCALL", "DISCARDABLE", "SHARED", "NONSHARED"};
    for (;;) {
      bool found = false;
      for (const char* f : flags) {
        if (isWord(f)) {
          next();
          found = true;
        }
      }
      if (!found)
        return;
    }
  }

  // LANGUAGE, CHARACTERISTICS and VERSION may precede a resource's body.
  bool commonOption(uint16_t& language) {
    // Returns false without consuming anything if no such option is next, so callers can loop on
    // it. LANGUAGE changes the caller's variable and not the default in language_.
    if (isWord("LANGUAGE")) {
      next();
      language = parseLanguage();
      return true;
    }
    if (isWord("CHARACTERISTICS") || isWord("VERSION")) {
      next();
      // The value is parsed to move past it and then discarded.
      number();
      return true;
    }
    return false;
  }

  void parseStringTable() {
    skipMemoryFlags();
    // A copy, so that a LANGUAGE inside this table ends with the table.
    uint16_t language = language_;
    while (commonOption(language)) {
    }
    expectBegin();
    while (!isEnd()) {
      if (peek().kind == Kind::End)
        failAt(peek(), "STRINGTABLE without END");
      // Kept so that the errors below name the line of the id, even if the string continues on
      // later lines.
      const Token& at = peek();
      uint16_t id = static_cast<uint16_t>(number());
      optionalComma();
      std::u16string s = text();
      // A string block stores the length in 16 bits, so 65535 is the longest string it can hold.
      if (s.size() > 0xFFFF)
        failAt(at, "string " + std::to_string(id) + " is longer than 65535 characters");
      // Checks all tables read so far. Two strings with the same id and language would share one
      // slot in buildRawResources, and just the later one would be written.
      for (auto& e : script_.strings) {
        if (e.id == id && e.language == language)
          failAt(at, "string " + std::to_string(id) + " defined twice");
      }
      script_.strings.push_back({id, language, std::move(s)});
    }
    next();
  }

  void parseDialog(const ResName& name, bool isEx) {
    Dialog d;
    d.name = name;
    d.isEx = isEx;
    d.language = language_;
    skipMemoryFlags();
    d.x = static_cast<int16_t>(number());
    expectComma();
    d.y = static_cast<int16_t>(number());
    expectComma();
    d.cx = static_cast<int16_t>(number());
    expectComma();
    d.cy = static_cast<int16_t>(number());
    // The help id belongs to the extended form; in a plain DIALOG a fifth number fails as an
    // unsupported option.
    if (isEx && isPunct(",")) {
      next();
      d.helpId = static_cast<uint32_t>(number());
    }
    // windres: the default style applies until a STYLE statement replaces it; CAPTION and
    // FONT add their bits both to the style in force and to the one STYLE starts from.
    d.style = WsPopup | WsBorder | WsSysMenu;
    // With CAPTION and STYLE WS_POPUP, the order makes no difference: CAPTION first leaves
    // 0x00C00000 for STYLE to start from, CAPTION second adds it afterwards, and both give
    // 0x80C00000. Without STYLE, the default 0x80880000 plus the caption gives 0x80C80000.
    uint32_t styleBase = 0;
    while (!isBegin()) {
      if (peek().kind == Kind::End)
        failAt(peek(), "dialog without BEGIN");
      if (commonOption(d.language))
        continue;
      const Token& opt = next();
      std::string word = opt.kind == Kind::Ident ? upper(opt.text) : "";
      if (word == "CAPTION") {
        d.hasCaption = true;
        d.caption = text();
        d.style |= WsCaption;
        styleBase |= WsCaption;
      } else if (word == "FONT") {
        d.hasFont = true;
        d.fontSize = static_cast<uint16_t>(number());
        expectComma();
        d.fontName = text();
        // Weight, italic and charset are nested because each may appear just after the one before
        // it. A plain DIALOG accepts them too, but dialogBytes writes them for the extended form
        // alone.
        if (isPunct(",")) {
          next();
          d.fontWeight = static_cast<uint16_t>(number());
          if (isPunct(",")) {
            next();
            d.fontItalic = static_cast<uint8_t>(number());
            if (isPunct(",")) {
              next();
              d.fontCharset = static_cast<uint8_t>(number());
            }
          }
        }
        d.style |= DsSetFont;
        styleBase |= DsSetFont;
      } else if (word == "STYLE") {
        // Replaces the style in force, including that of an earlier STYLE. Since it starts from
        // styleBase, NOT can also clear bits that CAPTION or FONT put there.
        d.style = parseStyle(styleBase);
      } else if (word == "EXSTYLE") {
        d.exStyle = parseStyle(0);
      } else {
        failAt(opt,
               "dialog option " + (word.empty() ? opt.text : word) + " is not supported by rcc");
      }
    }
    next();
    while (!isEnd()) {
      if (peek().kind == Kind::End)
        failAt(peek(), "dialog without END");
      d.controls.push_back(parseControl(isEx));
    }
    next();
    // Done last, because a LANGUAGE option may have changed the dialog's language. The error is
    // reported at the closing END.
    for (auto& other : script_.dialogs) {
      if (sameName(other.name, d.name) && other.language == d.language)
        failAt(t_[pos_ - 1], "dialog defined twice");
    }
    script_.dialogs.push_back(std::move(d));
  }

  // A numeric id and a name do not match each other, even if the name consists of digits.
  static bool sameName(const ResName& a, const ResName& b) {
    return a.isId == b.isId && (a.isId ? a.id == b.id : a.name == b.name);
  }

  // Describes a short control statement: whether a text comes first, the class atom, and the style
  // added to child and visible.
  struct ControlKind {
    const char* keyword;
    bool hasText;
    uint16_t atom;
    uint32_t defaultStyle;
  };

  // Handles two layouts. CONTROL has text, id, class, style and rectangle; the short statements
  // have an optional text, id and rectangle, with the style after them. In both, the extended
  // style may follow, and in DIALOGEX a help id after that.
  Control parseControl(bool isEx) {
    static const ControlKind kinds[] = {
        {"LTEXT", true, 0x82, 0x0000 | WsGroup},
        {"RTEXT", true, 0x82, 0x0002 | WsGroup},
        {"CTEXT", true, 0x82, 0x0001 | WsGroup},
        {"PUSHBUTTON", true, 0x80, 0x0000 | WsTabStop},
        {"DEFPUSHBUTTON", true, 0x80, 0x0001 | WsTabStop},
        {"CHECKBOX", true, 0x80, 0x0002 | WsTabStop},
        {"AUTOCHECKBOX", true, 0x80, 0x0003 | WsTabStop},
        {"RADIOBUTTON", true, 0x80, 0x0004 | WsTabStop},
        {"AUTORADIOBUTTON", true, 0x80, 0x0009 | WsTabStop},
        {"STATE3", true, 0x80, 0x0005 | WsTabStop},
        {"AUTO3STATE", true, 0x80, 0x0006 | WsTabStop},
        {"GROUPBOX", true, 0x80, 0x0007},
        {"EDITTEXT", false, 0x81, 0x0000 | WsBorder | WsTabStop},
        {"LISTBOX", false, 0x83, 0x0001 | WsBorder},
        {"COMBOBOX", false, 0x85, 0},
        {"SCROLLBAR", false, 0x84, 0},
    };
    const Token& kw = next();
    if (kw.kind != Kind::Ident)
      failAt(kw, "expected a control statement");
    std::string word = upper(kw.text);
    Control c;
    if (word == "CONTROL") {
      // CONTROL may leave its text out; the id then comes first and the text is empty.
      c.text = peek().kind == Kind::String ? text() : std::u16string();
      optionalComma();
      c.id = static_cast<int32_t>(number());
      expectComma();
      parseClass(c);
      expectComma();
      // Child and visible are the starting point, so a script has to write NOT WS_VISIBLE to get a
      // hidden control.
      c.style = parseStyle(WsChild | WsVisible);
      expectComma();
      readRect(c);
      if (isPunct(",")) {
        next();
        c.exStyle = parseStyle(0);
        if (isEx && isPunct(",")) {
          next();
          c.helpId = static_cast<uint32_t>(number());
        }
      }
    } else {
      const ControlKind* kind = nullptr;
      for (auto& k : kinds) {
        if (word == k.keyword)
          kind = &k;
      }
      if (!kind)
        failAt(kw, "control " + word + " is not supported by rcc");
      if (kind->hasText) {
        c.text = text();
        optionalComma();
      }
      c.id = static_cast<int32_t>(number());
      expectComma();
      readRect(c);
      c.classAtom = kind->atom;
      c.className = atomName(kind->atom);
      // For DEFPUSHBUTTON this gives 0x40000000 | 0x10000000 | 0x00010001 = 0x50010001.
      c.style = WsChild | WsVisible | kind->defaultStyle;
      if (isPunct(",")) {
        next();
        // A given style is added to the defaults and does not replace them: an EDITTEXT starts at
        // 0x50810000, and NOT WS_BORDER leaves 0x50010000.
        c.style = parseStyle(c.style);
        if (isPunct(",")) {
          next();
          c.exStyle = parseStyle(0);
          if (isEx && isPunct(",")) {
            next();
            c.helpId = static_cast<uint32_t>(number());
          }
        }
      }
    }
    // The plain template has 16 bits for the id, so -1 becomes 65535 here; in DIALOGEX it stays -1
    // and is written as 0xFFFFFFFF.
    if (!isEx)
      c.id &= 0xFFFF;
    return c;
  }

  // Gives an empty string for an unknown atom, which parseClass uses to reject the number. Its
  // entries must match the atom table there.
  static std::string atomName(uint16_t atom) {
    switch (atom) {
      case 0x80:
        return "BUTTON";
      case 0x81:
        return "EDIT";
      case 0x82:
        return "STATIC";
      case 0x83:
        return "LISTBOX";
      case 0x84:
        return "SCROLLBAR";
      case 0x85:
        return "COMBOBOX";
    }
    return "";
  }

  void parseClass(Control& c) {
    // Three spellings are accepted: a quoted name, one of the six class words, or a number. The
    // words and the number set classAtom, while a quoted "BUTTON" does not and so goes into the
    // template as a name.
    const Token& t = next();
    if (t.kind == Kind::String) {
      // windres keeps a quoted class as a name, in upper case.
      c.className = upper(toCp1252(t.str));
      return;
    }
    if (t.kind == Kind::Ident) {
      std::string w = upper(t.text);
      static const std::pair<const char*, uint16_t> atoms[] = {
          {"BUTTON", 0x80},  {"EDIT", 0x81},      {"STATIC", 0x82},
          {"LISTBOX", 0x83}, {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85}};
      for (auto& [name, atom] : atoms) {
        if (w == name) {
          c.classAtom = atom;
          c.className = name;
          return;
        }
      }
      failAt(t, "unknown control class " + t.text);
    }
    // Takes a single number token, not an expression.
    if (t.kind == Kind::Number) {
      c.classAtom = static_cast<uint16_t>(t.number);
      c.className = atomName(c.classAtom);
      if (c.className.empty())
        failAt(t, "unknown control class number");
      return;
    }
    failAt(t, "expected a control class");
  }

  // The order x, y, width, height is that of the script. Values are cut to signed 16 bits, so
  // negative positions work.
  void readRect(Control& c) {
    c.x = static_cast<int16_t>(number());
    expectComma();
    c.y = static_cast<int16_t>(number());
    expectComma();
    c.cx = static_cast<int16_t>(number());
    expectComma();
    c.cy = static_cast<int16_t>(number());
  }

  std::string findFile(const std::string& name, const Token& at) {
    if (!name.empty() && name[0] == '/') {
      if (fileExists(name))
        return name;
    } else {
      // A relative name is looked up beside the main script first, even if the statement stands in
      // an included file, and then in the include directories in order.
      std::vector<std::string> dirs{scriptDir_};
      dirs.insert(dirs.end(), options_.includeDirs.begin(), options_.includeDirs.end());
      for (auto& d : dirs) {
        if (fileExists(d + "/" + name))
          return d + "/" + name;
      }
    }
    failAt(at, "cannot find file " + name);
  }

  void parseBitmap(const ResName& name) {
    skipMemoryFlags();
    const Token& at = peek();
    std::string file = toCp1252(text());
    // Converted before the search, so a Windows path works here and one with a leading backslash
    // counts as absolute.
    for (auto& c : file) {
      if (c == '\\')
        c = '/';
    }
    std::string path = findFile(file, at);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // Asks for the 14-byte file header and at least 12 bytes more, the size of the smallest bitmap
    // info header. The size is tested first, so the two signature bytes can be read.
    if (bytes.size() < 14 + 12 || bytes[0] != 'B' || bytes[1] != 'M')
      failAt(at, file + " is not a bitmap file");
    script_.dependencies.push_back(path);
    Bitmap b;
    b.name = name;
    b.language = language_;
    // A bitmap resource begins with the info header, so the 14 bytes of file header are left out.
    b.data.assign(bytes.begin() + 14, bytes.end());
    script_.bitmaps.push_back(std::move(b));
  }

  // Fewer than four numbers are allowed: after 1,2 the function returns and the last two entries
  // keep the values they had.
  void readVersionNumbers(uint16_t (&out)[4]) {
    for (int i = 0; i < 4; ++i) {
      out[i] = static_cast<uint16_t>(number());
      if (i < 3) {
        if (!isPunct(","))
          return;
        next();
      }
    }
  }

  // The caller has already consumed the word BLOCK. Nested blocks are read by the same function,
  // to any depth.
  VersionBlock parseVersionBlock() {
    VersionBlock b;
    b.key = text();
    expectBegin();
    while (!isEnd()) {
      if (peek().kind == Kind::End)
        failAt(peek(), "BLOCK without END");
      if (isWord("BLOCK")) {
        next();
        b.blocks.push_back(parseVersionBlock());
      } else if (isWord("VALUE")) {
        next();
        VersionValue v;
        v.key = text();
        while (isPunct(",")) {
          next();
          if (peek().kind == Kind::String) {
            v.isText = true;
            // Strings separated by commas are joined just like adjacent ones, with nothing put
            // between them.
            v.text += text();
          } else {
            // Looks at the first token of the expression. With an L suffix, 0x10002L adds the
            // words 0x0002 and 0x0001, low half first; without it, the low 16 bits alone are kept.
            bool isLong = peek().kind == Kind::Number && peek().isLong;
            uint32_t n = static_cast<uint32_t>(number());
            v.words.push_back(static_cast<uint16_t>(n & 0xFFFF));
            if (isLong)
              v.words.push_back(static_cast<uint16_t>(n >> 16));
          }
        }
        // A version node is either text or binary and has one type word for its whole value, so a
        // mixture cannot be written.
        if (v.isText && !v.words.empty())
          failAt(peek(), "VALUE mixes text and numbers");
        b.values.push_back(std::move(v));
      } else {
        failAt(peek(), "expected BLOCK or VALUE");
      }
    }
    next();
    return b;
  }

  void parseVersion(const ResName& name) {
    VersionInfo v;
    v.name = name;
    v.language = language_;
    // The fixed statements may come in any order before BEGIN; a repeated one overwrites the
    // earlier value.
    while (!isBegin()) {
      if (peek().kind == Kind::End)
        failAt(peek(), "VERSIONINFO without BEGIN");
      const Token& opt = next();
      std::string w = opt.kind == Kind::Ident ? upper(opt.text) : "";
      if (w == "FILEVERSION")
        readVersionNumbers(v.fileVersion);
      else if (w == "PRODUCTVERSION")
        readVersionNumbers(v.productVersion);
      else if (w == "FILEFLAGSMASK")
        v.fileFlagsMask = static_cast<uint32_t>(number());
      else if (w == "FILEFLAGS")
        v.fileFlags = static_cast<uint32_t>(number());
      else if (w == "FILEOS")
        v.fileOs = static_cast<uint32_t>(number());
      else if (w == "FILETYPE")
        v.fileType = static_cast<uint32_t>(number());
      else if (w == "FILESUBTYPE")
        v.fileSubtype = static_cast<uint32_t>(number());
      else
        failAt(opt, "unknown VERSIONINFO statement " + opt.text);
    }
    next();
    while (!isEnd()) {
      if (peek().kind == Kind::End)
        failAt(peek(), "VERSIONINFO without END");
      if (!isWord("BLOCK"))
        failAt(peek(), "expected BLOCK");
      next();
      v.blocks.push_back(parseVersionBlock());
    }
    next();
    script_.versions.push_back(std::move(v));
  }

  // The reader's own list, held by reference, so the Reader must live as long as the Parser.
  std::vector<Token>& t_;
  // Index of the next unread token; it goes no further than the end marker.
  size_t pos_ = 0;
  Script& script_;
  std::string scriptDir_;
  const ReadOptions& options_;
  uint16_t language_ = 0x409;
};

}  // namespace

// Reads everything first and parses afterwards. On failure it returns false with the message in
// error, and script may already hold the dependencies and resources gathered before that point.
bool readScript(const std::string& path, const ReadOptions& options, Script& script,
                std::string& error) {
  try {
    Reader reader(options, script);
    reader.readFile(path, 0);
    Parser parser(reader.tokens(), script, path, options);
    parser.parse();
    // Orders the strings by id across all tables; the stable sort keeps script order for an id
    // that exists in several languages.
    std::stable_sort(script.strings.begin(), script.strings.end(),
                     [](const StringEntry& a, const StringEntry& b) { return a.id < b.id; });
    return true;
  } catch (const Failure& f) {
    error = f.message;
    return false;
  }
}

}  // namespace rcc
