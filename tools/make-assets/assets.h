// The pictures the demo loads from its Icons folder, each drawn from scratch here.
#pragma once

#include <string>

#include "canvas.h"

namespace assets {

Canvas DrawBackground();                 // 800 x 600 evening sky over hills
Canvas DrawBoingBall();                  // red and white checkered ball with a soft rim
Canvas DrawMask(int which);              // the four alpha masks, `which` 0..3
const char* MaskFileName(int which);
// The frame picture cut by the border code; the demo's is 300 x 220.
Canvas DrawBorder(int width = 300, int height = 220);

// Writes the seven Office icons into `folder`; false when a file cannot be written.
bool WriteOfficeIcons(const std::string& folder);

}  // namespace assets
