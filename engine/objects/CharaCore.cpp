// The running character core: construction, set-up from a definition, hit
// box offsets, the flow lists with their run states, links and targets.
#include <algorithm>
#include <cstdint>

#include "base/Log.h"
#include "base/Text.h"
#include "data/CommandTables.h"
#include "data/Database.h"
#include "data/Stage.h"
#include "engine/Names.h"
#include "engine/StepMath.h"
#include "engine/World.h"
#include "engine/objects/BlockCharaCache.h"
#include "engine/objects/CharaBase.h"
#include "engine/objects/CharaMath.h"
#include "engine/objects/LoopExpansion.h"

namespace {

// Each of the three flow-ID arrays (busy, stopped, started) gets this many slots, indexed by flow
// ID; InitFromDef resizes them to it.
constexpr int kFlowIds = 27;
// Link slots below this count are target slots (tg1..tg4); DetachLinks reads any other slot only
// as kLinkChild.
constexpr int kTargetSlots = 4;
constexpr int kVars = 9;

// n, at least 1 (a stage whose hit level was never set has 0).

int IsNoWait(const cFlowCmd& cmd) { return nm::cmd::NoWait(cmd) == 1 ? 1 : 0; }

// Length of a database animation in frames: 6 × the durations up to the
// first frame that ends the loop.
int AnimeLengthFrames(int id) {
  // The sum is kept in 64 bits so that many long durations cannot overflow before the clamp. For
  // example, durations 2 and 3 followed by an uninterruptible frame give 5, so 30 frames.
  const cAnime& anime = Database.m_AnimeList.At(id);
  int64_t sum = 0;
  for (const cAnimeFrame& f : anime.m_Frames) {
    if (f.m_Uninterruptible) break;
    sum += f.m_Duration;
  }
  // The result is held to the int16 range because the lead-in entries that AddFlows fills store
  // the length in int16 fields.
  return static_cast<int>(std::clamp<int64_t>(sum * 6, INT16_MIN, INT16_MAX));
}

}  // namespace

// Resets the player to no patterns, with animation, entry and frame count at 0.
void InitAnimRun(cAnimPlayer& player) {
  player.m_Patterns.clear();
  player.m_nAnim = 0;
  player.m_nEntry = 0;
  player.m_nFrames = 0;
}

// Counts the character change, as the destructor, CopyState and InitFromDef also do.
cCharaBase::cCharaBase() { NoteCharaChange(); }

// The definition is copied as it is built: a default one would set up its
// fields only to be overwritten.
cCharaBase::cCharaBase(const cCharaBase& other) : cGameObj(other), m_Def(other.m_Def) { CopyState(other); }

// Assign is virtual, so a derived class's override runs. The self-check keeps a character from
// copying its own state over itself.
cCharaBase& cCharaBase::operator=(const cCharaBase& other) {
  if (this != &other) Assign(other);
  return *this;
}

// Unless m_bKeepLinks is set, every recorded link to and from this character is cleared, so that
// no other character or shot keeps its address.
cCharaBase::~cCharaBase() {
  NoteCharaChange();
  if (!m_bKeepLinks) DetachLinks();
  // Hit lists name characters by address: one made later at this address
  // must not count as already hit.
  if (PlayScene)
    for (cShot& s : PlayScene->m_Shots) s.m_HitList.remove(this);
}

// The definition goes first: CopyState ends by binding the runs into m_Def's flows, which must
// already hold the copied list.
void cCharaBase::Assign(const cCharaBase& o) {
  m_Def = o.m_Def;
  CopyState(o);
}

// The faction list and its place, and m_GroundCells, are not copied, so a copy has joined no
// faction. The links are copied as they are, and the characters named in them are not changed.
void cCharaBase::CopyState(const cCharaBase& o) {
  NoteCharaChange();
  cGameObj::CopyFrom(o);
  m_bKeepLinks = o.m_bKeepLinks;
  m_Targets = o.m_Targets;
  m_lpParent = o.m_lpParent;
  m_Links = o.m_Links;
  m_ShotLinks = o.m_ShotLinks;
  m_bForwardToParent = o.m_bForwardToParent;
  m_nAttackNumber = o.m_nAttackNumber;
  m_nNextRunSerial = o.m_nNextRunSerial;
  m_FlowIdBusy = o.m_FlowIdBusy;
  m_FlowIdStopped = o.m_FlowIdStopped;
  m_FlowIdStarted = o.m_FlowIdStarted;
  m_bFlowIdStopPending = o.m_bFlowIdStopPending;
  m_bRemovePending = o.m_bRemovePending;
  m_dOriginX = o.m_dOriginX;
  m_dOriginY = o.m_dOriginY;
  m_bMovedThisUpdate = o.m_bMovedThisUpdate;
  m_dImpactX = o.m_dImpactX;
  m_dImpactY = o.m_dImpactY;
  m_bImpacted = o.m_bImpacted;
  m_dPrevImpactY = o.m_dPrevImpactY;
  m_bMoveDisabled = o.m_bMoveDisabled;
  m_nTurnSide = o.m_nTurnSide;
  m_bFalling = o.m_bFalling;
  m_bJumpRise = o.m_bJumpRise;
  m_bJumping = o.m_bJumping;
  m_bJumpBlocked = o.m_bJumpBlocked;
  m_nAirSteps = o.m_nAirSteps;
  m_lpFootBlock = o.m_lpFootBlock;
  m_lpLandBlock = o.m_lpLandBlock;
  m_lpPrevLandBlock = o.m_lpPrevLandBlock;
  m_nStandCell = o.m_nStandCell;
  m_nCrushGrace = o.m_nCrushGrace;
  m_bScreenAnchorX = o.m_bScreenAnchorX;
  m_bScreenAnchorY = o.m_bScreenAnchorY;
  m_nScreenAnchorX = o.m_nScreenAnchorX;
  m_nScreenAnchorY = o.m_nScreenAnchorY;
  m_bDead = o.m_bDead;
  m_nDeathFrames = o.m_nDeathFrames;
  m_nWallL = o.m_nWallL;
  m_nWallR = o.m_nWallR;
  m_nWallU = o.m_nWallU;
  m_nWallD = o.m_nWallD;
  m_bLeftRide = o.m_bLeftRide;
  m_bRiding = o.m_bRiding;
  m_nRideId = o.m_nRideId;
  m_RideBox = o.m_RideBox;
  m_PrevBox = o.m_PrevBox;
  m_nHp = o.m_nHp;
  m_nSp = o.m_nSp;
  m_HpGauge = o.m_HpGauge;
  m_SpGauge = o.m_SpGauge;
  m_Vars = o.m_Vars;
  m_nInvincible = o.m_nInvincible;
  m_Immunity = o.m_Immunity;
  m_Effects = o.m_Effects;
  m_CharaEffect = o.m_CharaEffect;
  m_bVanished = o.m_bVanished;
  m_nSight = o.m_nSight;
  m_HitBoxChara = o.m_HitBoxChara;
  m_HitBoxShot = o.m_HitBoxShot;
  // The runs point into the flows: bind them to this character's copy.
  m_FlowRuns = o.m_FlowRuns;
  RebindFlowRuns();
}

void cCharaBase::InitFromDef(const cCharaDef* def, double originX, double originY, int16_t clone) {
  // The saved box is cleared below: an owed screen state is worked out first.
  SettleScreen();
  // AddFlows scales each command's time step and speed step by this tag.
  m_nSpawnTag = clone;

  m_Links.clear();
  m_ShotLinks.clear();
  m_Targets.assign(kTargetSlots, nullptr);
  m_lpParent = nullptr;
  m_nNextRunSerial = 0;

  m_FlowIdBusy.assign(kFlowIds, 0);
  m_FlowIdStopped.assign(kFlowIds, 0);
  m_FlowIdStarted.assign(kFlowIds, 0);
  m_bFlowIdStopPending = 0;
  m_bRemovePending = 0;

  m_dOriginX = originX;
  m_dOriginY = originY;
  m_dImpactX = m_dImpactY = 0;
  m_bImpacted = 0;
  m_dPrevImpactY = 0;
  m_bMoveDisabled = 0;
  m_bFalling = 1;
  m_nTurnSide = -1;
  m_bJumpRise = m_bJumping = m_bJumpBlocked = 0;
  m_nAirSteps = 0;
  m_lpFootBlock = nullptr;
  m_lpLandBlock = nullptr;
  m_lpPrevLandBlock = nullptr;
  m_nCrushGrace = 0;
  m_bScreenAnchorX = m_bScreenAnchorY = 0;
  m_nScreenAnchorX = m_nScreenAnchorY = 0;
  m_bDead = 0;
  m_nDeathFrames = 0;
  m_nWallL = m_nWallR = m_nWallU = m_nWallD = 0;
  m_bLeftRide = m_bRiding = 0;
  m_nRideId = 0;
  m_RideBox = cRectD{};
  // m_PrevBox is cleared here, which is why SettleScreen must run at the top first.
  m_PrevBox = cRectD{};
  m_HpGauge = GaugeAnim{};
  m_SpGauge = GaugeAnim{};
  m_nHp = m_nSp = 0;

  m_Vars.assign(kVars, 0);

  // With a null def the current definition stays and HP and SP stay 0.
  if (def) {
    NoteCharaChange();
    m_Def = *def;
    m_nHp = m_Def.m_MaxHp;
    m_nSp = m_Def.m_MaxSp;
  }

  m_bVanished = 0;
  SetScrollSync(m_Def.m_ScrollSync);
  // The byte is read as signed: 3 gives 48, and a byte that reads as -2 gives -32.
  m_nSight = 16 * static_cast<int8_t>(nm::chara::SightHbl(m_Def));
  m_dDecel = ScaleAccel(m_Def.m_StopEase);

  m_CharaEffect.Clear();
  if (nm::chara::AppearEffect(m_Def) != 0) {
    m_CharaEffect.Start(nm::chara::AppearEffect(m_Def), nm::chara::AppearEffectMode(m_Def),
                        nm::chara::AppearEffectRepeat(m_Def));
  }

  m_nInvincible = 0;
  m_Immunity.clear();
  // force is 1 so that the animation table is rebuilt even when the ID equals the one already
  // stored.
  SetBaseAnimSet(nm::chara::BaseAnimSet(m_Def), 1);
  m_Effects.clear();
  m_bForwardToParent = 0;
  m_nAttackNumber = 0;
}

// Both the current and the base offsets and sizes are set alike. Horizontally the box is centred
// on x 16 of the cell; for example, width 20 and PicOfsX 0 give an offset of 6. Bottom-aligned,
// height 24 with PicOfsY 0 ends at 32 (offset 8); otherwise it is centred on 16 (offset 4).
void cCharaBase::SetHitOffsets(int bottomAligned, int width, int height) {
  HitBox& b = m_HitBoxChara;
  b.nOfsX = b.nBaseOfsX = 16 - PicOfsX() - (width >> 1);
  b.nOfsY = b.nBaseOfsY = bottomAligned ? 32 - PicOfsY() - height : 16 - PicOfsY() - (height >> 1);
  b.nW = b.nBaseW = width;
  b.nH = b.nBaseH = height;
}

int cCharaBase::AddFlows(const cVector<cFlow>& flows, int insert, int position) {
  // Copy first: the flows given may be this character's own list.
  cVector<cFlow> added = flows;
  for (cFlow& f : added) ExpandLoops(f.m_Cmds);
  const int count = static_cast<int>(added.size());
  cVector<cFlow>& list = m_Def.m_Flows;

  int first = 0;
  // With insert, a position of -1 or one outside the list appends the flows instead.
  if (insert && position != -1 && position >= 0 && position < static_cast<int>(list.size())) {
    first = position;
    list.insert(list.begin() + position, added.begin(), added.end());
    m_FlowRuns.Edit().insert(m_FlowRuns.Edit().begin() + std::min<size_t>(position, m_FlowRuns.Edit().size()), count,
                             cFlowRun{});
  } else if (insert) {
    // New runs start after the existing runs, and the flows are appended at the list's end.
    first = static_cast<int>(m_FlowRuns.Edit().size());
    list.insert(list.end(), added.begin(), added.end());
    m_FlowRuns.Edit().resize(m_FlowRuns.Edit().size() + count);
  } else {
    // The initial form: the flows given are the character's own list.
    list = added;
    m_FlowRuns.Edit().clear();
    m_FlowRuns.Edit().resize(list.size());
  }
  // With no flows added, the list and runs are already updated and nothing needs binding.
  if (count == 0) return 0;

  const int n = SubSteps();
  const int clone = m_nSpawnTag;
  for (int j = 0; j < count; ++j) {
    const int k = first + j;
    cFlow& flow = list.At(k);
    cFlowRun& run = m_FlowRuns.Edit().At(k);
    run.nIndex = k;
    run.lpFlow = &flow;
    run.nSerial = m_nNextRunSerial++;
    run.KeyConds.clear();
    for (cKeyCond& kc : flow.m_KeyConds) run.KeyConds.push_back(&kc);
    cVector<cFlowCmd>& cmds = flow.m_Cmds;
    run.CmdRuns.assign(cmds.size(), cCmdRun{});
    for (size_t c = 0; c < cmds.size(); ++c) {
      cFlowCmd& cmd = cmds[c];
      cCmdRun& cr = run.CmdRuns[c];
      cr.lpCmd = &cmd;
      // Frames per run are counted in sub-steps: (step × tag + base) × n × 6. For example, step 2,
      // tag 1, base 10 and n 2 give 144.
      cr.nFrames = (cmd.m_TimeStep * clone + nm::cmd::TimeBase(cmd)) * n * 6;
      if (const auto& mv = cmd.m_pMove) {
        // The speed is spread over the sub-steps: speed 30, step 0 and n 2 give 1.5 per sub-step.
        cr.dSpeed = (mv->m_SpeedStep * clone + mv->m_Speed) * 0.1 / n;
        if (mv->m_Inertia) cr.dSpeed2 = nm::move::MaxSpeed(*mv) * 0.1 / n;
        cr.nMoveKind = mv->m_Direction;
      }
      const int kind = nm::cmd::Kind(cmd);
      // Only commands of set 0 whose kind has an entry in MoveInitTable get a move initialisation.
      if (cmd.m_CmdSet == 0 && kind >= 0 && kind < kCharaCmdKinds && MoveInitTable[kind])
        MoveInitTable[kind](&cr, this);
    }
    // The key latch is set only for inserted flows; the initial form leaves the runs' default.
    if (insert) run.bKeyLatch = flow.m_KeyRepeat == 0 ? 1 : 0;
  }

  // Inserting can move the flows in memory and shift later runs' indices, so every run is bound
  // again, not only the new ones.
  if (insert) RebindFlowRuns();

  // Lead-in animations: each starts so that it ends as its command starts.
  for (int j = 0; j < count; ++j) {
    cFlowRun& run = m_FlowRuns.Edit().At(first + j);
    run.LeadIns.clear();
    cVector<cFlowCmd>& cmds = list.At(first + j).m_Cmds;
    int64_t elapsed = 0;
    for (size_t c = 0; c < cmds.size(); ++c) {
      const cFlowCmd& cmd = cmds[c];
      const auto& mv = cmd.m_pMove;
      const int anim = nm::cmd::LeadInAnim(cmd);
      if (anim != 0 && (!mv || nm::move::NoMoveAnim(*mv))) {
        const int length = AnimeLengthFrames(anim);
        const int64_t total = static_cast<int64_t>(length) * n;
        int64_t left = total;
        bool placed = false;
        // The walk goes back over the earlier commands, skipping no-wait commands, which take no
        // time, until their frames cover the animation's sub-steps.
        for (size_t b = c; b-- > 0;) {
          if (IsNoWait(cmds[b])) continue;
          left -= run.CmdRuns.At(static_cast<int>(b)).nFrames;
          if (left <= 0) {
            placed = true;
            break;
          }
        }
        LeadInEntry e;
        e.nAnimId = static_cast<int16_t>(anim);
        e.nTimeBase6 = static_cast<int16_t>(nm::cmd::TimeBase(cmd) * 6);
        const int kind = nm::cmd::Kind(cmd);
        e.bLoops = cmd.m_CmdSet == 0 && (kind == cmdkind::kJump || kind == cmdkind::kSword) ? 0 : 1;
        // Placed: the start is elapsed − total, so start plus total equals the start of command c.
        // Not placed: the part that does not fit is skipped. For example, length 30 with n 2 gives
        // a total of 60; with 40 earlier frames, left is 20, so 10 frames are skipped and 20
        // remain, which is 40 sub-steps.
        if (placed) {
          e.nStart = static_cast<int32_t>(elapsed - total);
          e.nSkip = 0;
          e.nLength = static_cast<int16_t>(length);
        } else {
          e.nStart = 0;
          e.nSkip = static_cast<int16_t>(std::min<int64_t>(left / n, length));
          e.nLength = static_cast<int16_t>(length - e.nSkip);
        }
        e.nStart2 = e.nStart;
        run.LeadIns.push_back(e);
      }
      // elapsed counts only the waiting commands, matching the backward walk above.
      if (!IsNoWait(cmd)) elapsed += run.CmdRuns.At(static_cast<int>(c)).nFrames;
    }
  }
  return count;
}

// Run i is bound to flow i (index, flow, key conditions and commands), so runs and flows must stay
// the same length and order. It is needed after anything that moves or shifts the flows.
void cCharaBase::RebindFlowRuns() {
  cVector<cFlow>& list = m_Def.m_Flows;
  for (size_t i = 0; i < m_FlowRuns.Edit().size(); ++i) {
    cFlowRun& run = m_FlowRuns.Edit()[i];
    cFlow& flow = list.At(static_cast<int>(i));
    run.nIndex = static_cast<int32_t>(i);
    run.lpFlow = &flow;
    run.KeyConds.clear();
    for (cKeyCond& kc : flow.m_KeyConds) run.KeyConds.push_back(&kc);
    cVector<cFlowCmd>& cmds = flow.m_Cmds;
    for (size_t j = 0; j < run.CmdRuns.size(); ++j) run.CmdRuns[j].lpCmd = &cmds.At(static_cast<int>(j));
  }
}

// The run is stopped and its effects are removed by its serial before the flow and run at the same
// index are erased. The rebind then fixes the later runs, which shifted down by one.
void cCharaBase::RemoveFlow(int index) {
  cVector<cFlow>& list = m_Def.m_Flows;
  cFlowRun& run = m_FlowRuns.Edit().At(index);
  run.Stop(this);
  RemoveFlowEffects(this, run.nSerial);
  if (index < 0 || static_cast<size_t>(index) >= m_FlowRuns.Edit().size()) return;
  if (static_cast<size_t>(index) < list.size()) list.erase(list.begin() + index);
  m_FlowRuns.Edit().erase(m_FlowRuns.Edit().begin() + index);
  RebindFlowRuns();
}

int cCharaBase::RemoveFlowsById(int id) {
  cVector<cFlow>& list = m_Def.m_Flows;
  // ID 0 removes every flow and every effect and gives 0, even when there were no flows.
  if (id == 0) {
    for (cFlowRun& run : m_FlowRuns.Edit()) run.Stop(this);
    m_FlowRuns.Edit().clear();
    list.clear();
    m_Effects.clear();
    RebindFlowRuns();
    return 0;
  }
  int first = -1;
  // i is not advanced after an erase, because the next flow has moved into slot i. Rebinding after
  // each erase keeps the remaining runs valid for the next Stop. For example, with IDs [5,3,5],
  // removing 5 erases index 0, then the old index 2 (now 1), and gives 0.
  for (size_t i = 0; i < m_FlowRuns.Edit().size() && i < list.size();) {
    if (list[i].m_FlowId != id) {
      ++i;
      continue;
    }
    m_FlowRuns.Edit()[i].Stop(this);
    RemoveFlowEffects(this, m_FlowRuns.Edit()[i].nSerial);
    if (first < 0) first = static_cast<int>(i);
    m_FlowRuns.Edit().erase(m_FlowRuns.Edit().begin() + static_cast<ptrdiff_t>(i));
    list.erase(list.begin() + static_cast<ptrdiff_t>(i));
    RebindFlowRuns();
  }
  return first;
}

void cCharaBase::SetBaseAnimSet(int id, int force) {
  int16_t& current = nm::chara::BaseAnimSet(m_Def);
  if (!force && id == current) return;
  // The ID is stored as given, even out of range; the table is then built from set 0.
  current = static_cast<int16_t>(id);
  int index = static_cast<int16_t>(id);
  const auto& sets = Database.m_AnimeSets;
  if (index < 0 || static_cast<size_t>(index) >= sets.size()) {
    if (!sets.empty()) sets.At(index);  // reports the bad index
    index = 0;
  }
  AnimTable table;
  if (!sets.empty()) {
    const cAnimeSet& set = sets[static_cast<size_t>(index)];
    for (const cAnime& anime : set.m_Animes) {
      Animation a;
      // A duration from the database too long for an int in frames is held at the int's ends.
      for (const cAnimeFrame& f : anime.m_Frames)
        a.push_back(AnimEntry{f.m_Pattern, ClampToInt(int64_t{f.m_Duration} * 6), 1});
      a.push_back(AnimEntry{kAnimLoop, 0, 1});
      table.push_back(std::move(a));
    }
  }
  m_Anim.m_Patterns = std::move(table);
  m_Anim.m_nEntry = 0;
  m_Anim.m_nFrames = 0;
}

// Slot 0 targets the hero (null when there is none) and the parent is set. AddOnce records the
// back-links that DetachLinks later clears; the other target slots are not changed.
void cCharaBase::InitTargets(cCharaBase* parent) {
  cCharaBase* hero = Player.empty() ? nullptr : &Player[0];
  m_Targets.At(kHeroTargetSlot) = hero;
  if (hero) hero->m_Links.AddOnce(CharaLink{this, kHeroTargetSlot});
  m_lpParent = parent;
  if (parent) parent->m_Links.AddOnce(CharaLink{this, kLinkChild});
}

// Links are cleared in three steps: characters that target this one or are its children have that
// slot or their parent cleared; this character's own targets and parent drop their back-link;
// shots lose their target or owner pointer.
void cCharaBase::DetachLinks() {
  for (const CharaLink& l : m_Links) {
    if (!l.lpChara) continue;
    if (l.nSlot >= 0 && l.nSlot < kTargetSlots) {
      l.lpChara->m_Targets.At(l.nSlot) = nullptr;
    } else if (l.nSlot == kLinkChild) {
      l.lpChara->m_lpParent = nullptr;
    }
  }
  m_Links.clear();
  for (int j = 0; j < static_cast<int>(m_Targets.size()); ++j) {
    cCharaBase* t = m_Targets[static_cast<size_t>(j)];
    if (!t) continue;
    // The slot j here matches the link InitTargets or a target set added for that slot.
    t->m_Links.Remove(CharaLink{this, j});
    m_Targets[static_cast<size_t>(j)] = nullptr;
  }
  if (m_lpParent) {
    m_lpParent->m_Links.Remove(CharaLink{this, kLinkChild});
    m_lpParent = nullptr;
  }
  for (const ShotLink& l : m_ShotLinks) {
    if (!l.lpShot) continue;
    if (l.nKind == kShotLinkTarget) l.lpShot->m_lpTarget = nullptr;
    if (l.nKind == kShotLinkOwned) l.lpShot->m_lpOwner = nullptr;
  }
  m_ShotLinks.clear();
}

// Heroes are searched before stage characters, so a hero with the same ID wins. The first match is
// returned, or null when none.
cCharaBase* FindCharaById(int id) {
  for (cHero& h : Player) {
    if (h.m_nID == id) return &h;
  }
  for (cChara& c : CharaList) {
    if (c.m_nID == id) return &c;
  }
  return nullptr;
}

// Positioning: x and y are screen coordinates of the picture's centre; the
// caller brings the screen position up to date first.
void cCharaBase::SetCenterX(int x) {
  // c is the picture's current screen centre, and the world position moves by the difference. For
  // example, ScrLeft 100 and PicW 32 give a c of 116, so x = 120 moves the character 4 right.
  // ClampX is virtual and the base form does nothing.
  const int c = ScrLeft() + (PicW() >> 1);
  m_dX += x - c;
  ClampX();
}

void cCharaBase::SetCenterY(int y) {
  const int c = ScrTop() + (PicH() >> 1);
  m_dY += y - c;
  ClampY();
}

void cCharaBase::SetCenter(int x, int y) {
  SetCenterX(x);
  SetCenterY(y);
}

namespace {
// Zeroing the command's move velocity stops the move; with a null run only the position changes.
void StopRun(cCmdRun* run) {
  if (!run) return;
  run->dMoveVX = 0;
  run->dMoveVY = 0;
}
}  // namespace

void cCharaBase::SetCenterAndStop(int x, int y, cCmdRun* run) {
  SetCenter(x, y);
  StopRun(run);
}

void cCharaBase::SetCenterXAndStop(int x, cCmdRun* run) {
  SetCenterX(x);
  StopRun(run);
}

void cCharaBase::SetCenterYAndStop(int y, cCmdRun* run) {
  SetCenterY(y);
  StopRun(run);
}
