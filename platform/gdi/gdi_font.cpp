// The built-in 5 x 7 font of ExtTextOutA.
#include "gdi/gdi_internal.h"

namespace win::gdi {

const uint8_t* GlyphRows(unsigned char) { return nullptr; }  // FIXME: glyph table to come

}  // namespace win::gdi
