// Quorvane image subsystem: every public operation and record, in namespace qv.
//
// Images live in shared SuperBuffers packed by a binary-tree allocator. Every operation
// reports failure with a 0 or none result; nothing throws across this boundary.
#pragma once

#include "imagecore/records.h"    // SuperBuffer, BufferNode, BufferImage, Layer, ImageSubSystem
#include "imagecore/imagecore.h"  // driver, batches, allocator, image handles
#include "d2dmodule/d2d.h"        // the Direct2D backend (_D2D_ functions)
#include "transfer/transfer.h"    // drawing between images, export, presentation, masks
#include "import/import.h"        // loading, sizes, crops, fills
#include "layers/layers.h"        // image layers
#include "import/icon_effects.h"  // icon effects and colour helpers
#include "border/border.h"        // border images: detection, construction, drawing
#include "border/regions.h"       // region objects
#include "debugui/debugui.h"      // SuperBuffer debug UI
