#include "platform/AudioOgg.h"

#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Audio.h"
#include "platform/FileSystem.h"
#include "platform/SafeFile.h"

namespace platform {
namespace {

constexpr int kChunkFrames = 1024;
constexpr uint64_t kOne = uint64_t{1} << 32;

// The Ogg file in memory, read by vorbisfile through these callbacks.
struct Decoder {
  std::vector<unsigned char> bytes;
  size_t pos = 0;
  OggVorbis_File vf{};
  bool open = false;

  ~Decoder() {
    if (open) ov_clear(&vf);
  }

  static size_t Read(void* ptr, size_t size, size_t count, void* src) {
    auto* d = static_cast<Decoder*>(src);
    if (size == 0) return 0;
    size_t avail = d->bytes.size() - d->pos;
    size_t n = std::min(count, avail / size);
    std::memcpy(ptr, d->bytes.data() + d->pos, n * size);
    d->pos += n * size;
    return n;
  }
  static int Seek(void* src, ogg_int64_t offset, int whence) {
    auto* d = static_cast<Decoder*>(src);
    ogg_int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<ogg_int64_t>(d->pos)
                                            : static_cast<ogg_int64_t>(d->bytes.size());
    ogg_int64_t p = base + offset;
    if (p < 0 || p > static_cast<ogg_int64_t>(d->bytes.size())) return -1;
    d->pos = static_cast<size_t>(p);
    return 0;
  }
  static long Tell(void* src) { return static_cast<long>(static_cast<Decoder*>(src)->pos); }
};

}  // namespace

// Mix runs on the render thread; the player's calls take `lock` for a short
// change, never the mixer's lock, and Mix holds it for one block's decoding.
struct OggPlayer::Impl : AudioSource {
  std::mutex lock;
  int outRate = 48000;  // the mixer's rate at the last Load or Play
  std::unique_ptr<Decoder> dec;
  int loops = 0;      // repeats set by SetLoop
  int loopsLeft = 0;  // repeats still to come in this play
  bool playing = false;
  // Resampler state: output lies between prev and cur at phase (32.32).
  float prev[2] = {0, 0};
  float cur[2] = {0, 0};
  uint64_t phase = 0;
  uint64_t step = kOne;
  int linkRate = 0;
  std::vector<float> chunk;  // decoded stereo frames
  size_t chunkPos = 0;
  size_t chunkLen = 0;
  uint64_t decodedSinceRewind = 0;

  Impl() { AddSource(this); }
  ~Impl() override { RemoveSource(this); }

  void Rewind() {
    if (dec) ov_pcm_seek(&dec->vf, 0);
    chunkPos = chunkLen = 0;
    prev[0] = prev[1] = cur[0] = cur[1] = 0;
    phase = 2 * kOne;  // pulls the first two frames before the first output
    decodedSinceRewind = 0;
    loopsLeft = loops;
  }

  bool Refill() {
    for (int tries = 0; tries < 64; ++tries) {
      float** pcm = nullptr;
      int link = 0;
      long n = ov_read_float(&dec->vf, &pcm, kChunkFrames, &link);
      if (n > 0) {
        vorbis_info* info = ov_info(&dec->vf, link);
        if (!info || info->channels < 1 || info->rate <= 0) return false;
        if (info->rate != linkRate) {
          linkRate = static_cast<int>(info->rate);
          step = (static_cast<uint64_t>(linkRate) << 32) / static_cast<uint64_t>(outRate);
        }
        chunk.resize(static_cast<size_t>(n) * 2);
        const float* l = pcm[0];
        const float* r = info->channels > 1 ? pcm[1] : pcm[0];
        for (long i = 0; i < n; ++i) {
          chunk[static_cast<size_t>(i) * 2] = l[i];
          chunk[static_cast<size_t>(i) * 2 + 1] = r[i];
        }
        chunkPos = 0;
        chunkLen = static_cast<size_t>(n);
        decodedSinceRewind += static_cast<uint64_t>(n);
        return true;
      }
      if (n == OV_HOLE) continue;  // a gap in the data: go on with what follows
      if (n < 0) return false;
      // End of the file: loop from the start unless the repeats are used up.
      // A file that gives no samples at all ends here too, instead of spinning.
      if (loopsLeft == 0 || decodedSinceRewind == 0) return false;
      if (ov_pcm_seek(&dec->vf, 0) != 0) return false;
      if (loopsLeft != kEndless) --loopsLeft;
      decodedSinceRewind = 0;
    }
    return false;
  }

  bool NextFrame() {
    if (chunkPos >= chunkLen && !Refill()) return false;
    prev[0] = cur[0];
    prev[1] = cur[1];
    cur[0] = chunk[chunkPos * 2];
    cur[1] = chunk[chunkPos * 2 + 1];
    ++chunkPos;
    return true;
  }

  void Mix(float* out, int frames) override {
    std::lock_guard<std::mutex> guard(lock);
    if (!playing || !dec) return;
    for (int i = 0; i < frames; ++i) {
      while (phase >= kOne) {
        if (!NextFrame()) {
          playing = false;
          return;
        }
        phase -= kOne;
      }
      float f = static_cast<float>(phase) * (1.0f / 4294967296.0f);
      out[i * 2] += prev[0] + (cur[0] - prev[0]) * f;
      out[i * 2 + 1] += prev[1] + (cur[1] - prev[1]) * f;
      phase += step;
    }
  }
};

OggPlayer::OggPlayer() : impl_(std::make_unique<Impl>()) {}
OggPlayer::~OggPlayer() = default;

namespace {
std::atomic<void (*)(const std::atomic<bool>*)> g_readProbe{nullptr};

// Reads the whole tune a block at a time, so that a set `stop` (a close, a
// newer tune) ends the read before its next block. Checked as every read of
// the project is: a regular file within the Ogg tunes' limit.
bool ReadTune(const std::string& path, std::vector<unsigned char>& bytes, std::string& why,
              const std::atomic<bool>* stop) {
  std::string native;
  if (!ToNativePath(path, native)) {
    why = PathRefusal(path);
    return false;
  }
  const int fd = OpenRegularFile(native, FileKind::OggTune, &why);
  if (fd < 0) return false;
  struct stat st {};
  const uint64_t size = fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  std::vector<unsigned char> data;
  data.reserve(static_cast<size_t>(size));
  const auto block = std::make_unique_for_overwrite<unsigned char[]>(OggPlayer::kReadBlock);
  bool ok = true;
  for (;;) {
    if (auto probe = g_readProbe.load()) probe(stop);
    if (stop && stop->load()) {
      why = OggPlayer::kReadStopped;
      ok = false;
      break;
    }
    const ssize_t n = ReadSome(fd, block.get(), OggPlayer::kReadBlock);
    if (n == 0) break;
    if (n < 0) {
      why = std::string("unreadable (") + std::strerror(errno) + ")";
      ok = false;
      break;
    }
    // A file that grows while it is read is held to the same limit.
    if (data.size() + static_cast<size_t>(n) > SizeLimit(FileKind::OggTune)) {
      why = TooLargeReason(data.size() + static_cast<size_t>(n), FileKind::OggTune);
      ok = false;
      break;
    }
    data.insert(data.end(), block.get(), block.get() + n);
  }
  close(fd);
  if (ok) bytes.swap(data);
  return ok;
}

// Reads and opens the whole file; null with `reason` set when it is no
// playable Ogg Vorbis stream.
std::unique_ptr<Decoder> OpenDecoder(const std::string& path, std::string& reason,
                                     const std::atomic<bool>* stop = nullptr) {
  auto dec = std::make_unique<Decoder>();
  std::string why;
  if (!ReadTune(path, dec->bytes, why, stop)) {
    reason = why;  // missing, a folder, a FIFO, stopped, ...
    return nullptr;
  }
  if (dec->bytes.empty()) {
    reason = "empty file";
    return nullptr;
  }
  ov_callbacks cb{&Decoder::Read, &Decoder::Seek, nullptr, &Decoder::Tell};
  const int err = ov_open_callbacks(dec.get(), &dec->vf, nullptr, 0, cb);
  if (err != 0) {
    reason = err == OV_ENOTVORBIS   ? "not Ogg Vorbis data"
             : err == OV_EVERSION   ? "Vorbis version not supported"
             : err == OV_EBADHEADER ? "bad Vorbis header"
                                    : "not an Ogg stream";
    return nullptr;
  }
  dec->open = true;
  vorbis_info* info = ov_info(&dec->vf, -1);
  if (!info || info->channels < 1 || info->rate <= 0) {
    reason = "no channels or no sample rate";
    return nullptr;
  }
  return dec;
}
}  // namespace

bool OggPlayer::Check(const std::string& path, std::string& reason) { return OpenDecoder(path, reason) != nullptr; }

bool OggPlayer::Load(const std::string& path, std::string* reason, const std::atomic<bool>* stop) {
  Unload();
  std::string why;
  auto dec = OpenDecoder(path, why, stop);
  if (!dec) {
    if (reason) *reason = why;
    return false;
  }
  vorbis_info* info = ov_info(&dec->vf, -1);
  const int rate = AudioSampleRate();
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->dec = std::move(dec);
  impl_->playing = false;
  impl_->outRate = rate;
  impl_->linkRate = static_cast<int>(info->rate);
  impl_->step = (static_cast<uint64_t>(info->rate) << 32) / static_cast<uint64_t>(rate);
  return true;
}

void OggPlayer::SetReadProbe(void (*probe)(const std::atomic<bool>* stop)) { g_readProbe = probe; }

void OggPlayer::Unload() {
  std::unique_ptr<Decoder> old;
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->playing = false;
    old = std::move(impl_->dec);
  }
}

void OggPlayer::SetLoop(int count) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->loops = std::max(count, 0);
  impl_->loopsLeft = impl_->loops;
}

void OggPlayer::Play() {
  const int rate = AudioSampleRate();
  std::lock_guard<std::mutex> guard(impl_->lock);
  if (!impl_->dec) return;
  impl_->outRate = rate;  // the device rate may differ from the one at the load
  if (impl_->linkRate > 0) impl_->step = (static_cast<uint64_t>(impl_->linkRate) << 32) / static_cast<uint64_t>(rate);
  impl_->Rewind();
  impl_->playing = true;
}

void OggPlayer::Stop() {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->playing = false;
}

}  // namespace platform
