// What the machine's memory holds, for the examples' explanations of a refusal.
#ifndef OCFEM_EXAMPLES_MEMORY_HPP
#define OCFEM_EXAMPLES_MEMORY_HPP

#include <charconv>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace example {

struct Memory {
  double physical = 0.0;   // bytes of physical memory, 0 where the system does not tell
  double available = 0.0;  // bytes free for a new program now, likewise
};

#if defined(__linux__)
// MemAvailable of /proc/meminfo in bytes (what the library compares a large element with), or 0.
inline double linux_available() {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return 0.0;
  char line[256];
  double kilobytes = 0.0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "MemAvailable: %lf kB", &kilobytes) == 1) break;
  }
  std::fclose(f);
  return 1024.0 * kilobytes;
}
#endif

inline Memory machine_memory() {
  Memory m;
#if defined(_WIN32)
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status)) {
    m.physical = static_cast<double>(status.ullTotalPhys);
    m.available = static_cast<double>(status.ullAvailPhys);
  }
#elif defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
  const double page = static_cast<double>(sysconf(_SC_PAGESIZE));
  const long pages = sysconf(_SC_PHYS_PAGES);
  if (page > 0.0 && pages > 0) m.physical = static_cast<double>(pages) * page;
#if defined(_SC_AVPHYS_PAGES)
  const long unused = sysconf(_SC_AVPHYS_PAGES);
  if (page > 0.0 && unused > 0) m.available = static_cast<double>(unused) * page;
#endif
#if defined(__linux__)
  if (const double a = linux_available(); a > 0.0) m.available = a;
#endif
#endif
  return m;
}

// Bytes as a short text with a decimal unit: "34.4 GB", "812 MB", "unknown" for 0.
inline std::string bytes_text(double bytes) {
  if (!(bytes > 0.0)) return "unknown";
  const char* units[] = {"bytes", "kB", "MB", "GB", "TB", "PB"};
  int u = 0;
  while (bytes >= 1000.0 && u < 5) {
    bytes /= 1000.0;
    ++u;
  }
  char text[32];
  const int digits = u == 0 || bytes >= 100.0 ? 0 : 1;
  const std::to_chars_result r =
      std::to_chars(text, text + sizeof text, bytes, std::chars_format::fixed, digits);
  return std::string(text, r.ptr) + " " + units[u];
}

}  // namespace example

#endif
