// An icon file of about 1 MB whose one entry is a whole 16384 x 16384 PNG: loading it in a process
// limited to 2 GiB of address space gives none, the process lives on, and the subsystem still
// works. Each load runs in a child process of its own, under both drivers.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "import/import.h"
#include "import/import_fixture.h"  // TempFolder, WriteBytes

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_SANITIZED 1
#endif
#endif

namespace qv {
namespace {

constexpr std::uint32_t kSide = 16384;

// A fully transparent side x side RGBA PNG, compressed as tightly as zlib can.
bool EncodeBlankPng(std::uint32_t side, std::vector<std::uint8_t>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t size) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + size);
      },
      nullptr);
  png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_write_info(png, info);
  std::vector<std::uint8_t> row(std::size_t(side) * 4, 0);
  for (std::uint32_t y = 0; y < side; ++y) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// An icon directory with one entry (its size bytes 0 stand for 256 or more) holding `png`.
std::vector<std::uint8_t> IconFileAround(const std::vector<std::uint8_t>& png) {
  std::vector<std::uint8_t> f;
  auto u16 = [&](std::uint32_t v) { f.push_back(std::uint8_t(v)); f.push_back(std::uint8_t(v >> 8)); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  u16(0), u16(1), u16(1);                       // reserved, type icon, one image
  f.push_back(0), f.push_back(0);               // width, height: 256 or more
  f.push_back(0), f.push_back(0);               // colours, reserved
  u16(1), u16(32);                              // planes, bits per pixel
  u32(std::uint32_t(png.size())), u32(6 + 16);  // bytes, offset
  f.insert(f.end(), png.begin(), png.end());
  return f;
}

class HugeIcon : public ::testing::TestWithParam<std::int32_t> {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testing::TempFolder;
    std::vector<std::uint8_t> png;
    if (!EncodeBlankPng(kSide, png)) return;
    const std::vector<std::uint8_t> icon = IconFileAround(png);
    testing::WriteBytes(folder_->File("huge.ico"), icon);
    iconBytes_ = icon.size();
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static testing::TempFolder* folder_;
  static std::size_t iconBytes_;
};

testing::TempFolder* HugeIcon::folder_ = nullptr;
std::size_t HugeIcon::iconBytes_ = 0;

TEST_P(HugeIcon, IsRefusedWithinTwoGibibytesAndTheProcessLivesOn) {
#ifdef QV_SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#endif
  ASSERT_GT(iconBytes_, 0u);
  EXPECT_LT(iconBytes_, std::size_t{2} << 20);  // a small file for what it asks
  const std::string path = folder_->File("huge.ico");
  const std::int32_t driver = GetParam();
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{rlim_t{2} << 30, rlim_t{2} << 30};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
    if (StartImageSubSystem(driver) != driver) _exit(11);
    if (BeginBufferDraw() != 0) _exit(12);
    // No image of 16384 x 16384 can be stored, so the load must give none.
    if (LoadBufferImage(path, 0, 0, 0)) _exit(13);
    BufferImage* after = CreateBufferImage(100, 100);  // the subsystem still works
    if (!after || FreeBufferImage(after) != 1) _exit(14);
    EndBufferDraw();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit, 11: no driver, 13: loaded at full size, 14: broken after";
}

INSTANTIATE_TEST_SUITE_P(Drivers, HugeIcon, ::testing::Values(DriverGDI, DriverDirect2D), testing::DriverName);

}  // namespace
}  // namespace qv
