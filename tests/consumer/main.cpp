// A program of another project: it builds against the library as an outsider would, with
// <quorvane/quorvane.h> alone, and checks that pixels make the round trip through an image and
// that the image can be saved and its file loaded again from memory.
//   consumer OUT.png
#include <quorvane/quorvane.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

static_assert(QUORVANE_VERSION_MAJOR == 0 && QUORVANE_VERSION_MINOR == 1, "version 0.1");

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (qv::CreateBufferImage(4, 3) != nullptr) {
    std::puts("an image before start-up");
    return 1;
  }
  qv::StartImageSubSystem(qv::DriverGDI);

  // 4 x 3 pixels, premultiplied BGRA, rows 20 bytes apart (4 bytes of padding).
  std::vector<std::uint8_t> in(20 * 3, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      std::uint8_t* p = &in[y * 20 + x * 4];
      p[0] = std::uint8_t(x * 40), p[1] = std::uint8_t(y * 60), p[2] = 200, p[3] = 255;
    }
  qv::BufferImage* image = qv::CreateBufferImageFromPixels(4, 3, in.data(), 20, 0);
  std::vector<std::uint8_t> out(20 * 3, 0);
  if (!image || qv::ReadBufferImagePixels(image, out.data(), 20, 0) != 1 || out != in) {
    std::puts("the pixels did not come back");
    return 1;
  }
  if (qv::GetBufferImagePixel(image, 1, 2) != 0xFF2878C8u) {  // red 200, green 120, blue 40
    std::puts("wrong pixel");
    return 1;
  }
  if (qv::SaveBufferImage(image, argv[1]) != 1) {
    std::puts("not saved");
    return 1;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<char> png{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  qv::BufferImage* loaded = qv::LoadBufferImageFromMemory(png.data(), png.size(), 0, 0, 0);
  std::vector<std::uint8_t> again(20 * 3, 0);
  if (!loaded || qv::ReadBufferImagePixels(loaded, again.data(), 20, 0) != 1 || again != in) {
    std::puts("the saved file did not load back from memory");
    return 1;
  }
  if (qv::StopImageSubSystem() != 1 || qv::BufferImageWidth(image) != 0) {
    std::puts("the stop left the image alive");
    return 1;
  }
  std::puts("ok");
  return 0;
}
