// The Windows forms of the resources: string-table blocks, DLGTEMPLATE and DLGTEMPLATEEX,
// bitmaps without their file header and the VS_VERSIONINFO tree, laid out byte for byte as
// windres lays them out, so a module's resource bytes are the same on both platforms.
#include "rc_script.h"

#include <algorithm>
#include <map>

namespace rcc {
namespace {

// Code page 1252 characters 0x80 to 0x9F; the rest of the page equals Latin-1.
const char16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Builds a resource as a flat byte list in little-endian order. Offsets count from this object's
// own start, and nothing is aligned unless the caller asks for it with align4.
class Bytes {
 public:
  std::vector<uint8_t> data;
  void u8(uint8_t v) { data.push_back(v); }
  void u16(uint16_t v) {
    data.push_back(static_cast<uint8_t>(v & 0xFF));
    data.push_back(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t v) {
    u16(static_cast<uint16_t>(v & 0xFFFF));
    u16(static_cast<uint16_t>(v >> 16));
  }
  // Writes the UTF-16 units and a zero terminator, so an empty string still takes two bytes.
  void str(const std::u16string& s) {
    for (char16_t c : s)
      u16(static_cast<uint16_t>(c));
    u16(0);
  }
  // Pads with zeros to a multiple of four counted from the start of this buffer: 38 bytes become
  // 40, and 40 stay 40.
  void align4() {
    while (data.size() % 4)
      data.push_back(0);
  }
  // Overwrites two bytes that were written earlier; both must already exist, because the buffer is
  // not grown here.
  void patch16(size_t at, uint16_t v) {
    data[at] = static_cast<uint8_t>(v & 0xFF);
    data[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  size_t size() const { return data.size(); }
  void append(const std::vector<uint8_t>& more) {
    data.insert(data.end(), more.begin(), more.end());
  }
};

void writeDialogItems(Bytes& b, const Dialog& d) {
  for (const Control& c : d.controls) {
    // Each item is aligned before it is written, not after, so the last one leaves no padding at
    // the end of the template.
    b.align4();
    // The two template forms differ in field order: the extended one puts the extended style
    // before the style, the plain one after it. Further down, the id is 32 bits wide in the
    // extended form and 16 in the plain one.
    if (d.isEx) {
      b.u32(c.helpId);
      b.u32(c.exStyle);
      b.u32(c.style);
    } else {
      b.u32(c.style);
      b.u32(c.exStyle);
    }
    b.u16(static_cast<uint16_t>(c.x));
    b.u16(static_cast<uint16_t>(c.y));
    b.u16(static_cast<uint16_t>(c.cx));
    b.u16(static_cast<uint16_t>(c.cy));
    if (d.isEx)
      b.u32(static_cast<uint32_t>(c.id));
    else
      b.u16(static_cast<uint16_t>(c.id));
    // A nonzero atom is written as the marker 0xFFFF and the atom; zero means the class goes out
    // by name.
    if (c.classAtom) {
      b.u16(0xFFFF);
      b.u16(c.classAtom);
    } else {
      b.str(fromCp1252(c.className));
    }
    b.str(c.text);
    b.u16(0);  // no creation data
  }
}

std::vector<uint8_t> dialogBytes(const Dialog& d) {
  Bytes b;
  if (d.isEx) {
    // The version word 1 and the signature 0xFFFF tell a reader that this is the extended form; a
    // plain template begins directly with its style.
    b.u16(1);
    b.u16(0xFFFF);
    b.u32(d.helpId);
    b.u32(d.exStyle);
    b.u32(d.style);
  } else {
    b.u32(d.style);
    b.u32(d.exStyle);
  }
  b.u16(static_cast<uint16_t>(d.controls.size()));
  b.u16(static_cast<uint16_t>(d.x));
  b.u16(static_cast<uint16_t>(d.y));
  b.u16(static_cast<uint16_t>(d.cx));
  b.u16(static_cast<uint16_t>(d.cy));
  b.u16(0);  // no menu
  b.u16(0);  // the dialog class
  b.str(d.caption);
  // A reader of the template uses this same style bit to know whether font fields follow, so the
  // bit and the fields must appear together.
  if (d.style & 0x40) {  // DS_SETFONT
    b.u16(d.fontSize);
    if (d.isEx) {
      b.u16(d.fontWeight);
      b.u8(d.fontItalic);
      b.u8(d.fontCharset);
    }
    b.str(d.fontName);
  }
  writeDialogItems(b, d);
  return b.data;
}

// One node of the version tree: wLength, wValueLength, wType, key, padding, value, padding,
// children. wLength covers the node without the padding after its last byte.
void versionNode(Bytes& out, const std::u16string& key, const std::vector<uint8_t>& value,
                 uint16_t valueLength, uint16_t type,
                 const std::vector<std::vector<uint8_t>>& children) {
  // The node gets a buffer of its own, so padding counts from the node's start and the length word
  // sits at offset 0. For the root, 6 header bytes and 32 for the key give 38, padded to 40; the
  // 52-byte value ends at 92, already aligned for the first child.
  Bytes b;
  b.u16(0);
  b.u16(valueLength);
  b.u16(type);
  b.str(key);
  b.align4();
  b.append(value);
  for (auto& child : children) {
    b.align4();
    b.append(child);
  }
  // The length is known once the children are in, so it replaces the zero written first.
  b.patch16(0, static_cast<uint16_t>(b.size()));
  out.append(b.data);
}

std::vector<uint8_t> versionBlockBytes(const VersionBlock& block);

// The value length counts UTF-16 units including the terminator for text (type 1), but bytes for
// numbers (type 0): "1.0" gives 4, and two words also give 4.
std::vector<uint8_t> versionValueBytes(const VersionValue& v) {
  Bytes out;
  if (v.isText) {
    // A text that already ends in "\0" (a common idiom) gets no second terminator.
    std::u16string text = v.text;
    if (text.empty() || text.back() != 0)
      text += char16_t(0);
    Bytes value;
    for (char16_t c : text)
      value.u16(static_cast<uint16_t>(c));
    versionNode(out, v.key, value.data, static_cast<uint16_t>(text.size()), 1, {});
  } else {
    Bytes value;
    for (uint16_t w : v.words)
      value.u16(w);
    versionNode(out, v.key, value.data, static_cast<uint16_t>(v.words.size() * 2), 0, {});
  }
  return out.data;
}

std::vector<uint8_t> versionBlockBytes(const VersionBlock& block) {
  std::vector<std::vector<uint8_t>> children;
  // Values go before nested blocks however the script interleaved them, since the two are kept in
  // separate lists.
  for (auto& v : block.values)
    children.push_back(versionValueBytes(v));
  for (auto& b : block.blocks)
    children.push_back(versionBlockBytes(b));
  Bytes out;
  versionNode(out, block.key, {}, 0, 1, children);
  return out.data;
}

std::vector<uint8_t> versionBytes(const VersionInfo& v) {
  Bytes fixed;
  fixed.u32(0xFEEF04BD);
  fixed.u32(0x00010000);
  // Each pair shares one 32-bit field with the first number in the high half: 1,2,3,4 becomes
  // 0x00010002 and 0x00030004.
  fixed.u32(static_cast<uint32_t>(v.fileVersion[0]) << 16 | v.fileVersion[1]);
  fixed.u32(static_cast<uint32_t>(v.fileVersion[2]) << 16 | v.fileVersion[3]);
  fixed.u32(static_cast<uint32_t>(v.productVersion[0]) << 16 | v.productVersion[1]);
  fixed.u32(static_cast<uint32_t>(v.productVersion[2]) << 16 | v.productVersion[3]);
  fixed.u32(v.fileFlagsMask);
  fixed.u32(v.fileFlags);
  fixed.u32(v.fileOs);
  fixed.u32(v.fileType);
  fixed.u32(v.fileSubtype);
  fixed.u32(0);
  fixed.u32(0);
  std::vector<std::vector<uint8_t>> children;
  for (auto& b : v.blocks)
    children.push_back(versionBlockBytes(b));
  Bytes out;
  versionNode(out, u"VS_VERSION_INFO", fixed.data, static_cast<uint16_t>(fixed.size()), 0,
              children);
  return out.data;
}

}  // namespace

std::u16string fromCp1252(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Plain char may be signed, so without this cast bytes from 0x80 up would fail the range test
    // and be sign-extended.
    unsigned char c = static_cast<unsigned char>(ch);
    out += (c >= 0x80 && c < 0xA0) ? Cp1252High[c - 0x80] : static_cast<char16_t>(c);
  }
  return out;
}

std::string toCp1252(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
      out += static_cast<char>(c);
      continue;
    }
    char mapped = '?';
    // Characters found in the table return to their byte, so 0x20AC gives 0x80. One the page lacks
    // stays '?', and a surrogate pair becomes two of them.
    for (int i = 0; i < 32; ++i) {
      if (Cp1252High[i] == c)
        mapped = static_cast<char>(0x80 + i);
    }
    out += mapped;
  }
  return out;
}

std::vector<RawResource> buildRawResources(const Script& script) {
  std::vector<RawResource> out;

  for (const Dialog& d : script.dialogs) {
    RawResource r;
    r.typeId = 5;
    r.name = d.name;
    r.language = d.language;
    r.memoryFlags = 0x1030;
    r.data = dialogBytes(d);
    out.push_back(std::move(r));
  }

  // Strings go in blocks of sixteen: block n + 1 holds ids 16n to 16n + 15.
  std::map<std::pair<uint16_t, uint16_t>, std::vector<const StringEntry*>> blocks;
  // The key orders blocks by language first, then by block number. Id 117 goes to block (117 >> 4)
  // + 1 = 8, slot 117 & 15 = 5. The stored pointers refer into script.strings, which must not
  // change meanwhile.
  for (const StringEntry& s : script.strings)
    blocks[{static_cast<uint16_t>(s.language), static_cast<uint16_t>((s.id >> 4) + 1)}].push_back(
        &s);
  for (auto& [key, entries] : blocks) {
    Bytes b;
    for (int i = 0; i < 16; ++i) {
      const StringEntry* found = nullptr;
      for (auto* e : entries) {
        if ((e->id & 15) == i)
          found = e;
      }
      // Each block has sixteen slots, and an unused one is a bare zero length. An empty string is
      // written the same way, so the two look alike in the output.
      if (!found) {
        b.u16(0);
        continue;
      }
      // The strings carry a length and no terminator; a reader reaches slot n by stepping over the
      // n slots before it.
      b.u16(static_cast<uint16_t>(found->text.size()));
      for (char16_t c : found->text)
        b.u16(static_cast<uint16_t>(c));
    }
    RawResource r;
    r.typeId = 6;
    r.name.isId = true;
    r.name.id = key.second;
    r.language = key.first;
    r.memoryFlags = 0x1030;
    r.data = std::move(b.data);
    out.push_back(std::move(r));
  }

  for (const Bitmap& bm : script.bitmaps) {
    RawResource r;
    r.typeId = 2;
    r.name = bm.name;
    r.language = bm.language;
    r.memoryFlags = 0x30;
    r.data = bm.data;
    out.push_back(std::move(r));
  }

  for (const VersionInfo& v : script.versions) {
    RawResource r;
    r.typeId = 16;
    r.name = v.name;
    r.language = v.language;
    r.memoryFlags = 0x30;
    r.data = versionBytes(v);
    out.push_back(std::move(r));
  }

  // Orders the output as bitmaps, dialogs, strings, versions. The sort must be stable to keep the
  // order built above within each type.
  std::stable_sort(out.begin(), out.end(),
                   [](const RawResource& a, const RawResource& b) { return a.typeId < b.typeId; });
  return out;
}

}  // namespace rcc
