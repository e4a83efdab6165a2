// The export table against the declarations and the two export lists the build generates
// from it for the module (the .def file of the Windows build, the version script of the
// native one). A wrong argument count would unbalance the host's stack on Win32, where the
// callee removes the arguments.
#include "interface/export_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "interface/driver_api.h"

namespace {

// Reads the number of parameters off the type of a function pointer, at compile time. The calling
// convention is part of that type on Win32, so the plain and the dialog exports need a template
// each.
template <class Result, class... Args>
constexpr int argumentCount(Result(XO_EXPORT_CALL*)(Args...)) {
  return static_cast<int>(sizeof...(Args));
}
template <class Result, class... Args>
constexpr int dialogArgumentCount(Result(CALLBACK*)(Args...)) {
  return static_cast<int>(sizeof...(Args));
}

// Expanded once for each row of the export list, so a count that differs from the declaration
// stops the build instead of failing a test.
#define XO_CHECK_PLAIN(ordinal, function, arguments)     \
  static_assert(argumentCount(&function) == (arguments), \
                #function " is declared with another number of arguments");
#define XO_CHECK_DIALOG(ordinal, function, arguments) \
  static_assert(dialogArgumentCount(&function) == (arguments), #function);
XO_DRIVER_PLAIN_EXPORTS(XO_CHECK_PLAIN)
XO_DRIVER_DIALOG_EXPORTS(XO_CHECK_DIALOG)

struct Entry {
  int ordinal;
  std::string name;        // exported name on Win32
  std::string nativeName;  // exported name of the native module
  int arguments;
};

// Dialog rows go in first because their Win32 names start with '?', which sorts before letters;
// the ordinal test relies on this order. The native name carries the length of the function's
// name: a function called PickDlg would give _Z7PickDlgP6HWND__jji.
std::vector<Entry> table() {
  std::vector<Entry> entries;
#define XO_ROW_DIALOG(ordinal, function, arguments)                                      \
  entries.push_back(                                                                     \
      {ordinal, "?" #function "@@YGHPAUHWND__@@IIJ@Z",                                   \
       "_Z" + std::to_string(std::string(#function).size()) + #function + "P6HWND__jji", \
       arguments});
#define XO_ROW_PLAIN(ordinal, function, arguments) \
  entries.push_back({ordinal, #function, #function, arguments});
  XO_DRIVER_DIALOG_EXPORTS(XO_ROW_DIALOG)
  XO_DRIVER_PLAIN_EXPORTS(XO_ROW_PLAIN)
  return entries;
}

// A file that cannot be opened gives an empty string, which the callers must check before they
// parse it.
std::string builtFile(const char* relative) {
  const char* root = std::getenv("XO_BUILD_DIR");
  if (root == nullptr)
    root = XO_DEFAULT_BUILD_DIR;
  std::ifstream in(std::filesystem::path(root) / relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ExportTable, OrdinalsFollowTheByteOrderOfTheExportedNames) {
  std::vector<Entry> entries = table();
  ASSERT_EQ(static_cast<int>(entries.size()), xo::DriverExportCount);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].ordinal, static_cast<int>(i) + 1) << entries[i].name;
    if (i > 0) {
      // The strict comparison also rules out two exports with the same name.
      EXPECT_LT(entries[i - 1].name, entries[i].name) << "byte order at " << i + 1;
    }
  }
}

TEST(ExportTable, DefinitionFileListsEveryExportWithItsOrdinalAndStackBytes) {
  std::string def = builtFile("driver/exports/xodrv32.def");
  ASSERT_FALSE(def.empty()) << "XO_BUILD_DIR must name the build tree";
  // Groups are the exported name, the internal name, the stack bytes and the ordinal: "  Foo =
  // Foo@12 @5" gives Foo, Foo, 12 and 5. Lines of another form, such as section headings, do not
  // match and are skipped.
  std::regex line(R"(^\s+(\S+)\s*=\s*(\S+)@(\d+)\s+@(\d+)\s*$)");
  std::map<std::string, std::pair<int, int>> listed;  // name -> ordinal, stack bytes
  std::istringstream lines(def);
  for (std::string text; std::getline(lines, text);) {
    std::smatch m;
    if (std::regex_match(text, m, line)) {
      listed[m[1]] = {std::stoi(m[4]), std::stoi(m[3])};
    }
  }
  // An equal count, together with finding each entry below, shows that the file has no extra
  // names.
  EXPECT_EQ(static_cast<int>(listed.size()), xo::DriverExportCount);
  for (const Entry& e : table()) {
    auto found = listed.find(e.name);
    ASSERT_NE(found, listed.end()) << e.name;
    EXPECT_EQ(found->second.first, e.ordinal) << e.name;
    // Each argument takes four bytes of stack on Win32, so three arguments must be listed as 12.
    EXPECT_EQ(found->second.second, 4 * e.arguments) << e.name;
  }
}

TEST(ExportTable, VersionScriptExportsExactlyTheInterfaceAndTheResourceTable) {
  std::string map = builtFile("driver/exports/xodrv32.map");
  ASSERT_FALSE(map.empty());
  // Cuts out the text between the two labels, so that patterns under "local:" are not taken for
  // exports.
  std::string global = map.substr(map.find("global:"), map.find("local:") - map.find("global:"));
  std::regex symbol(R"((\w+);)");
  std::vector<std::string> listed;
  for (auto it = std::sregex_iterator(global.begin(), global.end(), symbol);
       it != std::sregex_iterator(); ++it) {
    listed.push_back((*it)[1]);
  }
  std::vector<std::string> expected = {"winapi_module_resources"};
  for (const Entry& e : table())
    expected.push_back(e.nativeName);
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  // Sorted vectors rather than sets, so a symbol listed twice fails as well.
  EXPECT_EQ(listed, expected);
}

}  // namespace
