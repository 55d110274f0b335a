// ctest-label: app menus long
// A whole story on the generated sample project, played with keys on a
// virtual X server: a new story from the title, a walk to the first stage
// point, the stage cleared, the story saved to slot 1 from the map menu,
// back to the title and continued from slot 1. Every step waits for the
// player's log (the scene it switched to, the cleared stage), for the picture
// to change (a menu key taken) or for the slot file before the next keys go
// out; the slot files are read back.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "data/SaveData.h"
#include "tests/app/app_process.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualX.h"

namespace {

namespace fs = std::filesystem;
using namespace apptest;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The sample's world map: the hero starts at (4, 7); the first stage point,
// "Green Hill", lies on the road at (8, 7) and sets switch 1 when cleared.
constexpr int kFirstPointX = 8, kFirstPointY = 7;
constexpr int kFirstStageSwitch = 1;
constexpr const char* kFirstStage = "World1-1.stg4_000";

void Sleep(milliseconds ms) { std::this_thread::sleep_for(ms); }

size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

// The game reads the keyboard once a frame. A direction is tapped by one
// xdotool command, so the hold does not grow by the start of a second
// program: about two frames (Story::Press), well inside the menus' key-repeat
// delay of 18 frames, and a tap lost in a long frame costs only another
// round. Button 1 (Z) and button 2 (X) act once per press however long they
// are held: they are held until the game shows it saw them (Story::HoldFor,
// Story::Press). A walk is held until the picture stops moving.
void Down(const std::string& key) { testsupport::Xdotool("keydown " + key); }
void Up(const std::string& key) { testsupport::Xdotool("keyup " + key); }
// `key` down for `seconds` by one xdotool command, longer in a slower build
// (whose frames are longer).
void Tap(const std::string& key, double seconds) {
  testsupport::Xdotool("keydown " + key + " sleep " + std::to_string(seconds * testsupport::kSlowdown) + " keyup " +
                       key);
}
// A limit of a plain build, scaled for a slower one.
seconds Scaled(seconds limit) { return limit * testsupport::kSlowdown; }

// Whether the window's picture holds still and is lit: a scene whose fade-in
// has ended and that reads the keys. During a fade nearly every pixel changes
// from one frame to the next, and between scenes the screen is black.
bool ScreenSettled(testsupport::VirtualDisplay& x, testsupport::XWindowId window) {
  const testsupport::ScreenPixels a = x.ReadWindow(window, 640, 480);
  Sleep(milliseconds(150));
  const testsupport::ScreenPixels b = x.ReadWindow(window, 640, 480);
  if (a.empty() || b.empty()) return false;
  int lit = 0, changed = 0, seen = 0;
  for (int y = 0; y < b.height; y += 4)
    for (int xx = 0; xx < b.width; xx += 4) {
      ++seen;
      lit += (b.At(xx, y) & 0xF0F0F0) != 0;
      changed += a.At(xx, y) != b.At(xx, y);
    }
  return lit * 10 > seen * 3 && changed * 50 < seen;
}

// Pixels that change while nothing is pressed: the blinking cursor.
std::vector<char> Restless(testsupport::VirtualDisplay& x, testsupport::XWindowId window) {
  const testsupport::ScreenPixels first = x.ReadWindow(window, 640, 480);
  std::vector<char> mask(first.rgb.size(), 0);
  for (int i = 0; i < 4; ++i) {
    Sleep(milliseconds(100));
    const testsupport::ScreenPixels next = x.ReadWindow(window, 640, 480);
    if (next.rgb.size() != mask.size()) continue;
    for (size_t p = 0; p < mask.size(); ++p) mask[p] = mask[p] || next.rgb[p] != first.rgb[p];
  }
  return mask;
}

// Whether pixels that held still before now differ: more than a few, as a
// menu's cursor arrow that moves changes about a hundred.
bool ChangedBeyond(const testsupport::ScreenPixels& before, const testsupport::ScreenPixels& now,
                   const std::vector<char>& restless) {
  if (now.rgb.size() != before.rgb.size() || restless.size() != before.rgb.size()) return false;
  int changed = 0;
  for (size_t p = 0; p < now.rgb.size(); ++p) changed += !restless[p] && now.rgb[p] != before.rgb[p];
  return changed > 20;
}

class Story {
 public:
  Story(Process& p, fs::path log, testsupport::XWindowId window) : p_(p), log_(std::move(log)), window_(window) {}
  // Waits until the log holds `line` `n` times (`limit` scaled).
  bool WaitForLine(const std::string& line, size_t n, seconds limit) {
    const auto until = std::chrono::steady_clock::now() + Scaled(limit);
    while (std::chrono::steady_clock::now() < until) {
      if (Count(ReadText(log_), line) >= n) return true;
      if (!p_.Running()) break;
      Sleep(milliseconds(20));
    }
    return Count(ReadText(log_), line) >= n;
  }
  size_t Lines(const std::string& line) const { return Count(ReadText(log_), line); }
  // Holds button `key` down until the log holds `line` `n` times, or `limit`
  // passes: a frame of a loaded machine may last longer than a short press.
  bool HoldFor(const std::string& key, const std::string& line, size_t n, seconds limit) {
    Down(key);
    const bool seen = WaitForLine(line, n, limit);
    Up(key);
    return seen;
  }
  // Waits for the `n`th switch to `scene`, then for its fade-in to end.
  bool NextScene(const std::string& scene, size_t n, seconds limit) {
    if (!WaitForLine("Scene : " + scene, n, limit)) return false;
    return Settle();
  }
  // Waits until the picture holds still (a menu that has opened reads the keys).
  bool Settle() {
    const auto until = std::chrono::steady_clock::now() + Scaled(seconds(60));
    int still = 0;
    while (still < 3 && std::chrono::steady_clock::now() < until) still = ScreenSettled(x_, window_) ? still + 1 : 0;
    return still == 3;
  }
  // A key the game has seen: once the picture holds still, the key goes
  // down until the picture changes beyond its blinking (a cursor moved, a
  // box opened or closed, a fade began). Buttons 1 and 2 act once per press
  // however long they are held, so a button is held until then. A direction
  // is only tapped, for about two frames: after a stall the game catches up
  // with frames one right after the other, and a longer hold could last the
  // menus' key-repeat delay of 18 frames and move twice; a tap that fell
  // between two frames' looks at the keyboard changes nothing in seconds,
  // and is tapped again. False when nothing changed.
  bool Press(const std::string& key) {
    if (!Settle()) return false;
    const std::vector<char> restless = Restless(x_, window_);
    const testsupport::ScreenPixels before = x_.ReadWindow(window_, 640, 480);
    auto changedWithin = [&](seconds limit) {
      const auto until = std::chrono::steady_clock::now() + Scaled(limit);
      while (std::chrono::steady_clock::now() < until) {
        if (ChangedBeyond(before, x_.ReadWindow(window_, 640, 480), restless)) return true;
        Sleep(milliseconds(20));
      }
      return false;
    };
    if (key == "z" || key == "x") {
      Down(key);
      const bool changed = changedWithin(seconds(60));
      Up(key);
      return changed;
    }
    for (int tap = 0; tap < 10; ++tap) {
      Tap(key, 0.03);
      if (changedWithin(seconds(5))) return true;
    }
    return false;
  }
  // Holds `key` down until the picture has moved and then holds still (a
  // walk that something stopped), or `limit` passes.
  bool WalkUntilStopped(const std::string& key, seconds limit) {
    const auto until = std::chrono::steady_clock::now() + Scaled(limit);
    const testsupport::ScreenPixels before = x_.ReadWindow(window_, 640, 480);
    const std::vector<char> still(before.rgb.size(), 0);
    Down(key);
    bool moved = false;
    while (!moved && std::chrono::steady_clock::now() < until) {
      moved = ChangedBeyond(before, x_.ReadWindow(window_, 640, 480), still);
      if (!moved) Sleep(milliseconds(20));
    }
    int stillLooks = 0;
    while (moved && stillLooks < 3 && std::chrono::steady_clock::now() < until)
      stillLooks = ScreenSettled(x_, window_) ? stillLooks + 1 : 0;
    Up(key);
    return moved && stillLooks == 3;
  }

 private:
  Process& p_;
  fs::path log_;
  testsupport::XWindowId window_;
  testsupport::VirtualDisplay x_;
};

// The slot file read back once it is complete (`limit` scaled).
bool ReadSlot(const fs::path& file, cSaveData& out, seconds limit) {
  const auto until = std::chrono::steady_clock::now() + Scaled(limit);
  do {
    if (fs::exists(file)) {
      const std::string bytes = ReadText(file);
      if (out.LoadFromBytes(std::vector<unsigned char>(bytes.begin(), bytes.end()))) return true;
    }
    Sleep(milliseconds(50));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

// In the slot list: the slot under the cursor, "Save here" (the question
// opens on "no"), and the file read back.
bool SaveHere(Story& story, const fs::path& file, cSaveData& out) {
  return story.Press("z") && story.Press("Up") && story.Press("z") && ReadSlot(file, out, seconds(60));
}

TEST(StoryOnX, NewGameClearSaveAndContinue) {
  if (testsupport::RerunUnderVirtualX({.width = 1024, .height = 768, .blackRoot = true, .keyRepeat = false})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::TempDir tmp;
  const fs::path project = tmp.path() / "game";
  const fs::path runtime = tmp.path() / "runtime";
  CopyTree(SampleProject(), project);
  fs::create_directories(runtime);
  const fs::path log = project / "Report_Game.txt";
  const fs::path slot1 = project / "user_data" / "story" / "Story01.dat";
  const fs::path slot2 = project / "user_data" / "story" / "Story02.dat";

  Process game({project.string()}, XEnv(runtime), tmp.path() / "err.txt");
  ASSERT_TRUE(WaitForText(game, log, "Start-up : done", 60)) << ReadText(log) << game.Stderr();
  const testsupport::XWindowId window = testsupport::FindWindowOfProcess(game.Pid(), testsupport::Scaled(20));
  ASSERT_NE(window, 0u) << "no window";
  ASSERT_TRUE(testsupport::FocusWindow(window));
  Story story(game, log, window);
  ASSERT_TRUE(story.NextScene("title", 1, seconds(30))) << ReadText(log);

  // New game: the first title entry.
  for (int i = 0; i < 4 && story.Lines("Scene : world map") == 0; ++i)
    story.HoldFor("z", "Scene : world map", 1, seconds(4));
  ASSERT_TRUE(story.NextScene("world map", 1, seconds(1))) << ReadText(log);

  // Walk right until the stage point stops the hero and asks; move to
  // "Play this stage" and confirm. Walking right does nothing in the
  // question box, and a question answered "no" puts the hero back one cell,
  // so a lost key only costs another round.
  for (int round = 0; round < 4 && story.Lines("Scene : play") == 0; ++round) {
    story.WalkUntilStopped("Right", seconds(30));
    story.Press("Up");
    story.HoldFor("z", "Scene : play", 1, seconds(8));
  }
  ASSERT_EQ(story.Lines("Scene : play"), 1u) << ReadText(log);

  // The stage: walk right to the brick wall, jump it, reach the flag. The
  // hero waits at the wall as long as needed; a jump that came too soon only
  // lands him short of it, and the next one goes over.
  Down("Right");
  const auto stageUntil = std::chrono::steady_clock::now() + Scaled(seconds(120));
  while (!story.WaitForLine("Stage : clear", 1, seconds(6)) && std::chrono::steady_clock::now() < stageUntil)
    Tap("z", 0.4);
  Up("Right");
  ASSERT_EQ(story.Lines("Stage : clear"), 1u) << ReadText(log);
  EXPECT_NE(ReadText(log).find(kFirstStage), std::string::npos);
  // The clear screen takes button 1 after a while; on the map, button 1 on a
  // cleared point does nothing.
  for (int i = 0; i < 20 && story.Lines("Scene : world map") < 2; ++i)
    story.HoldFor("z", "Scene : world map", 2, seconds(1));
  ASSERT_TRUE(story.NextScene("world map", 2, seconds(10))) << ReadText(log);

  // The map menu, "Save", slot 1, "Save here".
  for (int i = 0; i < 4 && story.Lines("Scene : map menu") == 0; ++i)
    story.HoldFor("x", "Scene : map menu", 1, seconds(4));
  ASSERT_TRUE(story.NextScene("map menu", 1, seconds(1))) << ReadText(log);
  ASSERT_TRUE(story.Press("z")) << "no slot list";  // Save: the slot list, on slot 1
  cSaveData saved;
  ASSERT_TRUE(SaveHere(story, slot1, saved)) << "slot 1 was not saved";
  ASSERT_GT(saved.m_Switches.size(), static_cast<size_t>(kFirstStageSwitch));
  EXPECT_EQ(saved.m_Switches[kFirstStageSwitch], 1) << "the first stage is not cleared";
  EXPECT_EQ(saved.m_Switches[0], 1);
  EXPECT_EQ(saved.m_MapX, kFirstPointX);
  EXPECT_EQ(saved.m_MapY, kFirstPointY);
  EXPECT_EQ(saved.m_StorySlot, 0);
  EXPECT_NE(saved.m_StageFile.find("World1"), std::string::npos) << saved.m_StageFile;

  // Back to the menu, up to its last entry "To the title" and confirm.
  ASSERT_TRUE(story.Press("x")) << "the slot list stayed";
  ASSERT_TRUE(story.Press("Up")) << "the menu's cursor stayed";
  ASSERT_TRUE(story.Press("z")) << "no question";
  ASSERT_TRUE(story.Press("Up")) << "the question's cursor stayed";
  ASSERT_TRUE(story.Press("z")) << "no answer";
  ASSERT_TRUE(story.NextScene("title", 2, seconds(60))) << ReadText(log);

  // Continue, slot 1.
  ASSERT_TRUE(story.Press("Down")) << "the title's cursor stayed";
  ASSERT_TRUE(story.Press("z")) << "no slot list";
  ASSERT_TRUE(story.Press("z")) << "slot 1 was not taken";
  ASSERT_TRUE(story.NextScene("world map", 3, seconds(60))) << ReadText(log);

  // The continued story is the saved one: saved again into slot 2, it holds
  // the same progress and place.
  for (int i = 0; i < 4 && story.Lines("Scene : map menu") < 2; ++i)
    story.HoldFor("x", "Scene : map menu", 2, seconds(4));
  ASSERT_TRUE(story.NextScene("map menu", 2, seconds(1))) << ReadText(log);
  ASSERT_TRUE(story.Press("z")) << "no slot list";  // on the slot last saved, slot 1
  ASSERT_TRUE(story.Press("Down")) << "the slot list's cursor stayed";
  cSaveData again;
  ASSERT_TRUE(SaveHere(story, slot2, again)) << "slot 2 was not saved";
  EXPECT_EQ(again.m_Switches, saved.m_Switches);
  EXPECT_EQ(again.m_Vars, saved.m_Vars);
  EXPECT_EQ(again.m_MapX, saved.m_MapX);
  EXPECT_EQ(again.m_MapY, saved.m_MapY);
  EXPECT_EQ(again.m_StageFile, saved.m_StageFile);
  EXPECT_EQ(again.m_Lives, saved.m_Lives);
  EXPECT_EQ(again.m_Score, saved.m_Score);
  EXPECT_EQ(again.m_StorySlot, 1);

  kill(game.Pid(), SIGTERM);
  game.Wait(30);
  EXPECT_FALSE(game.signalled);
  EXPECT_EQ(game.exitCode, 0) << game.Stderr();
  EXPECT_NE(ReadText(log).find("Exit : done"), std::string::npos) << ReadText(log);
}

}  // namespace
