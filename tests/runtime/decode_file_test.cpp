/*
 * Checks the path from a file name to a loaded image, using real files in a temporary folder that
 * is made before each test and removed after it. Tests write their bytes under native paths, then
 * ask for them by native or Windows-style names, so name lookup, size queries and decoding meet
 * the actual file system. Successful loads are judged by depth and by single bytes of a row;
 * failed ones must give handle 0 and a false result from LoadPicture.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "runtime/image.h"
#include "runtime/picture_file.h"
#include "runtime/png_write.h"
#include "runtime/decode_fixtures.h"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

class PictureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder.
    // Write creates no folders, so the subfolders its callers name have to exist from here on.
    dir_ = fs::temp_directory_path() / ("qv_pictures_" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "Icons" / "Office Icons");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const Bytes& bytes) {
    std::string path = (dir_ / name).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    // With no bytes the file is still created by fopen, which gives the tests a file of size 0.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  // The folder in the Windows form, ending with a backslash.
  std::string WinDir() const {
    // The backslash added here lets callers append a relative name directly. The result mixes
    // separators until the loop below converts the rest.
    std::string d = dir_.string() + "\\";
    for (char& c : d)
      if (c == '/') c = '\\';
    return d;
  }
  fs::path dir_;
};

TEST_F(PictureFiles, WindowsNamesResolveWithBackslashesAndAnyCase) {
  std::string file = Write("Icons/Office Icons/00004.ico", {1, 2, 3});
  EXPECT_EQ(rt::ResolvePath("Icons\\background3.png"), "Icons/background3.png");
  EXPECT_EQ(rt::ResolvePath(WinDir() + "Icons\\Office Icons\\00004.ico"), file);
  // The answer must carry the spelling found on disk, not the one asked for, in folder names as
  // well as in the file name.
  EXPECT_EQ(rt::ResolvePath(WinDir() + "icons\\OFFICE ICONS\\00004.ICO"), file);
  EXPECT_EQ(rt::FileSize(WinDir() + "ICONS\\office icons\\00004.ico"), 3);
  // A name that matches nothing stays as written, separators converted.
  EXPECT_EQ(rt::ResolvePath(WinDir() + "Icons\\none.png"), (dir_ / "Icons" / "none.png").string());
}

TEST_F(PictureFiles, FileSizeTellsMissingFilesAndFoldersApart) {
  std::string empty = Write("empty.png", {});
  std::string three = Write("three.bin", {1, 2, 3});
  EXPECT_EQ(rt::FileSize((dir_ / "missing.png").string()), -1);
  // A folder has its own code, -2, distinct from -1 for a missing name and 0 for an empty file.
  EXPECT_EQ(rt::FileSize(dir_.string()), -2);
  EXPECT_EQ(rt::FileSize(empty), 0);
  EXPECT_EQ(rt::FileSize(three), 3);
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(rt::ReadFileBytes(dir_.string(), bytes));
  EXPECT_FALSE(rt::ReadFileBytes((dir_ / "missing.png").string(), bytes));
  ASSERT_TRUE(rt::ReadFileBytes(three, bytes));
  EXPECT_EQ(bytes, (Bytes{1, 2, 3}));
}

TEST_F(PictureFiles, LoadImageFileGivesDepthByAlpha) {
  Bytes rgba = {255, 255, 255, 128, 10, 20, 30, 255};  // white at half alpha, then opaque
  Bytes png;
  ASSERT_TRUE(rt::EncodePng(2, 1, rgba.data(), png));
  DibSpec layout;
  layout.width = 2;
  layout.height = 2;
  // The factor runs from 1 at (0, 0) to 4 at (1, 1), so the four pixels all differ and a swapped
  // row or column would show.
  layout.value = [](int x, int y) { return uint32_t(0x112233 * (1 + x + 2 * y)); };
  // Read top-down, 1 being transparent: (1, 0) and (0, 1) are masked out, the other two stay
  // opaque.
  std::vector<uint8_t> mask = {0, 1, 1, 0};
  DibSpec icon = layout;
  icon.heightFactor = 2;
  icon.andMask = &mask;

  std::string pngPath = Write("Icons/a.png", png);
  std::string bmpPath = Write("Icons/b.bmp", MakeBmp(layout));
  std::string icoPath = Write("Icons/c.ico", MakeIcon({{MakeDib(icon), 2, 2, 24}}));

  rt::ImageHandle fromPng = rt::LoadImageFile(WinDir() + "Icons\\a.png");
  ASSERT_NE(fromPng, 0u);
  EXPECT_EQ(rt::ImageDepth(fromPng), 32);
  const uint8_t* row = rt::ImageRow(fromPng, 0);
  EXPECT_EQ((Bytes{row[0], row[1], row[2], row[3]}), (Bytes{255, 255, 255, 128}));  // straight alpha
  // The source pixel was written as red 10, green 20, blue 30; image rows hold blue first, so it
  // reads back as 30, 20, 10.
  EXPECT_EQ((Bytes{row[4], row[5], row[6], row[7]}), (Bytes{30, 20, 10, 255}));

  rt::ImageHandle fromBmp = rt::LoadImageFile(bmpPath);
  ASSERT_NE(fromBmp, 0u);
  EXPECT_EQ(rt::ImageDepth(fromBmp), 24);
  row = rt::ImageRow(fromBmp, 1);
  // Row 1, second pixel, at three bytes a pixel: 0x4488CC stored blue first.
  EXPECT_EQ((Bytes{row[3], row[4], row[5]}), (Bytes{0xCC, 0x88, 0x44}));  // 0x112233 * 4 at (1, 1)

  // An icon has transparency (here from its mask), so it comes as 32 bits.
  rt::ImageHandle fromIco = rt::LoadImageFile(icoPath);
  ASSERT_NE(fromIco, 0u);
  EXPECT_EQ(rt::ImageDepth(fromIco), 32);
  EXPECT_EQ(rt::ImageRow(fromIco, 0)[3], 255);
  // Byte 7 is the alpha of (1, 0), which the mask hides; byte 3 above belongs to (0, 0), which it
  // leaves visible.
  EXPECT_EQ(rt::ImageRow(fromIco, 0)[7], 0);

  for (rt::ImageHandle image : {fromPng, fromBmp, fromIco}) rt::FreeImage(image);
}

TEST_F(PictureFiles, LoadImageFileGivesNoneForWhatIsNoPicture) {
  std::string empty = Write("empty.png", {});
  std::string text = Write("text.png", {'h', 'e', 'l', 'l', 'o'});
  Bytes png;
  Bytes rgba(16 * 16 * 4, 7);
  ASSERT_TRUE(rt::EncodePng(16, 16, rgba.data(), png));
  // The closing IEND chunk of a PNG takes 12 bytes, so removing 30 also damages the chunk before
  // it. The signature and header stay intact, and the failure has to come from the later data.
  png.erase(png.end() - 30, png.end());
  std::string cut = Write("cut.png", png);
  for (const std::string& name : {empty, text, cut, (dir_ / "missing.png").string(), dir_.string()}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(rt::LoadImageFile(name), 0u);
    rt::Picture pic;
    EXPECT_FALSE(rt::LoadPicture(name, pic));
  }
}

}  // namespace
