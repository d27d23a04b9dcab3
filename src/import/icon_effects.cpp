// The frame shared by both icon effects: read the source, write a straight-alpha 32-bit copy with
// the colour step applied, hand it out as a bitmap or an icon, and release the source only once
// that has worked.
#include "import/icon_effects.h"

#include "import/bitmap_source.h"
#include "import/icon_pixel.h"
#include "pixels/surface.h"
#include "runtime/image.h"
#include "user/icons.h"

namespace qv {

namespace {

// Both icon effects run through here and differ only in `step`, which maps one source colour to
// its result. Nothing touches the source handle until the result exists, so every failure leaves
// it with the caller.
template <class ColourStep>
win::HANDLE RenderRecoloured(win::HANDLE source, float opacity, int32_t flags, ColourStep step) {
  if (opacity < 1.0f) opacity = 1.0f;
  if (opacity > 255.0f) opacity = 255.0f;
  detail::BitmapSource src;
  if (!detail::ReadBitmapSource(source, src)) return nullptr;
  rt::ImageHandle image = rt::CreateImage(src.width, src.height, 32);
  rt::ImagePixels px;
  if (!image || !rt::GetImagePixels(image, px)) {
    rt::FreeImage(image);
    return nullptr;
  }
  const int32_t step_bytes = src.bitsPerPixel / 8;
  const uint8_t flatAlpha = uint8_t(detail::RoundToByte(opacity));
  const pixels::Surface image32 = pixels::RowsAt(px.bits, px.pitch, px.width, px.height, px.bottomUp);
  for (int32_t j = 0; j < src.height; ++j) {
    const uint8_t* in = src.Row(j);
    // Source rows run bottom-up while image32 counts from the top: with height 16, row 0 is
    // written to row 15.
    uint8_t* out = image32.RowBytes(src.height - 1 - j);
    for (int32_t i = 0; i < src.width; ++i, in += step_bytes, out += 4) {
      uint8_t alpha = flatAlpha;
      if (src.bitsPerPixel == 32) {
        const float a = float(detail::SourceAlpha(src, in, i, j));
        // Opacity scales the pixel's own alpha: alpha 128 at opacity 128 gives 64.25, stored as
        // 64.
        alpha = uint8_t(detail::RoundToByte(a / 255.0f * opacity));
      }
      const detail::Rgb c = step(detail::Rgb{in[2], in[1], in[0]});
      // A tint amount beyond 0 .. 256 can push a channel out of a byte; clamp rather than let it
      // wrap into a wrong colour.
      out[0] = uint8_t(detail::RoundToByte(c.b));
      out[1] = uint8_t(detail::RoundToByte(c.g));
      out[2] = uint8_t(detail::RoundToByte(c.r));
      out[3] = alpha;
    }
  }

  win::HANDLE result = nullptr;
  if (flags & IconResultIcon) {
    // The icon is built from the bitmap while the image still owns it, so the image is freed only
    // afterwards.
    result = detail::IconFromBitmap(rt::ImageBitmap(image), src.width, src.height);
    rt::FreeImage(image);
  } else {
    // Here the bitmap itself is the result; it must be detached before FreeImage, or it would go
    // with the image.
    result = rt::DetachImageBitmap(image);
    rt::FreeImage(image);
  }
  if (result && (flags & IconFreeSource)) {
    // The handle's kind is not known here: DestroyIcon fails on anything but an icon, and the
    // handle is then deleted as a GDI object.
    if (!win::DestroyIcon(static_cast<win::HICON>(source))) win::DeleteObject(source);
  }
  return result;
}

}  // namespace

win::HANDLE CreateAdjustedIcon(win::HANDLE source, float opacity, float contrast, float brightness,
                               uint32_t tint, float tintAmount, int32_t flags) try {
  detail::AdjustParams p;
  p.greyscale = (flags & IconGreyscale) != 0;
  p.tint = tint;
  p.tintAmount = tintAmount;
  // Worked out once, since it is the same for every pixel.
  p.contrastFactor = detail::ContrastFactor(contrast);
  p.brightness = brightness;
  return RenderRecoloured(source, opacity, flags,
                          [&](detail::Rgb c) { return detail::AdjustPixel(c, p); });
} catch (...) {
  return nullptr;
}

win::HANDLE CreateColorizedIcon(win::HANDLE source, float opacity, uint32_t colour,
                                float saturationShift, float lightness, uint32_t tint,
                                float tintAmount, int32_t flags) try {
  HSVColor hsv;
  // Only hue and saturation are used; the colour's value is dropped, so a dark and a bright red
  // colourize alike.
  ColorToHSV(colour, hsv);
  detail::ColorizeParams p;
  p.hue = hsv.hue;
  float s = hsv.saturation + saturationShift;
  // Written as a negated test so that NaN also becomes 0. A saturation of 0.8 shifted by 0.5 gives
  // 1.3 and ends as 1.
  if (!(s >= 0.0f)) s = 0.0f;
  if (s > 1.0f) s = 1.0f;
  p.saturation = s;
  // Maps lightness 0, 0.5 and 1 to -1, 0 and 1.
  p.k = 2.0f * lightness - 1.0f;
  p.tint = tint;
  p.tintAmount = tintAmount;
  return RenderRecoloured(source, opacity, flags,
                          [&](detail::Rgb c) { return detail::ColorizePixel(c, p); });
} catch (...) {
  return nullptr;
}

}  // namespace qv
