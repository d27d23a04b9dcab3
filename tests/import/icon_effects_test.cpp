// Icon effects: the colour-model helpers, the per-pixel steps on small pictures, opacity and
// depth rules, and what happens to the source and the result.
#include <cmath>
#include <functional>

#include "import/icon_effects.h"
#include "import/icon_pixel.h"
#include "import_fixture.h"
#include "runtime/draw.h"
#include "user/icons.h"

namespace qv::testing {
namespace {

// Red is in the lowest byte and the alpha byte stays 0, so Rgb(255, 128, 0) is 0x000080FF.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

TEST(ColourModelTest, HsvOfKnownColours) {
  struct Case {
    uint32_t colour;
    float hue, saturation, value;
  } cases[] = {
      {Rgb(255, 128, 0), 30.1f, 1, 1},    {Rgb(128, 128, 128), 0, 0, 128 / 255.0f},
      {Rgb(0, 0, 0), 0, 0, 0},            {Rgb(255, 0, 0), 0, 1, 1},
      {Rgb(0, 255, 0), 120, 1, 1},        {Rgb(0, 0, 255), 240, 1, 1},
      {Rgb(255, 0, 128), 329.9f, 1, 1},   // negative hue wrapped
      {0xFF000000u | Rgb(0, 0, 255), 240, 1, 1},  // alpha is not read
  };
  // Hue follows the usual six-sector formula. Orange gives 60 * 128 / 255 = 30.1; for (255, 0,
  // 128) the term is negative, -30.1, and 360 is added to give 329.9. Greys have no spread between
  // channels, so hue and saturation are 0, and black must not divide by its maximum of 0.
  for (const Case& c : cases) {
    HSVColor hsv;
    ColorToHSV(c.colour, hsv);
    EXPECT_NEAR(hsv.hue, c.hue, 0.05) << std::hex << c.colour;
    EXPECT_FLOAT_EQ(hsv.saturation, c.saturation) << std::hex << c.colour;
    EXPECT_FLOAT_EQ(hsv.value, c.value) << std::hex << c.colour;
  }
}

TEST(ColourModelTest, HslToColourOfKnownTriples) {
  struct Case {
    HSLColor hsl;
    uint32_t want;
  } cases[] = {
      {{0, 1, 0.5f}, Rgb(255, 0, 0)},      {{120, 1, 0.25f}, Rgb(0, 127, 0)},
      {{240, 1, 0.5f}, Rgb(0, 0, 255)},    {{0, 0, 0.5f}, Rgb(127, 127, 127)},
      {{0, 0.3f, 1}, Rgb(255, 255, 255)},  // white stays white at any saturation
      {{200, 0.7f, 1}, Rgb(255, 255, 255)}, {{77, 0.9f, 0}, Rgb(0, 0, 0)},
      {{0, 1, 1.5f}, Rgb(255, 255, 255)},  // beyond 1: clamped, no spill into green
  };
  // Channels are cut off, not rounded: lightness 0.5 without saturation is 127.5 and becomes 127.
  // At hue 120 and lightness 0.25 green is also 0.5 * 255, again 127.
  for (const Case& c : cases) {
    EXPECT_EQ(HSLToColor(c.hsl), c.want) << c.hsl.hue << " " << c.hsl.saturation << " "
                                         << c.hsl.lightness;
  }
}

// A 32-bit source bitmap and the pixels of the effect's result (read back as straight RGBA).
TestPicture Apply(const TestPicture& p, int32_t bits,
                  const std::function<win::HANDLE(win::HANDLE)>& effect) {
  // Apply deletes both the source and the result itself. An effect passed in must therefore not
  // use IconFreeSource, and must return a bitmap, not an icon, because the result is read as one.
  win::HBITMAP source = MakeBitmap(p, bits);
  win::HANDLE result = effect(source);
  win::DeleteObject(source);
  // A failed effect gives a picture without pixels, which the callers catch by comparing sizes or
  // pixels.
  if (!result) return {};
  TestPicture out = ReadBitmap(static_cast<win::HBITMAP>(result));
  win::DeleteObject(result);
  return out;
}

TEST(AdjustedIconTest, NeutralArgumentsGiveTheSameColoursAndAlpha) {
  // The picture includes fully transparent pixels, whose colour must survive as well, since whole
  // 32-bit values are compared.
  const TestPicture p = RandomPicture(13, 7, 61);
  const TestPicture out = Apply(p, 32, [](win::HANDLE s) {
    return CreateAdjustedIcon(s, 255, 0, 0, 0, 0, 0);
  });
  EXPECT_EQ(out.rgba, p.rgba);
}

TEST(AdjustedIconTest, PerPixelSteps) {
  struct Case {
    const char* what;
    uint32_t in;
    float opacity, contrast, brightness;
    uint32_t tint;
    float amount;
    int32_t flags;
    uint32_t want;
  } cases[] = {
      {"grey white", Rgba(255, 255, 255, 255), 255, 0, 0, 0, 0, IconGreyscale, Rgba(255, 255, 255, 255)},
      {"grey red", Rgba(255, 0, 0, 255), 255, 0, 0, 0, 0, IconGreyscale, Rgba(76, 76, 76, 255)},
      {"full tint", Rgba(10, 20, 30, 255), 255, 0, 0, Rgb(200, 100, 50), 256, 0, Rgba(200, 100, 50, 255)},
      {"half tint", Rgba(0, 0, 0, 255), 255, 0, 0, Rgb(201, 100, 51), 128, 0, Rgba(100, 50, 26, 255)},
      {"contrast up", Rgba(129, 127, 128, 255), 255, 255, 0, 0, 0, 0, Rgba(255, 0, 128, 255)},
      {"contrast flat", Rgba(0, 77, 255, 255), 255, -255, 0, 0, 0, 0, Rgba(128, 128, 128, 255)},
      {"brighter", Rgba(250, 10, 0, 255), 255, 0, 20, 0, 0, 0, Rgba(255, 30, 20, 255)},
      {"darker", Rgba(250, 10, 0, 255), 255, 0, -20.5f, 0, 0, 0, Rgba(230, 0, 0, 255)},
      {"opacity 0 is 1", Rgba(1, 2, 3, 255), 0, 0, 0, 0, 0, 0, Rgba(1, 2, 3, 1)},
      {"opacity above 255", Rgba(1, 2, 3, 200), 900, 0, 0, 0, 0, 0, Rgba(1, 2, 3, 200)},
      {"opacity scales", Rgba(1, 2, 3, 100), 128, 0, 0, 0, 0, 0, Rgba(1, 2, 3, 50)},
  };
  // Pure red turns grey at 0.299 * 255 = 76. A tint amount of 128 out of 256 gives 201 / 2 = 100.5
  // and 51 / 2 = 25.5, which become 100 and 26, as halves go to the even number. Contrast turns
  // around 128: the maximum drives 129 to 255 and 127 to 0, the minimum makes every channel 128.
  // Opacity scales the pixel's alpha, 100 * 128 / 255 = 50, after being limited to 1 to 255.
  for (const Case& c : cases) {
    const TestPicture out = Apply(MakePicture(3, 2, c.in), 32, [&](win::HANDLE s) {
      return CreateAdjustedIcon(s, c.opacity, c.contrast, c.brightness, c.tint, c.amount, c.flags);
    });
    ASSERT_EQ(out.rgba.size(), 6u) << c.what;
    // The last pixel of the 3 x 2 picture is checked, so the loop must have reached the end of
    // both rows and columns.
    EXPECT_EQ(out.At(2, 1), c.want) << c.what << " got " << std::hex << out.At(2, 1);
  }
}

TEST(AdjustedIconTest, SourcesWithoutAlphaComeBackAtTheOpacity) {
  const TestPicture p = RandomPicture(5, 3, 62, true);  // 5 x 3 bytes: padded 24-bit rows
  const TestPicture out = Apply(p, 24, [](win::HANDLE s) {
    return CreateAdjustedIcon(s, 77.4f, 0, 0, 0, 0, 0);
  });
  ASSERT_EQ(out.rgba.size(), p.rgba.size());
  // A 24-bit source has no alpha to scale, so each pixel gets the opacity itself, 77.4 rounded to
  // 77, and its colour is unchanged.
  for (size_t i = 0; i < p.rgba.size(); ++i) EXPECT_EQ(out.rgba[i], (p.rgba[i] & 0xFFFFFFu) | (77u << 24));
}

TEST(ColorizedIconTest, LuminanceAndLightness) {
  TestPicture p = RandomPicture(6, 4, 63, true);
  p.At(0, 0) = Rgba(0, 0, 0, 255);
  p.At(1, 0) = Rgba(255, 255, 255, 255);
  // Black and white have to survive any colour, even black, when the 0.5f argument leaves the
  // lightness as it is.
  for (uint32_t colour : {Rgb(255, 0, 0), Rgb(10, 200, 90), Rgb(0, 0, 0)}) {
    const TestPicture neutral = Apply(p, 32, [&](win::HANDLE s) {
      return CreateColorizedIcon(s, 255, colour, 0, 0.5f, 0, 0, 0);
    });
    ASSERT_EQ(neutral.rgba.size(), p.rgba.size());
    EXPECT_EQ(neutral.At(0, 0), Rgba(0, 0, 0, 255)) << std::hex << colour;
    EXPECT_EQ(neutral.At(1, 0), Rgba(255, 255, 255, 255)) << std::hex << colour;
  }
  // At 1.0f the lightness is at its top for every pixel, so hue and source brightness no longer
  // matter.
  const TestPicture white = Apply(p, 32, [](win::HANDLE s) {
    return CreateColorizedIcon(s, 255, Rgb(255, 0, 0), 0, 1.0f, 0, 0, 0);
  });
  for (uint32_t c : white.rgba) EXPECT_EQ(c, Rgba(255, 255, 255, 255));
  // A mid grey takes the colour's hue: red at full saturation.
  const TestPicture grey = Apply(MakePicture(2, 2, Rgba(128, 128, 128, 255)), 32, [](win::HANDLE s) {
    return CreateColorizedIcon(s, 255, Rgb(255, 0, 0), 0, 0.5f, 0, 0, 0);
  });
  // The grey has lightness 128 / 255 = 0.502, just above the middle, where full saturation spans
  // 0.498 to either side. That puts red at 1.0, or 255, and the other two at 0.004, or 1.
  EXPECT_EQ(grey.At(0, 0), Rgba(255, 1, 1, 255));
}

TEST(IconEffectsTest, ResultKindsAndTheSource) {
  const TestPicture p = RandomPicture(8, 8, 64);
  win::HBITMAP source = MakeBitmap(p);
  win::HANDLE icon = CreateAdjustedIcon(source, 255, 0, 0, 0, 0, IconResultIcon);
  ASSERT_NE(icon, nullptr);
  win::IconPixels pixels;
  ASSERT_TRUE(win::GetIconPixels(static_cast<win::HICON>(icon), pixels));
  EXPECT_EQ(pixels.width, 8);
  EXPECT_TRUE(win::DestroyIcon(static_cast<win::HICON>(icon)));
  EXPECT_EQ(win::GetObjectType(source), win::OBJ_BITMAP);  // kept without IconFreeSource

  // The source is given away here, so from this call on `source` is a dead handle; the last check
  // uses it as exactly that.
  win::HANDLE bitmap = CreateColorizedIcon(source, 255, Rgb(1, 2, 3), 0, 0.5f, 0, 0, IconFreeSource);
  ASSERT_NE(bitmap, nullptr);
  win::BITMAP bm{};
  ASSERT_TRUE(win::GetObjectA(bitmap, sizeof(bm), &bm));
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(win::GetObjectType(source), 0u);  // released after success
  win::DeleteObject(bitmap);

  // The source icon is destroyed too; a failure releases nothing.
  win::HANDLE again = CreateAdjustedIcon(MakeBitmap(p), 255, 0, 0, 0, 0, IconResultIcon);
  win::HANDLE copy = CreateAdjustedIcon(again, 255, 0, 0, 0, 0, IconFreeSource);
  ASSERT_NE(copy, nullptr);
  // The effect has already destroyed the icon, so a second destroy must fail.
  EXPECT_FALSE(win::DestroyIcon(static_cast<win::HICON>(again)));
  win::DeleteObject(copy);
  EXPECT_EQ(CreateAdjustedIcon(nullptr, 255, 0, 0, 0, 0, IconFreeSource), nullptr);
  EXPECT_EQ(CreateColorizedIcon(source, 255, 0, 0, 0.5f, 0, 0, IconFreeSource), nullptr);  // stale
}

// The writing loop against the described form: one plotted pixel per source pixel, buffer row j
// on image row height - 1 - j.
TEST(IconEffectsTest, FastLoopMatchesThePlottedForm) {
  for (int32_t bits : {32, 24}) {
    const TestPicture p = RandomPicture(7, 3, 65 + uint64_t(bits));
    // These parameters have to mirror the arguments of the CreateAdjustedIcon call below: contrast
    // 30, brightness -7 and a tint amount of 40. Opacity 200 is not among them, because the
    // plotting loop applies it to the alpha itself. Change one side only and the comparison fails.
    detail::AdjustParams params;
    params.tint = Rgb(30, 60, 90);
    params.tintAmount = 40;
    params.contrastFactor = detail::ContrastFactor(30);
    params.brightness = -7;
    const TestPicture fast = Apply(p, bits, [](win::HANDLE s) {
      return CreateAdjustedIcon(s, 200, 30, -7, Rgb(30, 60, 90), 40, 0);
    });
    rt::ImageHandle image = rt::CreateImage(7, 3, 32);
    ASSERT_TRUE(rt::StartDrawing(image));
    // Plot has to store the alpha byte along with the colours, as the comparison covers all four
    // channels.
    rt::DrawingMode(rt::DrawingModeAllChannels);
    for (int32_t y = 0; y < 3; ++y) {
      for (int32_t x = 0; x < 7; ++x) {
        const uint32_t c = p.At(x, y);
        const detail::Rgb out = detail::AdjustPixel(
            {int32_t(c & 0xFF), int32_t((c >> 8) & 0xFF), int32_t((c >> 16) & 0xFF)}, params);
        // The picture holds random alphas for both depths, but MakeBitmap drops them at 24 bits,
        // so the opacity is used directly there. At 32 bits an alpha of 100 gives 100 / 255 * 200
        // = 78.4, stored as 78.
        const float a = bits == 32 ? float(c >> 24) / 255.0f * 200.0f : 200.0f;
        rt::Plot(x, y, rt::RGBA(out.r, out.g, out.b, uint32_t(std::nearbyint(a))));
      }
    }
    rt::StopDrawing();
    // The bitmap belongs to the image, so it is read before the image is freed.
    const TestPicture slow = ReadBitmap(rt::ImageBitmap(image));
    rt::FreeImage(image);
    EXPECT_EQ(fast.rgba, slow.rgba) << bits;
  }
}

}  // namespace
}  // namespace qv::testing
