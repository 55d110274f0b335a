/*
 * Text from SDL's input events is kept in a mutex-guarded deque under increasing numbers. Only the
 * number is posted as wParam, and the receiver removes the text with TakeTextInput. Only the 64
 * newest entries are kept. Separately, 256 atomic flags mark swallowed keys: a key-down event only
 * reads its flag, while a key-up event clears it.
 */
#include "platform/TextInput.h"

#include <SDL.h>

#include <array>
#include <atomic>
#include <deque>
#include <mutex>

#include "platform/Keyboard.h"
#include "platform/XErrors.h"

namespace platform {
namespace {

constexpr size_t kKeptEntries = 64;

struct Store {
  std::mutex mutex;
  std::deque<std::pair<WPARAM, TextInputEntry>> entries;
  // Numbers start at 1 and grow by one for each entry.
  WPARAM next = 1;
};
Store& TheStore() {
  // The store is allocated and never destroyed, so calls made during static destruction still find
  // a live mutex and deque.
  static Store& s = *new Store;
  return s;
}

std::atomic<bool> g_enabled{false};  // set by the window thread, read anywhere
std::array<std::atomic<bool>, 256> g_swallowed{};

bool PostEntry(HWND hwnd, UINT msg, TextInputEntry entry) {
  Store& s = TheStore();
  WPARAM id;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    id = s.next++;
    // When a 65th entry arrives, the oldest is dropped, and its later TakeTextInput returns false.
    s.entries.emplace_back(id, std::move(entry));
    while (s.entries.size() > kKeptEntries) s.entries.pop_front();
  }
  // The post happens after the lock is released, because the failure path calls TakeTextInput,
  // which takes the same mutex.
  if (PostMessage(hwnd, msg, id, 0)) return true;
  TextInputEntry dropped;
  TakeTextInput(id, dropped);
  return false;
}

}  // namespace

void EnableTextInput(bool on) {
  g_enabled = on;
  // A broken connection to the display is not used again.
  if (!SDL_WasInit(SDL_INIT_VIDEO) || XConnectionBroken()) return;
  if (on)
    SDL_StartTextInput();
  else
    SDL_StopTextInput();
}

void SetTextInputRect(int x, int y, int w, int h) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) || XConnectionBroken()) return;
  SDL_Rect r{x, y, w, h};
  SDL_SetTextInputRect(&r);
}

bool PostTextCommit(HWND hwnd, const std::string& utf8) { return PostEntry(hwnd, WM_TEXT_COMMIT, {utf8, 0}); }

bool PostTextComposition(HWND hwnd, const std::string& utf8, int cursor) {
  return PostEntry(hwnd, WM_TEXT_COMPOSITION, {utf8, cursor});
}

bool TakeTextInput(WPARAM entry, TextInputEntry& out) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (auto it = s.entries.begin(); it != s.entries.end(); ++it) {
    if (it->first != entry) continue;
    out = std::move(it->second);
    s.entries.erase(it);
    return true;
  }
  return false;
}

void ForwardSdlTextEvent(const SDL_Event& event, HWND mainWindow) {
  // While text input is off or there is no main window, SDL's text events are dropped rather than
  // stored.
  if (!g_enabled || !mainWindow) return;
  if (event.type == SDL_TEXTINPUT) {
    PostTextCommit(mainWindow, event.text.text);
  } else if (event.type == SDL_TEXTEDITING) {
    // The composition cursor is SDL's edit start.
    PostTextComposition(mainWindow, event.edit.text, event.edit.start);
  }
}

std::string GetClipboardUtf8() {
  if (!SDL_WasInit(SDL_INIT_VIDEO) || XConnectionBroken() || !SDL_HasClipboardText()) return {};
  char* text = SDL_GetClipboardText();
  // A null clipboard text becomes an empty string.
  std::string out = text ? text : "";
  SDL_free(text);
  return out;
}

void SwallowHeldKeys() {
  for (int vk = 0; vk < 256; ++vk) {
    // Mouse buttons are skipped, so a held click is not swallowed.
    if (vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON) continue;
    if (IsKeyDown(vk)) g_swallowed[static_cast<size_t>(vk)] = true;
  }
}

void SwallowKey(int vk, bool on) {
  if (vk >= 0 && vk < 256) g_swallowed[static_cast<size_t>(vk)] = on;
}

bool IsKeyEventSwallowed(int vk, bool down) {
  if (vk < 0 || vk >= 256) return false;
  std::atomic<bool>& flag = g_swallowed[static_cast<size_t>(vk)];
  // Key-down events, including repeats, only read the flag. The first key-up event returns true
  // and clears it, so that release is hidden and the next press passes through.
  return down ? flag.load() : flag.exchange(false);
}

void ResetSwallowedKeys() {
  for (auto& s : g_swallowed) s = false;
}

}  // namespace platform
