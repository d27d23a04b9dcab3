// Window snapshots: the shown client surface with the gadgets and the status bar drawn over it
// through the GDI stand-in's fills, texts in the Qt host's font (snapshot_font.h), written as PNG
// files. Gadget insets follow the Qt host's style, so texts take the room they take on the screen.
#include "runtime/snapshot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdi/dib.h"
#include "runtime/host.h"
#include "runtime/png_write.h"
#include "runtime/snapshot_font.h"

namespace rt {

using namespace detail;

namespace {

constexpr win::COLORREF kWhite = win::RGB(255, 255, 255);
constexpr win::COLORREF kText = win::RGB(0, 0, 0);
constexpr win::COLORREF kGreyText = win::RGB(160, 160, 160);
constexpr win::COLORREF kShadow = win::RGB(128, 128, 128);
constexpr win::COLORREF kLight = win::RGB(255, 255, 255);
constexpr win::COLORREF kSelection = win::RGB(0, 120, 215);
constexpr win::COLORREF kFace = win::RGB(240, 240, 240);

// Drawing on one DC (over a top-down DIB section's `bits`) with brushes made on demand and freed
// at the end; every text drawn is noted with the room it had.
class Painter {
 public:
  Painter(win::HDC dc, uint32_t* bits, int width, int height, std::vector<SnapshotText>& texts)
      : dc_(dc), bits_(bits), width_(width), height_(height), texts_(texts) {
    win::SetBkMode(dc_, win::TRANSPARENT);
  }
  ~Painter() {
    for (auto& b : brushes_) win::DeleteObject(b.second);
  }

  void Fill(int l, int t, int r, int b, win::COLORREF c) {
    const win::RECT rc{l, t, r, b};
    win::FillRect(dc_, &rc, Brush(c));
  }
  // A one-pixel frame: `tl` on the top and left edges, `br` on the bottom and right ones.
  void Frame(int l, int t, int r, int b, win::COLORREF tl, win::COLORREF br) {
    Fill(l, t, r, t + 1, tl);
    Fill(l, t, l + 1, b, tl);
    Fill(l, b - 1, r, b, br);
    Fill(r - 1, t, r, b, br);
  }
  // A filled disc of diameter `d` in the square at (x, y), one span per row.
  void Disc(int x, int y, int d, win::COLORREF c) {
    const double r = d / 2.0;
    for (int row = 0; row < d; ++row) {
      const double dy = row + 0.5 - r;
      const int half = std::min(int(std::lround(std::sqrt(std::max(r * r - dy * dy, 0.0)) - 0.5 * (d % 2))), d / 2);
      const int mid = x + d / 2;
      Fill(mid - half, y + row, mid + half + d % 2, y + row + 1, c);
    }
  }
  // Text with its line's top-left at (x, y), clipped to `clip`.
  void Text(int x, int y, const std::string& s, win::COLORREF c, const win::RECT& clip) {
    if (s.empty() || clip.right <= clip.left || clip.bottom <= clip.top) return;
    texts_.push_back({s, x, y, detail::SnapshotTextWidth(s), detail::SnapshotLineHeight(), int(clip.left),
                      int(clip.top), int(clip.right), int(clip.bottom)});
    if (detail::SnapshotFontLoaded()) {
      detail::DrawSnapshotText(bits_, width_, height_, x, y, s, c, clip);
      return;
    }
    win::SetTextColor(dc_, c);
    win::ExtTextOutA(dc_, x, y, win::ETO_CLIPPED, &clip, s.data(), win::UINT(s.size()), nullptr);
  }

 private:
  win::HBRUSH Brush(win::COLORREF c) {
    for (auto& b : brushes_)
      if (b.first == c) return b.second;
    brushes_.push_back({c, win::CreateSolidBrush(c)});
    return brushes_.back().second;
  }
  win::HDC dc_;
  uint32_t* bits_;
  int width_, height_;
  std::vector<SnapshotText>& texts_;
  std::vector<std::pair<win::COLORREF, win::HBRUSH>> brushes_;
};

int TextWidth(const std::string& s) { return detail::SnapshotTextWidth(s); }

// The Qt host's insets (Fusion with its host style): 4 pixels between an option's mark and its
// label, 2 pixels a side in list cells, 4 before a header title.
constexpr int kOptionMark = 13, kOptionSpacing = 4, kCellMargin = 2, kHeaderMargin = 4;

void DrawGadget(Painter& p, const GadgetRec& g) {
  const int l = g.x, t = g.y, r = g.x + g.width, b = g.y + g.height;
  const win::RECT box{l, t, r, b};
  const win::COLORREF ink = g.disabled ? kGreyText : kText;
  const int lineH = detail::SnapshotLineHeight();
  const int midY = t + (g.height - lineH) / 2;
  switch (g.kind) {
    case GadgetText:
      p.Text(l, t, g.text, ink, box);  // labels sit at their box's top, as the host aligns them
      break;
    case GadgetOption: {
      // A round mark, as the host's radio buttons have: a grey ring, white inside, a dot when selected.
      const int d = kOptionMark - 2, oy = t + (g.height - d) / 2;
      p.Disc(l + 1, oy, d, kShadow);
      p.Disc(l + 2, oy + 1, d - 2, kWhite);
      if (g.state) p.Disc(l + 4, oy + 3, d - 6, ink);
      p.Text(l + kOptionMark + kOptionSpacing, midY, g.text, ink, box);
      break;
    }
    case GadgetString: {
      p.Fill(l, t, r, b, g.disabled ? kFace : kWhite);
      p.Frame(l, t, r, b, kShadow, kShadow);
      const win::RECT inner{l + 2, t + 1, r - 2, b - 1};
      p.Text(l + 4, midY, g.text, ink, inner);
      break;
    }
    case GadgetButton:
      p.Fill(l, t, r, b, kFace);
      p.Frame(l, t, r, b, kLight, kShadow);
      // The button Return presses has a dark outline, as the host's style draws it.
      if (g.flags & ButtonDefault) p.Frame(l, t, r, b, kText, kText);
      p.Text(l + (g.width - TextWidth(g.text)) / 2, midY, g.text, ink, box);
      break;
    case GadgetListIcon: {
      const int kHeader = lineH + 6, kRow = lineH + 4;
      p.Fill(l, t, r, b, kWhite);
      p.Fill(l, t, r, std::min(t + kHeader, b), kFace);
      int cx = l;
      for (const Column& c : g.columns) {
        const win::RECT cell{cx, t, std::min(cx + c.width, r), std::min(t + kHeader, b)};
        const win::RECT title{cell.left, cell.top, std::max<int>(cell.left, cell.right - kCellMargin), cell.bottom};
        p.Text(cx + kHeaderMargin, t + (kHeader - lineH) / 2, c.title, ink, title);
        p.Fill(cx + c.width - 1, t + 2, cx + c.width, t + kHeader - 2, kShadow);
        cx += c.width;
      }
      for (size_t i = 0; i < g.rows.size(); ++i) {
        const int rt = t + kHeader + int(i) * kRow;
        if (rt >= b) break;
        const bool selected = int(i) == g.state;
        // The whole row shows selected, also without focus.
        if (selected) p.Fill(l + 1, rt, r - 1, std::min(rt + kRow, b), kSelection);
        cx = l;
        for (size_t c = 0; c < g.columns.size() && c < g.rows[i].size(); ++c) {
          const win::RECT cell{cx, rt, std::min(cx + g.columns[c].width - kCellMargin, r), std::min(rt + kRow, b)};
          p.Text(cx + kCellMargin, rt + (kRow - lineH) / 2, g.rows[i][c], selected ? kWhite : ink, cell);
          cx += g.columns[c].width;
        }
      }
      p.Frame(l, t, r, b, kShadow, kShadow);
      break;
    }
    default:
      break;
  }
}

void DrawStatusBar(Painter& p, const StatusBarRec& bar, int width, int height) {
  const int t = height - kStatusBarHeight;
  p.Fill(0, t, width, height, kFace);
  p.Fill(0, t, width, t + 1, kShadow);
  int x = 0;
  for (size_t i = 0; i < bar.widths.size(); ++i) {
    const int w = bar.widths[i] < 0 ? std::max(width - x, 0) : bar.widths[i];
    const win::RECT cell{x + 2, t + 2, std::min(x + w - 2, width), height};
    p.Text(x + 4, t + (kStatusBarHeight - detail::SnapshotLineHeight()) / 2 + 1, bar.texts[i], kText, cell);
    if (i + 1 < bar.widths.size()) p.Fill(x + w - 1, t + 3, x + w, height - 3, kShadow);
    x += w;
  }
}

}  // namespace

bool RenderWindowSnapshot(int window, WindowSnapshot& out) {
  out = WindowSnapshot{};
  WindowModel m;
  if (!ReadWindowModel(WindowID(window), m) || !m.shown) return false;

  void* bits = nullptr;
  win::HBITMAP bmp = win::CreateDIB32(m.width, m.height, true, &bits);
  win::HDC dc = win::CreateCompatibleDC(nullptr);
  win::HGDIOBJ old = (bmp && dc) ? win::SelectObject(dc, bmp) : nullptr;
  if (!bits || !old) {
    if (dc) win::DeleteDC(dc);
    if (bmp) win::DeleteObject(bmp);
    return false;
  }
  auto* px = static_cast<uint32_t*>(bits);
  if (std::shared_ptr<const SurfaceFrame> f = m.shown->Current()) {
    const int w = std::min(f->width, m.width), h = std::min(f->height, m.height);
    for (int y = 0; y < h; ++y)
      std::memcpy(px + size_t(y) * m.width, f->bits + size_t(y) * f->width, size_t(w) * 4);
  }
  {
    Painter p(dc, px, m.width, m.height, out.texts);
    for (const GadgetRec& g : m.gadgets) DrawGadget(p, g);
    for (const StatusBarRec& bar : m.statusBars) DrawStatusBar(p, bar, m.width, m.height);
  }
  out.width = m.width;
  out.height = m.height;
  out.pixels.assign(px, px + size_t(m.width) * m.height);
  for (uint32_t& v : out.pixels) v |= 0xFF000000u;  // what the user sees is opaque
  win::SelectObject(dc, old);
  win::DeleteDC(dc);
  win::DeleteObject(bmp);
  return true;
}

std::string SnapshotFontFamily() { return detail::SnapshotFontFamily(); }

bool SaveWindowSnapshot(int window, const std::string& path) {
  WindowSnapshot snap;
  if (!RenderWindowSnapshot(window, snap)) return false;
  return SavePng(path.c_str(), snap.width, snap.height, snap.pixels.data(), PixelOrder::BGRA);
}

int SaveWindowSnapshots(const std::string& folder, const std::string& prefix) {
  std::vector<int> numbers;
  {
    // Only the numbers are gathered under the lock. Rendering calls WindowID, which takes the same
    // mutex, so holding it further would deadlock. A window closed in between is simply not
    // counted.
    std::lock_guard<std::mutex> lock(GetState().mutex);
    for (auto& [n, w] : GetState().windows) numbers.push_back(n);
  }
  int written = 0;
  for (int n : numbers)
    if (SaveWindowSnapshot(n, folder + "/" + prefix + "-" + std::to_string(n) + ".png")) ++written;
  return written;
}

}  // namespace rt
