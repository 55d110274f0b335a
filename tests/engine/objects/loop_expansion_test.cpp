// ctest-label: engine
#include "engine/objects/LoopExpansion.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestSupport.h"

namespace {

// "ABC" spells plain commands named by their text; "L(p0,p1)" is a loop.
cFlowCmd Plain(char name) {
  cFlowCmd c;
  c.m_CmdKind = 1;
  c.m_Text = std::string(1, name);
  return c;
}

cFlowCmd Loop(int repeat, int body, uint8_t cmdSet = 0) {
  cFlowCmd c;
  c.m_CmdSet = cmdSet;
  c.m_CmdKind = cmdSet == 0 ? 39 : 24;
  c.m_Params = {repeat, body};
  return c;
}

// The log lines that report a cut loop.
std::vector<std::string> CutLines(const testsupport::LogCapture& log) {
  std::vector<std::string> cut;
  for (const std::string& line : log.Lines())
    if (line.find("cut to") != std::string::npos) cut.push_back(line);
  return cut;
}

std::string Spell(const cVector<cFlowCmd>& cmds) {
  std::string s;
  for (const auto& c : cmds) s += IsLoopCmd(c) ? std::string("L") : c.m_Text;
  return s;
}

cVector<cFlowCmd> Cmds(std::initializer_list<cFlowCmd> list) { return cVector<cFlowCmd>(list); }

struct LoopCase {
  const char* name;
  cVector<cFlowCmd> cmds;
  const char* expanded;
};

TEST(LoopExpansion, Table) {
  const LoopCase cases[] = {
      {"three times two", Cmds({Loop(3, 2), Plain('A'), Plain('B'), Plain('C')}), "ABABABC"},
      {"body past the end repeats what exists", Cmds({Plain('X'), Loop(3, 5), Plain('A'), Plain('B')}), "XABABAB"},
      {"loop at the end has no body", Cmds({Plain('A'), Loop(4, 2)}), "A"},
      {"repeat 1 leaves the body once", Cmds({Loop(1, 2), Plain('A'), Plain('B'), Plain('C')}), "ABC"},
      {"repeat 0 leaves the body once", Cmds({Loop(0, 2), Plain('A'), Plain('B')}), "AB"},
      {"negative repeat leaves the body once", Cmds({Loop(-5, 1), Plain('A'), Plain('B')}), "AB"},
      {"negative body length repeats nothing", Cmds({Loop(3, -2), Plain('A'), Plain('B')}), "AB"},
      {"body length 0", Cmds({Loop(3, 0), Plain('A')}), "A"},
      {"two successive loops", Cmds({Loop(2, 1), Plain('A'), Loop(3, 1), Plain('B'), Plain('C')}), "AABBBC"},
      // The inner loop is copied with the outer body, then each copy expands.
      {"nested", Cmds({Loop(2, 3), Plain('A'), Loop(2, 1), Plain('B'), Plain('C')}), "ABBABBC"},
      {"item loop", Cmds({Loop(2, 1, 1), Plain('A'), Plain('B')}), "AAB"},
  };
  for (const auto& c : cases) {
    cVector<cFlowCmd> cmds = c.cmds;
    ExpandLoops(cmds);
    EXPECT_EQ(Spell(cmds), c.expanded) << c.name;
  }
}

TEST(LoopExpansion, KindsThatAreNotLoops) {
  cFlowCmd itemKind39 = Loop(3, 1);
  itemKind39.m_CmdSet = 1;  // item kind 39 does not exist; not a loop
  cFlowCmd charaKind24 = Loop(3, 1);
  charaKind24.m_CmdKind = 24;
  EXPECT_FALSE(IsLoopCmd(itemKind39));
  EXPECT_FALSE(IsLoopCmd(charaKind24));
  cVector<cFlowCmd> none = Cmds({Plain('A'), itemKind39, charaKind24});
  ExpandLoops(none);
  ASSERT_EQ(none.size(), 3u);
  EXPECT_EQ(none[1].m_CmdKind, 39);
  EXPECT_EQ(none[2].m_CmdKind, 24);
  cVector<cFlowCmd> one = Cmds({Loop(2, 1), Plain('A')});
  ExpandLoops(one);
  EXPECT_EQ(Spell(one), "AA");
}

TEST(LoopExpansion, GrowthIsCapped) {
  // 1000 x 1000 x 1000 would be a billion commands.
  cVector<cFlowCmd> cmds = Cmds({Loop(1000, 3), Loop(1000, 2), Loop(1000, 1), Plain('A'), Plain('B')});
  testsupport::LogCapture log;
  ExpandLoops(cmds);
  EXPECT_EQ(CutLines(log).size(), 1u);
  EXPECT_LE(cmds.size(), kMaxExpandedCmds);
  EXPECT_GT(cmds.size(), 1000u);
  for (const auto& c : cmds) EXPECT_FALSE(IsLoopCmd(c));
  EXPECT_EQ(cmds.back().m_Text, "B");
}

cVector<cFlowCmd> Repeated(char name, int count) { return cVector<cFlowCmd>(static_cast<size_t>(count), Plain(name)); }

cVector<cFlowCmd> Join(std::initializer_list<cVector<cFlowCmd>> parts) {
  cVector<cFlowCmd> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Flows whose expansion reaches the cap, or whose loops copy loops. Each
// ends (the first two never did: each pass copied in one loop for the one it
// removed), with one cut line for the flow, and from the cut on every loop
// leaves its body once. A flow of n commands may add 10000 - n by copies.
struct CutCase {
  const char* name;
  cVector<cFlowCmd> cmds;
  std::string expanded;
  const char* cutLine;
};

TEST(LoopExpansion, ExpansionEndsAtTheCapWithOneLogLine) {
  const CutCase cases[] = {
      // The body is the next loop, whose body lies past the first's: each
      // pass copies one loop and removes one, so the flow never grows. The
      // 9997 copies allowed are used up one per pass; the loop after them
      // is cut and the last one leaves its body once.
      {"a loop copying the loop after it", Cmds({Loop(2, 1), Loop(2, 1), Plain('A')}), "A",
       "loop of 2 x 1 commands cut to 1 repeats"},
      // 9996 may be added: 4998 copies of the two-command body (4999 repeats).
      // The 9998 loops left each hold the next one and repeat no more.
      {"loops left at the cap each holding a loop", Cmds({Loop(100000, 2), Loop(3, 1), Loop(3, 1), Plain('A')}), "A",
       "loop of 100000 x 2 commands cut to 4999 repeats"},
      // As above with a plain command in the body: 4999 loops each leave
      // their 'B' once.
      {"loops left at the cap each holding a command", Cmds({Loop(100000, 2), Loop(3, 1), Plain('B'), Plain('A')}),
       std::string(4999, 'B') + "A", "loop of 100000 x 2 commands cut to 4999 repeats"},
      // 9000 commands: 1000 may be added, one copy of the 600-command body.
      // The later loop would still fit (4 of the 400 left) but runs once.
      {"a later loop that would fit runs once",
       Join({Cmds({Loop(3, 600)}), Repeated('A', 600), Cmds({Loop(5, 1), Plain('B')}), Repeated('C', 8397)}),
       std::string(1200, 'A') + "B" + std::string(8397, 'C'), "loop of 3 x 600 commands cut to 2 repeats"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::LogCapture log;
    cVector<cFlowCmd> cmds = c.cmds;
    // An expansion that never ends shows as the suite's time limit.
    ExpandLoops(cmds);
    EXPECT_EQ(Spell(cmds), c.expanded);
    EXPECT_EQ(CutLines(log), std::vector<std::string>{c.cutLine});
  }
}

}  // namespace
