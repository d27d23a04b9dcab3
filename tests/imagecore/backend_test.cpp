// The backend objects: each buffer keeps the backend of the driver it was made under, and the
// lock checks of builds that have them catch a routine called without SuperBufferMutex.
#include <thread>

#include "d2dmodule/d2d.h"
#include "imagecore/backend.h"
#include "imagecore/imagecore_internal.h"
#include "imagecore/support.h"

namespace qv {
namespace {

class Backends : public test::DriverTest {};

TEST_P(Backends, EveryBufferKeepsTheBackendOfItsDriver) {
  BufferImage* wide = CreateBufferImage(2000, 10);  // a buffer of its own
  ASSERT_NE(wide, nullptr);
  ASSERT_EQ(imageSubSystem.superBuffers.size(), 2u);
  const Backend* expected = BackendFor(GetParam());
  ASSERT_NE(expected, nullptr);
  for (const SuperBuffer& buffer : imageSubSystem.superBuffers) {
    EXPECT_EQ(buffer.backend, expected);
    EXPECT_EQ(buffer.isDirect2D, IsDirect2D() ? 1 : 0);
    EXPECT_EQ(buffer.dc == nullptr, IsDirect2D());
    EXPECT_EQ(buffer.image == 0, IsDirect2D());
  }
  EXPECT_EQ(&CurrentBackend(), expected);
  EXPECT_STREQ(CurrentBackend().Name(), IsDirect2D() ? "Direct2D" : "GDI");
  EXPECT_EQ(BackendFor(2), nullptr);
  EXPECT_EQ(BackendFor(DriverNone), nullptr);
}

#if QV_LOCK_CHECKS
TEST_P(Backends, RoutinesThatNeedTheLockAbortWithoutIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(AllocateBufferNode(8, 8), "lock not held: AllocateBufferNode");
  SuperBuffer& first = imageSubSystem.superBuffers.front();
  EXPECT_DEATH(BackendOf(first).ReadPixel(first, 0, 0), "lock not held: ReadPixel");
  if (IsDirect2D()) {
    // The stand-in's object table itself, reached around the subsystem.
    EXPECT_DEATH(_D2D_ReadPixel(SurfaceTarget(first), 0, 0), "Direct2D object table");
  }
  SuperBufferLock lock;
  EXPECT_NE(AllocateBufferNode(8, 8), nullptr);
}

TEST_P(Backends, OnlyTheThreadThatOpenedABatchChangesItsDepth) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  BeginBufferDraw();
  EXPECT_DEATH(std::thread([] { EndBufferDraw(); }).join(), "batchDepth, changed by a thread");
  EXPECT_DEATH(std::thread([] { BeginBufferDraw(); }).join(), "batchDepth, changed by a thread");
  EndBufferDraw();
  EXPECT_EQ(imageSubSystem.batchDepth, 0);
  // With no batch open, another thread may open and close one.
  std::thread([] {
    BeginBufferDraw();
    EndBufferDraw();
  }).join();
  EXPECT_EQ(imageSubSystem.batchDepth, 0);
}
#endif

INSTANTIATE_TEST_SUITE_P(Drivers, Backends, ::testing::Values(DriverGDI, DriverDirect2D), test::DriverName);

}  // namespace
}  // namespace qv
