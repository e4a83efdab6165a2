// Tokens of Oracle SQL and PL/SQL text: names fold to upper case unless quoted, string
// literals have their doubled quotes undone, comments (-- and /* */) are dropped.
#include "syntax.h"

namespace ociw32::sql {
namespace {

// Compares ASCII ranges directly, so the locale has no say. A byte above 127 is no letter here
// and, outside quotes and comments, ends in error 911.
bool isNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isNameChar(unsigned char c) {
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#';
}
bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// On success `out` ends with one End token placed at the end of the text, which the parser needs
// as its stopper. On failure `out` keeps the tokens read before the error.
SqlError tokenize(std::string_view text, std::vector<Token>& out) {
  out.clear();
  // An error is reported with where it is in the text (the area's parse error offset).
  auto fail = [](int32_t code, size_t at) {
    SqlError e = makeError(code);
    e.offset = static_cast<int32_t>(at);
    return e;
  };
  // SQLite reads statement text up to a NUL: a NUL anywhere would cut the emitted text.
  if (text.find('\0') != std::string_view::npos)
    return fail(911, text.find('\0'));
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    // Tested before the symbol branch, which would otherwise give two "-" tokens. The newline is
    // left for the blank test above.
    if (c == '-' && i + 1 < n && text[i + 1] == '-') {
      while (i < n && text[i] != '\n')
        ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos)
        return fail(1756, i);
      i = end + 2;
      continue;
    }
    Token t;
    t.begin = i;
    if (isNameStart(c)) {
      size_t s = i;
      while (i < n && isNameChar(static_cast<unsigned char>(text[i])))
        ++i;
      t.kind = TokenKind::Word;
      // The whole run is measured after the scan, so a name of 31 bytes is refused rather than
      // split in two.
      if (i - s > 30)
        return fail(972, t.begin);
      t.text.assign(text.substr(s, i - s));
      for (char& ch : t.text)
        if (ch >= 'a' && ch <= 'z')
          ch = static_cast<char>(ch - 32);
    } else if (c == '"') {
      size_t end = text.find('"', i + 1);
      if (end == std::string_view::npos)
        return fail(1740, t.begin);
      t.kind = TokenKind::QuotedWord;
      t.text.assign(text.substr(i + 1, end - i - 1));
      if (t.text.empty())
        return fail(1741, t.begin);
      if (t.text.size() > 30)
        return fail(972, t.begin);
      i = end + 1;
    } else if (c == '\'') {
      t.kind = TokenKind::String;
      ++i;
      bool closed = false;
      while (i < n) {
        if (text[i] == '\'') {
          // A doubled quote is taken as a pair, so its second half cannot close the literal:
          // 'it''s' gives it's. A bare '' opens and closes at once and gives an empty String
          // token.
          if (i + 1 < n && text[i + 1] == '\'') {
            t.text += '\'';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        t.text += text[i++];
      }
      if (!closed)
        return fail(1756, t.begin);
    } else if (isDigit(c) ||
               (c == '.' && i + 1 < n && isDigit(static_cast<unsigned char>(text[i + 1])))) {
      size_t s = i;
      while (i < n && isDigit(static_cast<unsigned char>(text[i])))
        ++i;
      // A point followed by another point is left alone, so 1..10 reads as 1, two "." symbols and
      // 10, while "1." keeps its point.
      if (i < n && text[i] == '.' && !(i + 1 < n && text[i + 1] == '.')) {
        ++i;
        while (i < n && isDigit(static_cast<unsigned char>(text[i])))
          ++i;
      }
      if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        // The exponent is taken if a digit follows it: 1e5 is one number, but 12em gives the
        // number 12 and the word EM.
        size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-'))
          ++j;
        if (j < n && isDigit(static_cast<unsigned char>(text[j]))) {
          i = j;
          while (i < n && isDigit(static_cast<unsigned char>(text[i])))
            ++i;
        }
      }
      t.kind = TokenKind::Number;
      t.text.assign(text.substr(s, i - s));
    } else if (c == ':' && i + 1 < n &&
               (isNameChar(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '"')) {
      ++i;
      t.kind = TokenKind::Placeholder;
      if (text[i] == '"') {
        size_t end = text.find('"', i + 1);
        if (end == std::string_view::npos)
          return fail(1756, t.begin);
        t.text.assign(text.substr(i + 1, end - i - 1));
        i = end + 1;
      } else {
        size_t s = i;
        while (i < n && isNameChar(static_cast<unsigned char>(text[i])))
          ++i;
        t.text.assign(text.substr(s, i - s));
        for (char& ch : t.text)
          if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 32);
      }
    } else {
      static constexpr std::string_view kTwo[] = {"||", "!=", "^=", "<>", "<=", ">=", ":=", "=>"};
      t.kind = TokenKind::Symbol;
      // Two-character symbols go first, or "<=" would split into "<" and "=". At the last
      // character `two` is one byte long and matches none of them.
      std::string_view two = text.substr(i, 2);
      bool matched = false;
      for (std::string_view s : kTwo) {
        if (two == s) {
          t.text.assign(s);
          i += 2;
          matched = true;
          break;
        }
      }
      if (!matched) {
        static constexpr std::string_view kOne = "(),.;+-*/=<>@%";
        if (kOne.find(static_cast<char>(c)) == std::string_view::npos)
          return fail(911, t.begin);
        t.text.assign(1, static_cast<char>(c));
        ++i;
      }
    }
    // `end` is exclusive, so begin and end cut the token as written, quotes included, out of the
    // text. The parser copies source text by these offsets.
    t.end = i;
    out.push_back(std::move(t));
  }
  Token end;
  end.kind = TokenKind::End;
  end.begin = end.end = n;
  out.push_back(end);
  return {};
}

}  // namespace ociw32::sql
