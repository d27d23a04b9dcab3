/*
 * Checks loading, inspecting, copying and releasing icons and image lists, using icon files built
 * in memory with known pixels. The fixture gives each test a folder and records how many icons and
 * bitmaps exist beforehand, then compares the counts afterwards, so a forgotten release fails the
 * test that made it. SquareDib makes images whose alpha, colour and mask can be predicted from x
 * and y. Tests turn them into an icon handle, and View reads that handle back through GetIconInfo
 * into plain bytes. Handles must be released inside the test body, since the counts are compared
 * as soon as it ends.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "gdi/dib.h"
#include "gdi/gdi.h"
#include "gdi/gdi_objects.h"
#include "runtime/png_write.h"
#include "runtime/decode_fixtures.h"
#include "user/icons.h"
#include "user/imagelist.h"

using namespace fixtures;
using namespace win;
namespace fs = std::filesystem;

namespace {

// A folder of icon files made for each test, removed afterwards.
class IconFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder.
    dir_ = fs::temp_directory_path() / ("qv_icons_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // Has to come before the bitmap count below; otherwise the stock bitmap would appear during a
    // test and look like a leak in TearDown.
    DeleteDC(CreateCompatibleDC(nullptr));  // the first DC makes the shared stock bitmap for good
    icons_ = CountObjects(IconObjectKind());
    bitmaps_ = CountObjects(ObjectKind::Bitmap);
  }
  // Runs even when an ASSERT ends a test early. The releases after that ASSERT are then skipped,
  // so a count mismatch here can be a mere consequence of the first failure.
  void TearDown() override {
    fs::remove_all(dir_);
    // Every icon and bitmap a test makes is released again.
    EXPECT_EQ(CountObjects(IconObjectKind()), icons_);
    EXPECT_EQ(CountObjects(ObjectKind::Bitmap), bitmaps_);
  }
  std::string Write(const char* name, const Bytes& bytes) {
    std::string path = (dir_ / name).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    // An empty vector may hand out a null pointer, so nothing is written and the file stays at
    // zero length, which the empty-file case relies on.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  fs::path dir_;
  // Counts taken before the test. They are baselines, not zero, because objects such as the stock
  // bitmap outlive a single test.
  size_t icons_ = 0, bitmaps_ = 0;
};

// A square DIB icon image of `side` pixels; mask set on the main diagonal.
IconEntrySpec SquareDib(int side, uint16_t bitCount, std::vector<uint8_t>& mask) {
  // The caller's vector is refilled here, and the spec only points to it, so it must be complete
  // before MakeDib runs. For side 16, entry i * 16 + i is set: 0, 17, 34 and so on up to 255.
  mask.assign(size_t(side) * side, 0);
  for (int i = 0; i < side; ++i) mask[size_t(i) * side + i] = 1;
  DibSpec s;
  s.width = s.height = side;
  s.bitCount = bitCount;
  // An icon's DIB header states twice the image height, because the AND mask rows follow the
  // colour rows.
  s.heightFactor = 2;
  s.andMask = &mask;
  if (bitCount == 8) s.palette = {0x000000, 0x3366CC};
  // The two depths can be told apart after loading. The 8-bit image is palette entry 1 everywhere
  // and has no alpha of its own; the other has alpha 0 for x below 4 and 200 from there on, red
  // 0x10, green 0x20 and the row number as blue.
  s.value = [bitCount](int x, int y) -> uint32_t {
    if (bitCount == 8) return 1;
    return Argb(uint8_t(x < 4 ? 0 : 200), 0x10, 0x20, uint8_t(y));
  };
  return {MakeDib(s), uint8_t(side), uint8_t(side), bitCount};
}

// Plain copy of an icon's pixels that holds no handles. A width of 0 means GetIconInfo failed.
struct IconView {
  int width = 0, height = 0;
  std::vector<BYTE> colour, mask;  // top-down 32-bit rows read from GetIconInfo's bitmaps
  int colourBits = 0;
};

// GetIconInfo hands the caller two new bitmaps, so both are deleted here; without that, each call
// would upset the bitmap count in TearDown. The icon itself stays the caller's to destroy.
IconView View(HICON icon) {
  IconView v;
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return v;
  int mw = 0, mh = 0, mbits = 0;
  EXPECT_TRUE(ReadBitmapPixels(info.hbmColor, v.width, v.height, v.colourBits, v.colour));
  EXPECT_TRUE(ReadBitmapPixels(info.hbmMask, mw, mh, mbits, v.mask));
  EXPECT_EQ(mw, v.width);
  EXPECT_EQ(mh, v.height);
  EXPECT_TRUE(DeleteObject(info.hbmColor));
  EXPECT_TRUE(DeleteObject(info.hbmMask));
  return v;
}

// Bytes run blue, green, red, alpha. Pixel (10, 8) of a 16 wide icon has its alpha at (8 * 16 +
// 10) * 4 + 3 = 555.
BYTE AlphaAt(const IconView& v, int x, int y) { return v.colour[(size_t(y) * v.width + x) * 4 + 3]; }
// The mask is read as 32-bit pixels too, so one colour byte is enough: white means set
// (transparent), black means opaque.
bool MaskSetAt(const IconView& v, int x, int y) { return v.mask[(size_t(y) * v.width + x) * 4] != 0; }

// A top-down 32-bit DIB section of w x h with pixels from `argb(x, y)`.
HBITMAP MakeBitmap32(int w, int h, const std::function<uint32_t(int, int)>& argb) {
  void* bits = nullptr;
  // 32-bit rows need no padding, so pixel (x, y) is simply element y * w + x. The caller owns the
  // bitmap and must delete it.
  HBITMAP bm = CreateDIB32(w, h, true, &bits);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) static_cast<uint32_t*>(bits)[y * w + x] = argb(x, y);
  return bm;
}

// The two images differ in depth as well as size, so the alpha read back reveals which one was
// picked, even after scaling.
TEST_F(IconFiles, LoadImagePicksAndScalesTheImageForTheSize) {
  std::vector<uint8_t> mask16, mask32;
  std::string path = Write("two.ico", MakeIcon({SquareDib(16, 8, mask16), SquareDib(32, 32, mask32)}));
  struct Case {
    int cx, cy;
    int width, height;
    bool fromMask;  // the 8-bit image: colour alpha 0, the mask decides
  } cases[] = {
      {0, 0, 32, 32, false},   // own size: the largest image as it is
      {16, 16, 16, 16, true},  // an exact match
      {32, 32, 32, 32, false},
      {24, 24, 24, 24, false},  // the smallest larger image, scaled down
      {64, 48, 64, 48, false},  // nothing large enough: the largest, scaled up
      {16, 0, 16, 16, true},    // a zero side keeps the picked image's own size
      {40, 0, 40, 32, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cx) + "x" + std::to_string(c.cy));
    HICON icon = static_cast<HICON>(LoadImageA(nullptr, path.c_str(), IMAGE_ICON, c.cx, c.cy, LR_LOADFROMFILE));
    ASSERT_NE(icon, nullptr);
    IconView v = View(icon);
    EXPECT_EQ(v.width, c.width);
    EXPECT_EQ(v.height, c.height);
    EXPECT_EQ(v.colourBits, 32);
    if (c.fromMask) {
      // Steps over the alpha bytes only: 3, 7, 11 and so on. ASSERT stops at the first wrong one
      // instead of reporting hundreds.
      for (size_t i = 3; i < v.colour.size(); i += 4) ASSERT_EQ(v.colour[i], 0);
      EXPECT_TRUE(MaskSetAt(v, 0, 0));
      EXPECT_FALSE(MaskSetAt(v, 1, 0));
      EXPECT_TRUE(MaskSetAt(v, v.width - 1, v.height - 1));
    } else {
      // Alpha depends on x alone, so any row will do. The clear strip is 4 of 32 columns, which
      // becomes 3 at width 24 and 8 at width 64, so the first column stays clear in each case.
      EXPECT_EQ(AlphaAt(v, 0, v.height / 2), 0);  // the image's own alpha: 0 at the left
      EXPECT_EQ(AlphaAt(v, v.width - 1, v.height / 2), 200);
      EXPECT_TRUE(MaskSetAt(v, 0, 0));  // alpha 0 there
    }
    EXPECT_TRUE(DestroyIcon(icon));
  }
  HICON icon = static_cast<HICON>(LoadImageA(nullptr, path.c_str(), IMAGE_ICON, 16, 0, LR_LOADFROMFILE));
  IconView exact = View(icon);
  // Pixel (3, 5) lies off the diagonal, and the image is loaded at its own size, so the palette
  // colour arrives unblended.
  EXPECT_EQ(exact.colour[(5 * 16 + 3) * 4 + 2], 0x33);  // palette entry 1, 0x3366CC: red byte
  EXPECT_TRUE(DestroyIcon(icon));
}

TEST_F(IconFiles, LoadImageRefusesWhatIsNotAnIconFile) {
  std::vector<uint8_t> mask;
  std::string ico = Write("ok.ico", MakeIcon({SquareDib(16, 32, mask)}));
  Bytes rgba(4 * 4 * 4, 255), png;
  ASSERT_TRUE(rt::EncodePng(4, 4, rgba.data(), png));
  std::string pngPath = Write("picture.png", png);
  std::string empty = Write("empty.ico", {});
  Bytes cut = MakeIcon({SquareDib(16, 32, mask)});
  // The colour pixels alone take 16 * 16 * 4 = 1024 bytes, so half the file still has its headers
  // but not the pixels they promise.
  cut.resize(cut.size() / 2);
  std::string truncated = Write("cut.ico", cut);
  std::string missing = (dir_ / "missing.ico").string();
  std::string folder = dir_.string();

  EXPECT_EQ(LoadImageA(nullptr, missing.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(LoadImageA(nullptr, folder.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(LoadImageA(nullptr, empty.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(LoadImageA(nullptr, truncated.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(LoadImageA(nullptr, pngPath.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(LoadImageA(nullptr, nullptr, IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
  // From here the file is a good one, so each refusal comes from the arguments: the wrong image
  // type, no LR_LOADFROMFILE, then a negative width.
  EXPECT_EQ(LoadImageA(nullptr, ico.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(LoadImageA(nullptr, ico.c_str(), IMAGE_ICON, 0, 0, 0), nullptr);
  EXPECT_EQ(LoadImageA(nullptr, ico.c_str(), IMAGE_ICON, -1, 16, LR_LOADFROMFILE), nullptr);
  // With LR_DEFAULTSIZE, zero sides mean the default icon size instead of the image's own 16.
  HICON icon = static_cast<HICON>(LoadImageA(nullptr, ico.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
  EXPECT_EQ(View(icon).width, kDefaultIconSize);
  EXPECT_TRUE(DestroyIcon(icon));
}

TEST_F(IconFiles, GetIconInfoGivesCopiesAndHandlesAreChecked) {
  std::vector<uint8_t> mask;
  std::string path = Write("one.ico", MakeIcon({SquareDib(16, 32, mask)}));
  HICON icon = static_cast<HICON>(LoadImageA(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(icon, nullptr);
  ICONINFO a{}, b{};
  ASSERT_TRUE(GetIconInfo(icon, &a));
  ASSERT_TRUE(GetIconInfo(icon, &b));
  EXPECT_TRUE(a.fIcon);
  EXPECT_NE(a.hbmColor, b.hbmColor);
  EXPECT_NE(a.hbmMask, b.hbmMask);
  // Painting over one copy changes neither the other copy nor the icon.
  HDC dc = CreateCompatibleDC(nullptr);
  // The old bitmap is selected back before the DC goes, because a bitmap still selected into a DC
  // cannot be relied on to delete.
  HGDIOBJ old = SelectObject(dc, a.hbmColor);
  // BLACKNESS needs no source, so the source DC can be null.
  BitBlt(dc, 0, 0, 16, 16, nullptr, 0, 0, BLACKNESS);
  SelectObject(dc, old);
  DeleteDC(dc);
  std::vector<BYTE> px;
  int w, h, bits;
  ASSERT_TRUE(ReadBitmapPixels(a.hbmColor, w, h, bits, px));
  // Pixel (10, 8) had red 0x10 before. Unless the paint is proved to have landed, the unchanged
  // values below would prove nothing.
  ASSERT_EQ(px[(8 * 16 + 10) * 4 + 2], 0);  // the paint reached the first copy
  ASSERT_TRUE(ReadBitmapPixels(b.hbmColor, w, h, bits, px));
  EXPECT_EQ(px[(8 * 16 + 10) * 4 + 2], 0x10);
  EXPECT_EQ(px[(8 * 16 + 10) * 4 + 3], 200);
  EXPECT_EQ(AlphaAt(View(icon), 10, 8), 200);
  for (HBITMAP bm : {a.hbmColor, a.hbmMask, b.hbmColor, b.hbmMask}) EXPECT_TRUE(DeleteObject(bm));

  // Wrong kinds, stale and foreign values fail cleanly.
  HBITMAP bitmap = MakeBitmap32(4, 4, [](int, int) { return 0u; });
  // Nonzero values make it visible if a failing call writes to the structure.
  ICONINFO untouched{7, 7, 7, nullptr, nullptr};
  EXPECT_FALSE(GetIconInfo(reinterpret_cast<HICON>(bitmap), &untouched));
  EXPECT_EQ(untouched.xHotspot, 7u);
  EXPECT_FALSE(DestroyIcon(reinterpret_cast<HICON>(bitmap)));
  // An icon is released through DestroyIcon only; DeleteObject must leave it alive, as the
  // successful DestroyIcon further down confirms.
  EXPECT_FALSE(DeleteObject(icon));
  EXPECT_FALSE(GetIconInfo(reinterpret_cast<HICON>(uintptr_t(0x12345)), &untouched));
  EXPECT_FALSE(GetIconInfo(icon, nullptr));
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_FALSE(GetIconInfo(icon, &untouched));
}

TEST_F(IconFiles, ImageListIconTakesItsTransparencyFromTheMask) {
  // Left column alpha 0, the rest alpha 255; the explicit mask is white in the top row only.
  HBITMAP colour = MakeBitmap32(3, 2, [](int x, int) { return x == 0 ? 0x00112233u : 0xFF445566u; });
  HBITMAP mask = MakeBitmap32(3, 2, [](int, int y) { return y == 0 ? 0xFFFFFFFFu : 0xFF000000u; });
  HBITMAP noAlpha = MakeBitmap32(3, 2, [](int, int) { return 0u; });  // alpha all 0: none in use

  // expectMaskSet is indexed [y][x]. In the first case pixel (0, 1) has alpha 0 but a black mask,
  // and it must come out unset: a given mask overrides alpha.
  struct Case {
    const char* name;
    HBITMAP image, mask;
    bool expectMaskSet[2][3];
    bool hasAlpha;
  } cases[] = {
      {"explicit mask", colour, mask, {{true, true, true}, {false, false, false}}, true},
      {"mask from alpha", colour, nullptr, {{true, false, false}, {true, false, false}}, true},
      {"no alpha, no mask: opaque", noAlpha, nullptr, {{false, false, false}, {false, false, false}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HIMAGELIST list = ImageList_Create(3, 2, ILC_COLOR32 | ILC_MASK, 0, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ImageList_Add(list, c.image, c.mask), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 1);
    HICON icon = ImageList_GetIcon(list, 0, ILD_NORMAL);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(ImageList_Destroy(list));
    IconView v = View(icon);  // the icon outlives its list
    ASSERT_EQ(v.width, 3);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(MaskSetAt(v, x, y), c.expectMaskSet[y][x]) << x << "," << y;
    EXPECT_EQ(AlphaAt(v, 1, 1), c.hasAlpha ? 255 : 0);
    // Byte 12 is the blue of pixel (0, 1), taken from 0x00112233.
    EXPECT_EQ(v.colour[(1 * 3 + 0) * 4 + 0], c.hasAlpha ? 0x33 : 0);  // colour kept where alpha is 0
    EXPECT_TRUE(DestroyIcon(icon));
  }
  for (HBITMAP bm : {colour, mask, noAlpha}) EXPECT_TRUE(DeleteObject(bm));
}

TEST_F(IconFiles, ImageListChecksItsArguments) {
  EXPECT_EQ(ImageList_Create(0, 4, ILC_COLOR32 | ILC_MASK, 0, 0), nullptr);
  EXPECT_EQ(ImageList_Create(4, 100000, ILC_COLOR32 | ILC_MASK, 0, 0), nullptr);
  HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 0, 0);
  HBITMAP narrow = MakeBitmap32(3, 4, [](int, int) { return 0u; });
  HBITMAP strip = MakeBitmap32(8, 4, [](int, int) { return 0u; });  // two images side by side
  // The bitmap is 3 wide and an image 4, so it does not hold even one whole image.
  EXPECT_EQ(ImageList_Add(list, narrow, nullptr), -1);
  EXPECT_EQ(ImageList_Add(list, nullptr, nullptr), -1);
  EXPECT_EQ(ImageList_Add(list, reinterpret_cast<HBITMAP>(list), nullptr), -1);
  EXPECT_EQ(ImageList_Add(list, strip, nullptr), 0);
  // Add returns the index of the first image it added. Each strip is 8 / 4 = 2 images, so the
  // second one starts at 2, and the valid indexes end at 3.
  EXPECT_EQ(ImageList_Add(list, strip, nullptr), 2);
  EXPECT_EQ(ImageList_GetImageCount(list), 4);
  EXPECT_EQ(ImageList_GetIcon(list, 4, ILD_NORMAL), nullptr);
  EXPECT_EQ(ImageList_GetIcon(list, -1, ILD_NORMAL), nullptr);
  EXPECT_EQ(ImageList_GetIcon(reinterpret_cast<HIMAGELIST>(strip), 0, ILD_NORMAL), nullptr);
  EXPECT_FALSE(ImageList_Destroy(reinterpret_cast<HIMAGELIST>(strip)));
  EXPECT_TRUE(ImageList_Destroy(list));
  EXPECT_FALSE(ImageList_Destroy(list));
  EXPECT_EQ(ImageList_Add(list, strip, nullptr), -1);
  EXPECT_EQ(ImageList_GetIcon(list, 0, ILD_NORMAL), nullptr);
  // Compared with zero, not with a baseline, so a list left open by an earlier test in the same
  // process would fail here.
  EXPECT_EQ(CountObjects(ImageListObjectKind()), 0u);
  for (HBITMAP bm : {narrow, strip}) EXPECT_TRUE(DeleteObject(bm));
}

// Uses the 8-bit image, whose colour bitmap reads back with alpha 0, so the copy must get its
// transparency from the mask.
TEST_F(IconFiles, CreateIconIndirectRoundTrips) {
  std::vector<uint8_t> mask;
  std::string path = Write("one.ico", MakeIcon({SquareDib(16, 8, mask)}));
  HICON icon = static_cast<HICON>(LoadImageA(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  HICON copy = CreateIconIndirect(&info);
  ASSERT_NE(copy, nullptr);
  IconPixels a, b;
  ASSERT_TRUE(GetIconPixels(icon, a));
  ASSERT_TRUE(GetIconPixels(copy, b));
  EXPECT_EQ(a.bgra, b.bgra);
  EXPECT_EQ(a.mask, b.mask);
  EXPECT_EQ(a.hasAlpha, b.hasAlpha);
  // Shares its mask handle with info, so it has nothing of its own to delete and must be used
  // before that mask is deleted below.
  ICONINFO noColour = info;
  noColour.hbmColor = nullptr;
  EXPECT_EQ(CreateIconIndirect(&noColour), nullptr);
  EXPECT_EQ(CreateIconIndirect(nullptr), nullptr);
  // CreateIconIndirect leaves the passed bitmaps with the caller. The icon made from them is
  // unaffected and is destroyed separately.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  EXPECT_EQ(CreateIconIndirect(&info), nullptr);  // the bitmaps are gone
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_TRUE(DestroyIcon(copy));
}

}  // namespace

namespace {

TEST_F(IconFiles, IconsFromMemoryAskAboutThePickedImageAndFallBackWhenItDoesNotDecode) {
  std::vector<uint8_t> mask8, mask16;
  IconEntrySpec good = SquareDib(8, 32, mask8);
  IconEntrySpec broken = SquareDib(16, 32, mask16);
  broken.data.resize(60);  // the header reads, the pixels are gone
  const Bytes ico = MakeIcon({good, broken});

  // The 16 x 16 image fits best; it does not decode, so the 8 x 8 one is scaled up instead.
  fixtures::AskedSizes asked;
  HICON icon = LoadIconFromMemory(ico.data(), ico.size(), 16, 16, 0, asked.Limits());
  ASSERT_NE(icon, nullptr);
  // The 16 x 16 image is listed although it cannot be decoded, and the fallback gets a question of
  // its own.
  EXPECT_EQ(asked.sizes, (std::vector<std::pair<int, int>>{{16, 16}, {8, 8}}));
  // Used only while the icon exists; once an icon is destroyed, PeekIconPixels returns null for
  // it, as checked below.
  const IconPixels* pixels = PeekIconPixels(icon);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels->width, 16);
  EXPECT_EQ(pixels->height, 16);
  // The same bytes through a file give the same icon.
  HICON fromFile = static_cast<HICON>(LoadImageA(nullptr, Write("f.ico", ico).c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
  ASSERT_NE(fromFile, nullptr);
  EXPECT_EQ(PeekIconPixels(fromFile)->bgra, pixels->bgra);
  EXPECT_EQ(PeekIconPixels(fromFile)->mask, pixels->mask);
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_TRUE(DestroyIcon(fromFile));
  EXPECT_EQ(PeekIconPixels(fromFile), nullptr);

  // A refusal is final: no other image is tried.
  fixtures::AskedSizes no;
  no.answer = false;
  // Zero sides pick the largest image, here the 16 x 16 one. The single recorded size shows that a
  // refusal, unlike a failed decode, does not lead on to the 8 x 8 image.
  EXPECT_EQ(LoadIconFromMemory(ico.data(), ico.size(), 0, 0, 0, no.Limits()), nullptr);
  EXPECT_EQ(no.sizes.size(), 1u);
  EXPECT_EQ(LoadIconFromMemory(nullptr, 10, 0, 0, 0), nullptr);
  // Five bytes are fewer than the 6-byte header that starts an ICO file.
  EXPECT_EQ(LoadIconFromMemory(ico.data(), 5, 0, 0, 0), nullptr);
}

}  // namespace
