// Loading picture files: the failures that must leave everything as it was, the size requests,
// the alpha rules of the conversion, and the folder prefix.
#include <fstream>
#include <iterator>

#include "import_fixture.h"

namespace qv::testing {
namespace {

// The suite runs under both drivers, and googletest builds a new fixture object for each test, so
// no test sees another's folder member.
class LoadTest : public DriverTest {
 protected:
  TempFolder folder;
  // Zero for a side means that side keeps the picture's own length, so Load(name) alone loads at
  // full size with the default alpha handling.
  BufferImage* Load(const std::string& name, int32_t w = 0, int32_t h = 0, int32_t flags = 0) {
    return LoadBufferImage(folder.File(name), w, h, flags);
  }
};

TEST_P(LoadTest, UnreadableFilesGiveNoneAndLeaveTheBuffersAlone) {
  // Some images first, so that the snapshot has pixels and nodes to compare.
  WritePng(folder.File("ok.png"), RandomPicture(40, 30, 1));
  ASSERT_NE(Load("ok.png"), nullptr);
  WriteBytes(folder.File("empty.png"), {});
  std::filesystem::create_directory(folder.Path() / "dir.png");
  // Starts like a PNG signature but departs from it at the fifth byte, so a check of the first
  // four bytes alone would let it through.
  WriteBytes(folder.File("garbage.png"), {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6, 7});
  // The extension promises a bitmap, while the content does not begin with "BM". At 100 bytes the
  // file is longer than the usual 54 bytes of headers, so it is not refused merely for being
  // short.
  WriteBytes(folder.File("text.bmp"), std::vector<uint8_t>(100, 'x'));
  {
    // A picture cut off in the middle of its pixel data.
    std::ifstream in(folder.File("ok.png"), std::ios::binary);
    // The {} becomes a default-constructed istreambuf_iterator, which marks the end of the stream,
    // so the whole file is read.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // The front half still holds the signature and the header, so the size can be read and the
    // damage only shows in the pixel data.
    bytes.resize(bytes.size() / 2);
    WriteBytes(folder.File("cut.png"), bytes);
  }
  WriteIcon(folder.File("i.ico"), RandomPicture(8, 8, 2), 32, {});
  // Taken after the one load that succeeds, because that load changes the buffers. Writing files
  // does not touch them.
  const BufferSnapshot before = SnapshotBuffers();
  // Each file goes through the plain path and through the icon path with a size, since a failure
  // in either must leave nothing behind.
  for (const char* name : {"missing.png", "empty.png", "dir.png", "garbage.png", "text.bmp", "cut.png"}) {
    EXPECT_EQ(Load(name), nullptr) << name;
    EXPECT_EQ(Load(name, 16, 16, LoadViaIcon), nullptr) << name;
  }
  // Sizes no picture can have.
  EXPECT_EQ(Load("ok.png", -3, 0), nullptr);
  // With the width left at 40 this asks for 40 * 2^30 pixels, far more than a 32-bit count can
  // hold.
  EXPECT_EQ(Load("ok.png", 0, 1 << 30), nullptr);
  EXPECT_EQ(Load("i.ico", -3, -3), nullptr);
  // One comparison covers all fifteen refused loads: six names twice, then three bad sizes.
  EXPECT_TRUE(SnapshotBuffers() == before);
}

TEST_P(LoadTest, NamesEndingInASeparatorOrHoldingANulAreRefused) {
  WritePng(folder.File("p.png"), RandomPicture(8, 8, 3));
  const std::string name = folder.File("p.png");
  // The plain name has to load first. Otherwise a missing file, not the added characters, could
  // explain the refusals below.
  ASSERT_NE(LoadBufferImage(name, 0, 0, 0), nullptr);
  const BufferSnapshot before = SnapshotBuffers();
  // The strings with a NUL are built with an explicit length, since a constructor that takes only
  // a char pointer would stop at the NUL and append nothing. The file name before the NUL is
  // valid, so a loader that cut the name there would open p.png.
  const std::string bad[] = {name + "\\", name + "/", name + std::string(1, '\0'), name + std::string("\0.txt", 5)};
  // Prints the length instead of the name, because two of the names hold a NUL.
  for (const std::string& n : bad) EXPECT_EQ(LoadBufferImage(n, 0, 0, 0), nullptr) << n.size();
  EXPECT_TRUE(SnapshotBuffers() == before);
}

TEST_P(LoadTest, SizeRequestsScaleEachSideOnItsOwn) {
  WritePng(folder.File("p.png"), RandomPicture(64, 48, 2, true));
  struct Case {
    int32_t w, h, wantW, wantH;
  } cases[] = {{0, 0, 64, 48}, {32, 0, 32, 48}, {0, 24, 64, 24}, {100, 10, 100, 10}, {64, 48, 64, 48}};
  for (const Case& c : cases) {
    BufferImage* image = Load("p.png", c.w, c.h);
    ASSERT_NE(image, nullptr) << c.w << "x" << c.h;
    EXPECT_EQ(image->width, c.wantW);
    EXPECT_EQ(image->height, c.wantH);
    // The accessor has to agree with the field, so callers may use either.
    EXPECT_EQ(BufferImageWidth(image), c.wantW);
  }
}

TEST_P(LoadTest, OwnSizeRequestKeepsThePixelsExactly) {
  // Opaque pixels are used because premultiplying by alpha 255 changes nothing, which lets the
  // result be compared directly with the source.
  const TestPicture p = RandomPicture(64, 48, 3, true);
  WritePng(folder.File("p.png"), p);
  const TestPicture plain = ReadImage(Load("p.png"));
  // Naming the picture's own size must not send it through a scaler, which could alter pixels by
  // rounding.
  const TestPicture same = ReadImage(Load("p.png", 64, 48));
  EXPECT_EQ(plain.rgba, p.rgba);
  EXPECT_EQ(same.rgba, p.rgba);
}

TEST_P(LoadTest, PremultipliesByDefaultAndKeepsStraightAlphaOnRequest) {
  TestPicture p = RandomPicture(9, 7, 4);
  // A fixed pixel with a result that is easy to check: 255 * 128 / 255 = 128 in each colour
  // channel, with alpha staying at 128.
  p.At(0, 0) = Rgba(255, 255, 255, 128);
  WritePng(folder.File("a.png"), p);
  const TestPicture premultiplied = ReadImage(Load("a.png"));
  const TestPicture straight = ReadImage(Load("a.png", 0, 0, LoadStraightAlpha));
  EXPECT_EQ(premultiplied.At(0, 0), Rgba(128, 128, 128, 128));
  EXPECT_EQ(straight.At(0, 0), Rgba(255, 255, 255, 128));
  for (size_t i = 0; i < p.rgba.size(); ++i) {
    EXPECT_EQ(premultiplied.rgba[i], Premultiplied(p.rgba[i])) << i;
    // Under Direct2D the surface keeps what it is given; fully transparent pixels are the one
    // place where a premultiplied surface may hold only zeros.
    if ((p.rgba[i] >> 24) != 0) {
      EXPECT_EQ(straight.rgba[i], p.rgba[i]) << i;
    }
  }
}

TEST_P(LoadTest, PicturesWithoutAlphaBecomeOpaque) {
  // Thirteen pixels of 3 bytes make 39 bytes, and BMP rows are padded to a multiple of four, so
  // each row takes 40. A reader that forgot the padding would drift by one byte per row.
  TestPicture p = RandomPicture(13, 5, 5, true);  // odd width: padded BMP rows
  WriteBmp24(folder.File("rgb.bmp"), p);
  const TestPicture got = ReadImage(Load("rgb.bmp"));
  EXPECT_EQ(got.rgba, p.rgba);
}

// A BI_RLE8 file: the pixels its runs skip (a delta, an early end of line) are stored transparent
// whatever the flags; the others are opaque palette colours.
TEST_P(LoadTest, RunLengthBmpKeepsSkippedPixelsTransparent) {
  // The offset of the pixel data is the sum of the parts before it: 14 bytes of file header, 40 of
  // info header and 12 for three palette entries, 66 in all. It must change if the palette grows.
  std::vector<uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 40 + 12, 0, 0, 0};
  const std::vector<uint8_t> info = {40, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0, 1, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0};
  file.insert(file.end(), info.begin(), info.end());
  // A palette entry is stored as blue, green, red and a reserved byte, so 0, 0, 255, 0 is red.
  for (uint8_t v : {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}) file.push_back(v);  // red, green, blue
  // Bottom row: two green, skip one, one blue; top row: one red, then the end of the bitmap.
  for (uint8_t v : {2, 1, 0, 2, 1, 0, 1, 2, 0, 0, 1, 0, 0, 1}) file.push_back(v);
  WriteBytes(folder.File("rle8.bmp"), file);
  const uint32_t red = Rgba(255, 0, 0, 255), green = Rgba(0, 255, 0, 255), blue = Rgba(0, 0, 255, 255);
  // Listed from the top row, although the file stores the bottom row first. The bitmap ends right
  // after the red pixel, which leaves three zeros in the top row; the delta leaves the single zero
  // in the bottom one.
  const std::vector<uint32_t> expected = {red, 0, 0, 0, green, green, 0, blue};
  for (int32_t flags : {0, LoadStraightAlpha, LoadViaIcon}) {
    SCOPED_TRACE(flags);
    BufferImage* image = Load("rle8.bmp", 0, 0, flags);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(ReadImage(image).rgba, expected);
    FreeBufferImage(image);
  }
}

TEST_P(LoadTest, IconFilesLoadAtTheirOwnOrTheRequestedSize) {
  WriteIcon(folder.File("i.ico"), RandomPicture(32, 32, 6), 32, {});
  BufferImage* own = Load("i.ico");
  // The icon was written from a single 32x32 picture, so a 16x16 result has to come from scaling.
  BufferImage* small = Load("i.ico", 16, 16);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(own->width, 32);
  EXPECT_EQ(own->height, 32);
  EXPECT_EQ(small->width, 16);
  EXPECT_EQ(small->height, 16);
}

TEST_P(LoadTest, IconWithoutAlphaTakesItsTransparencyFromTheMask) {
  TestPicture p = RandomPicture(16, 16, 7, true);
  std::vector<uint8_t> transparent(256, 0);
  // Marks pixels 0, 3, 6 and so on up to 255, 86 in all. Since 16 is not a multiple of 3, the
  // pattern shifts from row to row, so a mask read upside down or with a wrong row length gives
  // different pixels.
  for (int i = 0; i < 256; i += 3) transparent[size_t(i)] = 1;
  for (int32_t bits : {32, 24}) {
    const std::string name = std::string("m") + std::to_string(bits) + ".ico";
    // With alphaZero the 32-bit file has no usable alpha, and 24-bit pixels have none at all, so
    // in both cases only the mask can tell which pixels show.
    WriteIcon(folder.File(name), p, bits, transparent, /*alphaZero=*/true);
    BufferImage* image = Load(name, 0, 0, LoadStraightAlpha);
    ASSERT_NE(image, nullptr) << bits;
    const TestPicture got = ReadImage(image);
    for (int i = 0; i < 256; ++i) {
      // A mask holds one bit per pixel, so alpha has to be exactly 0 or 255, with nothing in
      // between.
      const uint32_t want = transparent[size_t(i)] ? 0u : 255u;
      ASSERT_EQ(got.rgba[size_t(i)] >> 24, want) << bits << " bpp, pixel " << i;
      if (want) {
        EXPECT_EQ(got.rgba[size_t(i)], p.rgba[size_t(i)]) << bits << " bpp, pixel " << i;
      }
    }
  }
}

TEST_P(LoadTest, ViaIconKeepsAlphaAndMakesAlphaZeroTransparent) {
  TestPicture p = RandomPicture(12, 10, 8);
  WritePng(folder.File("v.png"), p);
  const TestPicture got = ReadImage(Load("v.png", 0, 0, LoadViaIcon));
  // A wrong width would make the same index mean different pixels in the two pictures.
  ASSERT_EQ(got.width, 12);
  for (size_t i = 0; i < p.rgba.size(); ++i) {
    // Only alpha is compared here; the colours that come through the icon path are not checked.
    EXPECT_EQ(got.rgba[i] >> 24, p.rgba[i] >> 24) << i;
  }
}

TEST_P(LoadTest, FolderPrefixIsPutBeforeEveryName) {
  std::filesystem::create_directory(folder.Path() / "Icons");
  WritePng((folder.Path() / "Icons" / "x.png").string(), RandomPicture(5, 4, 9));
  const std::string root = folder.Path().string();
  // One prefix lacks the final separator and the other has it. Both must be stored as the same
  // string, with one backslash added or kept and never doubled.
  for (const std::string& prefix : {root + "/Icons", root + "/Icons\\"}) {
    EXPECT_EQ(SetBufferImageFolder(prefix), 1);
    EXPECT_EQ(imageSubSystem.imageFolder, root + "/Icons\\");
    BufferImage* image = LoadBufferImage("x.png", 0, 0, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 5);
  }
  EXPECT_EQ(SetBufferImageFolder(root), 1);
  // The name itself may contain a subfolder, which is joined to the stored prefix by plain
  // concatenation.
  EXPECT_NE(LoadBufferImage("Icons\\x.png", 0, 0, 0), nullptr);
  EXPECT_EQ(SetBufferImageFolder(""), 1);
  // An empty prefix still gets its separator, so it is stored as a lone backslash and not as "no
  // prefix".
  EXPECT_EQ(imageSubSystem.imageFolder, "\\");
  // Emptied directly, because SetBufferImageFolder("") would store a backslash again. The setting
  // lives in a global and should not outlast this test.
  imageSubSystem.imageFolder.clear();
}

INSTANTIATE_TEST_SUITE_P(Drivers, LoadTest, ::testing::Values(DriverGDI, DriverDirect2D),
                         DriverName);

}  // namespace
}  // namespace qv::testing
