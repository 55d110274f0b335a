// The stage-level rules of each frame: activity, clocks, condition lists,
// foot blocks, riding, item pick-up, defeat and the stage-end totals.
#include <algorithm>
#include <cstdint>

#include "base/FrameTimer.h"
#include "data/Cond.h"
#include "data/Ranking.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "data/System.h"
#include "engine/Names.h"
#include "engine/ScreenSize.h"
#include "engine/Services.h"
#include "engine/World.h"
#include "engine/flow/Conditions.h"
#include "engine/flow/Triggers.h"
#include "engine/objects/BlockCharaCache.h"
#include "engine/objects/Hits.h"
#include "engine/rules/Rules.h"

namespace {

// Play time stops growing at this cap.
constexpr int kMaxPlayTime = 599999;

int StoredSubSteps() { return Stage.m_SubSteps; }

// The first player, or null when there are no players. Block and item conditions are evaluated
// with this as their subject.
cHero* Hero() { return Player.empty() ? nullptr : &Player[0]; }

// The owner check shared by blocks, characters and items: an empty list
// allows, a latched list allows without evaluation, a list that holds
// latches.
template <class Latch>
int OwnerCheck(const cVector<cCond>& conds, int mode, int latchByte, Latch& latched, cCharaBase* subject) {
  if (conds.empty()) return 1;
  // The latch is read only when latchByte is on, but a passing list sets it either way.
  if (latchByte && latched) return 1;
  if (!CheckCondList(conds, mode, subject)) return 0;
  latched = 1;
  return 1;
}

// All four comparisons are inclusive, so boxes that share an edge or a corner count as touching.
int Inclusive(const cRectD& a, const cRectD& b) {
  return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
}

cRectD BoxOf(const cGameObj& o) { return cRectD{o.m_dX, o.m_dY, o.m_dRight, o.m_dBottom}; }

int Contains(const cGameObj& o, double x, double y) {
  return x >= o.m_dX && x <= o.m_dRight && y >= o.m_dY && y <= o.m_dBottom;
}

// The asking object's own ID is excluded, so a block character never blocks itself.
bool IsLiveBlockChara(const cChara& c, int exceptId) {
  return c.m_Def.m_BlockChara && !c.m_bDead && c.m_bActive && c.m_nID != exceptId;
}

int ActivityPass(bool subStep) {
  cPlayWorld& w = CurrentWorld();
  cActivityPasses& passes = ActivityPasses;
  // 0 means no pass; the parity picks the camera's slot, so a wrap skips to 2.
  if (++passes.count == 0) passes.count = 2;
  const uint32_t pass = passes.count;
  // Boxes are marked as saved only on full passes.
  passes.boxesSaved = !subStep;
  // The camera as IsOnScreen reads it, with the same sums for the far edges;
  // read again after a condition list is evaluated, the only call here that
  // runs more than this pass's own code.
  double cx = 0, cy = 0, cxEnd = 0, cyEnd = 0;
  auto readCamera = [&] {
    cx = w.m_ScrollX.m_dPos, cy = w.m_ScrollY.m_dPos;
    cxEnd = cx + kScreenWidth, cyEnd = cy + kScreenHeight;
  };
  readCamera();
  // The camera at the pass's start is stored in the slot chosen by the pass's parity, and the
  // owed-screen checks compare against it.
  const cScreenCamera start = passes.camera[pass & 1] = CurrentScreenCamera();
  auto onScreen = [&](const cGameObj& o) {
    // Near edges are inclusive and far edges exclusive. With cx 100, a box whose right edge is 100
    // is on screen, and a box whose left edge is 740 is not.
    return o.m_dRight >= cx && cxEnd > o.m_dX && o.m_dBottom >= cy && cyEnd > o.m_dY ? 1 : 0;
  };
  // Owed screen states are of the camera at the pass's start. Once a
  // condition list has moved the camera, the characters passed so far get
  // their on-screen flag of that camera now and their screen box from the
  // operating pass, as every character after them does.
  bool cameraMoved = false;
  auto noteCameraMove = [&](const cChara& upTo) {
    const cScreenCamera now = CurrentScreenCamera();
    // An unchanged camera, its four fields equal, leaves everything as it is.
    if (now.x == start.x && now.y == start.y && now.autoX == start.autoX && now.autoY == start.autoY) return;
    cameraMoved = true;
    const double nowX = cx, nowY = cy;
    // Characters earlier in the list that still owe this pass drop the owed state and get the flag
    // of the start camera. The current camera is then put back for the rest of the pass.
    cx = start.x, cy = start.y, cxEnd = cx + kScreenWidth, cyEnd = cy + kScreenHeight;
    for (cChara& o : CharaList) {
      if (&o == &upTo) break;
      if (o.OwedPass() != pass) continue;
      o.DropOwedScreen();
      o.SetOnScreenFlag(onScreen(o));
    }
    cx = nowX, cy = nowY, cxEnd = cx + kScreenWidth, cyEnd = cy + kScreenHeight;
  };
  // Heroes are always active and on screen.
  for (cHero& hero : Player) {
    hero.m_bActive = 1;
    hero.SetOnScreenFlag(1);
  }
  // Group activity is counted again from zero in every pass.
  w.m_GroupActive.assign(kActivityGroups, 0);
  bool othersLeft = false;
  for (auto it = CharaList.begin(), end = CharaList.end(); it != end; ++it) {
    // A run of steady characters owes its screen states in a loop of its own.
    if (subStep && !cameraMoved) {
      // Steady runs are skipped only on sub-step passes before any camera move. After a move,
      // every character is evaluated in full.
      while (it->m_bSteadyActivity) {
        it->OweScreen(pass);
        if (++it == end) break;
      }
      if (it == end) break;
    }
    cChara& c = *it;
    // When every character was skipped as steady, the operating update below is skipped as well.
    othersLeft = true;
    // The pass may leave the screen box as it is: an owed one is filled in.
    c.SettleScreen();
    // An empty list allows without a call.
    bool active = true;
    if (!c.m_Def.m_Conds.empty()) {
      active = CheckCharaCondition(&c) != 0;
      readCamera();
      if (subStep && !cameraMoved) noteCameraMove(c);
    }
    if (active) {
      c.m_bActive = 1;
      c.SetOnScreenFlag(onScreen(c));
      c.UpdateActiveRange(w.m_GroupActive, cx, cy);
    } else {
      c.m_bActive = 0;
      c.SetOnScreenFlag(0);
    }
  }
  const cScreenCamera camera = CurrentScreenCamera();
  // Only sub-step passes hand over the pass number; full passes give 0.
  if (othersLeft) UpdateOperatingAll(CharaList, w.m_GroupActive, camera, subStep ? pass : 0);
  for (cItem& item : ItemList) {
    // The camera is read again after each item, because the item's condition list may have moved
    // it.
    item.m_bActive = CheckItemCondition(&item);
    readCamera();
    item.SetOnScreenFlag(item.m_bActive ? onScreen(item) : 0);
  }
  // Shots are refreshed on full passes and on the first sub-step only.
  if (!subStep || w.m_nSubStep <= 1) {
    for (cShot& shot : w.m_Shots) {
      shot.m_bActive = 1;
      shot.SetOnScreenFlag(onScreen(shot));
    }
  }
  return 0;
}

}  // namespace

void ModalWait::SetModalWait(int kind, int waitKey, int frames, int keepKeys) {
  nKind = kind;
  bWaitKey = waitKey;
  nFrames = frames;
  nCount = 0;
  // Only message waits that wait for a key and do not keep keys get the 10-frame key delay.
  nKeyDelay = (waitKey && kind == kModalMessage && !keepKeys) ? 10 : 0;
}

int CheckPauseKey() {
  if (!KeyState().IsDown(IKeyState::kSpace)) return 0;
  PlaySE(kSePause);
  cPlayWorld& w = CurrentWorld();
  // The scene state and sub-state are saved so that play can resume from them after the pause.
  w.m_nSavedState = w.SceneState();
  w.m_nSavedSubState = w.SceneSubState();
  return 1;
}

int UpdateActiveObjects() { return ActivityPass(false); }

// When ActivityPassesPlainOnly is set, the sub-step passes run as full passes.
int UpdateActiveObjectsOfSubStep() { return ActivityPass(!ActivityPassesPlainOnly); }

int TickTimeCounter(int delta) {
  cPlayWorld& w = CurrentWorld();
  if (w.m_bNoTimeLimit) return 0;
  // The time changes only on frames where CountCycle reports its cycle.
  if (!CountCycle(1, 60)) return 0;
  int64_t t = static_cast<int64_t>(w.m_nTime) + delta;
  if (t > 999) {
    w.m_nTime = 999;
    return 0;
  }
  // A return of 1 means the time ran out. For example, time 1 with delta -1 reaches 0 and returns
  // 1, while a sum above 999 stays at 999.
  if (t <= 0) {
    w.m_nTime = 0;
    return 1;
  }
  w.m_nTime = static_cast<int32_t>(t);
  return 0;
}

void CountPlayTime() {
  cPlayWorld& w = CurrentWorld();
  if (w.m_nPlayTime >= kMaxPlayTime) return;
  w.m_nFrameCount++;
  // For example, 59 frames gives 98 and 60 frames gives 100.
  int64_t t = static_cast<int64_t>(w.m_nFrameCount) * 100 / 60;
  w.m_nPlayTime = static_cast<int32_t>(t > kMaxPlayTime ? kMaxPlayTime : t);
}

int CheckBlockCondition(const cBlockCell* cell) {
  return OwnerCheck(cell->m_Conds, cell->m_CondMode, cell->m_CondLatch, cell->m_byLatched, Hero());
}

// A character's conditions are evaluated with the character itself as subject; blocks and items
// use the hero.
int CheckCharaCondition(cCharaBase* chara) {
  const cCharaDef& d = chara->m_Def;
  return OwnerCheck(d.m_Conds, d.m_CondMode, d.m_CondLatch, chara->m_byCondLatch, chara);
}

int CheckItemCondition(cItem* item) {
  const cItemDef& d = item->m_Def;
  return OwnerCheck(d.m_Conds, d.m_CondMode, d.m_CondLatch, item->m_byCondLatch, Hero());
}

int ApplyFootBlockAction(cHero* hero) {
  if (hero->IsFlying()) return 0;
  const int n = StoredSubSteps();
  const cBlockDef* foot = hero->m_lpFootBlock;
  // A new action starts only when none is running and the foot block hits the hero's side.
  if (foot && hero->m_nFootActionLeft == 0 && static_cast<const cBlockCell*>(foot)->HitType(hero->m_nBlockSide) != 0) {
    int p = nm::block::FootActionParam(*foot);
    int kind = nm::block::FootAction(*foot);
    switch (kind) {
      case kFootSpring:
        PlaySE(kSeSpringBlock);
        hero->m_dVY = hero->JumpSpeedHbl(static_cast<int8_t>(p));
        hero->m_bJumping = hero->m_bJumpRise = 1;
        hero->m_bJumpReady = 0;
        hero->m_nJumpHold = cCharaBase::FramesFromSpeed(hero->m_dVY);
        break;
      case kFootNoJumpBlock: hero->m_bNoJumpBlock = 1; break;
      case kFootSpeedFactor:
        hero->m_nFootAction = kFootSpeedFactor;
        // The factor is a percentage. For example, p 50 multiplies VX by 0.5 on each of the n
        // sub-steps.
        hero->m_dFootActionValue = p * 0.01;
        hero->m_nFootActionLeft = n;
        break;
      case kFootPushLeft:
      case kFootPushRight:
        hero->m_nFootAction = kind;
        // The push is spread over the sub-steps. For example, p 20 with 4 sub-steps gives 0.5 per
        // sub-step.
        hero->m_dFootActionValue = p * 0.1 / n;
        hero->m_nFootActionLeft = n;
        break;
      default: break;
    }
    // Every other kind clears the no-jump flag, spring included.
    if (kind != kFootNoJumpBlock) hero->m_bNoJumpBlock = 0;
  }
  if (hero->m_nFootActionLeft != 0) {
    switch (hero->m_nFootAction) {
      case kFootSpeedFactor: hero->m_dVX *= hero->m_dFootActionValue; break;
      case kFootPushLeft:
        hero->m_dVX -= hero->m_dFootActionValue;
        // A push to the left cancels any rightward impact, and a push to the right cancels any
        // leftward one.
        if (hero->m_dImpactX > 0) hero->m_dImpactX = 0;
        break;
      case kFootPushRight:
        hero->m_dVX += hero->m_dFootActionValue;
        if (hero->m_dImpactX < 0) hero->m_dImpactX = 0;
        break;
      default: break;
    }
    // When the action runs out, a hero that is not rising gets 1 added to VY.
    if (--hero->m_nFootActionLeft == 0 && hero->m_dVY >= 0) hero->m_dVY += 1.0;
  }
  return 0;
}

int ApplyFootBlockItem(cHero* hero) {
  if (hero->IsFlying()) return 0;
  bool applied = false;
  const cBlockDef* foot = hero->m_lpFootBlock;
  if (foot && static_cast<const cBlockCell*>(foot)->HitType(hero->m_nBlockSide) != 0 && hero->m_nFootItemWait == 0) {
    const cItemDef* def = GetPaletteItemDef(foot->m_ItemKind, foot->m_ItemIndex);
    if (def) {
      cItem item;
      item.InitFromDef(0, def, 0);
      item.m_bActive = 1;
      applied = true;
      int r = ApplyItem(&item, hero);
      // A non-zero result from the item's commands is returned at once, and the wait is not set.
      if (r) return r;
      // The foot item waits 60 times the sub-step count before it can apply again.
      hero->m_nFootItemWait = StoredSubSteps() * 60;
    }
  }
  if (hero->m_nFootItemWait != 0) {
    // Leaving the ground ends the wait. So does landing on a different block, unless the item was
    // applied this call.
    if (!hero->IsOnGround()) {
      hero->m_nFootItemWait = 0;
    } else {
      if (hero->m_nFootItemWait > 0) hero->m_nFootItemWait--;
      if (!applied && hero->m_lpLandBlock != hero->m_lpPrevLandBlock) {
        hero->m_nFootItemWait = 0;
        if (hero->m_dVY >= 0) hero->m_dVY += 1.0;
      }
    }
  }
  return 0;
}

int RideBlockChara(cCharaBase* rider, cList<cChara>& list) {
  if (rider->IsFlying()) return 0;
  cChara* carrier = nullptr;
  for (cChara& c : list)
    if (c.m_nID == rider->m_nRideId) {
      carrier = &c;
      break;
    }
  if (!carrier) return 0;
  // The carrier's move since the ride box was saved is added to VX. VY follows the carrier only
  // while the carrier is airborne.
  rider->m_dVX += carrier->m_dX - rider->m_RideBox.left;
  if (carrier->IsFlying() || !carrier->IsOnGround()) rider->m_dVY = carrier->m_dY - rider->m_RideBox.top;
  // A hero rider raises both ridden triggers; other riders raise only the character one.
  if (rider->m_nObjKind == kObjHero) RaiseEventWith(carrier, kTriggerRiddenByHero, rider, 0);
  RaiseEventWith(carrier, kTriggerRiddenByChara, rider, 0);
  return 0;
}

int OverlapsBlockChara(cGameObj* obj, cList<cChara>& list) {
  if (obj->IsFlying() && obj->m_byFlyHit == cGameObj::kFlyHitPasses) return 0;
  cRectD box = BoxOf(*obj);
  auto overlaps = [&](const cChara& c) { return IsLiveBlockChara(c, obj->m_nID) && Inclusive(BoxOf(c), box); };
  // The character list is checked through the block-character cache; any other list is scanned in
  // full.
  if (&list == &CharaList) {
    for (const cChara& c : BlockCharas())
      if (overlaps(c)) return 1;
    return 0;
  }
  return std::ranges::any_of(list, overlaps) ? 1 : 0;
}

int BlockCharaInPath(cGameObj* obj, const cRectD& box) {
  if (obj->IsFlying() && obj->m_byFlyHit == cGameObj::kFlyHitPasses) return 0;
  // No corner can be covered without a block character.
  if (BlockCharaCandidates().empty()) return 0;
  // The bottom corners are taken one pixel above the bottom edge.
  const double ox[4] = {obj->m_dX, obj->m_dRight, obj->m_dX, obj->m_dRight};
  const double oy[4] = {obj->m_dY, obj->m_dY, obj->m_dBottom - 1, obj->m_dBottom - 1};
  const double bx[4] = {box.left, box.right, box.left, box.right};
  const double by[4] = {box.top, box.top, box.bottom - 1, box.bottom - 1};
  for (int k = 0; k < 4; ++k) {
    bool covered = false;
    for (cChara& c : BlockCharas()) {
      if (!IsLiveBlockChara(c, obj->m_nID)) continue;
      // A corner counts as covered when the object's corner or the box's matching corner lies
      // inside a live block character. All four corners must be covered for a return of 1.
      if (Contains(c, ox[k], oy[k]) || Contains(c, bx[k], by[k])) {
        covered = true;
        break;
      }
    }
    if (!covered) return 0;
  }
  return 1;
}

int ApplyItem(cItem* item, cCharaBase* chara) {
  // A null or inactive item does nothing and returns 0.
  if (!item || !item->m_bActive) return 0;
  cItemDef& d = item->m_Def;
  if (nm::item::TakeMode(d) == kTakeNever) return 0;
  if (nm::item::ShowMessage(d))
    ShowItemMessage(chara, nm::item::ChipKind(d), nm::item::Chip(d), nm::item::ChipSub(d));  // the item's icon
  PlayStageSE(d.m_Sound);
  // The commands' result is handed back, and a non-zero result ends a pick-up loop.
  return RunItemCommands(chara, d.m_Commands);
}

int PickUpItems(cHero* hero) {
  const int bw = hero->m_HitBoxItem.nW, bh = hero->m_HitBoxItem.nH;
  cRectD pick{hero->m_dX + hero->m_HitBoxItem.nOfsX, hero->m_dY + hero->m_HitBoxItem.nOfsY, 0, 0};
  pick.right = pick.left + bw - 1;
  pick.bottom = pick.top + bh - 1;
  // An item hit box with no width or height falls back to the hero's own box.
  if (bw <= 0 || bh <= 0) pick = BoxOf(*hero);
  for (auto it = ItemList.begin(); it != ItemList.end();) {
    cItem& item = *it;
    int m = nm::item::TakeMode(item.m_Def);
    if (!item.m_bActive || item.m_bHeld || m == kTakeNever) {
      ++it;
      continue;
    }
    if (Inclusive(pick, BoxOf(item))) {
      // The touch trigger is raised on every overlapping call, whatever the take mode.
      RaiseEvent(hero, kTriggerTouchItem);
      int r = 0;
      bool counts = true;
      if (m == kTakeEachTouch) {
        // An each-touch item applies once per touch. Its ID stays recorded while the hero overlaps
        // it and is forgotten once they part.
        counts = hero->HasNotTaken(&item);
        if (counts) hero->m_Taken.push_back(item.m_nID);
      }
      if (counts) r = ApplyItem(&item, hero);
      if (m == kTakeRemoved && counts) {
        hero->ForgetTaken(&item);
        it = ItemList.erase(it);
      } else {
        ++it;
      }
      // The iterator has already moved on here, so returning leaves the list consistent.
      if (r) return r;
    } else {
      if (m == kTakeEachTouch) hero->ForgetTaken(&item);
      ++it;
    }
  }
  return 0;
}

int DefeatAndCheckEnd(cCharaBase* chara, cList<cChara>&) {
  cPlayWorld& w = CurrentWorld();
  int r = KillChara(chara);
  if (r == kClearResultCleared) {
    EndStage();
    w.SetSceneState(cPlayWorld::kStageEnd, 0);
  } else if (r == kClearResultHeroDies) {
    PlaySE(kSeHeroDefeated);
    // When the defeated character's result is the hero's death, the hero is defeated too. A
    // cleared result from that ends the stage.
    if (Hero() && Defeat(Hero()) == kClearResultCleared) {
      EndStage();
      w.SetSceneState(cPlayWorld::kStageEnd, 0);
    }
  }
  return r;
}

void EndStage() {
  cPlayWorld& w = CurrentWorld();
  PlaySE(kSeStageEnd);
  // Totals are added before the rank values are read from them.
  AddStageTotals();
  w.m_bRankDone = 0;
  w.m_bNewRank = 0;
  w.m_RankPlaces.assign(kRankCategories, -1);
  // A start file ranks every clear; other play only ranks the clear of the
  // last stage, and only while the game records rankings.
  const ISceneValues& scene = SceneValues();
  if (!scene.StartFilePlay() && !(scene.RankingsOn() && scene.IsFinalStage(w.m_nClearDest))) return;
  for (int i = 0; i < kRankCategories; ++i) w.m_RankValues[static_cast<size_t>(i)] = nm::save::RankTotal(SaveData, i);
  // Play started by the editor records the rank values but finds no places.
  if (SceneValues().StartedByEditor()) return;
  int type = SceneValues().GameType();
  const cVector<cMenuSetting>& menus = nm::sys::RankingMenus(SystemData);
  if (type < 0 || static_cast<size_t>(type) >= menus.size()) return;
  const cMenuSetting& menu = menus[static_cast<size_t>(type)];
  for (int i = 0; i < kRankCategories; ++i) {
    size_t k = static_cast<size_t>(i);
    // A category is ranked only when the menu and the stage both switch it on and a table exists
    // for it.
    if (k >= nm::sys::MenuCategories(menu).size() || !nm::sys::MenuCategories(menu)[k]) continue;
    if (k >= Stage.m_RankFlags.size() || !Stage.m_RankFlags[k]) continue;
    if (k >= Ranking.m_Tables.size()) continue;
    w.m_RankPlaces[k] = Ranking.m_Tables[k].FindRank(w.m_RankValues[k]);
    if (w.m_RankPlaces[k] != -1) w.m_bNewRank = 1;
  }
}

void AddStageTotals() {
  cPlayWorld& w = CurrentWorld();
  cHero* hero = Hero();
  // The old total is kept so the extra-life count can compare the thresholds before and after the
  // stage score.
  int32_t oldScore = nm::save::RankTotal(SaveData, 0);
  int64_t newScore = static_cast<int64_t>(oldScore) + nm::save::StageScore(SaveData);
  auto clampAdd = [](int32_t& total, int64_t add) {
    int64_t v = static_cast<int64_t>(total) + add;
    total = static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
  };
  clampAdd(nm::save::RankTotal(SaveData, 0), nm::save::StageScore(SaveData));
  // The remaining time counts only on stages with a time limit.
  if (Stage.m_TimeLimitOn) clampAdd(nm::save::RankTotal(SaveData, 1), w.m_nTime);
  clampAdd(nm::save::RankTotal(SaveData, 2), w.m_nPlayTime);
  if (hero) {
    clampAdd(nm::save::RankTotal(SaveData, 3), hero->m_nHp);
    clampAdd(nm::save::RankTotal(SaveData, 4), hero->m_nSp);
  }
  int32_t& lives = SaveData.m_Lives;
  int d = SystemData.m_ExtraLifeScore;
  // No extra lives are given with infinite lives, with extra lives switched off, or with a zero
  // threshold, which would otherwise divide by zero.
  if (lives == kInfiniteLives || !SystemData.m_ExtraLife || d == 0) return;
  if (newScore > INT32_MAX) newScore = INT32_MAX;
  // For example, threshold 10000, old total 9500 and stage score 11000 give 20500 / 10000 - 9500 /
  // 10000 = 2 lives.
  int64_t e = newScore / d - oldScore / d;
  for (int64_t step = 0; step < e; ++step) {
    lives = lives >= 99 ? 99 : lives + 1;  // a count from a save at or past 99 (the largest int too) holds at 99
    PlaySE(kSeExtraLife);
    // The notice rises over the hero, where it first appeared, and counts
    // down while the game is frozen for it.
    cMessageWnd notice;
    notice.Init(kMsgWndExtraLifeIcon, "", 0, 0, 0, kMsgAboveHero, 0, 0, 0, 0, 0, 1, kShowTimed, 30, 1,
                hero ? hero->m_nID : 0, 0, 0, 0, 0, 0, 0, 0);
    w.m_Messages.push_back(notice);
    w.m_ModalWait.SetModalWait(kModalExtraLife, 0, 30, 0);
    // The game stays frozen until the 30-frame wait ends, and the notice is removed after it.
    ModalLoop().RunModalWait();
    w.m_Messages.pop_back();
    // A quit during the wait gives no more lives and asks the window to close.
    if (w.m_bQuit) {
      WindowRequests().RequestClose();
      break;
    }
  }
}
