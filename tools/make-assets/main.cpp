// make-assets <outdir>: draws every picture the demo loads into <outdir>/Icons.
#include <cstdio>
#include <filesystem>
#include <string>

#include "assets.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-assets <outdir>\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path icons = fs::path(argv[1]) / "Icons";
  std::error_code ec;
  // Creates the parent Icons folder too, and a folder that already exists is not an error, so the
  // tool can be run again over its own output.
  fs::create_directories(icons / "Office Icons", ec);
  if (ec) {
    std::fprintf(stderr, "make-assets: cannot create %s: %s\n", icons.c_str(), ec.message().c_str());
    return 1;
  }
  bool ok = true;
  // A failed picture is reported and remembered but does not stop the run, so one pass names every
  // PNG that could not be written.
  auto save = [&](const assets::Canvas& canvas, const char* name) {
    if (!assets::SaveCanvas(canvas, (icons / name).string())) {
      std::fprintf(stderr, "make-assets: cannot write %s\n", name);
      ok = false;
    }
  };
  save(assets::DrawBackground(), "background3.png");
  save(assets::DrawBoingBall(), "boingball.png");
  // The same index picks picture and file name, which ties the order in DrawMask to that in
  // MaskFileName.
  for (int i = 0; i < 4; ++i) save(assets::DrawMask(i), assets::MaskFileName(i));
  save(assets::DrawBorder(), "border35__.png");
  if (!assets::WriteOfficeIcons((icons / "Office Icons").string())) {
    std::fprintf(stderr, "make-assets: cannot write the Office icons\n");
    ok = false;
  }
  return ok ? 0 : 1;
}
