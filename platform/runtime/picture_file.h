// Picture files by their Windows-style names, and pictures as runtime images.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/decode.h"
#include "runtime/image.h"

namespace rt {

// Files larger than this are not read whole.
constexpr uint64_t kMaxPictureFileBytes = uint64_t{256} << 20;

// A Windows-style file name ("Icons\background3.png") as a Linux path: every backslash is a
// folder separator, and a relative name stays relative to the current directory. When the name
// does not exist as written, each part is looked up ignoring case, as Windows would; the name
// with separators converted is returned when that finds nothing either.
std::string ResolvePath(std::string_view name);

// The size in bytes of a file; -1 when there is none, -2 for a directory.
int64_t FileSize(std::string_view name);

// The whole content of a regular file of at most kMaxPictureFileBytes; false (and `out` empty)
// for a missing file, a directory, a bigger file or a read error.
bool ReadFileBytes(std::string_view name, std::vector<uint8_t>& out);

// Reads and decodes a picture file of any format that DecodePicture knows.
bool LoadPicture(std::string_view name, Picture& out, const DecodeLimits& limits = {});

// A new runtime image holding the picture: with `depth` 24 the alpha is dropped, with 32 the
// pixels keep their straight alpha; `depth` 0 picks 32 for pictures with alpha and 24 for the
// others. 0 on failure. Release: FreeImage.
ImageHandle ImageFromPicture(const Picture& picture, int32_t depth = 0);

// The pixels of a runtime image as a picture (a 24-bit image gives an opaque picture without
// alpha, a 32-bit one a picture with alpha). False for no image or a detached one.
bool PictureFromImage(ImageHandle image, Picture& out);

// The runtime's image loader: decodes the file into a new runtime image, 24-bit for pictures
// without alpha and 32-bit with straight alpha otherwise. An icon file gives its largest image.
// 0 for a file that is missing, empty, a directory or not a picture this decoder reads.
// Release: FreeImage.
ImageHandle LoadImageFile(std::string_view name);

}  // namespace rt
