#include "app/frame/BgmDefaults.h"

#include <string>

#include "app/frame/ProgramObjects.h"

namespace {

// The music manager's default file tables: title, world map, challenge, options, stage.
cVector<std::string> g_OggNames, g_MidiNames;
const char* const kBgmNames[5] = {"Title", "WorldMap", "Challenge", "Option", "Stage"};

}  // namespace

int InitBgmManager() {
  g_OggNames.assign(5, std::string());
  g_MidiNames.assign(5, std::string());
  for (int i = 0; i < 5; ++i) {
    g_OggNames[i] = std::string("bgm\\") + kBgmNames[i] + ".ogg";
    g_MidiNames[i] = std::string("bgm\\") + kBgmNames[i] + ".mid";
  }
  return BgmManager.Init(1, &g_OggNames, &g_MidiNames, 5);
}
