/*
 * Keeps a per-thread record of the last read failure and the last write failure, and holds the
 * reader's bounded reads and failure text. A reader keeps only its first failure, prefixed with
 * what the current Label names, and copies it into the thread's last failure. Every read checks
 * Remaining before copying, so an overlong count or length fails instead of reading past the end.
 */
#include "base/RecordIO.h"

namespace {
thread_local cReadFailure t_lastFailure;
thread_local std::string t_lastWriteFailure;
}  // namespace

const cReadFailure& LastReadFailure() { return t_lastFailure; }
void ClearLastReadFailure() { t_lastFailure = cReadFailure(); }
void SetLastReadFailure(const cReadFailure& failure) { t_lastFailure = failure; }
const std::string& LastWriteFailure() { return t_lastWriteFailure; }
void SetLastWriteFailure(const std::string& reason) { t_lastWriteFailure = reason; }

std::string cReadFailure::Text() const { return hasOffset ? reason + ", at byte " + std::to_string(offset) : reason; }

bool cRecordReader::Fail(const std::string& reason) { return FailAt(pos_, reason); }

bool cRecordReader::FailAt(size_t offset, const std::string& reason) {
  // Later failures keep the first reason and offset.
  if (failed_) return false;
  failed_ = true;
  std::string what;
  // Label("field", 12, "m_Width") gives the prefix "field 12 (m_Width): ".
  if (labelKind_) {
    what = labelKind_;
    if (labelIndex_ >= 0) {
      what += ' ';
      what += std::to_string(labelIndex_);
    }
    if (labelName_) what += std::string(" (") + labelName_ + ")";
    what += ": ";
  }
  failure_.offset = offset;
  failure_.reason = what + (reason.empty() ? std::string("value refused by the reader") : reason);
  t_lastFailure = failure_;
  return false;
}

namespace {
std::string Needs(size_t n, size_t left) {
  return "needs " + std::to_string(n) + " bytes, " + std::to_string(left) + " left";
}
}  // namespace

bool cRecordReader::FailShort(size_t n, const char* what) {
  // When the bytes fit in the file but pass the part's end, the part's own why is used.
  if (n <= bytes_.size() - pos_ && !partWhy_.empty()) return Fail(what + partWhy_);
  return Fail(what + Needs(n, Remaining()));
}

bool cRecordReader::ReadBytes(void* dst, size_t n) {
  if (failed_) return false;
  if (n > Remaining()) return FailShort(n);
  if (n) std::memcpy(dst, bytes_.data() + pos_, n);
  pos_ += n;
  return true;
}

bool cRecordReader::Skip(size_t n) {
  if (failed_) return false;
  if (n > Remaining()) return FailShort(n);
  pos_ += n;
  return true;
}

bool cRecordReader::ReadCount(uint32_t& count, size_t minBytesEach) {
  uint32_t c = 0;
  if (!ReadU32(c)) return false;
  // Dividing avoids overflow: a count of 1000 at 8 bytes each with 100 left exceeds 12 and fails,
  // naming the count word 4 bytes back.
  if (minBytesEach && c > Remaining() / minBytesEach)
    return FailAt(pos_ - 4, "count " + std::to_string(c) + " of at least " + std::to_string(minBytesEach) +
                                " bytes each, " + std::to_string(Remaining()) + " bytes left after it");
  count = c;
  return true;
}

bool cRecordReader::ReadString(std::string& s) {
  int32_t length = 0;
  if (!ReadI32(length)) return false;
  // The length includes the NUL, so 1 means an empty string.
  if (length < 1) return FailAt(pos_ - 4, "string length word " + std::to_string(length) + ", at least 1 expected");
  if (length == 1) {
    s.clear();
    return true;
  }
  size_t n = static_cast<size_t>(length);
  if (n > Remaining()) return FailShort(n, "string text ");
  const char* p = reinterpret_cast<const char*>(bytes_.data() + pos_);
  // Cuts at the first NUL within the n bytes and never reads past them.
  s.assign(p, strnlen(p, n));
  pos_ += n;
  return true;
}

void cRecordWriter::WriteString(const std::string& s) {
  // Cutting at an embedded NUL keeps the length word equal to what ReadString yields.
  size_t len = strnlen(s.c_str(), s.size());
  WriteValue(static_cast<int32_t>(len + 1));
  // An empty string writes only the word 1 and no NUL, which matches the reader's length-1 case.
  if (len) {
    WriteBytes(s.data(), len);
    WriteValue<char>('\0');
  }
}
