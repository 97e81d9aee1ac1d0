// Threads for the largest elements.
//
// A kernel whose work splits into independent pieces (row blocks of the matrices, blocks of
// barycentric weights, of quadrature weights, of rule nodes) may run them on several threads.
// Each piece writes its own outputs and reads only what no piece writes, and computes them in
// the order of operations it would follow alone: the results have the same bits whatever the
// number of threads. Threads are started only for work of tens of milliseconds and more, where
// starting one (some microseconds) does not count; they are joined before the kernel returns.
// A thread the system refuses to start leaves its pieces to the calling thread, so that the
// work is always done. Nothing here throws.
#ifndef OCFEM_NUMERICS_PARALLEL_HPP
#define OCFEM_NUMERICS_PARALLEL_HPP

#include <array>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace ocfem {
namespace parallel {

// At most this many threads, the caller's own among them.
constexpr int kMaxThreads = 16;

// The processors this process may run on: its affinity mask and, on Linux, a cgroup CPU quota
// where one is set (processors.cpp). At least 1.
int available_processors() noexcept;

// The number of threads a job may use: available_processors(), capped by kMaxThreads and by the
// environment variable OCFEM_SIVRA_THREADS when it holds a positive number (1 keeps every job on
// the calling thread), read when the library first asks. Tests may set it with set_thread_limit.
inline std::atomic<int>& thread_limit_store() {
  static std::atomic<int> limit{[] {
    const int available = available_processors();
    int count = available > kMaxThreads ? kMaxThreads : available;
    if (const char* text = std::getenv("OCFEM_SIVRA_THREADS")) {
      char* end = nullptr;
      const long asked = std::strtol(text, &end, 10);
      if (end != text && *end == '\0' && asked >= 1)
        count = asked < count ? static_cast<int>(asked) : count;
    }
    return count;
  }()};
  return limit;
}

inline int thread_limit() {
  return thread_limit_store().load(std::memory_order_relaxed);
}

// For tests: at most `limit` threads from now on (at least 1, at most kMaxThreads).
inline void set_thread_limit(int limit) {
  limit = limit < 1 ? 1 : (limit > kMaxThreads ? kMaxThreads : limit);
  thread_limit_store().store(limit, std::memory_order_relaxed);
}

// Runs body(first, last) over contiguous ranges that cover [0, count) once, the ranges split
// as evenly as whole pieces allow, on up to `threads` threads (the calling thread takes the
// first range). body must not throw.
template <class Body>
void for_ranges(int count, int threads, Body body) noexcept {
  if (threads > kMaxThreads) threads = kMaxThreads;
  if (threads > count) threads = count;
  if (threads <= 1) {
    if (count > 0) body(0, count);
    return;
  }
  std::array<std::thread, kMaxThreads> started;
  std::array<bool, kMaxThreads> running{};
  const auto first_of = [count, threads](int t) {
    return static_cast<int>(static_cast<long long>(count) * t / threads);
  };
  for (int t = 1; t < threads; ++t) {
    try {
      started[static_cast<std::size_t>(t)] = std::thread(body, first_of(t), first_of(t + 1));
      running[static_cast<std::size_t>(t)] = true;
    } catch (...) {
      // Refused (no resources): this range stays with the calling thread.
    }
  }
  body(first_of(0), first_of(1));
  for (int t = 1; t < threads; ++t) {
    const std::size_t k = static_cast<std::size_t>(t);
    if (running[k]) {
      try {
        started[k].join();
      } catch (...) {
        // join throws only for a thread that is not joinable, which a started one is.
      }
    } else {
      body(first_of(t), first_of(t + 1));
    }
  }
}

// How many threads a job of about total_ns nanoseconds on one thread should take, split into
// `pieces` independent pieces: one below kThreadedNanoseconds (20 ms), otherwise as many as the
// limit and the pieces allow while each keeps a quarter of that.
constexpr double kThreadedNanoseconds = 2e7;

// For tests: the job size from which threads are used (kThreadedNanoseconds unless set), so
// that small jobs can take the threaded paths. Constant-initialised: a small job's test costs
// one load.
inline std::atomic<double> threaded_nanoseconds{kThreadedNanoseconds};

inline void set_threaded_nanoseconds(double threshold) {
  threaded_nanoseconds.store(threshold, std::memory_order_relaxed);
}

inline int threads_for(double total_ns, int pieces) {
  const double threshold = threaded_nanoseconds.load(std::memory_order_relaxed);
  if (!(total_ns >= threshold)) return 1;
  const int limit = thread_limit();
  const double by_work = total_ns / (threshold / 4);
  int threads = by_work < limit ? static_cast<int>(by_work) : limit;
  if (threads > pieces) threads = pieces;
  return threads < 1 ? 1 : threads;
}

}  // namespace parallel
}  // namespace ocfem

#endif
