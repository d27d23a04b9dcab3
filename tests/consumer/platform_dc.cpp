// A program that hands the library a device context of its own (<quorvane/platform.h>): an image
// drawn onto a DIB section selected into a memory DC lands in the program's memory.
#include <quorvane/platform.h>

#include <cstdint>
#include <cstdio>

int main() {
  qv::StartImageSubSystem(qv::DriverGDI);
  qv::BufferImage* image = qv::CreateBufferImage(4, 3);
  const win::RECT all{0, 0, 4, 3};
  qv::FillBufferImageBounds(image, all, 0xFF0000FFu);  // opaque red

  void* bits = nullptr;
  win::HBITMAP dib = win::CreateDIB32(8, 8, true, &bits);
  win::HDC dc = win::CreateCompatibleDC(nullptr);
  win::HGDIOBJ previous = win::SelectObject(dc, dib);
  qv::DrawBufferImageToDC(image, dc);
  const auto* pixel = static_cast<const std::uint8_t*>(bits);  // B, G, R, A of (0, 0)
  const bool red = pixel && pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 255 && pixel[3] == 255;
  const bool outsideUntouched = pixel && pixel[(7 * 8 + 7) * 4 + 2] == 0;
  win::SelectObject(dc, previous);
  win::DeleteDC(dc);
  win::DeleteObject(dib);
  qv::StopImageSubSystem();
  std::puts(red && outsideUntouched ? "ok" : "wrong pixels");
  return red && outsideUntouched ? 0 : 1;
}
