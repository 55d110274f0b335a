#pragma once
// Standard MIDI files of format 0 and 1, converted once into the image of a
// single-track format-0 file with every track merged by time:
//   "MThd", 6, format 0, 1 track, the source's division, "MTrk", length L,
//   then L bytes of events (delta time + complete event, no running status),
//   the last one the only end of track, FF 2F 00.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using MidiImage = std::vector<uint8_t>;

class cMidiFile {
 public:
  // The image starts with this header; events follow at this offset.
  static constexpr size_t kImageHeader = 22;

  cMidiFile() = default;
  explicit cMidiFile(const std::string& path);
  virtual ~cMidiFile() = default;
  cMidiFile(const cMidiFile&) = delete;
  cMidiFile& operator=(const cMidiFile&) = delete;

  // Reads and converts the file (internal path); failures are logged and
  // leave no image. A set `stop` ends the conversion at its next check,
  // without an image and without a log line.
  bool Create(const std::string& path, const std::atomic<bool>* stop = nullptr);
  // Checks the header and converts; the image, or null.
  std::unique_ptr<MidiImage> Init(const std::vector<uint8_t>& file, const std::atomic<bool>* stop = nullptr);
  // Merges the tracks by time straight into the image, the lower track
  // first on equal times and each track in its own order, and sets
  // m_dPlayTime. The image takes at most 1.5 times the file (an event
  // written with running status gains its status byte) and nothing is held
  // per event.
  std::unique_ptr<MidiImage> Convert(const std::vector<uint8_t>& file, const std::atomic<bool>* stop = nullptr);

  // Test seam: called at each check of the stop flag during a conversion
  // (every kStopCheckEvents events), with that flag.
  static constexpr uint32_t kStopCheckEvents = 4096;
  static void SetConvertProbe(void (*probe)(const std::atomic<bool>* stop));

  // Variable-length quantities: 7 bits a byte, at most 4 bytes. Read gives
  // the bytes used, 0 when the quantity is longer or runs past `size`.
  // Write gives the bytes written, 0 for values above 0x0FFFFFFF.
  static int ReadVarLen(const uint8_t* p, size_t size, uint32_t& value);
  static int WriteVarLen(uint32_t value, uint8_t* out);

  std::unique_ptr<MidiImage> m_lpImage;
  std::string m_strName;
  double m_dPlayTime = 0;
};
