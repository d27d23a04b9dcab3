// icon-effects <assets dir> <sheet.png>: a contact sheet of the demo's seven icons, one row per
// icon, one column per effect (as loaded, grey, tinted, contrasted, brightened, faded,
// colourised), drawn over a checkerboard so that transparency shows. The icons are the ones
// make-assets writes into <assets dir>/Icons/Office Icons.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gdi/dib.h"
#include "import/icon_effects.h"
#include "import/import.h"
#include "import/import_internal.h"
#include "runtime/png_write.h"
#include "user/icons.h"

namespace {

constexpr int kIconSize = 48;
// A cell leaves (64 - 48) / 2 = 8 pixels of checkerboard around the icon.
constexpr int kCell = 64;
constexpr int kLabelHeight = 14;
// Sets the number of labels and of effects per row. ApplyEffect gives its default case to column
// 6, so a further column needs a case of its own there.
constexpr int kColumns = 7;
const char* const kIcons[] = {"00004.ico", "02358.ico", "01709.ico", "02059.ico",
                              "00931.ico", "06717.ico", "02039.ico"};
const char* const kLabels[kColumns] = {"loaded", "grey", "tint", "contrast", "bright",
                                       "faded", "colour"};

// Red sits in the low byte, as in a COLORREF: Rgb(0, 120, 255) is 0xFF7800.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

// One column's effect on an icon; the result is a straight-alpha 32-bit bitmap.
win::HANDLE ApplyEffect(int column, win::HICON icon) {
  // The caller owns the bitmap returned and deletes it; the icon stays the caller's as well and is
  // reused for the next column.
  switch (column) {
    case 0: return qv::ConvertTo32BitBitmap(icon, false);
    case 1: return qv::CreateAdjustedIcon(icon, 255, 0, 0, 0, 0, qv::IconGreyscale);
    case 2: return qv::CreateAdjustedIcon(icon, 255, 0, 0, Rgb(0, 120, 255), 140, 0);
    case 3: return qv::CreateAdjustedIcon(icon, 255, 120, 0, 0, 0, 0);
    case 4: return qv::CreateAdjustedIcon(icon, 255, 0, 70, 0, 0, 0);
    case 5: return qv::CreateAdjustedIcon(icon, 90, 0, 0, 0, 0, 0);
    default: return qv::CreateColorizedIcon(icon, 255, Rgb(220, 40, 160), 0, 0.5f, 0, 0, 0);
  }
}

// Owns one DIB section. bits points into that section's memory, so it is valid until the
// destructor deletes the bitmap.
struct Sheet {
  int width, height;
  win::HBITMAP bitmap = nullptr;
  uint8_t* bits = nullptr;  // top-down BGRA rows

  Sheet(int w, int h) : width(w), height(h) {
    win::BITMAPINFO info = win::DIBInfo(w, h, 32, true);
    void* p = nullptr;
    bitmap = win::CreateDIBSection(nullptr, &info, win::DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint8_t*>(p);
    // If the section could not be created, bits is null and the fill is skipped; main checks for
    // this before drawing.
    for (int y = 0; bits && y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint8_t v = ((x / 8 + y / 8) % 2) ? 0xCC : 0xF4;
        uint8_t* px = bits + (size_t(y) * w + x) * 4;
        px[0] = px[1] = px[2] = v;
        px[3] = 255;
      }
    }
  }
  ~Sheet() { win::DeleteObject(bitmap); }

  // Straight-alpha source-over of a bitmap's pixels at (x0, y0).
  void Blend(win::HANDLE source, int x0, int y0) {
    win::BITMAP bm{};
    if (!win::GetObjectA(source, sizeof(bm), &bm)) return;
    win::BITMAPINFO info = win::DIBInfo(bm.bmWidth, bm.bmHeight, 32, true);
    std::vector<uint8_t> src(size_t(bm.bmWidth) * bm.bmHeight * 4);
    if (!win::GetDIBits(nullptr, static_cast<win::HBITMAP>(source), 0, bm.bmHeight, src.data(),
                        &info, win::DIB_RGB_COLORS)) {
      return;
    }
    // Clipping covers the right and bottom edges, so x0 and y0 must not be negative.
    for (int y = 0; y < bm.bmHeight && y0 + y < height; ++y) {
      for (int x = 0; x < bm.bmWidth && x0 + x < width; ++x) {
        const uint8_t* s = &src[(size_t(y) * bm.bmWidth + x) * 4];
        uint8_t* d = bits + (size_t(y0 + y) * width + (x0 + x)) * 4;
        // Source colour is not premultiplied, so both sides are weighted; adding 127 rounds to
        // nearest. With 200 at alpha 128 over 204: (25600 + 25908 + 127) / 255 = 202, where plain
        // truncation would give 201. The sheet's alpha is left at 255.
        for (int c = 0; c < 3; ++c) d[c] = uint8_t((s[c] * s[3] + d[c] * (255 - s[3]) + 127) / 255);
      }
    }
  }

  void Label(int x, int y, const char* text) {
    win::HDC dc = win::CreateCompatibleDC(nullptr);
    win::HGDIOBJ old = win::SelectObject(dc, bitmap);
    win::SetBkMode(dc, win::TRANSPARENT);
    win::SetTextColor(dc, win::RGB(20, 20, 20));
    win::TextOutA(dc, x, y, text, int(std::strlen(text)));
    // The sheet's bitmap must leave the DC before the DC is deleted, and it has to be free again
    // for the next label and for the final DeleteObject.
    win::SelectObject(dc, old);
    win::DeleteDC(dc);
    // GDI text leaves alpha 0 behind; the sheet is opaque.
    for (size_t i = 0; i < size_t(width) * height; ++i) bits[i * 4 + 3] = 255;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: icon-effects <assets dir> <sheet.png>\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/Icons/Office Icons/";
  // Seven columns and seven icons make a sheet of 448 x 462 pixels, the label strip included.
  Sheet sheet(kColumns * kCell, kLabelHeight + int(std::size(kIcons)) * kCell);
  if (!sheet.bits) return 1;
  for (int c = 0; c < kColumns; ++c) sheet.Label(c * kCell + 4, 3, kLabels[c]);
  int failures = 0;
  for (size_t row = 0; row < std::size(kIcons); ++row) {
    const std::string name = folder + kIcons[row];
    auto icon = static_cast<win::HICON>(win::LoadImageA(nullptr, name.c_str(), win::IMAGE_ICON,
                                                        kIconSize, kIconSize, win::LR_LOADFROMFILE));
    // A missing icon leaves its row as bare checkerboard; the other rows keep their places and the
    // exit code becomes 1.
    if (!icon) {
      std::fprintf(stderr, "icon-effects: cannot load %s\n", name.c_str());
      ++failures;
      continue;
    }
    for (int c = 0; c < kColumns; ++c) {
      win::HANDLE result = ApplyEffect(c, icon);
      if (!result) {
        std::fprintf(stderr, "icon-effects: effect %s failed on %s\n", kLabels[c], kIcons[row]);
        ++failures;
        continue;
      }
      const int pad = (kCell - kIconSize) / 2;
      // For the third icon (row 2) and column 3 this gives x = 192 + 8 = 200 and y = 14 + 128 + 8
      // = 150.
      sheet.Blend(result, c * kCell + pad, kLabelHeight + int(row) * kCell + pad);
      win::DeleteObject(result);
    }
    win::DestroyIcon(icon);
  }
  // The sheet's rows are BGRA, so the order is passed explicitly; otherwise red and blue could be
  // exchanged. The sheet is written even when some effects failed.
  if (!rt::SavePng(argv[2], sheet.width, sheet.height, sheet.bits, rt::PixelOrder::BGRA)) {
    std::fprintf(stderr, "icon-effects: cannot write %s\n", argv[2]);
    return 1;
  }
  return failures ? 1 : 0;
}
