// BufferImage handles: creation, freeing (images, icons, GDI objects, garbage), clearing and
// pixel reads, under both drivers.
#include <cstddef>
#include <deque>
#include <unordered_set>
#include <vector>

#include "imagecore/image_registry.h"  // kRetiredImageLimit
#include "imagecore/support.h"
#include "user/icons.h"

namespace qv {
namespace {

using test::Rgba;

class Images : public test::DriverTest {};

TEST_P(Images, CreateRecordsTheImageInItsNode) {
  BufferImage* img = CreateBufferImage(800, 600);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->magic, 1337);
  EXPECT_EQ(img->width, 800);
  EXPECT_EQ(img->height, 600);
  EXPECT_EQ(img->node->owner, img);
  EXPECT_EQ(img->node->rect.left, 128);
  EXPECT_EQ(img->node->rect.right, 928);
  EXPECT_EQ(img->node->buffer->width, 1024);
  EXPECT_TRUE(img->layers.empty());
  EXPECT_EQ(img->layerCache, nullptr);
  EXPECT_EQ(img->mask, nullptr);
  EXPECT_TRUE(IsBufferImage(img));
  EXPECT_EQ(imageSubSystem.bufferImages.size(), 1u);
}

TEST_P(Images, FreeAndRecreateGivesTheSameNodeWithItsOldPixels) {
  BufferImage* a = CreateBufferImage(30, 20);
  BufferImage* keep = CreateBufferImage(30, 20);
  test::PaintImage(a, [](int x, int y) { return Rgba(x, y, 7, 255); });
  BufferNode* node = a->node;
  EXPECT_EQ(FreeBufferImage(a), 1);
  EXPECT_EQ(node->owner, nullptr);
  EXPECT_FALSE(IsBufferImage(a));
  EXPECT_EQ(imageSubSystem.bufferImages.size(), 1u);
  BufferImage* b = CreateBufferImage(30, 20);
  EXPECT_EQ(b->node, node);
  EXPECT_EQ(GetBufferImagePixel(b, 5, 6), Rgba(5, 6, 7, 255));
  EXPECT_TRUE(IsBufferImage(keep));
}

TEST_P(Images, FreeRejectsWhatIsNotALiveHandle) {
  BufferImage* img = CreateBufferImage(8, 8);
  const std::size_t images = imageSubSystem.bufferImages.size();
  int local = 0;
  std::vector<char> heap(sizeof(BufferImage), 0x5A);
  EXPECT_EQ(FreeBufferImage(nullptr), 0);
  EXPECT_EQ(FreeBufferImage(&local), 0);
  EXPECT_EQ(FreeBufferImage(heap.data()), 0);
  EXPECT_EQ(FreeBufferImage(reinterpret_cast<const void*>(std::uintptr_t{0x10})), 0);
  EXPECT_EQ(FreeBufferImage(img->node), 0);  // a node is not an image
  EXPECT_EQ(imageSubSystem.bufferImages.size(), images);

  EXPECT_EQ(FreeBufferImage(img), 1);
  EXPECT_EQ(FreeBufferImage(img), 0);  // already freed

  // GDI objects: deleted once, refused afterwards.
  win::HBITMAP bitmap = test::MakeDib(4, 4, std::vector<std::uint32_t>(16, 0));
  win::HRGN region = win::CreateRectRgn(0, 0, 5, 5);
  EXPECT_NE(FreeBufferImage(bitmap), 0);
  EXPECT_NE(FreeBufferImage(region), 0);
  EXPECT_EQ(FreeBufferImage(bitmap), 0);
  EXPECT_EQ(FreeBufferImage(region), 0);
}

TEST_P(Images, FreeDestroysAnIconWithoutTouchingTheLists) {
  BufferImage* img = CreateBufferImage(8, 8);
  win::HBITMAP colour = test::MakeDib(16, 16, std::vector<std::uint32_t>(256, 0xFF0000FF));
  win::HBITMAP mask = test::MakeDib(16, 16, std::vector<std::uint32_t>(256, 0));
  win::ICONINFO info{1, 8, 8, mask, colour};
  win::HICON icon = win::CreateIconIndirect(&info);
  ASSERT_NE(icon, nullptr);
  EXPECT_NE(FreeBufferImage(icon), 0);
  EXPECT_EQ(FreeBufferImage(icon), 0);
  EXPECT_EQ(imageSubSystem.bufferImages.size(), 1u);
  EXPECT_EQ(img->node->owner, img);
  win::DeleteObject(colour);
  win::DeleteObject(mask);
}

TEST_P(Images, PixelReadsAreStoredBytesAsRgbaAndZeroOutside) {
  BufferImage* img = CreateBufferImage(10, 6);
  // Bytes blue 0x10, green 0x20, red 0x30, alpha 0x40 in the buffer.
  test::PaintImage(img, [](int, int) { return Rgba(0x30, 0x20, 0x10, 0x40); });
  EXPECT_EQ(GetBufferImagePixel(img, 0, 0), 0x40102030u);
  EXPECT_EQ(GetBufferImagePixel(img, 9, 5), 0x40102030u);
  const int outside[][2] = {{10, 0}, {0, 6}, {-1, 0}, {0, -1}, {10, 6}, {INT32_MIN, 0}};
  for (const auto& p : outside) EXPECT_EQ(GetBufferImagePixel(img, p[0], p[1]), 0u);
  EXPECT_EQ(GetBufferImagePixel(nullptr, 0, 0), 0u);
}

// Pixel (x, y) of the image is buffer pixel (left + x, top + y): checked against the raw buffer.
TEST_P(Images, PixelReadsAddressTheNodeInTheBuffer) {
  CreateBufferImage(40, 40);
  BufferImage* img = CreateBufferImage(50, 30);
  test::PaintBuffer(*img->node->buffer, 3);
  const std::vector<std::uint32_t> raw = test::ReadBuffer(*img->node->buffer);
  const win::RECT r = img->node->rect;
  const int bw = img->node->buffer->width;
  for (int y = 0; y < 30; y += 3)
    for (int x = 0; x < 50; x += 7)
      EXPECT_EQ(GetBufferImagePixel(img, x, y), raw[std::size_t(r.top + y) * bw + r.left + x]);
}

TEST_P(Images, ClearZeroesTheImageOnlyUnderBothDrivers) {
  BufferImage* a = CreateBufferImage(32, 32);
  BufferImage* b = CreateBufferImage(32, 32);
  BufferImage* c = CreateBufferImage(32, 32);
  ASSERT_EQ(a->node->buffer, c->node->buffer);
  SuperBuffer& buffer = *b->node->buffer;
  test::PaintBuffer(buffer, 11);
  const std::vector<std::uint32_t> before = test::ReadBuffer(buffer);
  EXPECT_EQ(ClearBufferImage(b), 0);
  EXPECT_EQ(ClearBufferImage(nullptr), 0);
  const std::vector<std::uint32_t> after = test::ReadBuffer(buffer);
  const win::RECT r = b->node->rect;
  for (int y = 0; y < buffer.height; ++y) {
    for (int x = 0; x < buffer.width; ++x) {
      const std::size_t i = std::size_t(y) * buffer.width + x;
      const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      ASSERT_EQ(after[i], inside ? 0u : before[i]) << x << ", " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, Images, ::testing::Values(DriverGDI, DriverDirect2D),
                         test::DriverName);

// A record retired by a free or by a re-initialisation keeps its address out of use for the next
// kRetiredImageLimit retirements, so an old handle never names a new image; records come from a
// pool of slots, and a slot handed straight back out would break that.
TEST(ImageRecords, RetiredAddressesAreNotReusedWithinTheHoldBack) {
  ASSERT_EQ(StartImageSubSystem(DriverGDI), DriverGDI);
  std::deque<const void*> order;  // the last kRetiredImageLimit retired addresses, oldest first
  std::unordered_multiset<const void*> window;
  auto retired = [&](const void* address) {
    order.push_back(address);
    window.insert(address);
    if (order.size() > kRetiredImageLimit) {
      window.erase(window.find(order.front()));
      order.pop_front();
    }
  };
  std::size_t reused = 0;
  auto create = [&](int side) {
    BufferImage* img = CreateBufferImage(side, side);
    if (img && window.count(img)) ++reused;
    return img;
  };

  std::vector<BufferImage*> kept;
  for (int i = 0; i < 8; ++i) kept.push_back(create(4 + i));
  for (std::size_t i = 0; i < kRetiredImageLimit + 2000; ++i) {
    if (i == kRetiredImageLimit / 2) {  // the kept images are retired by the re-initialisation
      ASSERT_EQ(StartImageSubSystem(DriverGDI), DriverGDI);
      for (BufferImage* img : kept) retired(img);
      kept.clear();
    }
    BufferImage* img = create(1 + int(i % 16));
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(FreeBufferImage(img), 1);
    retired(img);
  }
  EXPECT_EQ(reused, 0u);
}

}  // namespace
}  // namespace qv
