// The processors this process may run on, for the thread count of the largest jobs.
//
// Linux: the affinity mask (sched_getaffinity, as `taskset` or a container's cpuset leave it),
// and a CPU quota of the process's cgroup or of any group above it where one is set (v2
// cpu.max, v1 cpu.cfs_quota_us over cpu.cfs_period_us), rounded up to whole processors.
// Windows: the process affinity mask. Elsewhere, or where the system does not tell, the processor
// count of std::thread::hardware_concurrency. Reads a few small files once; allocates nothing,
// throws nothing.
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/parallel.hpp"

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace ocfem {
namespace parallel {

namespace {

#if defined(__linux__)
constexpr std::size_t kPathRoom = 512;

// The first line of a small file, or false.
bool first_line(const char* path, char* line, int room) {
  std::FILE* f = std::fopen(path, "r");
  if (!f) return false;
  const bool read = std::fgets(line, room, f) != nullptr;
  std::fclose(f);
  return read;
}

// Whole processors that `quota` microseconds in each `period` allow, rounded up; 0 for none set.
long processors_of(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return 0;
  const long long whole = (quota + period - 1) / period;
  return whole < 1 ? 1 : static_cast<long>(whole < 1L << 20 ? whole : 1L << 20);
}

// The quota of one cgroup folder: v2's cpu.max "<quota> <period>" ("max" for none), or v1's
// two files. 0 where none is set.
long folder_quota(const char* folder, bool v2) {
  char path[kPathRoom + 32];
  char line[128];
  if (v2) {
    std::snprintf(path, sizeof path, "%s/cpu.max", folder);
    long long quota = 0, period = 0;
    if (!first_line(path, line, sizeof line) ||
        std::sscanf(line, "%lld %lld", &quota, &period) != 2)
      return 0;  // also "max <period>": no quota
    return processors_of(quota, period);
  }
  long long quota = 0, period = 0;
  std::snprintf(path, sizeof path, "%s/cpu.cfs_quota_us", folder);
  if (!first_line(path, line, sizeof line) || std::sscanf(line, "%lld", &quota) != 1) return 0;
  std::snprintf(path, sizeof path, "%s/cpu.cfs_period_us", folder);
  if (!first_line(path, line, sizeof line) || std::sscanf(line, "%lld", &period) != 1) return 0;
  return processors_of(quota, period);
}

// The smallest quota of the group at `group` (a path below the mount) and of every group above
// it, the mount's root included. 0 where none is set.
long group_quota(const char* mount, const char* group, bool v2) {
  char folder[kPathRoom];
  if (std::snprintf(folder, sizeof folder, "%s%s", mount, group) >= static_cast<int>(sizeof folder))
    return 0;
  const std::size_t root = std::strlen(mount);
  long smallest = 0;
  for (;;) {
    std::size_t length = std::strlen(folder);
    while (length > root && folder[length - 1] == '/')
      folder[--length] = '\0';
    const long q = folder_quota(folder, v2);
    if (q > 0 && (smallest == 0 || q < smallest)) smallest = q;
    char* slash = std::strrchr(folder, '/');
    if (!slash || static_cast<std::size_t>(slash - folder) < root) break;
    *slash = '\0';
  }
  return smallest;
}

// The CPU quota of this process's cgroups, from /proc/self/cgroup: "0::<path>" for v2,
// "<id>:<controllers>:<path>" with "cpu" among the controllers for v1. 0 where none is set.
long cgroup_quota() {
  std::FILE* f = std::fopen("/proc/self/cgroup", "r");
  if (!f) return 0;
  char line[kPathRoom];
  long smallest = 0;
  while (std::fgets(line, sizeof line, f)) {
    line[std::strcspn(line, "\n")] = '\0';
    char* first = std::strchr(line, ':');
    char* second = first ? std::strchr(first + 1, ':') : nullptr;
    if (!second) continue;
    *second = '\0';
    const char* controllers = first + 1;
    const char* group = second + 1;
    long q = 0;
    if (controllers[0] == '\0') {
      q = group_quota("/sys/fs/cgroup", group, true);
    } else {
      // v1: "cpu" as one of the comma-separated controllers.
      bool cpu = false;
      for (const char* c = controllers; *c;) {
        const std::size_t length = std::strcspn(c, ",");
        cpu |= length == 3 && std::strncmp(c, "cpu", 3) == 0;
        c += length + (c[length] == ',' ? 1 : 0);
      }
      if (!cpu) continue;
      q = group_quota("/sys/fs/cgroup/cpu", group, false);
      if (q == 0) q = group_quota("/sys/fs/cgroup/cpu,cpuacct", group, false);
    }
    if (q > 0 && (smallest == 0 || q < smallest)) smallest = q;
  }
  std::fclose(f);
  return smallest;
}
#endif

int reported_processors() {
  const unsigned reported = std::thread::hardware_concurrency();
  return reported == 0 ? 1 : (reported > 1u << 20 ? 1 << 20 : static_cast<int>(reported));
}

}  // namespace

int available_processors() noexcept {
  int count = reported_processors();
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int allowed = CPU_COUNT(&set);
    if (allowed >= 1) count = allowed;
  }
  const long quota = cgroup_quota();
  if (quota > 0 && quota < count) count = static_cast<int>(quota);
#elif defined(_WIN32)
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    int allowed = 0;
    for (; process != 0; process &= process - 1)
      ++allowed;
    count = allowed;
  }
#endif
  return count < 1 ? 1 : count;
}

}  // namespace parallel
}  // namespace ocfem
