#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "bits.hpp"
#include "hex.hpp"
#include "host.hpp"
#include "plain_order.hpp"

namespace {

using host::Answer;
using host::Element;
using host::kInternalPoints;
using host::kJunk;
using host::kLagrange;
using host::kLagrangeDerivative;
using host::kLagrangeSecondDerivative;
using host::kMatrixA;
using host::kMatrixB;
using host::kNodalPoints;
using host::kNotFound;
using host::kRoots;
using host::kUntouched;
using host::kWeights;
using host::plugin;

constexpr char kInvalid[] = "invalid parameter for OCFEM Object";

double count(Element& e, int id) {
  return e.result(id).at(0);
}

TEST(Plugin, AfterCreation) {
  Element e(plugin());
  ASSERT_NE(e.handle, nullptr);
  EXPECT_EQ(count(e, kInternalPoints), 3.0);
  EXPECT_EQ(count(e, kNodalPoints), 3.0);
  EXPECT_EQ(e.details(kRoots).outputLength, 3);
  EXPECT_EQ(e.details(kMatrixA).outputLength, 9);
  EXPECT_EQ(e.details(kInternalPoints).outputLength, 1);
  EXPECT_EQ(e.details(kNodalPoints).outputLength, 1);
  for (int id : {kRoots, kMatrixA, kMatrixB, kLagrange}) {
    const Element::Result r = e.calc(id);
    const std::string name = id == kRoots     ? "roots"
                             : id == kMatrixA ? "matrixA"
                             : id == kMatrixB ? "matrixB"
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
  EXPECT_EQ(e.details(kMatrixA).outputLength, 9);

  EXPECT_TRUE(same_bits(e.result(kRoots), {0, 0.5, 1}));
  const Element::Result A = e.calc(kMatrixA);
  EXPECT_TRUE(A.answer.untouched());
  EXPECT_TRUE(same_bits(A.out, {-3, -1, 1, 4, -0.0, -4, -1, 1, 3}));
  EXPECT_TRUE(same_bits(e.result(kMatrixB), {4, 4, 4, -8, -8, -8, 4, 4, 4}));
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
  d = e.details(kMatrixA, "no such method");  // a non-zero identifier wins over the name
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

  for (int id : {9, -1, 10, 65534, 65536, -65535, std::numeric_limits<int>::min()}) {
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
  EXPECT_EQ(out, e.result(kMatrixB));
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
    EXPECT_EQ(count(e, kInternalPoints), r.n) << r.value;
    EXPECT_EQ(count(e, kNodalPoints), r.N) << r.value;
    EXPECT_EQ(e.result(kRoots).size(), static_cast<size_t>(r.N));
    EXPECT_EQ(e.details(kMatrixA).outputLength, r.N * r.N);
  }
}

TEST(Plugin, BoundaryOptions) {
  {
    Element e(plugin());
    EXPECT_TRUE(e.set_text("Boundary", "BOTH").untouched());  // right after creation, n = 3
    EXPECT_EQ(count(e, kNodalPoints), 5.0);
    EXPECT_EQ(e.result(kRoots).size(), 5u);
    EXPECT_EQ(e.result(kMatrixA).size(), 25u);
  }
  // The order of "Boundary" and "InternalPoints" does not matter.
  Element first(plugin()), second(plugin());
  first.set_text("Boundary", "LOWER");
  EXPECT_EQ(count(first, kNodalPoints), 4.0);
  first.set_text("Boundary", "BOTH");
  first.set("InternalPoints", 2);
  second.set_text("Boundary", "LOWER");
  second.set("InternalPoints", 2);
  second.set_text("Boundary", "BOTH");
  EXPECT_EQ(count(first, kNodalPoints), 4.0);
  EXPECT_EQ(first.everything(), second.everything());

  // "UPPER" and "LOWER" give the same N and the same results; "NONE" has no end point.
  Element upper(plugin()), lower(plugin()), none(plugin());
  upper.element(4, "UPPER", 1, 0);
  lower.element(4, "LOWER", 1, 0);
  none.element(4, "NONE", 1, 0);
  EXPECT_EQ(count(upper, kNodalPoints), 5.0);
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
  EXPECT_EQ(count(big, kInternalPoints), 3.0);
  EXPECT_EQ(count(big, kNodalPoints), 5.0);
}

TEST(Plugin, UnknownNameStillComputes) {
  Element e(plugin());
  EXPECT_TRUE(e.set("Alfa", 2.0).failed(kInvalid));
  EXPECT_EQ(count(e, kNodalPoints), 3.0);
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
  EXPECT_EQ(count(empty, kNodalPoints), 0.0);
  for (int id : {kRoots, kMatrixA, kMatrixB, kLagrange}) {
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
  id = kMatrixA;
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
    ASSERT_TRUE(same_bits(e.result(kMatrixA), A)) << step;
    ASSERT_TRUE(same_bits(e.result(kMatrixB), B)) << step;
    ASSERT_TRUE(same_bits(e.result(kLagrange, 0.3), L)) << step;
  }
}

// ---------------------------------------------------------------------------------------------
// Accuracy, the three newer methods, results computed when read, results that cannot be had

void element(Element& e, int n, const char* boundary, double alfa, double beta,
             const char* accuracy) {
  ASSERT_TRUE(e.set_text("Accuracy", accuracy).untouched()) << accuracy;
  e.element(n, boundary, alfa, beta);
}

TEST(Plugin, AccuracyParameter) {
  Element e(plugin());
  e.element(4, "BOTH", 0.5, 1.5);
  const auto standard = e.everything();
  for (const char* bad : std::vector<const char*>{"full", "Full", "FULL ", "", "STANDARDS",
                                                  "STANDAR", "EXACT", nullptr}) {
    EXPECT_TRUE(e.set_text("Accuracy", bad).failed(kInvalid)) << (bad ? bad : "(null)");
    EXPECT_EQ(e.everything(), standard);
  }
  EXPECT_TRUE(e.set("Accuracy", 1.0).failed(kInvalid));
  EXPECT_TRUE(e.set_text("accuracy", "FULL").failed(kInvalid));

  // "STANDARD" is the value after creation: setting it changes nothing.
  EXPECT_TRUE(e.set_text("Accuracy", "STANDARD").untouched());
  EXPECT_TRUE(same_bits(e.result(kMatrixA), standard[3]));

  // "FULL" gives the same element to rounding, and going back gives the same bits as before.
  EXPECT_TRUE(e.set_text("Accuracy", "FULL").untouched());
  const std::vector<double> full = e.result(kRoots);
  ASSERT_EQ(full.size(), standard[2].size());
  for (size_t i = 0; i < full.size(); ++i)
    EXPECT_NEAR(full[i], standard[2][i], 1e-14) << i;
  EXPECT_EQ(full.front(), 0.0);
  EXPECT_EQ(full.back(), 1.0);
  EXPECT_TRUE(e.set_text("Accuracy", "STANDARD").untouched());
  EXPECT_EQ(e.everything(), standard);

  // The three-node element in "FULL": the same exact nodes and matrices, row sums exactly zero.
  Element three(plugin());
  element(three, 1, "BOTH", 0, 0, "FULL");
  EXPECT_TRUE(same_bits(three.result(kRoots), {0, 0.5, 1}));
  const std::vector<double> A = three.result(kMatrixA);
  const std::vector<double> B = three.result(kMatrixB);
  const std::vector<double> wantA = {-3, -1, 1, 4, 0, -4, -1, 1, 3};
  const std::vector<double> wantB = {4, 4, 4, -8, -8, -8, 4, 4, 4};
  for (size_t k = 0; k < 9; ++k) {
    EXPECT_EQ(A[k], wantA[k]) << k;
    EXPECT_EQ(B[k], wantB[k]) << k;
  }
  EXPECT_EQ(three.result(kLagrange, 0.25), (std::vector<double>{0.375, 0.75, -0.125}));
}

TEST(Plugin, NewerMethodsInTheCatalogue) {
  struct Row {
    const char* name;
    int id, inputs;
  };
  Element e(plugin());
  e.element(3, "LOWER", 0, 1);  // N = 4
  for (const Row& r : {Row{"weights", 6, 0}, Row{"LagrangeDerivative", 7, 1},
                       Row{"LagrangeSecondDerivative", 8, 1}}) {
    const Element::Check c = e.check(r.name, 3);
    EXPECT_EQ(c.id, r.id) << r.name;
    EXPECT_EQ(c.inputs, r.inputs) << r.name;
    EXPECT_EQ(c.outputs, 1) << r.name;
    EXPECT_TRUE(c.answer.untouched()) << r.name;
    const Element::Details d = e.details(r.id);
    EXPECT_EQ(d.outputLength, 4) << r.name;
    EXPECT_EQ(d.inputLength, r.inputs ? 1 : -5) << r.name;
    EXPECT_TRUE(e.details(0, r.name).answer.untouched()) << r.name;
    EXPECT_EQ(e.calc(0, r.name, 0.3).out, e.calc(r.id, nullptr, 0.3).out) << r.name;
  }
  for (const char* name : {"Weights", "lagrangeDerivative", "LagrangeSecondDerivative "})
    EXPECT_EQ(e.check(name).id, kNotFound) << name;
  for (int id : {9, 10, 100}) {
    EXPECT_TRUE(e.details(id, "weights").answer.untouched()) << id;
    const Element::Result r = e.calc(id, "weights", 0.0, 4);
    EXPECT_TRUE(r.answer.untouched()) << id;
    for (double v : r.out)
      EXPECT_EQ(v, kUntouched);
  }
  // Before any parameter is set they answer like the other results.
  Element fresh(plugin());
  for (int id : {kWeights, kLagrangeDerivative, kLagrangeSecondDerivative}) {
    const Element::Result r = fresh.calc(id, nullptr, 0.5);
    EXPECT_EQ(r.answer.status, 2) << id;
    for (double v : r.out)
      EXPECT_EQ(v, kUntouched);
  }
}

// At a node the point methods give that node's row of the stored matrices, bit for bit.
TEST(Plugin, DerivativesAtNodesAreTheMatrixRows) {
  struct Case {
    int n;
    const char* boundary;
    double alfa, beta;
  };
  for (const char* accuracy : {"STANDARD", "FULL"}) {
    for (const Case& c : {Case{1, "BOTH", 0, 0}, Case{5, "LOWER", 0, 1},
                          Case{12, "NONE", 2.5, -0.25}, Case{40, "BOTH", 1, 1}}) {
      Element e(plugin());
      element(e, c.n, c.boundary, c.alfa, c.beta, accuracy);
      const std::vector<double> x = e.result(kRoots);
      const std::vector<double> A = e.result(kMatrixA);
      const std::vector<double> B = e.result(kMatrixB);
      const size_t N = x.size();
      for (size_t i = 0; i < N; ++i) {
        const std::vector<double> d1 = e.result(kLagrangeDerivative, x[i]);
        const std::vector<double> d2 = e.result(kLagrangeSecondDerivative, x[i]);
        for (size_t j = 0; j < N; ++j) {
          ASSERT_EQ(bits(d1[j]), bits(A[i + j * N])) << accuracy << " n=" << c.n << " " << i;
          ASSERT_EQ(bits(d2[j]), bits(B[i + j * N])) << accuracy << " n=" << c.n << " " << i;
        }
      }
      // Between nodes: the derivatives of the interpolant of x^2 are 2x and 2.
      for (double at : {0.013, 0.4, 0.77}) {
        const std::vector<double> d1 = e.result(kLagrangeDerivative, at);
        const std::vector<double> d2 = e.result(kLagrangeSecondDerivative, at);
        double f1 = 0, f2 = 0;
        for (size_t j = 0; j < N; ++j) {
          f1 += d1[j] * x[j] * x[j];
          f2 += d2[j] * x[j] * x[j];
        }
        if (N >= 3) {
          EXPECT_NEAR(f1, 2 * at, 1e-11) << accuracy << " n=" << c.n << " at " << at;
          EXPECT_NEAR(f2, 2.0, 1e-8) << accuracy << " n=" << c.n << " at " << at;
        }
      }
    }
  }
}

// The weights integrate the interpolating polynomial: x^k exactly up to degree N - 1, and up to
// 2n - 1 for the Gauss-Legendre points.
TEST(Plugin, WeightsIntegrateTheBasis) {
  for (const char* accuracy : {"STANDARD", "FULL"}) {
    for (const char* boundary : {"NONE", "LOWER", "BOTH"}) {
      for (int n : {1, 2, 7, 20}) {
        Element e(plugin());
        element(e, n, boundary, 0, 0, accuracy);
        const std::vector<double> x = e.result(kRoots);
        const std::vector<double> w = e.result(kWeights);
        ASSERT_EQ(w.size(), x.size());
        const int degree =
            std::string(boundary) == "NONE" ? 2 * n - 1 : static_cast<int>(x.size()) - 1;
        for (int k = 0; k <= degree; ++k) {
          double sum = 0;
          for (size_t j = 0; j < x.size(); ++j)
            sum += w[j] * std::pow(x[j], k);
          EXPECT_NEAR(sum, 1.0 / (k + 1), 1e-14)
              << accuracy << " " << boundary << " n=" << n << " k=" << k;
        }
      }
    }
  }
}

std::vector<double> hex_values(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> v;
  std::string token;
  while (in >> token)
    v.push_back(parse_hex(token));
  return v;
}

// "STANDARD" weights on the fixed order's own nodes, which differ from the true zeros by tens of
// ulps: the node sets of standard_nodes.txt (Legendre with both end points, Radau-type, and
// alfa = 2.5, beta = -0.25 with both end points, N = 12, 50, 100), which the plug-in must still
// give bit for bit, and the exact integrals of their basis polynomials (50 digits, in
// barycentric_quadrature.txt), which the weights must meet within 4 eps of the largest.
TEST(Plugin, StandardWeightsAreTheExactIntegralsOfTheirNodesWithinFourUlps) {
  std::map<std::string, std::vector<double>> exact;
  const auto quadrature = data_lines("barycentric_quadrature.txt");
  for (size_t k = 0; k + 4 < quadrature.size(); k += 5) {
    std::istringstream head(quadrature[k]);
    std::string tag, family;
    head >> tag >> family;
    exact[family] = hex_values(quadrature[k + 2]);
  }
  const auto sets = data_lines("standard_nodes.txt");
  ASSERT_EQ(sets.size(), 18u);
  for (size_t k = 0; k + 1 < sets.size(); k += 2) {
    std::istringstream head(sets[k]);
    std::string tag, family, boundary, alfa, beta;
    int n = 0, N = 0;
    head >> tag >> family >> boundary >> alfa >> beta >> n >> N;
    const std::string name = "standard:" + family + ":" + boundary + ":" + std::to_string(N);
    SCOPED_TRACE(name);
    const auto reference = exact.find(name);
    ASSERT_NE(reference, exact.end());
    Element e(plugin());
    element(e, n, boundary.c_str(), parse_hex(alfa), parse_hex(beta), "STANDARD");
    ASSERT_EQ(first_difference(e.result(kRoots), hex_values(sets[k + 1])), -1)
        << "the fixed order's nodes changed: make the references again";
    const std::vector<double> w = e.result(kWeights);
    const std::vector<double>& q = reference->second;
    ASSERT_EQ(w.size(), q.size());
    double largest = 0.0;
    for (double v : q)
      largest = std::max(largest, std::fabs(v));
    double sum = 0.0;
    double carry = 0.0;
    for (size_t j = 0; j < w.size(); ++j) {
      EXPECT_LE(std::fabs(w[j] - q[j]), 4 * std::numeric_limits<double>::epsilon() * largest)
          << "j = " << j;
      const double y = w[j] - carry;
      const double t = sum + y;
      carry = (t - sum) - y;
      sum = t;
    }
    EXPECT_LE(std::fabs(sum - 1.0), 2 * std::numeric_limits<double>::epsilon());
  }
}

// Results are computed when first read: whatever is read first, and after whatever change, every
// result has the bits of a fresh element with the same parameters read in the usual order.
TEST(Plugin, ResultsDoNotDependOnTheOrderOfReading) {
  const std::vector<int> order[] = {
      {kRoots, kMatrixA, kMatrixB, kLagrange, kWeights, kLagrangeDerivative},
      {kMatrixB, kLagrangeDerivative, kWeights, kRoots, kLagrange, kMatrixA},
      {kLagrangeSecondDerivative, kLagrange, kMatrixB, kMatrixA, kRoots, kWeights},
      {kWeights, kLagrangeSecondDerivative, kMatrixA, kRoots, kMatrixB, kLagrange}};
  for (const char* accuracy : {"STANDARD", "FULL"}) {
    for (int k = 0; k < 4; ++k) {
      Element e(plugin());
      element(e, 6 + k, k % 2 ? "BOTH" : "LOWER", 0.25 * k, 1.0, accuracy);
      Element fresh(plugin());
      element(fresh, 6 + k, k % 2 ? "BOTH" : "LOWER", 0.25 * k, 1.0, accuracy);
      for (int id : order[k])
        e.result(id, 0.41);
      const std::vector<double> x = fresh.result(kRoots);
      for (int id : {kRoots, kMatrixA, kMatrixB, kWeights}) {
        EXPECT_TRUE(same_bits(e.result(id), fresh.result(id))) << accuracy << " " << id;
      }
      for (double at : {0.41, x[2]}) {
        for (int id : {kLagrange, kLagrangeDerivative, kLagrangeSecondDerivative})
          EXPECT_TRUE(same_bits(e.result(id, at), fresh.result(id, at))) << accuracy << " " << id;
      }
    }
  }
}

// A host's reads of the matrices on one node set steer how the next one's are formed (both at
// once after "matrixB" followed "matrixA", A alone after "matrixA" alone): whatever that history,
// each matrix has the bits of a fresh element's.
TEST(Plugin, MatricesAfterAnyHistoryOfReadsHaveTheBitsOfAFreshElement) {
  // On each node set in turn: 0 reads A alone, 1 A then B, 2 B then A, 3 nothing.
  const std::vector<int> history = {1, 1, 0, 1, 0, 0, 1, 3, 1, 2, 0, 3, 0, 1};
  for (int N : {9, 150}) {
    Element e(plugin());
    element(e, N - 2, "BOTH", 0.0, 1.0, "FULL");
    for (size_t k = 0; k < history.size(); ++k) {
      const double alfa = 0.125 * static_cast<double>(k % 5);
      SCOPED_TRACE("N = " + std::to_string(N) + ", node set " + std::to_string(k));
      ASSERT_TRUE(e.set("alfa", alfa).untouched());
      Element fresh(plugin());
      element(fresh, N - 2, "BOTH", alfa, 1.0, "FULL");
      const int reads = history[k];
      if (reads == 3) continue;
      const int first = reads == 2 ? kMatrixB : kMatrixA;
      const int then = reads == 2 ? kMatrixA : kMatrixB;
      EXPECT_TRUE(same_bits(e.result(first), fresh.result(first)));
      if (reads != 0) {
        EXPECT_TRUE(same_bits(e.result(then), fresh.result(then)));
      }
    }
  }
}

// Parameters whose results no double can hold: every method whose results cannot be had fails
// and says why (all of them where the node set cannot be had, those built on the matrices where
// only their entries overflow); the counts and lengths answer as before; the next valid value
// recovers.
TEST(Plugin, ResultsThatCannotBeHadAreRefusedWhenRead) {
  struct Case {
    int n;
    const char* boundary;
    double alfa, beta;
    const char* why;
    bool nodes;  // the node set can be had
  };
  const char* const coincide = "two nodes coincide in double precision";
  const char* const range = "results exceed the range of doubles";
  const std::vector<Case> cases = {
      {5, "BOTH", -1 + 1e-16, 0, coincide, false},  // the largest zero rounds to the end point 1
      {10, "BOTH", -1 + 1e-15, -1 + 1e-15, coincide, false},
      {100, "BOTH", 1e6, 0, range, true},  // entries near 1e449
      {5, "BOTH", 1e78, 0, nullptr, false},
      {5, "BOTH", 0, 1e153, nullptr, false},
  };
  for (const char* accuracy : {"STANDARD", "FULL"}) {
    for (const Case& c : cases) {
      Element e(plugin());
      element(e, c.n, c.boundary, c.alfa, c.beta, accuracy);
      SCOPED_TRACE(std::string(accuracy) + " n=" + std::to_string(c.n) +
                   " alfa=" + std::to_string(c.alfa) + " beta=" + std::to_string(c.beta));
      const std::vector<double> x = e.result(kRoots);
      const std::vector<int> failing = c.nodes ? std::vector<int>{kMatrixA, kMatrixB}
                                               : std::vector<int>{kRoots,
                                                                  kMatrixA,
                                                                  kMatrixB,
                                                                  kLagrange,
                                                                  kWeights,
                                                                  kLagrangeDerivative,
                                                                  kLagrangeSecondDerivative};
      for (int id : failing) {
        // At a node where there is one: the derivatives there are a row of the matrices.
        const Element::Result r = e.calc(id, nullptr, c.nodes ? x[3] : 0.5);
        const std::string prefix =
            std::string("no valid results for method '") + host::method_name(id) + "': ";
        EXPECT_EQ(r.answer.status, 2) << id;
        EXPECT_EQ(std::string(r.answer.message).rfind(prefix, 0), 0u) << r.answer.message;
        if (c.why) {
          EXPECT_EQ(r.answer.message, prefix + c.why);
        }
        for (double v : r.out)
          EXPECT_EQ(v, kUntouched) << id;
      }
      if (c.nodes) {
        for (int id : {kLagrangeDerivative, kLagrangeSecondDerivative}) {
          const Element::Result r = e.calc(id, nullptr, x[3]);
          EXPECT_EQ(r.answer.message, std::string("no valid results for method '") +
                                          host::method_name(id) + "': " + range);
        }
        for (size_t i = 1; i < x.size(); ++i)
          EXPECT_LT(x[i - 1], x[i]);
      }
      EXPECT_EQ(count(e, kInternalPoints), c.n);
      EXPECT_TRUE(e.details(kMatrixA).answer.untouched());
      EXPECT_EQ(e.details(kRoots).outputLength, count(e, kNodalPoints));
      // The next valid parameter set gives valid results again.
      ASSERT_TRUE(e.set("alfa", 0.5).untouched());
      ASSERT_TRUE(e.set("beta", 0.5).untouched());
      const Element::Result r = e.calc(kMatrixB);
      EXPECT_TRUE(r.answer.untouched()) << r.answer.message;
      for (double v : r.out)
        EXPECT_TRUE(std::isfinite(v));
    }
  }
}

// Where the quadrature weights overflow but the node set and the matrices do not, each method
// answers for its own results: "roots" and both matrices are handed out, "weights" alone is
// refused. Every answer, and every result's bits, are the same in every order of reading.
struct OwnResultsCase {
  int n;
  const char* boundary;
  double alfa, beta;
  const char* accuracy;
  bool matrices, weights;  // finite
  bool everyOrder = true;  // else each method first, with A before B and B before A
};

// What one read left: the status, the message, the doubles.
struct Reading {
  int status;
  std::string message;
  std::vector<double> out;
  bool operator==(const Reading& o) const {
    return status == o.status && message == o.message && same_bits(out, o.out);
  }
};

Reading reading(Element& e, int id, double at = 0.0) {
  const Element::Result r = e.calc(id, nullptr, at);
  return {r.answer.status, r.answer.message, r.out};
}

bool all_finite(const std::vector<double>& v) {
  return std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d); });
}

// Reads the element in every order of roots, matrixA, matrixB and weights (or, with
// everyOrder false, each of them first with A before B and B before A), then the point
// methods: every answer the same, and each the one its own results call for.
void expect_own_results(const OwnResultsCase& c) {
  SCOPED_TRACE(std::string(c.accuracy) + " " + c.boundary + " n=" + std::to_string(c.n) +
               " alfa=" + std::to_string(c.alfa) + " beta=" + std::to_string(c.beta));
  const auto refusal = [](int id) {
    return std::string("no valid results for method '") + host::method_name(id) +
           "': results exceed the range of doubles";
  };
  std::vector<std::vector<int>> orders;
  std::vector<int> order = {kRoots, kMatrixA, kMatrixB, kWeights};
  if (c.everyOrder) {
    do
      orders.push_back(order);
    while (std::next_permutation(order.begin(), order.end()));
  } else {
    for (std::vector<int> o : {order, std::vector<int>{kRoots, kMatrixB, kMatrixA, kWeights}}) {
      for (size_t k = 0; k < o.size(); ++k) {
        orders.push_back(o);
        std::rotate(o.begin(), o.begin() + 1, o.end());
      }
    }
  }
  std::map<int, Reading> first;
  for (const std::vector<int>& o : orders) {
    Element e(plugin());
    element(e, c.n, c.boundary, c.alfa, c.beta, c.accuracy);
    std::map<int, Reading> got;
    for (int id : o)
      got.emplace(id, reading(e, id));
    // The point methods after them, at a node (a row of the matrices) and between nodes.
    const double node = got.at(kRoots).out.at(1);
    for (int id : {kLagrange, kLagrangeDerivative, kLagrangeSecondDerivative}) {
      got.emplace(10 + id, reading(e, id, node));
      got.emplace(20 + id, reading(e, id, 0.5 * (node + got.at(kRoots).out.at(2))));
    }
    if (first.empty()) {
      first = got;
      continue;
    }
    for (const auto& [id, r] : got)
      EXPECT_TRUE(r == first.at(id))
          << "read " << id << " after the order " << o[0] << o[1] << o[2] << o[3];
  }

  const std::vector<double>& x = first.at(kRoots).out;
  EXPECT_TRUE(first.at(kRoots).status == host::kUntouchedStatus) << first.at(kRoots).message;
  const std::string b = c.boundary;
  const int N = c.n + (b == "BOTH" ? 2 : b == "NONE" ? 0 : 1);
  ASSERT_EQ(x.size(), static_cast<size_t>(N));
  EXPECT_GE(x.front(), 0.0);
  EXPECT_LE(x.back(), 1.0);
  for (size_t i = 1; i < x.size(); ++i)
    ASSERT_LT(x[i - 1], x[i]) << i;
  for (int id : {kMatrixA, kMatrixB, kWeights}) {
    const Reading& r = first.at(id);
    if (id == kWeights ? c.weights : c.matrices) {
      EXPECT_EQ(r.status, host::kUntouchedStatus) << r.message;
      EXPECT_TRUE(all_finite(r.out)) << id;
    } else {
      EXPECT_EQ(r.status, 2) << id;
      EXPECT_EQ(r.message, refusal(id));
    }
  }
  // The point methods stand on the node set; at a node the derivatives are rows of the matrices.
  for (int id : {kLagrange, kLagrangeDerivative, kLagrangeSecondDerivative}) {
    EXPECT_EQ(first.at(20 + id).status, host::kUntouchedStatus) << first.at(20 + id).message;
    const bool row = id != kLagrange && !c.matrices;
    EXPECT_EQ(first.at(10 + id).status, row ? 2 : host::kUntouchedStatus) << id;
  }
}

// Without end points the weights of these overflow, and the matrices (up to 5.7e93 for
// alfa = 3e4, 5.1e291 for alfa = 199.9) do not; with both end points the matrices of n = 631
// overflow and the weights do not.
TEST(Plugin, EachMethodIsJudgedOnItsOwnResultsInEveryReadOrder) {
  const std::vector<OwnResultsCase> cases = {
      {112, "NONE", 3e4, 2, "FULL", true, false},
      {112, "NONE", 3e4, 2, "STANDARD", true, false},
      {150, "NONE", 3e4, 2, "FULL", true, false},
      {631, "NONE", 1000, 1000, "FULL", true, false},
      {631, "NONE", 1000, 1000, "STANDARD", true, false},
      {631, "BOTH", 1000, 1000, "FULL", false, true},
      {200, "NONE", 1e4, 0.5, "FULL", true, false},
      {200, "NONE", 1e4, 0.5, "STANDARD", true, false},
  };
  for (const OwnResultsCase& c : cases)
    expect_own_results(c);
}

// The same for an element of 2771 nodes, whose 2771 x 2771 entries are each formed in exponent
// arithmetic (2 s an order): each method first, A before B and B before A.
TEST(Plugin, EachMethodIsJudgedOnItsOwnResultsLargeElement) {
  expect_own_results({2771, "NONE", 199.9, 0.3, "FULL", true, false, false});
}

// Every answer an element gives: each result, the point methods between nodes and at a node.
std::vector<Reading> readings(Element& e) {
  std::vector<Reading> all;
  for (int id : {kRoots, kNodalPoints, kMatrixA, kMatrixB, kWeights})
    all.push_back(reading(e, id));
  const std::vector<double>& x = all.front().out;
  for (double at : {0.37, x.size() > 1 ? x[1] : 0.5}) {
    for (int id : {kLagrange, kLagrangeDerivative, kLagrangeSecondDerivative})
      all.push_back(reading(e, id, at));
  }
  return all;
}

// A "Boundary" change keeps the zeros and lays the node set out around them again: from every
// option to every other, whether the results were read before or not, every answer has the
// bits of a fresh element's. Among them n = 0, whose element has no buffers with "NONE", and
// zeros that round to 0 and 1, which stand alone and coincide with the end points.
TEST(Plugin, BoundaryChangesAnswerAsAFreshElement) {
  const char* const options[] = {"NONE", "LOWER", "UPPER", "RIGHT", "BOTH"};
  const double nearMinusOne = -1 + 1e-15;
  const struct {
    int n;
    double alfa, beta;
    const char* accuracy;
    const char* symmetry;
  } cases[] = {{0, 0.5, 1.5, "STANDARD", "NONE"},
               {1, 0.5, 1.5, "FULL", "NONE"},
               {6, 0.5, 1.5, "STANDARD", "NONE"},
               {6, 0.5, 1.5, "FULL", "SPHERICAL"},
               {40, 0.0, 0.0, "STANDARD", "CYLINDRICAL"},
               {40, 0.5, 1.5, "FULL", "NONE"},
               {10, nearMinusOne, nearMinusOne, "FULL", "NONE"}};
  for (const auto& c : cases) {
    const auto make = [&c](Element& e, const char* boundary) {
      ASSERT_TRUE(e.set_text("Symmetry", c.symmetry).untouched());
      element(e, c.n, boundary, c.alfa, c.beta, c.accuracy);
    };
    for (const char* from : options) {
      for (const char* to : options) {
        for (bool readBefore : {false, true}) {
          SCOPED_TRACE(std::string(c.accuracy) + " " + c.symmetry + " n=" + std::to_string(c.n) +
                       " " + from + " to " + to + (readBefore ? ", read before" : ""));
          Element e(plugin()), fresh(plugin());
          make(e, from);
          if (readBefore) readings(e);
          ASSERT_TRUE(e.set_text("Boundary", to).untouched());
          make(fresh, to);
          EXPECT_TRUE(readings(e) == readings(fresh));
        }
      }
    }
  }
}

// Without end points the same exponents have a valid node set: its largest zero rounds to 1.
TEST(Plugin, ZerosAtTheEndsWithoutEndPoints) {
  for (const char* accuracy : {"STANDARD", "FULL"}) {
    Element e(plugin());
    element(e, 10, "NONE", -1 + 1e-15, -1 + 1e-15, accuracy);
    const Element::Result r = e.calc(kRoots);
    ASSERT_TRUE(r.answer.untouched()) << r.answer.message;
    for (size_t i = 1; i < r.out.size(); ++i)
      EXPECT_LT(r.out[i - 1], r.out[i]);
    EXPECT_GE(r.out.front(), 0.0);
    EXPECT_LE(r.out.back(), 1.0);
    for (int id : {kMatrixA, kMatrixB, kWeights}) {
      const Element::Result m = e.calc(id);
      EXPECT_TRUE(m.answer.untouched()) << m.answer.message;
      for (double v : m.out)
        EXPECT_TRUE(std::isfinite(v)) << id;
    }
  }
}

// Where the fixed order's search ends on a zero twice (n = 396 for Legendre) or leaves the range
// of doubles (n of 530 and more), "STANDARD" hands out the accurate node set.
TEST(Plugin, StandardBeyondItsFixedOrder) {
  for (int n : {396, 700, 3000, 5000}) {
    Element standard(plugin()), full(plugin());
    element(standard, n, "NONE", 0, 0, "STANDARD");
    element(full, n, "NONE", 0, 0, "FULL");
    const std::vector<double> x = standard.result(kRoots);
    ASSERT_EQ(x.size(), static_cast<size_t>(n));
    for (int i = 1; i < n; ++i)
      ASSERT_LT(x[i - 1], x[i]) << n << " " << i;
    EXPECT_GT(x.front(), 0.0);
    EXPECT_LT(x.back(), 1.0);
    EXPECT_TRUE(same_bits(x, full.result(kRoots))) << n;
  }
}

#if !defined(_WIN32)
// Two matrices larger than the machine's memory are refused at once, before any work, with a
// message that says so.
TEST(Plugin, ElementsLargerThanMemoryAreRefused) {
  const double physical =
      static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
  const int n = 46000;
  if (!(2.0 * n * n * 8.0 > physical)) GTEST_SKIP() << "this machine has the memory";
  Element e(plugin());
  e.element(4, "NONE", 0, 0);
  const auto before = e.everything();
  EXPECT_TRUE(e.set("InternalPoints", n)
                  .failed("invalid parameter for OCFEM Object: the memory for N = 46000 nodes is "
                          "not available"));
  EXPECT_EQ(e.everything(), before);
}
#endif

}  // namespace
