#pragma once
// The flags that cross between the window thread and the game threads, and
// the ids of the requests the main window takes. Kept apart from the window
// itself so the director and start-up need not see it.
#include <atomic>
#include <cstdint>

#include "platform/Messages.h"

// Flags crossing threads.
extern std::atomic<int32_t> AppActive;
// Set once the window has had the focus (WM_ACTIVATEAPP).
extern std::atomic<int32_t> AppHadFocus;
extern std::atomic<uint8_t> GameRunning;
extern std::atomic<int32_t> LaunchedByEditor;
extern std::atomic<platform::HWND> MainWndHandle;
extern std::atomic<int32_t> NameEntryDone;
extern std::atomic<int32_t> DialogDone;
extern std::atomic<int32_t> DialogResult;

// The game waits while its window is inactive, once it has had the focus: a
// window that another keeps from the focus from the start (a window
// manager's message, a window of the user's) still starts and plays.
inline bool GameWaitsForTheFocus() { return !AppActive.load() && AppHadFocus.load(); }

constexpr platform::UINT kWmNameEntry = platform::WM_USER + 1;
constexpr platform::UINT kWmOpenStage = platform::WM_USER + 2;
constexpr platform::UINT kWmOpenReplay = platform::WM_USER + 3;
constexpr platform::UINT kWmSaveReplay = platform::WM_USER + 4;
constexpr platform::UINT kWmPlaySound = platform::WM_USER + 5;
constexpr platform::UINT kWmPlayMusic = platform::WM_USER + 6;
constexpr platform::UINT kWmRestoreDevice = platform::WM_USER + 100;
