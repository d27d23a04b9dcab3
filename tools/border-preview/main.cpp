// border-preview <picture.png> <outdir> [WIDTHxHEIGHT ...]
//
// Builds a border from a frame picture the way the demo does (load, autocrop, margins found from
// the alpha), prints what was found, and renders the top row (DrawBorderImage) and the whole frame
// (DrawBorderImageFrame) at each size over a checkerboard, into <outdir>/row_WxH.png and
// <outdir>/frame_WxH.png. Default sizes: 60x60 150x80 333x120 700x200.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "border/border.h"
#include "imagecore/imagecore.h"
#include "import/import.h"
#include "runtime/png_write.h"
#include "transfer/transfer.h"

namespace {

// Empty margin on each side of the drawn border, so a 60x60 border gives an 84x84 picture and
// anything drawn outside its rectangle becomes visible.
constexpr int32_t kPad = 12;

// The image's stored pixels over an opaque checkerboard, as straight RGBA ready for a PNG file.
bool SaveOverChecker(qv::BufferImage* image, const std::string& path) {
  std::vector<uint8_t> rgba(size_t(image->width) * image->height * 4);
  for (int32_t y = 0; y < image->height; ++y)
    for (int32_t x = 0; x < image->width; ++x) {
      const uint32_t p = qv::GetBufferImagePixel(image, x, y);
      const uint32_t back = ((x / 8 + y / 8) & 1) ? 200 : 235;
      const uint32_t a = p >> 24;
      uint8_t* d = &rgba[(size_t(y) * image->width + x) * 4];
      // The stored colour is already multiplied by alpha, so only the background is weighted. With
      // colour 64, alpha 128 and background 200: 64 + 200 * 127 / 255 = 163. As long as the colour
      // does not exceed its alpha, the sum fits in a byte.
      for (int c = 0; c < 3; ++c) d[c] = uint8_t(((p >> (8 * c)) & 0xFF) + back * (255 - a) / 255);
      d[3] = 255;
    }
  return rt::SavePng(path.c_str(), image->width, image->height, rgba.data());
}

// Both sides must lie in 1..4000. On false, w and h may be unset or out of range, so the caller
// must not use them.
bool ParseSize(const char* text, int32_t& w, int32_t& h) {
  return std::sscanf(text, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= 4000 && h <= 4000;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: border-preview <picture.png> <outdir> [WIDTHxHEIGHT ...]\n");
    return 2;
  }
  std::vector<std::pair<int32_t, int32_t>> sizes;
  // Every size is parsed before any work starts, so one bad argument ends the run with code 2 and
  // no output.
  for (int i = 3; i < argc; ++i) {
    int32_t w, h;
    if (!ParseSize(argv[i], w, h)) {
      std::fprintf(stderr, "border-preview: bad size %s\n", argv[i]);
      return 2;
    }
    sizes.emplace_back(w, h);
  }
  if (sizes.empty()) sizes = {{60, 60}, {150, 80}, {333, 120}, {700, 200}};
  std::error_code ec;
  std::filesystem::create_directories(argv[2], ec);

  qv::StartImageSubSystem(qv::DriverGDI);
  qv::BufferImage* loaded = qv::LoadBufferImage(argv[1], 0, 0, 0);
  // Each step runs when the one before it gave a result; the message below tests the pointers in
  // the same order to name the step that failed.
  qv::BufferImage* source = loaded ? qv::AutoCropBufferImage(loaded) : nullptr;
  qv::BorderImage* border = source ? qv::CreateBorderImage(source, 0, nullptr, nullptr, 0) : nullptr;
  if (!border) {
    std::fprintf(stderr, "border-preview: %s gave no border (%s)\n", argv[1],
                 !loaded ? "not loaded" : !source ? "fully transparent" : "no closed frame found");
    return 1;
  }
  std::printf("picture %dx%d, hole sides %d %d %d %d, minSize %d\n", source->width, source->height, border->leftWidth,
              border->topHeight, border->rightWidth, border->bottomHeight, border->minSize);
  // Indexed by slot number, with an empty name for slots that are not printed. The table must
  // reach SlotBottomSpan, the last index the loop reads.
  static const char* names[] = {"TL", "TR", "BL", "BR", "top span", "top start cap", "top end cap", "left span",
                                "", "", "right span", "", "", "bottom span"};
  for (int slot = 0; slot <= qv::SlotBottomSpan; ++slot) {
    const qv::BorderPiece& p = border->pieces[slot];
    if (!names[slot][0]) continue;
    std::printf("  slot %2d %-14s kind %2d %3dx%-3d crop %d %d %d %d\n", slot, names[slot], p.kind, p.width, p.height,
                p.cropLeft, p.cropTop, p.cropRight, p.cropBottom);
  }
  int failures = 0;
  for (auto [w, h] : sizes) {
    // Pass 0 draws the top row and pass 1 the whole frame, each on a new, cleared target so that
    // neither shows through the other.
    for (int frame = 0; frame < 2; ++frame) {
      qv::BufferImage* target = qv::CreateBufferImage(w + 2 * kPad, h + 2 * kPad);
      if (!target) return 1;
      qv::ClearBufferImage(target);
      if (frame) qv::DrawBorderImageFrame(target, border, kPad, kPad, w, h, 255);
      else qv::DrawBorderImage(target, border, kPad, kPad, w, h, 255);
      const std::string path = std::string(argv[2]) + "/" + (frame ? "frame_" : "row_") + std::to_string(w) + "x" +
                               std::to_string(h) + ".png";
      // A picture that cannot be saved is counted and the remaining ones are still tried; the exit
      // code reports it at the end.
      if (!SaveOverChecker(target, path)) ++failures;
      else std::printf("wrote %s\n", path.c_str());
      qv::FreeBufferImage(target);
    }
  }
  return failures ? 1 : 0;
}
