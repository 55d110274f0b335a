#pragma once
// What start-up decides and the rest of the program consults: the screen
// mode, how frames are presented, whether the start file is played, and the
// seams by which other parts of the program take part in start-up. The scene
// director owns the one instance and hands it to the scenes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// The parts of start-up that other parts of the program own.
struct sStartupHooks {
  // The engine's command, condition and parameter tables, before any data.
  std::function<void()> BuildParamTable;
  // The engine's tables built from the database, once it is loaded.
  std::function<void()> BuildRuntimeTables;
  // On an 8-bit screen, the options' palette variant; false fails start-up.
  std::function<bool(int palette)> LoadHbtPalette;
  // Free play of the start file, the last part of start-up; false fails it.
  std::function<bool(const std::string& path, int fromStartFile)> StartFreeStage;
};

class cStartupState {
 public:
  cStartupState() = default;
  cStartupState(const cStartupState&) = delete;
  cStartupState& operator=(const cStartupState&) = delete;

  void SetHooks(sStartupHooks hooks);
  // The hooks installed so far (to add one without dropping the others).
  sStartupHooks Hooks() const;

  // The program runs in a window (read on several threads).
  std::atomic<int32_t> m_bWindowed{0};
  // DirectDraw presents by a 640x480 blit instead of a flip.
  std::atomic<int32_t> m_bPresentByBlit{0};
  // The start file is being played.
  std::atomic<int32_t> m_bStartFilePlay{0};
  // The colour depth given to the graphics library (8, 16 or 32).
  int32_t m_nScreenBpp = 0;
  // The game title, which the stand-in scene draws (set before GameWorker starts).
  std::string m_StandInTitle;

 private:
  mutable std::mutex m_HookMutex;
  sStartupHooks m_Hooks;
};
