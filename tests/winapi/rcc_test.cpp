// rcc against windres: the same script must give the same resource bytes; and what rcc does
// with the parts of the language our scripts use (preprocessor, escapes, code pages, errors).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "test_env.h"

namespace {

using xo::test::TempDir;

// type, name (a number as "#n"), language -> data, from a .res file.
using ResMap = std::map<std::tuple<std::string, std::string, uint16_t>, std::string>;

// Little-endian read: bytes 34 12 give 0x1234. Going through unsigned char matters where char is
// signed, since a low byte of 0x80 or more would otherwise spread its sign over the high byte.
// Both bytes must lie within the string.
uint16_t u16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                               static_cast<unsigned char>(s[at + 1]) << 8);
}
// Low half first. The high half is widened to 32 bits before the shift so that it cannot run into
// the sign bit of an int.
uint32_t u32(const std::string& s, size_t at) {
  return u16(s, at) | static_cast<uint32_t>(u16(s, at + 2)) << 16;
}

// Walks the entries in file order. Each has its data size and header size, then type, name and
// fixed fields, then the data, padded to a multiple of four. With a header of 32 and 5 data bytes
// at offset 0, the data ends at 37 and the next entry starts at 40. A repeated key keeps the later
// data.
ResMap parseRes(const std::string& d) {
  ResMap out;
  size_t i = 0;
  while (i + 8 <= d.size()) {
    uint32_t dataSize = u32(d, i), headerSize = u32(d, i + 4);
    size_t h = i + 8;
    // Reads one type or name and moves the offset past it, so the calls must follow the order in
    // the file. The unit 0xFFFF announces a number: FFFF 0006 becomes "#6" and takes four bytes.
    // Anything else is text up to a zero unit, kept by its low bytes.
    auto name = [&](size_t& at) {
      if (u16(d, at) == 0xFFFF) {
        std::string n = "#" + std::to_string(u16(d, at + 2));
        at += 4;
        return n;
      }
      std::string n;
      while (u16(d, at)) {
        n += static_cast<char>(u16(d, at));
        at += 2;
      }
      at += 2;
      return n;
    };
    std::string type = name(h);
    std::string resName = name(h);
    // The fixed fields start on a four-byte boundary after the names, and the language sits six
    // bytes into them. With a numeric type and name, h is 8 + 4 + 4 = 16 and the language is read
    // at 22.
    h = (h + 3) / 4 * 4;
    uint16_t language = u16(d, h + 6);
    // A .res file opens with an empty entry that only marks the format. Skipping entries without
    // data keeps it out of the comparison.
    if (dataSize)
      out[{type, resName, language}] = d.substr(i + headerSize, dataSize);
    i += headerSize + dataSize;
    i = (i + 3) / 4 * 4;
  }
  return out;
}

// Runs a shell command and returns its exit status, or -1 if it could not be started or was ended
// by a signal. Error output is merged into the text, so messages can be checked wherever the tool
// prints them.
int run(const std::string& command, std::string* output = nullptr) {
  std::string full = command + " 2>&1";
  FILE* p = popen(full.c_str(), "r");
  if (!p)
    return -1;
  std::string text;
  char buf[512];
  // Reads to the end before pclose waits; a child with more output than the pipe holds would
  // otherwise block.
  while (size_t n = fread(buf, 1, sizeof buf, p))
    text.append(buf, n);
  int status = pclose(p);
  if (output)
    *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One run writes two results: the resource file at `res` and the C++ source at `res` + ".cpp".
// Tests read either one afterwards.
int rcc(const std::string& script, const std::string& res, std::string* output = nullptr) {
  return run(std::string(XO_RCC_PATH) + " -I " + XO_WINAPI_INCLUDE_DIR + " -o " + res +
                 ".cpp --res " + res + " " + script,
             output);
}

// The texts of an RT_STRING block, ANSI by the low byte (enough for the cases here).
std::string stringFrom(const ResMap& res, uint16_t id) {
  // Strings are stored in blocks of 16, and the block for an id is named id / 16 + 1: id 14 is
  // entry 14 of block 1, id 18 entry 2 of block 2. The key asks for string tables ("#6") in US
  // English (0x409).
  auto it = res.find({"#6", "#" + std::to_string((id >> 4) + 1), 0x409});
  if (it == res.end())
    return "<no block>";
  const std::string& b = it->second;
  size_t at = 0;
  // Each entry is a 16-bit count followed by that many 16-bit characters, and an unused id is a
  // zero count. Reaching an entry therefore means stepping over all those before it; a
  // 12-character text takes 2 + 24 = 26 bytes.
  for (int i = 0; i < (id & 15); ++i)
    at += 2 + 2 * u16(b, at);
  std::string s;
  for (uint16_t n = u16(b, at), k = 0; k < n; ++k)
    s += static_cast<char>(u16(b, at + 2 + 2 * k) & 0xFF);
  return s;
}

// Compiles `script` with both compilers and compares every resource's bytes.
void expectSameAsWindres(const std::string& script, const std::vector<std::string>& includeDirs) {
#ifndef XO_WINDRES_PATH
  (void)script;
  (void)includeDirs;
  // Marks the running test as skipped but returns from this helper only, so a caller's loop goes
  // on.
  GTEST_SKIP() << "i686-w64-mingw32-windres is not installed";
#else
  // Puts the script's name into every failure below, as one test may pass several scripts through
  // here.
  SCOPED_TRACE(script);
  TempDir dir;
  std::string includes;
  for (auto& d : includeDirs)
    includes += " -I " + d;
  std::string ours = dir.str() + "/rcc.res", theirs = dir.str() + "/windres.res", out;
  ASSERT_EQ(run(std::string(XO_RCC_PATH) + includes + " -I " + XO_WINAPI_INCLUDE_DIR + " -o " +
                    ours + ".cpp --res " + ours + " " + script,
                &out),
            0)
      << out;
  ASSERT_EQ(
      run(std::string(XO_WINDRES_PATH) + includes + " " + script + " -O res -o " + theirs, &out), 0)
      << out;
  ResMap a = parseRes(xo::test::readFile(ours)), b = parseRes(xo::test::readFile(theirs));
  // Equal counts are needed as well as the loop: the loop finds what rcc left out, the count finds
  // what it added.
  EXPECT_EQ(a.size(), b.size());
  for (auto& [key, data] : b) {
    auto it = a.find(key);
    ASSERT_NE(it, a.end()) << std::get<0>(key) << " " << std::get<1>(key) << " missing";
    EXPECT_EQ(it->second, data) << std::get<0>(key) << " " << std::get<1>(key) << " differs";
  }
#endif
}

TEST(Rcc, SameBytesAsWindresForTheTestScript) {
  expectSameAsWindres(std::string(XO_TEST_SOURCE_DIR) + "/test_module.rc", {XO_TEST_SOURCE_DIR});
}

// The product's scripts are compiled by windres for Windows and by rcc here: both must give
// the same texts, templates, bitmaps and version block.
TEST(Rcc, SameBytesAsWindresForTheDriverScripts) {
  std::string list = XO_DRIVER_SCRIPTS;
  if (list.empty())
    GTEST_SKIP() << "no driver scripts yet";
  std::string resources = std::string(XO_REPO_DIR) + "/driver/resources";
  // Cuts the list at its bars: "a.rc|b.rc" gives pieces at 0 to 4 and 5 to 9, then start is 10 and
  // the loop ends. The list must not end with a bar, or an empty last piece would be compiled as a
  // script.
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find('|', start);
    if (end == std::string::npos)
      end = list.size();
    std::string script = list.substr(start, end - start);
    // The script's own folder is searched before the shared resources folder.
    expectSameAsWindres(script, {script.substr(0, script.rfind('/')), resources});
    start = end + 1;
  }
}

TEST(Rcc, PreprocessorEscapesAndCodePages) {
  TempDir dir;
  // The declaration after the guard must be passed over without an error, since headers shared
  // with C++ code contain such lines. IDS_A works out as (10 + 1) = 11, the first id read back
  // below.
  dir.write("ids.h",
            "#ifndef IDS_H\n#define IDS_H\n#define BASE 10\n#define IDS_A (BASE + 1)\n"
            "#define TEXT_B \"from a macro\"\n#endif\n"
            "int ignored_declaration(void);\n");
  // The header is included twice to try its guard. PICK becomes 1, so reaching the #error line
  // would mean a wrongly evaluated condition. The backslash at the line end inside string 13 joins
  // both lines with nothing between them.
  auto script =
      dir.write("s.rc",
                "#include \"ids.h\"\n"
                "#include \"ids.h\"\n"
                "/* a comment\n spanning lines */\n"
                "#ifdef BASE\n#define PICK 1\n#else\n#define PICK 2\n#endif\n"
                "#if defined(NOT_THERE) || PICK == 2\n#error wrong branch\n#endif\n"
                "STRINGTABLE\nBEGIN\n"
                "  IDS_A \"octal \\101\\102, hex \\x43, bell \\a, \"\"q\"\"\" // trailing comment\n"
                "  12, TEXT_B\n"
                "  13 \"line one\\\nline two\"\n"
                "END\n"
                "#pragma code_page(65001)\n"
                "STRINGTABLE { 14 \"M\xc3\xbcller \xe2\x82\xac\" }\n");
  std::string res = dir.str() + "/s.res", out;
  ASSERT_EQ(rcc(script.string(), res, &out), 0) << out;
  // Ids 11 to 14 all belong to block 1, although they come from two tables read under different
  // code pages, so rcc has to merge the tables.
  ResMap m = parseRes(xo::test::readFile(res));
  EXPECT_EQ(stringFrom(m, 11), "octal AB, hex C, bell \a, \"q\"");
  EXPECT_EQ(stringFrom(m, 12), "from a macro");
  EXPECT_EQ(stringFrom(m, 13), "line oneline two");
  // UTF-8 source: u-umlaut stays one character; the euro sign is U+20AC (low byte 0xAC).
  EXPECT_EQ(stringFrom(m, 14), "M\xfcller \xac");
  // The same text has two encodings. The .res holds UTF-16, while the generated C++ holds ANSI
  // bytes written in octal: \374 is 0xFC, the u-umlaut, and \200 is 0x80, the euro sign in code
  // page 1252.
  std::string cpp = xo::test::readFile(res + ".cpp");
  EXPECT_NE(cpp.find("\"M\\374ller \\200\""), std::string::npos)
      << "ANSI table holds code page 1252";
}

TEST(Rcc, ErrorsNameTheFileAndLine) {
  // The script is a std::string because one case contains a zero byte; its explicit length of 24
  // keeps the text after that byte. Messages are matched as part of the output, so a folder may
  // precede the file name.
  struct Case {
    std::string script;
    const char* message;
  } cases[] = {
      {"STRINGTABLE\nBEGIN\n  UNDEFINED_ID \"x\"\nEND\n", "s.rc:3: unknown name UNDEFINED_ID"},
      {"STRINGTABLE\nBEGIN\n  1 \"x\"\n  1 \"y\"\nEND\n", "s.rc:4: string 1 defined twice"},
      {"STRINGTABLE\nBEGIN\n  1 \"x\n", "s.rc:3: unterminated string"},
      {"D DIALOG 0, 0, 10, 10\nBEGIN\n  EDITTEXT 1, 0, 0, 10\nEND\n", "s.rc:3: expected ,"},
      {"D DIALOG 0, 0, 10, 10\nBEGIN\n  SLIDER 1, 0, 0, 10, 10\nEND\n",
       "s.rc:3: control SLIDER is not supported"},
      {"B BITMAP \"missing.bmp\"\n", "s.rc:1: cannot find file missing.bmp"},
      {"M MENU\nBEGIN\nEND\n", "s.rc:1: resource type MENU is not supported"},
      {"#include \"nowhere.h\"\n", "s.rc:1: cannot find include file nowhere.h"},
      {std::string("\n#include <windows.h\0 >\n", 24), "s.rc:2: bad #include"},
      {"#if 1\nSTRINGTABLE { 1 \"x\" }\n", "unterminated #if"},
  };
  for (auto& c : cases) {
    TempDir dir;
    auto script = dir.write("s.rc", c.script);
    std::string out;
    // Exactly 1 is asked for: a crash would end with another status and must not pass as a
    // reported error.
    EXPECT_EQ(rcc(script.string(), dir.str() + "/s.res", &out), 1) << c.script;
    EXPECT_NE(out.find(c.message), std::string::npos)
        << "expected \"" << c.message << "\" in: " << out;
  }
}

}  // namespace
