// Quorvane: images packed into shared SuperBuffers and drawn through a GDI or a Direct2D driver.
//
// This header is the whole public interface: the operations, their flags and the few records they
// take. Handles are opaque: a BufferImage*, BorderImage* or region is only ever passed back to
// the library, which checks it against its live objects before it reads anything through it.
// Every operation reports failure with a 0 or none (nullptr) result and never throws.
//
// Start with StartImageSubSystem, stop with StopImageSubSystem; any call made outside that
// window fails cleanly. Pixels are 32-bit BGRA bytes, premultiplied alpha, unless a call says
// otherwise. Colours passed as std::uint32_t are RGBA: red in bits 0-7, alpha in bits 24-31.
// Rectangles are left, top, right, bottom with right and bottom exclusive.
//
// Threads: every operation takes the library's one re-entrant lock for its whole length, so any
// thread may call any operation; drawing batches (BeginBufferDraw) belong to the thread that
// draws. See docs/api.md for each family of operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <quorvane/export.h>
#include <quorvane/version.h>

// The platform handles some operations take or return, as opaque types. <quorvane/platform.h>
// declares the calls that make and release them.
namespace win {
struct HDC__;
using HDC = HDC__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
using HANDLE = void*;  // an icon (HICON) or a bitmap (HBITMAP)
struct RECT;           // left, top, right, bottom (int32 each); complete in <quorvane/platform.h>
}  // namespace win

namespace rt {
using ImageHandle = std::uintptr_t;  // an image of the runtime library
}  // namespace rt

namespace qv {

struct BufferImage;  // an image: a rectangle inside a SuperBuffer
struct BorderImage;  // a frame picture cut into pieces, drawable at any size
struct MaskObject;   // an opacity mask or a region

// ---------------------------------------------------------------------------------------------
// State, driver and batches
using RenderingDriver = std::int32_t;
constexpr RenderingDriver DriverNone = -1;  // no driver chosen yet
constexpr RenderingDriver DriverGDI = 0;
constexpr RenderingDriver DriverDirect2D = 1;

// Starts the library: the platform back-ends, then the driver (DriverGDI or DriverDirect2D; a
// driver the system cannot use gives the automatic choice), then an empty subsystem with its first
// SuperBuffer. Returns the driver in force. Calling it again starts afresh: every handle from
// before becomes stale.
QV_API std::int32_t StartImageSubSystem(std::int32_t driver);
// Frees every SuperBuffer, image, border, mask and region and releases the back-ends; closes the
// debug UI. Afterwards every old handle is stale and every call fails cleanly until the next
// StartImageSubSystem. 1 when the library was running, 0 otherwise.
QV_API std::int32_t StopImageSubSystem();
// The lower-level steps of StartImageSubSystem: 1 = accepted, 0 = refused (the driver stays).
QV_API std::int32_t SetRenderingDriver(std::int32_t driver);
// The driver in force; -1 before any choice.
QV_API std::int32_t GetRenderingDriver();
// Empties the subsystem and makes its first SuperBuffer. Always 0. StartImageSubSystem calls it.
QV_API std::int32_t InitImageSubSystem();
// Open and close a drawing batch; only the outermost pair counts. Under Direct2D, stretched draws
// and fills must happen inside one. Always 0.
QV_API std::int32_t BeginBufferDraw();
QV_API std::int32_t EndBufferDraw();
// Bits 16-31 and bits 0-15 of the value, each as 0 .. 65535.
QV_API std::int32_t HighWord(std::int32_t value);
QV_API std::int32_t LowWord(std::int32_t value);

// ---------------------------------------------------------------------------------------------
// Images
// A new image whose pixels are whatever its place held (clear or fill it); nullptr for sizes of 0
// or less, before start-up or when no room can be made.
QV_API BufferImage* CreateBufferImage(std::int32_t width, std::int32_t height);
// Frees an icon, a GDI object or a BufferImage; non-zero when freed, 0 for anything else.
QV_API std::int32_t FreeBufferImage(const void* handle);
// Every pixel becomes transparent black. Always 0.
QV_API std::int32_t ClearBufferImage(BufferImage* image);
// The stored (premultiplied) pixel as RGBA; 0 outside the image or for a bad handle.
QV_API std::uint32_t GetBufferImagePixel(BufferImage* image, std::int32_t x, std::int32_t y);

// ---------------------------------------------------------------------------------------------
// Drawing between images
// Copies a rectangle (0 for a width or height reaches the source's edge). Always 0.
QV_API std::int32_t DrawBufferImage(BufferImage* source, std::int32_t sourceX, std::int32_t sourceY,
                                    std::int32_t width, std::int32_t height, BufferImage* destination,
                                    std::int32_t destX, std::int32_t destY);
// Blends a rectangle scaled to the destination rectangle with opacity `alpha` (low byte); a
// negative size stands for the source image's size. 1 when a layer cache took the draw, else 0.
QV_API std::int32_t DrawBufferImageStretched(BufferImage* source, std::int32_t sourceX,
                                             std::int32_t sourceY, std::int32_t sourceWidth,
                                             std::int32_t sourceHeight, BufferImage* destination,
                                             std::int32_t destX, std::int32_t destY,
                                             std::int32_t destWidth, std::int32_t destHeight,
                                             std::int32_t alpha);

// ---------------------------------------------------------------------------------------------
// Export and presentation
// A new 32-bit bitmap holding the stored pixels; the caller deletes it (FreeBufferImage or
// DeleteObject). nullptr on failure.
QV_API win::HBITMAP BufferImageToBitmap(BufferImage* image);
// Draws the whole image at (0, 0) of the device context. Always 0.
QV_API std::int32_t DrawBufferImageToDC(BufferImage* image, win::HDC dc);
// A new runtime image holding the image; the caller owns it. 0 on failure.
QV_API rt::ImageHandle BufferImageToImage(BufferImage* image);
// An opacity mask of the image's alpha, owned by the library until StopImageSubSystem.
QV_API MaskObject* CreateBufferImageMask(BufferImage* image);

// ---------------------------------------------------------------------------------------------
// Loading
constexpr std::int32_t LoadViaIcon = 2;        // decoded pictures take the opacity of alpha-0 pixels
constexpr std::int32_t LoadStraightAlpha = 8;  // pixels as they are, not premultiplied

// The folder put before every name LoadBufferImage gets; a backslash is added if missing. 1.
QV_API std::int32_t SetBufferImageFolder(const std::string& path);
// Loads an icon, BMP, PNG or JPEG file (folder prefix first) at width x height (0 keeps the
// picture's own size on that side). nullptr on any failure.
QV_API BufferImage* LoadBufferImage(const std::string& fileName, std::int32_t width,
                                    std::int32_t height, std::int32_t flags);
// A copy of a runtime image; nullptr on failure.
QV_API BufferImage* CreateBufferImageFromImage(rt::ImageHandle image);

// ---------------------------------------------------------------------------------------------
// Sizes, crops and copies
constexpr std::int32_t CropLeft = 1;
constexpr std::int32_t CropTop = 2;
constexpr std::int32_t CropRight = 4;
constexpr std::int32_t CropBottom = 8;

// What a crop removed on each side.
struct CropMargins {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// The size of an icon, a bitmap or a BufferImage; 0 for anything else.
QV_API std::int32_t BufferImageWidth(const void* handle);
QV_API std::int32_t BufferImageHeight(const void* handle);
// A new image holding a rectangle of the source; nullptr on failure.
QV_API BufferImage* CopyBufferImageRect(BufferImage* source, std::int32_t x, std::int32_t y,
                                        std::int32_t width, std::int32_t height);
// A new image without the fully transparent outer rows and columns on the chosen sides; the
// margins removed go to `margins` when it is given.
QV_API BufferImage* CropBufferImage(BufferImage* image, CropMargins* margins, std::int32_t sides);
// CropBufferImage on all four sides.
QV_API BufferImage* AutoCropBufferImage(BufferImage* image);

// ---------------------------------------------------------------------------------------------
// Fills
// Fills a rectangle (a negative width or height is the image's) with an RGBA colour; translucent
// colours blend. 1 when a layer cache took the fill, else 0.
QV_API std::int32_t FillBufferImageRect(BufferImage* image, std::int32_t x, std::int32_t y,
                                        std::int32_t width, std::int32_t height,
                                        std::uint32_t colour);
// Fills an edge rectangle, ignoring layers. Always 0.
QV_API std::int32_t FillBufferImageBounds(BufferImage* image, const win::RECT& rect,
                                          std::uint32_t colour);

// ---------------------------------------------------------------------------------------------
// Layers
// Pass one of these as the layer to remove every layer of that kind; nullptr removes the newest.
inline BufferImage* const AllImageLayers = reinterpret_cast<BufferImage*>(std::intptr_t{-1});
inline BorderImage* const AllBorderLayers = reinterpret_cast<BorderImage*>(std::intptr_t{-1});

// Adds or moves an image layer over `base`. 1 on success, 0 on failure.
QV_API std::int32_t SetBufferImageLayer(BufferImage* base, BufferImage* layer, std::int32_t x,
                                        std::int32_t y);
// Adds, moves or resizes a border layer over `base`. 1 on success, 0 on failure.
QV_API std::int32_t SetBorderImageLayer(BufferImage* base, BorderImage* layer, std::int32_t x,
                                        std::int32_t y, std::int32_t width, std::int32_t height);
// The compositing pass's span blend: premultiplied BGRA source over destination, row by row.
QV_API std::int32_t BlendLayerSpan(const std::uint8_t* source, std::uint8_t* destination,
                                   std::int32_t rows, std::int32_t columns,
                                   std::int32_t sourceStride, std::int32_t destinationStride);

// ---------------------------------------------------------------------------------------------
// Icon effects and colour helpers
constexpr std::int32_t IconGreyscale = 1;   // CreateAdjustedIcon only: grey before the other steps
constexpr std::int32_t IconResultIcon = 2;  // return an icon instead of a 32-bit bitmap
constexpr std::int32_t IconFreeSource = 4;  // release the source after a successful conversion

struct HSVColor {
  float hue = 0;         // degrees, 0 <= hue < 360
  float saturation = 0;  // 0 .. 1
  float value = 0;       // 0 .. 1
};
struct HSLColor {
  float hue = 0;         // degrees
  float saturation = 0;  // 0 .. 1
  float lightness = 0;   // 0 .. 1
};

// A new icon or bitmap (owned by the caller, straight alpha) from an icon or bitmap; nullptr on
// failure.
QV_API win::HANDLE CreateAdjustedIcon(win::HANDLE source, float opacity, float contrast,
                                      float brightness, std::uint32_t tint, float tintAmount,
                                      std::int32_t flags);
QV_API win::HANDLE CreateColorizedIcon(win::HANDLE source, float opacity, std::uint32_t colour,
                                       float saturationShift, float lightness, std::uint32_t tint,
                                       float tintAmount, std::int32_t flags);
QV_API void ColorToHSV(std::uint32_t colour, HSVColor& out);
QV_API std::uint32_t HSLToColor(const HSLColor& in);

// ---------------------------------------------------------------------------------------------
// Borders
// The widths of a frame picture's outer parts, as detected from its alpha or given.
struct BorderMargins {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// A border cut from a frame picture; with both margin records nullptr they are detected from the
// alpha channel. `reserved1` and `reserved2` are not read. nullptr on failure.
QV_API BorderImage* CreateBorderImage(BufferImage* image, std::int32_t reserved1,
                                      const BorderMargins* startMargins,
                                      const BorderMargins* endMargins, std::int32_t reserved2);
// A border cut at an explicit split rectangle, with an optional companion picture.
QV_API BorderImage* CreateBorderImageFromRect(BufferImage* image, BufferImage* companion,
                                              const win::RECT* split);
// DrawBorderImage draws the border's top row into the rectangle (x, y, width, height) of `target`,
// DrawBorderImageFrame all four sides; alpha is the low byte. Sizes below the border's smallest
// are drawn at that size. 1 after drawing, 0 for a bad handle. Under Direct2D, call inside a batch.
QV_API std::int32_t DrawBorderImage(BufferImage* target, BorderImage* border, std::int32_t x,
                                    std::int32_t y, std::int32_t width, std::int32_t height,
                                    std::int32_t alpha);
QV_API std::int32_t DrawBorderImageFrame(BufferImage* target, BorderImage* border, std::int32_t x,
                                         std::int32_t y, std::int32_t width, std::int32_t height,
                                         std::int32_t alpha);

// ---------------------------------------------------------------------------------------------
// Regions (GDI driver only; none or 0 under Direct2D)
constexpr std::int32_t RegionAnd = 0;   // intersection
constexpr std::int32_t RegionCopy = 1;  // copy of the first source
constexpr std::int32_t RegionDiff = 2;  // first source minus the second
constexpr std::int32_t RegionOr = 3;    // union
constexpr std::int32_t RegionXor = 4;

QV_API MaskObject* CreateRegion(std::int32_t width, std::int32_t height);
QV_API std::int32_t CombineRegion(MaskObject* dest, MaskObject* source1, MaskObject* source2,
                                  std::int32_t mode);
QV_API std::int32_t OffsetRegion(MaskObject* region, std::int32_t dx, std::int32_t dy);
// The outer shape of the border drawn at width x height.
QV_API MaskObject* CreateBorderRegion(BorderImage* border, std::int32_t width, std::int32_t height);
// 1 after freeing a region, 0 for anything else.
QV_API std::int32_t FreeRegion(MaskObject* region);

// ---------------------------------------------------------------------------------------------
// Debug UI
// Opens the SuperBuffer list and memory dump windows on their own thread unless they are open.
// Always 0.
QV_API std::int32_t ShowSuperBufferDebugUI();

// What the debug list shows of one SuperBuffer, for programs that report or save them.
struct SuperBufferInfo {
  std::int32_t width = 0;
  std::int32_t height = 0;
  float percentUsed = 0;    // of its area ever handed out; freeing does not lower it
  std::int32_t images = 0;  // live images placed in it, the library's own included
  std::int32_t enabled = 0; // 0: no new image is placed in it
};
// The number of SuperBuffers, oldest first; 0 when the library is not running.
QV_API std::int32_t GetSuperBufferCount();
// 1 after filling `info` for the SuperBuffer at `index`; 0 for an index out of range or no info.
QV_API std::int32_t GetSuperBufferInfo(std::int32_t index, SuperBufferInfo* info);
// Writes the whole SuperBuffer at `index` as SaveBufferImage writes an image. 1 on success.
QV_API std::int32_t SaveSuperBuffer(std::int32_t index, const std::string& fileName);

// ---------------------------------------------------------------------------------------------
// Pixels in and out
// A new image from 32-bit BGRA rows, top-down, `stride` bytes apart (at least width x 4). The
// pixels are taken as premultiplied, or as straight alpha with LoadStraightAlpha, then
// premultiplied as the loader does. nullptr for a null pointer, a size of 0 or less, a stride too
// small or one whose rows overflow, or when no image can be made.
QV_API BufferImage* CreateBufferImageFromPixels(std::int32_t width, std::int32_t height,
                                                const void* pixels, std::int32_t stride,
                                                std::int32_t flags);
// Copies the image's stored pixels into the caller's memory as 32-bit BGRA rows, top-down,
// `stride` bytes apart: premultiplied, or straight alpha with LoadStraightAlpha. 1 after copying;
// 0 with nothing written for a bad handle, a null pointer or a stride below width x 4.
QV_API std::int32_t ReadBufferImagePixels(BufferImage* image, void* pixels, std::int32_t stride,
                                          std::int32_t flags);
// LoadBufferImage's decoders, order and rules over a picture held in memory, without the folder
// prefix. nullptr on any failure.
QV_API BufferImage* LoadBufferImageFromMemory(const void* data, std::size_t size,
                                              std::int32_t width, std::int32_t height,
                                              std::int32_t flags);
// Writes the image as an 8-bit RGBA PNG with straight alpha. The file is written beside the name
// and then renamed over it, so a failure never leaves a half-written file there. 1 on success,
// 0 for a bad handle or any write failure.
QV_API std::int32_t SaveBufferImage(BufferImage* image, const std::string& fileName);

}  // namespace qv
