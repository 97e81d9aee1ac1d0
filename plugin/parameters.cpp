// set_parameter: validate the value, plan the buffers for the N it implies, commit. Results are
// computed when a call first reads them (results.cpp).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/symmetric.hpp"
#include "ocfem_object.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif
#if defined(__linux__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sysinfo.h>
#endif

namespace ocfem {

namespace {

constexpr char kInvalidParameter[] = "invalid parameter for OCFEM Object";
constexpr char kNoMemory[] =
    "invalid parameter for OCFEM Object: the memory for N = %s nodes is not available";

// Two matrices smaller than this fit any machine the library runs on.
constexpr double kAskAboutMemory = 256.0 * 1024.0 * 1024.0;

// The end points a "Boundary" option adds to the zeros.
struct BoundaryOption {
  int endPoints;
  bool upperEnd;  // 1 is one of them
};

constexpr BoundaryOption kNoEnds = {0, false};
constexpr BoundaryOption kZeroEnd = {1, false};
constexpr BoundaryOption kBothEnds = {2, true};
constexpr BoundaryOption kOneEnd = {1, true};

// The "Symmetry" options and their shape factors.
struct SymmetryOption {
  const char* name;
  std::int8_t shape;
};

constexpr SymmetryOption kSymmetryOptions[] = {
    {"NONE", 0}, {"PLANAR", 1}, {"CYLINDRICAL", 2}, {"SPHERICAL", 3}};

// The boundary option a text names, or null for a text that is none of them. The text is read
// no further than the one option its first byte leaves.
OCFEM_ALWAYS_INLINE const BoundaryOption* boundary_option(const char* text) {
  switch (text[0]) {
    case 'N':
      return is_text(text, "NONE") ? &kNoEnds : nullptr;
    case 'U':  // adds 0, as "LOWER" does
      return is_text(text, "UPPER") ? &kZeroEnd : nullptr;
    case 'L':
      return is_text(text, "LOWER") ? &kZeroEnd : nullptr;
    case 'B':
      return is_text(text, "BOTH") ? &kBothEnds : nullptr;
    case 'R':
      return is_text(text, "RIGHT") ? &kOneEnd : nullptr;
    default:
      return nullptr;
  }
}

// The shape factor a "Symmetry" text names, or -1.
int shape_of(const char* text) {
  for (const SymmetryOption& option : kSymmetryOptions) {
    if (same_text(text, option.name)) return option.shape;
  }
  return -1;
}

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Whether a value is finite, read from its bits: an infinity or a NaN, a signalling one included,
// is told without any floating-point operation on it, so that none raises an exception.
bool finite_value(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return (b & 0x7ff0000000000000ULL) != 0x7ff0000000000000ULL;
}

// A weight exponent is stored bit for bit when a weight exists for it.
bool take_exponent(const double* realValues, double& field) {
  if (!realValues || !finite_value(realValues[0]) || !std::isgreater(realValues[0], -1.0))
    return false;
  field = realValues[0];
  return true;
}

#if defined(__linux__)
// MemAvailable of the kernel's memory report, in bytes (the memory that can be had without
// swapping: free pages and the cache that can be dropped), or 0 where it cannot be read. Read
// with the system's own calls, into a buffer on the stack.
double linux_available_memory() {
  const int fd = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0.0;
  char text[4096];
  std::size_t length = 0;
  while (length < sizeof text - 1) {
    const ssize_t got = read(fd, text + length, sizeof text - 1 - length);
    if (got <= 0) break;
    length += static_cast<std::size_t>(got);
  }
  close(fd);
  text[length] = '\0';
  const char key[] = "MemAvailable:";
  const char* at = std::strstr(text, key);
  if (!at) return 0.0;
  at += sizeof key - 1;
  while (*at == ' ')
    ++at;
  double kilobytes = 0.0;
  bool digits = false;
  for (; *at >= '0' && *at <= '9'; ++at) {
    kilobytes = 10.0 * kilobytes + (*at - '0');
    digits = true;
  }
  return digits ? 1024.0 * kilobytes : 0.0;
}
#endif

// The memory the system reports as available to a new request, in bytes, or 0 where it does not
// tell: Windows' available physical memory, Linux's MemAvailable (else the free and buffer
// memory of sysinfo), elsewhere the free pages.
double available_memory() {
#if defined(_WIN32)
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0.0;
  return static_cast<double>(status.ullAvailPhys);
#elif defined(__linux__)
  const double available = linux_available_memory();
  if (available > 0.0) return available;
  struct sysinfo info;
  if (sysinfo(&info) != 0) return 0.0;
  return (static_cast<double>(info.freeram) + static_cast<double>(info.bufferram)) *
         static_cast<double>(info.mem_unit);
#elif defined(_SC_AVPHYS_PAGES) && defined(_SC_PAGESIZE)
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0.0;
  return static_cast<double>(pages) * static_cast<double>(pageSize);
#else
  return 0.0;
#endif
}

// Blocks from this size on are offered huge pages.
constexpr std::size_t kHugePagesFrom = 64u << 20;

// Asks the system to back a large block with transparent huge pages where it offers them only
// on request (Linux's "madvise" mode): the first write to each 2 MB then costs one fault
// instead of 512. Only advice: a system that declines it changes nothing, and the block stays
// as the heap gave it.
void offer_huge_pages(double* block, std::size_t count) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const std::size_t bytes = count * sizeof(double);
  if (!block || bytes < kHugePagesFrom) return;
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pageSize <= 0) return;
  const std::uintptr_t page = static_cast<std::uintptr_t>(pageSize);
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)block;
  (void)count;
#endif
}

std::unique_ptr<double[]> doubles(std::size_t count) {
  std::unique_ptr<double[]> block(new (std::nothrow) double[count]);
  offer_huge_pages(block.get(), count);
  return block;
}

}  // namespace

// Step 1: the parameter's new value, into next; false for a refusal.
bool OcfemObject::accept(const char* name, const double* realValues, const char* const* textValues,
                         Parameters& next) const {
  if (!name) return false;
  switch (name[0]) {
    case 'I': {
      if (!is_text(name, "InternalPoints") || !realValues || !finite_value(realValues[0]))
        return false;
      // NaN and the infinities are refused above, on the bits: no operation meets them.
      const double v = std::trunc(realValues[0]);
      if (!(std::isgreaterequal(v, 0.0) &&
            std::islessequal(v, static_cast<double>(kMaxNodalPoints - next.endPoints))))
        return false;
      next.internalPoints = static_cast<std::int32_t>(v);
      return true;
    }
    case 'B': {
      if (!is_text(name, "Boundary")) return false;
      const char* text = textValues ? textValues[0] : nullptr;
      const BoundaryOption* option = text ? boundary_option(text) : nullptr;
      if (!option || next.internalPoints > kMaxNodalPoints - option->endPoints) return false;
      next.endPoints = option->endPoints;
      next.upperEnd = option->upperEnd;
      return true;
    }
    case 'a':
      return is_text(name, "alfa") && take_exponent(realValues, next.alfa);
    case 'b':
      return is_text(name, "beta") && take_exponent(realValues, next.beta);
    case 'A': {
      if (!is_text(name, "Accuracy")) return false;
      const char* text = textValues ? textValues[0] : nullptr;
      if (!text) return false;
      if (is_text(text, "STANDARD")) {
        next.accuracy = Accuracy::kStandard;
        return true;
      }
      if (is_text(text, "FULL")) {
        next.accuracy = Accuracy::kFull;
        return true;
      }
      return false;
    }
    case 'S': {
      if (!is_text(name, "Symmetry")) return false;
      const char* text = textValues ? textValues[0] : nullptr;
      const int shape = text ? shape_of(text) : -1;
      if (shape < 0) return false;
      next.shape = static_cast<std::int8_t>(shape);
      return true;
    }
    default:
      return false;
  }
}

// Under "Symmetry" the zeros' weight is u^(beta + (a - 2) / 2) (1 - u)^alfa: a beta that
// "beta" accepted may leave no weight once the shape is applied, whichever was set last.
bool OcfemObject::weight_exists(const Parameters& p) {
  if (p.shape == 0) return true;
  const double exponent = symmetric_beta(p.beta, p.shape);
  return std::isgreater(exponent, -1.0);
}

bool OcfemObject::same_results(const Parameters& p) const {
  return same_zeros(p) && p.nodalPoints == params.nodalPoints && p.upperEnd == params.upperEnd;
}

// The zeros of p are those computed for the current parameters, whatever the boundary (under
// "Symmetry" the zeros in u, whose weight the shape decides).
bool OcfemObject::same_zeros(const Parameters& p) const {
  return computed_ && p.internalPoints == params.internalPoints && same_bits(p.alfa, params.alfa) &&
         same_bits(p.beta, params.beta) && p.accuracy == params.accuracy && p.shape == params.shape;
}

// Step 2: buffers for the n and N of next, or false when they cannot be had. A block larger than
// the memory the system reports as available is refused before anything is asked of the heap:
// where the system overcommits, such a request would succeed and the host would meet the
// out-of-memory killer later, while the matrices are filled.
bool OcfemObject::obtain(const Parameters& next, Buffers& fresh) {
  fresh.size = next.nodalPoints;
  fresh.capacity = 0;
  if (next.nodalPoints <= 0) return true;
  // Room for both end points whatever the boundary: a host that sets "InternalPoints" before
  // "Boundary", or changes "Boundary" later, keeps the buffers (their memory pages, and the
  // zeros in them).
  const std::size_t room = static_cast<std::size_t>(next.internalPoints) + kEndPointRoom;
  const double blockBytes = static_cast<double>(block_doubles(room)) * sizeof(double);
  // Asking the system costs a few system calls; blocks below kAskAboutMemory bytes never need it.
  if (blockBytes > kAskAboutMemory) {
    const double available = available_memory();
    if (available > 0.0 && blockBytes > available) return false;
  }
  if (room <= static_cast<std::size_t>(kInsideNodes)) {
    // The object's own block; what the current buffers hold there is discarded at the commit.
    lay_out(fresh, insideBlock_, insideExponents_, kInsideNodes);
    fresh.inside = true;
    return true;
  }
  fresh.storage = doubles(block_doubles(room));
  fresh.storedExponents.reset(new (std::nothrow) int[room]);
  if (!fresh.storage || !fresh.storedExponents) return false;
  lay_out(fresh, fresh.storage.get(), fresh.storedExponents.get(), room);
  return true;
}

// The arrays inside one block with room for `room` nodes: the two matrices, the node slots, the
// Lagrange values, then the work arrays. The node array itself is placed in its slots when the
// node set is first read (place_nodes).
void OcfemObject::lay_out(Buffers& b, double* block, int* exponents, std::size_t room) const {
  const std::size_t square = room * room;
  b.capacity = static_cast<int>(room);
  b.exponents = exponents;
  double* next = block;
  b.matrixA = next;
  b.matrixB = next += square;
  b.nodeSlots = next += square;
  b.roots = b.nodeSlots;
  // Defined from the start: place_nodes reads an end slot before it writes it.
  std::fill(b.nodeSlots, b.nodeSlots + room, 0.0);
  b.lagrangeValues = next += room;
  b.work = next + room;
}

// The buffers held serve an element of internalPoints zeros (and any boundary), without holding
// much more than they need.
bool OcfemObject::Buffers::serve(int internalPoints) const {
  const int needed = internalPoints + kEndPointRoom;
  return needed <= capacity && (inside || needed >= capacity - kEndPointRoom);
}

// A "Boundary" change on an element whose buffers serve every boundary of its n (every element
// set since creation, unless n and N were 0): the zeros and the buffers stay, and the node set is
// laid out around the zeros when it is next read. Nothing is copied or computed here. False,
// with nothing changed, where set_parameter's general steps decide: a value they refuse, or an
// element without such buffers.
inline bool OcfemObject::change_boundary(const char* const* textValues) {
  const char* text = textValues ? textValues[0] : nullptr;
  const BoundaryOption* option = text ? boundary_option(text) : nullptr;
  if (!option || !computed_ || !buffers_.serve(params.internalPoints) ||
      params.internalPoints > kMaxNodalPoints - option->endPoints)
    return false;
  const std::int32_t nodalPoints = params.internalPoints + option->endPoints;
  const bool sameLayout = nodalPoints == params.nodalPoints && option->upperEnd == params.upperEnd;
  params.endPoints = option->endPoints;
  params.upperEnd = option->upperEnd;
  if (sameLayout) return true;
  params.nodalPoints = nodalPoints;
  buffers_.size = nodalPoints;
  note_matrix_reads();
  state_ = State{};
  return true;
}

void OcfemObject::assign(const char* name, const double* realValues, const char* const* textValues,
                         int* status, char* message) {
  if (name && is_text(name, "Boundary") && change_boundary(textValues)) return;
  assign_checked(name, realValues, textValues, status, message);
}

// set_parameter's general steps: accept the value (or refuse it), obtain the buffers its N
// needs, commit.
void OcfemObject::assign_checked(const char* name, const double* realValues,
                                 const char* const* textValues, int* status, char* message) {
  Parameters next = params;
  const bool accepted = accept(name, realValues, textValues, next) && weight_exists(next);
  if (!accepted) {
    // A refusal leaves every parameter as it was; the object still counts as set.
    report(status, message, "%s", kInvalidParameter);
    next = params;
  }
  // The stored boundary is always one of the options, so N follows from its end points and n.
  next.nodalPoints = next.internalPoints + next.endPoints;

  if (same_results(next)) {
    params = next;
    return;
  }
  const bool keepZeros = same_zeros(next);
  if (!computed_ || !buffers_.serve(next.internalPoints)) {
    Buffers fresh;
    if (!obtain(next, fresh)) {
      // The object keeps its parameters, N, buffers and results.
      if (accepted) {
        char count[16];
        std::snprintf(count, sizeof count, "%d", static_cast<int>(next.nodalPoints));
        report(status, message, kNoMemory, count);
      }
      return;
    }
    buffers_ = std::move(fresh);
  }
  // Commit: the results of the new parameters are computed when first read. Only the boundary
  // changed: the zeros stay, and the node set is laid out around them again.
  buffers_.size = next.nodalPoints;
  params = next;
  computed_ = true;
  if (!keepZeros) zeros_ = Zeros{};
  note_matrix_reads();
  state_ = State{};
}

}  // namespace ocfem
