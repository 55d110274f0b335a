#include "media/sound/MidiFile.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>
#include <utility>

#include "base/Log.h"
#include "platform/FileSystem.h"

namespace {

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}
uint16_t Be16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

// "Midi %s Init 標準MIDIでない(4)"
const char kNotSmf4[] = "Midi %s Init \x95W\x8F\x80MIDI\x82\xC5\x82\xC8\x82\xA2(4)";

}  // namespace

cMidiFile::cMidiFile(const std::string& path) { Create(path); }

bool cMidiFile::Create(const std::string& path, const std::atomic<bool>* stop) {
  m_strName = path;
  m_lpImage.reset();
  std::vector<uint8_t> bytes;
  std::string why;
  if (!platform::ReadWholeFile(path, bytes, &why, platform::FileKind::MidiTune)) {
    // "Midi %s Create ファイルが開けません (why)": missing, a folder, a FIFO, ...
    WriteLog(
        "Midi %s Create \x83t\x83@\x83"
        "C\x83\x8B\x82\xAA\x8AJ\x82\xAF\x82\xDC\x82\xB9\x82\xF1 (%s)",
        m_strName.c_str(), why.c_str());
    return false;
  }
  m_lpImage = Init(bytes, stop);
  // The file is freed before the image is trimmed; the trimmed copy is made
  // only when it fits in the file's bytes just freed, so the conversion never
  // holds more than the file and the room reserved for the image.
  const size_t fileBytes = bytes.size();
  std::vector<uint8_t>().swap(bytes);
  if (m_lpImage && m_lpImage->size() <= fileBytes) m_lpImage->shrink_to_fit();
  return m_lpImage != nullptr;
}

std::unique_ptr<MidiImage> cMidiFile::Init(const std::vector<uint8_t>& file, const std::atomic<bool>* stop) {
  const char* name = m_strName.c_str();
  if (file.size() < 4 || std::memcmp(file.data(), "MThd", 4) != 0) {
    WriteLog(kNotSmf4, name);
    return nullptr;
  }
  if (file.size() < 8 || Be32(file, 4) != 6) {
    WriteLog("Midi %s Init \x95W\x8F\x80MIDI\x82\xC5\x82\xC8\x82\xA2(6)", name);  // 標準MIDIでない(6)
    return nullptr;
  }
  // The header says 6 bytes; a file cut inside them is no SMF either.
  if (file.size() < 14) {
    WriteLog("Midi %s Init \x95W\x8F\x80MIDI\x82\xC5\x82\xC8\x82\xA2(6)", name);  // 標準MIDIでない(6)
    return nullptr;
  }
  uint16_t format = Be16(file, 8);
  if (format == 2) {
    // "対応フォーマットが2でない"
    WriteLog(
        "Midi %s Init \x91\xCE\x89\x9E\x83t\x83H\x81[\x83}\x83"
        "b\x83g\x82\xAA"
        "2\x82\xC5\x82\xC8\x82\xA2",
        name);
    return nullptr;
  }
  if (format > 2) {
    // "対応フォーマットが0または1でない"
    WriteLog(
        "Midi %s Init \x91\xCE\x89\x9E\x83t\x83H\x81[\x83}\x83"
        "b\x83g\x82\xAA"
        "0\x82\xDC\x82\xBD\x82\xCD"
        "1\x82\xC5\x82\xC8\x82\xA2",
        name);
    return nullptr;
  }
  if (file.size() < 18 || std::memcmp(&file[14], "MTrk", 4) != 0) {
    WriteLog(kNotSmf4, name);
    return nullptr;
  }
  return Convert(file, stop);
}

namespace {

std::atomic<void (*)(const std::atomic<bool>*)> g_convertProbe{nullptr};

// One track being read: where it is, its time, its running status, and its
// next event (status, then the bytes after the status in the file, which
// end where the track's next read starts).
struct TrackCursor {
  size_t p = 0;
  size_t end = 0;
  uint64_t time = 0;
  size_t bodyFrom = 0;
  uint8_t running = 0;
  uint8_t status = 0;
};

// Reads the track's next event; false when the track ends there. Data that
// run on past the chunk or the file, a quantity too long, data without any
// status or the track's own end of track end it; the time it reached by
// then (a delta read before the failure included) counts for the tune's end.
bool NextEvent(const std::vector<uint8_t>& file, TrackCursor& c) {
  const size_t end = c.end;
  size_t p = c.p;
  if (p >= end) return false;
  uint32_t delta = 0;
  int n = cMidiFile::ReadVarLen(&file[p], end - p, delta);
  if (n == 0) return false;
  p += static_cast<size_t>(n);
  c.time += delta;
  c.p = p;
  if (p >= end) return false;
  uint8_t status = c.running;
  if (file[p] & 0x80) status = file[p++];
  if (status == 0) return false;  // data without any status: nothing sensible follows
  c.running = status;
  size_t bodyEnd;
  if (status == 0xFF) {
    if (p + 2 <= end && file[p] == 0x2F && file[p + 1] == 0x00) return false;  // the tune gets one end of its own
    if (p >= end) return false;
    uint32_t len = 0;
    int m = cMidiFile::ReadVarLen(file.data() + p + 1, end - p - 1, len);
    if (m == 0) return false;
    bodyEnd = p + 1 + static_cast<size_t>(m);
    if (len > end - bodyEnd) return false;
    bodyEnd += len;
  } else if (status == 0xF0 || status == 0xF7) {
    uint32_t len = 0;
    int m = cMidiFile::ReadVarLen(file.data() + p, end - p, len);
    if (m == 0) return false;
    bodyEnd = p + static_cast<size_t>(m);
    if (len > end - bodyEnd) return false;
    bodyEnd += len;
  } else {
    size_t dataBytes = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
    if (dataBytes > end - p) return false;
    bodyEnd = p + dataBytes;
  }
  c.status = status;
  c.bodyFrom = p;
  c.p = bodyEnd;
  return true;
}

}  // namespace

void cMidiFile::SetConvertProbe(void (*probe)(const std::atomic<bool>* stop)) { g_convertProbe = probe; }

std::unique_ptr<MidiImage> cMidiFile::Convert(const std::vector<uint8_t>& file, const std::atomic<bool>* stop) {
  const uint16_t division = Be16(file, 12);
  const size_t size = file.size();
  const int declared = Be16(file, 10);

  // The tracks' extents: each bounded by its chunk's length and by the file.
  std::vector<TrackCursor> tracks;
  size_t chunk = 14;
  for (int t = 0; t < declared; ++t) {
    // Chunks of other kinds between the tracks are passed over.
    while (chunk + 8 <= size && std::memcmp(&file[chunk], "MTrk", 4) != 0)
      chunk = static_cast<size_t>(std::min<uint64_t>(size, uint64_t{chunk} + 8 + Be32(file, chunk + 4)));
    if (chunk + 8 > size) break;
    TrackCursor& c = tracks.emplace_back();
    c.p = chunk + 8;
    c.end = static_cast<size_t>(std::min<uint64_t>(size, uint64_t{c.p} + Be32(file, chunk + 4)));
    chunk = c.end;
  }

  // A heap of the tracks by their next event's time, then by track; a
  // track's time changes only while it is out of the heap.
  auto later = [&tracks](uint32_t a, uint32_t b) {
    return std::pair(tracks[a].time, a) > std::pair(tracks[b].time, b);
  };
  std::priority_queue<uint32_t, std::vector<uint32_t>, decltype(later)> due(later);
  uint64_t longest = 0;
  for (size_t t = 0; t < tracks.size(); ++t) {
    if (NextEvent(file, tracks[t]))
      due.push(static_cast<uint32_t>(t));
    else
      longest = std::max(longest, tracks[t].time);
  }

  auto image = std::make_unique<MidiImage>();
  MidiImage& out = *image;
  out.reserve(kImageHeader + 7 + size + size / 2);
  const uint8_t header[] = {
      'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division),
      'M', 'T', 'r', 'k', 0, 0, 0, 0};
  out.assign(header, header + sizeof header);

  // A division of 0 would divide by zero; such a file counts one tick a quarter.
  const double div = division > 0 ? division : 1;
  double seconds = 0;
  double tempo = 500000;
  uint64_t tempoTime = 0;
  uint64_t previous = 0;
  uint32_t sinceCheck = 0;
  auto put = [&out, &previous](uint64_t time) {
    // A gap longer than a quantity can hold is shortened rather than lost.
    const uint32_t delta = static_cast<uint32_t>(std::min<uint64_t>(time - previous, 0x0FFFFFFF));
    previous = time;
    uint8_t vlq[4];
    const int n = WriteVarLen(delta, vlq);
    out.insert(out.end(), vlq, vlq + n);
  };
  while (!due.empty()) {
    if (++sinceCheck == kStopCheckEvents) {
      sinceCheck = 0;
      if (auto probe = g_convertProbe.load()) probe(stop);
      if (stop && stop->load()) return nullptr;
    }
    const uint32_t t = due.top();
    due.pop();
    TrackCursor& c = tracks[t];
    put(c.time);
    out.push_back(c.status);
    out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(c.bodyFrom),
               file.begin() + static_cast<std::ptrdiff_t>(c.p));
    // A tempo change: FF 51 03 and three bytes of microseconds a quarter.
    if (c.status == 0xFF && c.p - c.bodyFrom == 5 && file[c.bodyFrom] == 0x51 && file[c.bodyFrom + 1] == 0x03) {
      seconds += static_cast<double>(c.time - tempoTime) * tempo * 0.000001 / div;
      const uint8_t* b = &file[c.bodyFrom + 2];
      tempo = (b[0] << 16) | (b[1] << 8) | b[2];
      tempoTime = c.time;
    }
    if (NextEvent(file, c))
      due.push(t);
    else
      longest = std::max(longest, c.time);
  }
  // The tune's one end of track, when its longest track ends.
  put(longest);
  out.insert(out.end(), {0xFF, 0x2F, 0x00});
  seconds += static_cast<double>(longest - tempoTime) * tempo * 0.000001 / div;
  m_dPlayTime = seconds;

  uint32_t length = static_cast<uint32_t>(out.size() - kImageHeader);
  for (int i = 0; i < 4; ++i) out[18 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (24 - 8 * i));
  return image;
}

int cMidiFile::ReadVarLen(const uint8_t* p, size_t size, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (static_cast<size_t>(i) >= size) return 0;
    value = (value << 7) | (p[i] & 0x7F);
    if (!(p[i] & 0x80)) return i + 1;
  }
  value = 0;
  return 0;
}

int cMidiFile::WriteVarLen(uint32_t value, uint8_t* out) {
  if (value > 0x0FFFFFFF) return 0;
  uint8_t groups[4];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value);
  for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(groups[n - 1 - i] | (i + 1 < n ? 0x80 : 0));
  return n;
}
