// The collocation object behind a host's handle.
#ifndef OCFEM_OBJECT_HPP
#define OCFEM_OBJECT_HPP

#include <cstdint>
#include <memory>

namespace ocfem {

using MethodId = std::int32_t;

// Largest N for which N x N still fits the 32-bit output length.
constexpr int kMaxNodalPoints = 46340;

// Writes status 2 and the message made from the fixed format and its text argument, cut to
// fit 1024 bytes; a null status or message address is left alone.
void report(int* status, char* message, const char* format, const char* text);

class OcfemObject final {
 public:
  OcfemObject() = default;

  virtual void create(void* ignored1, void* ignored2);
  virtual void destroy(void* ignored1, void* ignored2);
  virtual void set_parameter(const char* name, void* ignored2, void* ignored3,
                             const double* realValues, const char* const* textValues, int* status,
                             char* message);
  virtual void check_method(const char* name, MethodId* methodId, int* inputCount, int* outputCount,
                            int* status, char* message);
  virtual void method_details(const char* name, const MethodId* methodId, void* ignored3,
                              int* inputLength, void* ignored5, void* ignored6, void* ignored7,
                              int* outputLength, void* ignored9, void* ignored10, void* ignored11,
                              int* status, char* message);
  virtual void calc(const char* name, const MethodId* methodId, void* ignored3, void* ignored4,
                    void* ignored5, const double* inputValues, void* ignored7, void* ignored8,
                    void* ignored9, double* outputValues, void* ignored11, void* ignored12,
                    int* status, char* message);

 private:
  struct Parameters {
    std::int32_t internalPoints = 3;
    std::int32_t nodalPoints = 3;
    char boundary[8] = "NONE";
    double alfa = 0.0;
    double beta = 0.0;
  };

  // Which method a method_details or calc call means; false when it answers nothing or fails.
  bool select(const char* name, const MethodId* methodId, int* status, char* message,
              MethodId& selected) const;
  bool same_results(const Parameters& p) const;

  Parameters params;
  bool computed_ = false;
  int bufferSize_ = 0;  // the N the buffers below are sized for
  std::unique_ptr<double[]> roots;
  std::unique_ptr<double[]> matrixA;
  std::unique_ptr<double[]> matrixB;
  std::unique_ptr<double[]> lagrangeValues;
};

}  // namespace ocfem

#endif
