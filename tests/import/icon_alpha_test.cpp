// Where an icon's transparency comes from: an entry whose colour bitmap carries alpha keeps it,
// whatever its AND mask holds (modern icons leave the mask all 0); only a colour bitmap without any
// alpha takes its transparency from the mask. Loading runs under both drivers, the icon effects
// read the same source.
#include <cmath>

#include "import/icon_effects.h"
#include "import_fixture.h"
#include "user/icons.h"

namespace qv::testing {
namespace {

// A 32 x 32 disc with a soft edge on a fully transparent square, as icon editors save them.
TestPicture Disc() {
  TestPicture p = MakePicture(32, 32);
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      const double d = std::hypot(x - 15.5, y - 15.5);
      const uint32_t a = d < 12 ? 255 : d < 14 ? uint32_t(255 * (14 - d) / 2) : 0;
      p.At(x, y) = Rgba(200, 40 + uint32_t(x) * 5, 90, a);
    }
  }
  return p;
}

class IconAlphaTest : public DriverTest {
 protected:
  TempFolder folder;
};

TEST_P(IconAlphaTest, AnEntryWithItsOwnAlphaKeepsItDespiteAnAllOpaqueMask) {
  const TestPicture p = Disc();
  int transparentPixels = 0;
  for (uint32_t c : p.rgba) transparentPixels += (c >> 24) == 0;
  ASSERT_GT(transparentPixels, 300);  // the corners: what used to come out opaque black
  WriteIcon(folder.File("disc.ico"), p, 32, std::vector<uint8_t>(32 * 32, 0));

  const TestPicture straight = ReadImage(LoadBufferImage(folder.File("disc.ico"), 0, 0, LoadStraightAlpha));
  ASSERT_EQ(straight.width, 32);
  const TestPicture stored = ReadImage(LoadBufferImage(folder.File("disc.ico"), 0, 0, 0));
  ASSERT_EQ(stored.width, 32);
  for (size_t i = 0; i < p.rgba.size(); ++i) {
    ASSERT_EQ(straight.rgba[i] >> 24, p.rgba[i] >> 24) << "pixel " << i;
    ASSERT_EQ(stored.rgba[i], Premultiplied(p.rgba[i])) << "pixel " << i;
  }
}

TEST_P(IconAlphaTest, TheIconEffectsReadTheSameAlpha) {
  const TestPicture p = Disc();
  WriteIcon(folder.File("disc.ico"), p, 32, std::vector<uint8_t>(32 * 32, 0));
  auto icon = static_cast<win::HICON>(win::LoadImageA(nullptr, folder.File("disc.ico").c_str(), win::IMAGE_ICON,
                                                      0, 0, win::LR_LOADFROMFILE));
  ASSERT_NE(icon, nullptr);
  auto result = static_cast<win::HBITMAP>(CreateAdjustedIcon(icon, 255, 0, 0, 0, 0, 0));
  win::DestroyIcon(icon);
  ASSERT_NE(result, nullptr);
  const TestPicture out = ReadBitmap(result);
  win::DeleteObject(result);
  ASSERT_EQ(out.width, 32);
  for (size_t i = 0; i < p.rgba.size(); ++i) ASSERT_EQ(out.rgba[i] >> 24, p.rgba[i] >> 24) << "pixel " << i;
}

TEST_P(IconAlphaTest, OneNonZeroAlphaByteIsEnoughToIgnoreTheMask) {
  // Alpha 0 everywhere but one pixel, the mask marking only the last row transparent: the colour
  // bitmap has alpha, so every alpha-0 pixel stays transparent, the masked row included.
  TestPicture p = MakePicture(8, 8, Rgba(10, 20, 30, 0));
  p.At(3, 3) = Rgba(10, 20, 30, 1);
  std::vector<uint8_t> transparent(64, 0);
  for (int x = 0; x < 8; ++x) transparent[size_t(7 * 8 + x)] = 1;
  WriteIcon(folder.File("one.ico"), p, 32, transparent);
  const TestPicture got = ReadImage(LoadBufferImage(folder.File("one.ico"), 0, 0, LoadStraightAlpha));
  ASSERT_EQ(got.width, 8);
  for (int32_t i = 0; i < 64; ++i) ASSERT_EQ(got.rgba[size_t(i)] >> 24, i == 3 * 8 + 3 ? 1u : 0u) << "pixel " << i;
}

INSTANTIATE_TEST_SUITE_P(Drivers, IconAlphaTest, ::testing::Values(DriverGDI, DriverDirect2D), DriverName);

}  // namespace
}  // namespace qv::testing
