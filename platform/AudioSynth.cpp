#include "platform/AudioSynth.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <fluidsynth.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/Audio.h"
#include "platform/FileSystem.h"
#include "platform/ThreadName.h"

namespace platform {
namespace {

// FluidSynth and the many libraries it brings in (sound servers, GLib,
// OpenMP...) are opened when a synthesiser is first built, on the loading
// thread: a process that maps them at start-up spends tens of milliseconds
// before its first frame, and a game without MIDI never needs them.
// clang-format off
#define BRINDLE_FLUID_FUNCTIONS(X)                                                                        \
  X(new_fluid_settings) X(delete_fluid_settings) X(fluid_settings_setnum) X(fluid_settings_setint)        \
  X(fluid_settings_dupstr) X(fluid_free) X(new_fluid_synth) X(delete_fluid_synth) X(fluid_synth_sfload)   \
  X(fluid_synth_noteoff) X(fluid_synth_noteon) X(fluid_synth_key_pressure) X(fluid_synth_cc)              \
  X(fluid_synth_program_change) X(fluid_synth_channel_pressure) X(fluid_synth_pitch_bend)                 \
  X(fluid_synth_sysex) X(fluid_synth_all_sounds_off) X(fluid_synth_write_float) X(fluid_set_log_function)        \
  X(new_fluid_defsfloader) X(fluid_sfloader_set_callbacks) X(fluid_synth_add_sfloader)
// clang-format on

struct FluidApi {
  bool ok = false;
  std::string error;                           // why it is not ok
  void (*omp_set_num_threads)(int) = nullptr;  // present when FluidSynth was built with OpenMP
#define BRINDLE_FLUID_POINTER(name) decltype(&::name) name = nullptr;
  BRINDLE_FLUID_FUNCTIONS(BRINDLE_FLUID_POINTER)
#undef BRINDLE_FLUID_POINTER
};

const FluidApi& Fluid() {
  static const FluidApi* const api = [] {
    auto* a = new FluidApi;  // lives to the end, as the library does
    void* lib = nullptr;
    for (const char* name : {"libfluidsynth.so.3", "libfluidsynth.so"})
      if ((lib = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
    if (!lib) {
      const char* why = dlerror();
      a->error = std::string("FluidSynth cannot be opened: ") + (why ? why : "not found");
      return a;
    }
    bool all = true;
#define BRINDLE_FLUID_LOAD(name)                                          \
  a->name = reinterpret_cast<decltype(a->name)>(dlsym(lib, #name));       \
  if (!a->name && all) a->error = "FluidSynth lacks the function " #name; \
  all = all && a->name != nullptr;
    BRINDLE_FLUID_FUNCTIONS(BRINDLE_FLUID_LOAD)
#undef BRINDLE_FLUID_LOAD
    // The handle finds the symbols of the libraries FluidSynth itself needs.
    a->omp_set_num_threads = reinterpret_cast<void (*)(int)>(dlsym(lib, "omp_set_num_threads"));
    a->ok = all;
    return a;
  }();
  return *api;
}

// FluidSynth runs its effects and its sample loading in OpenMP parallel
// regions. Inside the audio callback one thread is enough and keeps the
// timing steady.
void SingleThreadedEffects() {
  static thread_local bool done = false;
  if (done) return;
  done = true;
  if (auto set = Fluid().omp_set_num_threads) set(1);  // per thread: each rendering thread asks once
}

const char* const kDebianSoundFonts[] = {
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",  // fluid-soundfont-gm
    "/usr/share/sounds/sf2/TimGM6mb.sf2",    // timgm6mb-soundfont
};

bool IsFile(const std::string& native) {
  std::error_code ec;
  return !native.empty() && std::filesystem::is_regular_file(native, ec);
}

bool EndsWithSf2(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".sf2";
}

// Set by StopMidiSynthLoad: the SoundFont being read fails at its next read.
std::atomic<bool> g_stopLoad{false};

// SoundFonts reach FluidSynth through its loader's file callbacks, on a
// descriptor that was checked (regular file, within the SoundFont limit)
// when it was opened: FluidSynth never opens a path itself. The name it is
// given is a token that stands for the descriptor; each open of it gets its
// own position, since FluidSynth opens a file a second time for its samples.
struct CheckedFonts {
  std::mutex mutex;
  std::map<std::string, int> fds;  // token -> checked descriptor
  uint64_t next = 0;
};
CheckedFonts& Fonts() {
  static auto* fonts = new CheckedFonts;  // lives to the end, as FluidSynth may
  return *fonts;
}

struct FontHandle {
  int fd = -1;
  int64_t size = 0;
  int64_t pos = 0;
};

void* FontOpen(const char* name) {
  CheckedFonts& f = Fonts();
  std::lock_guard<std::mutex> lock(f.mutex);
  const auto it = f.fds.find(name ? name : "");
  if (it == f.fds.end()) return nullptr;
  struct stat st {};
  if (fstat(it->second, &st) != 0) return nullptr;
  return new FontHandle{it->second, static_cast<int64_t>(st.st_size), 0};
}

std::function<void()>* g_readHook = nullptr;  // tests: runs before each read

int FontRead(void* buf, fluid_long_long_t count, void* handle) {
  if (g_readHook) (*g_readHook)();
  auto* h = static_cast<FontHandle*>(handle);
  auto* out = static_cast<char*>(buf);
  if (count < 0 || count > h->size - h->pos) return FLUID_FAILED;
  while (count > 0) {
    if (g_stopLoad.load()) return FLUID_FAILED;  // a close is waiting: give the load up
    const size_t piece = static_cast<size_t>(std::min<fluid_long_long_t>(count, 1 << 20));
    const ssize_t n = ReadAllAt(h->fd, out, piece, static_cast<off_t>(h->pos));
    if (n <= 0) return FLUID_FAILED;
    out += n;
    h->pos += n;
    count -= n;
  }
  return FLUID_OK;
}

int FontSeek(void* handle, fluid_long_long_t offset, int origin) {
  auto* h = static_cast<FontHandle*>(handle);
  int64_t base = 0;
  if (origin == SEEK_CUR)
    base = h->pos;
  else if (origin == SEEK_END)
    base = h->size;
  else if (origin != SEEK_SET)
    return FLUID_FAILED;
  if ((offset < 0 && -offset > base) || (offset > 0 && offset > h->size - base)) return FLUID_FAILED;
  h->pos = base + offset;
  return FLUID_OK;
}

fluid_long_long_t FontTell(void* handle) { return static_cast<FontHandle*>(handle)->pos; }

int FontClose(void* handle) {
  delete static_cast<FontHandle*>(handle);
  return FLUID_OK;
}

// A checked descriptor registered under a fresh token while FluidSynth loads
// from it (a fresh token each time: FluidSynth caches samples by name).
class CheckedFont {
 public:
  CheckedFont(int fd) : fd_(fd) {
    CheckedFonts& f = Fonts();
    std::lock_guard<std::mutex> lock(f.mutex);
    token_ = "brindle-checked-soundfont-" + std::to_string(++f.next);
    f.fds[token_] = fd_;
  }
  ~CheckedFont() {
    {
      CheckedFonts& f = Fonts();
      std::lock_guard<std::mutex> lock(f.mutex);
      f.fds.erase(token_);
    }
    close(fd_);
  }
  CheckedFont(const CheckedFont&) = delete;
  CheckedFont& operator=(const CheckedFont&) = delete;
  const std::string& Token() const { return token_; }

 private:
  int fd_;
  std::string token_;
};

// FluidSynth's error lines during a load, kept for the reason of a refusal
// instead of going to standard error.
thread_local std::string* t_fluidErrors = nullptr;
void KeepFluidError(int, const char* message, void*) {
  if (t_fluidErrors && message && t_fluidErrors->size() < 1024) {
    if (!t_fluidErrors->empty()) *t_fluidErrors += "; ";
    *t_fluidErrors += message;
  }
}

std::mutex g_refusalsMutex;
std::vector<std::string> g_refusals;  // of the last build
std::string g_loadedFont;

class FluidSynth final : public MidiSynth {
 public:
  ~FluidSynth() override {
    if (synth_) Fluid().delete_fluid_synth(synth_);
    if (settings_) Fluid().delete_fluid_settings(settings_);
  }

  bool Create(int rate, std::string* error) {
    if (!Fluid().ok) return Fail(error, Fluid().error.c_str());
    SingleThreadedEffects();  // the SoundFont's samples are loaded in parallel regions too
    rate_ = rate;
    settings_ = Fluid().new_fluid_settings();
    if (!settings_) return Fail(error, "fluid settings");
    Fluid().fluid_settings_setnum(settings_, "synth.sample-rate", rate);
    // Explicit levels: FluidSynth's own defaults (gain 0.2) are too quiet next to the effects.
    Fluid().fluid_settings_setnum(settings_, "synth.gain", 0.5);
    Fluid().fluid_settings_setint(settings_, "synth.reverb.active", 1);
    Fluid().fluid_settings_setnum(settings_, "synth.reverb.room-size", 0.2);
    Fluid().fluid_settings_setnum(settings_, "synth.reverb.damp", 0.0);
    Fluid().fluid_settings_setnum(settings_, "synth.reverb.width", 0.5);
    Fluid().fluid_settings_setnum(settings_, "synth.reverb.level", 0.5);
    Fluid().fluid_settings_setint(settings_, "synth.chorus.active", 1);
    Fluid().fluid_settings_setint(settings_, "synth.chorus.nr", 3);
    Fluid().fluid_settings_setnum(settings_, "synth.chorus.level", 1.0);
    Fluid().fluid_settings_setnum(settings_, "synth.chorus.speed", 0.3);
    Fluid().fluid_settings_setnum(settings_, "synth.chorus.depth", 8.0);
    // 64 voices: the densest Debian test tunes peak at 87 voices, and past 64 the
    // quietest release tails are taken first; a tune may then cost no more than
    // 64 voices (256 let a busy tune take a seventh of a core). Interpolation
    // stays at FluidSynth's fourth order: linear saves a tenth of the cost but
    // dulls and aliases transposed samples.
    Fluid().fluid_settings_setint(settings_, "synth.polyphony", 64);
    // Rendering runs inside the mixer: no threads of its own, no locked memory.
    Fluid().fluid_settings_setint(settings_, "synth.cpu-cores", 1);
    Fluid().fluid_settings_setint(settings_, "synth.lock-memory", 0);
    synth_ = Fluid().new_fluid_synth(settings_);
    if (!synth_) return Fail(error, "fluid synth");
    fluid_sfloader_t* loader = Fluid().new_fluid_defsfloader(settings_);
    if (!loader) return Fail(error, "fluid SoundFont loader");
    Fluid().fluid_sfloader_set_callbacks(loader, FontOpen, FontRead, FontSeek, FontTell, FontClose);
    Fluid().fluid_synth_add_sfloader(synth_, loader);  // the synthesiser owns it, and asks it first
    std::vector<std::string> refusals;
    std::string loaded, unlisted;
    const std::vector<std::string> candidates = SoundFontCandidates(&unlisted);
    if (!unlisted.empty()) refusals.push_back(unlisted);
    for (const std::string& path : candidates) {
      if (g_stopLoad.load()) break;
      std::string why;
      const int fd = OpenRegularFile(path, FileKind::SoundFont, &why);
      if (fd >= 0) {
        CheckedFont font(fd);
        std::string errors;
        t_fluidErrors = &errors;
        const int id = Fluid().fluid_synth_sfload(synth_, font.Token().c_str(), 1);
        t_fluidErrors = nullptr;
        if (id != FLUID_FAILED) {
          loaded = path;
          break;
        }
        why = g_stopLoad.load() ? "loading stopped" : errors.empty() ? "not a SoundFont" : errors;
      }
      refusals.push_back(path + " (" + why + ")");
    }
    {
      std::lock_guard<std::mutex> lock(g_refusalsMutex);
      g_refusals = refusals;
      g_loadedFont = loaded;
    }
    if (!loaded.empty()) return true;
    std::string text = g_stopLoad.load() ? "loading stopped" : "no SoundFont could be loaded";
    for (size_t i = 0; i < refusals.size(); ++i) text += (i ? "; " : ": ") + refusals[i];
    if (error) *error = text;
    return false;
  }

  void ShortMessage(uint8_t status, uint8_t d1, uint8_t d2) override {
    int ch = status & 0x0F;
    switch (status & 0xF0) {
      case 0x80: Fluid().fluid_synth_noteoff(synth_, ch, d1); break;
      case 0x90: Fluid().fluid_synth_noteon(synth_, ch, d1, d2); break;
      case 0xA0: Fluid().fluid_synth_key_pressure(synth_, ch, d1, d2); break;
      case 0xB0: Fluid().fluid_synth_cc(synth_, ch, d1, d2); break;
      case 0xC0: Fluid().fluid_synth_program_change(synth_, ch, d1); break;
      case 0xD0: Fluid().fluid_synth_channel_pressure(synth_, ch, d1); break;
      case 0xE0: Fluid().fluid_synth_pitch_bend(synth_, ch, (d2 << 7) | d1); break;
      default: break;  // system messages carry nothing for the synthesiser
    }
  }

  void SysEx(const uint8_t* data, size_t size) override {
    if (size == 0 || size > 65536) return;
    Fluid().fluid_synth_sysex(synth_, reinterpret_cast<const char*>(data), static_cast<int>(size), nullptr, nullptr,
                              nullptr, 0);
  }

  void SoundOff() override {
    for (int ch = 0; ch < 16; ++ch) {
      Fluid().fluid_synth_all_sounds_off(synth_, ch);
      Fluid().fluid_synth_cc(synth_, ch, 121, 0);  // reset controllers
    }
  }

  void Render(float* out, int frames) override {
    if (frames <= 0) return;
    SingleThreadedEffects();
    if (left_.size() < static_cast<size_t>(frames)) {
      left_.resize(static_cast<size_t>(frames));
      right_.resize(static_cast<size_t>(frames));
    }
    Fluid().fluid_synth_write_float(synth_, frames, left_.data(), 0, 1, right_.data(), 0, 1);
    for (int i = 0; i < frames; ++i) {
      out[i * 2] += left_[static_cast<size_t>(i)];
      out[i * 2 + 1] += right_[static_cast<size_t>(i)];
    }
  }

  int SampleRate() const override { return rate_; }

 private:
  static bool Fail(std::string* error, const char* what) {
    if (error) *error = what;
    return false;
  }

  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  int rate_ = 0;
  std::vector<float> left_, right_;
};

// The synthesiser built last. It is replaced only under the render lock, so
// a render uses it without a lock of its own; the rate it was built at is
// read by anyone without a lock (a load's caller may hold the mixer's).
std::unique_ptr<FluidSynth>& Current() {
  static auto* synth = new std::unique_ptr<FluidSynth>;  // lives to the end, as the device may
  return *synth;
}
std::atomic<FluidSynth*> g_current{nullptr};
std::atomic<int> g_currentRate{0};

void QuietFluidLog() {
  static std::once_flag once;  // the loading thread and the window thread both come here
  std::call_once(once, [] {
    if (!Fluid().ok) return;
    Fluid().fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    Fluid().fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    Fluid().fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    Fluid().fluid_set_log_function(FLUID_ERR, KeepFluidError, nullptr);
  });
}

}  // namespace

std::vector<std::string> SoundFontCandidates(std::string* why) {
  std::vector<std::string> out;
  auto add = [&](const std::string& native) {
    if (IsFile(native) && std::find(out.begin(), out.end(), native) == out.end()) out.push_back(native);
  };
  std::vector<std::string> names = ListFolder("bgm", why);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string native;
    if (EndsWithSf2(name) && ToNativePath("bgm\\" + name, native)) {
      // Whatever it is, the project's SoundFont is tried: a FIFO, a folder
      // or a link that leads nowhere (a loop) is then refused with its
      // reason instead of passed over unnamed.
      std::error_code ec;
      if (std::filesystem::exists(std::filesystem::symlink_status(native, ec))) out.push_back(native);
      break;
    }
  }
  if (fluid_settings_t* s = Fluid().ok ? Fluid().new_fluid_settings() : nullptr) {
    char* def = nullptr;
    if (Fluid().fluid_settings_dupstr(s, "synth.default-soundfont", &def) == FLUID_OK && def) {
      add(def);
      Fluid().fluid_free(def);
    }
    Fluid().delete_fluid_settings(s);
  }
  for (const char* p : kDebianSoundFonts) add(p);
  return out;
}

namespace {

// The background build: one at a time, its callers told when it ends. The
// state is read by the mixer, hence atomic; the rest is under `mutex`. The
// audio owns the build's thread: once the build has ended and told its
// callers, the thread waits until the audio stops (or a build at another
// rate replaces it) and is joined then, so an end of the process at any
// moment finds it running or joined, never ended and left unjoined.
struct Loader {
  std::mutex mutex;
  std::condition_variable ended;   // `running` cleared
  std::condition_variable retire;  // `retired` raised
  std::thread thread;
  uint64_t started = 0;  // builds given a thread, each numbered from 1
  uint64_t retired = 0;  // the threads numbered up to this may end
  bool running = false;
  std::vector<std::function<void(const std::string&)>> waiting;
  std::atomic<int> state{static_cast<int>(SynthLoad::Idle)};
};

Loader& L() {
  static auto* loader = new Loader;  // lives to the end, as Current() does
  return *loader;
}

// How long a wait for a build lasts at most: a build reads one SoundFont of
// bounded size, and a stopped one gives up at its next read of a mebibyte.
constexpr auto kBuildLimit = std::chrono::minutes(2);

// Builds at `rate` and installs the result unless one at that rate exists.
bool BuildAndInstall(int rate, std::string* error) {
  QuietFluidLog();
  auto synth = std::make_unique<FluidSynth>();
  if (!synth->Create(rate, error)) return false;
  std::unique_ptr<FluidSynth> old;  // deleted after the render lock is let go
  auto render = AudioRenderLock();
  if (g_currentRate.load() == rate) return true;  // built meanwhile
  old = std::move(Current());
  Current() = std::move(synth);
  g_current.store(Current().get());
  g_currentRate.store(rate);
  return true;
}

// Takes no lock: the loader's callers hold its mutex, and some hold the mixer's.
bool ReadyAt(int rate) { return g_currentRate.load() == rate; }

// Builds and tells the callers. `number` is the build's thread's (0: the
// build runs on its caller's thread, which goes on at once).
void LoadThread(int rate, uint64_t number) {
  if (number > 0) NameThisThread("synth load");
  std::string error;
  const bool ok = BuildAndInstall(rate, &error);
  Loader& l = L();
  std::vector<std::function<void(const std::string&)>> waiting;
  {
    std::lock_guard<std::mutex> guard(l.mutex);
    waiting.swap(l.waiting);
    l.state.store(static_cast<int>(ok ? SynthLoad::Ready : SynthLoad::Failed));
    l.running = false;
  }
  l.ended.notify_all();
  for (auto& done : waiting)
    if (done) done(ok ? std::string() : error);
  if (number == 0) return;
  // Kept until its owner lets it go (RetireLoadThread).
  std::unique_lock<std::mutex> guard(l.mutex);
  l.retire.wait(guard, [&] { return l.retired >= number; });
}

// Lets the ended build's thread go and joins it; `guard` holds the loader's
// mutex and is let go meanwhile (the thread takes it to end). The thread has
// told its callers, so the join waits for nothing else. A caller told by
// that thread itself cannot join it, and leaves it.
void RetireLoadThread(std::unique_lock<std::mutex>& guard) {
  Loader& l = L();
  if (!l.thread.joinable() || l.running || l.thread.get_id() == std::this_thread::get_id()) return;
  std::thread ending = std::move(l.thread);
  l.retired = l.started;
  l.retire.notify_all();
  guard.unlock();
  ending.join();
  guard.lock();
}

}  // namespace

void StartMidiSynthLoad(std::function<void(const std::string& error)> done) {
  const int rate = AudioSampleRate();
  Loader& l = L();
  std::unique_lock<std::mutex> guard(l.mutex);
  if (l.running) {
    l.waiting.push_back(std::move(done));
    return;
  }
  if (ReadyAt(rate)) {
    l.state.store(static_cast<int>(SynthLoad::Ready));
    guard.unlock();
    if (done) done(std::string());
    return;
  }
  RetireLoadThread(guard);
  if (l.running) {  // another caller started a build while the old thread was joined
    l.waiting.push_back(std::move(done));
    return;
  }
  g_stopLoad.store(false);  // a stop asked for after this call reaches the build
  l.running = true;
  l.state.store(static_cast<int>(SynthLoad::Loading));
  l.waiting.push_back(std::move(done));
  if (!l.thread.joinable()) {
    try {
      l.thread = std::thread(LoadThread, rate, l.started + 1);
      ++l.started;
      return;
    } catch (const std::system_error&) {
    }
  }
  // No thread to spare (or the caller is the last build's thread, telling
  // its outcome): build here, as a plain first use would.
  l.running = false;
  guard.unlock();
  LoadThread(rate, 0);
}

SynthLoad MidiSynthLoadState() { return static_cast<SynthLoad>(L().state.load()); }

void WaitMidiSynthLoad() {
  Loader& l = L();
  std::unique_lock<std::mutex> guard(l.mutex);
  // The build reads one file of a bounded size and ends (StopMidiSynthLoad
  // cuts it short); one that outlasts the limit stays owned and is joined
  // by the next wait.
  if (!l.ended.wait_for(guard, kBuildLimit, [&] { return !l.running; })) return;
  RetireLoadThread(guard);
}

MidiSynth* CurrentMidiSynth() { return g_current.load(); }

void StopMidiSynthLoad() { g_stopLoad.store(true); }

bool MidiSynthLoadStopped() { return g_stopLoad.load(); }

void SetSoundFontReadHookForTest(std::function<void()> hook) {
  delete g_readHook;
  g_readHook = hook ? new std::function<void()>(std::move(hook)) : nullptr;
}

std::vector<std::string> SoundFontRefusals() {
  std::lock_guard<std::mutex> lock(g_refusalsMutex);
  return g_refusals;
}

std::string LoadedSoundFont() {
  std::lock_guard<std::mutex> lock(g_refusalsMutex);
  return g_loadedFont;
}

}  // namespace platform
