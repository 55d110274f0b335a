#pragma once
// Effect definitions of the database: the character effects and screen
// effects that commands start by number, and the effect animations drawn in
// the play field (cEffect with its frame list).
#include <cstdint>
#include <string>

#include "base/SerialRecord.h"

constexpr int kEffectParamCount = 5;
constexpr int kCharaEffectKindCount = 17;  // 0 none, 1..16
constexpr int kScrEffectKindCount = 14;    // 0 none, 1..13

// Members and layout shared by both definition kinds: the name, then two
// field entries, the kind (one int) and the parameters (five ints).
class cEffectDefBase : public cSerialRecord {
 public:
  std::string m_EffectName;
  int32_t m_EffectKind = 0;
  int32_t m_EffectParam[kEffectParamCount] = {};

  void RegisterFields(uint32_t version) override;
};

class cCharaEffect : public cEffectDefBase {
 public:
  cCharaEffect() { Clear(); }
  bool Read(cRecordReader& r) override;
  SERIAL_RECORD_COPYABLE(cCharaEffect)
};

class cScrEffect : public cEffectDefBase {
 public:
  cScrEffect() { Clear(); }
  bool Read(cRecordReader& r) override;
  SERIAL_RECORD_COPYABLE(cScrEffect)
};

// One frame of an effect animation.
class cEffectFrame : public cSerialRecord {
 public:
  int32_t m_Pattern = 0;
  int32_t m_Duration = 1;  // tenths of a second

  cEffectFrame() {
    Clear();
    m_Duration = 1;
  }
  void RegisterFields(uint32_t version) override;
};

// u32 count, then that many frame bodies; the vector is replaced only when
// the whole list was read.
bool ReadEffectFrameVector(cVector<cEffectFrame>& frames, cRecordReader& r);
void WriteEffectFrameVector(cVector<cEffectFrame>& frames, cRecordWriter& w);

// An effect animation drawn in the play field.
class cEffect : public cSerialRecord {
 public:
  std::string m_Name;
  std::string m_File;  // image file
  int32_t m_Tag = 0;   // kept for the editor; the player does not read it
  int32_t m_EffectW = 32;
  int32_t m_EffectH = 32;
  int32_t m_EffectMode = 0;  // the engine reads it as "scaling allowed"
  cVector<cEffectFrame> m_EffectFrames;

  cEffect() { SetDefaults(); }
  void SetDefaults();
  void RegisterFields(uint32_t version) override;
  bool Read(cRecordReader& r) override;
  bool Write(cRecordWriter& w) override;
  SERIAL_RECORD_COPYABLE(cEffect)
};
