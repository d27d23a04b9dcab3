// Border construction: pieces, sizes, trims and profiles, the red hole, margins given or found,
// the nine-slice constructor and the failures.
#include <gtest/gtest.h>

#include "border/border_internal.h"
#include "border_fixture.h"
#include "import/import.h"
#include "transfer/transfer.h"

namespace qv::bordertest {
namespace {

// The colour the detecting constructor leaves in the hole of the caller's image.
constexpr uint32_t kRed = Rgba(255, 0, 0, 255);

// Copies a rectangle out of the picture as the reference for a cut piece. It does not clip, so the
// rectangle must lie inside p.
Picture Sub(const Picture& p, int32_t x, int32_t y, int32_t w, int32_t h) {
  Picture out(w, h);
  for (int32_t yy = 0; yy < h; ++yy)
    for (int32_t xx = 0; xx < w; ++xx) out.at(xx, yy) = p.at(x + xx, y + yy);
  return out;
}

// An empty subclass gives these tests their own suite name while they keep the shared set-up and
// tear-down.
class BorderConstruction : public BorderDriverTest {};

struct PieceExpectation {
  int32_t slot, kind, x, y, w, h;  // where the piece lies in the picture, after trimming
  // Lines trimmed off each side of the cut. The x and y above already include them: the bottom
  // span is cut from row 65 and loses 16 rows, so it lies at row 81.
  int32_t cropLeft, cropTop, cropRight, cropBottom;
};

TEST_P(BorderConstruction, DetectedFrameCutsEveryPiece) {
  // Across the 120 columns the caps leave 17 to 102, which is 86 columns. Seven periods of 12 fit,
  // so the span is 84 wide, ends at 101 and leaves an end margin of 19. Down the 90 rows, 17 to 72
  // are 56 rows; four periods make 48, the span ends at 65 and the margin is 25.
  const Picture frame = FramePicture(120, 90);
  BufferImage* image = MakeImage(frame);
  BorderImage* border = CreateBorderImage(image, 0, nullptr, nullptr, 0);
  ASSERT_NE(border, nullptr);
  EXPECT_TRUE(IsBorderImage(border));
  EXPECT_EQ(border->magic, 1338);
  EXPECT_EQ(border->hasCompanion, 0);
  // The side sizes are the distances from the picture's edge to the hole: eight solid lines plus
  // the soft one. minSize is then 9 + 9.
  EXPECT_EQ(border->leftWidth, 9);
  EXPECT_EQ(border->topHeight, 9);
  EXPECT_EQ(border->rightWidth, 9);
  EXPECT_EQ(border->bottomHeight, 9);
  EXPECT_EQ(border->minSize, 18);
  // Margins found: start 17 on every side, end 19 (top, bottom) and 25 (left, right).
  const PieceExpectation table[] = {
      {SlotTopLeft, KindTopLeft, 0, 0, 9, 9, 0, 0, 0, 0},
      {SlotTopStartCap, KindTopStartCap, 9, 0, 8, 9, 0, 0, 0, 0},
      {SlotTopSpan, KindTopSpan, 17, 0, 84, 9, 0, 0, 0, 8},         // cut 17 rows high
      {SlotTopEndCap, KindTopEndCap, 101, 0, 10, 9, 0, 0, 0, 0},
      {SlotTopRight, KindTopRight, 111, 0, 9, 9, 0, 0, 0, 0},
      {SlotLeftSpan, KindLeftSpan, 0, 17, 9, 48, 0, 0, 8, 0},       // cut 17 columns wide
      {SlotRightSpan, KindRightSpan, 111, 17, 9, 48, 10, 0, 0, 0},  // cut from column 101
      {SlotBottomLeft, KindBottomLeft, 0, 65, 17, 25, 0, 0, 0, 0},
      {SlotBottomSpan, KindBottomSpan, 17, 81, 84, 9, 0, 16, 0, 0},  // cut from row 65
      {SlotBottomRight, KindBottomRight, 101, 65, 19, 25, 0, 0, 0, 0},
  };
  for (const PieceExpectation& e : table) {
    SCOPED_TRACE(e.slot);
    const BorderPiece& piece = border->pieces[e.slot];
    EXPECT_EQ(piece.kind, e.kind);
    ASSERT_NE(piece.image, nullptr);
    EXPECT_EQ(piece.width, e.w);
    EXPECT_EQ(piece.height, e.h);
    EXPECT_EQ(piece.cropLeft, e.cropLeft);
    EXPECT_EQ(piece.cropTop, e.cropTop);
    EXPECT_EQ(piece.cropRight, e.cropRight);
    EXPECT_EQ(piece.cropBottom, e.cropBottom);
    // The bottom corners reach into the hole: the left one covers columns 9 to 16 of it in rows 65
    // to 80. Comparing with the unpainted frame thus also proves that no red got into the pieces.
    EXPECT_TRUE(ReadImage(piece.image) == Sub(frame, e.x, e.y, e.w, e.h));
    const bool horizontal = IsHorizontalKind(e.kind), vertical = IsVerticalKind(e.kind);
    // Horizontal kinds carry profiles per column and vertical kinds per row, each with one entry
    // more than the piece has lines. Corners carry neither.
    EXPECT_EQ(piece.coreCols.size(), horizontal ? size_t(e.w) + 1 : 0u);
    EXPECT_EQ(piece.visibleCols.size(), horizontal ? size_t(e.w) + 1 : 0u);
    EXPECT_EQ(piece.coreRows.size(), vertical ? size_t(e.h) + 1 : 0u);
    EXPECT_EQ(piece.visibleRows.size(), vertical ? size_t(e.h) + 1 : 0u);
  }
  // With the ten slots of the table these make up all 24. Only the top row has caps as pieces of
  // their own, and without a companion slots 16 to 23 stay empty.
  for (int32_t slot : {8, 9, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}) {
    EXPECT_EQ(border->pieces[slot].kind, 0) << slot;
    EXPECT_EQ(border->pieces[slot].image, nullptr) << slot;
  }
  // The span's profile: rows 0..8 visible, the soft row 8 solid too (its alpha is above the
  // threshold), so every column reads first 0 and last 9.
  EXPECT_EQ(int32_t(border->pieces[SlotTopSpan].coreCols[5].first), 0);
  EXPECT_EQ(int32_t(border->pieces[SlotTopSpan].coreCols[5].last), 9);
}

TEST_P(BorderConstruction, TheHoleIsPaintedRedIntoTheCallersImage) {
  const Picture frame = FramePicture(120, 90);
  BufferImage* image = MakeImage(frame);
  ASSERT_NE(CreateBorderImage(image, 0, nullptr, nullptr, 0), nullptr);
  Picture expected = frame;
  // The hole is (9, 9, 111, 81) with exclusive right and bottom, hence 102 x 72 pixels. Everything
  // outside it must keep its old value.
  expected.Fill(9, 9, 111 - 9, 81 - 9, kRed);
  EXPECT_TRUE(ReadImage(image) == expected);
}

TEST_P(BorderConstruction, MinSizeIsTheLargerSumAndPlainSidesHaveNoStartCap) {
  Picture p(100, 120, Rgba(10, 20, 30, 255));
  p.Fill(20, 30, 60, 55, 0);  // hole (20, 30, 80, 85): 20 + 20 against 30 + 35
  BorderImage* border = CreateBorderImage(MakeImage(p), 0, nullptr, nullptr, 0);
  ASSERT_NE(border, nullptr);
  // The sums are 40 across and 65 down, and the larger one counts.
  EXPECT_EQ(border->minSize, 65);
  // Every column above the hole is the same, so the longest pair spans from the hole's first
  // column to its last but one line of the band: the start cap is empty, the end cap one column.
  const BorderPiece& start = border->pieces[SlotTopStartCap];
  EXPECT_EQ(start.kind, KindTopStartCap);
  EXPECT_EQ(start.image, nullptr);
  EXPECT_EQ(start.width, 0);
  EXPECT_EQ(start.height, 0);
  // An empty cap still has its kind and the one extra profile entry, so zero columns give a size
  // of 1.
  ASSERT_EQ(start.coreCols.size(), 1u);
  EXPECT_EQ(int32_t(start.coreCols[0].first), 0);
  EXPECT_EQ(int32_t(start.coreCols[0].last), 0);
  EXPECT_EQ(border->pieces[SlotTopSpan].width, 59);
  EXPECT_EQ(border->pieces[SlotTopEndCap].width, 1);
}

// Detects the margins by hand on one copy of the frame and passes them in, then compares every
// slot with a border that found its margins itself on another copy.
TEST_P(BorderConstruction, GivenMarginsCutTheSamePiecesWithoutPainting) {
  const Picture frame = FramePicture(120, 90);
  BufferImage* first = MakeImage(frame);
  BufferImage* second = MakeImage(frame);
  // Detection works on an exported bitmap, which keeps it apart from the image that must be found
  // unchanged at the end.
  win::HBITMAP bitmap = BufferImageToBitmap(second);
  BorderMargins s, e;
  win::RECT hole;
  ASSERT_EQ(DetectBorderMargins(bitmap, &s, &e, &hole), 1);
  win::DeleteObject(bitmap);
  BorderImage* detected = CreateBorderImage(first, 0, nullptr, nullptr, 0);
  BorderImage* given = CreateBorderImage(second, 0, &s, &e, 0);
  ASSERT_NE(detected, nullptr);
  ASSERT_NE(given, nullptr);
  EXPECT_EQ(given->minSize, detected->minSize);
  for (int32_t slot = 0; slot < BorderSlotCount; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(given->pieces[slot].width, detected->pieces[slot].width);
    EXPECT_EQ(given->pieces[slot].height, detected->pieces[slot].height);
    EXPECT_EQ(given->pieces[slot].cropTop, detected->pieces[slot].cropTop);
    // Slots that are empty in both borders compare equal here, since ReadImage gives an empty
    // Picture for null.
    EXPECT_TRUE(ReadImage(given->pieces[slot].image) == ReadImage(detected->pieces[slot].image));
  }
  EXPECT_TRUE(ReadImage(second) == frame);
}

TEST_P(BorderConstruction, FailuresLeaveNoBorderAndNoImage) {
  const Picture frame = FramePicture(120, 90);
  BufferImage* image = MakeImage(frame);
  Picture centre(21, 21, Rgba(0, 0, 0, 255));  // a closed frame with an opaque centre pixel
  centre.Fill(2, 2, 17, 17, 0);
  centre.at(10, 10) = Rgba(0, 0, 0, 255);
  BufferImage* centred = MakeImage(centre);
  BufferImage* clear = MakeImage(Picture(8, 8));
  // The second value belongs to the top side and is measured along the width. With 103, the start
  // and end margins add up to the full 120 columns and no span is left.
  const BorderMargins good{17, 17, 17, 17}, negative{17, -1, 17, 17};
  const BorderMargins endGood{25, 19, 25, 19}, endWide{25, 103, 25, 19};  // 17 + 103 >= 120
  // Counted after all inputs exist, so anything a refused call leaves behind shows as a
  // difference.
  const size_t images = imageSubSystem.bufferImages.size();
  const size_t borders = GetBorderState().borderImages.size();
  EXPECT_EQ(CreateBorderImage(nullptr, 0, nullptr, nullptr, 0), nullptr);
  // The address of a Picture stands for a pointer that is no image of the subsystem.
  EXPECT_EQ(CreateBorderImage(reinterpret_cast<BufferImage*>(const_cast<Picture*>(&frame)), 0, nullptr, nullptr, 0), nullptr);
  // Margins are accepted only as a pair; one without the other is refused and does not fall back
  // to detection.
  EXPECT_EQ(CreateBorderImage(image, 0, &good, nullptr, 0), nullptr);
  EXPECT_EQ(CreateBorderImage(image, 0, nullptr, &endGood, 0), nullptr);
  EXPECT_EQ(CreateBorderImage(image, 0, &negative, &endGood, 0), nullptr);
  EXPECT_EQ(CreateBorderImage(image, 0, &good, &endWide, 0), nullptr);
  EXPECT_EQ(CreateBorderImage(centred, 0, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(CreateBorderImage(clear, 0, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(imageSubSystem.bufferImages.size(), images);
  EXPECT_EQ(GetBorderState().borderImages.size(), borders);
  // The calls on this image all passed margins in some form, and none of them may have painted a
  // hole.
  EXPECT_TRUE(ReadImage(image) == frame);
  EXPECT_FALSE(IsBorderImage(nullptr));
  EXPECT_FALSE(IsBorderImage(reinterpret_cast<const BorderImage*>(&frame)));
}

TEST_P(BorderConstruction, ProfilesFollowACarriedThreshold) {
  // Column 0 sets the threshold to round(254 / 8.5) = 30: row 4 (alpha 30) is visible, not solid.
  // Column 1 starts from 30, reaches 39 and ends at round(39 / 8.5) = 5. Column 2 is empty.
  Picture p(3, 6);
  // Indexed by column first and row second, so each inner list reads down one column of the
  // picture.
  const uint8_t alphas[3][6] = {{0, 20, 255, 255, 30, 0}, {0, 0, 0, 0, 0, 40}, {0, 0, 0, 0, 0, 0}};
  for (int32_t x = 0; x < 3; ++x)
    for (int32_t y = 0; y < 6; ++y) p.at(x, y) = Rgba(0, 0, 0, alphas[x][y]);
  BorderPiece piece;
  piece.kind = KindTopSpan;
  piece.image = MakeImage(p);
  piece.width = 3;
  piece.height = 6;
  // The threshold passes from one column to the next, so the order of the columns matters to the
  // result.
  BuildPieceProfiles(piece);
  struct Line {
    int32_t visibleFirst, coreFirst, visibleLast, coreLast;
  };
  // The first value is the row before the first match and the last value the row after the last
  // match. In column 0 rows 1 to 4 are visible, giving 0 and 5, and rows 2 to 3 are solid, giving
  // 1 and 4. In column 1 only row 5 counts, giving 4 and 6. An empty column and the extra fourth
  // entry are all zero.
  const Line expected[4] = {{0, 1, 5, 4}, {4, 4, 6, 6}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  ASSERT_EQ(piece.coreCols.size(), 4u);
  for (int32_t x = 0; x < 4; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(int32_t(piece.visibleCols[x].first), expected[x].visibleFirst);
    EXPECT_EQ(int32_t(piece.coreCols[x].first), expected[x].coreFirst);
    EXPECT_EQ(int32_t(piece.visibleCols[x].last), expected[x].visibleLast);
    EXPECT_EQ(int32_t(piece.coreCols[x].last), expected[x].coreLast);
  }
  EXPECT_TRUE(piece.coreRows.empty());
  // The same picture on its side, as a vertical piece, gives the same entries per row.
  Picture q(6, 3);
  // Swapping x and y makes each column of p a row of q, so the threshold is carried through the
  // same values in the same order.
  for (int32_t x = 0; x < 3; ++x)
    for (int32_t y = 0; y < 6; ++y) q.at(y, x) = p.at(x, y);
  BorderPiece row;
  row.kind = KindRightSpan;
  row.image = MakeImage(q);
  row.width = 6;
  row.height = 3;
  BuildPieceProfiles(row);
  ASSERT_EQ(row.coreRows.size(), 4u);
  for (int32_t y = 0; y < 4; ++y) {
    EXPECT_EQ(int32_t(row.coreRows[y].first), int32_t(piece.coreCols[y].first));
    EXPECT_EQ(int32_t(row.coreRows[y].last), int32_t(piece.coreCols[y].last));
    EXPECT_EQ(int32_t(row.visibleRows[y].last), int32_t(piece.visibleCols[y].last));
  }
  // The kind stays at its default, which is neither horizontal nor vertical, so no profile is
  // built even though the image and size are set.
  BorderPiece corner;
  corner.image = piece.image;
  corner.width = 3;
  corner.height = 6;
  BuildPieceProfiles(corner);
  EXPECT_TRUE(corner.coreCols.empty() && corner.coreRows.empty());
}

TEST_P(BorderConstruction, NineSliceFromARectangle) {
  Picture p(40, 30);
  // The factors keep the channels below 256 (39 * 6 = 234, 29 * 8 = 232), so every pixel is unique
  // and a slice cut one line off would not match.
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) p.at(x, y) = Rgba(uint32_t(x * 6), uint32_t(y * 8), 90, 255);
  Picture companionPicture(40, 30, Rgba(0, 0, 0, 255));
  companionPicture.Fill(0, 0, 3, 3, 0);  // a transparent notch in the top-left corner
  BufferImage* image = MakeImage(p);
  BufferImage* companion = MakeImage(companionPicture);
  // Cuts the 40 columns into 10, 20 and 10 and the 30 rows into 12, 8 and 10. The centre, 20 x 8,
  // belongs to no slice below.
  const win::RECT split{10, 12, 30, 20};
  BorderImage* border = CreateBorderImageFromRect(image, companion, &split);
  ASSERT_NE(border, nullptr);
  struct Slice {
    int32_t slot, companionSlot, x, y, w, h;
  };
  const Slice slices[] = {{0, 16, 0, 0, 10, 12},   {4, 20, 10, 0, 20, 12},  {1, 17, 30, 0, 10, 12},
                          {7, 21, 0, 12, 10, 8},   {10, 22, 30, 12, 10, 8}, {2, 18, 0, 20, 10, 10},
                          {13, 23, 10, 20, 20, 10}, {3, 19, 30, 20, 10, 10}};
  for (const Slice& s : slices) {
    SCOPED_TRACE(s.slot);
    const BorderPiece& piece = border->pieces[s.slot];
    EXPECT_EQ(piece.kind, 0);
    EXPECT_TRUE(ReadImage(piece.image) == Sub(p, s.x, s.y, s.w, s.h));
    EXPECT_TRUE(piece.coreCols.empty());
    const BorderPiece& other = border->pieces[s.companionSlot];
    EXPECT_TRUE(ReadImage(other.image) == Sub(companionPicture, s.x, s.y, s.w, s.h));
    // Companion pieces get a region only under GDI.
    EXPECT_EQ(other.region != nullptr, !IsDirect2D());
  }
  EXPECT_EQ(border->hasCompanion, 1);
  // This constructor takes no measurements from a hole, so the minimum size and the side widths
  // stay zero.
  EXPECT_EQ(border->minSize, 0);
  EXPECT_EQ(border->leftWidth, 0);

  // A companion of another size is not used; a bad split is refused; no split cuts at (0, 0).
  BorderImage* alone = CreateBorderImageFromRect(image, MakeImage(Picture(5, 5, Rgba(0, 0, 0, 255))), &split);
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(alone->hasCompanion, 0);
  EXPECT_EQ(alone->pieces[16].image, nullptr);
  // In turn: left below zero, right past the width of 40, left beyond right, top beyond bottom,
  // and bottom past the height of 30.
  for (const win::RECT& bad : {win::RECT{-1, 0, 5, 5}, win::RECT{0, 0, 41, 5}, win::RECT{6, 0, 5, 5},
                               win::RECT{0, 9, 5, 8}, win::RECT{0, 0, 5, 31}})
    EXPECT_EQ(CreateBorderImageFromRect(image, nullptr, &bad), nullptr);
  BorderImage* unsplit = CreateBorderImageFromRect(image, nullptr, nullptr);
  ASSERT_NE(unsplit, nullptr);
  // With the cut at (0, 0) the left and top slices have no extent and get no image, and the whole
  // picture falls to the bottom right piece.
  EXPECT_TRUE(ReadImage(unsplit->pieces[SlotBottomRight].image) == p);
  EXPECT_EQ(unsplit->pieces[SlotTopLeft].image, nullptr);
  EXPECT_EQ(CreateBorderImageFromRect(nullptr, nullptr, &split), nullptr);
}

// Runs every test of the suite once per driver, with the driver's name in the test name.
INSTANTIATE_TEST_SUITE_P(Drivers, BorderConstruction, ::testing::Values(DriverGDI, DriverDirect2D), DriverName);

}  // namespace
}  // namespace qv::bordertest
