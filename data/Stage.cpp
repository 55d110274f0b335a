/*
 * Holds the program-wide stages and reads, writes, upgrades and validates a stage record. A read
 * resets to defaults, takes the version-gated scalar fields, then rank flags, the five removal
 * areas, the palette and placed lists, background layers, variable names and an optional trailer.
 * The lists are read under a context pointed at this stage, and older files are upgraded before
 * Validate clamps the result. Writing validates first and keeps the same order; WriteReplay takes
 * the scalar part and tail from a second stage. A lazily walked index of drawn layers and a packed
 * name list round out the stage's helpers.
 */
#include "data/Stage.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/CheckedCaches.h"
#include "base/Thread.h"
#include "data/CommonPalette.h"

cStage Stage;
cStage StageCopy;

// Reads without a stage of their own in the context resolve against the program-wide Stage.
const cStage& StageOf(const cReadContext& context) { return context.stage ? *context.stage : Stage; }

// The counts come in the order blocks, charas, items.
cReadContext::PaletteCounts PaletteCountsOf(const cStage& stage) {
  return {static_cast<int>(stage.m_PaletteBlocks.size()), static_cast<int>(stage.m_PaletteCharas.size()),
          static_cast<int>(stage.m_PaletteItems.size())};
}

// --- removal areas, background layers ---

void cRemoveArea::RegisterFields(uint32_t v) {
  // The field list is rebuilt on each call, and the Add calls' order is the order the file stores
  // them in for version v.
  ResetFields();
  AddInt(&m_LeftOn, 1, "m_LeftOn");
  // Files before 125 store only the left switch; the right, top and bottom switches are not read
  // from them.
  if (v >= 125) {
    AddInt(&m_RightOn, 1, "m_RightOn");
    AddInt(&m_TopOn, 1, "m_TopOn");
    AddInt(&m_BottomOn, 1, "m_BottomOn");
  }
  AddInt(&m_LeftDist, 1, "m_LeftDist");
  AddInt(&m_RightDist, 1, "m_RightDist");
  AddInt(&m_TopDist, 1, "m_TopDist");
  AddInt(&m_BottomDist, 1, "m_BottomDist");
}

void cRemoveArea::Set(int32_t left, int32_t right, int32_t top, int32_t bottom, int32_t leftDist, int32_t rightDist,
                      int32_t topDist, int32_t bottomDist) {
  m_LeftOn = left;
  m_RightOn = right;
  m_TopOn = top;
  m_BottomOn = bottom;
  m_LeftDist = leftDist;
  m_RightDist = rightDist;
  m_TopDist = topDist;
  m_BottomDist = bottomDist;
}

// Version 60 reads Fill, FillColour, Front, two dropped ints and File. Version 61 reads Fill,
// FillColour, Front, the rates and auto scrolls, two dropped ints and File. From 62 on, Show and
// the offsets replace the dropped ints. m_Dropped only soaks up the unused values.
void cBackLayer::RegisterFields(uint32_t v) {
  ResetFields();
  if (v >= 62) AddInt(&m_Show, 1, "m_Show");
  AddInt(&m_Fill, 1, "m_Fill");
  AddInt(&m_FillColour, 1, "m_FillColour");
  AddInt(&m_Front, 1, "m_Front");
  if (v >= 61) {
    AddQuad(&m_RateX, 1, "m_RateX");
    AddQuad(&m_RateY, 1, "m_RateY");
    AddInt(&m_AutoX, 1, "m_AutoX");
    AddInt(&m_AutoY, 1, "m_AutoY");
  } else {
    AddInt(&m_Dropped[0], 1, "m_Dropped[0]");
    AddInt(&m_Dropped[1], 1, "m_Dropped[1]");
  }
  if (v >= 62) {
    AddQuad(&m_OffsetX, 1, "m_OffsetX");
    AddQuad(&m_OffsetY, 1, "m_OffsetY");
  } else if (v == 61) {
    AddInt(&m_Dropped[0], 1, "m_Dropped[0]");
    AddInt(&m_Dropped[1], 1, "m_Dropped[1]");
  }
  AddString(&m_File, "m_File");
}

// A new layer is shown, filled with colour 16 and scrolls at a rate of 0.1 on both axes.
void cBackLayer::SetDefaults() {
  Clear();
  m_Show = 1;
  m_FillColour = 16;
  m_RateX = 0.1;
  m_RateY = 0.1;
}

// The list ends with exactly n copies of one defaulted layer, whatever it held before.
void ResetDefList(cVector<cBackLayer>& list, size_t n) {
  cBackLayer layer;
  layer.SetDefaults();
  list.clear();
  list.assign(n, layer);
}

// --- the stage ---

cStage::cStage() { SetDefaults(); }

// The Add calls give the file order, and each gated field is read only from files of that version
// or later.
void cStage::RegisterFields(uint32_t v) {
  ResetFields();
  AddString(&m_Name, "m_Name");
  AddInt(&m_Width, 1, "m_Width");
  AddInt(&m_EditorValue1, 1, "m_EditorValue1");
  AddInt(&m_EditorValue2, 1, "m_EditorValue2");
  AddInt(&m_Height, 1, "m_Height");
  AddInt(&m_LimitLeft, 1, "m_LimitLeft");
  AddInt(&m_LimitRight, 1, "m_LimitRight");
  AddInt(&m_LimitTop, 1, "m_LimitTop");
  AddInt(&m_LimitBottom, 1, "m_LimitBottom");
  AddInt(&m_LimitLeftCol, 1, "m_LimitLeftCol");
  AddInt(&m_LimitRightCol, 1, "m_LimitRightCol");
  AddInt(&m_LimitTopRow, 1, "m_LimitTopRow");
  AddInt(&m_LimitBottomRow, 1, "m_LimitBottomRow");
  AddInt(&m_FrameRate, 1, "m_FrameRate");
  AddInt(&m_TimeLimitOn, 1, "m_TimeLimitOn");
  AddInt(&m_TimeLimit, 1, "m_TimeLimit");
  AddInt(&m_TimeWarning, 1, "m_TimeWarning");
  AddInt(&m_AutoScrollX, 1, "m_AutoScrollX");
  AddInt(&m_AutoScrollY, 1, "m_AutoScrollY");
  AddInt(&m_AutoSpeedX, 1, "m_AutoSpeedX");
  AddInt(&m_AutoSpeedY, 1, "m_AutoSpeedY");
  AddQuad(&m_Gravity, 1, "m_Gravity");
  AddInt(&m_HitLevel, 1, "m_HitLevel");
  AddInt(&m_ObjectHitLevel, 1, "m_ObjectHitLevel");
  AddInt(&m_Bgm, 1, "m_Bgm");
  if (v >= 166) AddInt(&m_BgmLoop, 1, "m_BgmLoop");
  if (v >= 199) AddInt(&m_BgmKeep, 1, "m_BgmKeep");
  AddInt(&m_DrawLayers, 1, "m_DrawLayers");
  AddInt(&m_TakeStatus, 1, "m_TakeStatus");
  AddInt(&m_GiveStatus, 1, "m_GiveStatus");
  if (v >= 183) AddInt(&m_ShowStatusWindow, 1, "m_ShowStatusWindow");
  if (v >= 184) AddInt(&m_AutoEnd, 1, "m_AutoEnd");
  AddInt(&m_ShowStageNumber, 1, "m_ShowStageNumber");
  if (v >= 225) AddInt(&m_ShowStartCaption, 1, "m_ShowStartCaption");
  AddInt(&m_ShowClearCaption, 1, "m_ShowClearCaption");
  AddInt(&m_ShowGameOverCaption, 1, "m_ShowGameOverCaption");

  // Files from 155 to 199 have the flying hit boxes and hit alignments but no size boxes, so the
  // two flags gate separate fields interleaved in one sequence.
  const bool sizes = v >= 200;  // size boxes and their alignments
  const bool fly = v >= 155;    // flying hit boxes and hit-box alignments
  if (sizes) {
    AddInt(&m_HeroSizeW, 1, "m_HeroSizeW");
    AddInt(&m_HeroSizeH, 1, "m_HeroSizeH");
    AddInt(&m_HeroFlySizeW, 1, "m_HeroFlySizeW");
    AddInt(&m_HeroFlySizeH, 1, "m_HeroFlySizeH");
  }
  AddInt(&m_HeroHitW, 1, "m_HeroHitW");
  AddInt(&m_HeroHitH, 1, "m_HeroHitH");
  if (fly) {
    AddInt(&m_HeroFlyHitW, 1, "m_HeroFlyHitW");
    AddInt(&m_HeroFlyHitH, 1, "m_HeroFlyHitH");
  }
  AddInt(&m_HeroShotHitW, 1, "m_HeroShotHitW");
  AddInt(&m_HeroShotHitH, 1, "m_HeroShotHitH");
  AddInt(&m_HeroBox4W, 1, "m_HeroBox4W");
  AddInt(&m_HeroBox4H, 1, "m_HeroBox4H");
  if (sizes) {
    AddInt(&m_HeroSizeAlign, 1, "m_HeroSizeAlign");
    AddInt(&m_HeroFlySizeAlign, 1, "m_HeroFlySizeAlign");
  }
  if (fly) {
    AddInt(&m_HeroHitAlign, 1, "m_HeroHitAlign");
    AddInt(&m_HeroFlyHitAlign, 1, "m_HeroFlyHitAlign");
  }
  if (sizes) AddInt(&m_SizeBoxView, 1, "m_SizeBoxView");
  AddInt(&m_HitBoxView, 1, "m_HitBoxView");
  AddInt(&m_ShotHitBoxView, 1, "m_ShotHitBoxView");
  AddInt(&m_Box4View, 1, "m_Box4View");
  if (sizes) AddInt(&m_SizeBoxColour, 1, "m_SizeBoxColour");
  AddInt(&m_HitBoxColour, 1, "m_HitBoxColour");
  AddInt(&m_ShotHitBoxColour, 1, "m_ShotHitBoxColour");
  AddInt(&m_Box4Colour, 1, "m_Box4Colour");
  if (sizes) {
    AddInt(&m_CharaSizeW, 1, "m_CharaSizeW");
    AddInt(&m_CharaSizeH, 1, "m_CharaSizeH");
    AddInt(&m_CharaFlySizeW, 1, "m_CharaFlySizeW");
    AddInt(&m_CharaFlySizeH, 1, "m_CharaFlySizeH");
  }
  AddInt(&m_CharaHitW, 1, "m_CharaHitW");
  AddInt(&m_CharaHitH, 1, "m_CharaHitH");
  if (fly) {
    AddInt(&m_CharaFlyHitW, 1, "m_CharaFlyHitW");
    AddInt(&m_CharaFlyHitH, 1, "m_CharaFlyHitH");
  }
  AddInt(&m_CharaShotHitW, 1, "m_CharaShotHitW");
  AddInt(&m_CharaShotHitH, 1, "m_CharaShotHitH");
  if (sizes) {
    AddInt(&m_CharaSizeAlign, 1, "m_CharaSizeAlign");
    AddInt(&m_CharaFlySizeAlign, 1, "m_CharaFlySizeAlign");
  }
  if (fly) {
    AddInt(&m_CharaHitAlign, 1, "m_CharaHitAlign");
    AddInt(&m_CharaFlyHitAlign, 1, "m_CharaFlyHitAlign");
  }
  AddInt(&m_ItemHitW, 1, "m_ItemHitW");
  AddInt(&m_ItemHitH, 1, "m_ItemHitH");
  AddInt(&m_ShotHitW, 1, "m_ShotHitW");
  AddInt(&m_ShotHitH, 1, "m_ShotHitH");
  AddInt(&m_ShotSpareW, 1, "m_ShotSpareW");
  AddInt(&m_ShotSpareH, 1, "m_ShotSpareH");
  AddInt(&m_Shot2HitW, 1, "m_Shot2HitW");
  AddInt(&m_Shot2HitH, 1, "m_Shot2HitH");
  AddInt(&m_Shot2SpareW, 1, "m_Shot2SpareW");
  AddInt(&m_Shot2SpareH, 1, "m_Shot2SpareH");
  AddInt(&m_SpareFlag, 1, "m_SpareFlag");
  AddInt(&m_ScrollExtraX, 1, "m_ScrollExtraX");
  AddInt(&m_ScrollExtraY, 1, "m_ScrollExtraY");
  AddInt(&m_SubSteps, 1, "m_SubSteps");
  AddQuad(&m_SubStepsF, 1, "m_SubStepsF");
  AddQuad(&m_SubStepsSq, 1, "m_SubStepsSq");
  AddQuad(&m_SpeedCap, 1, "m_SpeedCap");
  AddQuad(&m_GravityStep, 1, "m_GravityStep");
  AddQuad(&m_StepCap, 1, "m_StepCap");
  AddInt(&m_FallStepLimit, 1, "m_FallStepLimit");
  AddInt(&m_OnScreenHitsOnly, 1, "m_OnScreenHitsOnly");
  AddInt(&m_HeroImmuneFrames, 1, "m_HeroImmuneFrames");
  AddInt(&m_HeroInvincibleFrames, 1, "m_HeroInvincibleFrames");
  AddInt(&m_CharaImmuneFrames, 1, "m_CharaImmuneFrames");
  AddInt(&m_CharaInvincibleFrames, 1, "m_CharaInvincibleFrames");
}

// Hero and chara hit boxes differ in width (16 against 12) though both are 24 high.
void cStage::SetBoxDefaults() {
  m_HeroSizeW = 16, m_HeroSizeH = 24, m_HeroFlySizeW = 16, m_HeroFlySizeH = 16;
  m_HeroHitW = 16, m_HeroHitH = 24, m_HeroFlyHitW = 16, m_HeroFlyHitH = 16;
  m_HeroShotHitW = 12, m_HeroShotHitH = 8, m_HeroBox4W = 16, m_HeroBox4H = 16;
  m_HeroSizeAlign = 1, m_HeroFlySizeAlign = 0, m_HeroHitAlign = 1, m_HeroFlyHitAlign = 0;
  m_SizeBoxView = 0, m_HitBoxView = 0, m_ShotHitBoxView = 0, m_Box4View = 0;
  m_SizeBoxColour = 0, m_HitBoxColour = 0, m_ShotHitBoxColour = 0, m_Box4Colour = 0;
  m_CharaSizeW = 16, m_CharaSizeH = 24, m_CharaFlySizeW = 16, m_CharaFlySizeH = 16;
  m_CharaHitW = 12, m_CharaHitH = 24, m_CharaFlyHitW = 12, m_CharaFlyHitH = 16;
  m_CharaShotHitW = 30, m_CharaShotHitH = 30;
  m_CharaSizeAlign = 1, m_CharaFlySizeAlign = 0, m_CharaHitAlign = 1, m_CharaFlyHitAlign = 0;
  m_ItemHitW = 28, m_ItemHitH = 28;
  m_ShotHitW = 16, m_ShotHitH = 16, m_ShotSpareW = 16, m_ShotSpareH = 16;
  m_Shot2HitW = 16, m_Shot2HitH = 16, m_Shot2SpareW = 16, m_Shot2SpareH = 16;
  m_SpareFlag = 1;
}

// The placed lists are emptied and each palette keeps one entry, the blank entry 0; Validate later
// pads each palette to two.
void cStage::SetDefaults() {
  Clear();
  m_PlacedBlocks.clear();
  m_PlacedCharas.clear();
  m_PlacedItems.clear();
  ResetDefList(m_PaletteBlocks, 1);
  ResetDefList(m_PaletteCharas, 1);
  ResetDefList(m_PaletteItems, 1);

  m_TimeLimit = 200;
  m_TimeLimitOn = 0;
  m_TimeWarning = 20;
  m_Gravity = 0.4;
  m_FrameRate = 60;
  m_HitLevel = 10;
  m_ObjectHitLevel = 0;
  m_DrawLayers = 1;
  m_OnScreenHitsOnly = 1;
  m_ShowStatusWindow = 1;
  m_AutoEnd = 0;
  m_ShowStageNumber = 0;
  m_ShowStartCaption = 1;
  m_ShowClearCaption = 1;
  m_ShowGameOverCaption = 1;
  m_HeroInvincibleFrames = 0;
  m_HeroImmuneFrames = 30;
  m_CharaInvincibleFrames = 0;
  m_CharaImmuneFrames = 30;

  // One plain cleared layer (not given the layer defaults) that fills the screen.
  ChangeBackLayers([](cVector<cBackLayer>& layers) {
    cBackLayer layer;
    layers.assign(1, layer);
    layers[0].m_Fill = 1;
  });
  m_VarNames.clear();

  // Every ranking category starts on.
  m_RankFlags.assign(kStageRankFlags, 1);
  // Areas 0 to 2 start off. Area 3 has all four sides on at distance 0, and area 4 has all sides
  // on at distance 10.
  for (int i = 0; i < 3; ++i) m_RemoveAreas[i].Set(0, 0, 0, 0, 0, 0, 0, 0);
  m_RemoveAreas[3].Set(1, 1, 1, 1, 0, 0, 0, 0);
  m_RemoveAreas[4].Set(1, 1, 1, 1, 10, 10, 10, 10);

  SetBoxDefaults();
  m_SpareFlag = 1;
}

// A copy of the outer context aimed at this stage, so nested reads and checks resolve references
// against this stage's palettes rather than the one StageOf would pick.
cReadContext cStage::OwnContext(const cReadContext& outer) const {
  cReadContext context = outer;
  context.stage = this;
  return context;
}

namespace {
// Puts a reader's context back when a nested read ends, however it ends.
class ContextScope {
 public:
  // Installs the given context and saves the outer one, which the destructor puts back on every
  // return path; the given context must outlive the scope.
  ContextScope(cRecordReader& r, cReadContext* context) : r_(r), outer_(r.Context()) { r.SetContext(context); }
  ~ContextScope() { r_.SetContext(outer_); }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  cRecordReader& r_;
  cReadContext* outer_;
};
}  // namespace

// Scalars come first, then rank flags, removal areas, palettes, placed lists, layers, names and
// trailer. Upgrades run before Validate, which works on the upgraded values.
bool cStage::Read(cRecordReader& r) {
  // Whatever an older file lacks comes from a new stage, not from the last one.
  SetDefaults();
  // On failure the stage keeps the defaults plus whatever fields were read before it.
  if (!cSerialRecord::Read(r)) return false;
  // The play engine allocates a cell per block: a map it could not hold is broken.
  if (m_Width <= 0 || m_Height <= 0 || int64_t{m_Width} * m_Height > kMaxStageCells)
    return r.Fail("stage size " + std::to_string(m_Width) + " x " + std::to_string(m_Height));

  uint32_t n = 0;
  if (!r.ReadCount(n, 4)) return false;
  // Every flag starts at 0 and is then read over in order; a short read fails the whole read.
  m_RankFlags.assign(n, 0);
  for (uint32_t i = 0; i < n; ++i)
    if (!r.ReadValue(m_RankFlags[i])) return false;

  // All five removal areas are stored back to back, with no count.
  for (cRemoveArea& area : m_RemoveAreas)
    if (!area.Read(r)) return false;

  // The scope is declared after the context it points to, so it is destroyed first and restores
  // the reader while the context still exists.
  cReadContext context = OwnContext(ContextOf(r));
  ContextScope scope(r, &context);

  // Palettes pass false as the last argument and the placed lists true, matching WriteLists, which
  // puts a zero word before each placed entry.
  if (!ReadDefList(m_PaletteBlocks, r, kMinBlockBody, false) ||
      !ReadDefList(m_PaletteCharas, r, kMinCharaBody, false) || !ReadDefList(m_PaletteItems, r, kMinItemBody, false))
    return false;
  // Entry 0 is the blank entry whatever the file stores.
  if (!m_PaletteBlocks.empty()) m_PaletteBlocks[0].SetDefaults();
  if (!m_PaletteCharas.empty()) m_PaletteCharas[0].SetDefaults();
  if (!m_PaletteItems.empty()) m_PaletteItems[0].SetDefaults();

  if (!ReadDefList(m_PlacedBlocks, r, kMinBlockBody, true) || !ReadDefList(m_PlacedCharas, r, kMinCharaBody, true) ||
      !ReadDefList(m_PlacedItems, r, kMinItemBody, true))
    return false;
  // A cancel seen during the list reads fails here, before the layers and names are read.
  if (context.Cancelled()) return r.Fail("read abandoned");

  if (!ReadBackLayers(r) || !ReadVarNames(r)) return false;
  // The trailer is skipped unread; the stage loader is the one that demands it.
  const uint32_t v = r.Version();
  // A file that ends right after the names still reads, since the four bytes are skipped only when
  // they are there.
  if (v >= 173 && r.LeftInFile() >= 4) r.Skip(4);

  // Each step fills in what files older than its version lack. For example, a version 150 stage
  // with a hero hit box 20 wide gets a flying hit box 20 wide, and all four hit alignments become
  // 0.
  if (v < 791) {
    if (v < 155) {
      m_HeroFlyHitW = m_HeroHitW;
      m_HeroFlyHitH = m_HeroHitH;
      m_CharaFlyHitW = m_CharaHitW;
      m_CharaFlyHitH = m_CharaHitH;
      m_HeroHitAlign = m_HeroFlyHitAlign = m_CharaHitAlign = m_CharaFlyHitAlign = 0;
    }
    if (v < 166) m_BgmLoop = 1;
    if (v < 181) {
      // The flags are padded with zeros, and flags 3 and 4 are forced off even when the file
      // stored them on.
      m_RankFlags.resize(kStageRankFlags, 0);
      m_RankFlags[3] = 0;
      m_RankFlags[4] = 0;
    }
    if (v < 183) m_ShowStatusWindow = 1;
    if (v < 184) m_AutoEnd = 0;
    if (v < 199) m_BgmKeep = 0;
    // These size-box values differ from SetBoxDefaults: charas get 16 x 30 size boxes, their
    // flying size alignment is 1 and the box colour is 5.
    if (v < 200) {
      m_HeroSizeW = 16, m_HeroSizeH = 24, m_HeroFlySizeW = 16, m_HeroFlySizeH = 16;
      m_HeroSizeAlign = 1, m_HeroFlySizeAlign = 0;
      m_SizeBoxView = 0, m_SizeBoxColour = 5;
      m_CharaSizeW = 16, m_CharaSizeH = 30, m_CharaFlySizeW = 16, m_CharaFlySizeH = 30;
      m_CharaSizeAlign = 1, m_CharaFlySizeAlign = 1;
    }
    // Files before 225 had no start caption, so it stays off even though a new stage turns it on.
    if (v < 225) m_ShowStartCaption = 0;
    // Older files get empty names up to kStageVarNames entries.
    if (v < 754) m_VarNames.resize(kStageVarNames);
  }
  // The engine reads a flag per ranking category.
  if (m_RankFlags.size() < kStageRankFlags) m_RankFlags.resize(kStageRankFlags, 0);

  // This validation runs with the stage's own context, so palette references are checked against
  // the lists just read.
  Validate(context);
  return r.Ok();
}

namespace {

// The drawn layers and whether any layer shows, of each side, walked afresh.
struct DrawnLayersOf {
  cVector<int32_t> drawn[2];
  bool anyShown[2] = {false, false};
};

// Side 1 holds front layers and side 0 back layers. A hidden layer counts toward neither. A shown
// layer marks its side as shown but is listed as drawn only when it fills or its index is below
// kPicturedLayers, so a shown, unfilled layer at kPicturedLayers sets anyShown without being
// drawn.
void WalkDrawnLayers(const cVector<cBackLayer>& layers, cVector<int32_t> (&drawn)[2], bool (&anyShown)[2]) {
  for (int side = 0; side < 2; ++side) {
    drawn[side].clear();
    anyShown[side] = false;
  }
  for (size_t i = 0; i < layers.size(); ++i) {
    const cBackLayer& b = layers[i];
    if (!b.m_Show) continue;
    const int side = b.m_Front ? 1 : 0;
    anyShown[side] = true;
    if (b.m_Fill || i < kPicturedLayers) drawn[side].push_back(static_cast<int32_t>(i));
  }
}

// Layers 0, 2 and 5 give "{0, 2, 5}" and an empty list gives "{}"; a size above 1 means something
// follows the brace.
std::string LayerListText(const cVector<int32_t>& layers) {
  std::string text = "{";
  for (const int32_t i : layers) text += (text.size() > 1 ? ", " : "") + std::to_string(i);
  return text + "}";
}

}  // namespace

// The index is walked on first use and on every call while BackLayersPlainOnly is set. Otherwise
// the kept index is returned, and only builds with kCheckedCaches compare it with a fresh walk of
// the layers.
void cStage::KnowDrawnLayers() const {
  if (!m_bDrawnKnown || BackLayersPlainOnly) {
    WalkDrawnLayers(m_BackLayers, m_DrawnLayers, m_bAnyShown);
    m_bDrawnKnown = true;
    return;
  }
  if constexpr (kCheckedCaches) {
    // The kept index against a fresh walk of the layers.
    DrawnLayersOf fresh;
    WalkDrawnLayers(m_BackLayers, fresh.drawn, fresh.anyShown);
    for (int side = 0; side < 2; ++side) {
      const char* name = side ? "front" : "back";
      brindle::CheckKept("drawn-layer index", m_DrawnLayers[side], fresh.drawn[side], [&] {
        return "stage \"" + m_Name + "\", " + name + " side's drawn layers: kept " +
               LayerListText(m_DrawnLayers[side]) + ", walked " + LayerListText(fresh.drawn[side]) + " (of " +
               std::to_string(m_BackLayers.size()) + " layers)";
      });
      brindle::CheckKept("drawn-layer index", m_bAnyShown[side], fresh.anyShown[side], [&] {
        return "stage \"" + m_Name + "\", " + name + " side's layer shown: kept " + std::to_string(m_bAnyShown[side]) +
               ", walked " + std::to_string(fresh.anyShown[side]);
      });
    }
  }
}

// Any non-zero front picks the front side.
const cVector<int32_t>& cStage::DrawnLayers(int front) const {
  KnowDrawnLayers();
  return m_DrawnLayers[front ? 1 : 0];
}

bool cStage::AnyLayerShown(int front) const {
  KnowDrawnLayers();
  return m_bAnyShown[front ? 1 : 0];
}

// The list is first reset to n defaulted layers and each is read over, so fields an older layer
// version lacks keep layer defaults. The result leaves the lambda through ok. After a failure the
// list keeps n layers, of which only some were read.
bool cStage::ReadBackLayers(cRecordReader& r) {
  uint32_t n = 0;
  if (!r.ReadCount(n, 8)) return false;
  bool ok = true;
  ChangeBackLayers([&](cVector<cBackLayer>& layers) {
    ResetDefList(layers, n);
    for (cBackLayer& layer : layers) {
      if (ThreadStopRequested()) {
        ok = r.Fail("read abandoned");
        return;
      }
      if (!layer.Read(r)) {
        ok = false;
        return;
      }
    }
  });
  return ok;
}

// Names are gathered in a local list and moved in only once all are read, so a failed read leaves
// m_VarNames as it was.
bool cStage::ReadVarNames(cRecordReader& r) {
  uint32_t n = 0;
  if (!r.ReadCount(n, 8)) return false;
  cNameList names;
  names.reserve(n);
  // Each name is read as the record it is stored as, one record reused.
  cVarName name;
  for (uint32_t i = 0; i < n; ++i) {
    if (ThreadStopRequested()) return r.Fail("read abandoned");
    if (!name.Read(r)) return false;
    names.push_back(name.m_Name);
  }
  m_VarNames = std::move(names);
  return true;
}

// All names are joined in m_Text, and m_Ends[i] is where name i ends. For "ab", "" and "cde" the
// text is "abcde" and the ends are {2, 2, 5}, so name 2 is the 3 characters from offset 2. i must
// be below size().
std::string_view cNameList::operator[](size_t i) const {
  const uint32_t begin = i == 0 ? 0 : m_Ends[i - 1];
  return std::string_view(m_Text).substr(begin, m_Ends[i] - begin);
}

void cNameList::clear() {
  m_Text.clear();
  m_Ends.clear();
}

void cNameList::push_back(std::string_view name) {
  m_Text.append(name);
  m_Ends.push_back(static_cast<uint32_t>(m_Text.size()));
}

// Shrinking cuts the text after name n-1; growing appends empty names that all end at the current
// text length.
void cNameList::resize(size_t n) {
  if (n < size()) {
    m_Text.resize(n == 0 ? 0 : m_Ends[n - 1]);
    m_Ends.resize(n);
  } else {
    m_Ends.resize(n, static_cast<uint32_t>(m_Text.size()));
  }
}

// Name i and every later end move by the change in length. Replacing "abc" with "x" gives grow -2,
// so each end from i on drops by 2.
void cNameList::Set(size_t i, std::string_view name) {
  const uint32_t begin = i == 0 ? 0 : m_Ends[i - 1];
  const std::string_view old = (*this)[i];
  const int64_t grow = static_cast<int64_t>(name.size()) - static_cast<int64_t>(old.size());
  m_Text.replace(begin, old.size(), name);
  for (size_t k = i; k < m_Ends.size(); ++k) m_Ends[k] = static_cast<uint32_t>(m_Ends[k] + grow);
}

// Each list is written as a count and then its entries, resolved through the stage's own context.
void cStage::WriteLists(cRecordWriter& w, const cReadContext& context) {
  auto writeList = [&](auto& list, bool placed) {
    w.WriteU32(static_cast<uint32_t>(list.size()));
    for (auto& e : list) {
      if (placed) w.WriteU32(0);
      e.Write(w, context);
    }
  };
  writeList(m_PaletteBlocks, false);
  writeList(m_PaletteCharas, false);
  writeList(m_PaletteItems, false);
  writeList(m_PlacedBlocks, true);
  writeList(m_PlacedCharas, true);
  writeList(m_PlacedItems, true);
}

// Names are turned back into cVarName records one at a time, the form ReadVarNames reads.
void cStage::WriteTail(cRecordWriter& w) {
  WriteRecordVector(w, m_BackLayers);
  w.WriteU32(static_cast<uint32_t>(m_VarNames.size()));
  cVarName name;
  for (size_t i = 0; i < m_VarNames.size(); ++i) {
    name.m_Name = m_VarNames[i];
    name.Write(w);
  }
}

namespace {
// Writes the base fields, the rank-flag count and flags, then all five removal areas, which is the
// order Read takes them in.
void WriteScalarHead(cStage& s, cRecordWriter& w) {
  s.cSerialRecord::Write(w);
  w.WriteU32(static_cast<uint32_t>(s.m_RankFlags.size()));
  for (int32_t flag : s.m_RankFlags) w.WriteI32(flag);
  for (cRemoveArea& area : s.m_RemoveAreas) area.Write(w);
}
}  // namespace

// Validating first means the written stage holds the same clamped values a read of it would give.
bool cStage::Write(cRecordWriter& w) {
  cReadContext context = OwnContext(DefaultReadContext());
  Validate(context);
  WriteScalarHead(*this, w);
  WriteLists(w, context);
  WriteTail(w);
  w.WriteU32(kStageTrailer);
  return true;
}

// Lists come from this stage, while the scalars, rank flags, removal areas, layers and names come
// from `scalars`; only this stage is validated.
bool cStage::WriteReplay(cRecordWriter& w, cStage& scalars) {
  cReadContext context = OwnContext(DefaultReadContext());
  Validate(context);
  WriteScalarHead(scalars, w);
  WriteLists(w, context);
  scalars.WriteTail(w);
  w.WriteU32(kStageTrailer);
  return true;
}

void cStage::Validate(const cReadContext& outer) {
  const cReadContext context = OwnContext(outer);
  // 20 x 15 blocks fill the screen. Maps smaller than the screen would give
  // negative limits; the view never starts left of or above the map.
  auto clampLimit = [](int32_t& limit, int64_t upper) {
    if (limit > upper) limit = static_cast<int32_t>(upper);
    if (limit < 0) limit = 0;
  };
  // With Width 30 the left column is held to 0..10 and the right to 0..29. With Width 10 the upper
  // bound is -10, so the limit is set to -10 and then raised to 0.
  clampLimit(m_LimitLeftCol, int64_t{m_Width} - 20);
  clampLimit(m_LimitRightCol, int64_t{m_Width} - 1);
  clampLimit(m_LimitTopRow, int64_t{m_Height} - 15);
  clampLimit(m_LimitBottomRow, int64_t{m_Height} - 1);

  // The derived physics values are recomputed from the current gravity, so they always match the
  // gravity just read or set.
  SetHitLevel(m_HitLevel);
  // Box sizes are held to the range of a 16-bit value: the play offsets,
  // halves and magnifies them in ints.
  for (int32_t* size :
       {&m_HeroSizeW,    &m_HeroSizeH,    &m_HeroFlySizeW,  &m_HeroFlySizeH,  &m_HeroHitW,  &m_HeroHitH,
        &m_HeroFlyHitW,  &m_HeroFlyHitH,  &m_HeroShotHitW,  &m_HeroShotHitH,  &m_HeroBox4W, &m_HeroBox4H,
        &m_CharaSizeW,   &m_CharaSizeH,   &m_CharaFlySizeW, &m_CharaFlySizeH, &m_CharaHitW, &m_CharaHitH,
        &m_CharaFlyHitW, &m_CharaFlyHitH, &m_CharaShotHitW, &m_CharaShotHitH, &m_ItemHitW,  &m_ItemHitH,
        &m_ShotHitW,     &m_ShotHitH,     &m_ShotSpareW,    &m_ShotSpareH,    &m_Shot2HitW, &m_Shot2HitH,
        &m_Shot2SpareW,  &m_Shot2SpareH})
    *size = std::clamp<int32_t>(*size, INT16_MIN, INT16_MAX);
  // The frame rate paces play and divides the frame time.
  if (m_FrameRate <= 0) m_FrameRate = 60;

  // A negative count means the BGM count is not known, and then only negative numbers are reset.
  const int bgms = context.DbCount(DbList::Bgm);
  if (m_Bgm < 0 || (bgms >= 0 && m_Bgm >= bgms)) m_Bgm = 0;

  while (m_PaletteBlocks.size() < 2) m_PaletteBlocks.emplace_back();
  while (m_PaletteCharas.size() < 2) m_PaletteCharas.emplace_back();
  while (m_PaletteItems.size() < 2) m_PaletteItems.emplace_back();

  // Blocks check their palette and item references, while charas and items run their own Validate
  // and command-reference checks, on both the palette and the placed lists.
  auto checkBlocks = [&](cVector<cBlockDef>& list) {
    for (cBlockDef& e : list) {
      e.ValidatePaletteRef(context);
      e.ValidateItemRef(context);
    }
  };
  auto checkDefs = [&](auto& list) {
    for (auto& e : list) {
      e.Validate(context);
      e.ValidateCommandRefs(context);
    }
  };
  checkBlocks(m_PaletteBlocks);
  checkDefs(m_PaletteCharas);
  checkDefs(m_PaletteItems);
  checkBlocks(m_PlacedBlocks);
  checkDefs(m_PlacedCharas);
  checkDefs(m_PlacedItems);
}

// Level 15 gives n 5, CmdStepPeriod 30, SubStepsSq 25, SpeedCap 60, FallStepLimit 40, StepCap 12
// and GravityStep gravity/25. Level 3 gives n 3, SpeedCap 18 and StepCap 6.
void cStage::SetHitLevel(int level) {
  // The editor offers 1..19; another level would divide by zero below.
  if (level < 1 || level > 19) level = 10;
  m_HitLevel = level;
  const int n = level >= 11 && level <= 19 ? level - 10 : level;
  m_SubSteps = n;
  m_SubStepsF = n;
  m_CmdStepPeriod = 6 * n;
  m_SubStepsSq = n * n;
  // Levels 11..19 hold the speed limit at 60 with fewer sub-steps.
  m_SpeedCap = level <= 10 || level >= 20 ? 6.0 * n : 60.0;
  m_FallStepLimit = 8 * n;
  m_StepCap = m_SpeedCap / n;
  m_GravityStep = m_Gravity / (n * n);
}

// The hero is the first placed chara with a non-zero m_GfxIndex and m_Control 0; -1 when there is
// none.
int cStage::FindHero() const {
  for (size_t i = 0; i < m_PlacedCharas.size(); ++i) {
    const cCharaDef& c = m_PlacedCharas[i];
    if (c.m_GfxIndex != 0 && c.m_Control == 0) return static_cast<int>(i);
  }
  return -1;
}

// Copies the fields Assign covers, then the names, removal areas and rank flags. Assigning a stage
// to itself returns before the layers, because clearing them first would leave nothing to copy. A
// stop request leaves the layers partly copied and returns false.
bool cStage::AssignScalars(cStage& source) {
  Assign(source);
  m_VarNames = source.m_VarNames;
  for (int i = 0; i < 5; ++i) m_RemoveAreas[i] = source.m_RemoveAreas[i];
  m_RankFlags = source.m_RankFlags;
  if (&source == this) return true;
  bool whole = true;
  ChangeBackLayers([&](cVector<cBackLayer>& layers) {
    layers.clear();
    layers.reserve(source.m_BackLayers.size());
    for (const cBackLayer& layer : source.m_BackLayers) {
      if (ThreadStopRequested()) {
        whole = false;
        return;
      }
      layers.push_back(layer);
    }
  });
  return whole;
}
