// ora7sql's script splitter on scripts made from the input's bytes as SQL*Plus would read them:
// SQL statements ended by ';' at the end of a line or by a line holding only '/', PL/SQL blocks
// ended by '/', with quoted texts, quoted names and comments holding ';' and '/' inside a
// line, divisions, lines of several statements' words, and between the statements blank
// lines, comment lines and the SQL*Plus commands REM[ARK], PROMPT, SET, COLUMN and SPOOL. The
// splitter gives back
// exactly the statements the script was made of, in order, each with its first line and its
// text (the terminating ';' and trailing blanks cut), and the PROMPT texts: no statement is
// lost, none joined to the next, none cut short.
//
// Input: bytes choosing the script's parts.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "script_runner.h"

namespace {

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  int pick(int n) { return at_ < size_ ? data_[at_++] % n : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Pieces of a statement's line. None ends a line with ';' or is a line of '/' alone, and a
// comment or quote opened in one always closes in it.
const char* const kWords[] = {
    "SELECT", "N",    "FROM",  "T",        "WHERE", "=",  "'a;b'", "'it''s'", "'/'",
    "\"Q;\"", "1",    "a / b", "/* c; */", "/*/*/", "(",  ")",     ",",       "'--'",
    "*",      "DUAL", "'\t'",  "x/2",      "IN",    "''", "'/*'",  "\"/\"",   "-1",
};
constexpr int kWordCount = sizeof kWords / sizeof kWords[0];

const char* const kBetween[] = {"",
                                "   ",
                                "-- a comment; with a semicolon",
                                "REM a remark;",
                                "rem",
                                "PROMPT",
                                "SET ECHO ON",
                                "set define off;",
                                "  -- /",
                                "REMARK a remark",
                                "REM\tafter a tab",
                                "COLUMN N FORMAT 999",
                                "SPOOL OFF",
                                "/* a comment; */",
                                "/* a comment\nover two lines; */"};

// A PROMPT line's part, whether the splitter marks it with a flag or a kind.
template <typename Part>
bool isPrompt(const Part& part) {
  if constexpr (requires { part.prompt; })
    return part.prompt;
  else
    return part.kind == Part::Kind::Prompt;
}

struct Expected {
  std::string text;
  int line;
  bool prompt;
};

// The words a statement starts with: a comment there would be skipped as a comment line, and
// other words name SQL*Plus commands ("IN" is INPUT, "A" APPEND).
const char* const kFirstWords[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "(SELECT", "LOCK"};

// A statement's line.
std::string line(Bytes& in, bool first) {
  std::string s = first ? kFirstWords[in.pick(6)] : kWords[in.pick(kWordCount)];
  int words = in.pick(6);
  for (int i = 0; i < words; ++i) {
    s += in.pick(4) == 0 ? "  " : " ";
    s += kWords[in.pick(kWordCount)];
  }
  if (in.pick(6) == 0)
    s += " -- to the end of the line";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  std::string script;
  std::vector<Expected> expected;
  int lineNumber = 0;
  auto addLine = [&](const std::string& text) {
    script += text;
    script += in.pick(8) == 0 ? "\r\n" : "\n";
    lineNumber += 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  };
  for (int parts = 0; in.more() && parts < 12; ++parts) {
    const int between = in.pick(4);
    for (int i = 0; i < between; ++i) {
      const int k = in.pick(sizeof kBetween / sizeof kBetween[0]);
      std::string text = kBetween[k];
      if (text == "PROMPT") {
        std::string said = in.pick(2) ? " the next; part" : "";
        addLine(text + said);
        expected.push_back({said.empty() ? "" : said.substr(1), lineNumber, true});
        continue;
      }
      addLine(text);
    }
    const int first = lineNumber + 1;
    std::string body;
    switch (in.pick(3)) {
      case 0: {  // SQL ended by ';' at the end of its last line
        const int lines = 1 + in.pick(3);
        for (int i = 0; i < lines; ++i) {
          std::string l = line(in, i == 0);
          if (i + 1 == lines) {
            // The last line ends with ';' (and perhaps blanks), not in a comment.
            if (l.find("--") != std::string::npos)
              l = l.substr(0, l.find(" -- to the end"));
            body += l;
            addLine(l + ";" + (in.pick(3) == 0 ? "  " : ""));
          } else {
            body += l + "\n";
            addLine(l);
          }
        }
        break;
      }
      case 1: {  // SQL ended by a line of '/'
        const int lines = 1 + in.pick(3);
        for (int i = 0; i < lines; ++i) {
          std::string l = line(in, i == 0);
          body += (i ? "\n" : "") + l;
          addLine(l);
        }
        addLine(in.pick(2) ? "/" : "  /  ");
        break;
      }
      default: {  // a PL/SQL block, its statements ended by ';', the block by '/'
        const char* const heads[] = {"BEGIN", "DECLARE", "CREATE OR REPLACE PROCEDURE P IS",
                                     "create procedure Q as", "CREATE PACKAGE BODY K IS"};
        const int h = in.pick(5);
        std::vector<std::string> lines = {heads[h]};
        if (h == 1)
          lines.push_back("  V NUMBER := 1 / 2;");
        if (h >= 2 || h == 1)
          lines.push_back(h == 4 ? "PROCEDURE R IS BEGIN NULL; END;" : "BEGIN");
        const int statements = in.pick(3);
        for (int i = 0; i < statements; ++i)
          lines.push_back("  " + line(in, false) + ";");
        lines.push_back("  NULL;");
        lines.push_back("END;");
        for (size_t i = 0; i < lines.size(); ++i) {
          body += (i ? "\n" : "") + lines[i];
          addLine(lines[i]);
        }
        addLine("/");
        break;
      }
    }
    expected.push_back({body, first, false});
  }

  const std::vector<ociw32::ScriptStatement> got = ociw32::splitScript(script);
  for (size_t i = 0; i < expected.size() && i < got.size(); ++i) {
    const Expected& e = expected[i];
    const ociw32::ScriptStatement& g = got[i];
    XO_FUZZ_CHECK(isPrompt(g) == e.prompt && g.line == e.line && g.text == e.text,
                  "part %zu: expected %s at line %d:\n%s\ngot %s at line %d:\n%s\nscript:\n%s", i,
                  e.prompt ? "PROMPT" : "statement", e.line, e.text.c_str(),
                  isPrompt(g) ? "PROMPT" : "statement", g.line, g.text.c_str(), script.c_str());
  }
  XO_FUZZ_CHECK(got.size() == expected.size(), "%zu parts, the splitter gave %zu; script:\n%s",
                expected.size(), got.size(), script.c_str());
  return 0;
}
