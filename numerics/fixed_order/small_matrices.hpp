// The derivative matrices of small elements in the fixed order, unscaled.
#ifndef OCFEM_NUMERICS_FIXED_ORDER_SMALL_MATRICES_HPP
#define OCFEM_NUMERICS_FIXED_ORDER_SMALL_MATRICES_HPP

namespace ocfem {
namespace fixed_order {

// Small elements: the fixed order itself, unscaled, in place of the general path, where nothing
// can leave the range. For N <= kSmallNodes nodes in [0, 1] every |d| <= 1, so the products
// q0 .. q3 stay below 3! C(N, 3) < 2^12; if moreover every |P'(x_i)| >= 2^-300, then
// |x_i - x_j| >= |P'(x_j)| / 2 >= 2^-301 (the other factors of P'(x_j) are at most 1 in size),
// and the bounds of plain_entries_are_normal give |d P'(x_j)| >= 2^-601, |A_ij| <= 2^601,
// |A_ii| <= N 2^301, |B_ii| <= N^2 2^602, |B_ij| <= 2^908, and nonzero entries of at least
// 2^-353: no overflow, no division by zero, no subnormal. Returns false, having written nothing
// of the matrices, where the nodes or the derivatives fail the test.
constexpr int kSmallNodes = 16;

// The form that runs: the rows side by side in AVX2 lanes where the processor has them
// (kWide; kAutomatic from kWideNodes nodes), or one row after the other (kRows, kAutomatic below
// kWideNodes, and kWide elsewhere). Same bits. At 2 nodes the rows are faster
// (bench/paths_fixed_order.cpp: 23 against 30 ns, checked 25 against 33 ns); from 3 the checked
// form, which the plug-in calls, gains 1.06x to 1.2x in the lanes, and more above.
enum class SmallForm { kAutomatic, kWide, kRows };
constexpr int kWideNodes = 3;

// The matrices of N <= kSmallNodes nodes by the fixed order unscaled, where nothing can leave
// the range; false, having written nothing, elsewhere.
bool small_element(int N, const double* x, double* A, double* B, SmallForm form);

// The checked small element: true where the bound proves the fixed order valid, which is then
// the whole report (the entries are normal by the premises, as above; the diagonal is tested
// value by value). Elsewhere false, and the caller runs the tracked general path, which decides
// exactly and writes the matrices again.
bool small_element_proven(int N, const double* x, double* A, double* B, SmallForm form);

}  // namespace fixed_order
}  // namespace ocfem

#endif
