// The seven Office icons: multi-size .ico files with DIB entries and AND masks.
//
// 00004.ico also carries a 256-pixel PNG entry (the demo loads it at 160 x 160), and 02039.ico
// is a 24-bit icon whose transparency lives only in its AND mask.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets.h"
#include "runtime/png_write.h"

namespace assets {
namespace {

constexpr float kPi = 3.14159265358979f;

struct IconSpec {
  const char* file;
  int glyph;
  bool trueColourOnly;  // 24-bit entries, transparency from the mask
  bool withPng256;
};

// The glyph number selects a case in GlyphPixel; 6 has no case of its own and reaches the default,
// the star.
const IconSpec kIcons[] = {
    {"00004.ico", 0, false, true},  {"02358.ico", 1, false, false}, {"01709.ico", 2, false, false},
    {"02059.ico", 3, false, false}, {"00931.ico", 4, false, false}, {"06717.ico", 5, false, false},
    {"02039.ico", 6, true, false},
};

// Each glyph is drawn in a unit square (u, v in 0..1) so that every size comes from one shape.
Colour GlyphPixel(int glyph, float u, float v, float px, float& cover) {
  // Dividing a unit-square distance by this yields pixels, which Coverage expects. At size 16 a
  // pixel is 0.0625, so a distance of 0.03125 is half a pixel and coverage drops to 0.
  float aa = px;  // one pixel, in unit coordinates
  switch (glyph) {
    case 0: {  // document with a folded corner and text lines
      float d = RoundRectDistance(u, v, 0.18f, 0.06f, 0.82f, 0.94f, 0.04f);
      float fold = (u - 0.62f) + (0.26f - v);  // > 0 cuts the top right corner
      // Taking the larger distance intersects the page with the half-plane below the fold. The
      // fold expression grows by the square root of 2 per unit of perpendicular distance, and
      // 0.7071 scales that back.
      cover = Coverage(std::max(d, fold * 0.7071f) / aa);
      // Lines repeat every 0.11 and are 0.05 thick, so the 0.44 high text area holds four.
      bool line = v > 0.40f && v < 0.84f && std::fmod(v - 0.40f, 0.11f) < 0.05f && u > 0.28f && u < 0.72f;
      if (fold > -0.02f) return Colour{0.70f, 0.78f, 0.90f, 1};
      return line ? Colour{0.18f, 0.36f, 0.72f, 1} : Colour{0.96f, 0.97f, 1.0f, 1};
    }
    case 1: {  // folder
      float body = RoundRectDistance(u, v, 0.06f, 0.28f, 0.94f, 0.86f, 0.06f);
      float tab = RoundRectDistance(u, v, 0.06f, 0.18f, 0.46f, 0.36f, 0.05f);
      // The smaller distance joins the two rectangles into one outline, with no seam where they
      // overlap.
      cover = Coverage(std::min(body, tab) / aa);
      return v < 0.40f ? Colour{0.90f, 0.66f, 0.16f, 1} : Colour{0.99f, 0.80f, 0.30f, 1};
    }
    case 2: {  // envelope
      float d = RoundRectDistance(u, v, 0.06f, 0.22f, 0.94f, 0.78f, 0.04f);
      cover = Coverage(d / aa);
      // Vertical distance to a V-shaped crease that starts at v = 0.22 on both sides and meets at
      // v = 0.495 in the middle (0.22 + 0.5 * 0.5 * 1.1).
      float flap = std::fabs(v - 0.22f - 0.5f * (0.5f - std::fabs(u - 0.5f)) * 1.1f);
      return flap < 0.04f ? Colour{0.55f, 0.30f, 0.10f, 1} : Colour{0.98f, 0.92f, 0.78f, 1};
    }
    case 3: {  // calendar: red header over a grid
      float d = RoundRectDistance(u, v, 0.10f, 0.10f, 0.90f, 0.90f, 0.06f);
      cover = Coverage(d / aa);
      if (v < 0.32f) return Colour{0.85f, 0.16f, 0.18f, 1};
      bool grid = std::fmod(u - 0.10f, 0.2f) < 0.025f || std::fmod(v - 0.32f, 0.145f) < 0.025f;
      return grid ? Colour{0.60f, 0.60f, 0.66f, 1} : Colour{1, 1, 1, 1};
    }
    case 4: {  // bar chart
      const float tops[] = {0.55f, 0.30f, 0.42f, 0.16f};
      const Colour bars[] = {{0.20f, 0.60f, 0.30f, 1}, {0.20f, 0.45f, 0.80f, 1}, {0.90f, 0.55f, 0.10f, 1}, {0.70f, 0.20f, 0.60f, 1}};
      float best = 1e9f;
      int which = 0;
      for (int i = 0; i < 4; ++i) {
        float dd = RoundRectDistance(u, v, 0.10f + i * 0.21f, tops[i], 0.27f + i * 0.21f, 0.90f, 0.02f);
        // The nearest bar sets both coverage and colour, so a soft edge pixel in a gap takes the
        // colour of the bar it belongs to.
        if (dd < best) best = dd, which = i;
      }
      cover = Coverage(best / aa);
      return bars[which];
    }
    case 5: {  // gear
      float dx = u - 0.5f, dy = v - 0.5f, r = std::hypot(dx, dy), a = std::atan2(dy, dx);
      // The cosine completes eight periods per turn, giving eight teeth: the rim is at 0.42 on a
      // tooth and 0.36 between teeth.
      float teeth = 0.36f + 0.06f * (std::cos(a * 8) > 0.2f ? 1.0f : 0.0f);
      // The second term is positive within 0.12 of the centre, which punches the axle hole.
      float d = std::max(r - teeth, 0.12f - r);
      cover = Coverage(d / aa);
      return Mix(Colour{0.55f, 0.58f, 0.62f, 1}, Colour{0.30f, 0.33f, 0.38f, 1}, Clamp01(r * 2));
    }
    default: {  // five-pointed star
      float pts[20];
      // Even points lie on the outer radius and odd ones on the inner. Point 0 has angle 0 and
      // lands at (0.5, 0.08), so one tip points straight up.
      for (int i = 0; i < 10; ++i) {
        float r = (i & 1) ? 0.19f : 0.46f, a = i * kPi / 5;
        pts[i * 2] = 0.5f + r * std::sin(a);
        pts[i * 2 + 1] = 0.54f - r * std::cos(a);
      }
      cover = Coverage(PolygonDistance(u, v, pts, 10) / aa);
      float r = std::hypot(u - 0.5f, v - 0.54f);
      return Mix(Colour{1.0f, 0.86f, 0.20f, 1}, Colour{0.92f, 0.55f, 0.05f, 1}, Clamp01(r * 2.2f));
    }
  }
}

Canvas DrawGlyph(int glyph, int size) {
  Canvas c(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float cover = 0;
      // Sampling happens at pixel centres. As the canvas starts transparent, Blend keeps the glyph
      // colour unchanged and stores the coverage as alpha.
      Colour p = GlyphPixel(glyph, (x + 0.5f) / size, (y + 0.5f) / size, 1.0f / size, cover);
      c.Blend(x, y, p, cover);
    }
  return c;
}

// Low byte first, as ICO and DIB fields require; Put32 builds on the same order.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xff);
  out.push_back((v >> 8) & 0xff);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

// A DIB icon entry: info header, colour rows bottom-up, then the 1-bit AND mask bottom-up.
std::vector<uint8_t> DibEntry(const Canvas& c, int bits) {
  const int n = c.width();
  // Rows of both bitmaps are padded to whole 4-byte units. A 48-pixel mask row needs 6 bytes but
  // occupies 8.
  const int colourStride = (n * bits / 8 + 3) & ~3, maskStride = ((n + 31) / 32) * 4;
  std::vector<uint8_t> out;
  Put32(out, 40);
  Put32(out, n);
  Put32(out, n * 2);  // colour and mask stacked
  Put16(out, 1);
  Put16(out, bits);
  Put32(out, 0);
  Put32(out, (colourStride + maskStride) * n);
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  std::vector<uint8_t> rgba = c.ToRgba8();
  for (int y = n - 1; y >= 0; --y) {
    size_t start = out.size();
    for (int x = 0; x < n; ++x) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * n + x) * 4];
      // Under a set mask bit the colour is XORed onto the background, so it must be black there or
      // the background would show altered. The threshold has to match the one used for the mask
      // below.
      bool clear = bits == 24 ? p[3] < 128 : false;
      out.push_back(clear ? 0 : p[2]);
      out.push_back(clear ? 0 : p[1]);
      out.push_back(clear ? 0 : p[0]);
      if (bits == 32) out.push_back(p[3]);
    }
    out.resize(start + colourStride, 0);
  }
  for (int y = n - 1; y >= 0; --y) {
    std::vector<uint8_t> row(maskStride, 0);
    for (int x = 0; x < n; ++x) {
      uint8_t a = rgba[(static_cast<size_t>(y) * n + x) * 4 + 3];
      bool transparent = bits == 24 ? a < 128 : a == 0;
      // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
      if (transparent) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

bool WriteIcon(const IconSpec& desc, const std::string& path) {
  struct Entry {
    int size, bits;
    std::vector<uint8_t> data;
  };
  std::vector<Entry> entries;
  for (int size : {16, 32, 48}) {
    int bits = desc.trueColourOnly ? 24 : 32;
    entries.push_back({size, bits, DibEntry(DrawGlyph(desc.glyph, size), bits)});
  }
  if (desc.withPng256) {
    Canvas big = DrawGlyph(desc.glyph, 256);
    std::vector<uint8_t> rgba = big.ToRgba8(), png;
    // Encoding is finished before the output file is opened, so a failure here leaves an existing
    // icon untouched.
    if (!rt::EncodePng(256, 256, rgba.data(), png)) return false;
    entries.push_back({256, 32, std::move(png)});
  }
  std::vector<uint8_t> file;
  Put16(file, 0);
  Put16(file, 1);
  Put16(file, static_cast<uint32_t>(entries.size()));
  // Image data begins after the 6-byte header and one 16-byte directory record per entry: 54 for
  // three entries, 70 for four.
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(entries.size());
  for (const Entry& e : entries) {
    // Width and height are single bytes in the directory, where 0 stands for 256.
    file.push_back(e.size >= 256 ? 0 : e.size);
    file.push_back(e.size >= 256 ? 0 : e.size);
    file.push_back(0);
    file.push_back(0);
    Put16(file, 1);
    Put16(file, e.bits);
    Put32(file, static_cast<uint32_t>(e.data.size()));
    Put32(file, offset);
    offset += static_cast<uint32_t>(e.data.size());
  }
  // The data must follow in directory order, since the offsets above were summed in that order.
  for (const Entry& e : entries) file.insert(file.end(), e.data.begin(), e.data.end());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // fclose comes first in the condition so that the file is closed even after a short write, and a
  // failed final flush also counts as an error.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

// Expects the folder to exist. It stops at the first failure, leaving the icons already written in
// place.
bool WriteOfficeIcons(const std::string& folder) {
  for (const IconSpec& desc : kIcons)
    if (!WriteIcon(desc, folder + "/" + desc.file)) return false;
  return true;
}

}  // namespace assets
