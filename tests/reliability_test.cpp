// The plug-in under conditions a host may create: memory running out, several threads, long
// random call sequences with bad values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "call_program.hpp"
#include "host.hpp"

#include "capped_process.hpp"

namespace {

using capped::expect_with_memory_cap;
using host::Element;
using host::plugin;

constexpr char kNoMemory[] =
    "invalid parameter for OCFEM Object: the memory for N = 20002 nodes is not available";
constexpr char kNoMemoryNone[] =
    "invalid parameter for OCFEM Object: the memory for N = 20000 nodes is not available";

// n = 20000 with both end points asks for two matrices of 3.2 GB each.
bool buffers_that_cannot_be_obtained() {
  bool ok = true;
  Element e(plugin());
  e.element(5, "BOTH", 0.5, 0.5);
  const auto before = e.everything();
  const host::Answer a = e.set("InternalPoints", 20000.0);
  ok &= a.failed(kNoMemory);
  ok &= e.everything() == before;
  ok &= e.result(1).at(0) == 5.0 && e.result(5).at(0) == 7.0;
  // Later calls work as before.
  ok &= e.set("InternalPoints", 6.0).untouched();
  ok &= e.result(5).at(0) == 8.0 && e.result(0).size() == 8;

  // A first request that fails leaves the object without results.
  Element empty(plugin());
  ok &= empty.set("InternalPoints", 20000.0).failed(kNoMemoryNone);
  ok &= empty.calc(0).answer.failed("no results for method 'roots': set a parameter first");
  ok &= empty.result(1).at(0) == 3.0 && empty.result(5).at(0) == 3.0;
  return ok;
}

TEST(Reliability, BuffersThatCannotBeObtained) {
  expect_with_memory_cap(buffers_that_cannot_be_obtained);
}

struct Job {
  int n;
  const char* boundary;
  double alfa, beta;
};

std::vector<std::vector<double>> run_job(const Job& j) {
  Element e(plugin());
  e.element(j.n, j.boundary, j.alfa, j.beta);
  auto all = e.everything();
  all.push_back(e.result(host::kWeights));
  for (double x : {-0.25, 0.0, 0.3, 0.999, 1.5})
    all.push_back(e.result(4, x));
  return all;
}

TEST(Reliability, ObjectsOnSeveralThreads) {
  std::vector<Job> jobs;
  const char* const boundaries[] = {"NONE", "LOWER", "UPPER", "BOTH"};
  for (int i = 0; i < 16; ++i) {
    jobs.push_back({1 + (i * 7) % 40, boundaries[i % 4], -0.5 + 0.3 * i, 2.0 - 0.2 * i});
  }
  // Elements whose Gauss-Legendre rules (beyond 48 points) come from the shared cache of the
  // last few sizes: more sizes than it holds, so that threads make, share and evict rules.
  for (int i = 0; i < 6; ++i)
    jobs.push_back({100 + 20 * i, boundaries[i % 4], 0.5 * i, 0.25});
  std::vector<std::vector<std::vector<double>>> alone;
  for (const Job& j : jobs)
    alone.push_back(run_job(j));

  std::vector<std::vector<std::vector<double>>> together(jobs.size());
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (size_t i = static_cast<size_t>(t); i < jobs.size(); i += 8)
          together[i] = run_job(jobs[i]);
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  for (size_t i = 0; i < jobs.size(); ++i)
    EXPECT_EQ(together[i], alone[i]) << "job " << i;
}

// A host written apart from the library makes long random call sequences; every answer is
// checked against the method table, the boundary rule and the promised bounds, and every result
// against a fresh element with the same parameters.
bool random_sequences() {
  const host::Plugin& p = plugin();
  const fuzz::Api api = {p.create,       p.destroy,        p.set_parameter,
                         p.check_method, p.method_details, p.calc};
  std::mt19937_64 rng(20261222);
  int computations = 0, compared = 0;
  for (int program = 0; program < 2000; ++program) {
    std::vector<std::uint8_t> bytes(1500);
    // Mostly small bytes, which the program reads as known names, options and values; the
    // rest anything at all.
    for (std::uint8_t& b : bytes)
      b = static_cast<std::uint8_t>(rng() % 5 ? rng() % 40 : rng());
    fuzz::Bytes in(bytes.data(), bytes.size());
    fuzz::Program run(api);
    run.run(in, 300);
    computations += run.computations();
    compared += run.compared_reads();
  }
  std::fprintf(stderr, "%d accepted parameters, %d results compared with a fresh element\n",
               computations, compared);
  return computations > 8000 && compared > 8000;
}

TEST(Reliability, RandomCallSequences) {
  expect_with_memory_cap(random_sequences);
}

}  // namespace
