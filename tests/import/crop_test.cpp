// Size queries, sub-image copies and crops, with the crop checked against its pixel-by-pixel
// scans.
#include "import/import_internal.h"
#include "import_fixture.h"
#include "user/icons.h"

namespace qv::testing {
namespace {

// An image holding the picture's colours as stored pixels (loaded straight, so nothing changes).
BufferImage* ImageOf(const TestPicture& p) {
  // The bitmap is deleted as soon as the image exists, so the image must hold its own copy of the
  // pixels and a test has only the image to deal with.
  win::HBITMAP bitmap = MakeBitmap(p);
  BufferImage* image = CreateBufferImageFromBitmap(bitmap);
  win::DeleteObject(bitmap);
  return image;
}

// The crop's scans as described: one GetBufferImagePixel per step, each side over the whole
// image.
CropMargins ReferenceCrop(BufferImage* image, int32_t sides) {
  // Masking first makes 0x100 the same as 0, which means all sides, while 0x10 stays non-zero and
  // matches no side.
  const int32_t w = image->width, h = image->height, s = sides & 0xFF;
  // An alpha of 1 already counts as visible; the colour bytes play no part.
  auto visible = [&](int32_t x, int32_t y) { return (GetBufferImagePixel(image, x, y) >> 24) > 0; };
  // These are the outermost lines of the image, so a side that is not scanned ends with a margin
  // of 0: right = w - 1 gives w - (w - 1) - 1 = 0.
  int32_t left = 0, top = 0, right = w - 1, bottom = h - 1;
  // Walks whole lines inwards from one side and returns the index of the first one with a visible
  // pixel. When there is none it returns `none`, chosen so that the margin becomes the full size:
  // w for left, and -1 for right because w - (-1) - 1 = w.
  auto scan = [&](bool byColumn, bool forward, int32_t none) {
    const int32_t outer = byColumn ? w : h, inner = byColumn ? h : w;
    for (int32_t o = 0; o < outer; ++o) {
      const int32_t line = forward ? o : outer - 1 - o;
      for (int32_t i = 0; i < inner; ++i) {
        if (byColumn ? visible(line, i) : visible(i, line)) return line;
      }
    }
    return none;
  };
  if (s == 0 || (s & CropLeft)) left = scan(true, true, w);
  if (s == 0 || (s & CropTop)) top = scan(false, true, h);
  if (s == 0 || (s & CropRight)) right = scan(true, false, -1);
  if (s == 0 || (s & CropBottom)) bottom = scan(false, false, -1);
  // The scans give line indexes, but the right and bottom margins count the lines cut off. In a 10
  // wide image whose last visible column is 3, right is 10 - 3 - 1 = 6.
  return CropMargins{left, top, w - right - 1, h - bottom - 1};
}

class CropTest : public DriverTest {};

// The only visible pixel is at (3, 4) of a 10 x 10 image, so a full crop cuts 3 columns left, 4
// rows above, 10 - 3 - 1 = 6 columns right and 10 - 4 - 1 = 5 rows below. Sides that are not asked
// for must report 0 and keep their lines.
TEST_P(CropTest, SinglePixelCropsPerSides) {
  TestPicture p = MakePicture(10, 10);
  p.At(3, 4) = Rgba(9, 8, 7, 255);
  BufferImage* image = ImageOf(p);
  ASSERT_NE(image, nullptr);
  struct Case {
    int32_t sides, w, h;
    CropMargins m;
  } cases[] = {
      {0, 1, 1, {3, 4, 6, 5}},
      {CropLeft | CropTop | CropRight | CropBottom, 1, 1, {3, 4, 6, 5}},
      {CropTop | CropBottom, 10, 1, {0, 4, 0, 5}},
      {CropLeft, 7, 10, {3, 0, 0, 0}},
      {0x100, 1, 1, {3, 4, 6, 5}},           // only the lowest byte counts: all sides
      {0x10, 10, 10, {0, 0, 0, 0}},          // no known side bit: nothing scanned
  };
  for (const Case& c : cases) {
    // -1 is no possible margin, so a field the crop forgets to write shows up in the comparison,
    // even where 0 is expected.
    CropMargins m{-1, -1, -1, -1};
    BufferImage* cropped = CropBufferImage(image, &m, c.sides);
    ASSERT_NE(cropped, nullptr) << c.sides;
    EXPECT_EQ(cropped->width, c.w) << c.sides;
    EXPECT_EQ(cropped->height, c.h) << c.sides;
    EXPECT_EQ(std::tie(m.left, m.top, m.right, m.bottom),
              std::tie(c.m.left, c.m.top, c.m.right, c.m.bottom))
        << c.sides;
    // The pixel moves by the left and top margins: with CropLeft alone it lands on (0, 4), with
    // all sides on (0, 0).
    EXPECT_EQ(GetBufferImagePixel(cropped, 3 - m.left, 4 - m.top), Rgba(9, 8, 7, 255));
  }
}

TEST_P(CropTest, TransparentImageCropsToNoneButFillsTheMargins) {
  BufferImage* image = ImageOf(MakePicture(6, 5));
  // The count is compared after the failed crops, since a crop that returns null must not leave a
  // new image in the list.
  const size_t images = imageSubSystem.bufferImages.size();
  CropMargins m;
  EXPECT_EQ(CropBufferImage(image, &m, 0), nullptr);
  // With nothing visible the scans run off the far end, so left is the full width 6 and top the
  // full height 5.
  EXPECT_EQ(m.left, 6);
  EXPECT_EQ(m.top, 5);
  EXPECT_EQ(AutoCropBufferImage(image), nullptr);
  EXPECT_EQ(imageSubSystem.bufferImages.size(), images);
  EXPECT_EQ(CropBufferImage(nullptr, &m, 0), nullptr);
}

TEST_P(CropTest, OpaqueImageComesBackAsAnEqualCopy) {
  const TestPicture p = RandomPicture(8, 6, 31, true);
  BufferImage* image = ImageOf(p);
  // The margins start at 9 so that the zeros checked below must have been written by the crop.
  CropMargins m{9, 9, 9, 9};
  BufferImage* copy = CropBufferImage(image, &m, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, image);
  EXPECT_EQ(ReadImage(copy).rgba, p.rgba);
  EXPECT_EQ(std::tie(m.left, m.top, m.right, m.bottom), std::make_tuple(0, 0, 0, 0));
}

TEST_P(CropTest, MatchesThePixelByPixelScans) {
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    // Sizes run from 5 to 11 wide and 4 to 8 high, so that width and height vary independently of
    // each other.
    TestPicture p = MakePicture(int32_t(5 + seed % 7), int32_t(4 + seed % 5));
    // A few visible pixels scattered over a transparent picture.
    TestPicture noise = RandomPicture(p.width, p.height, seed);
    // About one pixel in nine is taken over. Setting the lowest alpha bit keeps it visible even
    // where the random alpha was 0.
    for (size_t i = 0; i < p.rgba.size(); ++i)
      if (noise.rgba[i] % 9 == 0) p.rgba[i] = noise.rgba[i] | 0x01000000u;
    BufferImage* image = ImageOf(p);
    // All sides by way of 0 and 15, each side bit alone, and two pairs.
    for (int32_t sides : {0, 1, 2, 4, 8, 5, 10, 15}) {
      CropMargins got;
      BufferImage* cropped = CropBufferImage(image, &got, sides);
      const CropMargins want = ReferenceCrop(image, sides);
      EXPECT_EQ(std::tie(got.left, got.top, got.right, got.bottom),
                std::tie(want.left, want.top, want.right, want.bottom))
          << "seed " << seed << " sides " << sides;
      // A null result is allowed here, as a picture may have no visible pixel; its margins have
      // been compared by then.
      if (cropped) {
        EXPECT_EQ(cropped->width, p.width - want.left - want.right);
        FreeBufferImage(cropped);
      }
    }
  }
}

TEST_P(CropTest, CopyRectChecksItsArgumentsAndClipsToTheSource) {
  const TestPicture p = RandomPicture(8, 8, 32, true);
  BufferImage* image = ImageOf(p);
  const size_t images = imageSubSystem.bufferImages.size();
  EXPECT_EQ(CopyBufferImageRect(image, -1, 0, 2, 2), nullptr);
  EXPECT_EQ(CopyBufferImageRect(image, 0, -1, 2, 2), nullptr);
  EXPECT_EQ(CopyBufferImageRect(image, 0, 0, 0, 2), nullptr);
  EXPECT_EQ(CopyBufferImageRect(image, 0, 0, 2, -2), nullptr);
  EXPECT_EQ(CopyBufferImageRect(nullptr, 0, 0, 2, 2), nullptr);
  // None of the refused calls may have added an image.
  EXPECT_EQ(imageSubSystem.bufferImages.size(), images);

  // Only columns 5 to 7 and rows 6 and 7 lie inside the 8 x 8 source, but the copy keeps the
  // requested width of 4. Its pixel (2, 1) is the source's last one, (7, 7), while (3, 0) and (0,
  // 3) fall outside.
  BufferImage* part = CopyBufferImageRect(image, 5, 6, 4, 4);  // sticks out right and below
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->width, 4);
  EXPECT_EQ(GetBufferImagePixel(part, 0, 0), p.At(5, 6));
  EXPECT_EQ(GetBufferImagePixel(part, 2, 1), p.At(7, 7));
  // Outside the source: transparent, never left-over pixels of an earlier image.
  EXPECT_EQ(GetBufferImagePixel(part, 3, 0), 0u);
  EXPECT_EQ(GetBufferImagePixel(part, 0, 3), 0u);
}

TEST_P(CropTest, SizesOfIconsBitmapsAndImages) {
  TempFolder folder;
  WriteIcon(folder.File("i.ico"), RandomPicture(24, 24, 33), 32, {});
  // Size 0, 0 without a default-size flag loads the icon at its stored size, which the checks for
  // 24 rely on.
  auto icon = static_cast<win::HICON>(win::LoadImageA(nullptr, folder.File("i.ico").c_str(),
                                                      win::IMAGE_ICON, 0, 0, win::LR_LOADFROMFILE));
  ASSERT_NE(icon, nullptr);
  win::HBITMAP bitmap = MakeBitmap(MakePicture(7, 3));
  BufferImage* image = CreateBufferImage(5, 9);
  EXPECT_EQ(BufferImageWidth(icon), 24);
  EXPECT_EQ(BufferImageHeight(icon), 24);
  EXPECT_EQ(BufferImageWidth(bitmap), 7);
  EXPECT_EQ(BufferImageHeight(bitmap), 3);
  EXPECT_EQ(BufferImageWidth(image), 5);
  EXPECT_EQ(BufferImageHeight(image), 9);
  int local = 0;
  EXPECT_EQ(BufferImageWidth(nullptr), 0);
  // An address that belongs to no image and no handle must give 0, so the lookup may not simply
  // read a width through the pointer.
  EXPECT_EQ(BufferImageWidth(&local), 0);
  win::DestroyIcon(icon);
  win::DeleteObject(bitmap);
  // The handles are used again on purpose: once destroyed, they must count as unknown and give 0.
  EXPECT_EQ(BufferImageWidth(icon), 0);
  EXPECT_EQ(BufferImageHeight(bitmap), 0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, CropTest, ::testing::Values(DriverGDI, DriverDirect2D),
                         DriverName);

}  // namespace
}  // namespace qv::testing
