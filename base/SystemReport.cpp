/*
 * Gathers operating-system, CPU, memory and disk facts from the platform layer and writes them as
 * lines in the main log. WriteSystemReport is the entry point and calls the other queries itself.
 */
#include "base/SystemReport.h"

#include <cstdint>

#include "base/Log.h"
#include "base/Text.h"
#include "platform/SystemInfo.h"

std::string GetOSName(int* major, int* minor) {
  const platform::OsFacts os = platform::QueryOs();
  if (major) *major = os.major;
  if (minor) *minor = os.minor;
  return FormatString("%s %s", os.name.c_str(), os.kernel.c_str());
}

void GetCpuInfo(CpuInfo& info) {
  const platform::CpuFacts cpu = platform::QueryCpu();
  info = CpuInfo{};
  info.vendor = cpu.vendor;
  info.brand = cpu.brand;
  info.clockHz = cpu.clockHz;
}

int GetDiskFreeBytes(const char* nativeDirectory) {
  uint64_t bytes = 0;
  if (!platform::QueryDiskFree(nativeDirectory ? nativeDirectory : ".", bytes)) return 0;
  // Free space at or above 2^31 bytes is reported as the largest int, so a disk with 3 GiB free
  // reads as 2147483647; a failed query reads as 0.
  return bytes >= 2147483648ull ? 2147483647 : static_cast<int>(bytes);
}

int WriteSystemReport() {
  // Without a log path nothing is queried.
  if (GetLogPath().empty()) return 0;
  CpuInfo cpu;
  GetCpuInfo(cpu);
  const platform::MemoryFacts memory = platform::QueryMemory();
  const double mb = 1048576.0;
  WriteLog("OS : %s", GetOSName().c_str());
  // The clock comes in hertz; multiplying by a millionth and truncating prints whole megahertz, so
  // 2.4e9 prints as 2400.
  WriteLog("CPU : %s %s %d", cpu.vendor.c_str(), cpu.brand.c_str(), static_cast<int>(cpu.clockHz * 0.000001));
  WriteLog("Mem Total : %.3fMB", memory.total / mb);
  WriteLog("Mem Free : %3.fMB", memory.free / mb);
  WriteLog("Vir Total : %.3fMB", memory.virtualTotal / mb);
  WriteLog("Vir Free : %3.fMB", memory.virtualFree / mb);
  WriteLog("HD Free : %3.fMB", GetDiskFreeBytes(nullptr) / mb);
  return 1;
}
