// Helpers shared by the render-target files of the Direct2D stand-in (internal).
#pragma once

#include "direct2d/objects.h"
#include "direct2d/raster.h"

namespace d2d::detail {

// A new bitmap object with a zeroed surface; 0 when the format or size is not supported.
Ref NewBitmap(const D2D1_PIXEL_FORMAT& format, std::uint32_t width, std::uint32_t height);
// A bitmap over a private top-down 32-bit DIB section selected into its own memory DC, so
// BitBlt can move its pixels to and from device contexts; 0 on failure.
Ref NewDibBitmap(std::uint32_t width, std::uint32_t height);

// Makes `bitmap` (one reference, handed over) the target's surface, releasing the old one.
void AttachSurface(RenderTarget& target, Ref bitmap);

// A new render target object around a surface (reference handed over); 0 on failure, and then
// the surface is released.
Ref NewTarget(TargetType type, const D2D1_PIXEL_FORMAT& format, Ref surface, D2D1_SIZE_F size);

// The target when it is inside BeginDraw, with a DC target's pending work settled; nullptr
// otherwise.
RenderTarget* DrawingTarget(Ref target);
// Brings a DC target's pixels up to date: applies a pending Clear, or reads the bound pixels in
// if still pending (noting a failure as the pass's error).
void SettlePendingContent(RenderTarget& target);
// Before the target's surface is read as a bitmap: its pixels settled and, when it draws
// straight into its context, copied back into the surface.
void SyncSurface(RenderTarget& target);
// Notes that `box` of the target's surface may now hold pixels other than zero.
void MarkWritten(const RenderTarget& target, const Box& box);
// Before every pixel of the target's surface is replaced by `pixel`: the box that must actually
// be filled (empty when the surface is still all zeros and `pixel` is zero; always all of it when
// the target draws straight into a context), with the surface's written extent brought up to date.
Box ReplacedBox(const RenderTarget& target, std::uint32_t pixel);

// Records the first error of a drawing pass.
inline void NoteError(RenderTarget& target, HRESULT hr) {
  if (SUCCEEDED(target.error)) target.error = hr;
}

}  // namespace d2d::detail
