// COM, the stand-in libraries, the DirectWrite factory and WIC bitmaps from GDI bitmaps.
#include <thread>

#include "direct2d/dwrite.h"
#include "direct2d/wic.h"
#include "fixtures.h"
#include "gdi/dib.h"
#include "kernel/kernel.h"

using namespace d2dtest;

namespace {

// Exercises the COM layer and the path a GDI picture takes into Direct2D. CoCreateInstance yields
// an imaging factory once the calling thread is initialised; that factory turns an HBITMAP into a
// WIC bitmap, from which a Direct2D bitmap is made, copied into a target and read back. The
// library test gets its factories through exported functions instead. Objects are reference
// counted, so each successful create or query is paired with a Release.
TEST(D2DCom, CoCreateInstanceNeedsCoInitializeOnTheCallingThread) {
  Ref made = 7;
  // COM is initialised per thread, so a fresh thread is sure to start without it, whatever other
  // tests did on the main one.
  std::thread([&] {
    EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory, 0, CLSCTX_INPROC_SERVER,
                               IID_IWICImagingFactory, &made),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // S_FALSE means already initialised, yet the call still counts, hence the two CoUninitialize
    // calls below.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    Ref other = 0;
    EXPECT_EQ(CoCreateInstance(IID_ID2D1Factory, 0, CLSCTX_INPROC_SERVER, IID_IUnknown, &other),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory, Ref{1}, CLSCTX_INPROC_SERVER,
                               IID_IWICImagingFactory, &other),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory, 0, CLSCTX_INPROC_SERVER,
                               IID_IWICImagingFactory, &made),
              S_OK);
    CoUninitialize();
    CoUninitialize();
  }).join();
  EXPECT_NE(made, 0u);
  Ref same = 0;
  // The query hands back the same object with one more reference, so both refs are released though
  // they are equal. It also shows that the factory outlives the thread that made it.
  EXPECT_EQ(QueryInterface(made, IID_IWICImagingFactory, &same), S_OK);
  EXPECT_EQ(same, made);
  Release(same);
  Release(made);
}

TEST(D2DCom, TheLibrariesAreFoundThroughTheModuleLoader) {
  RegisterStandInModules();
  win::HMODULE d2d1 = win::LoadLibraryA("d2d1.dll");
  win::HMODULE dwrite = win::LoadLibraryA("DWRITE.DLL");
  ASSERT_NE(d2d1, nullptr);
  ASSERT_NE(dwrite, nullptr);
  auto createFactory = reinterpret_cast<PFN_D2D1CreateFactory>(
      reinterpret_cast<void (*)()>(win::GetProcAddress(d2d1, "D2D1CreateFactory")));
  auto createWrite = reinterpret_cast<PFN_DWriteCreateFactory>(
      reinterpret_cast<void (*)()>(win::GetProcAddress(dwrite, "DWriteCreateFactory")));
  ASSERT_NE(createFactory, nullptr);
  ASSERT_NE(createWrite, nullptr);
  Ref factory = 0, shared1 = 0, shared2 = 0, isolated = 0;
  EXPECT_EQ(createFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, IID_ID2D1Factory, nullptr, &factory), S_OK);
  EXPECT_EQ(createFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, IID_IDWriteFactory, nullptr, &isolated),
            E_NOINTERFACE);
  EXPECT_EQ(createWrite(DWRITE_FACTORY_TYPE_SHARED, IID_IDWriteFactory, &shared1), S_OK);
  EXPECT_EQ(createWrite(DWRITE_FACTORY_TYPE_SHARED, IID_IDWriteFactory, &shared2), S_OK);
  EXPECT_EQ(shared1, shared2);  // one shared factory
  EXPECT_EQ(createWrite(DWRITE_FACTORY_TYPE_ISOLATED, IID_IDWriteFactory, &isolated), S_OK);
  EXPECT_NE(isolated, shared1);
  // The two shared refs name one object but hold a reference each. The releases come before
  // FreeLibrary, as an object must not outlive the library that implements it.
  for (Ref r : {factory, shared1, shared2, isolated}) Release(r);
  win::FreeLibrary(d2d1);
  win::FreeLibrary(dwrite);
}

// A 3 x 2 bottom-up 32-bit DIB section whose pixel (x, y) is 0xAA000000 | (y << 8) | x.
win::HBITMAP MakeBitmap(int bits) {
  win::BITMAPINFO info = win::DIBInfo(3, 2, win::WORD(bits), false);
  void* memory = nullptr;
  win::HBITMAP bitmap = win::CreateDIBSection(nullptr, &info, win::DIB_RGB_COLORS, &memory, nullptr, 0);
  // 32-bit writes could overrun a narrower section: at 16 bits the 3 x 2 bitmap has 16 bytes,
  // while the loop writes 24.
  if (bits == 32) {
    auto* pixels = static_cast<std::uint32_t*>(memory);
    // Bottom-up storage puts the top row last: (2,0) goes to index 1 * 3 + 2 = 5 and (2,1) to
    // index 2.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) pixels[(1 - y) * 3 + x] = 0xAA000000u | (y << 8) | x;
  }
  return bitmap;
}

TEST(D2DWic, BitmapsFromGdiBitmapsKeepTheirPixelsTopRowFirst) {
  CoInitialize(nullptr);
  Ref imaging = 0;
  ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory, 0, CLSCTX_INPROC_SERVER,
                             IID_IWICImagingFactory, &imaging),
            S_OK);
  win::HBITMAP gdi = MakeBitmap(32);
  Ref wic = 0;
  ASSERT_EQ(CreateBitmapFromHBITMAP(imaging, gdi, nullptr, WICBitmapUsePremultipliedAlpha, &wic), S_OK);
  std::uint32_t w = 0, h = 0;
  EXPECT_EQ(GetSize(wic, &w, &h), S_OK);
  EXPECT_EQ(w, 3u);
  EXPECT_EQ(h, 2u);
  WICPixelFormatGUID format;
  GetPixelFormat(wic, &format);
  EXPECT_TRUE(format == GUID_WICPixelFormat32bppPBGRA);
  std::uint32_t pixels[6] = {};
  // Three 4-byte pixels make the stride 12, and two rows need 24 bytes; the later call that offers
  // 20 is refused.
  ASSERT_EQ(CopyPixels(wic, nullptr, 12, sizeof pixels, reinterpret_cast<std::uint8_t*>(pixels)), S_OK);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(pixels[y * 3 + x], 0xAA000000u | (y << 8) | x);
  // A WICRect holds x, y, width and height, so this one spans columns 1 to 3 of a picture whose
  // last column is 2.
  WICRect past = {1, 0, 3, 1};
  EXPECT_EQ(CopyPixels(wic, &past, 12, sizeof pixels, reinterpret_cast<std::uint8_t*>(pixels)),
            E_INVALIDARG);
  EXPECT_EQ(CopyPixels(wic, nullptr, 12, 20, reinterpret_cast<std::uint8_t*>(pixels)), E_INVALIDARG);

  // Into a Direct2D bitmap of a target's device, unchanged.
  Ref factory = MakeFactory();
  Ref parent = MakeDCTarget(factory);
  Ref target = MakeBitmapTarget(parent, 3, 2);
  Ref bitmap = 0, own = 0;
  ASSERT_EQ(CreateBitmapFromWicBitmap(target, wic, nullptr, &bitmap), S_OK);
  GetBitmap(target, &own);
  // GetBitmap gives the target's own bitmap, so copying into it changes the target. Nothing is
  // blended: alpha 0xAA arrives unchanged.
  CopyFromBitmap(own, nullptr, bitmap, nullptr);
  EXPECT_EQ(PixelAt(target, 2, 1), 0xAA000102u);

  // IgnoreAlpha and bitmaps without alpha give opaque pixels.
  Ref opaque = 0;
  ASSERT_EQ(CreateBitmapFromHBITMAP(imaging, gdi, nullptr, WICBitmapIgnoreAlpha, &opaque), S_OK);
  GetPixelFormat(opaque, &format);
  EXPECT_TRUE(format == GUID_WICPixelFormat32bppBGR);
  CopyPixels(opaque, nullptr, 12, sizeof pixels, reinterpret_cast<std::uint8_t*>(pixels));
  EXPECT_EQ(pixels[5], 0xFF000102u);
  Ref straight = 0, refused = 0;
  ASSERT_EQ(CreateBitmapFromHBITMAP(imaging, gdi, nullptr, WICBitmapUseAlpha, &straight), S_OK);
  EXPECT_EQ(CreateBitmapFromWicBitmap(target, straight, nullptr, &refused),
            D2DERR_UNSUPPORTED_PIXEL_FORMAT);
  EXPECT_EQ(refused, 0u);

  // Bad handles: none, a deleted bitmap, a DC.
  win::DeleteObject(gdi);
  // Starts non-zero so that the final check shows the failed calls cleared it.
  Ref none = 5;
  EXPECT_EQ(CreateBitmapFromHBITMAP(imaging, nullptr, nullptr, WICBitmapUsePremultipliedAlpha, &none), E_INVALIDARG);
  EXPECT_EQ(CreateBitmapFromHBITMAP(imaging, gdi, nullptr, WICBitmapUsePremultipliedAlpha, &none), E_INVALIDARG);
  win::HBITMAP live = MakeBitmap(32);
  // A render target is passed where the imaging factory belongs, so the call fails although the
  // bitmap itself is good.
  EXPECT_EQ(CreateBitmapFromHBITMAP(target, live, nullptr, WICBitmapUsePremultipliedAlpha, &none), E_POINTER);
  EXPECT_EQ(none, 0u);
  win::DeleteObject(live);

  for (Ref r : {own, bitmap, target, parent, factory, opaque, straight, wic, imaging}) Release(r);
  CoUninitialize();
}

}  // namespace
