// The demo's icons loaded at three sizes, how full the SuperBuffers are, and every SuperBuffer
// saved as a PNG.
//   example_superbuffer_report ASSETS OUTDIR
// ASSETS is a folder holding the demo's Icons/ (make-assets draws them). The files are named
// superbuffer-<index>-<width>x<height>.png.
#include <quorvane/quorvane.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ASSETS OUTDIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path icons = std::filesystem::path(argv[1]) / "Icons" / "Office Icons";
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(icons, error))
    if (entry.path().extension() == ".ico") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no icons in %s\n", icons.string().c_str());
    return 1;
  }

  qv::StartImageSubSystem(qv::DriverGDI);
  int loaded = 0;
  for (const std::string& file : files)
    for (int size : {0, 32, 16})  // 0: the icon's own size
      if (qv::LoadBufferImage(file, size, size, 0)) ++loaded;
  std::printf("%d of %zu icon images loaded\n", loaded, files.size() * 3);

  const int count = qv::GetSuperBufferCount();
  int saved = 0;
  for (int i = 0; i < count; ++i) {
    qv::SuperBufferInfo info;
    if (!qv::GetSuperBufferInfo(i, &info)) continue;
    std::printf("SuperBuffer %d: %d x %d, %.1f%% used, %d images\n", i, info.width, info.height,
                double(info.percentUsed), info.images);
    const std::string name = std::string(argv[2]) + "/superbuffer-" + std::to_string(i) + "-" +
                             std::to_string(info.width) + "x" + std::to_string(info.height) + ".png";
    if (qv::SaveSuperBuffer(i, name)) ++saved;
  }
  qv::StopImageSubSystem();
  return loaded == int(files.size()) * 3 && saved == count && count > 0 ? 0 : 1;
}
