#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bits.hpp"
#include "host.hpp"
#include "plain_order.hpp"

namespace {

using host::Answer;
using host::Element;
using host::kJunk;
using host::kUntouched;
using host::plugin;

enum : int { kRoots = 0, kInternal = 1, kA = 2, kB = 3, kLagrange = 4, kNodal = 5 };
constexpr int kNotFound = 65535;
constexpr char kInvalid[] = "invalid parameter for OCFEM Object";

double count(Element& e, int id) {
  return e.result(id).at(0);
}

TEST(Plugin, AfterCreation) {
  Element e(plugin());
  ASSERT_NE(e.handle, nullptr);
  EXPECT_EQ(count(e, kInternal), 3.0);
  EXPECT_EQ(count(e, kNodal), 3.0);
  EXPECT_EQ(e.details(kRoots).outputLength, 3);
  EXPECT_EQ(e.details(kA).outputLength, 9);
  EXPECT_EQ(e.details(kInternal).outputLength, 1);
  EXPECT_EQ(e.details(kNodal).outputLength, 1);
  for (int id : {kRoots, kA, kB, kLagrange}) {
    const Element::Result r = e.calc(id);
    const std::string name = id == kRoots ? "roots"
                             : id == kA   ? "matrixA"
                             : id == kB   ? "matrixB"
                                          : "Lagrange";
    EXPECT_TRUE(r.answer.failed("no results for method '" + name + "': set a parameter first"))
        << r.answer.message;
    for (double v : r.out)
      EXPECT_EQ(v, kUntouched);
  }
}

TEST(Plugin, DestroyLeavesTheSlotAlone) {
  void* handle = nullptr;
  plugin().create(&handle, nullptr, nullptr);
  ASSERT_NE(handle, nullptr);
  void* const old = handle;
  plugin().destroy(&handle, nullptr, nullptr);
  EXPECT_EQ(handle, old);
}

// The example of a host's whole use: three nodes, both matrices, the Lagrange values.
TEST(Plugin, ThreeNodeElement) {
  Element e(plugin());
  Answer a = e.set_text("Boundary", "BOTH");
  EXPECT_TRUE(a.untouched());
  for (const char* name : {"InternalPoints", "alfa", "beta"}) {
    a = e.set(name, std::strcmp(name, "InternalPoints") == 0 ? 1.0 : 0.0);
    EXPECT_TRUE(a.untouched()) << name;
  }
  const Element::Check c = e.check("matrixA");
  EXPECT_EQ(c.id, 2);
  EXPECT_EQ(c.inputs, 0);
  EXPECT_EQ(c.outputs, 1);
  EXPECT_TRUE(c.answer.untouched());
  EXPECT_EQ(e.details(kA).outputLength, 9);

  EXPECT_TRUE(same_bits(e.result(kRoots), {0, 0.5, 1}));
  const Element::Result A = e.calc(kA);
  EXPECT_TRUE(A.answer.untouched());
  EXPECT_TRUE(same_bits(A.out, {-3, -1, 1, 4, -0.0, -4, -1, 1, 3}));
  EXPECT_TRUE(same_bits(e.result(kB), {4, 4, 4, -8, -8, -8, 4, 4, 4}));
  const Element::Result L = e.calc(kLagrange, nullptr, 0.25);
  EXPECT_TRUE(L.answer.untouched());
  EXPECT_EQ(L.out, (std::vector<double>{0.375, 0.75, -0.125}));
  EXPECT_EQ(e.result(kLagrange, 2.0), (std::vector<double>{3, -8, 6}));
  EXPECT_EQ(e.result(kLagrange, 0.25), (std::vector<double>{0.375, 0.75, -0.125}));
  EXPECT_TRUE(same_bits(e.result(kLagrange, 0.5), {-0.0, 1, 0}));
}

TEST(Plugin, CheckMethodTable) {
  struct Row {
    const char* name;
    int id, inputs;
  };
  Element e(plugin());
  for (const Row& r : {Row{"roots", 0, 0}, Row{"InternalPoints", 1, 0}, Row{"matrixA", 2, 0},
                       Row{"matrixB", 3, 0}, Row{"Lagrange", 4, 1}, Row{"NodalPoints", 5, 0}}) {
    const Element::Check c = e.check(r.name, 3);
    EXPECT_EQ(c.id, r.id) << r.name;
    EXPECT_EQ(c.inputs, r.inputs) << r.name;
    EXPECT_EQ(c.outputs, 1) << r.name;
    EXPECT_TRUE(c.answer.untouched()) << r.name;
  }
  for (const char* name : {"lagrange", "roots ", "Roots", "", "matrix", "%s%n%d%%"}) {
    const Element::Check c = e.check(name);
    EXPECT_EQ(c.id, kNotFound) << name;
    EXPECT_EQ(c.inputs, -5);
    EXPECT_EQ(c.outputs, -5);
    EXPECT_TRUE(c.answer.failed(std::string("method '") + name + "' not found")) << name;
  }
}

TEST(Plugin, MethodSelectionByIdentifier) {
  Element e(plugin());
  e.element(2, "BOTH", 0, 0);  // N = 4

  Element::Details d = e.details(0, "matrixB");
  EXPECT_EQ(d.outputLength, 16);
  EXPECT_EQ(d.inputLength, -5);
  EXPECT_TRUE(d.answer.untouched());
  d = e.details(0, "roots");
  EXPECT_EQ(d.outputLength, 4);
  d = e.details(kA, "no such method");  // a non-zero identifier wins over the name
  EXPECT_EQ(d.outputLength, 16);
  EXPECT_TRUE(d.answer.untouched());
  d = e.details(kLagrange);
  EXPECT_EQ(d.inputLength, 1);
  EXPECT_EQ(d.outputLength, 4);

  for (const char* name : {"roots", "nonsense"}) {
    d = e.details(kNotFound, name);
    EXPECT_TRUE(d.answer.failed(std::string("method '") + name + "' not found"));
    EXPECT_EQ(d.outputLength, -5);
    const Element::Result r = e.calc(kNotFound, name, 0.0, 4);
    EXPECT_TRUE(r.answer.failed(std::string("method '") + name + "' not found"));
    for (double v : r.out)
      EXPECT_EQ(v, kUntouched);
  }
  d = e.details(0, "Matrixb");
  EXPECT_TRUE(d.answer.failed("method 'Matrixb' not found"));

  for (int id : {6, -1, 7, 65534, 65536, -65535, std::numeric_limits<int>::min()}) {
    d = e.details(id, "roots");
    EXPECT_TRUE(d.answer.untouched()) << id;
    EXPECT_EQ(d.outputLength, -5);
    EXPECT_EQ(d.inputLength, -5);
    const Element::Result r = e.calc(id, "roots", 0.0, 16);
    EXPECT_TRUE(r.answer.untouched()) << id;
    for (double v : r.out)
      EXPECT_EQ(v, kUntouched) << id;
  }

  // Identifier 0 selects by name; the identifier argument stays 0.
  int id = 0;
  std::vector<double> out(16, kUntouched);
  Answer a;
  plugin().calc(&e.handle, "matrixB", &id, kJunk, kJunk, kJunk, nullptr, kJunk, kJunk, kJunk,
                out.data(), kJunk, kJunk, &a.status, a.message);
  EXPECT_EQ(id, 0);
  EXPECT_TRUE(a.untouched());
  EXPECT_EQ(out, e.result(kB));
}

// "InternalPoints" takes a real and truncates it toward zero; N follows from the boundary.
TEST(Plugin, InternalPointsTruncatesAndNFollowsTheBoundary) {
  struct Row {
    double value;
    int n, N;
  };
  Element e(plugin());
  e.set_text("Boundary", "BOTH");
  for (const Row& r : {Row{4.7, 4, 6}, Row{2.9999, 2, 4}, Row{1.5, 1, 3}, Row{3.0, 3, 5},
                       Row{0.0, 0, 2}, Row{-0.5, 0, 2}, Row{-0.0, 0, 2}}) {
    EXPECT_TRUE(e.set("InternalPoints", r.value).untouched()) << r.value;
    EXPECT_EQ(count(e, kInternal), r.n) << r.value;
    EXPECT_EQ(count(e, kNodal), r.N) << r.value;
    EXPECT_EQ(e.result(kRoots).size(), static_cast<size_t>(r.N));
    EXPECT_EQ(e.details(kA).outputLength, r.N * r.N);
  }
}

TEST(Plugin, BoundaryOptions) {
  {
    Element e(plugin());
    EXPECT_TRUE(e.set_text("Boundary", "BOTH").untouched());  // right after creation, n = 3
    EXPECT_EQ(count(e, kNodal), 5.0);
    EXPECT_EQ(e.result(kRoots).size(), 5u);
    EXPECT_EQ(e.result(kA).size(), 25u);
  }
  // The order of "Boundary" and "InternalPoints" does not matter.
  Element first(plugin()), second(plugin());
  first.set_text("Boundary", "LOWER");
  EXPECT_EQ(count(first, kNodal), 4.0);
  first.set_text("Boundary", "BOTH");
  first.set("InternalPoints", 2);
  second.set_text("Boundary", "LOWER");
  second.set("InternalPoints", 2);
  second.set_text("Boundary", "BOTH");
  EXPECT_EQ(count(first, kNodal), 4.0);
  EXPECT_EQ(first.everything(), second.everything());

  // "UPPER" and "LOWER" give the same N and the same results; "NONE" has no end point.
  Element upper(plugin()), lower(plugin()), none(plugin());
  upper.element(4, "UPPER", 1, 0);
  lower.element(4, "LOWER", 1, 0);
  none.element(4, "NONE", 1, 0);
  EXPECT_EQ(count(upper, kNodal), 5.0);
  EXPECT_EQ(upper.everything(), lower.everything());
  const std::vector<double> r = none.result(kRoots);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_GT(r.front(), 0.0);
  EXPECT_LT(r.back(), 1.0);
  EXPECT_EQ(upper.result(kRoots).front(), 0.0);
}

// A refused value changes no parameter, answers status 2 and leaves the results as they were.
TEST(Plugin, RefusedValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Real {
    const char* name;
    double value;
  };
  const std::vector<Real> reals = {{"InternalPoints", nan},
                                   {"InternalPoints", inf},
                                   {"InternalPoints", -inf},
                                   {"InternalPoints", -1.0},
                                   {"InternalPoints", -1e300},
                                   {"InternalPoints", 46340.0},
                                   {"InternalPoints", 1e10},
                                   {"alfa", nan},
                                   {"alfa", inf},
                                   {"alfa", -inf},
                                   {"alfa", -1.0},
                                   {"alfa", -7.5},
                                   {"beta", nan},
                                   {"beta", -1.0},
                                   {"beta", -inf},
                                   {"Alfa", 0.5},
                                   {"ALFA", 0.5},
                                   {"internalPoints", 2},
                                   {"", 1},
                                   {"alfa ", 0.5},
                                   {"Boundary", 1.0}};
  const std::vector<const char*> texts = {"both",      "Both",    "BOTH ",  "",     "NONEX",
                                          "LOWERCASE", "SEVENCH", "%s%s%n", nullptr};
  Element e(plugin());
  e.element(3, "UPPER", 0.5, 1.5);
  const auto before = e.everything();
  for (const Real& r : reals) {
    EXPECT_TRUE(e.set(r.name, r.value).failed(kInvalid)) << r.name << " " << r.value;
    EXPECT_EQ(e.everything(), before) << r.name << " " << r.value;
  }
  for (const char* t : texts) {
    EXPECT_TRUE(e.set_text("Boundary", t).failed(kInvalid)) << (t ? t : "(null)");
    EXPECT_EQ(e.everything(), before) << (t ? t : "(null)");
  }
  // A text with no terminating zero within the field is never read past the field.
  const char long_text[] = {'B', 'O', 'T', 'H', 'B', 'O', 'T', 'H', 'B', 'O', 'T', 'H', '\0'};
  EXPECT_TRUE(e.set_text("Boundary", long_text).failed(kInvalid));
  EXPECT_EQ(e.everything(), before);

  // With "BOTH", n = 46339 would make N = 46341, past the largest N whose N x N fits.
  Element big(plugin());
  big.set_text("Boundary", "BOTH");
  EXPECT_TRUE(big.set("InternalPoints", 46339.0).failed(kInvalid));
  EXPECT_EQ(count(big, kInternal), 3.0);
  EXPECT_EQ(count(big, kNodal), 5.0);
}

TEST(Plugin, UnknownNameStillComputes) {
  Element e(plugin());
  EXPECT_TRUE(e.set("Alfa", 2.0).failed(kInvalid));
  EXPECT_EQ(count(e, kNodal), 3.0);
  const Element::Result r = e.calc(kRoots);
  EXPECT_TRUE(r.answer.untouched());
  EXPECT_EQ(r.out.size(), 3u);
  // "NONE": the three Gauss-Legendre points alone.
  EXPECT_NEAR(r.out[0], 0.1127016654, 1e-10);
  EXPECT_NEAR(r.out[1], 0.5, 1e-15);
}

TEST(Plugin, AcceptedValuesAndEmptyElement) {
  Element e(plugin());
  EXPECT_TRUE(e.set("alfa", -0.0).untouched());
  EXPECT_TRUE(e.set("beta", -0.999).untouched());
  EXPECT_TRUE(e.set("alfa", 1e300).untouched());
  // N = 0: the methods succeed and copy nothing.
  Element empty(plugin());
  EXPECT_TRUE(empty.set("InternalPoints", 0.0).untouched());
  EXPECT_EQ(count(empty, kNodal), 0.0);
  for (int id : {kRoots, kA, kB, kLagrange}) {
    EXPECT_EQ(empty.details(id).outputLength, 0);
    const Element::Result r = empty.calc(id, nullptr, 0.5, 0);
    EXPECT_TRUE(r.answer.untouched()) << id;
  }
}

TEST(Plugin, InvalidHandles) {
  const host::Plugin& p = plugin();
  void* null_slot_value = nullptr;
  for (void** slot : {static_cast<void**>(nullptr), &null_slot_value}) {
    Answer a, b, c, d;
    double real = 1.0, out = kUntouched;
    int id = 0, in = -5, outs = -5;
    const char* texts[1] = {"BOTH"};
    p.set_parameter(slot, "alfa", kJunk, kJunk, &real, texts, &a.status, a.message);
    p.check_method(slot, "roots", &id, &in, &outs, &b.status, b.message);
    p.method_details(slot, "roots", &id, kJunk, &in, kJunk, kJunk, kJunk, &outs, kJunk, kJunk,
                     kJunk, &c.status, c.message);
    p.calc(slot, "roots", &id, kJunk, kJunk, kJunk, &real, kJunk, kJunk, kJunk, &out, kJunk, kJunk,
           &d.status, d.message);
    for (const Answer* x : {&a, &b, &c, &d}) {
      EXPECT_TRUE(x->failed("invalid OCFEM Object handle")) << x->message;
    }
    EXPECT_EQ(in, -5);
    EXPECT_EQ(outs, -5);
    EXPECT_EQ(out, kUntouched);
    p.destroy(slot, nullptr, nullptr);
    // No status to write: nothing happens.
    p.set_parameter(slot, "alfa", nullptr, nullptr, &real, texts, nullptr, nullptr);
    p.calc(slot, "roots", &id, nullptr, nullptr, nullptr, &real, nullptr, nullptr, nullptr, &out,
           nullptr, nullptr, nullptr, nullptr);
  }
  p.create(nullptr, nullptr, nullptr);
}

TEST(Plugin, NullArguments) {
  const host::Plugin& p = plugin();
  Element e(plugin());
  e.element(2, "BOTH", 0, 0);
  const auto before = e.everything();
  Answer a;
  p.set_parameter(&e.handle, nullptr, kJunk, kJunk, nullptr, nullptr, &a.status, a.message);
  EXPECT_TRUE(a.failed(kInvalid));
  for (const char* name : {"InternalPoints", "alfa", "beta", "Boundary"}) {
    Answer b;
    p.set_parameter(&e.handle, name, kJunk, kJunk, nullptr, nullptr, &b.status, b.message);
    EXPECT_TRUE(b.failed(kInvalid)) << name;
  }
  EXPECT_EQ(e.everything(), before);

  int id = 7, in = -5, out = -5;
  Answer c1, c2, c3;
  p.check_method(&e.handle, nullptr, &id, &in, &out, &c1.status, c1.message);
  EXPECT_TRUE(c1.failed("method '' not found"));
  EXPECT_EQ(id, kNotFound);
  p.check_method(&e.handle, "roots", nullptr, &in, &out, &c2.status, c2.message);
  EXPECT_TRUE(c2.failed("missing argument for method 'roots'"));
  p.check_method(&e.handle, "Lagrange", &id, nullptr, &out, &c3.status, c3.message);
  EXPECT_TRUE(c3.failed("missing argument for method 'Lagrange'"));
  EXPECT_EQ(in, -5);
  EXPECT_EQ(out, -5);

  Answer d1, d2, d3, d4;
  id = 0;
  p.method_details(&e.handle, nullptr, &id, kJunk, &in, kJunk, kJunk, kJunk, &out, kJunk, kJunk,
                   kJunk, &d1.status, d1.message);
  EXPECT_TRUE(d1.failed("method '' not found"));
  p.method_details(&e.handle, "roots", nullptr, kJunk, &in, kJunk, kJunk, kJunk, &out, kJunk, kJunk,
                   kJunk, &d2.status, d2.message);
  EXPECT_TRUE(d2.failed("missing argument for method 'roots'"));
  id = kLagrange;
  p.method_details(&e.handle, "", &id, kJunk, nullptr, kJunk, kJunk, kJunk, &out, kJunk, kJunk,
                   kJunk, &d3.status, d3.message);
  EXPECT_TRUE(d3.failed("missing argument for method 'Lagrange'"));
  id = kA;
  p.method_details(&e.handle, "", &id, kJunk, nullptr, kJunk, kJunk, kJunk, nullptr, kJunk, kJunk,
                   kJunk, &d4.status, d4.message);
  EXPECT_TRUE(d4.failed("missing argument for method 'matrixA'"));
  EXPECT_EQ(in, -5);
  EXPECT_EQ(out, -5);

  Answer k1, k2;
  std::vector<double> values(4, kUntouched);
  id = kRoots;
  p.calc(&e.handle, "roots", &id, kJunk, kJunk, kJunk, nullptr, kJunk, kJunk, kJunk, nullptr, kJunk,
         kJunk, &k1.status, k1.message);
  EXPECT_TRUE(k1.failed("missing argument for method 'roots'"));
  id = kLagrange;
  p.calc(&e.handle, "", &id, kJunk, kJunk, kJunk, nullptr, kJunk, kJunk, kJunk, values.data(),
         kJunk, kJunk, &k2.status, k2.message);
  EXPECT_TRUE(k2.failed("missing argument for method 'Lagrange'"));
  for (double v : values)
    EXPECT_EQ(v, kUntouched);

  // A null status or message address is simply not written; the other one still is.
  Answer m;
  p.check_method(&e.handle, "nope", &id, &in, &out, nullptr, m.message);
  EXPECT_STREQ(m.message, "method 'nope' not found");
  Answer s;
  p.check_method(&e.handle, "nope", &id, &in, &out, &s.status, nullptr);
  EXPECT_EQ(s.status, 2);
}

TEST(Plugin, MessagesAreCutAndQuoteTheNameVerbatim) {
  Element e(plugin());
  const std::string name(2000, 'x');
  Element::Check c = e.check(name.c_str());
  EXPECT_EQ(c.answer.status, 2);
  EXPECT_EQ(std::strlen(c.answer.message), 1023u);
  EXPECT_EQ(std::string(c.answer.message), ("method '" + name).substr(0, 1023));
  c = e.check("100% %s %n %x");
  EXPECT_TRUE(c.answer.failed("method '100% %s %n %x' not found"));
}

// Long sequences of parameter changes, repeated values among them: after every call the element
// holds exactly what the plain order computes from its current parameters.
TEST(Plugin, ParameterSequencesMatchThePlainOrder) {
  std::mt19937_64 rng(5);
  const char* const boundaries[] = {"NONE", "LOWER", "UPPER", "BOTH"};
  const int ends[] = {0, 1, 1, 2};
  const double weights[] = {0.0, -0.0, 0.5, 1.0, -0.5, 2.25};
  Element e(plugin());
  int n = 3, b = 0;
  double alfa = 0.0, beta = 0.0;
  for (int step = 0; step < 300; ++step) {
    switch (rng() % 4) {
      case 0:
        n = static_cast<int>(rng() % 25);
        ASSERT_TRUE(e.set("InternalPoints", n + 0.5).untouched());
        break;
      case 1:
        b = static_cast<int>(rng() % 4);
        ASSERT_TRUE(e.set_text("Boundary", boundaries[b]).untouched());
        break;
      case 2:
        alfa = weights[rng() % 6];
        ASSERT_TRUE(e.set("alfa", alfa).untouched());
        break;
      default:
        beta = weights[rng() % 6];
        ASSERT_TRUE(e.set("beta", beta).untouched());
        break;
    }
    const int N = n + ends[b];
    std::vector<double> x(static_cast<size_t>(N)), A(x.size() * x.size()), B(A.size()), L(x.size());
    plain::roots(n, N, alfa, beta, x.data());
    plain::matrices(N, x.data(), A.data(), B.data());
    plain::lagrange(N, x.data(), 0.3, L.data());
    ASSERT_TRUE(same_bits(e.result(kRoots), x)) << step;
    ASSERT_TRUE(same_bits(e.result(kA), A)) << step;
    ASSERT_TRUE(same_bits(e.result(kB), B)) << step;
    ASSERT_TRUE(same_bits(e.result(kLagrange, 0.3), L)) << step;
  }
}

}  // namespace
