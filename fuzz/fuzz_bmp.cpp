// libFuzzer target: rt::DecodeBmp on arbitrary bytes.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rt::Picture pic;
  bool ok = rt::DecodeBmp(data, size, pic, fuzz::kLimits);
  fuzz::CheckPicture(ok, pic);
  return 0;
}
