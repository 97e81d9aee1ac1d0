// Wider vector units where the processor has them, picked when the library is loaded. Vector
// division, multiplication and addition round exactly as the scalar ones, so results keep their
// bits; AVX2 alone brings no fused multiply-add.
#ifndef OCFEM_NUMERICS_CPU_VARIANTS_HPP
#define OCFEM_NUMERICS_CPU_VARIANTS_HPP

// OCFEM_NO_VECTOR_CLONES (CMake: -DOCFEM_VECTOR_CLONES=OFF) builds one version of each kernel.
#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(OCFEM_NO_VECTOR_CLONES)
#define OCFEM_CLONES __attribute__((target_clones("avx2", "default")))
// A kernel's second version for processors with fused multiply-add, chosen at run time (never
// by the compiler: the numerics build with -ffp-contract=off, so that only an explicit std::fma
// fuses). OCFEM_HAVE_FUSED says whether such versions are built.
#define OCFEM_FUSED_TARGET __attribute__((target("avx2,fma")))
#define OCFEM_HAVE_FUSED 1
// A kernel written for AVX2 vectors alone, beside a scalar form for the others, chosen at run
// time (wide_vectors_supported). OCFEM_HAVE_WIDE says whether such versions are built.
#define OCFEM_WIDE_TARGET __attribute__((target("avx2")))
#define OCFEM_HAVE_WIDE 1
#else
#define OCFEM_CLONES
#define OCFEM_HAVE_FUSED 0
#define OCFEM_HAVE_WIDE 0
#endif

namespace ocfem {
#if OCFEM_HAVE_WIDE
// Whether this processor runs the OCFEM_WIDE_TARGET kernels: asked once, then remembered.
inline bool wide_vectors_supported() {
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return supported;
}
#endif

// Rows (basis polynomials, evaluation nodes) that a vector kernel runs side by side: 32 doubles
// per array stay in the first-level cache and fill whole vectors of every width.
constexpr int kVectorBlock = 32;
}  // namespace ocfem

// A kernel body shared by a plain and a tracked form, inlined into each of their clones; and a
// rare branch (a rescale) kept out of line, so that the hot loop keeps its registers.
#if defined(__GNUC__) || defined(__clang__)
#define OCFEM_ALWAYS_INLINE inline __attribute__((always_inline))
#define OCFEM_COLD __attribute__((noinline, cold))
#define OCFEM_NOINLINE __attribute__((noinline))
#else
#define OCFEM_ALWAYS_INLINE inline
#define OCFEM_COLD
#define OCFEM_NOINLINE
#endif

// Loops over a few lanes (the zeros or partial products a kernel carries side by side): GCC
// unrolls such short loops before its vectoriser sees them and then packs them into scalar code;
// kept rolled, they become vector instructions.
#if defined(__GNUC__) && !defined(__clang__)
#define OCFEM_LANE_LOOP _Pragma("GCC unroll 1")
#else
#define OCFEM_LANE_LOOP
#endif

#endif
