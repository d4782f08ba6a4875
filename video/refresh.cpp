// The screen refresh: visits every cell with the mode's routine, then copies the redrawn cells
// to the frame window in merged rectangles; and the rules by which the displayed page follows
// the PAGE2 switch.
#include <algorithm>
#include <cstring>

#include "cpu/cpu.h"
#include "host/host.h"
#include "machine/machine.h"
#include "memory/memory.h"
#include "video/display.h"
#include "video/refresh_pacing.h"
#include "video/television.h"
#include "video/video.h"

uint32_t ElapsedMilliseconds = 0;
bool FullSpeed = false;
bool PacingBehind = false;

namespace {

constexpr int kTextRowsAbove = 20;  // rows of the graphics part of a mixed screen
constexpr uint32_t kFlipHoldMs = 20;
constexpr uint32_t kFlipLagMs = 500;
constexpr uint8_t kPageChanged = 0x02;  // Memory().pageFlags bit 1: written since the last refresh
constexpr uint32_t kTextFirstPage = 0x04;
constexpr uint32_t kTextPages = 4;
constexpr uint32_t kHiResFirstPage = 0x20;
constexpr uint32_t kHiResPages = 32;
constexpr int kSpillPixels = 2;  // what a double hi-res cell draws beyond each of its sides

uint8_t& Dirty(int column, int row) { return VideoGetDisplay().cellDirty[column * kDirtyRows + row]; }

void BuildRowTable(uint8_t* firstRow, long pitch) {
  VideoDisplay& d = VideoGetDisplay();
  if (firstRow == d.cachedFirstRow && pitch == d.cachedPitch) return;
  d.cachedFirstRow = firstRow;
  d.cachedPitch = pitch;
  for (int y = 0; y < kScreenHeight; ++y) d.rowTable[y] = firstRow + (kScreenHeight - 1 - y) * pitch;
}

// The tile atlas's routines; their text is the same with graphics above it or not.
constexpr VideoCellRoutines kTileRoutines = {
    VideoUpdateText40Cell, VideoUpdateText80Cell,   VideoUpdateText40Cell,      VideoUpdateText80Cell,
    VideoUpdateLoResCell,  VideoUpdateHiResCell,    VideoUpdateDoubleHiResCell,
};

const VideoCellRoutines& Routines() { return VideoIsTelevision() ? kTelevisionRoutines : kTileRoutines; }

// Text under graphics (the rows of a mixed screen) is sent with the colour signal on.
CellUpdateRoutine TextRoutine(uint32_t mode) {
  const VideoCellRoutines& r = Routines();
  bool wide = mode & VF_80COL;
  if (mode & VF_TEXT) return wide ? r.text80 : r.text40;
  return wide ? r.coloredText80 : r.coloredText40;
}

CellUpdateRoutine GraphicsRoutine(uint32_t mode) {
  if (mode & VF_TEXT) return TextRoutine(mode);
  const VideoCellRoutines& r = Routines();
  if (!(mode & VF_HIRES)) return r.loRes;  // lo-res has no double form
  bool doubleHiRes = (mode & VF_DHIRES) && (mode & VF_80COL);
  return doubleHiRes ? r.doubleHiRes : r.hiRes;
}

// The routine of cell row `row` in `mode`: a mixed screen's bottom rows are text.
CellUpdateRoutine RowRoutine(uint32_t mode, int row) {
  return (mode & VF_MIXED) && row >= kTextRowsAbove ? TextRoutine(mode) : GraphicsRoutine(mode);
}

bool DrawRows(CellUpdateRoutine routine, int firstRow, int endRow) {
  bool any = false;
  for (int r = firstRow; r < endRow; ++r) {
    int rowOffset = VideoRowOffset(r);
    for (int c = 0; c < kTextColumns; ++c) {
      bool drew = routine(c, r, kCellWidth * c, kCellHeight * r, rowOffset + c);
      Dirty(c, r) = drew;
      any |= drew;
    }
  }
  return any;
}

// ---- A frame drawn in more than one mode ("Exact") ---------------------------------------

// What a line is drawn with as the display keeps it: 80STORE has done its work on VF_PAGE2.
uint8_t DrawnMode(uint8_t lineMode) { return uint8_t(lineMode & ~uint32_t(VF_80STORE)); }

// The current switches as every line is drawn with them, VF_PAGE2 the displayed page.
uint8_t CurrentDrawnMode() {
  uint8_t mode = uint8_t(DrawnMode(VideoLineModeOf(Video())) & ~VF_PAGE2);
  return uint8_t(mode | (VideoGetDisplay().displayedPage ? uint32_t(VF_PAGE2) : 0));
}

// "Exact": the beam's record brought up to now; true when it holds a line drawn in another mode
// than the current one, so that the frame is drawn line by line as the beam drew it.
bool BeamDrewOtherModes() {
  if (!MachineIsExact()) return false;
  uint8_t now = VideoLineModeOf(Video());
  VideoRecordBeam(now);
  for (uint8_t lineMode : Video().lineModes)
    if (lineMode != now) return true;
  return false;
}

// Points the routines at the page and the character set of `lineMode`.
void SetRegionsOf(uint8_t lineMode) {
  VideoSetRegionsOf((lineMode & VF_PAGE2) ? 1 : 0, (lineMode & kLineModeAltCharset) ? kAltCharsetOffset : 0);
}

// Draws lines firstLine to endLine - 1 of cell row `row` in `lineMode`: the routines draw whole
// cells, and the pixel rows of the row's other lines go to the masked row meanwhile.
bool DrawRowLines(uint8_t lineMode, int row, int firstLine, int endLine, bool force) {
  VideoDisplay& d = VideoGetDisplay();
  uint8_t* rows[kCellHeight];
  int top = kCellHeight * row;
  for (int y = 0; y < kCellHeight; ++y) {
    rows[y] = d.rowTable[top + y];
    if (y < 2 * firstLine || y >= 2 * endLine) d.rowTable[top + y] = d.maskedRow;
  }
  uint8_t drewBefore[kTextColumns];
  for (int c = 0; c < kTextColumns; ++c) drewBefore[c] = Dirty(c, row);
  SetRegionsOf(lineMode);
  bool redrawAll = d.redrawAll;
  d.redrawAll = redrawAll || force;
  bool any = DrawRows(RowRoutine(lineMode, row), row, row + 1);
  d.redrawAll = redrawAll;
  for (int c = 0; c < kTextColumns; ++c) Dirty(c, row) |= drewBefore[c];  // the row's other runs
  std::copy(rows, rows + kCellHeight, d.rowTable + top);
  return any;
}

// Calls run(first, end) for each run of lines first to end - 1 of one mode among a row's `lines`.
template <typename Run>
void ForEachRun(const uint8_t* lines, Run run) {
  for (int first = 0, end = 0; first < kCellLines; first = end) {
    for (end = first + 1; end < kCellLines && lines[end] == lines[first];) ++end;
    run(first, end);
  }
}

// Each cell row in the modes its lines were drawn with, in runs of lines of one mode. A row is
// redrawn in full where a line's mode differs from what the display drew there last, or where
// the row holds more than one run (the shadow keeps one copy of a row's bytes); the others only
// where their bytes changed.
bool DrawBeamFrame() {
  VideoDisplay& d = VideoGetDisplay();
  uint8_t modes[kScannerVisibleLines];
  for (uint32_t y = 0; y < kScannerVisibleLines; ++y) modes[y] = DrawnMode(Video().lineModes[y]);
  bool any = false;
  for (int r = 0; r < kTextRows; ++r) {
    const uint8_t* lines = modes + kCellLines * r;
    uint8_t* drawn = d.drawnLineModes + kCellLines * r;
    bool force = !std::equal(lines, lines + kCellLines, drawn) ||
                 std::count(lines, lines + kCellLines, lines[0]) != kCellLines;
    ForEachRun(lines, [&](int first, int end) { any |= DrawRowLines(lines[first], r, first, end, force); });
    ForEachRun(lines, [&](int first, int end) {
      SetRegionsOf(lines[first]);
      VideoUpdateShadowLines(lines[first], r, first, end);
    });
    std::copy(lines, lines + kCellLines, drawn);
  }
  d.splitShown = true;
  return any;
}

// The whole frame in the current mode, as the machine's switches are now. After a frame drawn
// line by line, the rows drawn there in another mode are redrawn in full.
bool DrawFrame() {
  VideoDisplay& d = VideoGetDisplay();
  uint8_t mode = CurrentDrawnMode();
  bool any = false;
  if (d.splitShown) {
    for (int r = 0; r < kTextRows; ++r) {
      const uint8_t* drawn = d.drawnLineModes + kCellLines * r;
      any |= DrawRowLines(mode, r, 0, kCellLines, std::count(drawn, drawn + kCellLines, mode) != kCellLines);
    }
    d.splitShown = false;
  } else {
    VideoSetRegions();
    any = DrawRows(RowRoutine(Video().mode, 0), 0, kTextRowsAbove);
    any |= DrawRows(RowRoutine(Video().mode, kTextRowsAbove), kTextRowsAbove, kTextRows);
  }
  VideoUpdateShadow();
  std::fill(std::begin(d.drawnLineModes), std::end(d.drawnLineModes), mode);
  return any;
}

// Every other pixel row of each redrawn cell in its darker colours. A double hi-res cell also
// draws the 2 pixels at either side of it, which are darkened with it: a darker colour stays
// as it is, so that a row darkened twice shows the same. Kept out of the refresh's own code,
// where its inner loop ran short of registers (a tenth slower).
[[gnu::noinline]] void DarkenScanLines() {
  const VideoDisplay& d = VideoGetDisplay();
  for (int r = 0; r < kTextRows; ++r) {
    for (int c = 0; c < kTextColumns; ++c) {
      if (!Dirty(c, r)) continue;
      int left = std::max(kCellWidth * c - kSpillPixels, 0);
      int right = std::min(kCellWidth * (c + 1) + kSpillPixels, kScreenWidth);
      for (int y = kCellHeight * r + 1; y < kCellHeight * (r + 1); y += 2) {
        uint8_t* row = d.rowTable[y];
        for (int x = left; x < right; ++x) row[x] = d.scanLineColor[row[x]];
      }
    }
  }
}

// ---- Copying the redrawn cells -----------------------------------------------------------

void CopyRectangle(HostDC dc, int left, int top, int right, int bottom) {
  HostBlitIndexed(dc, left, top, right - left, bottom - top, VideoGetScreenBuffer(), left, top);
}

// Rows below r that the run s .. last also covers, judged by its first, middle and last columns.
int GrowDown(int r, int s, int last) {
  // Columns between the three samples may be clean; they are then just copied again. Dirty ones
  // among them are covered too, so the caller may clear the whole rectangle.
  int h = 1;
  while (r + h < kTextRows && Dirty(s, r + h) && Dirty(last, r + h) && Dirty((s + last) / 2, r + h)) ++h;
  return h;
}

void ClearCells(int firstColumn, int lastColumn, int firstRow, int rows) {
  for (int c = firstColumn; c <= lastColumn; ++c)
    for (int r = firstRow; r < firstRow + rows; ++r) Dirty(c, r) = 0;
}

// Horizontal runs of two or more cells, each grown downward; true when single cells are left.
bool CopyRowRuns(HostDC dc) {
  bool columnPassNeeded = false;
  for (int r = 0; r < kTextRows; ++r) {
    int y = kCellHeight * r;
    bool open = false;
    int s = 0;
    for (int k = 0; k < kTextColumns; ++k) {
      // The left edge of cell k is the right edge of a run ending at k - 1: dirty columns 3 to 5
      // close at k = 6 with xEnd = 84, giving x from 42 to 84.
      int xEnd = kCellWidth * k;
      bool lastColumn = k == kTextColumns - 1;
      if (lastColumn && Dirty(k, r)) {
        if (open) {
          xEnd = kScreenWidth;
          // Clearing the flag makes the test below close the run in this same step, as no further
          // column would do it.
          Dirty(k, r) = 0;
        } else {
          columnPassNeeded = true;
        }
      }
      if (open && !Dirty(k, r)) {
        bool toEdge = lastColumn && xEnd == kScreenWidth;
        if (k - s > 1 || toEdge) {
          // For a run to the edge, k - 1 is column 38, so the last column of the lower rows goes
          // unsampled, yet it is copied and cleared with the rest.
          int h = GrowDown(r, s, k - 1);
          CopyRectangle(dc, kCellWidth * s, y, xEnd, y + kCellHeight * h);
          ClearCells(s, toEdge ? kTextColumns - 1 : k - 1, r, h);
        } else {
          columnPassNeeded = true;  // a one-column run waits for the column pass
        }
        open = false;
      } else if (!open && Dirty(k, r) && !lastColumn) {
        open = true;
        s = k;
      }
    }
  }
  return columnPassNeeded;
}

// What the row pass left: vertical runs of single cells, per column.
void CopyColumnRuns(HostDC dc) {
  for (int c = 0; c < kTextColumns; ++c) {
    int x = kCellWidth * c;
    bool open = false;
    int top = 0;
    for (int r = 0; r < kTextRows; ++r) {
      int bottom = kCellHeight * r;
      // A run reaching the last row has no clean cell after it to close it, so the flag is cleared
      // and the bottom set to the screen's edge here.
      if (r == kTextRows - 1 && Dirty(c, r)) {
        if (!open) top = bottom;
        open = true;
        bottom = kScreenHeight;
        Dirty(c, r) = 0;
      }
      if (open && !Dirty(c, r)) {
        CopyRectangle(dc, x, top, x + kCellWidth, bottom);
        open = false;
      } else if (!open && Dirty(c, r)) {
        open = true;
        top = bottom;
      }
    }
  }
}

void CopyRedrawnCells(HostDC dc) {
  if (CopyRowRuns(dc)) CopyColumnRuns(dc);
  HostFlush();
}

void ClearChangedPages() {
  for (int page = 0; page < 256; ++page) Memory().pageFlags[page] &= uint8_t(~kPageChanged);
}

void ShowPage(uint32_t page, uint32_t now) {
  VideoDisplay& d = VideoGetDisplay();
  d.displayedPage = page;
  VideoRefreshScreen();
  d.screenRefreshed = true;
  d.lastFlipRefresh = now;
}

}  // namespace

namespace {

VideoScreen screen;  // the program's, not the machine's: it stays through every reset

}  // namespace

void VideoSetScreen(const VideoScreen& given) { screen = given; }

const VideoScreen& VideoGetScreen() { return screen; }

void VideoInitializeRefresh() {
  VideoDisplay& d = VideoGetDisplay();
  d.cachedFirstRow = nullptr;
  d.cachedPitch = 0;
  d.screenRefreshed = false;
  d.splitShown = false;
  d.lastFlipCheck = d.lastFlipRefresh = d.lastPage1Tick = 0;
}

void VideoRefreshScreen() {
  uint8_t* firstRow = VideoGetScreenBits();
  long pitch = kScreenWidth;
  HostDC dc = screen.lock ? screen.lock(&firstRow, &pitch) : kNoDC;
  BuildRowTable(firstRow, pitch);
  VideoDisplay& d = VideoGetDisplay();
  std::memset(d.cellDirty, 0, sizeof d.cellDirty);
  bool any = BeamDrewOtherModes() ? DrawBeamFrame() : DrawFrame();
  if (scanLines && any) DarkenScanLines();
  if (dc != kNoDC && any) CopyRedrawnCells(dc);
  if (screen.unlock) screen.unlock();
  ClearChangedPages();
  d.redrawAll = false;
}

void VideoRedrawScreen() {
  VideoGetDisplay().redrawAll = true;
  VideoRefreshScreen();
}

void VideoFollowPage2() {
  VideoDisplay& d = VideoGetDisplay();
  uint32_t page = (Video().mode & VF_PAGE2) ? 1 : 0;
  uint32_t now = ElapsedMilliseconds;
  if (FullSpeed && page == 0) {
    uint32_t tick = HostGetTickCount();
    if (tick - d.lastPage1Tick < kFlipHoldMs) return;
    d.lastPage1Tick = tick;
  }
  bool follow = (d.displayedPage == 1 && page == 0) || !PacingBehind ||
                (Cpu().moduleSlot == 2 && now - d.lastFlipRefresh >= kFlipHoldMs);
  if (follow) {
    d.displayedPage = page;
    if (!d.redrawAll) ShowPage(page, now);
  } else if (page == 0 && !d.redrawAll && now - d.lastFlipRefresh >= kFlipHoldMs) {
    ShowPage(0, now);
  }
  d.lastFlipCheck = now;
}

void VideoCheckPageFlip(bool force) {
  VideoDisplay& d = VideoGetDisplay();
  uint32_t page = (Video().mode & VF_PAGE2) ? 1 : 0;
  uint32_t now = ElapsedMilliseconds;
  if (d.displayedPage == page || !(force || now - d.lastFlipCheck > kFlipLagMs)) return;
  d.displayedPage = page;
  VideoRefreshScreen();
  d.screenRefreshed = true;
  d.lastFlipCheck = now;
}

bool VideoHasRefreshed() {
  bool& refreshed = VideoGetDisplay().screenRefreshed;
  bool was = refreshed;
  refreshed = false;
  return was;
}

bool VideoIsDirty() {
  const VideoDisplay& d = VideoGetDisplay();
  if ((Video().mode & VF_MIXED) || d.redrawAll || d.splitShown) return true;
  bool hiRes = (Video().mode & VF_HIRES) && !(Video().mode & VF_TEXT);
  uint32_t first = (hiRes ? kHiResFirstPage : kTextFirstPage) << d.displayedPage;
  uint32_t count = hiRes ? kHiResPages : kTextPages;
  for (uint32_t page = first; page < first + count; ++page)
    if (Memory().pageFlags[page] & kPageChanged) return true;
  return false;
}
