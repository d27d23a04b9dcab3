// libFuzzer target: rt::DecodeJpeg on arbitrary bytes.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rt::Picture pic;
  bool ok = rt::DecodeJpeg(data, size, pic, fuzz::kLimits);
  fuzz::CheckPicture(ok, pic);
  return 0;
}
