/*
 * ocfem_sivra: orthogonal collocation data for one finite element on [0, 1], as a plug-in.
 *
 * Every argument is an address. Counts, identifiers and the status are 32-bit signed integers,
 * reals are doubles, texts are zero-terminated. An argument named "ignored" is neither read
 * nor written and may be null. No entry point returns a value.
 *
 * Call order for one element:
 *   1. eo_create_ writes a new object's address into the handle slot (null if out of memory).
 *   2. eo_set_parameter_ for each parameter; results are computed when a call first reads them
 *      and kept until a parameter changes.
 *   3. eo_check_method_ turns a method name into its identifier; eo_method_details_ reports the
 *      lengths of its input and output; eo_calc_ copies the result out. Repeat at will, with
 *      further eo_set_parameter_ calls in between.
 *   4. eo_destroy_ frees the object; the handle slot keeps the old address, which is dead.
 *
 * A failing call writes OCFEM_STATUS_FAILED into *status and a zero-terminated message of at
 * most OCFEM_MESSAGE_SIZE bytes into message; a call that succeeds writes neither, so a host
 * sets *status to 0 before a call and reads success as "status left alone".
 *
 * Call rules:
 *   - Ownership: the host owns the handle slot and every array and text it passes; the library
 *     keeps none of their addresses beyond the call, and hands results out only as copies into
 *     the host's arrays. The object owns its buffers and frees them in eo_destroy_.
 *   - Threads: one call at a time per object (a call that reads results may compute and store
 *     them in the object); distinct objects may be used from distinct threads at once.
 *   - Identifiers: eo_method_details_ and eo_calc_ take the identifier eo_check_method_ gave, or
 *     0 with the method's name (0 asks for the name to be looked up). Identifiers 0 to 8 are
 *     methods; OCFEM_METHOD_NOT_FOUND is answered with the not-found failure; any other
 *     identifier is answered with nothing at all.
 *   - Every method has one output array; eo_method_details_ gives its length (N, N x N or 1).
 *     The host provides that much room.
 *
 * MIT licence; see LICENSE. The version below is the release this header belongs to; the
 * build checks that it equals the version in CMakeLists.txt.
 */
#ifndef OCFEM_SIVRA_H
#define OCFEM_SIVRA_H

#define OCFEM_SIVRA_VERSION_MAJOR 0
#define OCFEM_SIVRA_VERSION_MINOR 3
#define OCFEM_SIVRA_VERSION_PATCH 0
/* The version as text, "MAJOR.MINOR.PATCH". */
#define OCFEM_SIVRA_VERSION "0.3.0"
/* The version as one number, MAJOR * 10000 + MINOR * 100 + PATCH, for #if comparisons. */
#define OCFEM_SIVRA_VERSION_NUMBER 300

#if defined(_WIN32)
#if defined(OCFEM_SIVRA_BUILDING)
#define OCFEM_SIVRA_API __declspec(dllexport)
#else
#define OCFEM_SIVRA_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define OCFEM_SIVRA_API __attribute__((visibility("default")))
#else
#define OCFEM_SIVRA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Room the host provides for a message, the terminating zero included. */
#define OCFEM_MESSAGE_SIZE 1024
/* The status a failing call writes. */
#define OCFEM_STATUS_FAILED 2

/* Method identifiers, as eo_check_method_ hands them out. */
#define OCFEM_METHOD_ROOTS 0
#define OCFEM_METHOD_INTERNAL_POINTS 1
#define OCFEM_METHOD_MATRIX_A 2
#define OCFEM_METHOD_MATRIX_B 3
#define OCFEM_METHOD_LAGRANGE 4
#define OCFEM_METHOD_NODAL_POINTS 5
#define OCFEM_METHOD_WEIGHTS 6
#define OCFEM_METHOD_LAGRANGE_DERIVATIVE 7
#define OCFEM_METHOD_LAGRANGE_SECOND_DERIVATIVE 8
#define OCFEM_METHOD_NOT_FOUND 65535

/* handle: written. reserved1, reserved2: ignored. */
OCFEM_SIVRA_API void eo_create_(void** handle, void* reserved1, void* reserved2);

/* handle: read, not written. reserved1, reserved2: ignored. */
OCFEM_SIVRA_API void eo_destroy_(void** handle, void* reserved1, void* reserved2);

/* name: "InternalPoints", "alfa" or "beta" (value from realValues[0]), "Boundary" (value from
 * textValues[0]: "NONE", "LOWER", "UPPER" or "BOTH") or "Accuracy" (value from textValues[0]:
 * "STANDARD" or "FULL"). status, message: written on failure. */
OCFEM_SIVRA_API void eo_set_parameter_(void** handle, const char* name, void* ignored3,
                                       void* ignored4, const double* realValues,
                                       const char* const* textValues, int* status, char* message);

/* name: read. methodId: written, OCFEM_METHOD_NOT_FOUND included. inputCount, outputCount:
 * written when the name is a method. status, message: written on failure. */
OCFEM_SIVRA_API void eo_check_method_(void** handle, const char* name, int* methodId,
                                      int* inputCount, int* outputCount, int* status,
                                      char* message);

/* name: looked up when *methodId is 0, quoted on failure. methodId: read. inputLength: written
 * (1) for the point methods "Lagrange", "LagrangeDerivative", "LagrangeSecondDerivative".
 * outputLength: written for every method. status, message: written on failure. */
OCFEM_SIVRA_API void eo_method_details_(void** handle, const char* name, const int* methodId,
                                        void* ignored4, int* inputLength, void* ignored6,
                                        void* ignored7, void* ignored8, int* outputLength,
                                        void* ignored10, void* ignored11, void* ignored12,
                                        int* status, char* message);

/* name: looked up when *methodId is 0, quoted on failure. methodId: read. inputValues: entry 0
 * (the point x) read by the point methods. outputValues: written, as many doubles as
 * eo_method_details_ reports, and left untouched by a failure. status, message: written on
 * failure. */
OCFEM_SIVRA_API void eo_calc_(void** handle, const char* name, const int* methodId, void* ignored4,
                              void* ignored5, void* ignored6, const double* inputValues,
                              void* ignored8, void* ignored9, void* ignored10, double* outputValues,
                              void* ignored12, void* ignored13, int* status, char* message);

/* The same entry points as pointer types, for hosts that look them up by name. */
typedef void (*eo_create_fn)(void**, void*, void*);
typedef void (*eo_destroy_fn)(void**, void*, void*);
typedef void (*eo_set_parameter_fn)(void**, const char*, void*, void*, const double*,
                                    const char* const*, int*, char*);
typedef void (*eo_check_method_fn)(void**, const char*, int*, int*, int*, int*, char*);
typedef void (*eo_method_details_fn)(void**, const char*, const int*, void*, int*, void*, void*,
                                     void*, int*, void*, void*, void*, int*, char*);
typedef void (*eo_calc_fn)(void**, const char*, const int*, void*, void*, void*, const double*,
                           void*, void*, void*, double*, void*, void*, int*, char*);

#ifdef __cplusplus
}
#endif

#endif
