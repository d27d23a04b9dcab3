// The SuperBuffer allocator, internal to the subsystem: callers hold SuperBufferLock.
#pragma once

#include "imagecore/imagecore.h"

namespace qv {

// Finds room for width x height (first fit over the enabled buffers, oldest first; grows a buffer
// in place or makes a new one when needed). The node's owner is the node itself until the caller
// stores its image. nullptr for sizes of 0 or less, or when a needed SuperBuffer cannot be made
// (nothing changes then).
BufferNode* AllocateBufferNode(std::int32_t width, std::int32_t height);
// The recursive first-fit insert below `node`; splits free leaves. nullptr when nothing fits.
BufferNode* InsertIntoNode(BufferNode* node, std::int32_t width, std::int32_t height);
// A new buffer appended to superBuffers with its surface and one root; `enabled` stays 0.
// nullptr (and nothing appended) when the surface cannot be made or the size is 0 or less.
SuperBuffer* CreateSuperBuffer(std::int32_t width, std::int32_t height);
// Enlarges the buffer in place to a power-of-two square holding wantWidth x wantHeight, keeping
// its pixels and adding a new root over the added strips. nullptr for no buffer, or when the new
// surface cannot be made (the buffer then stays as it was, enabled).
SuperBuffer* GrowSuperBuffer(SuperBuffer* buffer, std::int32_t wantWidth, std::int32_t wantHeight);
// 1 when the node was in use and is now free; 0 for none or an already free node.
std::int32_t ReleaseBufferNode(BufferNode* node);
// Destroys the buffer's surface and removes it, with its nodes, from superBuffers. Every image
// placed in it must have been freed before. 1, or 0 for none or a buffer not in the list.
std::int32_t FreeSuperBuffer(SuperBuffer* buffer);
// The smallest power of two >= v; 0 for 0.
std::int32_t NextPowerOfTwo(std::int32_t v);

}  // namespace qv
