// A program of another project: it builds against the library as an outsider would and checks that
// one image makes the round trip from the allocator to a bitmap.
#include <cstdio>

#include <quorvane.h>

int main() {
  qv::StartImageSubSystem(qv::DriverGDI);
  qv::BufferImage* image = qv::CreateBufferImage(4, 3);
  if (!image) {
    std::puts("no image");
    return 1;
  }
  qv::FillBufferImageRect(image, 0, 0, -1, -1, 0xFF0000FFu);  // opaque red
  win::HBITMAP bitmap = qv::BufferImageToBitmap(image);
  win::BITMAP bm{};
  if (!bitmap || !win::GetObjectA(bitmap, sizeof bm, &bm) || bm.bmWidth != 4 || bm.bmHeight != 3) {
    std::puts("no bitmap of the image's size");
    return 1;
  }
  const auto* pixel = static_cast<const unsigned char*>(bm.bmBits);  // B, G, R, A
  const bool red = pixel && pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 255 && pixel[3] == 255;
  win::DeleteObject(bitmap);
  qv::FreeBufferImage(image);
  std::puts(red ? "ok" : "wrong pixel");
  return red ? 0 : 1;
}
