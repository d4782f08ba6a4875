// The screen refresh: visits every cell with the mode's routine, then copies the redrawn cells
// to the frame window in merged rectangles; and the rules by which the displayed page follows
// the PAGE2 switch.
#include <cstring>

#include "cpu/cpu.h"
#include "frame/frame.h"
#include "host/host.h"
#include "machine/machine.h"
#include "memory/memory.h"
#include "shell/pacing.h"
#include "video/video.h"

namespace {

constexpr int kDirtyRows = 32;      // CellDirtyTable's rows per column; 24 used
constexpr int kTextRowsAbove = 20;  // rows of the graphics part of a mixed screen
constexpr uint32_t kFlipHoldMs = 20;
constexpr uint32_t kFlipLagMs = 500;
constexpr uint8_t kPageChanged = 0x02;  // Memory().pageFlags bit 1: written since the last refresh
constexpr uint32_t kTextFirstPage = 0x04;
constexpr uint32_t kTextPages = 4;
constexpr uint32_t kHiResFirstPage = 0x20;
constexpr uint32_t kHiResPages = 32;

uint8_t CellDirtyTable[kTextColumns * kDirtyRows];
uint8_t* cachedFirstRow = nullptr;
long cachedPitch = 0;
bool screenRefreshed = false;
uint32_t lastFlipCheck = 0;
uint32_t lastFlipRefresh = 0;
uint32_t lastPage1Tick = 0;

uint8_t& Dirty(int column, int row) { return CellDirtyTable[column * kDirtyRows + row]; }

void BuildRowTable(uint8_t* firstRow, long pitch) {
  if (firstRow == cachedFirstRow && pitch == cachedPitch) return;
  cachedFirstRow = firstRow;
  cachedPitch = pitch;
  for (int y = 0; y < kScreenHeight; ++y) ScreenRowTable[y] = firstRow + (kScreenHeight - 1 - y) * pitch;
}

CellUpdateRoutine TextRoutine() { return (Video().mode & VF_80COL) ? VideoUpdateText80Cell : VideoUpdateText40Cell; }

CellUpdateRoutine GraphicsRoutine() {
  if (Video().mode & VF_TEXT) return TextRoutine();
  if (!(Video().mode & VF_HIRES)) return VideoUpdateLoResCell;  // lo-res has no double form
  bool doubleHiRes = (Video().mode & VF_DHIRES) && (Video().mode & VF_80COL);
  return doubleHiRes ? VideoUpdateDoubleHiResCell : VideoUpdateHiResCell;
}

bool DrawRows(CellUpdateRoutine routine, int firstRow, int endRow) {
  bool any = false;
  for (int r = firstRow; r < endRow; ++r) {
    int rowOffset = (r & 7) * 128 + (r >> 3) * 40;
    for (int c = 0; c < kTextColumns; ++c) {
      bool drew = routine(c, r, kCellWidth * c, kCellHeight * r, rowOffset + c);
      Dirty(c, r) = drew;
      any |= drew;
    }
  }
  return any;
}

// ---- Copying the redrawn cells -----------------------------------------------------------

void CopyRectangle(HostDC dc, int left, int top, int right, int bottom) {
  HostBlitIndexed(dc, left, top, right - left, bottom - top, VideoGetScreenBuffer(), left, top);
}

// Rows below r that the run s .. last also covers, judged by its first, middle and last columns.
int GrowDown(int r, int s, int last) {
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
      int xEnd = kCellWidth * k;
      bool lastColumn = k == kTextColumns - 1;
      if (lastColumn && Dirty(k, r)) {
        if (open) {
          xEnd = kScreenWidth;
          Dirty(k, r) = 0;
        } else {
          columnPassNeeded = true;
        }
      }
      if (open && !Dirty(k, r)) {
        bool toEdge = lastColumn && xEnd == kScreenWidth;
        if (k - s > 1 || toEdge) {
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
  displayedPage = page;
  VideoRefreshScreen();
  screenRefreshed = true;
  lastFlipRefresh = now;
}

}  // namespace

void VideoInitializeRefresh() {
  cachedFirstRow = nullptr;
  cachedPitch = 0;
  screenRefreshed = false;
  lastFlipCheck = lastFlipRefresh = lastPage1Tick = 0;
}

void VideoRefreshScreen() {
  uint8_t* firstRow = VideoGetScreenBits();
  long pitch = kScreenWidth;
  HostDC dc = FrameLockScreen(&firstRow, &pitch);
  BuildRowTable(firstRow, pitch);
  VideoSetRegions();
  std::memset(CellDirtyTable, 0, sizeof CellDirtyTable);
  bool any = DrawRows(GraphicsRoutine(), 0, kTextRowsAbove);
  any |= DrawRows((Video().mode & VF_MIXED) ? TextRoutine() : GraphicsRoutine(), kTextRowsAbove, kTextRows);
  if (dc != kNoDC && any) CopyRedrawnCells(dc);
  FrameUnlockScreen();
  VideoUpdateShadow();
  ClearChangedPages();
  redrawAll = false;
}

void VideoRedrawScreen() {
  redrawAll = true;
  VideoRefreshScreen();
}

void VideoFollowPage2() {
  uint32_t page = (Video().mode & VF_PAGE2) ? 1 : 0;
  uint32_t now = ElapsedMilliseconds;
  if (FullSpeed && page == 0) {
    uint32_t tick = HostGetTickCount();
    if (tick - lastPage1Tick < kFlipHoldMs) return;
    lastPage1Tick = tick;
  }
  bool follow = (displayedPage == 1 && page == 0) || !PacingBehind ||
                (Cpu().moduleSlot == 2 && now - lastFlipRefresh >= kFlipHoldMs);
  if (follow) {
    displayedPage = page;
    if (!redrawAll) ShowPage(page, now);
  } else if (page == 0 && !redrawAll && now - lastFlipRefresh >= kFlipHoldMs) {
    ShowPage(0, now);
  }
  lastFlipCheck = now;
}

void VideoCheckPageFlip(bool force) {
  uint32_t page = (Video().mode & VF_PAGE2) ? 1 : 0;
  uint32_t now = ElapsedMilliseconds;
  if (displayedPage == page || !(force || now - lastFlipCheck > kFlipLagMs)) return;
  displayedPage = page;
  VideoRefreshScreen();
  screenRefreshed = true;
  lastFlipCheck = now;
}

bool VideoHasRefreshed() {
  bool refreshed = screenRefreshed;
  screenRefreshed = false;
  return refreshed;
}

bool VideoIsDirty() {
  if ((Video().mode & VF_MIXED) || redrawAll) return true;
  bool hiRes = (Video().mode & VF_HIRES) && !(Video().mode & VF_TEXT);
  uint32_t first = (hiRes ? kHiResFirstPage : kTextFirstPage) << displayedPage;
  uint32_t count = hiRes ? kHiResPages : kTextPages;
  for (uint32_t page = first; page < first + count; ++page)
    if (Memory().pageFlags[page] & kPageChanged) return true;
  return false;
}
