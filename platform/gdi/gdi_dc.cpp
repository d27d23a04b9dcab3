// Memory device contexts and what is selected into them.
#include "gdi/gdi_internal.h"

namespace win {

// Memory DCs are entries in the shared handle table that remember a target bitmap, a brush handle
// and the text state that fills, text and BitBlt read later. Each call takes the table lock and
// looks its DC up again from the handle. The bitmap pointer and its handle change together, and a
// non-stock bitmap's selectedInto names the DC holding it, so selecting and deleting must keep
// both sides in step.
HDC CreateCompatibleDC(HDC) try {
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  gdi::Bitmap* stock = gdi::StockBitmapLocked();
  if (!stock) return nullptr;
  auto dc = std::make_unique<gdi::DC>();
  dc->bitmap = stock;
  dc->bitmapHandle = stock->handle;
  dc->brushHandle = gdi::SysBrushLocked(COLOR_WINDOW);  // white, like GDI's default brush
  return reinterpret_cast<HDC>(gdi::RegisterLocked(ObjectKind::DC, std::move(dc)));
} catch (...) {
  return nullptr;
}

BOOL DeleteDC(HDC dc) {
  // Declared outside the locked block, so the DC is destroyed only after the lock is released.
  std::unique_ptr<TableObject> doomed;
  {
    std::lock_guard<std::mutex> lock(gdi::TableMutex());
    gdi::DC* d = gdi::DCLocked(dc);
    if (!d) return FALSE;
    // Frees the bitmap for selection into another DC. The stock bitmap carries no owner because
    // many DCs share it.
    if (!d->bitmap->stock) d->bitmap->selectedInto = 0;
    doomed = gdi::TakeLocked(gdi::HandleValue(dc), ObjectKind::DC);
  }
  return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  gdi::DC* d = gdi::DCLocked(dc);
  if (!d) return nullptr;
  const uintptr_t v = gdi::HandleValue(object);
  if (gdi::Bitmap* b = gdi::BitmapLocked(object)) {
    const uintptr_t previous = d->bitmapHandle;
    // Tested before the ownership check below, which would otherwise refuse a bitmap already held
    // by this very DC.
    if (b == d->bitmap) return reinterpret_cast<HGDIOBJ>(previous);
    // One DC at a time, as GDI has it: two DCs drawing into one bitmap would fight over it.
    if (!b->stock && b->selectedInto) return nullptr;
    // The old bitmap is let go before the new one is marked; selecting the previous handle back is
    // how a caller releases its bitmap.
    if (!d->bitmap->stock) d->bitmap->selectedInto = 0;
    if (!b->stock) b->selectedInto = gdi::HandleValue(dc);
    d->bitmap = b;
    d->bitmapHandle = v;
    return reinterpret_cast<HGDIOBJ>(previous);
  }
  if (gdi::LookupLocked(v, ObjectKind::Brush)) {
    const uintptr_t previous = d->brushHandle;
    d->brushHandle = v;
    return reinterpret_cast<HGDIOBJ>(previous);
  }
  return nullptr;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  gdi::DC* d = gdi::DCLocked(dc);
  if (!d) return nullptr;
  if (type == OBJ_BITMAP) return reinterpret_cast<HGDIOBJ>(d->bitmapHandle);
  if (type == OBJ_BRUSH) return reinterpret_cast<HGDIOBJ>(d->brushHandle);
  return nullptr;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  gdi::DC* d = gdi::DCLocked(dc);
  if (!d) return CLR_INVALID;
  const COLORREF previous = d->bkColour;
  // Dropping the top byte keeps a stored colour from ever equalling CLR_INVALID, the failure
  // result.
  d->bkColour = colour & 0x00FFFFFF;
  return previous;
}

COLORREF GetBkColor(HDC dc) {
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  gdi::DC* d = gdi::DCLocked(dc);
  return d ? d->bkColour : CLR_INVALID;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  gdi::DC* d = gdi::DCLocked(dc);
  if (!d) return CLR_INVALID;
  const COLORREF previous = d->textColour;
  d->textColour = colour & 0x00FFFFFF;
  return previous;
}

COLORREF GetTextColor(HDC dc) {
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  gdi::DC* d = gdi::DCLocked(dc);
  return d ? d->textColour : CLR_INVALID;
}

int SetBkMode(HDC dc, int mode) {
  // 0 is neither mode, so it can stand for failure both here and for a bad DC.
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  gdi::DC* d = gdi::DCLocked(dc);
  if (!d) return 0;
  const int previous = d->bkMode;
  d->bkMode = mode;
  return previous;
}

}  // namespace win
