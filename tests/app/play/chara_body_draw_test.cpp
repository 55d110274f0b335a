// ctest-label: play
// A character's picture on small surfaces: which cell of which sheet it
// takes, its overlay chip, its highlight, and its defeat animation up to the
// moment the play field lets it go.
#include "app/play/CharaBody.h"

#include <gtest/gtest.h>

#include <tuple>

#include "app/frame/PaletteVariants.h"
#include "app/play/PlayDrawScene.h"
#include "data/Database.h"
#include "data/Effect.h"
#include "data/System.h"
#include "engine/World.h"
#include "engine/objects/Chara.h"
#include "engine/objects/ChipSheets.h"
#include "engine/objects/Hero.h"
#include "tests/app/play/draw_recorder.h"
#include "tests/media/graphics/GraphicsTestSupport.h"

namespace {

// Sheet pixels name their sheet (blue) and cell; black stays the colour key.
uint32_t CellPixel(int tag, int cx, int cy) { return uint32_t(cx + 1) << 16 | uint32_t(cy + 1) << 8 | uint32_t(tag); }

// Creates surface SurfaceTable[entry] and gives every 32×32 cell its own colour. The tag goes in
// the low byte, column+1 in bits 16–23 and row+1 in bits 8–15. For example, cell column 2, row 3
// of tag 7 becomes 0x030407. The default 320×480 size gives 10 columns by 15 rows.
void FillSheet(int entry, int tag, int w = 320, int h = 480) {
  DDSURFACEDATA* sd = &SurfaceTable[entry];
  DDCreateSurface(sd, w, h, 1, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) sd->Pixels()->SetPixel(x, y, CellPixel(tag, x / 32, y / 32));
}

// {sheet tag, column, row} of the pixel, or {0, -1, -1} where nothing was drawn.
std::tuple<int, int, int> At(DDSURFACEDATA* sd, int x, int y) {
  // The top byte is masked off so alpha never affects the result. 0x000001 is the value
  // Target::Clear writes. A cell pixel can never equal it, because its column byte is at least 1.
  // As an example, 0x030407 decodes to {7, 2, 3}.
  const uint32_t p = sd->Pixels()->GetPixel(x, y) & 0xFFFFFFu;
  if (p == 0x000001u) return {0, -1, -1};
  return {int(p & 0xFF), int(p >> 16) - 1, int((p >> 8) & 0xFF) - 1};
}

// A render target that starts out filled with the marker 0x000001, so At and Blank can tell
// untouched pixels apart from drawn ones.
class Target {
 public:
  Target(int w, int h) {
    DDCreateSurface(&sd_, w, h, 0, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0);
    // Clearing in the constructor lets a test read pixels right after its first draw.
    Clear();
  }
  // Pairs with the DDCreateSurface in the constructor.
  ~Target() { DDReleaseSurface(&sd_); }
  void Clear() {
    for (int y = 0; y < sd_.nHeight; ++y)
      for (int x = 0; x < sd_.nWidth; ++x) sd_.Pixels()->SetPixel(x, y, 0x000001u);
  }
  DDSURFACEDATA* sd() { return &sd_; }
  // True only when every pixel still holds the clear marker; the alpha byte is ignored, as in At.
  bool Blank() {
    for (int y = 0; y < sd_.nHeight; ++y)
      for (int x = 0; x < sd_.nWidth; ++x)
        if ((sd_.Pixels()->GetPixel(x, y) & 0xFFFFFFu) != 1u) return false;
    return true;
  }

 private:
  DDSURFACEDATA sd_;
};

// Character sheet 1 (entries 4/5, second copies 22/23) and the overlay sheet.
constexpr int kLeftTag = 7, kRightTag = 9, kOverlayTag = 11;

// Every test starts with a 32×32 character at (20,40) on sheet 1 row 3, using anime set 1. Its box
// therefore covers x 20..51 and y 40..71.
class CharaBody : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib.ok());
    SelectChipSheets();  // DirectDraw without video stretching: the second copies
    // The first copies give the sheet's size; the second copies are drawn.
    FillSheet(4, 1);
    FillSheet(5, 1);
    FillSheet(22, kLeftTag);
    FillSheet(23, kRightTag);
    // Both overlay copies carry the same tag, so overlay checks do not depend on which copy is
    // used.
    FillSheet(43, kOverlayTag);
    FillSheet(44, kOverlayTag);
    // Database is global; the saved sets are restored in TearDown.
    savedSets = Database.m_AnimeSets;
    // Set 0 stays default; only set 1, the one the character names, has offsets.
    Database.m_AnimeSets.assign(2, cAnimeSet());
    cAnimeSet& set = Database.m_AnimeSets[1];
    set.m_PatternOffset1 = 4;    // invincible
    set.m_PatternOffset2 = 2;    // block character
    set.m_FlyPatternOffset = 1;  // flying
    chara.m_Def.m_GfxKind = 1;
    chara.m_Def.m_GfxIndex = 3;  // sheet 1, row 3
    chara.m_Def.m_AnimeSet = 1;
    // Equal base and picture sizes mean a 1:1 draw, so one sheet cell fills the box exactly.
    chara.m_nBasePicW = chara.m_nBasePicH = 32;
    chara.SetPicSize(32, 32);
    chara.m_dX = 20;
    chara.m_dY = 40;
  }
  // Releases all six sheets FillSheet created and puts the global anime sets back.
  void TearDown() override {
    for (int e : {4, 5, 22, 23, 43, 44}) DDReleaseSurface(&SurfaceTable[e]);
    Database.m_AnimeSets = savedSets;
  }
  // Restarts the character's effect from scratch on def. The index is set nonzero, and later tests
  // expect it to drop to 0 once the effect finishes.
  void StartEffect(int kind, double value, double step, int end) {
    def.m_EffectKind = kind;
    cCharaEffectPlayer& fx = chara.m_CharaEffect;
    // A fresh player keeps counters from an earlier StartEffect from carrying over.
    fx = cCharaEffectPlayer{};
    fx.m_nIndex = 2;
    fx.m_pDef = &def;
    fx.m_dValue = value;
    fx.m_dStep = step;
    fx.m_nStart = 0;
    fx.m_nEnd = end;
  }

  // SetUp asserts this is ok before creating any surface.
  gfxtest::Library lib{0, 32, 1};
  cVector<cAnimeSet> savedSets;
  cChara chara;
  cCharaEffect def;
  // 120 pixels are enough for the scaled 64-pixel box, which ends at (83,103).
  Target target{120, 120};
  const cCharaDrawEnv env = ProgramCharaDrawEnv();
};

TEST_F(CharaBody, ColumnComesFromTheBaseNumberTheStatusOffsetsAndTheFacing) {
  // Expected column: base, +1 when flying, +2 for a block character, and +4 for any nonzero
  // invincible value, from set 1. For example, {0,1,1,1} gives 0+1+2+4 = 7, and invincible 2 on
  // base 3 gives 7. Facing right switches to the right sheet; the row stays 3.
  struct Case {
    int base, fly, block, invincible, faceRight;
    int tag, column;
  } const cases[] = {
      {0, 0, 0, 0, 0, kLeftTag, 0},  {3, 0, 0, 0, 0, kLeftTag, 3}, {3, 1, 0, 0, 0, kLeftTag, 4},
      {3, 0, 1, 0, 0, kLeftTag, 5},  {3, 0, 0, 2, 0, kLeftTag, 7}, {0, 1, 1, 1, 0, kLeftTag, 7},
      {2, 0, 0, 0, 1, kRightTag, 2},
  };
  for (const Case& c : cases) {
    // Packs the five inputs into decimal digits for the failure trace, so {3,0,0,2,0} shows as
    // 30020.
    SCOPED_TRACE(c.base * 10000 + c.fly * 1000 + c.block * 100 + c.invincible * 10 + c.faceRight);
    chara.m_Def.m_GfxPattern = static_cast<int16_t>(c.base);
    chara.m_Def.m_Fly = static_cast<int8_t>(c.fly);
    chara.m_Def.m_BlockChara = static_cast<int8_t>(c.block);
    chara.m_Def.m_Invincible = static_cast<int8_t>(c.invincible);
    chara.m_bFaceRight = c.faceRight;
    target.Clear();
    DrawChara(target.sd(), chara, 1, env);
    // The box's two inside corners carry the cell, and the pixels one step past the right and left
    // edges stay blank.
    EXPECT_EQ(At(target.sd(), 20, 40), std::make_tuple(c.tag, c.column, 3));
    EXPECT_EQ(At(target.sd(), 51, 71), std::make_tuple(c.tag, c.column, 3));
    EXPECT_EQ(At(target.sd(), 52, 40), std::make_tuple(0, -1, -1));
    EXPECT_EQ(At(target.sd(), 19, 40), std::make_tuple(0, -1, -1));
  }
}

TEST_F(CharaBody, OverlayChipAndScaledBox) {
  chara.m_Def.m_EmblemSwitch = 1;
  chara.m_Def.m_Emblem = 17;  // overlay column 1, row 2
  // With the emblem switch on, the box's corner shows overlay cell (1,2) and not the body, so the
  // overlay is drawn over the body.
  DrawChara(target.sd(), chara, 1, env);
  EXPECT_EQ(At(target.sd(), 20, 40), std::make_tuple(kOverlayTag, 1, 2));
  // Scale 2: the cell stretched over a 64-pixel box, the overlay too.
  chara.m_Def.m_EmblemSwitch = 0;
  // Size 2 with a 64×64 picture stretches the 32-pixel cell over x 20..83 and y 40..103; x 84 lies
  // outside.
  chara.m_Def.m_Size = 2;
  chara.SetPicSize(64, 64);
  target.Clear();
  DrawChara(target.sd(), chara, 1, env);
  EXPECT_EQ(At(target.sd(), 20, 40), std::make_tuple(kLeftTag, 0, 3));
  EXPECT_EQ(At(target.sd(), 83, 103), std::make_tuple(kLeftTag, 0, 3));
  EXPECT_EQ(At(target.sd(), 84, 103), std::make_tuple(0, -1, -1));
  chara.m_Def.m_EmblemSwitch = 1;
  target.Clear();
  DrawChara(target.sd(), chara, 1, env);
  // The overlay reaches the scaled box's far corner too, so it is stretched with the body.
  EXPECT_EQ(At(target.sd(), 83, 103), std::make_tuple(kOverlayTag, 1, 2));
}

TEST_F(CharaBody, InvisibleAndVanishedCharactersOnlyAdvanceTheirEffect) {
  // Value 0, step 1, end 100: each unfrozen draw adds 1.
  StartEffect(1, 0, 1, 100);  // burst
  chara.m_Def.m_Transparent = 1;
  // A transparent character draws nothing but still moves its effect, from 0 to 1 here. The
  // vanished draw below takes it to 2.
  DrawChara(target.sd(), chara, 0, env);
  chara.m_Def.m_Transparent = 0;
  chara.m_bVanished = 1;
  DrawChara(target.sd(), chara, 0, env);
  EXPECT_TRUE(target.Blank());
  EXPECT_DOUBLE_EQ(chara.m_CharaEffect.m_dValue, 2.0);
  DrawChara(target.sd(), chara, 1, env);  // frozen: no step
  EXPECT_DOUBLE_EQ(chara.m_CharaEffect.m_dValue, 2.0);
}

// With the X anchor on, the box starts at x 70 instead of m_dX 20. ScrRight is 70+32−1 = 101, the
// last pixel inside.
TEST_F(CharaBody, ScreenAnchorHoldsTheBox) {
  chara.m_bScreenAnchorX = 1;
  chara.m_nScreenAnchorX = 70;
  DrawChara(target.sd(), chara, 1, env);
  EXPECT_EQ(At(target.sd(), 70, 40), std::make_tuple(kLeftTag, 0, 3));
  EXPECT_EQ(At(target.sd(), 20, 40), std::make_tuple(0, -1, -1));
  EXPECT_EQ(chara.ScrRight(), 101);
}

TEST_F(CharaBody, HighlightColourOnlyUnderDirect3DWithTheSwitch) {
  // Draws become log lines, so the test checks which blit variant was chosen.
  drawtest::Recorder rec;
  const int savedSwitch = SystemData.m_Switch287;
  SystemData.m_Switch287 = 1;
  // Entry 3 of the global colour table; it is reset at the end of the test.
  BlinkColors[3] = cBlinkColor{0xFF102030u, 7};
  chara.m_Def.m_Invincible = 1;
  chara.m_Def.m_DrawSwitch = 3;
  cCharaDrawEnv d3d = env;
  d3d.bD3D = 1;
  struct Case {
    const cCharaDrawEnv* e;
    int sw, highlight;
    const char* call;
  } const cases[] = {
      {&d3d, 1, 3, "bltex"}, {&env, 1, 3, "blt"},   {&d3d, 0, 3, "blt"},
      {&d3d, 1, 0, "blt"},   {&d3d, 1, 200, "blt"},  // past the colour table: no highlight, no read beyond it
  };
  // The colour variant "bltex" appears only with Direct3D, the switch on, and highlight 3. Index 0
  // gives a plain blt, and so does 200, which is past the table.
  for (const Case& c : cases) {
    SystemData.m_Switch287 = c.sw;
    chara.m_Def.m_DrawSwitch = static_cast<uint8_t>(c.highlight);
    drawtest::Calls().clear();
    DrawChara(target.sd(), chara, 1, *c.e);
    // Each draw must issue exactly one call; only its first word is compared.
    ASSERT_EQ(drawtest::Calls().size(), 1u);
    EXPECT_EQ(drawtest::Calls()[0].substr(0, drawtest::Calls()[0].find(' ')), c.call) << c.sw << " " << c.highlight;
  }
  int column = 0;
  DDBLTCOLOR colour{};
  SystemData.m_Switch287 = 1;
  chara.m_Def.m_DrawSwitch = 3;
  // Returns 1 when a highlight applies and copies entry 3's colour and op. Column 4 is the
  // invincible offset on base 0.
  EXPECT_EQ(CharaDrawPattern(chara, 1, &column, &colour), 1);
  EXPECT_EQ(colour.dwColor, 0xFF102030u);
  EXPECT_EQ(colour.dwColorOp, 7u);
  EXPECT_EQ(column, 4);
  // Both globals are restored so later tests see the defaults.
  SystemData.m_Switch287 = savedSwitch;
  BlinkColors[3] = cBlinkColor{};
}

TEST_F(CharaBody, StageCharacterDefeatDrawsItsEffectUntilItEnds) {
  // No defeat effect: finished at once, nothing drawn.
  EXPECT_EQ(DrawCharaDeath(target.sd(), chara, 0, 0, 60, env), 1);
  EXPECT_TRUE(target.Blank());
  // Plain draw mode with an end: drawn every frame, finished when it ends.
  StartEffect(0, 0, 1, 3);
  def.m_EffectKind = 6;  // blink, toggled on
  chara.m_CharaEffect.m_nSpare2 = 1;
  def.m_EffectParam[1] = 1000;
  // Moving the box to (8,8) means the checked pixel is the box's top-left on every frame.
  chara.SetScrLeft(8);
  chara.SetScrTop(8);
  int frames = 0, result = 0;
  // The 100-frame cap stops the loop if the effect never reports its end.
  while ((result = DrawCharaDeath(target.sd(), chara, 0, 0, 60, env)) == 0 && frames < 100) {
    ++frames;
    EXPECT_EQ(At(target.sd(), 8, 8), std::make_tuple(kLeftTag, 0, 3));
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(frames, 3);  // three steps to the end value; the fourth reports the end
  // Finishing clears the index, which ends the effect.
  EXPECT_EQ(chara.m_CharaEffect.m_nIndex, 0);
  // Frozen frames draw but never finish.
  StartEffect(6, 0, 1, 1);
  chara.m_CharaEffect.m_nSpare2 = 1;
  // A 1 in the fourth argument marks a frozen frame: the character is drawn, but every call
  // returns 0.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(DrawCharaDeath(target.sd(), chara, 0, 1, 60, env), 0);
}

TEST_F(CharaBody, HeroWaitsAFrameRateOfAdvancingFramesAfterItsEffect) {
  cHero hero;
  // Copying the definition gives the hero the same sheet, row and anime set as the fixture
  // character.
  hero.m_Def = chara.m_Def;
  hero.m_nBasePicW = hero.m_nBasePicH = 32;
  hero.SetPicSize(32, 32);
  hero.m_CharaEffect.m_nIndex = 2;
  hero.m_CharaEffect.m_pDef = &def;
  def.m_EffectKind = 1;
  hero.m_CharaEffect.m_dStep = 1;
  hero.m_CharaEffect.m_nEnd = 2;
  int frames = 0;
  while (DrawCharaDeath(target.sd(), hero, 1, 0, 5, env) == 0 && frames < 100) {
    ++frames;
    // Every second frame adds an extra frozen call, which must neither finish nor move the count.
    if (frames % 2 == 0) {
      EXPECT_EQ(DrawCharaDeath(target.sd(), hero, 1, 1, 5, env), 0);  // frozen: not counted
    }
  }
  // Three frames of effect (the third reports its end), then the count
  // reaches 6, past the frame rate 5, on the sixth frame after it.
  EXPECT_EQ(frames, 8);
  EXPECT_EQ(hero.m_CharaEffect.m_nIndex, 0);
}

TEST_F(CharaBody, PlayFieldRemovesADefeatedCharacterWhenItsEffectEndsAndReportsTheHerosEnd) {
  cPlayWorld world;
  // The scene draws into the fixture target and is given 2 as its last argument.
  cScenePlayFieldDraw draw(world, target.sd(), 2);
  CharaList.clear();
  CharaList.push_back(chara);
  // A reference to the list's own element, so the effect state that changes is the copy the scene
  // owns.
  cChara& dying = CharaList.back();
  dying.m_bDead = 1;
  dying.m_CharaEffect.m_nIndex = 2;
  dying.m_CharaEffect.m_pDef = &def;
  dying.m_CharaEffect.m_dStep = 1;
  dying.m_CharaEffect.m_nEnd = 1;
  def.m_EffectKind = 1;
  // The character is also listed in faction 0, so removing it must clear that list as well.
  world.m_FactionCharas[0].push_back(&dying);
  Player.assign(1, cHero());
  Player[0].m_bDead = 1;
  // With end 1, this first unfrozen draw reaches the end value, and the character is still listed.
  draw.DrawCharas(-1, 0);
  EXPECT_EQ(CharaList.size(), 1u);
  draw.DrawCharas(-1, 1);  // frozen
  EXPECT_EQ(CharaList.size(), 1u);
  // The next unfrozen draw reports the end, and the character leaves both lists.
  draw.DrawCharas(-1, 0);
  EXPECT_TRUE(CharaList.empty());
  EXPECT_TRUE(world.m_FactionCharas[0].empty());
  // The hero is defeated with no effect set. Two unfrozen DrawPlayer calls leave the defeat
  // unfinished, and the third sets HeroDefeatOver to 1.
  for (int i = 0; i < 2; ++i) draw.DrawPlayer(-1, 0);
  EXPECT_EQ(draw.HeroDefeatOver(), 0);
  draw.DrawPlayer(-1, 0);
  EXPECT_EQ(draw.HeroDefeatOver(), 1);
  // Player is global; emptying it keeps the hero from leaking into later tests.
  Player.clear();
}

}  // namespace

namespace {

// Shape 0 facing right: the box spans x 100..131, so the lines sit 36 pixels past each edge, at
// 100−36 = 64 and 132+36 = 168. Shapes 1 and 2 keep the front or back half, meeting at the centre
// 116; shapes 3 and 5 do the same vertically from y 200..231.
TEST(DistanceRange, LinesAtTheSpanLimitsInTheConditionsColour) {
  drawtest::Recorder rec;
  DDSURFACEDATA back;
  // The name is what the recorder prints for the surface.
  back.strName = "back";
  cChara c;
  c.m_bActive = 1;
  c.m_bFaceRight = 1;
  c.SetScrLeft(100), c.SetScrTop(200), c.SetPicSize(32, 32);
  cCond cond;
  cond.m_Kind = 7;
  cond.m_LeftSource = 1;  // always shown
  cond.m_LeftScope = 2;   // colour group 2: palette 216..219
  cond.m_Value = 2;       // half blocks
  cond.m_RightIndex = 4;  // extra pixels: reach 36
  struct Case {
    int shape, faceRight;
    std::vector<std::string> calls;
  } const cases[] = {
      {0, 1, {"fill back 64 0 1 480 c218", "fill back 168 0 1 480 c218"}},
      {1, 1, {"fill back 116 0 1 480 c218", "fill back 168 0 1 480 c218"}},
      {1, 0, {"fill back 64 0 1 480 c218", "fill back 116 0 1 480 c218"}},
      {2, 1, {"fill back 64 0 1 480 c218", "fill back 116 0 1 480 c218"}},
      {3, 1, {"fill back 0 164 640 1 c218", "fill back 0 268 640 1 c218"}},
      {5, 1, {"fill back 0 164 640 1 c218", "fill back 0 216 640 1 c218"}},
  };
  for (const Case& k : cases) {
    cond.m_Shape = static_cast<int8_t>(k.shape);
    c.m_bFaceRight = k.faceRight;
    drawtest::Calls().clear();
    // 17 is the colour counter; the last argument is 0, so palette cycling is off.
    DrawDistanceRange(c, &back, cond, 17, 0, 0);
    EXPECT_EQ(drawtest::Calls(), k.calls) << "shape " << k.shape << " facing " << k.faceRight;
  }
  // With palette cycling the palette moves the shades instead of the counter.
  cond.m_Shape = 0;
  drawtest::Calls().clear();
  // With cycling on, the colour is the group's first entry, 216, whatever the counter.
  DrawDistanceRange(c, &back, cond, 17, 0, 1);
  EXPECT_EQ(drawtest::Calls()[0], "fill back 64 0 1 480 c216");
}

TEST(DistanceRange, HiddenByItsShowSettings) {
  drawtest::Recorder rec;
  DDSURFACEDATA back;
  cChara c;
  c.m_bActive = 1;
  c.SetPicSize(32, 32);
  cCond cond;
  cond.m_Kind = 7;
  cond.m_Value = 1;
  // Mode 0 never draws and mode 2 draws only when started by the editor, so neither draws here.
  // Under mode 1, an inactive character needs showInactive, and a transparent one needs
  // showInvisible.
  struct Case {
    int mode, active, transparent, showInactive, showInvisible;
    bool drawn;
  } const cases[] = {
      {0, 1, 0, 1, 1, false},  // off
      {2, 1, 0, 1, 1, false},  // only when started by the editor
      {1, 1, 0, 0, 0, true},  {1, 0, 0, 0, 0, false}, {1, 0, 0, 1, 0, true},
      {1, 1, 1, 0, 0, false}, {1, 1, 1, 0, 1, true},
  };
  for (const Case& k : cases) {
    cond.m_LeftSource = static_cast<int8_t>(k.mode);
    c.m_bActive = k.active;
    c.m_Def.m_Transparent = static_cast<int8_t>(k.transparent);
    cond.m_RightSource = static_cast<int8_t>(k.showInactive);
    cond.m_RightTarget = static_cast<int8_t>(k.showInvisible);
    drawtest::Calls().clear();
    // Any logged call counts as drawn.
    DrawDistanceRange(c, &back, cond, 0, 0, 0);
    EXPECT_EQ(!drawtest::Calls().empty(), k.drawn)
        << k.mode << k.active << k.transparent << k.showInactive << k.showInvisible;
  }
}

}  // namespace
