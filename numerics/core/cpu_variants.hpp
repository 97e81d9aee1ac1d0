// Every CPU variant of the numerics in one place: wider vector units where the processor has
// them (target clones, picked when the library is loaded), the kernels' second versions with
// fused multiply-add for exact products (ExactProducts, OCFEM_PRODUCT_KERNEL), and the few
// compiler-shape macros the kernels use. Vector division, multiplication and addition round
// exactly as the scalar ones, so results keep their bits; AVX2 alone brings no fused
// multiply-add, and the numerics build with -ffp-contract=off, so that only an explicit std::fma
// fuses.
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
#define OCFEM_FUSED_TARGET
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

// How a kernel forms the exact rounding error of a product (error_free::product_error): by
// Veltkamp's splitting, which every processor runs, or by one fused multiply-add, in a second
// version of the kernel compiled for processors that have it. Both give the same bits.
enum class ExactProducts { kSplitting, kFused };

// Whether this build and this processor run the OCFEM_FUSED_TARGET kernels: asked once, then
// remembered.
inline bool fused_products_supported() {
#if OCFEM_HAVE_FUSED
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2");
  }();
  return supported;
#else
  return false;
#endif
}

// The way asked for where this processor runs it, else kSplitting; usable_products() alone is
// the fastest way here, the one the public kernels take.
inline ExactProducts usable_products(ExactProducts wanted = ExactProducts::kFused) {
  return wanted == ExactProducts::kFused && fused_products_supported() ? ExactProducts::kFused
                                                                       : ExactProducts::kSplitting;
}

// Whether the kernels' fused versions are built at all.
constexpr bool kFusedBuilt = OCFEM_HAVE_FUSED != 0;

// The fused version of a kernel that is a family of templates (Kernel::run<kFused>, e.g. one a
// node count, declared OCFEM_ALWAYS_INLINE so that it is compiled for this version's target): a
// function pointer to it, taken only where fused versions are built (kFusedBuilt; elsewhere
// OCFEM_FUSED_TARGET is empty and nothing should instantiate it).
template <class Kernel, class Result, class... Args>
OCFEM_FUSED_TARGET Result fused_version(Args... args) {
  return Kernel::template run<true>(args...);
}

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

// A kernel in both ways of forming exact products, written once as a body template
// `body<bool kFused>(args...)`:
//   OCFEM_PRODUCT_KERNEL(ret, name, body, (parameters), (arguments))
// defines name_split (for every processor, with OCFEM_CLONES), name_fused (with fused
// multiply-add, OCFEM_FUSED_TARGET, where such versions are built; elsewhere the split body
// again, never chosen) and the dispatcher
//   ret name(ExactProducts products, parameters)
// which runs name_fused for kFused and name_split otherwise (declared in a header where other
// files call it). The caller passes a way that usable_products() allows, so that the choice
// between processors is made here alone.
#define OCFEM_UNPACK(...) __VA_ARGS__
#if OCFEM_HAVE_FUSED
#define OCFEM_FUSED_VERSION(ret, name, body, parameters, arguments) \
  OCFEM_FUSED_TARGET ret name##_fused parameters {                  \
    return body<true> arguments;                                    \
  }
#else
#define OCFEM_FUSED_VERSION(ret, name, body, parameters, arguments) \
  inline ret name##_fused parameters {                              \
    return body<false> arguments;                                   \
  }
#endif
#define OCFEM_PRODUCT_KERNEL(ret, name, body, parameters, arguments)            \
  OCFEM_CLONES ret name##_split parameters {                                    \
    return body<false> arguments;                                               \
  }                                                                             \
  OCFEM_FUSED_VERSION(ret, name, body, parameters, arguments)                   \
  ret name(::ocfem::ExactProducts products, OCFEM_UNPACK parameters) {          \
    return products == ::ocfem::ExactProducts::kFused ? name##_fused arguments  \
                                                      : name##_split arguments; \
  }

// Loops over a few lanes (the zeros or partial products a kernel carries side by side): GCC
// unrolls such short loops before its vectoriser sees them and then packs them into scalar code;
// kept rolled, they become vector instructions.
#if defined(__GNUC__) && !defined(__clang__)
#define OCFEM_LANE_LOOP _Pragma("GCC unroll 1")
#else
#define OCFEM_LANE_LOOP
#endif

#endif
