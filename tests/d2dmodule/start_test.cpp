// Start-up: loading the libraries once, the render targets of each kind, and the messages.
#include "backend_fixture.h"
#include "direct2d/objects.h"

using namespace d2dtest;

namespace {

// Exercises the module's start, its loading of factories and its creation of targets, judging each
// by the references returned, the text left in the debug output and the count of live objects. The
// D2DStart tests work on the one state behind D2DState(), so they stop the module before starting
// it and again at the end, and they unhide whatever library they hid. The D2DTargets tests instead
// take a ready parent target, d2dTarget, from their fixture and build buffer, mask and copied
// targets from it. Pixel values are chosen so that stale or misplaced pixels show up in the
// comparison.
TEST(D2DStart, StartLoadsTheFactoriesOnceAndSaysSo) {
  qv::StopD2DModule();
  win::ClearDebugOutput();
  EXPECT_EQ(qv::_D2D_Start(), 0);
  EXPECT_EQ(win::GetDebugOutput(), L"*** _D2D_Start ***");
  qv::D2DBackendState& state = qv::D2DState();
  EXPECT_TRUE(state.loaded);
  EXPECT_NE(state.factory, 0u);
  EXPECT_NE(state.writeFactory, 0u);
  EXPECT_NE(state.imagingFactory, 0u);
  EXPECT_TRUE(qv::_D2D_LoadFactories());

  // With the libraries gone, a second start still has its factories: nothing is loaded again.
  qv::D2DRef factory = state.factory;
  win::SetModuleHidden("D2D1.DLL", true);
  win::SetModuleHidden("DWRITE.DLL", true);
  qv::_D2D_Start();
  EXPECT_TRUE(qv::_D2D_LoadFactories());
  EXPECT_EQ(state.factory, factory);
  // Hiding outlives the module's state, so both libraries must be visible again before another
  // test starts the module.
  win::SetModuleHidden("D2D1.DLL", false);
  win::SetModuleHidden("DWRITE.DLL", false);
  qv::StopD2DModule();
}

TEST(D2DStart, AMissingLibraryLeavesItsFactoryEmptyAndIsNotRetried) {
  d2d::RegisterStandInModules();  // so that hiding finds them
  qv::StopD2DModule();
  win::SetModuleHidden("DWRITE.DLL", true);
  qv::_D2D_Start();
  qv::D2DBackendState& state = qv::D2DState();
  EXPECT_NE(state.factory, 0u);
  EXPECT_EQ(state.writeFactory, 0u);
  EXPECT_FALSE(qv::_D2D_LoadFactories());
  win::SetModuleHidden("DWRITE.DLL", false);
  // The library can be found again here, yet the answer stays false: the failed attempt is
  // remembered until StopD2DModule resets the state.
  EXPECT_FALSE(qv::_D2D_LoadFactories());
  // Without a factory no target can be made, and none is claimed.
  qv::StopD2DModule();
  win::SetModuleHidden("D2D1.DLL", true);
  qv::_D2D_Start();
  win::ClearDebugOutput();
  EXPECT_EQ(qv::_D2D_CreateRenderTarget(1, 0, 0, 0, 0, nullptr), 0u);
  // Only the entry message appears. A success would have added "Created DC Render Target."
  // directly behind it, as the next test shows.
  EXPECT_EQ(win::GetDebugOutput(), L"*** _D2D_CreateRenderTarget ***");
  win::SetModuleHidden("D2D1.DLL", false);
  qv::StopD2DModule();
}

class D2DTargets : public Backend {};

TEST_F(D2DTargets, KindOneMakesADCTargetAndOtherKindsNothing) {
  qv::D2DRef dc = qv::_D2D_CreateRenderTarget(1, 0, 0, 0, 0, nullptr);
  EXPECT_TRUE(qv::D2DOffers(dc, d2d::IID_ID2D1DCRenderTarget));
  EXPECT_EQ(Output(), L"*** _D2D_CreateRenderTarget ***Created DC Render Target.");
  qv::_D2D_Release(dc);

  for (int kind : {2, -1, 0}) {  // kind 0 without a window cannot be made either
    win::ClearDebugOutput();
    EXPECT_EQ(qv::_D2D_CreateRenderTarget(kind, 0, 0, 10, 10, nullptr), 0u) << kind;
    EXPECT_EQ(Output(), L"*** _D2D_CreateRenderTarget ***") << kind;
  }
  win::ClearDebugOutput();
  EXPECT_EQ(qv::_D2D_CreateRenderTarget(0, 10, 0, 0, 10, nullptr), 0u);  // reversed rectangle
}

TEST_F(D2DTargets, NewBufferAndMaskTargetsAreTransparent) {
  qv::D2DRef buffer = Buffer(128, 128);
  EXPECT_TRUE(qv::D2DOffers(buffer, d2d::IID_ID2D1BitmapRenderTarget));
  EXPECT_EQ(d2d::GetSize(buffer).width, 128.0f);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) ASSERT_EQ(qv::_D2D_ReadPixel(buffer, x, y), 0u);
  // A reused slot must not hand back old pixels either.
  Paint(buffer, [](std::uint32_t, std::uint32_t) { return 0xFFFFFFFFu; });
  qv::_D2D_Release(buffer);
  // The reference was released by hand just above, so the list must not go on holding it.
  owned.clear();
  qv::D2DRef again = Buffer(128, 128);
  // The last pixel of the buffer, which was painted opaque white before the release, so leftover
  // memory would read 0xFFFFFFFF here.
  EXPECT_EQ(qv::_D2D_ReadPixel(again, 127, 127), 0u);

  qv::D2DRef mask = qv::_D2D_CreateMaskTarget(d2dTarget, 7, 5);
  owned.push_back(mask);
  EXPECT_EQ(d2d::GetPixelFormat(mask).format, d2d::DXGI_FORMAT_A8_UNORM);
  EXPECT_EQ(d2d::GetPixelSize(mask).width, 7u);
  EXPECT_EQ(qv::_D2D_ReadPixel(mask, 6, 4), 0u);
  for (int bad : {0, -3}) {
    EXPECT_EQ(qv::_D2D_CreateBufferTarget(d2dTarget, bad, 4), 0u);
    EXPECT_EQ(qv::_D2D_CreateMaskTarget(d2dTarget, 4, bad), 0u);
  }
  // A square of 2^20 by 2^20 pixels needs 2^42 bytes at four bytes each, a product that wraps to 0
  // in 32 bits. The size has to be refused, not allocated from a wrapped number.
  EXPECT_EQ(qv::_D2D_CreateBufferTarget(d2dTarget, 1 << 20, 1 << 20), 0u);
}

TEST_F(D2DTargets, TargetFromBitmapCopiesTheBitmapTopRowFirst) {
  DibDC picture(3, 2);
  // Each pixel carries its own position, so (2, 1) holds 0x80010002 and a flipped or swapped copy
  // cannot pass. The colour bytes stay below the alpha of 0x80, which keeps the values valid as
  // premultiplied pixels.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) picture.At(x, y) = 0x80000000u | (y << 16) | x;
  std::size_t before = d2d::detail::CountLiveObjects();
  qv::D2DRef copy = qv::_D2D_TargetFromBitmap(d2dTarget, picture.bitmap);
  ASSERT_NE(copy, 0u);
  owned.push_back(copy);
  EXPECT_EQ(d2d::detail::CountLiveObjects(), before + 2);  // the target and its bitmap only
  EXPECT_EQ(d2d::GetSize(copy).width, 3.0f);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Stored(copy, x, y), 0x80000000u | (y << 16) | x);

  // Failures leave nothing behind.
  EXPECT_EQ(qv::_D2D_TargetFromBitmap(d2dTarget, nullptr), 0u);
  EXPECT_EQ(qv::_D2D_TargetFromBitmap(0, picture.bitmap), 0u);
  // A device context handle cast to a bitmap handle: not null, but of the wrong kind, so a null
  // check alone would not catch it.
  EXPECT_EQ(qv::_D2D_TargetFromBitmap(d2dTarget, reinterpret_cast<win::HBITMAP>(picture.dc)), 0u);
  EXPECT_EQ(d2d::detail::CountLiveObjects(), before + 2);
}

}  // namespace

namespace {

TEST(D2DDebugPrint, FormatsWithWin32RulesAndCutsAt511Characters) {
  win::ClearDebugOutput();
  qv::_D2D_DebugPrint(L"%dx%d to %d", 120, -40, 7);
  EXPECT_EQ(win::GetDebugOutput(), L"120x-40 to 7");
  std::wstring longText(2000, L'a');
  win::ClearDebugOutput();
  // Under the Win32 rules %s in a wide format takes a wide string, where standard C would expect a
  // narrow one. The 2000 letters pass the limit, so the exclamation mark is cut off with the rest.
  qv::_D2D_DebugPrint(L"%s!", longText.c_str());
  EXPECT_EQ(win::GetDebugOutput(), std::wstring(511, L'a'));
}

}  // namespace
