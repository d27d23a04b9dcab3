// Render-target state: drawing passes, DC binding, transforms, antialiasing, sizes, GetBitmap.
#include "direct2d/d2d1.h"
#include "direct2d/targets.h"

namespace d2d {

using namespace detail;

namespace {

// Null when the target holds no surface: a zero Ref fails the tag check in the lookup, so an
// unbound DC target needs no test of its own.
Bitmap* Surface(const RenderTarget& target) { return Lookup<Bitmap>(target.bitmap); }

// A DC target works on a private copy of its bound rectangle unless it draws straight into the
// context's DIB section; these move the copy in and out.
bool CopyInFromDC(const RenderTarget& target) {
  Bitmap* surface = Surface(target);
  if (!surface || !surface->dibDC) return false;
  // The blit writes through the DIB section and not through the pixman helpers, so the written
  // extent is widened to the whole surface here. Otherwise a later clear to transparent would skip
  // the pixels just copied in.
  surface->written = {0, 0, surface->width, surface->height};
  return win::BitBlt(surface->dibDC, 0, 0, int(surface->width), int(surface->height), target.dc,
                     target.bound.left, target.bound.top, win::SRCCOPY) != FALSE;
}

bool CopyOutToDC(const RenderTarget& target) {
  Bitmap* surface = Surface(target);
  if (!surface || !surface->dibDC) return false;
  return win::BitBlt(target.dc, target.bound.left, target.bound.top, int(surface->width),
                     int(surface->height), surface->dibDC, 0, 0, win::SRCCOPY) != FALSE;
}

// A view of the bound rectangle inside the 32-bit DIB section selected into the target's context,
// or nullptr when there is none or the rectangle reaches outside it.
PixmanImage ViewOfBoundPixels(const RenderTarget& target) {
  const win::HGDIOBJ selected = win::GetCurrentObject(target.dc, win::OBJ_BITMAP);
  win::DIBSECTION section{};
  // GetObjectA fills a whole DIBSECTION only for a DIB section; for a device-dependent bitmap it
  // returns the smaller size of a BITMAP, which ends the attempt here.
  if (!selected || win::GetObjectA(selected, int(sizeof section), &section) != int(sizeof section))
    return nullptr;
  const win::BITMAP& bm = section.dsBm;
  if (bm.bmBitsPixel != 32 || !bm.bmBits) return nullptr;
  const geo::Rect bound{target.bound.left, target.bound.top, target.bound.right, target.bound.bottom};
  if (bound.Intersect(geo::Rect(0, 0, bm.bmWidth, bm.bmHeight)) != bound) return nullptr;
  const bool topDown = section.dsBmih.biHeight < 0;
  // A positive biHeight means the rows are stored bottom-up. With 100 rows and bound.top 10, the
  // first visible row is stored row 100 - 1 - 10 = 89, and the negative step below then leads to
  // row 88 for the next row down.
  const std::int64_t storedRow = topDown ? bound.top : bm.bmHeight - 1 - bound.top;
  auto* top = static_cast<std::uint8_t*>(bm.bmBits) + storedRow * bm.bmWidthBytes + bound.left * 4;
  const std::int64_t step = topDown ? bm.bmWidthBytes : -std::int64_t{bm.bmWidthBytes};
  return PixmanImage(pixman_image_create_bits(PIXMAN_a8r8g8b8, std::int32_t(bound.Width()),
                                              std::int32_t(bound.Height()),
                                              reinterpret_cast<std::uint32_t*>(top), int(step)));
}

// Back to the private surface at the end of a pass.
void EndDirectDrawing(RenderTarget& target) {
  // The view must not outlive the pass, and target.image points into it. Both change together, or
  // image would be left pointing at a freed pixman image.
  if (!target.direct) return;
  target.direct.reset();
  Bitmap* surface = Surface(target);
  target.image = surface ? surface->image.get() : nullptr;
}

}  // namespace

namespace detail {

// A pending Clear replaces every pixel, so it is applied without reading the context first. Each
// flag is dropped before its work, so a failed read-in is noted once and not tried again in the
// same pass.
void SettlePendingContent(RenderTarget& target) {
  if (target.clearPending) {
    target.clearPending = false;
    FillBox(target.image, ReplacedBox(target, target.clearPixel), target.clearPixel, PIXMAN_OP_SRC);
    return;
  }
  if (!target.dcContentPending) return;
  target.dcContentPending = false;
  if (!CopyInFromDC(target)) NoteError(target, E_INVALIDARG);
}

void SyncSurface(RenderTarget& target) {
  SettlePendingContent(target);
  // Direct drawing bypasses the private surface, which is therefore stale. Since the view shares
  // memory with the bitmap selected into the context, a blit from that context picks up what was
  // drawn.
  if (target.direct && !CopyInFromDC(target)) NoteError(target, E_INVALIDARG);
}

}  // namespace detail

void BeginDraw(Ref ref) {
  RenderTarget* target = Lookup<RenderTarget>(ref);
  if (!target) return;
  if (target->drawing) {
    // A nested BeginDraw leaves the open pass running; the error comes out of the matching
    // EndDraw.
    NoteError(*target, D2DERR_WRONG_STATE);
    return;
  }
  target->drawing = true;
  target->error = S_OK;
  if (target->type == TargetType::DC) {
    // With nothing bound the pass still opens, so the error is held until EndDraw returns it.
    if (!target->dc || !target->image) {
      target->error = D2DERR_WRONG_STATE;
    } else if ((target->direct = ViewOfBoundPixels(*target))) {
      target->image = target->direct.get();
    } else {
      // No view was possible, for example with a 24-bit bitmap, so the pass draws on the private
      // copy and reads the context only when needed.
      target->dcContentPending = true;
    }
  }
}

HRESULT EndDraw(Ref ref, std::uint64_t* tag1, std::uint64_t* tag2) {
  // Both tags are zeroed before any check, so they are set on failure too.
  if (tag1) *tag1 = 0;
  if (tag2) *tag2 = 0;
  RenderTarget* target = Lookup<RenderTarget>(ref);
  if (!target) return E_POINTER;
  if (!target->drawing) return D2DERR_WRONG_STATE;
  // This must run while the direct view is still attached, so that the fill lands in the context's
  // own memory.
  if (target->clearPending) SettlePendingContent(*target);  // a Clear with nothing drawn after it
  target->drawing = false;
  // Still pending means no call needed the pixels. The flag is read before it is reset on the next
  // line.
  bool drewSomething = !target->dcContentPending;
  target->dcContentPending = false;
  // After an error the copy is not written back, so the context keeps its previous pixels.
  if (target->type == TargetType::DC && !target->direct && drewSomething &&
      SUCCEEDED(target->error) && !CopyOutToDC(*target))
    NoteError(*target, E_INVALIDARG);
  // Comes after the copy-out test, which reads target->direct.
  EndDirectDrawing(*target);
  HRESULT result = target->error;
  target->error = S_OK;
  return result;
}

HRESULT BindDC(Ref ref, win::HDC dc, const win::RECT* rect) {
  RenderTarget* target = Lookup<RenderTarget>(ref);
  if (!target || target->type != TargetType::DC) return E_POINTER;
  if (target->drawing) return D2DERR_WRONG_STATE;
  if (!rect || rect->right <= rect->left || rect->bottom <= rect->top) return E_INVALIDARG;
  // Widened before subtracting: left -2000000000 and right 2000000000 give 4000000000, which would
  // overflow 32 bits.
  std::int64_t width = std::int64_t{rect->right} - rect->left;
  std::int64_t height = std::int64_t{rect->bottom} - rect->top;
  if (width > kMaximumBitmapSize || height > kMaximumBitmapSize) return E_INVALIDARG;

  win::BITMAP info{};
  win::HGDIOBJ selected = win::GetCurrentObject(dc, win::OBJ_BITMAP);
  if (!selected || win::GetObjectA(selected, sizeof info, &info) == 0 ||
      (info.bmBitsPixel != 24 && info.bmBitsPixel != 32))
    return E_INVALIDARG;

  Bitmap* surface = Surface(*target);
  // A surface of the same size is kept, so rebinding to another context or position allocates
  // nothing.
  if (!surface || surface->width != width || surface->height != height) {
    Ref made = NewDibBitmap(std::uint32_t(width), std::uint32_t(height));
    if (!made) return E_OUTOFMEMORY;
    target = Lookup<RenderTarget>(ref);  // still valid: making objects never moves slots
    AttachSurface(*target, made);
  }
  target->size = {float(width), float(height)};
  target->dc = dc;
  target->bound = *rect;
  return S_OK;
}

void SetTransform(Ref object, const D2D1_MATRIX_3X2_F* transform) {
  if (!transform) return;
  // A Ref names one object of one kind, so at most one of these lookups succeeds; other kinds are
  // ignored.
  if (auto* target = Lookup<RenderTarget>(object)) target->transform = *transform;
  if (auto* brush = Lookup<SolidBrush>(object)) brush->transform = *transform;
  if (auto* brush = Lookup<BitmapBrush>(object)) brush->transform = *transform;
}

void GetTransform(Ref object, D2D1_MATRIX_3X2_F* transform) {
  if (!transform) return;
  *transform = IdentityMatrix();
  if (auto* target = Lookup<RenderTarget>(object)) *transform = target->transform;
  if (auto* brush = Lookup<SolidBrush>(object)) *transform = brush->transform;
  if (auto* brush = Lookup<BitmapBrush>(object)) *transform = brush->transform;
}

void SetAntialiasMode(Ref ref, D2D1_ANTIALIAS_MODE mode) {
  RenderTarget* target = Lookup<RenderTarget>(ref);
  // Unknown mode values are dropped and the current mode stays.
  if (target && (mode == D2D1_ANTIALIAS_MODE_PER_PRIMITIVE || mode == D2D1_ANTIALIAS_MODE_ALIASED))
    target->antialiasMode = mode;
}

D2D1_ANTIALIAS_MODE GetAntialiasMode(Ref ref) {
  RenderTarget* target = Lookup<RenderTarget>(ref);
  return target ? target->antialiasMode : D2D1_ANTIALIAS_MODE_PER_PRIMITIVE;
}

D2D1_SIZE_F GetSize(Ref object) {
  if (auto* target = Lookup<RenderTarget>(object)) return target->size;
  if (auto* bitmap = Lookup<Bitmap>(object)) return {float(bitmap->width), float(bitmap->height)};
  return {0, 0};
}

D2D1_SIZE_U GetPixelSize(Ref object) {
  if (auto* target = Lookup<RenderTarget>(object)) return target->pixelSize;
  if (auto* bitmap = Lookup<Bitmap>(object)) return {bitmap->width, bitmap->height};
  return {0, 0};
}

D2D1_PIXEL_FORMAT GetPixelFormat(Ref object) {
  if (auto* target = Lookup<RenderTarget>(object)) return target->format;
  if (auto* bitmap = Lookup<Bitmap>(object)) return bitmap->format;
  return {DXGI_FORMAT_UNKNOWN, D2D1_ALPHA_MODE_UNKNOWN};
}

HRESULT GetBitmap(Ref ref, Ref* bitmap) {
  if (!bitmap) return E_POINTER;
  *bitmap = 0;
  RenderTarget* target = Lookup<RenderTarget>(ref);
  if (!target) return E_POINTER;
  if (target->type != TargetType::Bitmap || !target->bitmap) return E_NOINTERFACE;
  // The caller receives a reference of its own and must release it.
  AddRef(target->bitmap);
  *bitmap = target->bitmap;
  return S_OK;
}

// Unlike GetBitmap this adds no reference, so the result is good only while the target keeps its
// surface. It gives 0 for other target types and dead references.
Ref BorrowBitmap(Ref ref) {
  const RenderTarget* target = Lookup<RenderTarget>(ref);
  return target && target->type == TargetType::Bitmap ? target->bitmap : 0;
}

}  // namespace d2d
