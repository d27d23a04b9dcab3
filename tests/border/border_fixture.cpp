/*
 * Builds the test pictures and turns them into images, border pieces and whole borders for the
 * border tests, and reads images back for pixel comparison. Pixels travel from a Picture through
 * BottomUp into a 32-bit bitmap and then a BufferImage; ReadImage takes the way back. Helpers that
 * create something record a test failure and carry on, so a null can reach the caller. The fixture
 * class starts the image subsystem before the test body runs and closes open drawing batches after
 * it.
 */
#include "border_fixture.h"

#include "border/border_internal.h"
#include "gdi/dib.h"
#include "gdi/gdi.h"
#include "import/import.h"
#include "import/import_internal.h"
#include "kernel/kernel.h"
#include "transfer/transfer.h"

namespace qv::bordertest {

// Clips the rectangle to the picture, because at() does no bounds check. A rectangle wholly
// outside, or one with no positive size, paints nothing.
void Picture::Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  for (int32_t yy = std::max(y, 0); yy < std::min(y + h, height); ++yy)
    for (int32_t xx = std::max(x, 0); xx < std::min(x + w, width); ++xx) at(xx, yy) = colour;
}

std::vector<uint8_t> BottomUp(const Picture& p) {
  std::vector<uint8_t> out(p.pixels.size() * 4);
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x) {
      const uint32_t c = p.at(x, y);
      // Row y goes to row height - 1 - y. Four bytes per pixel keep each row a multiple of four
      // bytes, so no row padding is needed.
      uint8_t* d = &out[(size_t(p.height - 1 - y) * p.width + x) * 4];
      // Rgba keeps red in the lowest byte, so blue is fetched from bits 16 to 23 to come first.
      d[0] = uint8_t(c >> 16);
      d[1] = uint8_t(c >> 8);
      d[2] = uint8_t(c);
      d[3] = uint8_t(c >> 24);
    }
  return out;
}

BufferImage* MakeImage(const Picture& p) {
  void* bits = nullptr;
  // bottom-up, as BottomUp lays it out
  win::HBITMAP bitmap = win::CreateDIB32(p.width, p.height, false, &bits);
  EXPECT_NE(bitmap, nullptr);
  if (!bitmap) return nullptr;
  std::vector<uint8_t> bytes = BottomUp(p);
  std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(bits));
  BufferImage* image = CreateBufferImageFromBitmap(bitmap);
  // The bitmap only carries the pixels over, so it is released whether or not an image was made.
  win::DeleteObject(bitmap);
  EXPECT_NE(image, nullptr);
  return image;
}

Picture ReadImage(BufferImage* image) {
  // A null image reads as an empty Picture, which lets tests compare empty border slots like
  // filled ones.
  if (!image) return {};
  Picture p(image->width, image->height);
  // One export instead of a locked call per pixel: the same stored pixels, much faster.
  win::HBITMAP bitmap = BufferImageToBitmap(image);
  EXPECT_NE(bitmap, nullptr);
  if (!bitmap) return p;
  win::BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(win::BITMAPINFOHEADER);
  info.bmiHeader.biWidth = p.width;
  info.bmiHeader.biHeight = -p.height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = win::BI_RGB;
  std::vector<uint8_t> bytes(p.pixels.size() * 4);
  const int read = win::GetDIBits(nullptr, bitmap, 0, win::UINT(p.height), bytes.data(), &info, win::DIB_RGB_COLORS);
  win::DeleteObject(bitmap);
  EXPECT_EQ(read, p.height);
  // The export was asked for top-down, so byte group i belongs to pixel i without a flip; only
  // blue and red change places.
  for (size_t i = 0; i < p.pixels.size(); ++i)
    p.pixels[i] = Rgba(bytes[i * 4 + 2], bytes[i * 4 + 1], bytes[i * 4], bytes[i * 4 + 3]);
  return p;
}

BufferImage* MakeClearImage(int32_t w, int32_t h) {
  BufferImage* image = CreateBufferImage(w, h);
  EXPECT_NE(image, nullptr);
  if (image) ClearBufferImage(image);
  return image;
}

BorderImage* NotchedCompanionBorder() {
  Picture companion(30, 30, Rgba(0, 0, 0, 255));
  for (int32_t y : {0, 28})
    for (int32_t x : {0, 28}) companion.Fill(x, y, 2, 2, 0);
  // Column 10 is split.left, so this pixel is the first one of the top edge piece and not part of
  // a corner.
  companion.at(10, 0) = 0;
  const win::RECT split{10, 10, 20, 20};
  return CreateBorderImageFromRect(MakeImage(Picture(30, 30, Rgba(9, 9, 9, 255))), MakeImage(companion), &split);
}

Picture FramePicture(int32_t W, int32_t H) {
  Picture p(W, H);
  const uint32_t solid = Rgba(200, 150, 60, 255);
  // One side, given as a function that paints (along, depth) for that side.
  auto side = [&](int32_t length, auto&& put) {
    const int32_t capFrom = kSolid + 1, capTo = capFrom + kCapLength;
    for (int32_t along = 0; along < length; ++along) {
      const bool startCap = along >= capFrom && along < capTo;
      const bool endCap = along >= length - capTo && along < length - capFrom;
      const int32_t solidDepth = startCap ? kSolid - 1 : endCap ? kSolid - 2 : kSolid;
      for (int32_t depth = 0; depth < solidDepth; ++depth) put(along, depth, solid);
      if (!startCap && !endCap) {
        // The soft inner line: its alpha tells the position within the period.
        const uint32_t a = 40 + uint32_t(((along - capTo) % kPeriod + kPeriod) % kPeriod) * 15;
        put(along, kSolid, Rgba(a / 2, a / 3, a / 4, a));
      }
    }
  };
  auto keep = [&](int32_t x, int32_t y, uint32_t c) {
    // Where two sides overlap (the corners), the more opaque pixel stays.
    if (AlphaOf(c) >= AlphaOf(p.at(x, y))) p.at(x, y) = c;
  };
  side(W, [&](int32_t a, int32_t d, uint32_t c) { keep(a, d, c); });
  // Only the depth is mirrored for the opposite side; positions still run left to right, so both
  // start caps lie at the left.
  side(W, [&](int32_t a, int32_t d, uint32_t c) { keep(a, H - 1 - d, c); });
  side(H, [&](int32_t a, int32_t d, uint32_t c) { keep(d, a, c); });
  side(H, [&](int32_t a, int32_t d, uint32_t c) { keep(W - 1 - d, a, c); });
  // Solid corners, so that the outline is closed wherever two sides meet.
  for (int32_t cy : {0, H - kSolid - 1})
    for (int32_t cx : {0, W - kSolid - 1}) p.Fill(cx, cy, kSolid + 1, kSolid + 1, solid);
  return p;
}

BorderPiece MakePiece(int32_t kind, const Picture& p) {
  BorderPiece piece;
  piece.kind = kind;
  piece.image = MakeImage(p);
  piece.width = p.width;
  piece.height = p.height;
  // Must come last, as the profiles are built from the kind, image and size set above.
  BuildPieceProfiles(piece);
  return piece;
}

Picture Band(int32_t w, int32_t h, int32_t from, int32_t to, uint32_t colour) {
  Picture p(w, h);
  p.Fill(0, from, w, to - from, colour);
  return p;
}

void BorderDriverTest::SetUp() {
  win::ResetReportedVersion();
  // A driver other than the requested one ends the set-up here, before a batch is opened.
  ASSERT_EQ(StartImageSubSystem(GetParam()), GetParam());
  if (IsDirect2D()) BeginBufferDraw();
}

// Loops until the depth is zero, so batches a failed test left nested are closed too. Under GDI
// there is normally nothing to close.
void BorderDriverTest::TearDown() {
  while (imageSubSystem.batchDepth > 0) EndBufferDraw();
}

// GoogleTest appends this to the test name, so it must be unique per parameter and hold only
// letters, digits and underscores.
std::string DriverName(const ::testing::TestParamInfo<int32_t>& info) {
  return info.param == DriverDirect2D ? "Direct2D" : "GDI";
}

}  // namespace qv::bordertest
