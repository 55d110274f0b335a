/*
 * Keeps rankings per stage and mode: each file holds tables of rows, and each row is a name and a
 * value. FindRank and Insert keep a table best first with a fixed row count. Read repairs the
 * table count and the order flags according to the file version. Load and Save turn a game mode
 * and a stage name into a file through BuildRankingPath.
 */
#include "data/Ranking.h"

#include "base/Log.h"
#include "base/Paths.h"
#include "base/Text.h"
#include "base/UserFiles.h"
#include "data/DataPaths.h"

namespace {
// Order flag of each default table: 1 ranks larger values higher and 0 ranks smaller ones higher,
// so only table 2 puts low values first.
constexpr int kDefaultOrder[kRankTables] = {1, 1, 0, 1, 1};

// Versions up to this one could store any number of tables and had no
// order flag worth keeping for tables 3 and 4.
constexpr uint32_t kLastFreeTableCount = 180;
}  // namespace

// --- rows ---

void cRankEntry::RegisterFields(uint32_t) {
  ResetFields();
  AddInt(&m_Used, 1, "m_Used");
  AddString(&m_RankName, "m_RankName");
  AddInt(&m_RankValue, 1, "m_RankValue");
}

// --- tables ---

void cRankTable::RegisterFields(uint32_t) {
  ResetFields();
  AddInt(&m_LargerIsBetter, 1, "m_LargerIsBetter");
}

void cRankTable::Init() {
  Clear();
  m_Rows.resize(kRankRows);
}

bool cRankTable::Read(cRecordReader& r) {
  if (!cSerialRecord::Read(r)) return false;
  // A table keeps as many rows as its file holds.
  if (!ReadRecordVector(r, m_Rows)) return false;
  return r.Ok();
}

bool cRankTable::Write(cRecordWriter& w) {
  cSerialRecord::Write(w);
  WriteRecordVector(w, m_Rows);
  return true;
}

// Walks the rows best first and stops at the first empty row or at the first stored value the new
// one strictly beats. With a flag other than 0 or 1, a value can only take an empty row. Example
// with flag 1 and rows 50, 30, empty: 40 gives 1, and 30 gives 2.
int cRankTable::FindRank(int value) const {
  for (size_t i = 0; i < m_Rows.size(); ++i) {
    const cRankEntry& row = m_Rows[i];
    if (row.m_Used == 0) return static_cast<int>(i);
    if (m_LargerIsBetter == 1 ? row.m_RankValue < value : (m_LargerIsBetter == 0 && value < row.m_RankValue))
      return static_cast<int>(i);
  }
  return -1;
}

void cRankTable::Insert(const std::string& name, int value) {
  int rank = FindRank(value);
  cRankEntry row;
  row.m_Used = 1;
  row.m_RankName = name;
  row.m_RankValue = value;
  // Inserting and then dropping the last row keeps the row count. A rank of -1 appends the row and
  // pops it straight off again, so the table stays as it was.
  if (rank >= 0 && static_cast<size_t>(rank) < m_Rows.size())
    m_Rows.insert(m_Rows.begin() + rank, row);
  else
    m_Rows.push_back(row);
  m_Rows.pop_back();
}

// --- the ranking file ---

void cRanking::RegisterFields(uint32_t) { ResetFields(); }

void cRanking::SetDefaults() {
  Clear();
  m_Tables.assign(kRankTables, cRankTable());
  for (int i = 0; i < kRankTables; ++i) m_Tables[static_cast<size_t>(i)].m_LargerIsBetter = kDefaultOrder[i];
}

bool cRanking::Read(cRecordReader& r) {
  if (!cSerialRecord::Read(r)) return false;
  if (!ReadRecordVector(r, m_Tables)) return false;
  // Files of old versions are cut or padded to exactly five tables. Tables 3 and 4 are then forced
  // to rank larger values higher, whatever they stored.
  if (r.Version() <= kLastFreeTableCount) {
    if (m_Tables.size() > static_cast<size_t>(kRankTables)) m_Tables.resize(kRankTables);
    while (m_Tables.size() < static_cast<size_t>(kRankTables)) m_Tables.emplace_back();
    m_Tables[3].m_LargerIsBetter = 1;
    m_Tables[4].m_LargerIsBetter = 1;
  } else {
    // The screens index five tables; a short file gets default ones.
    while (m_Tables.size() < static_cast<size_t>(kRankTables)) {
      m_Tables.emplace_back();
      // A table added here gets the default flag of its position; for example, one added as index
      // 2 gets 0.
      m_Tables.back().m_LargerIsBetter = kDefaultOrder[m_Tables.size() - 1];
    }
  }
  return r.Ok();
}

bool cRanking::Write(cRecordWriter& w) {
  cSerialRecord::Write(w);
  WriteRecordVector(w, m_Tables);
  return true;
}

int cRanking::Load(int mode, const std::string& name, int a, int b, int c) {
  std::string path;
  if (BuildRankingPath(path, mode, name, a, b, c) && LoadUserFile(*this, path)) return 1;
  // Either failure, an unknown mode or a file that could not be read, ends with the defaults.
  SetDefaults();
  return 0;
}

int cRanking::Save(int mode, const std::string& name, int a, int b, int c, platform::SaveOutcome told) {
  std::string path;
  if (!BuildRankingPath(path, mode, name, a, b, c)) {
    SetLastWriteFailure(FormatString("no ranking file belongs to game type %d", mode));
    WriteLog("Ranking of %s not saved: %s", name.c_str(), LastWriteFailure().c_str());
    if (told) told(false, LastWriteFailure());
    return 0;
  }
  return SaveUserFile(*this, path, std::move(told)) ? 1 : 0;
}

// --- file names ---

void AppendStageSuffix(std::string& name, int a, int b, int c) {
  if (a == 0) return;
  // Example: "stage1." with b 7 and c 2 becomes "stage1_c007_2.".
  if (!name.empty() && name.back() == '.') name.pop_back();
  AppendFormat(name, "_c%03d_%d.", b, c);
}

int BuildRankingPath(std::string& out, int mode, const std::string& name, int a, int b, int c) {
  const char* folder = nullptr;
  switch (mode) {
    case 0: folder = kPathTable[PATH_RANKING_STORY]; break;
    case 1: folder = kPathTable[PATH_RANKING_CHALLENGE]; break;
    case 2: folder = kPathTable[PATH_RANKING_FREE]; break;
    default: return 0;
  }
  std::string file = name;
  if (mode == 0) AppendStageSuffix(file, a, b, c);
  // Folders are removed from the name after the suffix is added, so only the base name lands in
  // the mode's folder.
  StripDirectory(file);
  out = FormatString("%s%s%s", folder, file.c_str(), kExtTable[EXT_RANKING]);
  return 1;
}
