#pragma once
// The machine facts the main log starts with.
#include <string>

struct CpuInfo {
  std::string vendor;
  std::string brand;
  double clockHz = 0;
};
std::string GetOSName(int* major = nullptr, int* minor = nullptr);
void GetCpuInfo(CpuInfo& info);
int GetDiskFreeBytes(const char* nativeDirectory);
// The report's lines in the main log; 0 when there is no log.
int WriteSystemReport();
