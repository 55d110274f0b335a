// What a game's files can make the player hold, loaded the way the player
// loads them: bench/worst_case.py plants a project of files at every limit
// and runs this in it, taking its peak resident size.
//
//     worst-case-probe PROJECT
//
// Loads the user records, every wave/*.wav as a sound, every bmp/*.bmp as a
// picture held on a surface, and the SoundFont of bgm/; prints what was
// taken and what refused.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/BootData.h"
#include "app/frame/WindowData.h"
#include "data/Option.h"
#include "media/graphics/Bmp.h"
#include "media/graphics/DDDevice.h"
#include "media/input/Input.h"
#include "media/sound/DSound.h"
#include "platform/Audio.h"
#include "platform/AudioSynth.h"
#include "platform/FileSystem.h"

namespace {

std::vector<std::string> Files(const char* folder, const char* ext) {
  std::vector<std::string> out;
  for (const std::string& name : platform::ListFolder(folder))
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ext) == 0) out.push_back(std::string(folder) + "\\" + name);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: worst-case-probe PROJECT\n");
    return 2;
  }
  platform::SetProjectRoot(argv[1]);
  platform::ConfineToProject(true);

  cWindowData window;
  cBootData boot;
  cOption option;
  KEYCONFIG keys{};
  std::printf("records: window %d boot %d option %d keys %d\n", window.Load(kWindowDataPath), boot.Load(kBootDataPath),
              option.Load("user_data\\Option.dat"), LoadKeyConfig("user_data\\KeyConfig.dat", keys));

  platform::AudioSetHeadless(48000);
  DS_Init(nullptr, 48000, 16, 2);
  std::vector<std::unique_ptr<DSDATA>> sounds;
  int soundsTaken = 0, soundsRefused = 0;
  for (const std::string& path : Files("wave", ".wav")) {
    auto entry = std::make_unique<DSDATA>();
    (DS_CreateSound(*entry, path, 1, 0) ? soundsTaken : soundsRefused)++;
    sounds.push_back(std::move(entry));
  }
  std::printf("sounds: %d taken, %d refused, %llu bytes held\n", soundsTaken, soundsRefused,
              static_cast<unsigned long long>(platform::SoundMemoryInUse()));

  std::vector<std::unique_ptr<cPixelSurface>> surfaces;
  int picturesTaken = 0, picturesRefused = 0;
  for (const std::string& path : Files("bmp", ".bmp")) {
    cBitmapImage image;
    std::string why;
    if (!LoadBmpFile(path, image, &why)) {
      ++picturesRefused;
      continue;
    }
    auto surface = std::make_unique<cPixelSurface>(DDFMT_X8R8G8B8, image.nWidth, image.nHeight, DDPOOL_SYSTEMMEM);
    for (int y = 0; y < image.nHeight; ++y)
      std::memcpy(surface->Row(y), image.Pixels.data() + static_cast<size_t>(y) * image.nWidth,
                  static_cast<size_t>(image.nWidth) * 4);
    surfaces.push_back(std::move(surface));
    ++picturesTaken;
  }
  std::printf("pictures: %d taken, %d refused, %llu bytes held\n", picturesTaken, picturesRefused,
              static_cast<unsigned long long>(PixelMemoryInUse()));

  platform::AudioStart();
  std::string error;
  const bool synth = platform::AcquireMidiSynth(&error) != nullptr;
  std::printf("soundfont: %s%s\n", synth ? platform::LoadedSoundFont().c_str() : "none: ", synth ? "" : error.c_str());
  for (const std::string& refusal : platform::SoundFontRefusals())
    std::printf("soundfont refused: %s\n", refusal.c_str());
  std::fflush(stdout);
  // Everything is freed by the end of the process.
  std::_Exit(0);
}
