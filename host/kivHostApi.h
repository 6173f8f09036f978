// Shared declarations of the host engine's interface: the import/export
// macro every host module header uses, and the opaque handle types that
// cross more than one module. Host functions have C linkage.
#ifndef KIV_HOST_API_H
#define KIV_HOST_API_H

#include <stdint.h>

#if defined(_WIN32)
#define KIV_HOST_EXPORT __declspec(dllexport)
#define KIV_HOST_IMPORT __declspec(dllimport)
#else
#define KIV_HOST_EXPORT __attribute__((visibility("default")))
#define KIV_HOST_IMPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define KIV_HOST_BEGIN extern "C" {
#define KIV_HOST_END }
#else
#define KIV_HOST_BEGIN
#define KIV_HOST_END
#endif

// Geometry crosses the interface by address only; the layouts are the math
// toolkit's (three floats; sixteen floats, row-major).
struct D3DXVECTOR3;
struct Matrix4;

// Opaque handles made by the host; null means "none".
typedef struct kivQShaderObject* kivQShaderHandle;
typedef struct kivQModelObject* kivQModelHandle;

#endif
