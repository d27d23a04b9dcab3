// Snapshot text through FreeType: glyphs rendered once as 8-bit coverage and composited through
// pixman (a solid colour through the coverage mask), so no pixel loop lives here.
#include "runtime/snapshot_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <pixman.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace rt::detail {
namespace {

// One character's rendered bitmap and metrics. A glyph without pixels, such as a space, keeps an
// empty `coverage` but can still have an advance.
struct Glyph {
  int left = 0, top = 0, width = 0, height = 0;  // bitmap placement from the pen and the baseline
  int stride = 0;                                 // multiple of 4, as pixman wants for a8
  long advance = 0;                               // 26.6 fixed point
  std::vector<uint8_t> coverage;
};

// Holds the process's one FreeType face and its glyph cache. The constructor alone sets `face_`,
// so Loaded() needs no lock; GlyphOf() changes both the face's glyph slot and the cache, so its
// callers hold Mutex() first.
class Font {
 public:
  static Font& Get() {
    static Font font;
    return font;
  }
  bool Loaded() const { return face_ != nullptr; }
  std::mutex& Mutex() { return mutex_; }  // an FT_Face serves one thread at a time

  std::string Family() const { return face_ && face_->family_name ? face_->family_name : ""; }
  // FreeType gives metrics in 1/64 pixel with the descender negative, so subtracting it adds the
  // part below the baseline. Adding 32 before the shift rounds to the nearest pixel: 640 - (-160)
  // = 800, and (800 + 32) >> 6 = 13. Needs a loaded face, as do Ascent() and GlyphOf().
  int LineHeight() const { return int((face_->size->metrics.ascender - face_->size->metrics.descender + 32) >> 6); }
  int Ascent() const { return int((face_->size->metrics.ascender + 32) >> 6); }

  // Renders a character on first use and answers from the cache afterwards. The returned reference
  // stays valid while later glyphs are added, because std::map does not move its elements.
  const Glyph& GlyphOf(unsigned char c) {
    auto it = glyphs_.find(c);
    if (it != glyphs_.end()) return it->second;
    // The entry exists before loading, so a character that fails to load stays cached as an empty
    // glyph with no advance and is not tried again.
    Glyph& g = glyphs_[c];
    // Light hinting, as the desktop's font settings usually ask: glyphs snap vertically only.
    if (FT_Load_Char(face_, c, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0) {
      const FT_GlyphSlot slot = face_->glyph;
      const FT_Bitmap& bm = slot->bitmap;
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      g.advance = slot->advance.x;
      if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.width > 0 && bm.rows > 0) {
        g.width = int(bm.width);
        g.height = int(bm.rows);
        // Rounds the row length up to a multiple of 4: a width of 5 gives (5 + 3) & ~3 = 8. The
        // padding bytes stay 0, and rows are copied one by one because FreeType's pitch may differ
        // from this stride.
        g.stride = (g.width + 3) & ~3;
        g.coverage.assign(size_t(g.stride) * g.height, 0);
        for (int y = 0; y < g.height; ++y)
          std::memcpy(&g.coverage[size_t(y) * g.stride], bm.buffer + ptrdiff_t(y) * bm.pitch, size_t(g.width));
      }
    }
    return g;
  }

 private:
  Font() {
    if (FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return;
    }
    if (FT_New_Face(library_, kSnapshotFontFile, 0, &face_) != 0 ||
        FT_Set_Pixel_Sizes(face_, 0, kSnapshotFontPixels) != 0) {
      // The face may have opened and only the size been refused; clearing `face_` makes both
      // failures look the same to Loaded().
      if (face_) FT_Done_Face(face_);
      face_ = nullptr;
    }
  }
  // Lives until the process ends: snapshots may be taken by any thread at any time.
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  std::mutex mutex_;
  std::map<unsigned char, Glyph> glyphs_;
};

}  // namespace

bool SnapshotFontLoaded() { return Font::Get().Loaded(); }

std::string SnapshotFontFamily() {
  Font& f = Font::Get();
  return f.Loaded() ? f.Family() : "";
}

// Sums the advances in 1/64 pixel and rounds up once at the end, so per-glyph rounding errors do
// not add up: a total of 130 gives (130 + 63) >> 6 = 3 pixels. Without the font each byte counts 6
// pixels.
int SnapshotTextWidth(const std::string& text) {
  Font& f = Font::Get();
  if (!f.Loaded()) return int(text.size()) * 6;
  std::lock_guard<std::mutex> lock(f.Mutex());
  long advance = 0;
  // Iterating as unsigned char keeps bytes from 0x80 up as codes 128 to 255 rather than negative
  // values.
  for (unsigned char c : text) advance += f.GlyphOf(c).advance;
  return int((advance + 63) >> 6);
}

int SnapshotLineHeight() {
  Font& f = Font::Get();
  return f.Loaded() ? f.LineHeight() : 8;
}

void DrawSnapshotText(uint32_t* bits, int width, int height, int x, int y, const std::string& text,
                      win::COLORREF colour, const win::RECT& clip) {
  Font& f = Font::Get();
  if (!f.Loaded() || !bits || text.empty()) return;
  // Cuts the clip down to the surface, so later intersections with this rectangle also keep the
  // drawing inside `bits`.
  const int cl = std::max<int>(clip.left, 0), ct = std::max<int>(clip.top, 0);
  const int cr = std::min<int>(clip.right, width), cb = std::min<int>(clip.bottom, height);
  if (cl >= cr || ct >= cb) return;

  std::unique_ptr<pixman_image_t, decltype(&pixman_image_unref)> dst(
      pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, bits, width * 4), pixman_image_unref);
  // Multiplying by 257 spreads an 8-bit channel over pixman's 16 bits exactly: 0xFF becomes 0xFFFF
  // and 0x80 becomes 0x8080.
  const pixman_color_t ink{uint16_t(win::GetRValue(colour) * 257), uint16_t(win::GetGValue(colour) * 257),
                           uint16_t(win::GetBValue(colour) * 257), 0xFFFF};
  std::unique_ptr<pixman_image_t, decltype(&pixman_image_unref)> src(pixman_image_create_solid_fill(&ink),
                                                                     pixman_image_unref);
  if (!dst || !src) return;

  // Held for the whole loop, since every GlyphOf() call may render into the shared face and extend
  // the cache.
  std::lock_guard<std::mutex> lock(f.Mutex());
  const int baseline = y + f.Ascent();
  long pen = long(x) << 6;
  for (unsigned char c : text) {
    const Glyph& g = f.GlyphOf(c);
    // The pen keeps its fraction and only the glyph's position is rounded: a pen of 224 (3.5
    // pixels) places the glyph from pixel 4. `top` counts upwards from the baseline, hence the
    // subtraction.
    const int gx = int((pen + 32) >> 6) + g.left, gy = baseline - g.top;
    // Advances before the skips below, so spaces and clipped glyphs still move the text that
    // follows.
    pen += g.advance;
    if (g.coverage.empty()) continue;
    const int l = std::max(gx, cl), t = std::max(gy, ct);
    const int r = std::min(gx + g.width, cr), b = std::min(gy + g.height, cb);
    if (l >= r || t >= b) continue;
    // The mask borrows the cached coverage instead of copying it, so releasing the image leaves
    // the glyph intact.
    pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, g.width, g.height,
                                                    reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(g.coverage.data())),
                                                    g.stride);
    if (!mask) continue;
    // The mask offset (l - gx, t - gy) skips what was clipped off the left and top: a glyph at 10
    // with the clip starting at 12 is read from its column 2.
    pixman_image_composite32(PIXMAN_OP_OVER, src.get(), mask, dst.get(), 0, 0, l - gx, t - gy, l, t, r - l, b - t);
    pixman_image_unref(mask);
  }
}

}  // namespace rt::detail
