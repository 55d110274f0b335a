/*
 * Registers a command's enabled flag and label, and maps rows of a list that shows only enabled
 * commands back to list indices.
 */
#include "data/Cmd.h"

#include "base/Log.h"

void cCmd::RegisterFields(uint32_t) {
  ResetFields();
  AddInt(&m_Enabled, 1, "m_Enabled");
  AddString(&m_Label, "m_Label");
}

int cCmd::GetCmdCount(const cVector<cCmd>& list) {
  int count = 0;
  for (const auto& cmd : list)
    if (cmd.m_Enabled != 0) ++count;
  return count;
}

int cCmd::GetCmdNum(int row, const cVector<cCmd>& list) {
  int shown = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].m_Enabled == 0) continue;
    // E.g. flags 1, 0, 1: row 1 returns index 2; a row past the last enabled command logs and
    // yields 0.
    if (shown == row) return static_cast<int>(i);
    ++shown;
  }
  WriteLog("cCmd::GetCmdNum : row %d is not an enabled command", row);
  return 0;
}
