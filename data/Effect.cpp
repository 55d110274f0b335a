/*
 * Registers the stored fields of effect definitions, effect frames and effect animations, and adds
 * the steps that run around the generic record read. The character and screen definitions share
 * one field layout. After the base read, each may overwrite one parameter from a per-kind table
 * when the file is version 510 or older. An effect animation reads and writes its registered
 * fields first and its frame list second.
 */
#include "data/Effect.h"

namespace {
// Files up to this version lack the coarseness parameter that some kinds
// gained later; it takes the kind's default.
constexpr uint32_t kLastVersionWithoutCoarseness = 510;

// One table row: an effect kind to match, the index into m_EffectParam (3 or 4 here) and the value
// stored there.
struct CoarsenessFix {
  int kind;
  int param;
  int32_t value;
};
// For example, a character effect of kind 5 read from a version-510 file gets m_EffectParam[4] =
// 2.
constexpr CoarsenessFix kCharaCoarseness[] = {{4, 4, 2}, {5, 4, 2}, {10, 3, 2}};
constexpr CoarsenessFix kScrCoarseness[] = {{6, 4, 8}, {7, 4, 10}, {10, 3, 8}};
}  // namespace

void cEffectDefBase::RegisterFields(uint32_t) {
  ResetFields();
  AddString(&m_EffectName, "m_EffectName");
  AddInt(&m_EffectKind, 1, "m_EffectKind");
  AddInt(m_EffectParam, kEffectParamCount, "m_EffectParam");
}

bool cCharaEffect::Read(cRecordReader& r) {
  if (!cSerialRecord::Read(r)) return false;
  // Runs after the base read, so m_EffectKind already holds the file's value; the kinds in each
  // table differ, so at most one row applies.
  if (r.Version() <= kLastVersionWithoutCoarseness)
    for (const auto& fix : kCharaCoarseness)
      if (m_EffectKind == fix.kind) m_EffectParam[fix.param] = fix.value;
  return r.Ok();
}

bool cScrEffect::Read(cRecordReader& r) {
  if (!cSerialRecord::Read(r)) return false;
  if (r.Version() <= kLastVersionWithoutCoarseness)
    for (const auto& fix : kScrCoarseness)
      if (m_EffectKind == fix.kind) m_EffectParam[fix.param] = fix.value;
  return r.Ok();
}

void cEffectFrame::RegisterFields(uint32_t) {
  ResetFields();
  AddInt(&m_Pattern, 1, "m_Pattern");
  AddInt(&m_Duration, 1, "m_Duration");
}

bool ReadEffectFrameVector(cVector<cEffectFrame>& frames, cRecordReader& r) { return ReadRecordVector(r, frames); }

void WriteEffectFrameVector(cVector<cEffectFrame>& frames, cRecordWriter& w) { WriteRecordVector(w, frames); }

void cEffect::SetDefaults() {
  Clear();
  m_EffectW = 32;
  m_EffectH = 32;
  m_EffectMode = 0;
  // One default frame, so a new effect starts with a non-empty frame list.
  m_EffectFrames.assign(1, cEffectFrame());
}

void cEffect::RegisterFields(uint32_t version) {
  ResetFields();
  AddString(&m_Name, "m_Name");
  AddString(&m_File, "m_File");
  // Files of version 151 and 152 carry the tag, but Read still sets it to 0 for them.
  if (version >= 151) AddInt(&m_Tag, 1, "m_Tag");
  AddInt(&m_EffectW, 1, "m_EffectW");
  AddInt(&m_EffectH, 1, "m_EffectH");
  AddInt(&m_EffectMode, 1, "m_EffectMode");
}

bool cEffect::Read(cRecordReader& r) {
  if (!cSerialRecord::Read(r)) return false;
  // The frame list follows the registered fields, in the same order that Write uses.
  if (!ReadEffectFrameVector(m_EffectFrames, r)) return false;
  if (r.Version() < 153) m_Tag = 0;
  return r.Ok();
}

bool cEffect::Write(cRecordWriter& w) {
  cSerialRecord::Write(w);
  WriteEffectFrameVector(m_EffectFrames, w);
  return true;
}
