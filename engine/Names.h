#pragma once
// The engine's names for members of the data records.
//
// The data records keep their own member names; their byte layout is fixed
// by the field registration, not by the names. Where the engine calls a
// member by another name, reads it with a conversion, a clamp or a polarity,
// or gives it a different meaning, this header is the one place that maps
// the engine's name onto the record member:
//
//   nm::save::StageScore(SaveData) = 0;   // cSaveData::m_Score
//   if (nm::sys::ShowDefeat(SystemData))  // cSystem::m_Switch272 != 0
//
// Everywhere else the engine reads the member directly (SaveData.m_Lives).
// Renaming accessors return a reference to the member (read and write).
// Where the engine reads a different width, sign or range than the record
// stores, the accessor returns the engine's value, and a Set... function
// writes it where the engine writes it.
// Values read from files and then used as an index are clamped here.
#include <algorithm>
#include <cstdint>

#include "data/BlockDef.h"
#include "data/CharaDef.h"
#include "data/Cmd.h"
#include "data/CommonPalette.h"
#include "data/Cond.h"
#include "data/Database.h"
#include "data/EdMove.h"
#include "data/EdShot.h"
#include "data/Effect.h"
#include "data/Flow.h"
#include "data/FlowCmd.h"
#include "data/ItemDef.h"
#include "data/Option.h"
#include "data/Ranking.h"
#include "data/Replay.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "data/System.h"
#include "data/WorldMap.h"

// One engine name for one member: a reference for both constness.
#define BRINDLE_NAME(fn, Rec, member)          \
  inline auto& fn(Rec& r) { return r.member; } \
  inline const auto& fn(const Rec& r) { return r.member; }

namespace nm {

// A switch read as "on" when the member is non-zero.
template <class T>
inline bool On(T v) {
  return v != 0;
}

// ---------------------------------------------------------------- save data
namespace save {
BRINDLE_NAME(CommonVars, cSaveData, m_Vars)  // C<n>, 1001 entries
// The lives a try starts with: the scenes that start a game set it, and
// ResetTotals gives the lives this setting back.
BRINDLE_NAME(LivesSetting, cSaveData, m_StartLives)
BRINDLE_NAME(StageScore, cSaveData, m_Score)
// The total score of the status window, ResetTotals, AddStageTotals, the
// stage record's value and the challenge best compare.
BRINDLE_NAME(TotalScore, cSaveData, m_Result0)
// The total score of the world map, the map menu and the challenge list
// (RecalcTotal): the sum of the best challenge totals.
BRINDLE_NAME(MapTotalScore, cSaveData, m_RecordTotal)
// The five ranking totals: 0 score, 1 time left, 2 clear time, 3 HP, 4 SP.
inline int32_t& RankTotal(cSaveData& s, int category) {
  switch (std::clamp(category, 0, 4)) {
    case 0: return s.m_Result0;
    case 1: return s.m_Result1;
    case 2: return s.m_Result2;
    case 3: return s.m_Result3;
    default: return s.m_Result4;
  }
}
inline int32_t RankTotal(const cSaveData& s, int category) { return RankTotal(const_cast<cSaveData&>(s), category); }
// The stage base name (ranking, next part, replay name): never the tagged key.
BRINDLE_NAME(StageBaseName, cSaveData, m_StageFile)
// The current stage's tagged key: the key of GetStageBest and UpdateStageRecord.
BRINDLE_NAME(StageKey, cSaveData, m_StageBase)
BRINDLE_NAME(StartVarFlag, cSaveData, m_TagOn)
BRINDLE_NAME(StartVarNumber, cSaveData, m_TagNo)
BRINDLE_NAME(StartVarValue, cSaveData, m_TagSub)
BRINDLE_NAME(StageIndex, cSaveData, m_AppValueA)
BRINDLE_NAME(Part, cSaveData, m_AppValueB)
BRINDLE_NAME(NextPartChain, cSaveData, m_AppValueC)  // non-zero = chain
BRINDLE_NAME(BackToMap, cSaveData, m_AppValueD)      // non-zero = the stage was left
// Story stage n is cleared when switch n is on.
inline bool StoryStageCleared(const cSaveData& s, int stageIndex) {
  return stageIndex >= 0 && static_cast<size_t>(stageIndex) < s.m_Switches.size() &&
         s.m_Switches[static_cast<size_t>(stageIndex)] != 0;
}
BRINDLE_NAME(ChallengeOpenCount, cSaveData, m_ChallengeLevel)
BRINDLE_NAME(PrevCellX, cSaveData, m_CursorCol)
BRINDLE_NAME(PrevCellY, cSaveData, m_CursorRow)
// Map facing 0 down, 1 up, 2 left, 3 right (clamped).
inline int MapFacing(const cSaveData& s) { return std::clamp<int>(s.m_AppValueG, 0, 3); }
inline void SetMapFacing(cSaveData& s, int facing) { s.m_AppValueG = std::clamp(facing, 0, 3); }
// Whether the current node was started from the map (1) or not (0).
BRINDLE_NAME(CurrentNodeFlag, cSaveData, m_MapNode)
BRINDLE_NAME(CycleCounter, cSaveData, m_PlayCount)
BRINDLE_NAME(LastStorySlot, cSaveData, m_StorySlot)   // -1 = none
BRINDLE_NAME(RankingDisplay, cSaveData, m_AppValueF)  // non-zero = shown
// Ranking category 0..4 (clamped before any indexing).
inline int RankingCategory(const cSaveData& s) { return std::clamp<int>(s.m_MenuCursor, 0, 4); }
inline void SetRankingCategory(cSaveData& s, int category) { s.m_MenuCursor = std::clamp(category, 0, 4); }
BRINDLE_NAME(CurrentMusic, cSaveData, m_AppValueH)
BRINDLE_NAME(MusicExtra, cSaveData, m_AppValueE)  // the loop flag handed to the music
BRINDLE_NAME(StartOverride, cSaveData, m_RestartOn)
BRINDLE_NAME(StartX, cSaveData, m_RestartCol)
BRINDLE_NAME(StartY, cSaveData, m_RestartRow)
BRINDLE_NAME(StartFacing, cSaveData, m_AppValueI)
// The start facing: left, right, or as the hero faced at the clear.
enum : int { kStartFacingLeft = 0, kStartFacingRight = 1, kStartFacingAsAtClear = 2 };
}  // namespace save

// -------------------------------------------------------------- system data
namespace sys {
// The pause items have no member: labels 19..22.
constexpr int kPauseLabelFirst = 19;
BRINDLE_NAME(RankingMenus, cSystem, m_Results)
BRINDLE_NAME(ColourCycling, cSystem, m_PaletteCycling)
BRINDLE_NAME(PictureMenu, cSystem, m_TitlePictureMenu)
BRINDLE_NAME(ShowLives, cSystem, m_MapShowsLives)
BRINDLE_NAME(NodeBest, cSystem, m_MapShowsScore)
BRINDLE_NAME(MapMenuTotal, cSystem, m_MapMenuShowsTotal)
BRINDLE_NAME(ChallengeBest, cSystem, m_ChallengeShowsBest)
BRINDLE_NAME(ChallengeTotal, cSystem, m_ChallengeShowsTotal)
BRINDLE_NAME(ReplayRecording, cSystem, m_Replay)
BRINDLE_NAME(ContinueInStory, cSystem, m_ContinueAfterMiss)
BRINDLE_NAME(PauseLeaveStory, cSystem, m_PauseMapStory)
BRINDLE_NAME(RetryChallenge, cSystem, m_PauseRetryChallenge)

// Play switches: true selects the rule named.
inline bool ShowDefeat(const cSystem& s) { return On(s.m_Switch272); }
inline bool StartFlowsOfInactive(const cSystem& s) { return On(s.m_Switch697); }
inline bool KeepAnchors(const cSystem& s) { return On(s.m_Switch768); }
inline bool StrictSummonProtection(const cSystem& s) { return On(s.m_Switch637); }
inline bool LandWhileRising(const cSystem& s) { return On(s.m_Switch677); }
// The span switch: the plain inset form is used when it is on.
inline bool DistanceSpanSwitch(const cSystem& s) { return On(s.m_Switch733); }
// On: the subject's screen box is not refreshed by the distance condition.
inline bool DistanceNoRefresh(const cSystem& s) { return On(s.m_Switch782); }
inline bool ScrollRelativeMove(const cSystem& s) { return On(s.m_Switch214); }
inline bool FootScaling(const cSystem& s) { return On(s.m_Switch261); }
inline bool OldJump(const cSystem& s) { return On(s.m_Switch749); }
inline bool InvincibleHighlight(const cSystem& s) { return On(s.m_Switch287); }
inline bool BodyHitEventOrder(const cSystem& s) { return On(s.m_Switch763a); }
inline bool HarmlessShots(const cSystem& s) { return On(s.m_Switch763b); }
inline bool NoTriggerLatch(const cSystem& s) { return On(s.m_Switch525); }
inline bool EarlyTriggerLatch(const cSystem& s) { return On(s.m_Switch744); }
inline bool KeySequenceOverlap(const cSystem& s) { return On(s.m_Switch669); }
inline bool NegativeTime(const cSystem& s) { return On(s.m_Switch695); }
inline bool CeilingImpact(const cSystem& s) { return On(s.m_Switch781); }
// Switches the reader sets for files older than the rule they name.
// The warp command moves diagonally only for a flying character.
inline bool WarpDiagonalOnlyWhenFlying(const cSystem& s) { return On(s.m_Switch721); }
// The charge move turns its aimed velocity by an angle measured from the
// vertical axis (atan2(vx, vy) + 90) instead of from the horizontal one.
inline bool ChargeAngleFromVertical(const cSystem& s) { return On(s.m_Switch728); }
// The straight move keeps velocity on the axes its parameters lock.
inline bool StraightMoveIgnoresAxisLocks(const cSystem& s) { return On(s.m_Switch773); }
// The straight move's reverse-on-turn applies in every move mode, not only mode 0.
inline bool ReverseOnTurnInEveryMode(const cSystem& s) { return On(s.m_Switch783); }

// Ranking menus.
BRINDLE_NAME(MenuOn, cMenuSetting, m_On)
BRINDLE_NAME(MenuCategories, cMenuSetting, m_Categories)
}  // namespace sys

// -------------------------------------------------------------------- stage
namespace stage {
BRINDLE_NAME(MapW, cStage, m_Width)
BRINDLE_NAME(MapH, cStage, m_Height)
BRINDLE_NAME(ExtentValueX, cStage, m_ScrollExtraX)  // world extent = value + 640
BRINDLE_NAME(ExtentValueY, cStage, m_ScrollExtraY)
BRINDLE_NAME(LimitLeftOn, cStage, m_LimitLeft)
BRINDLE_NAME(LimitRightOn, cStage, m_LimitRight)
BRINDLE_NAME(LimitTopOn, cStage, m_LimitTop)
BRINDLE_NAME(LimitBottomOn, cStage, m_LimitBottom)
BRINDLE_NAME(ShotHitChecks, cStage, m_ObjectHitLevel)  // 0 = every sub-step
BRINDLE_NAME(BgmExtra, cStage, m_BgmLoop)
BRINDLE_NAME(StatusWindow, cStage, m_ShowStatusWindow)
BRINDLE_NAME(ShowSecondStart, cStage, m_ShowStartCaption)
BRINDLE_NAME(ShowClear, cStage, m_ShowClearCaption)
BRINDLE_NAME(ShowGameOver, cStage, m_ShowGameOverCaption)
// Sizes (the system data's sizes live in the stage).
BRINDLE_NAME(CharaW, cStage, m_CharaSizeW)
BRINDLE_NAME(CharaH, cStage, m_CharaSizeH)
BRINDLE_NAME(CharaFlyW, cStage, m_CharaFlySizeW)
BRINDLE_NAME(CharaFlyH, cStage, m_CharaFlySizeH)
BRINDLE_NAME(CharaAlign, cStage, m_CharaSizeAlign)  // 1 = bottom
BRINDLE_NAME(CharaFlyAlign, cStage, m_CharaFlySizeAlign)
BRINDLE_NAME(CharaShotBoxW, cStage, m_CharaShotHitW)  // キャラ対ショット
BRINDLE_NAME(CharaShotBoxH, cStage, m_CharaShotHitH)
// m_ShotHitW/H is both the box of a character of hit-box kind 2 against
// shots and (HeroShotHitW/H below) the hit size of the hero's shots.
BRINDLE_NAME(ShotCharaBoxW, cStage, m_ShotHitW)  // ショット対キャラ (hit-box kind 2)
BRINDLE_NAME(ShotCharaBoxH, cStage, m_ShotHitH)
BRINDLE_NAME(HeroW, cStage, m_HeroSizeW)
BRINDLE_NAME(HeroH, cStage, m_HeroSizeH)
BRINDLE_NAME(HeroFlyW, cStage, m_HeroFlySizeW)
BRINDLE_NAME(HeroFlyH, cStage, m_HeroFlySizeH)
BRINDLE_NAME(HeroAlign, cStage, m_HeroSizeAlign)
BRINDLE_NAME(HeroFlyAlign, cStage, m_HeroFlySizeAlign)
BRINDLE_NAME(HeroShotBoxW, cStage, m_HeroShotHitW)
BRINDLE_NAME(HeroShotBoxH, cStage, m_HeroShotHitH)
BRINDLE_NAME(HeroItemBoxW, cStage, m_HeroBox4W)
BRINDLE_NAME(HeroItemBoxH, cStage, m_HeroBox4H)
BRINDLE_NAME(HeroShotHitW, cStage, m_ShotHitW)  // shot hit size of the hero's shots
BRINDLE_NAME(HeroShotHitH, cStage, m_ShotHitH)
BRINDLE_NAME(CharaShotHitW, cStage, m_Shot2HitW)  // of the characters' shots
BRINDLE_NAME(CharaShotHitH, cStage, m_Shot2HitH)
// Hero hit-box display: mode (0 none, 1 filled, 2 frame) and colour k (palette 208 + 4k).
BRINDLE_NAME(ObjectBoxView, cStage, m_SizeBoxView)
BRINDLE_NAME(ObjectBoxColour, cStage, m_SizeBoxColour)
BRINDLE_NAME(CharaBoxView, cStage, m_HitBoxView)
BRINDLE_NAME(CharaBoxColour, cStage, m_HitBoxColour)
BRINDLE_NAME(ItemBoxView, cStage, m_Box4View)
BRINDLE_NAME(ItemBoxColour, cStage, m_Box4Colour)
BRINDLE_NAME(ShotBoxView, cStage, m_ShotHitBoxView)
BRINDLE_NAME(ShotBoxColour, cStage, m_ShotHitBoxColour)
}  // namespace stage

// --------------------------------------------------------- removal area, backgrounds
namespace area {
// The stage's removal areas, by what each removes.
enum : int { kCharas = 0, kBlockCharas = 1, kItems = 2, kHeroShots = 3, kOtherShots = 4 };
inline bool AnyEdgeOn(const cRemoveArea& a) { return a.m_LeftOn || a.m_RightOn || a.m_TopOn || a.m_BottomOn; }
}  // namespace area

namespace layer {
BRINDLE_NAME(InUse, cBackLayer, m_Show)
BRINDLE_NAME(FillOnly, cBackLayer, m_Fill)
BRINDLE_NAME(Image, cBackLayer, m_File)
}  // namespace layer

// ----------------------------------------------------- character definition
namespace chara {
BRINDLE_NAME(ExtraCopies, cCharaDef, m_CopyCount)  // copies made = value + 1; none below 0
BRINDLE_NAME(Kind, cCharaDef, m_Control)           // 0 hero, 1 stage character
BRINDLE_NAME(InputIndex, cCharaDef, m_PlayerNo)    // a hero's input index; the object's m_nFaction
BRINDLE_NAME(BlockSide, cCharaDef, m_Faction)      // the object's m_nBlockSide; indexes the faction lists
BRINDLE_NAME(SearchFaction, cCharaDef, m_CharaId)
BRINDLE_NAME(Chip, cCharaDef, m_GfxIndex)
BRINDLE_NAME(ChipKind, cCharaDef, m_GfxKind)
BRINDLE_NAME(GraphicBase, cCharaDef, m_GfxPattern)
BRINDLE_NAME(OverlayOn, cCharaDef, m_EmblemSwitch)  // 1 = draw
BRINDLE_NAME(OverlayChip, cCharaDef, m_Emblem)
BRINDLE_NAME(SightHbl, cCharaDef, m_ViewRange)
BRINDLE_NAME(SightMode, cCharaDef, m_ViewShape)
BRINDLE_NAME(DefeatScore, cCharaDef, m_Score)
BRINDLE_NAME(BaseAnimSet, cCharaDef, m_AnimeSet)
// Invincibility: off, hit by shots without damage, passed through by shots.
enum : int { kInvincibleOff = 0, kInvincibleShotsHit = 1, kInvincibleShotsPass = 2 };
inline uint8_t HighlightIndex(const cCharaDef& d) { return static_cast<uint8_t>(d.m_DrawSwitch); }
// The magnification: never below 1, however it is stored or written.
inline int Magnification(const cCharaDef& d) { return d.m_Size < 1 ? 1 : d.m_Size; }
inline void SetMagnification(cCharaDef& d, int m) { d.m_Size = static_cast<int8_t>(std::clamp(m, 1, 127)); }
BRINDLE_NAME(AppearEffect, cCharaDef, m_CharaEffect)
BRINDLE_NAME(AppearEffectMode, cCharaDef, m_CharaEffectArg1)
BRINDLE_NAME(AppearEffectRepeat, cCharaDef, m_CharaEffectArg2)
BRINDLE_NAME(DeathEffect, cCharaDef, m_CharaEffect2)
BRINDLE_NAME(DeathEffectMode, cCharaDef, m_CharaEffect2Arg)
BRINDLE_NAME(BodyHitEffect, cCharaDef, m_EffectNo)
BRINDLE_NAME(HitBoxKind, cCharaDef, m_HitBox)
inline bool OnceTrue(const cCharaDef& d) { return On(d.m_ActiveMode); }
}  // namespace chara

// --------------------------------------------------------- block definition
namespace block {
BRINDLE_NAME(ChipKind, cBlockDef, m_GfxKind)
BRINDLE_NAME(Chip, cBlockDef, m_GfxIndex)
BRINDLE_NAME(ChipSub, cBlockDef, m_GfxPattern)
BRINDLE_NAME(HitKind, cBlockDef, m_Hit)  // 0 none, 1 solid, 2 deadly for the hero
// The exception side as a signed byte: -1 (stored 255) = none.
inline int8_t ExceptionSide(const cBlockDef& b) { return static_cast<int8_t>(b.m_HitException); }
BRINDLE_NAME(Protection, cBlockDef, m_Fixed)
BRINDLE_NAME(FootAction, cBlockDef, m_Effect)
BRINDLE_NAME(FootActionParam, cBlockDef, m_EffectValue)
}  // namespace block

// ---------------------------------------------------------- item definition
namespace item {
BRINDLE_NAME(OffsetX, cItemDef, m_ItemValue1)
BRINDLE_NAME(OffsetY, cItemDef, m_ItemValue2)
BRINDLE_NAME(ChipKind, cItemDef, m_GfxKind)
BRINDLE_NAME(Chip, cItemDef, m_GfxIndex)
BRINDLE_NAME(ChipSub, cItemDef, m_GfxPattern)
BRINDLE_NAME(TakeMode, cItemDef, m_PickUp)         // 0 removed, 1 again on each touch, 2 never
BRINDLE_NAME(ShowMessage, cItemDef, m_ShowOnTake)  // a message window with the item's icon
inline int DrawLayer(const cItemDef& d) { return std::clamp<int>(d.m_ItemByte, 0, 7); }
}  // namespace item

// --------------------------------------------------------------------- flow
namespace flow {
// The attack number compared with an event argument (unsigned byte).
inline uint8_t AttackNumber(const cFlow& f) { return static_cast<uint8_t>(f.m_ExclusiveId); }
inline uint8_t Trigger(const cFlow& f) { return static_cast<uint8_t>(f.m_Trigger); }
}  // namespace flow

namespace key {
BRINDLE_NAME(Relative, cKeyCond, m_MirrorKeys)
}  // namespace key

// ------------------------------------------------------------- flow command
namespace cmd {
BRINDLE_NAME(Kind, cFlowCmd, m_CmdKind)
BRINDLE_NAME(TimeBase, cFlowCmd, m_Time)    // units of 6 frames
BRINDLE_NAME(NoWait, cFlowCmd, m_WithNext)  // value 1
BRINDLE_NAME(LeadInAnim, cFlowCmd, m_Anime)
BRINDLE_NAME(Sound, cFlowCmd, m_CmdSound)
BRINDLE_NAME(SoundOnScreenOnly, cFlowCmd, m_CmdOption)  // non-zero = only when on screen
}  // namespace cmd

// --------------------------------------------------------------- conditions
namespace cond {
// A condition's fields mean different things by its kind. Kinds 1..4 (the
// variable and status comparisons) read the members by their own names. For
// kinds 5..7 m_Target is the subject and m_Status the type; for a state
// condition (kind 5) m_Index is the value compared; for a distance condition
// (kind 7) m_Value is the distance, m_RightIndex extra pixels, m_Shape the
// direction, and the left and right sources and scopes say how the range is
// shown.
BRINDLE_NAME(Subject, cCond, m_Target)
BRINDLE_NAME(Type, cCond, m_Status)
BRINDLE_NAME(StateValue, cCond, m_Index)  // kind 5: signed 16-bit
BRINDLE_NAME(Distance, cCond, m_Value)    // kind 7: half-blocks
BRINDLE_NAME(ExtraPixels, cCond, m_RightIndex)
BRINDLE_NAME(DirectionMode, cCond, m_Shape)
// Kind 7 display.
BRINDLE_NAME(ShowMode, cCond, m_LeftSource)  // 0 off, 1 always, 2 editor only
BRINDLE_NAME(ColourIndex, cCond, m_LeftScope)
BRINDLE_NAME(ShowForInactive, cCond, m_RightSource)
BRINDLE_NAME(ShowWhileInvisible, cCond, m_RightTarget)
}  // namespace cond

// ---------------------------------------------------------- move parameters
namespace move {
BRINDLE_NAME(Mode, cEdMove, m_MoveBy)
BRINDLE_NAME(PosMode, cEdMove, m_CoordSystem)
BRINDLE_NAME(Arrive, cEdMove, m_EndAtTarget)
BRINDLE_NAME(NoVX, cEdMove, m_LockX)
BRINDLE_NAME(NoVY, cEdMove, m_LockY)
BRINDLE_NAME(ReverseOnTurn, cEdMove, m_TurnWithChara)
BRINDLE_NAME(StopOnArrival, cEdMove, m_NoOvershoot)
BRINDLE_NAME(TimeMode, cEdMove, m_SpeedMode)
BRINDLE_NAME(Slow, cEdMove, m_Extra)
BRINDLE_NAME(SlowStep, cEdMove, m_ExtraStep)
BRINDLE_NAME(MaxSpeed, cEdMove, m_InertiaLimit)
BRINDLE_NAME(TurnBrake, cEdMove, m_InertiaRate)
// Same sense: non-zero = the command's own animation plays and the move
// neither sets the moved flag nor switches to the walk or fly animation.
BRINDLE_NAME(NoMoveAnim, cEdMove, m_PlayAnime)
}  // namespace move

// ---------------------------------------------------------- shot parameters
// Every 8-bit field is read as a signed byte.
namespace shot {
inline int8_t S8(int8_t v) { return v; }
inline int8_t S8(uint8_t v) { return static_cast<int8_t>(v); }
// The formations: straight A, straight B, spread, lightning, explosion, surround.
enum : int {
  kFormationStraightA = 0,
  kFormationStraightB = 1,
  kFormationSpread = 2,
  kFormationLightning = 3,
  kFormationExplosion = 4,
  kFormationSurround = 5,
};
inline auto& Form(cEdShot& s, int i) { return s.m_FormationParam[std::clamp(i, 0, 2)]; }
inline auto Form(const cEdShot& s, int i) { return s.m_FormationParam[std::clamp(i, 0, 2)]; }
BRINDLE_NAME(FormTarget, cEdShot, m_FormationCentre)
// The formation's centre: the firer's aim slot, the hero, the firer.
enum : int { kFormCentreAimSlot = 0, kFormCentreHero = 1, kFormCentreFirer = 2 };
BRINDLE_NAME(Aim, cEdShot, m_AltPlacement)
BRINDLE_NAME(AimSlot, cEdShot, m_FormationTarget)
BRINDLE_NAME(RotateStart, cEdShot, m_PlacementOption)
BRINDLE_NAME(Clones, cEdShot, m_Volleys)
BRINDLE_NAME(ZOrder, cEdShot, m_OptionA)
BRINDLE_NAME(OwnerFaction, cEdShot, m_OptionB)  // non-zero = the owner's side number
// Magnification; 0 counts as 1.
inline int Size(const cEdShot& s) { return s.m_ShotSize == 0 ? 1 : s.m_ShotSize; }
inline auto& MoveParam(cEdShot& s, int i) { return s.m_MoveParam[std::clamp(i, 0, 2)]; }
inline auto MoveParam(const cEdShot& s, int i) { return s.m_MoveParam[std::clamp(i, 0, 2)]; }
BRINDLE_NAME(TargetSlot, cEdShot, m_MoveTarget)
BRINDLE_NAME(ScrollSync, cEdShot, m_HomingOption)  // non-zero = moves with the auto-scroll
BRINDLE_NAME(AccelOn, cEdShot, m_ExtraFlag)
BRINDLE_NAME(Accel, cEdShot, m_ExtraValue1)
BRINDLE_NAME(AccelInc, cEdShot, m_ExtraValue2)
// A shot's range; for a summon the same fields give the summoned one a
// lifetime (SummonTimed switches it on, Range is its length).
BRINDLE_NAME(RangeOn, cEdShot, m_MoveTimeLimited)
BRINDLE_NAME(Range, cEdShot, m_MoveTime)  // half-blocks; a summon's lifetime
BRINDLE_NAME(RangeInc, cEdShot, m_MoveTimeStep)
BRINDLE_NAME(SummonTimed, cEdShot, m_MoveTimeLimited)
BRINDLE_NAME(StopAtRange, cEdShot, m_StopAtMoveEnd)
BRINDLE_NAME(LifeOn, cEdShot, m_LifeLimited)
BRINDLE_NAME(PassBlocks, cEdShot, m_OptionE)  // 1 = passes through blocks
BRINDLE_NAME(PassCharas, cEdShot, m_PierceChara)
BRINDLE_NAME(PassBlockCharas, cEdShot, m_PierceBlockChara)
BRINDLE_NAME(CancelFlag, cEdShot, m_HitsShots)
inline int8_t VanishValue(const cEdShot& s) { return S8(s.m_ShotStrength); }
BRINDLE_NAME(Power, cEdShot, m_Attack)
BRINDLE_NAME(ImpactDirSwitch, cEdShot, m_HitValue)  // non-zero = the shot's velocity direction
inline int8_t Impact(const cEdShot& s) { return S8(s.m_Impact); }
BRINDLE_NAME(ItemPalette, cEdShot, m_DropItemPalette)  // 0 none, 1 common, 2 stage
BRINDLE_NAME(ItemIndex, cEdShot, m_DropItemIndex)
BRINDLE_NAME(SummonMode, cEdShot, m_BlockSummonMode)
BRINDLE_NAME(RefuseIfHero, cEdShot, m_OptionH)
BRINDLE_NAME(RefuseIfChara, cEdShot, m_OptionHBlock)
BRINDLE_NAME(SummonSource, cEdShot, m_SummonPalette)  // 0 common, else stage
BRINDLE_NAME(NoScore, cEdShot, m_OptionF)             // non-zero = defeat score 0
BRINDLE_NAME(HitEvent, cEdShot, m_OptionI)
BRINDLE_NAME(HitEventArg, cEdShot, m_OptionJ)
}  // namespace shot

// --------------------------------------------------------------- world map
namespace wmap {
BRINDLE_NAME(RowShift, cWorldMap, m_PitchShift)
BRINDLE_NAME(ChipBlocked, cWorldChip, m_Blocked)
BRINDLE_NAME(ChipPicture, cWorldChip, m_Picture)
BRINDLE_NAME(PointX, cWorldPoint, m_X)
BRINDLE_NAME(PointY, cWorldPoint, m_Y)
BRINDLE_NAME(PointNodes, cWorldPoint, m_Nodes)
// The point whose cell is a level's (column, row), or null.
inline cWorldPoint* FindPointAt(cWorldMap& m, int col, int row) { return m.FindPoint(col, row); }
}  // namespace wmap

namespace node {
BRINDLE_NAME(Kind, cWorldNode, m_NodeKind)  // 0 stage, 2 blocking
BRINDLE_NAME(PictureRow, cWorldNode, m_Picture)
BRINDLE_NAME(PassThrough, cWorldNode, m_Open)
BRINDLE_NAME(Replay, cWorldNode, m_Reenter)
BRINDLE_NAME(StartVarFlag, cWorldNode, m_HasPlace)
BRINDLE_NAME(StartVarNumber, cWorldNode, m_PlaceA)
BRINDLE_NAME(StartVarValue, cWorldNode, m_PlaceB)
BRINDLE_NAME(Caption, cWorldNode, m_NodeName)
}  // namespace node

// ----------------------------------------------------------------- database
namespace db {
// Animation-set offsets: flying, block characters, invincible characters.
BRINDLE_NAME(BlockOffset, cAnimeSet, m_PatternOffset2)
BRINDLE_NAME(InvincibleOffset, cAnimeSet, m_PatternOffset1)
BRINDLE_NAME(ExcCustomSize, cBmpCharaExc, m_DrawValue1)
BRINDLE_NAME(ExcCellMul, cBmpCharaExc, m_DrawValue2)
BRINDLE_NAME(SwordImage2, cSwordType, m_Text2)
// Sword frames: offsets (pixels at magnification 1), mirror flags,
// placement (0 in front, 1 behind, 2 above, 3 below), source rectangle,
// duration in tenths of a second.
BRINDLE_NAME(SwordOffsetX, cSwordFrame, m_Param1)
BRINDLE_NAME(SwordOffsetY, cSwordFrame, m_Param2)
BRINDLE_NAME(SwordMirrorX, cSwordFrame, m_Param3)
BRINDLE_NAME(SwordMirrorY, cSwordFrame, m_Param4)
BRINDLE_NAME(SwordSrcX, cSwordFrame, m_Param5)
BRINDLE_NAME(SwordSrcY, cSwordFrame, m_Param6)
inline bool EffectScalable(const cEffect& e) { return On(e.m_EffectMode); }
// Effect parameters: 0 time, 1 start, 2 end, 3 and 4 further values.
inline auto& EffectParam(cEffectDefBase& e, int i) { return e.m_EffectParam[std::clamp(i, 0, 4)]; }
inline auto EffectParam(const cEffectDefBase& e, int i) { return e.m_EffectParam[std::clamp(i, 0, 4)]; }
}  // namespace db

// ------------------------------------------- options, rankings, replays, menus
namespace opt {
BRINDLE_NAME(PaletteVariant, cOption, m_Palette)
BRINDLE_NAME(MusicOn, cOption, m_Music)
}  // namespace opt

namespace rank {
BRINDLE_NAME(Name, cRankEntry, m_RankName)
BRINDLE_NAME(Value, cRankEntry, m_RankValue)
}  // namespace rank

namespace replay {
inline uint32_t Seed(const cReplay& r) { return static_cast<uint32_t>(r.m_Seed); }
inline void SetSeed(cReplay& r, uint32_t seed) { r.m_Seed = static_cast<decltype(r.m_Seed)>(seed); }
// An empty recording: its first channel holds no entry.
inline bool IsEmpty(const cReplay& r) { return r.m_DirValues.empty(); }
}  // namespace replay

}  // namespace nm

#undef BRINDLE_NAME
