// A picture with a border drawn around it at 300 x 120, saved as a PNG.
//   example_border_picture ASSETS OUT.png
// ASSETS is a folder holding the demo's Icons/ (make-assets draws them).
#include <quorvane/quorvane.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ASSETS OUT.png\n", argv[0]);
    return 2;
  }
  const std::string icons = std::string(argv[1]) + "/Icons/";
  constexpr int width = 300, height = 120;

  qv::StartImageSubSystem(qv::DriverGDI);
  // The picture is loaded straight at the size it is shown; the frame at its own size, then cut to
  // its visible pixels, as the border code expects.
  qv::BufferImage* picture = qv::LoadBufferImage(icons + "background3.png", width, height, 0);
  qv::BufferImage* framePicture = qv::LoadBufferImage(icons + "border35__.png", 0, 0, 0);
  qv::BufferImage* frame = qv::AutoCropBufferImage(framePicture);
  qv::BorderImage* border = qv::CreateBorderImage(frame, 0, nullptr, nullptr, 0);
  qv::BufferImage* result = qv::CreateBufferImage(width, height);
  if (!picture || !border || !result) {
    std::fprintf(stderr, "could not load the pictures from %s\n", icons.c_str());
    qv::StopImageSubSystem();
    return 1;
  }

  qv::BeginBufferDraw();
  qv::DrawBufferImage(picture, 0, 0, 0, 0, result, 0, 0);
  qv::DrawBorderImageFrame(result, border, 0, 0, width, height, 255);
  qv::EndBufferDraw();

  const bool saved = qv::SaveBufferImage(result, argv[2]) == 1;
  if (!saved) std::fprintf(stderr, "could not write %s\n", argv[2]);
  qv::StopImageSubSystem();  // frees the images and the border with everything else
  return saved ? 0 : 1;
}
