/*
 * Turns Windows-style file names into Linux paths and moves pixels between picture files, Picture
 * buffers and runtime images. Loading runs in a chain: ResolvePath finds the file, ReadFileBytes
 * reads it whole, DecodePicture fills a Picture, and ImageFromPicture copies that row by row into
 * a new image. PictureFromImage goes the other way. Failures come back as return values, and the
 * output argument is cleared at the start, so old content does not survive a failed call.
 */
#include "runtime/picture_file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <strings.h>

namespace rt {
namespace fs = std::filesystem;

namespace {

// The entry of `folder` whose name equals `part` ignoring ASCII case; empty when there is none.
fs::path FindIgnoringCase(const fs::path& folder, const std::string& part) {
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
  if (ec) return {};
  for (const fs::directory_entry& entry : it) {
    std::string name = entry.path().filename().string();
    if (strcasecmp(name.c_str(), part.c_str()) == 0) return folder / name;
  }
  return {};
}

}  // namespace

std::string ResolvePath(std::string_view name) {
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  std::error_code ec;
  // The empty test also protects path[0] below. A name that exists as written wins without any
  // folder scan.
  if (path.empty() || fs::exists(path, ec)) return path;

  fs::path found = path[0] == '/' ? fs::path("/") : fs::path();
  size_t start = 0;
  // For "a/b" (size 3) the parts are "a" with start moving to 2, then "b" with end 3 and start 4,
  // which ends the loop.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == "." || part == "..") {
      // ".." is appended as it stands and not folded, so the file system resolves it, symbolic
      // links included.
      if (!part.empty()) found /= part;
      continue;
    }
    fs::path next = found / part;
    // The exact spelling is tried first, so of two entries that differ only in case the one
    // written is taken.
    if (!fs::exists(next, ec)) next = FindIgnoringCase(found, part);
    if (next.empty()) return path;
    found = next;
  }
  return found.string();
}

int64_t FileSize(std::string_view name) {
  std::string path = ResolvePath(name);
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) return -1;
  if (fs::is_directory(status)) return -2;
  uintmax_t size = fs::file_size(path, ec);
  // Things that exist but have no file size, such as a pipe, end up here with an error and give
  // -1.
  return ec ? -1 : int64_t(size);
}

bool ReadFileBytes(std::string_view name, std::vector<uint8_t>& out) {
  out.clear();
  std::string path = ResolvePath(name);
  std::error_code ec;
  // Opening a pipe could block, and fopen can open a directory for reading, so only regular files
  // get past this.
  if (!fs::is_regular_file(path, ec)) return false;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  bool ok = false;
  // The size is taken from the open file, so a file that changes meanwhile cannot overrun it.
  if (std::fseek(file, 0, SEEK_END) == 0) {
    long size = std::ftell(file);
    if (size >= 0 && uint64_t(size) <= kMaxPictureFileBytes && std::fseek(file, 0, SEEK_SET) == 0) {
      try {
        out.resize(size_t(size));
        // An empty file counts as read successfully; LoadPicture turns it down itself.
        ok = out.empty() || std::fread(out.data(), 1, out.size(), file) == out.size();
      } catch (const std::bad_alloc&) {
        ok = false;
      }
    }
  }
  std::fclose(file);
  if (!ok) out.clear();
  return ok;
}

bool LoadPicture(std::string_view name, Picture& out, const DecodeLimits& limits) {
  out.Clear();
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(name, bytes) || bytes.empty()) return false;
  return DecodePicture(bytes.data(), bytes.size(), out, limits);
}

ImageHandle ImageFromPicture(const Picture& picture, int32_t depth) {
  if (depth == 0) depth = picture.hasAlpha ? 32 : 24;
  // The copy loop below trusts this size: a 10 x 5 picture must hold exactly 200 bytes.
  if (picture.Empty() || (depth != 24 && depth != 32) ||
      picture.pixels.size() != size_t(picture.width) * size_t(picture.height) * 4)
    return 0;
  ImageHandle image = CreateImage(picture.width, picture.height, depth);
  if (!image) return 0;
  for (int32_t y = 0; y < picture.height; ++y) {
    // The row address is asked for each line, so nothing here depends on the image's row order or
    // padding.
    uint8_t* row = ImageRow(image, y);
    if (!row) {
      FreeImage(image);
      return 0;
    }
    const uint8_t* src = picture.pixels.data() + size_t(y) * size_t(picture.width) * 4;
    if (depth == 32) {
      std::memcpy(row, src, size_t(picture.width) * 4);
    } else {
      // The source advances 4 bytes and the target 3, which skips the alpha byte.
      for (int32_t x = 0; x < picture.width; ++x, src += 4, row += 3)
        row[0] = src[0], row[1] = src[1], row[2] = src[2];
    }
  }
  return image;
}

bool PictureFromImage(ImageHandle image, Picture& out) {
  out.Clear();
  ImagePixels px;
  if (!GetImagePixels(image, px) || (px.depth != 24 && px.depth != 32)) return false;
  if (!out.Allocate(px.width, px.height, kMaxPicturePixels)) return false;
  for (int32_t y = 0; y < px.height; ++y) {
    const uint8_t* row = ImageRow(image, y);
    if (!row) {
      out.Clear();
      return false;
    }
    uint8_t* dst = out.pixels.data() + size_t(y) * size_t(px.width) * 4;
    if (px.depth == 32) {
      std::memcpy(dst, row, size_t(px.width) * 4);
    } else {
      for (int32_t x = 0; x < px.width; ++x, row += 3, dst += 4)
        dst[0] = row[0], dst[1] = row[1], dst[2] = row[2], dst[3] = 255;
    }
  }
  // Makes a later ImageFromPicture with depth 0 choose the depth this image had.
  out.hasAlpha = px.depth == 32;
  return true;
}

ImageHandle LoadImageFile(std::string_view name) {
  Picture picture;
  if (!LoadPicture(name, picture)) return 0;
  return ImageFromPicture(picture);
}

}  // namespace rt
