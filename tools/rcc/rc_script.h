// The resources of one script as rcc understands them, between reading and writing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rcc {

// A resource name: a number, or a text kept in upper case as Windows resource compilers do.
struct ResName {
  bool isId = true;
  uint16_t id = 0;
  std::string name;
};

struct StringEntry {
  uint16_t id = 0;
  uint16_t language = 0x409;
  std::u16string text;
};

struct Control {
  std::string className;   // upper case
  uint16_t classAtom = 0;  // 0x80 button ... 0x85 combo box; 0 when the class is named
  std::u16string text;
  int32_t id = 0;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  uint32_t helpId = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
};

struct Dialog {
  ResName name;
  uint16_t language = 0x409;
  bool isEx = false;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  uint32_t helpId = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  bool hasCaption = false;
  std::u16string caption;
  bool hasFont = false;
  std::u16string fontName;
  uint16_t fontSize = 0;
  uint16_t fontWeight = 0;
  uint8_t fontItalic = 0;
  uint8_t fontCharset = 1;
  std::vector<Control> controls;
};

struct Bitmap {
  ResName name;
  uint16_t language = 0x409;
  std::vector<uint8_t> data;  // the file without its 14-byte BITMAPFILEHEADER
};

struct VersionValue {
  std::u16string key;
  bool isText = false;
  std::u16string text;
  std::vector<uint16_t> words;
};

struct VersionBlock {
  std::u16string key;
  std::vector<VersionBlock> blocks;
  std::vector<VersionValue> values;
};

struct VersionInfo {
  ResName name;
  uint16_t language = 0x409;
  uint16_t fileVersion[4] = {0, 0, 0, 0};
  uint16_t productVersion[4] = {0, 0, 0, 0};
  uint32_t fileFlagsMask = 0;
  uint32_t fileFlags = 0;
  uint32_t fileOs = 0;
  uint32_t fileType = 0;
  uint32_t fileSubtype = 0;
  std::vector<VersionBlock> blocks;
};

struct Script {
  std::vector<StringEntry> strings;
  std::vector<Dialog> dialogs;
  std::vector<Bitmap> bitmaps;
  std::vector<VersionInfo> versions;
  std::vector<std::string> dependencies;  // every file read, for the build's dependency list
};

// A resource as Windows stores it in a module.
struct RawResource {
  uint16_t typeId = 0;
  ResName name;
  uint16_t language = 0x409;
  uint16_t memoryFlags = 0x1030;
  std::vector<uint8_t> data;
};

struct ReadOptions {
  std::vector<std::string> includeDirs;
  std::vector<std::pair<std::string, std::string>> defines;
};

// Reads a script; on failure returns false with "file:line: message" in `error`.
bool readScript(const std::string& path, const ReadOptions& options, Script& script,
                std::string& error);

// The Windows form of every resource of the script, in the order windres writes them.
std::vector<RawResource> buildRawResources(const Script& script);

// Text conversions between the ANSI code page 1252 and UTF-16.
std::u16string fromCp1252(const std::string& text);
std::string toCp1252(const std::u16string& text);

}  // namespace rcc
