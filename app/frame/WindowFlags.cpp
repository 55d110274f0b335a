/*
 * Defines the flags shared across threads; each starts at zero or null.
 */
#include "app/frame/WindowFlags.h"

std::atomic<int32_t> AppActive{0};
std::atomic<int32_t> AppHadFocus{0};
std::atomic<uint8_t> GameRunning{0};
std::atomic<int32_t> LaunchedByEditor{0};
std::atomic<platform::HWND> MainWndHandle{nullptr};
std::atomic<int32_t> NameEntryDone{0};
std::atomic<int32_t> DialogDone{0};
std::atomic<int32_t> DialogResult{0};
