// libFuzzer target: every image of an icon file, then the whole-file decoder that picks one.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<rt::IconImage> images;
  bool ok = rt::DecodeIconImages(data, size, images, fuzz::kLimits);
  if (ok == images.empty()) std::abort();
  for (const rt::IconImage& image : images) {
    fuzz::CheckPicture(true, image.picture);
    if (image.mask.size() != size_t(image.picture.width) * size_t(image.picture.height)) std::abort();
  }
  rt::Picture pic;
  fuzz::CheckPicture(rt::DecodePicture(data, size, pic, fuzz::kLimits), pic);
  return 0;
}
