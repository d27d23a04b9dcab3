// Brushes: solid colours and bitmaps.
#include "direct2d/d2d1.h"
#include "direct2d/targets.h"

namespace d2d {

using namespace detail;

HRESULT CreateSolidColorBrush(Ref target, const D2D1_COLOR_F* colour,
                              const D2D1_BRUSH_PROPERTIES* properties, Ref* brush) {
  if (!brush) return E_POINTER;
  *brush = 0;
  // The target is only checked, not stored: the brush holds no reference to it and does not keep
  // it alive.
  if (!Lookup<RenderTarget>(target)) return E_POINTER;
  if (!colour) return E_INVALIDARG;
  SolidBrush made;
  made.colour = *colour;
  // Without properties the brush keeps the opacity and transform that SolidBrush starts with.
  if (properties) {
    made.opacity = properties->opacity;
    made.transform = properties->transform;
  }
  *brush = AddObject(std::move(made));
  return *brush ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateBitmapBrush(Ref target, Ref bitmap,
                          const D2D1_BITMAP_BRUSH_PROPERTIES* bitmapBrushProperties,
                          const D2D1_BRUSH_PROPERTIES* brushProperties, Ref* brush) {
  if (!brush) return E_POINTER;
  *brush = 0;
  // Lookup is by kind, so a live reference to some other object, such as a solid brush passed as
  // the bitmap, fails here too.
  if (!Lookup<RenderTarget>(target) || !Lookup<Bitmap>(bitmap)) return E_POINTER;
  BitmapBrush made;
  made.properties = bitmapBrushProperties
                        ? *bitmapBrushProperties
                        : D2D1_BITMAP_BRUSH_PROPERTIES{D2D1_EXTEND_MODE_CLAMP, D2D1_EXTEND_MODE_CLAMP,
                                                       D2D1_BITMAP_INTERPOLATION_MODE_LINEAR};
  if (brushProperties) {
    made.opacity = brushProperties->opacity;
    made.transform = brushProperties->transform;
  }
  made.bitmap = bitmap;
  *brush = AddObject(std::move(made));
  if (!*brush) return E_OUTOFMEMORY;
  // Taken only once the brush is in the object table, so a failed creation leaves the bitmap's
  // count as it was.
  AddRef(bitmap);  // the brush keeps its bitmap alive
  return S_OK;
}

// A reference matches at most one of the two kinds, so at most one line acts; a bad reference
// changes nothing. The value is stored as given, without clamping.
void SetOpacity(Ref brush, float opacity) {
  if (auto* solid = Lookup<SolidBrush>(brush)) solid->opacity = opacity;
  if (auto* bitmap = Lookup<BitmapBrush>(brush)) bitmap->opacity = opacity;
}

float GetOpacity(Ref brush) {
  if (auto* solid = Lookup<SolidBrush>(brush)) return solid->opacity;
  if (auto* bitmap = Lookup<BitmapBrush>(brush)) return bitmap->opacity;
  return 0;
}

}  // namespace d2d
