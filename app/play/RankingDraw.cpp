/*
 * Draws rankings with font 1 on a 16-pixel grid, formats clear times and moves the shown ranking
 * category. A category index c picks the heading label 5 + c. Category 2 holds times in
 * hundredths, shown as "mm:ss.hh"; the other categories hold integers, right-aligned by their
 * digit count. MenuSwitches reads the game type's five category switches from the system data.
 * StepCategory uses them to move the category stored in the save, and DrawResultsBox uses them to
 * choose which rows to show.
 */
#include "app/play/RankingDraw.h"

#include <algorithm>
#include <cstdio>

#include "app/frame/AppTexts.h"
#include "app/frame/IniSettings.h"
#include "app/frame/SceneDirector.h"
#include "base/Text.h"
#include "data/Ranking.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "data/System.h"
#include "engine/Names.h"
#include "engine/World.h"
#include "platform/CodePage.h"

namespace {

// The width counts digits only and the sign goes before the zeros: Padded(-5, 2) gives "-05",
// three characters.
std::string Padded(int64_t v, int width) {
  char buf[32];
  if (v < 0)
    std::snprintf(buf, sizeof buf, "-%0*lld", width, static_cast<long long>(-v));
  else
    std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(v));
  return buf;
}

int Digits(int32_t v) {
  // The value is widened to 64 bits before negating, so the most negative int32 cannot overflow. 0
  // counts 1 digit, and -120 counts 3.
  int64_t a = v < 0 ? -static_cast<int64_t>(v) : v;
  int d = 1;
  while (a >= 10) {
    a /= 10;
    ++d;
  }
  return d;
}

std::string Label(int k) {
  const cVector<std::string>& labels = SystemData.m_Labels;
  // An index outside the label list gives an empty string.
  return k >= 0 && static_cast<size_t>(k) < labels.size() ? labels[k] : std::string();
}

// Fills buf with the first five category switches of the game type's ranking menu. Switches the
// menu lacks, or a game type out of range, stay 0. Returns buf so a call can be passed straight
// on.
const uint8_t* MenuSwitches(int gameType, uint8_t (&buf)[5]) {
  std::fill(std::begin(buf), std::end(buf), 0);
  const cVector<cMenuSetting>& menus = nm::sys::RankingMenus(SystemData);
  if (gameType >= 0 && static_cast<size_t>(gameType) < menus.size()) {
    const cVector<uint8_t>& c = nm::sys::MenuCategories(menus[gameType]);
    for (size_t k = 0; k < 5 && k < c.size(); ++k) buf[k] = c[k];
  }
  return buf;
}

// Names are drawn with their letters, not the icon pictures.
struct IconLettersOff {
  bool on;
  // Only a constructor that cleared m_bIcons sets it back to 1, so keep the object's scope tight
  // around the printing.
  IconLettersOff() : on(SystemData.m_IconLetters != 0) {
    if (on) Fonts[1].m_bIcons = 0;
  }
  ~IconLettersOff() {
    if (on) Fonts[1].m_bIcons = 1;
  }
};

// A name is drawn in its column of the box, on its own row: at most five
// characters of the font's 16-pixel pitch, from x + 64 to the values at
// x + 144. A longer name (from a damaged ranking file) is cut there, and at
// a line break.
std::string NameInColumn(const std::string& name) {
  constexpr int kNameColumnChars = (144 - 64) / 16;
  size_t end = 0;
  // chars counts characters, not bytes, and each step takes a whole code-page 932 character, so a
  // double-byte character is never split. Five double-byte characters keep ten bytes.
  for (int chars = 0; end < name.size() && chars < kNameColumnChars && name[end] != '\n'; ++chars)
    end += static_cast<size_t>(platform::Cp932CharSize(name, end));
  return name.substr(0, end);
}

}  // namespace

void FormatRankTime(std::string& out, int32_t t) {
  // 12345 gives minutes 2, seconds 123 % 60 = 3 and hundredths 45, so "02:03.45".
  const int32_t minutes = t / 6000, seconds = (t / 100) % 60, hundredths = t % 100;
  out = Padded(minutes, 2) + ":" + Padded(seconds, 2) + "." + Padded(hundredths, 2);
}

std::string FormatRankTime(int32_t hundredths) {
  std::string s;
  FormatRankTime(s, hundredths);
  return s;
}

int StepCategory(int k, const uint8_t s[5], int n) {
  // With every switch off, k comes back unchanged, even out of range. Otherwise at least one
  // switch is on, so each do-while ends.
  if (!std::any_of(s, s + 5, [](uint8_t v) { return v != 0; })) return k;
  k = std::clamp(k, 0, 4);
  if (n > 0) {
    // Example with switches {1,0,1,0,0}: from 0, n = 1 skips 1 and stops on 2. n = -1 wraps
    // through 4 and 3 and also stops on 2.
    for (int i = 0; i < n; ++i) do
        k = k + 1 > 4 ? 0 : k + 1;
      while (!s[k]);
  } else if (n == 0) {
    while (!s[k]) k = k + 1 > 4 ? 0 : k + 1;
  } else {
    for (int i = 0; i < -n; ++i) do
        k = k - 1 < 0 ? 4 : k - 1;
      while (!s[k]);
  }
  return k;
}

void MoveSystemMenuCursor(cSaveData& save, int gameType, int n) {
  uint8_t buf[5];
  // The category stored in the save moves over the switches of this game type's menu.
  nm::save::SetRankingCategory(save, StepCategory(nm::save::RankingCategory(save), MenuSwitches(gameType, buf), n));
}

void DrawRankMarker(DDSURFACEDATA* surface, int x, int y) {
  DDSURFACEDATA& sheet = SurfaceTable[49];
  // Nothing is drawn without a target surface or when sheet 49 has neither backing. The marker is
  // the 16x16 cell at (16, 48).
  if (!surface || (!sheet.lpDD && !sheet.lpDT)) return;
  DDBlt(surface, x, y, 16, 16, &sheet, 16, 48, 1);
}

void DrawRanking(const cRanking& ranking, DDSURFACEDATA* surface, int x, int y, int category, int highlight) {
  const cVector<cRankTable>& tables = ranking.m_Tables;
  // An out-of-range category draws nothing.
  if (category < 0 || static_cast<size_t>(category) >= tables.size()) return;
  DrawRankingBox(tables[category], surface, x, y, category, highlight);
}

void DrawRankingBox(const cRankTable& table, DDSURFACEDATA* surface, int x, int y, int c, int h) {
  if (!surface) return;
  Font& font = Fonts[1];
  font.DrawBox(surface, x + 1, y + 1, 270, 350);
  const std::string heading = Label(5 + c);
  if (IniSettings.English) {
    IconLettersOff off;
    Font::Printf(&font, surface, x, y, "Ranking     %s", heading.c_str());
  } else {
    Font::Printf(&font, surface, x, y, apptext::kRankingHeading, heading.c_str());
  }
  const cVector<cRankEntry>& rows = table.m_Rows;
  // The value column width is the digit count of the first row. Times are always 8 characters
  // wide.
  const int w = c == 2 ? 8 : (rows.empty() ? 1 : Digits(nm::rank::Value(rows[0])));
  for (int i = 0; i < 20 && static_cast<size_t>(i) < rows.size(); ++i) {
    const cRankEntry& e = rows[i];
    // An unused row is skipped but keeps its slot, because its position comes from i and not from
    // a counter of drawn rows.
    if (!e.m_Used) continue;
    const int yi = y + 16 * (i + 1);
    Font::Printf(&font, surface, x + 16, yi, "%d", i + 1);
    {
      IconLettersOff off;
      Font::Printf(&font, surface, x + 64, yi, "%s", NameInColumn(nm::rank::Name(e)).c_str());
    }
    const int32_t v = nm::rank::Value(e);
    if (c == 2)
      Font::Printf(&font, surface, x + 144, yi, "%s", FormatRankTime(v).c_str());
    else
      Font::Printf(&font, surface, x + 16 * (w - Digits(v) + 9), yi, "%d", static_cast<int>(v));
  }
  if (SystemData.GetMenuItemCount(SceneDirector.m_nGameType) > 1) {
    const std::string hint = Label(25);
    // Text 16 pixels per character starting 8 per character left of x + 136 is centred on x + 136.
    font.DrawText(surface, x + 136 - 8 * CountChars(hint.c_str()), y + 336, hint.c_str());
  }
  // h is a 0-based row, drawn one row below the heading; -1 means no marker.
  if (h != -1) DrawRankMarker(surface, x, y + 16 * (h + 1));
}

void DrawResultsBox(DDSURFACEDATA* surface, int x, int y, const cVector<int32_t>& ranks) {
  if (!surface) return;
  uint8_t menu[5];
  MenuSwitches(SceneDirector.m_nGameType, menu);
  const cVector<int32_t>& stageFlags = Stage.m_RankFlags;
  bool shown[5];
  int count = 0, l = 1;
  for (int k = 0; k < 5; ++k) {
    const bool stageOn = static_cast<size_t>(k) < stageFlags.size() && stageFlags[k] != 0;
    // A category shows when the stage flags it and either the game was started from a file or the
    // menu switch is on.
    shown[k] = stageOn && (SceneDirector.m_Startup.m_bStartFilePlay.load() != 0 || menu[k] != 0);
    if (!shown[k]) continue;
    ++count;
    // l is the longest shown label in characters, never less than 1.
    l = std::max(l, CountChars(Label(5 + k).c_str()));
  }
  if (count == 0) return;
  int w = shown[0] ? Digits(nm::save::RankTotal(SaveData, 0)) : 1;
  if (shown[1]) w = std::max(w, Digits(nm::save::RankTotal(SaveData, 1)));
  if (shown[2]) w = std::max(w, 8);
  if (shown[3]) w = std::max(w, Digits(nm::save::RankTotal(SaveData, 3)));
  if (shown[4]) w = std::max(w, Digits(nm::save::RankTotal(SaveData, 4)));
  Font& font = Fonts[1];
  // The box fits a label column, a value column and three spare cells, with one 16-pixel row per
  // shown category.
  font.DrawBox(surface, x, y, (w + l + 3) * 16, count * 16);
  int row = y;
  for (int k = 0; k < 5; ++k) {
    if (!shown[k]) continue;
    Font::Printf(&font, surface, x + 16, row, "%s", Label(5 + k).c_str());
    const int32_t v = nm::save::RankTotal(SaveData, k);
    if (k == 2)
      Font::Printf(&font, surface, x + 16 * l + 32, row, "%s", FormatRankTime(v).c_str());
    else
      Font::Printf(&font, surface, x + 16 * l + 32, row, "%d", static_cast<int>(v));
    row += 16;
  }
  int m = y;
  // One marker per entry that is not -1, stacked down from the top row in order. An entry's value
  // only decides whether a marker is drawn.
  for (int32_t r : ranks) {
    if (r == -1) continue;
    DrawRankMarker(surface, x, m);
    m += 16;
  }
}
