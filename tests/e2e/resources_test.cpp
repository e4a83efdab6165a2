// The resources of the driver module against the texts and dialog layouts the driver relies
// on, and the German module against the driver's: same string ids, same dialogs control for
// control (only the texts differ), same bitmaps.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "resources/resource_ids.h"

namespace {

using xo::e2e::builtModule;

// One expected string resource. The tests load `id` from a module and compare the result with
// `text`, so an entry is written exactly as the module stores it, padding spaces included.
struct TextRow {
  unsigned id;
  const char* text;
};

// Both string tests walk this table, so an id added here is at once required of the German module
// too. Nothing formats the texts on the way: the doubled percent signs in 102 and 103 must stand
// doubled in the resource as well.
const TextRow DriverTexts[] = {
    {100, "SELECT object_name, owner, object_type FROM sys.dba_objects WHERE "},
    {101, "SELECT object_name, owner, object_type FROM sys.all_objects WHERE "},
    {102, " AND (owner NOT LIKE 'SYS%%' AND object_type = 'TABLE' OR object_type <> 'TABLE') "},
    {103, " AND (owner LIKE 'SYS%%' AND object_type = 'TABLE' OR object_type <> 'TABLE') "},
    {104, "256"},
    {105, "8"},
    {106, "_"},
    {107, " owner LIKE "},
    {108, " object_name LIKE "},
    {109, " object_type IN "},
    {110, "SELECT COUNT(*) FROM sys.dba_objects WHERE "},
    {111, "SELECT COUNT(*) FROM sys.all_objects WHERE "},
    {112, "ALTER SESSION SET NLS_DATE_FORMAT='YYYY/MM/DD HH24:MI:SS'"},
    {113, "SELECT "},
    {114, "SELECT \r\n    "},
    {200, "3"},
    {201, "4"},
    {202, "5"},
    {203, "7"},
    {204, "8"},
    {205, "9"},
    {206, "10"},
    {207, "11"},
    {300, "=         Equal Join"},
    {301, "=(+)     Left Outer Join"},
    {302, "(+)=     Right Outer Join"},
    {303, ">         Greater Join"},
    {304, "<         Less Join"},
    {305, ">=       Greater Or Equal"},
    {306, "<=       Less Or Equal"},
    {307, "!=        Not Equal Join"},
    {400, "="},
    {401, " = "},
    {402, " = "},
    {403, " = "},
    {404, " = "},
    {405, " = "},
    {406, " = "},
    {407, " > "},
    {408, " < "},
    {409, " >= "},
    {410, " <= "},
    {411, " != "},
    {504, "Warning: %ld records will be returned.\nProceed?"},
    {505, "Estimating Results from Server"},
    {506, "Warning: %d table names will be returned.\nProceed?"},
    {507, "Allow Reporting On"},
};

// Texts the server reads, which a translation keeps as they are.
bool isSqlOrNumber(unsigned id) {
  // Of the ids in the table, this leaves 300 to 307 and 504 to 507 to the translator. For example
  // 411 (" != ") must be identical in both modules, while 307 ("!=        Not Equal Join") may
  // differ.
  return id < 300 || (id >= 400 && id < 500);
}

// Returns an empty string when the module has no such id, because LoadStringA then reports a
// length of 0. Callers rely on that to notice a missing text. A text longer than 511 characters
// would come back cut off, since the buffer also holds the terminator.
std::string loadText(HMODULE module, unsigned id) {
  char buffer[512];
  buffer[0] = '\0';
  int length = LoadStringA(module, id, buffer, sizeof buffer);
  return std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// A dialog template as Windows stores it (DLGTEMPLATE and its DLGITEMTEMPLATEs).
struct Control {
  // Signed, so that the 0xFFFF stored for a label without an id of its own reads as -1, the value
  // the expected tables use.
  int id;
  // Upper-case class name as `classOf` gives it, whether the template stored a name or an atom.
  std::string className;
  std::string text;
  uint32_t style;
  // Position and size in dialog units, relative to the dialog, not in pixels.
  int x, y, cx, cy;
};
// What `readDialog` fills in. The font fields keep their defaults when the template's style lacks
// DS_SETFONT.
struct Dialog {
  uint32_t style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::string caption;
  int fontSize = 0;
  std::string font;
  std::vector<Control> controls;
};

// A cursor over a template in memory that it does not own. Reads beyond the end yield zeros
// instead of failing, so a caller can read a whole template straight through and ask `ok` once
// afterwards.
class TemplateReader {
 public:
  TemplateReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  uint16_t word() {
    uint16_t v = 0;
    // The bytes are copied rather than read through a cast pointer, so the position needs no
    // particular alignment.
    if (at_ + 2 <= size_)
      std::memcpy(&v, data_ + at_, 2);
    // The position moves on even when nothing could be read; that is how an overrun is remembered.
    // With 5 bytes and the position at 4, the result is 0, the position becomes 6 and `ok` turns
    // false.
    at_ += 2;
    return v;
  }
  uint32_t dword() {
    // The low word is read in a statement of its own because the order in which the operands of |
    // are evaluated is unspecified. Words 0x0001 and 0x8000 give 0x80000001.
    uint32_t low = word();
    return low | (static_cast<uint32_t>(word()) << 16);
  }
  // A text of UTF-16 code units below 256, as these templates hold, in the ANSI code page.
  std::string text() {
    std::string s;
    // Ends at the terminator, which is consumed. A text cut off by the end of the data ends too,
    // since `word` returns 0 there.
    for (uint16_t c = word(); c != 0 && at_ <= size_; c = word())
      s += static_cast<char>(c);
    return s;
  }
  // A name or an ordinal (0xFFFF and a number).
  std::string nameOrOrdinal() {
    // The words 0xFFFF, 0x0080 give "#128", the form `classOf` recognises. A single zero word,
    // meaning no name at all, gives an empty string.
    uint16_t first = word();
    if (first == 0xFFFF)
      return "#" + std::to_string(word());
    // The word was already the first character of the name, or its terminator, so it is handed
    // back for `text` to read.
    at_ -= 2;
    return text();
  }
  // Rounds the offset from the template's start up to a multiple of four: 5 and 6 become 8, and 8
  // stays 8.
  void alignToDword() { at_ = (at_ + 3) & ~std::size_t{3}; }
  // Standing exactly at the end is fine; only a read past it makes this false.
  bool ok() const { return at_ <= size_; }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Brings both ways of storing a class to one spelling, so that "#128" and "Button" both become
// "BUTTON". An ordinal outside the six known atoms stays as it is, "#200" for instance. Digits
// must follow the '#', as `nameOrOrdinal` writes them.
std::string classOf(const std::string& nameOrAtom) {
  // Indexed by atom minus 0x80, so the order is fixed by Windows: 0x80 is the button and 0x85 the
  // combo box.
  static const char* atoms[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
  if (nameOrAtom.size() > 1 && nameOrAtom[0] == '#') {
    int atom = std::stoi(nameOrAtom.substr(1));
    if (atom >= 0x80 && atom <= 0x85)
      return atoms[atom - 0x80];
  }
  std::string upper = nameOrAtom;
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF, which a plain char above 127 can be.
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Returns false when the resource is absent, cannot be loaded or is shorter than its own counts
// claim. Controls are appended, so pass a fresh Dialog. The format has no field offsets: each read
// depends on the ones before it, including those whose result is dropped.
bool readDialog(HMODULE module, const char* name, Dialog& dialog) {
  HRSRC found = FindResourceA(module, name, RT_DIALOG);
  if (found == nullptr)
    return false;
  // The pointer refers to the loaded module's own data. It needs no freeing and is valid only
  // while the module stays loaded.
  auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
  if (data == nullptr)
    return false;
  TemplateReader r(data, SizeofResource(module, found));
  dialog.style = r.dword();
  r.dword();  // extended style
  const uint16_t count = r.word();
  dialog.x = static_cast<int16_t>(r.word());
  dialog.y = static_cast<int16_t>(r.word());
  dialog.cx = static_cast<int16_t>(r.word());
  dialog.cy = static_cast<int16_t>(r.word());
  // Menu and class vary in length, so they have to be read to find where the caption starts.
  r.nameOrOrdinal();  // menu
  r.nameOrOrdinal();  // class
  dialog.caption = r.text();
  // The size and font name are present only with this style bit. Reading them without it would
  // swallow the start of the first control.
  if (dialog.style & DS_SETFONT) {
    dialog.fontSize = r.word();
    dialog.font = r.text();
  }
  for (uint16_t i = 0; i < count; ++i) {
    // Each control starts on a four-byte boundary, while the texts before it can end on any even
    // offset.
    r.alignToDword();
    Control c;
    c.style = r.dword();
    r.dword();  // extended style
    c.x = static_cast<int16_t>(r.word());
    c.y = static_cast<int16_t>(r.word());
    c.cx = static_cast<int16_t>(r.word());
    c.cy = static_cast<int16_t>(r.word());
    c.id = static_cast<int16_t>(r.word());
    c.className = classOf(r.nameOrOrdinal());
    c.text = r.nameOrOrdinal();
    // Creation data is stepped over to reach the next control. The loop takes two bytes a turn, so
    // a count of 4 skips two words and 0 skips none.
    uint16_t extra = r.word();
    for (uint16_t b = 0; b < extra; b += 2)
      r.word();
    dialog.controls.push_back(c);
  }
  // One check covers every read above, because an overrun leaves the position past the end.
  return r.ok();
}

constexpr uint32_t Child = WS_CHILD | WS_VISIBLE;
// Compared for equality with each driver dialog's style, so an additional bit fails the test as
// much as a missing one.
constexpr uint32_t DialogStyle = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;

// Controls are listed in template order, which is the order Windows creates them in and therefore
// the tab order. The test compares them by index.
struct DialogRow {
  const char* name;
  const char* caption;
  int x, y, cx, cy;
  std::vector<Control> controls;
};

// Built on the first call and shared by both dialog tests. Ampersands are part of the expected
// text, as they mark the access keys. Edit 3103 is expected without WS_VISIBLE and at x 221,
// beyond the dialog's width of 207.
const std::vector<DialogRow>& driverDialogs() {
  static const std::vector<DialogRow> dialogs = {
      {"SQL_SERVER_DLG",
       "Oracle SQL",
       72,
       45,
       207,
       67,
       {
           {3105, "EDIT", "", Child | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 53, 8, 80, 12},
           {3100, "EDIT", "", Child | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, 53, 28,
            80, 12},
           {3101, "EDIT", "", Child | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 53, 48, 80, 12},
           {1, "BUTTON", "OK", Child | WS_TABSTOP | BS_DEFPUSHBUTTON, 149, 8, 48, 14},
           {2, "BUTTON", "Cancel", Child | WS_TABSTOP | BS_PUSHBUTTON, 149, 27, 48, 14},
           {3103, "EDIT", "", WS_CHILD | WS_DISABLED | ES_AUTOHSCROLL, 221, 25, 80, 12},
           {-1, "STATIC", "&User ID:", Child | SS_LEFT, 13, 10, 37, 12},
           {-1, "STATIC", "&Password:", Child | SS_LEFT, 13, 30, 37, 12},
           {-1, "STATIC", "&Server:", Child | SS_LEFT, 13, 50, 37, 12},
       }},
      {"FETCH_OPTIONS_DLG",
       "Allow Reporting On",
       72,
       47,
       232,
       119,
       {
           {4200, "BUTTON", "&Tables", Child | WS_TABSTOP | BS_AUTOCHECKBOX, 11, 10, 36, 12},
           {4201, "BUTTON", "&Views", Child | WS_TABSTOP | BS_AUTOCHECKBOX, 11, 21, 36, 12},
           {4202, "BUTTON", "&System Tables", Child | WS_TABSTOP | BS_AUTOCHECKBOX, 11, 32, 60, 12},
           {4303, "BUTTON", "S&ynonyms", Child | WS_TABSTOP | BS_AUTOCHECKBOX, 11, 43, 52, 12},
           {4304, "BUTTON", "&Procedures", Child | WS_TABSTOP | BS_AUTOCHECKBOX, 11, 54, 60, 12},
           {-1, "STATIC", "", Child | SS_BLACKFRAME, 7, 6, 67, 63},
           {-1, "STATIC", "&Table Name LIKE:", Child | SS_LEFT, 85, 13, 60, 8},
           {-1, "STATIC", "C&reator LIKE:", Child | SS_LEFT, 85, 28, 60, 8},
           {4101, "EDIT", "", Child | WS_BORDER | ES_AUTOHSCROLL, 149, 12, 45, 12},
           {4100, "EDIT", "", Child | WS_BORDER | ES_AUTOHSCROLL, 149, 27, 45, 12},
           {-1, "STATIC", "", Child | SS_BLACKFRAME, 80, 6, 146, 63},
           {1, "BUTTON", "OK", Child | BS_PUSHBUTTON, 57, 102, 48, 14},
           {2, "BUTTON", "Cancel", Child | BS_PUSHBUTTON, 131, 102, 48, 14},
           {-1, "STATIC", "(%, _)", Child | SS_LEFT, 199, 13, 23, 12},
           {-1, "STATIC", "(%, _)", Child | SS_LEFT, 199, 28, 23, 12},
           {-1, "STATIC", "(e.g. DAV% matches DAVE, DAVID", Child | SS_LEFT, 92, 46, 117, 9},
           {-1, "STATIC", "DAV_ matches DAVE only)", Child | SS_LEFT, 109, 56, 113, 9},
           {4102, "BUTTON", "&COUNT the tables first.", Child | BS_AUTOCHECKBOX, 11, 79, 91, 9},
           {-1, "STATIC", "&Warn if more than:", Child | SS_LEFT, 114, 80, 62, 8},
           {4103, "EDIT", "", Child | WS_BORDER | ES_AUTOHSCROLL, 182, 79, 35, 12},
           {-1, "STATIC", "", Child | SS_BLACKFRAME, 7, 75, 219, 20},
       }},
      {"SP_INPUTS_DLG",
       "Stored Procedure Input Parameters",
       28,
       28,
       260,
       148,
       {
           {1, "BUTTON", "OK", Child | WS_TABSTOP | BS_PUSHBUTTON, 158, 127, 41, 14},
           {2, "BUTTON", "Cancel", Child | WS_TABSTOP | BS_PUSHBUTTON, 206, 127, 41, 14},
           {4300, "EDIT", "",
            Child | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_NOHIDESEL | ES_WANTRETURN, 24, 33,
            148, 12},
           {4301, "BUTTON", "&Update", Child | WS_TABSTOP | BS_PUSHBUTTON, 185, 32, 41, 14},
           {-1, "STATIC", "Name", Child | SS_LEFT, 25, 58, 34, 8},
           {-1, "STATIC", "Value", Child | SS_LEFT, 144, 58, 28, 8},
           {4302, "LISTBOX", "",
            Child | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_USETABSTOPS, 24, 67, 214,
            39},
           {-1, "STATIC", "&Parameter Value", Child | SS_LEFT, 27, 23, 64, 8},
           {102, "BUTTON", "", Child | BS_GROUPBOX, 12, 9, 237, 110},
       }},
  };
  return dialogs;
}

// Loads both modules anew for each test and releases them afterwards.
class ModuleResources : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_ = LoadLibraryA(builtModule("xodrv32").string().c_str());
    german_ = LoadLibraryA(builtModule("Q4R8N2DE").string().c_str());
    // Checked only after both loads were tried. A failure here skips the test body but not
    // `TearDown`, which is why the handles start as null and are tested before being freed.
    ASSERT_NE(driver_, nullptr);
    ASSERT_NE(german_, nullptr);
  }
  void TearDown() override {
    if (driver_ != nullptr)
      FreeLibrary(driver_);
    if (german_ != nullptr)
      FreeLibrary(german_);
  }
  HMODULE driver_ = nullptr;
  HMODULE german_ = nullptr;
};

TEST_F(ModuleResources, StringTableHoldsEveryTextExactly) {
  for (const TextRow& row : DriverTexts) {
    EXPECT_EQ(loadText(driver_, row.id), row.text) << "text " << row.id;
  }
}

TEST_F(ModuleResources, GermanModuleCarriesEveryTextAndKeepsTheServersOnes) {
  for (const TextRow& row : DriverTexts) {
    std::string german = loadText(german_, row.id);
    // An id missing from the German module shows up here as an empty text.
    EXPECT_FALSE(german.empty()) << "text " << row.id;
    if (isSqlOrNumber(row.id)) {
      EXPECT_EQ(german, row.text) << "text " << row.id;
    }
  }
  // These two are used as format strings. At most 63 characters leave room for the terminator in
  // 64 bytes, and the translation must keep the driver's conversion, %ld in 504 and %d in 506, to
  // match the argument's type.
  for (unsigned id : {504u, 506u}) {
    EXPECT_LT(loadText(german_, id).size(), 64u) << "warning formats are read into 64 bytes";
    EXPECT_NE(loadText(german_, id).find(id == 504 ? "%ld" : "%d"), std::string::npos);
  }
}

TEST_F(ModuleResources, DialogTemplatesHaveEveryControlWhereTheDialogsExpectIt) {
  for (const DialogRow& expected : driverDialogs()) {
    SCOPED_TRACE(expected.name);
    Dialog dialog;
    ASSERT_TRUE(readDialog(driver_, expected.name, dialog));
    EXPECT_EQ(dialog.style, DialogStyle);
    EXPECT_EQ(dialog.caption, expected.caption);
    EXPECT_EQ(dialog.font, "Helv");
    EXPECT_EQ(dialog.fontSize, 8);
    // Comparing the four numbers as one vector makes a failure print the whole rectangle. The
    // outer parentheses keep the macro from splitting its arguments at the commas.
    EXPECT_EQ((std::vector<int>{dialog.x, dialog.y, dialog.cx, dialog.cy}),
              (std::vector<int>{expected.x, expected.y, expected.cx, expected.cy}));
    // Has to be fatal: the loop below indexes both lists by the expected count.
    ASSERT_EQ(dialog.controls.size(), expected.controls.size());
    for (std::size_t i = 0; i < expected.controls.size(); ++i) {
      const Control& got = dialog.controls[i];
      const Control& want = expected.controls[i];
      SCOPED_TRACE("control " + std::to_string(i) + " \"" + want.text + "\"");
      EXPECT_EQ(got.id, want.id);
      EXPECT_EQ(got.className, want.className);
      EXPECT_EQ(got.text, want.text);
      EXPECT_EQ(got.style, want.style) << std::hex << got.style << " " << want.style;
      EXPECT_EQ((std::vector<int>{got.x, got.y, got.cx, got.cy}),
                (std::vector<int>{want.x, want.y, want.cx, want.cy}));
    }
  }
}

// The reference is the template read from the driver module, not the table, which supplies only
// the dialog names. Captions and fonts are not compared.
TEST_F(ModuleResources, GermanDialogsDifferFromTheDriversInTheirTextsOnly) {
  for (const DialogRow& row : driverDialogs()) {
    SCOPED_TRACE(row.name);
    Dialog own, german;
    ASSERT_TRUE(readDialog(driver_, row.name, own));
    ASSERT_TRUE(readDialog(german_, row.name, german));
    EXPECT_EQ(german.style, own.style);
    EXPECT_EQ((std::vector<int>{german.x, german.y, german.cx, german.cy}),
              (std::vector<int>{own.x, own.y, own.cx, own.cy}));
    ASSERT_EQ(german.controls.size(), own.controls.size());
    for (std::size_t i = 0; i < own.controls.size(); ++i) {
      const Control& a = own.controls[i];
      const Control& b = german.controls[i];
      EXPECT_EQ(b.id, a.id) << i;
      EXPECT_EQ(b.className, a.className) << i;
      EXPECT_EQ(b.style, a.style) << i;
      EXPECT_EQ((std::vector<int>{b.x, b.y, b.cx, b.cy}), (std::vector<int>{a.x, a.y, a.cx, a.cy}))
          << i;
      // The wording may differ, but a label must not lose its text, and a control without text,
      // such as an edit field, must not gain one.
      EXPECT_EQ(b.text.empty(), a.text.empty()) << i;
    }
  }
}

TEST_F(ModuleResources, BitmapsAre142By43AtFourBitsPerPixelAndAVersionBlockIsThere) {
  for (HMODULE module : {driver_, german_}) {
    EXPECT_NE(FindResourceA(module, MAKEINTRESOURCEA(1), RT_VERSION), nullptr);
    for (const char* name : {"ORACLES", "ORACLEU", "ORACLEX"}) {
      SCOPED_TRACE(name);
      HRSRC found = FindResourceA(module, name, RT_BITMAP);
      ASSERT_NE(found, nullptr);
      auto* header = static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
      ASSERT_NE(header, nullptr);
      // Info header of 40 bytes, 16 palette entries of 4 bytes, then 43 rows. A row of 142 pixels
      // at 4 bits takes 71 bytes, padded to 72 for four-byte alignment, so at least 40 + 64 + 3096
      // = 3200 bytes. This also keeps the header reads below within the resource.
      ASSERT_GE(SizeofResource(module, found), 40u + 16u * 4u + 72u * 43u);
      int32_t width, height;
      uint16_t planes, bits;
      // A bitmap resource has no file header and begins directly with BITMAPINFOHEADER, where
      // width, height, planes and bit count lie at offsets 4, 8, 12 and 14.
      std::memcpy(&width, header + 4, 4);
      std::memcpy(&height, header + 8, 4);
      std::memcpy(&planes, header + 12, 2);
      std::memcpy(&bits, header + 14, 2);
      EXPECT_EQ(width, 142);
      // The sign matters: a positive height means the rows are stored bottom-up, and a top-down
      // bitmap would read -43.
      EXPECT_EQ(height, 43);
      EXPECT_EQ(planes, 1);
      EXPECT_EQ(bits, 4);
    }
  }
}

}  // namespace
