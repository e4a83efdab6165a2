// String-table texts and raw resources of a module, read as Windows reads them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_env.h"
#include "test_module.h"

namespace {

using xo::test::TestModule;

TEST(LoadString, TextsAsTheScriptWritesThem) {
  TestModule module;
  struct Case {
    UINT id;
    const char* text;
  } cases[] = {
      {IDS_PLAIN, "Plain text"},
      {IDS_ESCAPES, "tab\there \"quoted\" cr-lf\r\nlf\nback\\slash"},
      {IDS_PERCENT, "Parameter Number %d is invalid. 100%%"},
      {IDS_HIGH, "M\xfcller \x80 joined"},
  };
  for (auto& c : cases) {
    char buf[256];
    // The result counts the characters without the terminator. Texts come back unformatted, so the
    // doubled percent sign of IDS_PERCENT is still doubled here.
    int n = LoadStringA(module.get(), c.id, buf, sizeof buf);
    EXPECT_STREQ(buf, c.text) << c.id;
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.text))) << c.id;
  }
}

TEST(LoadString, CutAtTheBufferAndTerminated) {
  TestModule module;
  // The text has 20 characters, so 21 bytes just hold it with its terminator. One byte less costs
  // the last character, and a size of 1 leaves room for the terminator alone.
  struct Case {
    int size;
    int copied;
  } cases[] = {{21, 20}, {20, 19}, {2, 1}, {1, 0}};
  for (auto& c : cases) {
    char buf[32];
    // The filler makes a stray write visible: the byte at index `size` is the first one outside
    // the limit and must stay 'x'.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(LoadStringA(module.get(), IDS_LONG, buf, c.size), c.copied) << c.size;
    EXPECT_EQ(std::string(buf),
              std::string("0123456789ABCDEFGHIJ").substr(0, static_cast<size_t>(c.copied)));
    EXPECT_EQ(buf[c.size], 'x') << "written past a buffer of " << c.size;
  }
}

TEST(LoadString, MissingOrEmptyTextGivesZeroAndAnEmptyBuffer) {
  TestModule module;
  // A caller cannot tell an empty text from an id that is not there: both give 0 and an empty
  // buffer. The buffer starts with other text to show that the call itself clears it.
  for (UINT id : {static_cast<UINT>(IDS_EMPTY), 9999u, 105u}) {
    char buf[16] = "unchanged";
    EXPECT_EQ(LoadStringA(module.get(), id, buf, sizeof buf), 0) << id;
    EXPECT_STREQ(buf, "") << id;
  }
  // The test program has no resources of its own.
  char buf[16] = "unchanged";
  EXPECT_EQ(LoadStringA(nullptr, IDS_PLAIN, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
}

TEST(Resources, BitmapWithoutItsFileHeader) {
  TestModule module;
  HRSRC r = FindResourceA(module.get(), "tiny", RT_BITMAP);  // names ignore case
  ASSERT_NE(r, nullptr);
  std::string file = xo::test::readFile(std::string(XO_TEST_SOURCE_DIR) + "/tiny.bmp");
  // A .bmp file starts with a 14-byte file header that the resource leaves out. The check also
  // keeps substr(14) within range.
  ASSERT_GT(file.size(), 14u);
  DWORD size = SizeofResource(module.get(), r);
  const void* data = LockResource(LoadResource(module.get(), r));
  ASSERT_NE(data, nullptr);
  // Built with an explicit length because bitmap data contains zero bytes.
  EXPECT_EQ(std::string(static_cast<const char*>(data), size), file.substr(14));
  // The BITMAPINFOHEADER comes first: its size field, then 6 by 2 pixels, 4 bits each.
  int32_t header[3];
  std::memcpy(header, data, sizeof header);
  EXPECT_EQ(header[0], 40);
  EXPECT_EQ(header[1], 6);
  EXPECT_EQ(header[2], 2);
}

TEST(Resources, DialogTemplateAndVersionBlockInTheirWindowsForm) {
  TestModule module;
  HRSRC dialog = FindResourceA(module.get(), "TEST_DLG", RT_DIALOG);
  ASSERT_NE(dialog, nullptr);
  const auto* bytes =
      static_cast<const unsigned char*>(LockResource(LoadResource(module.get(), dialog)));
  // The template starts with a 32-bit style and a 32-bit extended style, which puts the 16-bit
  // control count at offset 8. Copying the fields out avoids relying on the alignment of the
  // resource data.
  uint32_t style;
  uint16_t controls;
  std::memcpy(&style, bytes, 4);
  std::memcpy(&controls, bytes + 8, 2);
  EXPECT_EQ(style,
            static_cast<uint32_t>(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT));
  EXPECT_EQ(controls, 15);

  // A numbered resource can be asked for in two ways: the number inside the pointer, or "#" and
  // its decimal digits as text.
  EXPECT_NE(FindResourceA(module.get(), MAKEINTRESOURCEA(IDD_NUMBERED), RT_DIALOG), nullptr);
  EXPECT_NE(FindResourceA(module.get(), "#300", RT_DIALOG), nullptr);

  HRSRC version = FindResourceA(module.get(), MAKEINTRESOURCEA(VS_VERSION_INFO), RT_VERSION);
  ASSERT_NE(version, nullptr);
  const auto* v =
      static_cast<const unsigned char*>(LockResource(LoadResource(module.get(), version)));
  // The block's first word is its own total length, so it has to agree with the size the resource
  // directory reports.
  uint16_t length;
  std::memcpy(&length, v, 2);
  EXPECT_EQ(length, SizeofResource(module.get(), version));
  uint32_t signature, fileVersionMs;
  // Offset 40 comes from 6 header bytes and 16 two-byte characters including the terminator, 38 in
  // all, rounded up to a multiple of four. The file version follows the signature and a structure
  // version, at 48, with the major number in its high half.
  std::memcpy(&signature, v + 40, 4);  // after the header and L"VS_VERSION_INFO", aligned
  std::memcpy(&fileVersionMs, v + 48, 4);
  EXPECT_EQ(signature, 0xFEEF04BDu);
  EXPECT_EQ(fileVersionMs, (1u << 16) | 17u);
}

TEST(Resources, MissingNameOrType) {
  TestModule module;
  EXPECT_EQ(FindResourceA(module.get(), "NO_SUCH", RT_DIALOG), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  // Names are looked up within their type: TINY is a bitmap, so asking for a dialog of that name
  // finds nothing. A type the module lacks altogether gives a different error from a missing name.
  EXPECT_EQ(FindResourceA(module.get(), "TINY", RT_DIALOG), nullptr);
  EXPECT_EQ(FindResourceA(module.get(), "TINY", MAKEINTRESOURCEA(99)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  EXPECT_EQ(FindResourceA(nullptr, "TINY", RT_BITMAP), nullptr);
}

}  // namespace
