// JPEG decoding through libjpeg-turbo, from memory.
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <new>

#include "runtime/decode.h"

namespace rt {
namespace {

// A progressive file may hold any number of tiny scans, each making the decoder walk every block
// again; real files have a handful.
constexpr int kMaxScans = 500;
// Rows asked of libjpeg at a time: an iMCU row of the largest sampling factors (4 x 8).
constexpr int kRowsPerRead = 32;
constexpr uint64_t kMaxDecoderMemory = uint64_t{1} << 30;

struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf jump;
};

void FailDecode(j_common_ptr cinfo) { longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }

// libjpeg only warns about data that ends early or breaks off, and then fills the rest of the
// picture with grey; a picture that is partly invented is reported as none instead.
void OnMessage(j_common_ptr cinfo, int level) {
  if (level < 0) {
    int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) FailDecode(cinfo);
  }
}

void SilentOutput(j_common_ptr) {}

void LimitScans(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  if (cinfo->progressive_mode && cinfo->input_scan_number > kMaxScans) FailDecode(common);
}

void CmykRowToBgra(const JSAMPLE* in, uint8_t* out, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 4) {
    unsigned c = in[0], m = in[1], y = in[2], k = in[3];
    // Adobe writes CMYK inverted (0 = full ink); others write it plainly.
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    out[0] = uint8_t(y * k / 255);
    out[1] = uint8_t(m * k / 255);
    out[2] = uint8_t(c * k / 255);
    out[3] = 255;
  }
}

// Only plain locals live in this frame: FailDecode longjmps straight back to its setjmp.
bool ReadJpeg(const uint8_t* data, size_t size, PictureSink* sink, const DecodeLimits* limits) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  jpeg_progress_mgr progress;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = FailDecode;
  err.base.emit_message = OnMessage;
  err.base.output_message = SilentOutput;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  const uint64_t maxPixels = limits->maxPixels;
  cinfo.mem->max_memory_to_use =
      long(std::min<uint64_t>(kMaxDecoderMemory, maxPixels * 16 + (uint64_t{16} << 20)));
  progress.progress_monitor = LimitScans;
  cinfo.progress = &progress;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);

  if (cinfo.image_width > unsigned(kMaxPictureSide) || cinfo.image_height > unsigned(kMaxPictureSide) ||
      uint64_t(cinfo.image_width) * cinfo.image_height > maxPixels ||
      !limits->Accepts(int32_t(cinfo.image_width), int32_t(cinfo.image_height)))
    FailDecode(reinterpret_cast<j_common_ptr>(&cinfo));
  bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 4) FailDecode(reinterpret_cast<j_common_ptr>(&cinfo));

  JDIMENSION width = cinfo.output_width;
  size_t rowBytes = size_t(width) * 4;
  JSAMPARRAY cmykRows = cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                          JPOOL_IMAGE, JDIMENSION(rowBytes), kRowsPerRead)
                             : nullptr;
  if (!sink->Start(int32_t(width), int32_t(cinfo.output_height), false))
    FailDecode(reinterpret_cast<j_common_ptr>(&cinfo));
  JSAMPROW rows[kRowsPerRead];
  while (cinfo.output_scanline < cinfo.output_height) {
    const int32_t first = int32_t(cinfo.output_scanline);
    const int32_t count = int32_t(std::min<JDIMENSION>(kRowsPerRead, cinfo.output_height - cinfo.output_scanline));
    // Asked for in order first, so that a sink that grows row by row has grown before any of
    // their addresses is kept.
    for (int32_t i = 0; i < count; ++i)
      if (!sink->Row(first + i)) FailDecode(reinterpret_cast<j_common_ptr>(&cinfo));
    for (int32_t i = 0; i < count; ++i) rows[i] = cmyk ? cmykRows[i] : sink->Row(first + i);
    const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, JDIMENSION(count));
    if (got == 0) FailDecode(reinterpret_cast<j_common_ptr>(&cinfo));
    for (int32_t i = 0; i < int32_t(got); ++i) {
      if (cmyk) CmykRowToBgra(rows[i], sink->Row(first + i), width, cinfo.saw_Adobe_marker);
      sink->RowDone(first + i);
    }
  }
  // No jpeg_finish_decompress: it would read on to the end marker, and every row is already here.
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, PictureSink& sink, const DecodeLimits& limits) {
  if (!data || size < 3 || data[0] != 0xFF || data[1] != 0xD8) return false;
  return ReadJpeg(data, size, &sink, &limits);
}

bool DecodeJpeg(const uint8_t* data, size_t size, Picture& out, const DecodeLimits& limits) {
  out.Clear();
  // Rows are appended as they are decoded, so a header that promises more than the data holds
  // fails at the end of the data, before its whole size has been reserved.
  PictureInto sink(out, limits.maxPixels, true);
  if (DecodeJpeg(data, size, sink, limits)) return true;
  out.Clear();
  return false;
}

}  // namespace rt
