// Direct2D stand-in: a software renderer over pixman with the Direct2D object model.
//
// Objects: the factory, render targets (window, DC and compatible bitmap targets), bitmaps and
// brushes. Each is reached through a checked `Ref` (com.h) and lives until its last Release.
// Methods are free functions taking the object first, with Direct2D's names and argument orders.
//
// Contents: types and constants; factory; render targets (state, drawing, compatible targets,
// DC binding); bitmaps; brushes.
//
// Behaviour the image subsystem relies on:
// - Drawing calls act only between BeginDraw and EndDraw; outside they draw nothing. EndDraw
//   returns the first error met while drawing (D2DERR_WRONG_STATE for nested BeginDraw, a
//   FillOpacityMask outside aliased mode, an unbound DC target).
// - A DC target works on a copy of its bound rectangle of the device context's selected bitmap:
//   BeginDraw reads it in, EndDraw writes it back, so what is drawn reaches the DC at EndDraw.
// - Bitmap sampling is nearest-neighbour unless a brush asks for linear interpolation. Edges
//   are placed by pixel centres: a pixel is covered when its centre lies inside the rectangle,
//   so whole-number rectangles cover exactly their pixels.
// - Render-target transforms may scale and translate; a transform that rotates or skews makes
//   fills and bitmap draws draw nothing.
// - DPI is always 96: one device-independent unit is one pixel.
#pragma once

#include <cstdint>

#include "direct2d/com.h"
#include "gdi/gdi.h"

namespace d2d {

// --- Types and constants ---------------------------------------------------------------

constexpr HRESULT D2DERR_WRONG_STATE = static_cast<HRESULT>(0x88990001u);
constexpr HRESULT D2DERR_NOT_INITIALIZED = static_cast<HRESULT>(0x88990002u);
constexpr HRESULT D2DERR_UNSUPPORTED_OPERATION = static_cast<HRESULT>(0x88990003u);
constexpr HRESULT D2DERR_RECREATE_TARGET = static_cast<HRESULT>(0x8899000Cu);
constexpr HRESULT D2DERR_UNSUPPORTED_PIXEL_FORMAT = static_cast<HRESULT>(0x88982F80u);
constexpr HRESULT D2DERR_BITMAP_BOUND_AS_TARGET = static_cast<HRESULT>(0x88990025u);

// Largest bitmap side and area the renderer makes; larger requests fail with E_INVALIDARG.
constexpr std::uint32_t kMaximumBitmapSize = 16384;
constexpr std::uint64_t kMaximumBitmapPixels = std::uint64_t{1} << 26;

enum DXGI_FORMAT : std::uint32_t {
  DXGI_FORMAT_UNKNOWN = 0,
  DXGI_FORMAT_A8_UNORM = 65,
  DXGI_FORMAT_B8G8R8A8_UNORM = 87,
};

enum D2D1_ALPHA_MODE : std::uint32_t {
  D2D1_ALPHA_MODE_UNKNOWN = 0,
  D2D1_ALPHA_MODE_PREMULTIPLIED = 1,
  D2D1_ALPHA_MODE_STRAIGHT = 2,
  D2D1_ALPHA_MODE_IGNORE = 3,
};

struct D2D1_PIXEL_FORMAT {
  DXGI_FORMAT format;
  D2D1_ALPHA_MODE alphaMode;
};

struct D2D1_POINT_2F { float x, y; };
struct D2D1_POINT_2U { std::uint32_t x, y; };
struct D2D1_SIZE_F { float width, height; };
struct D2D1_SIZE_U { std::uint32_t width, height; };
struct D2D1_RECT_F { float left, top, right, bottom; };
struct D2D1_RECT_U { std::uint32_t left, top, right, bottom; };
struct D2D1_COLOR_F { float r, g, b, a; };

// Maps (x, y) to (x * _11 + y * _21 + _31, x * _12 + y * _22 + _32).
struct D2D1_MATRIX_3X2_F {
  float _11, _12;
  float _21, _22;
  float _31, _32;
};
constexpr D2D1_MATRIX_3X2_F IdentityMatrix() { return {1, 0, 0, 1, 0, 0}; }
constexpr D2D1_MATRIX_3X2_F TranslationMatrix(float dx, float dy) { return {1, 0, 0, 1, dx, dy}; }

enum D2D1_FACTORY_TYPE : std::uint32_t {
  D2D1_FACTORY_TYPE_SINGLE_THREADED = 0,
  D2D1_FACTORY_TYPE_MULTI_THREADED = 1,
};
enum D2D1_DEBUG_LEVEL : std::uint32_t { D2D1_DEBUG_LEVEL_NONE = 0 };
struct D2D1_FACTORY_OPTIONS { D2D1_DEBUG_LEVEL debugLevel; };

enum D2D1_RENDER_TARGET_TYPE : std::uint32_t {
  D2D1_RENDER_TARGET_TYPE_DEFAULT = 0,
  D2D1_RENDER_TARGET_TYPE_SOFTWARE = 1,
  D2D1_RENDER_TARGET_TYPE_HARDWARE = 2,
};
enum D2D1_RENDER_TARGET_USAGE : std::uint32_t { D2D1_RENDER_TARGET_USAGE_NONE = 0 };
enum D2D1_FEATURE_LEVEL : std::uint32_t { D2D1_FEATURE_LEVEL_DEFAULT = 0 };
enum D2D1_PRESENT_OPTIONS : std::uint32_t { D2D1_PRESENT_OPTIONS_NONE = 0 };
enum D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS : std::uint32_t {
  D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE = 0,
};

struct D2D1_RENDER_TARGET_PROPERTIES {
  D2D1_RENDER_TARGET_TYPE type;
  D2D1_PIXEL_FORMAT pixelFormat;
  float dpiX;  // 0 = default (96)
  float dpiY;
  D2D1_RENDER_TARGET_USAGE usage;
  D2D1_FEATURE_LEVEL minLevel;
};

struct D2D1_HWND_RENDER_TARGET_PROPERTIES {
  win::HWND hwnd;
  D2D1_SIZE_U pixelSize;
  D2D1_PRESENT_OPTIONS presentOptions;
};

enum D2D1_ANTIALIAS_MODE : std::uint32_t {
  D2D1_ANTIALIAS_MODE_PER_PRIMITIVE = 0,
  D2D1_ANTIALIAS_MODE_ALIASED = 1,
};
enum D2D1_BITMAP_INTERPOLATION_MODE : std::uint32_t {
  D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR = 0,
  D2D1_BITMAP_INTERPOLATION_MODE_LINEAR = 1,
};
enum D2D1_EXTEND_MODE : std::uint32_t {
  D2D1_EXTEND_MODE_CLAMP = 0,
  D2D1_EXTEND_MODE_WRAP = 1,
  D2D1_EXTEND_MODE_MIRROR = 2,
};
enum D2D1_OPACITY_MASK_CONTENT : std::uint32_t {
  D2D1_OPACITY_MASK_CONTENT_GRAPHICS = 0,
  D2D1_OPACITY_MASK_CONTENT_TEXT_NATURAL = 1,
  D2D1_OPACITY_MASK_CONTENT_TEXT_GDI_COMPATIBLE = 2,
};

struct D2D1_BITMAP_PROPERTIES {
  D2D1_PIXEL_FORMAT pixelFormat;  // DXGI_FORMAT_UNKNOWN / ALPHA_MODE_UNKNOWN take the source's
  float dpiX;
  float dpiY;
};
struct D2D1_BRUSH_PROPERTIES {
  float opacity;
  D2D1_MATRIX_3X2_F transform;
};
struct D2D1_BITMAP_BRUSH_PROPERTIES {
  D2D1_EXTEND_MODE extendModeX;
  D2D1_EXTEND_MODE extendModeY;
  D2D1_BITMAP_INTERPOLATION_MODE interpolationMode;
};

// Access to a bitmap's pixels (Map): rows of `pitch` bytes, top row first.
enum D2D1_MAP_OPTIONS : std::uint32_t { D2D1_MAP_OPTIONS_READ = 1, D2D1_MAP_OPTIONS_WRITE = 2 };
struct D2D1_MAPPED_RECT {
  std::uint32_t pitch;
  std::uint8_t* bits;
};

// Interface identifiers (our own values). QueryInterface tells object kinds apart with them:
// every render target offers ID2D1RenderTarget and the one of its type; both brush kinds offer
// ID2D1Brush.
extern const IID IID_ID2D1Factory;
extern const IID IID_ID2D1RenderTarget;
extern const IID IID_ID2D1BitmapRenderTarget;
extern const IID IID_ID2D1DCRenderTarget;
extern const IID IID_ID2D1HwndRenderTarget;
extern const IID IID_ID2D1Bitmap;
extern const IID IID_ID2D1Brush;
extern const IID IID_ID2D1SolidColorBrush;
extern const IID IID_ID2D1BitmapBrush;

// --- Factory ------------------------------------------------------------------------------

// Makes a factory; `riid` must be IID_ID2D1Factory or IID_IUnknown. `options` may be null.
HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE type, REFIID riid, const D2D1_FACTORY_OPTIONS* options,
                          Ref* factory);
using PFN_D2D1CreateFactory = HRESULT (*)(D2D1_FACTORY_TYPE, REFIID, const D2D1_FACTORY_OPTIONS*,
                                          Ref*);

// A window target: its own surface of `pixelSize` (the pixel format defaults to premultiplied
// B8G8R8A8) for a live window. FIXME: EndDraw does not show the surface in the window yet; the
// window stand-in hands out a device context only inside BeginPaint.
HRESULT CreateHwndRenderTarget(Ref factory, const D2D1_RENDER_TARGET_PROPERTIES* properties,
                               const D2D1_HWND_RENDER_TARGET_PROPERTIES* hwndProperties,
                               Ref* target);
// A DC target; the pixel format must be B8G8R8A8 with premultiplied or ignored alpha. It has no
// size until BindDC.
HRESULT CreateDCRenderTarget(Ref factory, const D2D1_RENDER_TARGET_PROPERTIES* properties,
                             Ref* target);

// --- Render targets --------------------------------------------------------------------------

void BeginDraw(Ref target);
// Ends drawing; tags are written 0 when given. Returns the first error since BeginDraw,
// D2DERR_WRONG_STATE when the target is not drawing, E_POINTER for a bad reference.
HRESULT EndDraw(Ref target, std::uint64_t* tag1, std::uint64_t* tag2);

void Clear(Ref target, const D2D1_COLOR_F* colour);  // null clears to transparent black
void FillRectangle(Ref target, const D2D1_RECT_F* rect, Ref brush);
void DrawBitmap(Ref target, Ref bitmap, const D2D1_RECT_F* destinationRect, float opacity,
                D2D1_BITMAP_INTERPOLATION_MODE mode, const D2D1_RECT_F* sourceRect);
// Paints `brush` over destinationRect weighted by the alpha of `mask` sampled from sourceRect
// (null rectangles: the whole mask, the mask's size at the origin). The antialias mode must be
// ALIASED, else nothing is drawn and EndDraw reports D2DERR_WRONG_STATE.
void FillOpacityMask(Ref target, Ref mask, Ref brush, D2D1_OPACITY_MASK_CONTENT content,
                     const D2D1_RECT_F* destinationRect, const D2D1_RECT_F* sourceRect);

// SetTransform and GetTransform also work on brushes.
void SetTransform(Ref object, const D2D1_MATRIX_3X2_F* transform);
void GetTransform(Ref object, D2D1_MATRIX_3X2_F* transform);
void SetAntialiasMode(Ref target, D2D1_ANTIALIAS_MODE mode);
D2D1_ANTIALIAS_MODE GetAntialiasMode(Ref target);  // PER_PRIMITIVE for a bad reference

// Sizes of render targets and bitmaps; 0 x 0 for a bad reference.
D2D1_SIZE_F GetSize(Ref object);
D2D1_SIZE_U GetPixelSize(Ref object);
D2D1_PIXEL_FORMAT GetPixelFormat(Ref object);

// A bitmap render target compatible with `parent`. Null desiredSize takes the parent's size;
// desiredPixelSize defaults to the desired size rounded up; null desiredFormat (or UNKNOWN
// parts of it) inherit the parent's format. Only B8G8R8A8 and A8 with premultiplied alpha are
// made. The new target's pixels are transparent.
HRESULT CreateCompatibleRenderTarget(Ref parent, const D2D1_SIZE_F* desiredSize,
                                     const D2D1_SIZE_U* desiredPixelSize,
                                     const D2D1_PIXEL_FORMAT* desiredFormat,
                                     D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS options, Ref* target);
// The bitmap a bitmap render target draws into (a new reference to the same bitmap each time).
HRESULT GetBitmap(Ref bitmapTarget, Ref* bitmap);
// The same bitmap without a new reference, 0 when there is none: valid while the caller holds the
// target, for a draw that reads it within one call.
Ref BorrowBitmap(Ref bitmapTarget);

// Binds a DC target to `rect` of the device context (not while drawing). The rectangle may
// reach outside the context's bitmap; only the overlap is read and written. Fails with
// E_INVALIDARG for an empty rectangle or a context without a 24- or 32-bit bitmap.
HRESULT BindDC(Ref dcTarget, win::HDC dc, const win::RECT* rect);

// --- Bitmaps -----------------------------------------------------------------------------------

// A bitmap of `size` for `target`'s device, from `source` rows of `pitch` bytes (null: transparent).
HRESULT CreateBitmap(Ref target, D2D1_SIZE_U size, const void* source, std::uint32_t pitch,
                     const D2D1_BITMAP_PROPERTIES* properties, Ref* bitmap);
// A bitmap for `target`'s device holding a WIC bitmap's pixels (wic.h). Takes 32bppPBGRA and
// 32bppBGR (alpha set to 255); other formats fail with D2DERR_UNSUPPORTED_PIXEL_FORMAT.
// `properties` may be null.
HRESULT CreateBitmapFromWicBitmap(Ref target, Ref wicBitmap,
                                  const D2D1_BITMAP_PROPERTIES* properties, Ref* bitmap);
// Copies replace the destination pixels (no blending, no scaling). Null destPoint is (0, 0); a
// null rectangle is the whole source. Both rectangles are clipped to their surfaces; an empty
// or inverted source rectangle fails with E_INVALIDARG. Overlapping copies within one bitmap
// read the whole source before writing.
HRESULT CopyFromBitmap(Ref bitmap, const D2D1_POINT_2U* destPoint, Ref source,
                       const D2D1_RECT_U* sourceRect);
HRESULT CopyFromRenderTarget(Ref bitmap, const D2D1_POINT_2U* destPoint, Ref target,
                             const D2D1_RECT_U* sourceRect);
HRESULT CopyFromMemory(Ref bitmap, const D2D1_RECT_U* destRect, const void* source,
                       std::uint32_t pitch);
// Access to the bitmap's stored pixels (premultiplied B8G8R8A8 or A8); valid until Unmap or the
// bitmap's release. Options hold READ, WRITE or both; with WRITE the caller may change any pixel,
// so every pixel counts as drawn from then on (copies and clears no longer skip any as zero).
HRESULT Map(Ref bitmap, D2D1_MAP_OPTIONS options, D2D1_MAPPED_RECT* mapped);
HRESULT Unmap(Ref bitmap);

// --- Brushes ----------------------------------------------------------------------------------

// `colour` is straight (not premultiplied); properties may be null (opacity 1, identity).
HRESULT CreateSolidColorBrush(Ref target, const D2D1_COLOR_F* colour,
                              const D2D1_BRUSH_PROPERTIES* properties, Ref* brush);
// Null bitmap-brush properties are clamp, clamp, linear.
HRESULT CreateBitmapBrush(Ref target, Ref bitmap,
                          const D2D1_BITMAP_BRUSH_PROPERTIES* bitmapBrushProperties,
                          const D2D1_BRUSH_PROPERTIES* brushProperties, Ref* brush);
void SetOpacity(Ref brush, float opacity);
float GetOpacity(Ref brush);  // 0 for a bad reference

}  // namespace d2d
