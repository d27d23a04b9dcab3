/*
 * Makes the inputs of the import tests and reads their outputs back. Pictures are held top row
 * first as 32-bit values with red in the lowest byte. ColourRows turns them into the bottom-up,
 * blue-first rows shared by the BMP and icon writers and MakeBitmap, while ReadBitmap and
 * ReadImage convert results back, so that tests can compare plain vectors. DriverTest starts the
 * image subsystem with the driver under test before each test body, and SnapshotBuffers records
 * that subsystem's shared state for comparison.
 */
#include "import_fixture.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>

#include "gdi/dib.h"
#include "runtime/png_write.h"

namespace qv::testing {

void DriverTest::SetUp() {
  const int32_t driver = StartImageSubSystem(GetParam());
  // The subsystem may report another driver than the one asked for. Skipping then avoids a pass
  // under the wrong driver's name.
  if (driver != GetParam()) GTEST_SKIP() << "driver " << GetParam() << " not available";
  // The image subsystem is global, so a folder set by one test would otherwise carry over into the
  // next.
  imageSubSystem.imageFolder.clear();
}

std::string DriverName(const ::testing::TestParamInfo<int32_t>& info) {
  return info.param == DriverDirect2D ? "Direct2D" : "GDI";
}

TempFolder::TempFolder() {
  static std::atomic<int> serial{0};
  // The process id keeps test programs running side by side apart, the serial number separates
  // folders within one process. Process ids are reused, so a folder left by an earlier run is
  // removed first.
  path_ = std::filesystem::temp_directory_path() /
          ("qv-import-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  // With an error code the removal does not throw on file system errors, which would end the
  // program from inside a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

TestPicture MakePicture(int32_t w, int32_t h, uint32_t fill) {
  TestPicture p;
  p.width = w;
  p.height = h;
  p.rgba.assign(size_t(w) * size_t(h), fill);
  return p;
}

TestPicture RandomPicture(int32_t w, int32_t h, uint64_t seed, bool opaque) {
  TestPicture p = MakePicture(w, h);
  // The state depends on the seed alone, so a failing seed can be replayed. Opaque pictures draw
  // one number per pixel and others two, so the same seed gives different colours in the two modes
  // after the first pixel.
  uint64_t state = seed;
  auto next = [&state] {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  for (uint32_t& c : p.rgba) {
    c = uint32_t(next());
    if (opaque) {
      c |= 0xFF000000u;
    } else {
      // Plenty of the alphas that matter: 0, 255 and everything between.
      const uint32_t pick = uint32_t(next() % 4);
      // A quarter of the pixels become fully transparent with their colour kept, a quarter opaque,
      // and the rest keep their random alpha.
      if (pick == 0) c &= 0x00FFFFFFu;
      if (pick == 1) c |= 0xFF000000u;
    }
  }
  return p;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WritePng(const std::string& path, const TestPicture& p) {
  std::vector<uint8_t> rows(p.rgba.size() * 4);
  // Copying the value as it lies in memory gives R, G, B, A only on a little-endian machine, where
  // the lowest byte comes first.
  for (size_t i = 0; i < p.rgba.size(); ++i) std::memcpy(&rows[i * 4], &p.rgba[i], 4);
  // A failed assertion leaves only this helper; the calling test runs on.
  ASSERT_TRUE(rt::SavePng(path.c_str(), p.width, p.height, rows.data(), rt::PixelOrder::RGBA));
}

namespace {

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// A positive height means bottom-up rows, matching ColourRows. WriteIcon passes twice the
// picture's height.
void PutInfoHeader(std::vector<uint8_t>& v, int32_t w, int32_t h, int32_t bits, uint32_t size) {
  Put32(v, 40);
  Put32(v, uint32_t(w));
  Put32(v, uint32_t(h));
  Put16(v, 1);
  Put16(v, uint32_t(bits));
  Put32(v, 0);
  Put32(v, size);
  Put32(v, 0);
  Put32(v, 0);
  Put32(v, 0);
  Put32(v, 0);
}

// Bottom-up rows of B, G, R (, A), padded to 4 bytes.
std::vector<uint8_t> ColourRows(const TestPicture& p, int32_t bits, bool alphaZero) {
  // Rounds a row up to a multiple of 4 bytes: 5 pixels at 24 bits are 15 bytes and take 16.
  const int32_t bpp = bits / 8, stride = (p.width * bpp + 3) & ~3;
  std::vector<uint8_t> out(size_t(stride) * p.height, 0);
  for (int32_t y = 0; y < p.height; ++y) {
    uint8_t* row = out.data() + size_t(p.height - 1 - y) * stride;
    for (int32_t x = 0; x < p.width; ++x) {
      const uint32_t c = p.At(x, y);
      row[x * bpp + 0] = uint8_t(c >> 16);
      row[x * bpp + 1] = uint8_t(c >> 8);
      row[x * bpp + 2] = uint8_t(c);
      // With alphaZero the file has an alpha byte that is 0 throughout, whatever the picture
      // holds, giving a 32-bit image without any alpha.
      if (bpp == 4) row[x * bpp + 3] = alphaZero ? 0 : uint8_t(c >> 24);
    }
  }
  return out;
}

}  // namespace

void WriteBmp24(const std::string& path, const TestPicture& p) {
  const std::vector<uint8_t> rows = ColourRows(p, 24, false);
  std::vector<uint8_t> v{'B', 'M'};
  // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
  // pixels written below.
  Put32(v, uint32_t(54 + rows.size()));
  Put32(v, 0);
  Put32(v, 54);
  PutInfoHeader(v, p.width, p.height, 24, uint32_t(rows.size()));
  v.insert(v.end(), rows.begin(), rows.end());
  WriteBytes(path, v);
}

void WriteIcon(const std::string& path, const TestPicture& p, int32_t bitCount,
               const std::vector<uint8_t>& transparent, bool alphaZero) {
  const std::vector<uint8_t> rows = ColourRows(p, bitCount, alphaZero);
  // The mask has one bit per pixel in rows padded to 32 bits: 24 pixels take 4 bytes, 33 take 8.
  const int32_t maskStride = ((p.width + 31) / 32) * 4;
  std::vector<uint8_t> mask(size_t(maskStride) * p.height, 0);
  for (int32_t y = 0; y < p.height; ++y) {
    for (int32_t x = 0; x < p.width; ++x) {
      // An empty list leaves the mask all 0. Otherwise it needs width * height entries, top row
      // first like the picture.
      if (!transparent.empty() && transparent[size_t(y) * p.width + x]) {
        // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1. Rows are
        // flipped to match the colour rows.
        mask[size_t(p.height - 1 - y) * maskStride + x / 8] |= uint8_t(0x80 >> (x % 8));
      }
    }
  }
  const uint32_t imageBytes = uint32_t(40 + rows.size() + mask.size());
  std::vector<uint8_t> v;
  Put16(v, 0);
  Put16(v, 1);
  Put16(v, 1);
  // The directory has one byte per side, so 256 is stored as 0, which is how the icon format
  // writes that size.
  v.push_back(uint8_t(p.width));
  v.push_back(uint8_t(p.height));
  v.push_back(0);
  v.push_back(0);
  Put16(v, 1);
  Put16(v, uint32_t(bitCount));
  Put32(v, imageBytes);
  // The image starts after the 6-byte directory header and one 16-byte entry, 22 bytes in all.
  Put32(v, 22);
  // The height is doubled because an icon's info header counts the colour rows and the mask rows
  // together.
  PutInfoHeader(v, p.width, p.height * 2, bitCount, uint32_t(rows.size() + mask.size()));
  v.insert(v.end(), rows.begin(), rows.end());
  v.insert(v.end(), mask.begin(), mask.end());
  WriteBytes(path, v);
}

win::HBITMAP MakeBitmap(const TestPicture& p, int32_t bitCount) {
  win::BITMAPINFO info = win::DIBInfo(p.width, p.height, win::WORD(bitCount), false);
  void* bits = nullptr;
  win::HBITMAP bitmap =
      win::CreateDIBSection(nullptr, &info, win::DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  const std::vector<uint8_t> rows = ColourRows(p, bitCount, false);
  // One plain copy is enough because the section is bottom-up and its rows are padded to 4 bytes,
  // just as ColourRows lays them out.
  std::memcpy(bits, rows.data(), rows.size());
  return bitmap;
}

TestPicture ReadBitmap(win::HBITMAP bitmap) {
  win::BITMAP bm{};
  if (!win::GetObjectA(bitmap, sizeof(bm), &bm)) return {};
  TestPicture p = MakePicture(bm.bmWidth, bm.bmHeight);
  win::BITMAPINFO info = win::DIBInfo(bm.bmWidth, bm.bmHeight, 32, true);  // top-down
  std::vector<uint8_t> bytes(size_t(bm.bmWidth) * bm.bmHeight * 4);
  // The call returns the number of rows copied; anything but the full height counts as a failure
  // and gives an empty picture.
  if (win::GetDIBits(nullptr, bitmap, 0, win::UINT(bm.bmHeight), bytes.data(), &info,
                     win::DIB_RGB_COLORS) != bm.bmHeight) {
    return {};
  }
  for (size_t i = 0; i < p.rgba.size(); ++i) {
    const uint8_t* px = &bytes[i * 4];
    p.rgba[i] = Rgba(px[2], px[1], px[0], px[3]);
  }
  return p;
}

TestPicture ReadImage(BufferImage* image) {
  if (!image) {
    // The failure is recorded without stopping, and the empty picture has size 0, so a check of
    // the width afterwards can end the test.
    ADD_FAILURE() << "no image to read";
    return {};
  }
  TestPicture p = MakePicture(image->width, image->height);
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x) p.At(x, y) = GetBufferImagePixel(image, x, y);
  return p;
}

BufferSnapshot SnapshotBuffers() {
  BufferSnapshot s;
  // The lock is held for the whole walk, so the buffers and their nodes stay consistent with each
  // other within one snapshot.
  SuperBufferLock lock;
  s.shape.push_back(int64_t(imageSubSystem.bufferImages.size()));
  for (const SuperBuffer& b : imageSubSystem.superBuffers) {
    s.shape.insert(s.shape.end(), {b.width, b.height, int64_t(b.nodes.size()), b.enabled});
    for (const BufferNode& n : b.nodes) {
      s.shape.insert(s.shape.end(), {n.rect.left, n.rect.top, n.rect.right, n.rect.bottom,
                                     int64_t(reinterpret_cast<uintptr_t>(n.owner))});
    }
    win::BITMAP bm{};
    // Pixels are recorded only for buffers whose bitmap gives direct access to its bits. Direct2D
    // buffers add just their shape, so a changed pixel there goes unnoticed.
    if (!b.isDirect2D && win::GetObjectA(SurfaceBitmap(b), sizeof(bm), &bm) && bm.bmBits) {
      const auto* bits = static_cast<const uint8_t*>(bm.bmBits);
      s.bytes.insert(s.bytes.end(), bits, bits + size_t(bm.bmWidthBytes) * bm.bmHeight);
    }
  }
  return s;
}

uint32_t Premultiplied(uint32_t c) {
  const uint32_t a = c >> 24;
  // The division cuts off: 200 at alpha 128 is 25600 / 255 = 100.4 and becomes 100. Alpha 0 makes
  // the whole value 0.
  return Rgba((c & 0xFF) * a / 255, ((c >> 8) & 0xFF) * a / 255, ((c >> 16) & 0xFF) * a / 255, a);
}

}  // namespace qv::testing
