/*
 * Keeps one MenuLevel per open sub-menu in m_Levels, with only the top level moved by input; Push
 * and Pop open and close levels, and the Move functions change the top's column or row from the
 * input's direction bits and then recompute its screen position. The box helpers measure labels at
 * 16 pixels per character, adding one character for a cursor column, and draw with font 1; the
 * slot list draws one saved slot per row.
 */
#include "app/play/MenuCursor.h"

#include <algorithm>
#include <string>

#include "base/Text.h"
#include "data/Cmd.h"
#include "data/SaveData.h"
#include "data/System.h"
#include "engine/Names.h"
#include "engine/World.h"
#include "media/input/Input.h"

cMenuCursor MenuCursor;

void cMenuCursor::Reset() {
  // resize keeps an existing first level unchanged, so the next line is needed to zero it.
  m_Levels.resize(1);
  m_Levels[0] = MenuLevel();
}

void cMenuCursor::Push(int copy) {
  m_Levels.push_back(MenuLevel());
  // After push_back the new level is back() and the one below is at size() - 2; the size test only
  // matters for an empty stack.
  if (copy == 1 && m_Levels.size() >= 2) m_Levels.back() = m_Levels[m_Levels.size() - 2];
}

void cMenuCursor::Pop(int mode) {
  if (m_Levels.size() < 2) return;
  // Copied before pop_back destroys it, so mode 2 can hand its values to the new top; any mode
  // other than 0 or 2 leaves the new top as it was.
  const MenuLevel closed = m_Levels.back();
  m_Levels.pop_back();
  if (mode == 0)
    m_Levels.back() = MenuLevel();
  else if (mode == 2)
    m_Levels.back() = closed;
}

void cMenuCursor::MoveGrid(const cInput& input, int x0, int y0, int dx, int dy, int columns, int rows) {
  if (columns < 0 || rows < 0) return;
  MenuLevel& c = Current();
  const uint16_t d = input.m_wDir;
  // Left takes precedence over right, and up over down, when both bits are set.
  if (d & cInput::DIR_LEFT)
    --c.nColumn;
  else if (d & cInput::DIR_RIGHT)
    ++c.nColumn;
  if (d & cInput::DIR_UP)
    --c.nRow;
  else if (d & cInput::DIR_DOWN)
    ++c.nRow;
  // Wraps by one step only: row -1 becomes rows - 1 and row rows becomes 0.
  if (c.nRow < 0)
    c.nRow = rows - 1;
  else if (c.nRow >= rows)
    c.nRow = 0;
  if (c.nColumn < 0)
    c.nColumn = columns - 1;
  else if (c.nColumn >= columns)
    c.nColumn = 0;
  c.nX = x0 + dx * c.nColumn;
  c.nY = y0 + dy * c.nRow;
}

void cMenuCursor::MoveList(const cInput& input, int vertical, int32_t& top, int origin, int step, int across,
                           int visible, int count, int paging) {
  MenuLevel& c = Current();
  int32_t& i = vertical == 1 ? c.nRow : c.nColumn;
  const uint16_t d = input.m_wDir;
  if (d & cInput::DIR_UP) {
    // The view scrolls by one row when the cursor steps past its top or bottom visible row; with
    // visible 5, top 0 and i 4, a down press gives top 1 and i 5.
    if (i - top <= 0) --top;
    --i;
  } else if (d & cInput::DIR_DOWN) {
    if (i - top >= visible - 1) ++top;
    ++i;
  }
  if (paging == 1) {
    // Paging moves view and cursor by visible - 1 so one row stays in sight; on the last page it
    // jumps to the last entry instead. With count 12 and visible 5, top 0 and i 2 become top 4 and
    // i 6.
    if (d & cInput::DIR_RIGHT) {
      if (top == count - visible) {
        i = count - 1;
      } else {
        top += visible - 1;
        i += visible - 1;
      }
    } else if (d & cInput::DIR_LEFT) {
      if (top == 0) {
        i = 0;
      } else {
        top -= visible - 1;
        i -= visible - 1;
      }
    }
  }
  // These clamps keep i in 0 .. count - 1 and top in 0 .. count - visible (0 when count is below
  // visible), so nothing wraps.
  if (i > count - 1) i = count - 1;
  if (i < 0) i = 0;
  if (top < 0)
    top = 0;
  else if (top > std::max(count - visible, 0))
    top = std::max(count - visible, 0);
  if (vertical == 1) {
    // The position comes from the row's place in the view, i - top, not from the index.
    c.nY = origin + step * (i - top);
    c.nX = across;
  } else {
    c.nX = origin + step * (i - top);
    c.nY = across;
  }
}

namespace {
int LargestEnabledLabel(const cVector<cCmd>& list, int* enabled) {
  int l = 0, n = 0;
  for (const cCmd& c : list) {
    // Only enabled commands count toward the width and the number of rows.
    if (!c.m_Enabled) continue;
    ++n;
    l = std::max(l, CountChars(c.m_Label.c_str()));
  }
  if (enabled) *enabled = n;
  return l;
}
}  // namespace

int CalcMenuBoxX(int cx, const cVector<cCmd>& list) {
  const int l = LargestEnabledLabel(list, nullptr);
  // The box is (l + 1) * 16 wide, one character more than the longest label: l 5 gives 96, so cx
  // 320 yields 272. With no enabled entry, cx is returned unchanged.
  return l == 0 ? cx : cx - ((l + 1) * 16) / 2;
}

void DrawMenuBox(DDSURFACEDATA* surface, int x, int y, const cVector<cCmd>& list) {
  int n = 0;
  const int l = LargestEnabledLabel(list, &n);
  if (l == 0 || !surface) return;
  // One 16-pixel row per enabled entry; the text starts one character in from the box edge.
  Fonts[1].DrawBox(surface, x, y, (l + 1) * 16, n * 16);
  int k = 0;
  for (const cCmd& c : list) {
    if (!c.m_Enabled) continue;
    Fonts[1].DrawText(surface, x + 16, y + 16 * k, c.m_Label.c_str());
    ++k;
  }
}

int CalcLabelBoxX(int cx, const cVector<std::string>& labels, int first, int count, int cursorColumn) {
  int l = 0;
  for (int k = first; k < first + count; ++k)
    if (k >= 0 && static_cast<size_t>(k) < labels.size()) l = std::max(l, CountChars(labels[k].c_str()));
  if (cursorColumn) ++l;
  return cx - (l * 16) / 2;
}

int CalcLabelBoxX(int cx, int first, int count, int cursorColumn) {
  return CalcLabelBoxX(cx, SystemData.m_Labels, first, count, cursorColumn);
}

void DrawLabelBox(int x, int y, int first, int count, int cursorColumn) {
  if (count <= 0) return;
  const cVector<std::string>& labels = SystemData.m_Labels;
  int l = 0;
  std::string text;
  for (int k = first; k < first + count; ++k) {
    // An out-of-range index becomes an empty line that still takes a row of the box.
    const std::string label = k >= 0 && static_cast<size_t>(k) < labels.size() ? labels[k] : std::string();
    l = std::max(l, CountChars(label.c_str()));
    text += (cursorColumn ? " " : "") + label + "\n";
  }
  if (cursorColumn) ++l;
  Font::PrintfBox(&Fonts[1], &BackBuffer, x, y, l * 16, count * 16, "%s", text.c_str());
}

void DrawSmallCursor(int x, int y) {
  DDSURFACEDATA& sheet = SurfaceTable[49];
  // Nothing is drawn when the sheet has neither surface handle.
  if (!sheet.lpDD && !sheet.lpDT) return;
  DDBlt(&BackBuffer, x, y, 16, 16, &sheet, 64, 0, 1);
}

void DrawSlotList(DDSURFACEDATA* surface, int x, int y, const cVector<cSaveSlot>& slots, int top, int rows) {
  if (!surface) return;
  Fonts[1].DrawBox(surface, x, y, 320, rows * 16);
  for (int k = 0; k < rows; ++k) {
    const int yk = y + 16 * k;
    if (k != rows - 1) DDFillRect(surface, x, yk + 15, 320, 1, 240);
    // Computed in 64 bits so top + k cannot overflow; the separator is drawn before this check, so
    // the row past the last slot still gets its line.
    const int64_t n = int64_t{top} + k;
    if (n < 0 || n >= static_cast<int64_t>(slots.size())) break;
    // Slot numbers are shown starting from 1.
    Font::Printf(&Fonts[1], surface, x + 16, yk, "%d", static_cast<int>(n + 1));
    DrawSlotDate(slots[static_cast<size_t>(n)], surface, x + 64, yk);
  }
}

void DrawSlotDate(const cSaveSlot& slot, DDSURFACEDATA* surface, int x, int y) {
  // A slot that does not exist shows no date.
  if (!slot.m_Exists || !surface) return;
  const cSavedTime& t = slot.m_SavedTime;
  Font::Printf(&Fonts[1], surface, x, y, "%04d/%02d/%02d %02d:%02d\n", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
}
