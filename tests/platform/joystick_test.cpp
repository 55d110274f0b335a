// ctest-label: input
// Joysticks plugged in and out while the main thread pumps, with SDL's
// virtual joystick standing in for a device.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <functional>

#include "platform/Joystick.h"
#include "platform/Window.h"
#include "tests/support/Wait.h"

namespace {

using namespace platform;

// Each round waits up to 10 ms for a message, dispatches everything queued, then tests done, so
// state changed by the dispatched messages is seen in the same round. It returns false only once
// testsupport::kWaitDeadline has passed without done turning true.
bool PumpUntil(const std::function<bool()>& done) {
  auto until = std::chrono::steady_clock::now() + testsupport::kWaitDeadline;
  while (std::chrono::steady_clock::now() < until) {
    WaitWindowMessage(10);
    MSG m;
    while (PeekWindowMessage(&m)) DispatchMessage(&m);
    if (done()) return true;
  }
  return false;
}

TEST(Joystick, HotPlugAxesShiftedAndButtons) {
  ASSERT_TRUE(InitWindowSystem()) << GetWindowError();
  JoyState s;
  EXPECT_FALSE(ReadJoystick(0, s)) << "nothing plugged in";
  EXPECT_FALSE(ReadJoystick(99, s));

  // The virtual device has 2 axes, 40 buttons and no hats; 40 buttons is what lets button 35 exist
  // past the 32 that fit in the word.
  const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 40, 0);
  ASSERT_GE(device, 0) << SDL_GetError();
  ASSERT_TRUE(PumpUntil([&] { return ReadJoystick(0, s); })) << "the plug-in was not seen";
  SDL_Joystick* handle = SDL_JoystickOpen(device);  // a second handle to drive it
  ASSERT_NE(handle, nullptr);

  struct {
    Sint16 x, y;
    uint32_t wantX, wantY;
  } const cases[] = {{-32768, 32767, 0, 65535}, {0, -1, 32768, 32767}, {-22768, 22767, 10000, 55535}};
  for (const auto& c : cases) {
    SDL_JoystickSetVirtualAxis(handle, 0, c.x);
    SDL_JoystickSetVirtualAxis(handle, 1, c.y);
    SDL_JoystickSetVirtualButton(handle, 0, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(handle, 31, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(handle, 35, SDL_PRESSED);  // beyond the 32 buttons of the word
    EXPECT_TRUE(PumpUntil([&] { return ReadJoystick(0, s) && s.x == c.wantX && s.y == c.wantY; }))
        << c.x << "," << c.y << " read as " << s.x << "," << s.y;
    // Buttons 0 and 31 set bits 0 and 31, giving 0x80000001, and button 35 leaves no trace.
    // Nothing is released between cases, so every case expects the same mask.
    EXPECT_EQ(s.buttons, 0x80000001u);
  }

  SDL_JoystickClose(handle);
  ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0);
  EXPECT_TRUE(PumpUntil([&] { return !ReadJoystick(0, s); })) << "the unplug was not seen";
  ShutdownWindowSystem();
}

}  // namespace
