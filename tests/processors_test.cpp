// The threads of a large "FULL" element stay within the processors the process may run on. Its
// own program: the library reads the processor count once, when it first needs it, so the
// affinity mask must be in place before any other element of the process meets a large job.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <dirent.h>
#include <sched.h>
#endif

#include "accurate/derivative_matrices.hpp"
#include "accurate/gauss_jacobi.hpp"
#include "bits.hpp"
#include "core/barycentric_weights.hpp"
#include "core/parallel.hpp"
#include "host.hpp"

namespace {

using host::Element;
using host::plugin;

#if defined(__linux__)
// The threads of this process, as /proc lists them.
int task_count() {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

// Keeps the first two processors of the mask, as `taskset -c` would; false where there is
// nothing to narrow.
bool narrow_to_two_processors(int& allowed) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return false;
  cpu_set_t two;
  CPU_ZERO(&two);
  allowed = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && allowed < 2; ++cpu) {
    if (CPU_ISSET(cpu, &set)) {
      CPU_SET(cpu, &two);
      ++allowed;
    }
  }
  return sched_setaffinity(0, sizeof two, &two) == 0;
}

// The same element on one thread, through the kernels the plug-in calls for "FULL".
struct OneThread {
  std::vector<double> x, A, B;
  explicit OneThread(int n) {
    const int N = n + 2;
    x.assign(static_cast<size_t>(N), 0.0);
    A.assign(static_cast<size_t>(N) * N, 0.0);
    B.assign(A.size(), 0.0);
    std::vector<double> w(x.size()), low(x.size());
    int shift = 0;
    ocfem::parallel::set_thread_limit(1);
    x.back() = 1.0;
    ocfem::gauss_jacobi_zeros(n, 0.0, 0.0, x.data() + 1);
    ocfem::barycentric_weights(N, x.data(), w.data(), &shift, low.data());
    ocfem::barycentric_matrices(N, x.data(), w.data(), A.data(), B.data(), low.data());
  }
};

// Two processors: a "FULL" element of N = 5000 starts at most one thread beside the caller,
// counted while it computes, and its results have the bits of one thread's.
TEST(Processors, ThreadsStayWithinTheAffinityMask) {
  int allowed = 0;
  if (!narrow_to_two_processors(allowed)) GTEST_SKIP() << "no affinity mask to narrow";
  EXPECT_LE(ocfem::parallel::available_processors(), allowed);
  const int n = 4998;
  std::atomic<bool> done{false};
  std::atomic<int> most{0};
  std::thread watcher([&] {
    while (!done.load()) {
      const int now = task_count();
      if (now > most.load()) most.store(now);
    }
  });
  const int before = task_count();  // this thread and the watcher
  Element e(plugin());
  ASSERT_TRUE(e.set_text("Accuracy", "FULL").untouched());
  e.element(n, "BOTH", 0.0, 0.0);
  const std::vector<double> x = e.result(host::kRoots);
  const std::vector<double> A = e.result(host::kMatrixA);
  const std::vector<double> B = e.result(host::kMatrixB);
  done.store(true);
  watcher.join();
  EXPECT_EQ(before, 2);
  RecordProperty("threads_beside_the_caller", most.load() - before);
  EXPECT_LE(most.load() - before, allowed - 1);
  const OneThread one(n);
  EXPECT_TRUE(same_bits(x, one.x));
  EXPECT_TRUE(same_bits(A, one.A));
  EXPECT_TRUE(same_bits(B, one.B));
}
#endif

}  // namespace
