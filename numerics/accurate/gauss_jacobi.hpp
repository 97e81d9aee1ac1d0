// "FULL" accuracy: the zeros of Jacobi polynomials on [0, 1] to full double precision at any
// degree, and the Gauss-Legendre rule that the quadrature weights are built from.
#ifndef OCFEM_NUMERICS_GAUSS_JACOBI_HPP
#define OCFEM_NUMERICS_GAUSS_JACOBI_HPP

namespace ocfem {

// The n zeros (n >= 1) of the degree-n polynomial orthogonal on [0, 1] under the weight
// x^beta (1 - x)^alfa (alfa, beta finite and > -1), in ascending order, into zeros[0 .. n - 1],
// each within about one machine epsilon of the true zero, and a zero near 0 or 1 also close to
// the true zero relative to its distance from that end.
// Returns false when there is no set of n finite, strictly ascending doubles inside (0, 1)
// for these zeros (a zero that rounds to 0 or 1, or alfa, beta so large, about 1e72 and beyond,
// that the recurrence coefficients leave the doubles) or no proof of one; the contents are then
// unspecified. The node set returned is proven by Sturm counts: the i-th value is the i-th
// zero, and no zero lies between the smallest and 0 or between the largest and 1. Allocates only
// with nothrow (and works without the memory when refused); never throws, raises no floating-point
// exception.
bool gauss_jacobi_zeros(int n, double alfa, double beta, double* zeros);

// How a search for the zeros went, when they came from the path for small degrees (up to 32);
// all 0 otherwise. small_passes: its passes; its steps are of fifth order from starts within
// about 1e-6, so that it mostly settles in one to three passes, and a step that lost its order
// would cost passes, not accuracy. small_counts: the Sturm counts of its proof found right, one
// at each midpoint between neighbouring zeros (n - 1, or n / 2 for alfa = beta, the mirror
// image holding the rest).
struct ZeroSearch {
  int small_passes = 0;
  int small_counts = 0;
};

// The same zeros as gauss_jacobi_zeros, with the search's record in search.
bool gauss_jacobi_zeros(int n, double alfa, double beta, double* zeros, ZeroSearch& search);

// The same zeros, where the largest may also be 1.0 exactly: where the true one lies within half
// a unit of 1 (no other zero can), proven by a count in the frame of that end.
bool gauss_jacobi_zeros_to_one(int n, double alfa, double beta, double* zeros);

// True when Sturm counts prove that zeros[0 .. n - 1] (strictly ascending inside (0, 1)) are the
// n zeros of that polynomial in order, each within 2^-30 (about 1e-9) of the true zero and that
// window narrower than 0.009 of the distance to its nearer neighbour (0 and 1 counting as the
// outermost zeros' neighbours), so within 0.01 of the true zeros' own spacing. O(n^2)
// operations, a fraction of what the zeros themselves cost. False also where it cannot tell:
// zeros within about 1e-7 of each other or of an end, alfa or beta within 2^-10 of -1, alfa,
// beta about 1e72 and beyond, n < 1. Never throws, raises no floating-point exception.
bool jacobi_zeros_confirmed(int n, double alfa, double beta, const double* zeros);

}  // namespace ocfem

#endif
