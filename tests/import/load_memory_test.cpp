// Loading from memory and what a load may cost: LoadBufferImageFromMemory against LoadBufferImage
// of the same file, bad bytes, pictures that the store cannot hold refused before they are
// decoded, and the peak memory of loads good and refused, measured in a child process under an
// address-space limit.
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <malloc.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "import_fixture.h"
#include "runtime/decode.h"
#include "runtime/png_write.h"

namespace qv::testing {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

Bytes EncodePng(const TestPicture& p) {
  Bytes out;
  rt::EncodePng(p.width, p.height, p.rgba.data(), out, rt::PixelOrder::RGBA);
  return out;
}

// An interlaced (Adam7) 8-bit RGBA PNG, whose rows arrive in seven passes.
Bytes EncodeInterlacedPng(const TestPicture& p) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp s, png_bytep data, png_size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(s));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_bytep> rows(size_t(p.height));
  Bytes pixels(size_t(p.width) * size_t(p.height) * 4);
  for (size_t i = 0; i < p.rgba.size(); ++i)
    for (int k = 0; k < 4; ++k) pixels[i * 4 + size_t(k)] = uint8_t(p.rgba[i] >> (8 * k));
  for (int32_t y = 0; y < p.height; ++y) rows[size_t(y)] = pixels.data() + size_t(y) * size_t(p.width) * 4;
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A JPEG of `components` 1 (grey, every sample `grey`) or 3 (the picture's colours).
Bytes EncodeJpeg(int32_t w, int32_t h, int components, const TestPicture* p, uint8_t grey = 128) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = JDIMENSION(w);
  cinfo.image_height = JDIMENSION(h);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 50, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  Bytes row(size_t(w) * size_t(components), grey);
  while (cinfo.next_scanline < cinfo.image_height) {
    if (p) {
      for (int32_t x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k) row[size_t(x) * 3 + k] = uint8_t(p->At(x, int32_t(cinfo.next_scanline)) >> (8 * k));
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

void PutBE32(Bytes& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

void PutChunk(Bytes& png, const char* type, const Bytes& data) {
  PutBE32(png, uint32_t(data.size()));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  PutBE32(png, uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
}

// A whole, valid 16384 x 16384 8-bit RGBA PNG of transparent black: one gigabyte of pixels in
// about a megabyte. Made once; deflated row by row.
const Bytes& HugePng() {
  static const Bytes png = [] {
    constexpr uint32_t kSide = 16384;
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBE32(ihdr, kSide);
    PutBE32(ihdr, kSide);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    PutChunk(out, "IHDR", ihdr);
    z_stream z{};
    deflateInit(&z, 9);
    const Bytes row(size_t(kSide) * 4 + 1, 0);  // filter byte 0 and the pixels
    Bytes idat(size_t(2) << 20);
    for (uint32_t y = 0; y <= kSide; ++y) {
      z.next_in = const_cast<Bytef*>(row.data());
      z.avail_in = y < kSide ? uInt(row.size()) : 0;
      const int flush = y < kSide ? Z_NO_FLUSH : Z_FINISH;
      int result = Z_OK;
      do {
        if (idat.size() - z.total_out < (size_t(64) << 10)) idat.resize(idat.size() * 2);
        z.next_out = idat.data() + z.total_out;
        z.avail_out = uInt(idat.size() - z.total_out);
        result = deflate(&z, flush);
      } while (z.avail_in > 0 || (flush == Z_FINISH && result == Z_OK));
    }
    idat.resize(z.total_out);
    deflateEnd(&z);
    PutChunk(out, "IDAT", idat);
    PutChunk(out, "IEND", {});
    return out;
  }();
  return png;
}

// A whole 16384 x 16384 grey JPEG.
const Bytes& HugeJpeg() {
  static const Bytes jpeg = EncodeJpeg(16384, 16384, 1, nullptr);
  return jpeg;
}

// A 16384 x 16384 BI_RLE8 BMP in a few dozen bytes: one palette entry and a stream that ends at
// once, so every pixel it declares is transparent. Decoding it would make a gigabyte picture.
Bytes HugeRleBmp() {
  constexpr uint32_t kSide = 16384;
  Bytes b(14 + 40, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  const uint32_t bitsAt = 14 + 40 + 4;
  const Bytes stream = {0, 1};  // end of bitmap
  put32(2, bitsAt + uint32_t(stream.size()));
  put32(10, bitsAt);
  put32(14, 40);
  put32(18, kSide);
  put32(22, kSide);
  b[26] = 1;                // planes
  b[28] = 8;                // bits per pixel
  put32(30, 1);             // BI_RLE8
  put32(34, uint32_t(stream.size()));
  put32(46, 1);             // palette entries
  b.insert(b.end(), {0x20, 0x40, 0x60, 0});
  b.insert(b.end(), stream.begin(), stream.end());
  return b;
}

// An icon file whose one entry is the given PNG file (its directory says 0 x 0, "256 or more").
Bytes IconHolding(const Bytes& png) {
  Bytes ico = {0, 0, 1, 0, 1, 0};
  ico.insert(ico.end(), {0, 0, 0, 0, 1, 0, 32, 0});
  for (uint32_t v : {uint32_t(png.size()), uint32_t(22)})
    for (int i = 0; i < 4; ++i) ico.push_back(uint8_t(v >> (8 * i)));
  ico.insert(ico.end(), png.begin(), png.end());
  return ico;
}

bool UnderSanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

uint64_t StatusField(const char* name) {
  std::ifstream in("/proc/self/status");
  std::string key;
  uint64_t value = 0;
  while (in >> key) {
    if (key == name) {
      in >> value;
      return value * 1024;  // kB
    }
  }
  return 0;
}

uint64_t AddressSpaceBytes() {
  std::ifstream in("/proc/self/statm");
  uint64_t pages = 0;
  in >> pages;
  return pages * uint64_t(sysconf(_SC_PAGESIZE));
}

// What a load in a child process cost and gave.
struct ChildLoad {
  bool ran = false;
  bool loaded = false;
  uint64_t peakResident = 0;  // bytes above the resident set at the start of the load
};

// Runs `load` in a child process whose address space may grow by at most `budget` bytes during
// the load (setrlimit RLIMIT_AS); reports whether it gave an image and its peak resident growth
// (VmHWM after a reset through /proc/self/clear_refs).
ChildLoad LoadInChild(uint64_t budget, const std::function<BufferImage*()>& load) {
  int pipes[2];
  if (pipe(pipes) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipes[0]);
    // Large blocks straight from the system and back: the tests before this one raised glibc's
    // threshold for that, and the heap would keep pages of blocks the load freed long ago.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    malloc_trim(0);
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const uint64_t resident = StatusField("VmRSS:");
    const rlim_t limit = rlim_t(AddressSpaceBytes() + budget);
    const rlimit rl{limit, limit};
    setrlimit(RLIMIT_AS, &rl);
    const bool loaded = load() != nullptr;
    const uint64_t peak = StatusField("VmHWM:");
    const uint64_t report[2] = {loaded ? 1u : 0u, peak > resident ? peak - resident : 0};
    const bool written = write(pipes[1], report, sizeof report) == ssize_t(sizeof report);
    _exit(written ? 0 : 1);
  }
  close(pipes[1]);
  uint64_t report[2] = {};
  const bool read_ok = pid > 0 && read(pipes[0], report, sizeof report) == ssize_t(sizeof report);
  close(pipes[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  ChildLoad result;
  result.ran = read_ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  result.loaded = report[0] != 0;
  result.peakResident = report[1];
  return result;
}

constexpr uint64_t kMiB = uint64_t{1} << 20;

// The most a load may cost: 2.5 times the image's bytes, plus 16 MiB.
uint64_t LoadBudget(uint64_t imageBytes) { return imageBytes * 5 / 2 + 16 * kMiB; }

class LoadMemoryTest : public DriverTest {
 protected:
  TempFolder folder;

  BufferImage* FromMemory(const Bytes& bytes, int32_t w = 0, int32_t h = 0, int32_t flags = 0) {
    return LoadBufferImageFromMemory(bytes.data(), bytes.size(), w, h, flags);
  }
};

TEST_P(LoadMemoryTest, BytesInMemoryGiveThePixelsOfTheirFile) {
  const TestPicture soft = RandomPicture(37, 23, 7);
  const TestPicture opaque = RandomPicture(19, 11, 8, true);
  std::vector<uint8_t> mask(size_t(16) * 16);
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = (i * 7) % 3 == 0;
  WritePng(folder.File("soft.png"), soft);
  WriteBmp24(folder.File("opaque.bmp"), opaque);
  WriteIcon(folder.File("alpha.ico"), RandomPicture(16, 16, 9), 32, {});
  WriteIcon(folder.File("masked.ico"), RandomPicture(16, 16, 10, true), 24, mask);
  WriteIcon(folder.File("zero.ico"), RandomPicture(16, 16, 11), 32, mask, true);
  WriteBytes(folder.File("photo.jpg"), EncodeJpeg(opaque.width, opaque.height, 3, &opaque));
  // A picture wider than any buffer can grow to: it gets a SuperBuffer of its own.
  WritePng(folder.File("wide.png"), RandomPicture(1100, 9, 12));

  struct Request {
    int32_t w, h, flags;
  };
  const Request requests[] = {{0, 0, 0},   {0, 0, LoadStraightAlpha}, {20, 0, 0},
                              {0, 0, LoadViaIcon}, {13, 17, LoadViaIcon | LoadStraightAlpha}};
  for (const char* name : {"soft.png", "opaque.bmp", "alpha.ico", "masked.ico", "zero.ico",
                           "photo.jpg", "wide.png"}) {
    const Bytes bytes = ReadAll(folder.File(name));
    for (const Request& r : requests) {
      BufferImage* fromFile = LoadBufferImage(folder.File(name), r.w, r.h, r.flags);
      BufferImage* fromMemory = FromMemory(bytes, r.w, r.h, r.flags);
      ASSERT_NE(fromFile, nullptr) << name << " flags " << r.flags;
      ASSERT_NE(fromMemory, nullptr) << name << " flags " << r.flags;
      const TestPicture a = ReadImage(fromFile), b = ReadImage(fromMemory);
      EXPECT_EQ(a.width, b.width) << name;
      EXPECT_EQ(a.height, b.height) << name;
      EXPECT_TRUE(a.rgba == b.rgba) << name << " " << r.w << " x " << r.h << " flags " << r.flags;
      FreeBufferImage(fromFile);
      FreeBufferImage(fromMemory);
    }
  }
}

TEST_P(LoadMemoryTest, APictureInABufferOfItsOwnIsPremultipliedAndAFailedOneTakesItsBufferBack) {
  const TestPicture wide = RandomPicture(1100, 9, 13);
  const Bytes png = EncodePng(wide);
  BufferImage* image = FromMemory(png);
  ASSERT_NE(image, nullptr);
  const TestPicture stored = ReadImage(image);
  ASSERT_EQ(stored.width, 1100);
  for (int32_t y = 0; y < wide.height; ++y)
    for (int32_t x = 0; x < wide.width; ++x)
      ASSERT_EQ(stored.At(x, y), Premultiplied(wide.At(x, y))) << x << ", " << y;
  BufferImage* straight = FromMemory(png, 0, 0, LoadStraightAlpha);
  ASSERT_NE(straight, nullptr);
  EXPECT_TRUE(ReadImage(straight).rgba == wide.rgba);

  // Cut in its pixel data: decoding fails half way, after the image and its buffer were made.
  const BufferSnapshot before = SnapshotBuffers();
  const Bytes cut(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2));
  EXPECT_EQ(FromMemory(cut), nullptr);
  const TestPicture tall = RandomPicture(5, 1500, 14);
  Bytes cutTall = EncodePng(tall);
  cutTall.resize(cutTall.size() * 2 / 3);
  EXPECT_EQ(FromMemory(cutTall), nullptr);
  EXPECT_TRUE(SnapshotBuffers() == before);
}

// A fresh subsystem's first buffer (128 x 128) grows to 512 x 512 to take a 300 x 200 picture;
// the picture is decoded into the grown part, and a decode that fails there gives the buffer back
// its size, its tree and the pixels of the image already in it.
TEST_P(LoadMemoryTest, APictureThatGrowsABufferIsDecodedThereAndAFailedOneShrinksItBack) {
  const TestPicture first = RandomPicture(40, 30, 18);
  BufferImage* resident = FromMemory(EncodePng(first));
  ASSERT_NE(resident, nullptr);
  ASSERT_EQ(imageSubSystem.superBuffers.size(), 1u);
  ASSERT_EQ(imageSubSystem.superBuffers.front().width, 128);

  const TestPicture soft = RandomPicture(300, 200, 19);
  const TestPicture opaque = RandomPicture(300, 200, 20, true);
  const Bytes png = EncodePng(soft);
  const Bytes jpeg = EncodeJpeg(opaque.width, opaque.height, 3, &opaque);
  rt::Picture decodedJpeg;
  ASSERT_TRUE(rt::DecodeJpeg(jpeg.data(), jpeg.size(), decodedJpeg));

  const BufferSnapshot before = SnapshotBuffers();
  for (const Bytes* whole : {&png, &jpeg}) {
    const Bytes cut(whole->begin(), whole->begin() + std::ptrdiff_t(whole->size() * 2 / 3));
    EXPECT_EQ(FromMemory(cut), nullptr) << (whole == &png ? "png" : "jpeg");
    EXPECT_TRUE(SnapshotBuffers() == before) << (whole == &png ? "png" : "jpeg");
  }

  // A whole file lands in the one buffer, grown to 512, with every pixel as `expected` gives it.
  auto expectInTheGrownBuffer = [](BufferImage* image, int32_t width, int32_t height, auto expected) {
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(imageSubSystem.superBuffers.size(), 1u);
    EXPECT_EQ(imageSubSystem.superBuffers.front().width, 512);
    const TestPicture stored = ReadImage(image);
    ASSERT_EQ(stored.width, width);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) ASSERT_EQ(stored.At(x, y), expected(x, y)) << x << ", " << y;
  };
  BufferImage* fromPng = FromMemory(png);
  expectInTheGrownBuffer(fromPng, soft.width, soft.height, [&](int32_t x, int32_t y) { return Premultiplied(soft.At(x, y)); });
  FreeBufferImage(fromPng);

  // In a new subsystem, so that the JPEG grows the buffer too.
  ASSERT_EQ(StartImageSubSystem(GetParam()), GetParam());
  resident = FromMemory(EncodePng(first));
  ASSERT_NE(resident, nullptr);
  expectInTheGrownBuffer(FromMemory(jpeg), opaque.width, opaque.height,
                         [&](int32_t x, int32_t y) { return decodedJpeg.PixelRGBA(x, y); });
  const TestPicture kept = ReadImage(resident);
  for (int32_t y = 0; y < first.height; ++y)
    for (int32_t x = 0; x < first.width; ++x)
      ASSERT_EQ(kept.At(x, y), Premultiplied(first.At(x, y))) << x << ", " << y;
}

TEST_P(LoadMemoryTest, InterlacedPicturesArePremultipliedOnceEveryPassIsIn) {
  // One small enough for a shared buffer, one wide enough for a buffer of its own.
  for (const TestPicture& p : {RandomPicture(37, 23, 16), RandomPicture(1100, 11, 17)}) {
    BufferImage* image = FromMemory(EncodeInterlacedPng(p));
    ASSERT_NE(image, nullptr) << p.width;
    const TestPicture stored = ReadImage(image);
    ASSERT_EQ(stored.width, p.width);
    for (int32_t y = 0; y < p.height; ++y)
      for (int32_t x = 0; x < p.width; ++x)
        ASSERT_EQ(stored.At(x, y), Premultiplied(p.At(x, y))) << p.width << ": " << x << ", " << y;
  }
}

TEST_P(LoadMemoryTest, BadBytesGiveNoneAndChangeNothing) {
  const Bytes png = EncodePng(RandomPicture(12, 10, 15));
  ASSERT_NE(FromMemory(png), nullptr);
  const BufferSnapshot before = SnapshotBuffers();
  EXPECT_EQ(LoadBufferImageFromMemory(nullptr, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(LoadBufferImageFromMemory(nullptr, 100, 0, 0, 0), nullptr);
  EXPECT_EQ(LoadBufferImageFromMemory(png.data(), 0, 0, 0, 0), nullptr);
  for (size_t cut : {size_t(1), size_t(8), size_t(20), size_t(33), png.size() - 13})
    EXPECT_EQ(LoadBufferImageFromMemory(png.data(), cut, 0, 0, 0), nullptr) << cut;
  EXPECT_EQ(FromMemory(Bytes(300, 0xAB)), nullptr);
  EXPECT_EQ(FromMemory({'B', 'M', 1, 2, 3}), nullptr);
  EXPECT_EQ(FromMemory({0, 0, 1, 0, 1, 0, 16, 16}), nullptr);  // an icon directory and no entry
  EXPECT_EQ(FromMemory(png, -1, 0), nullptr);
  EXPECT_EQ(FromMemory(png, 0, 1 << 30), nullptr);
  EXPECT_EQ(FromMemory(png, 16385, 4), nullptr);
  EXPECT_TRUE(SnapshotBuffers() == before);
}

// The pictures of a gigabyte that no image can hold, under every path that could decode them.
TEST_P(LoadMemoryTest, PicturesNoImageCanHoldAreRefusedBeforeTheyAreDecoded) {
  // Under the sanitizers only the refusals are checked: their resident and address-space figures
  // mean nothing.
  const bool measure = !UnderSanitizer();
  const Bytes& png = HugePng();
  const Bytes& jpeg = HugeJpeg();
  const Bytes ico = IconHolding(png);
  const Bytes rle = HugeRleBmp();
  ASSERT_LT(png.size(), 2 * kMiB);
  ASSERT_LT(ico.size(), 2 * kMiB);
  WriteBytes(folder.File("huge.ico"), ico);
  struct Case {
    const char* what;
    std::function<BufferImage*()> load;
  };
  const Case cases[] = {
      {"png", [&] { return FromMemory(png); }},
      {"png via icon", [&] { return FromMemory(png, 0, 0, LoadViaIcon); }},
      {"png shrunk", [&] { return FromMemory(png, 64, 64); }},
      {"jpeg", [&] { return FromMemory(jpeg); }},
      {"jpeg shrunk on one side", [&] { return FromMemory(jpeg, 100, 0); }},
      {"rle8 bmp", [&] { return FromMemory(rle); }},
      {"rle8 bmp via icon", [&] { return FromMemory(rle, 0, 0, LoadViaIcon); }},
      {"ico", [&] { return FromMemory(ico); }},
      {"ico shrunk", [&] { return FromMemory(ico, 32, 32); }},
      {"ico file", [&] { return LoadBufferImage(folder.File("huge.ico"), 0, 0, 0); }},
  };
  const BufferSnapshot before = SnapshotBuffers();
  for (const Case& c : cases) {
    if (measure) {
      // Nothing is decoded: the bytes (already resident, or read from the file) are all it costs.
      const ChildLoad child = LoadInChild(LoadBudget(0) + ico.size(), c.load);
      ASSERT_TRUE(child.ran) << c.what;
      EXPECT_FALSE(child.loaded) << c.what;
      EXPECT_LT(child.peakResident, 16 * kMiB) << c.what;
    }
    // And without a limit, here, it is refused all the same.
    EXPECT_EQ(c.load(), nullptr) << c.what;
  }
  EXPECT_TRUE(SnapshotBuffers() == before);
}

TEST_P(LoadMemoryTest, GoodLoadsStayWithinTwoAndAHalfImagesAndSixteenMegabytes) {
  if (UnderSanitizer()) GTEST_SKIP() << "resident and address-space figures mean nothing here";
  // 2048 x 2048 (16 MiB as an image) of smooth colours and soft alpha.
  TestPicture p = MakePicture(2048, 2048);
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x)
      p.At(x, y) = Rgba(uint32_t(x / 8), uint32_t(y / 8), uint32_t((x + y) / 16), 64 + uint32_t(x % 192));
  const Bytes png = EncodePng(p);
  WriteBytes(folder.File("big.png"), png);
  const uint64_t budget = LoadBudget(uint64_t(p.width) * uint64_t(p.height) * 4);
  struct Case {
    const char* what;
    std::function<BufferImage*()> load;
  };
  const Case cases[] = {
      {"memory", [&] { return FromMemory(png); }},
      {"memory, straight", [&] { return FromMemory(png, 0, 0, LoadStraightAlpha); }},
      {"memory, via icon", [&] { return FromMemory(png, 0, 0, LoadViaIcon); }},
      {"file", [&] { return LoadBufferImage(folder.File("big.png"), 0, 0, 0); }},
      {"file, via icon", [&] { return LoadBufferImage(folder.File("big.png"), 0, 0, LoadViaIcon); }},
  };
  for (const Case& c : cases) {
    const ChildLoad child = LoadInChild(budget, c.load);
    ASSERT_TRUE(child.ran) << c.what;
    EXPECT_TRUE(child.loaded) << c.what << ": refused within " << budget / kMiB << " MiB";
    EXPECT_LE(child.peakResident, budget) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, LoadMemoryTest, ::testing::Values(DriverGDI, DriverDirect2D),
                         DriverName);

}  // namespace
}  // namespace qv::testing
