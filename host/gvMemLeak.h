// Leak tracker: told of every tracked allocation, failed allocation and free.
#ifndef GVMEMLEAK_H
#define GVMEMLEAK_H

#include "kivHostApi.h"

#ifdef GVMEMLEAK_BUILD
#define GVMEMLEAK_API KIV_HOST_EXPORT
#else
#define GVMEMLEAK_API KIV_HOST_IMPORT
#endif

KIV_HOST_BEGIN

// `file` stays valid while the calling library is loaded.
GVMEMLEAK_API int kivMemLeak_Alloc(void* block, const char* file, int line);
GVMEMLEAK_API int kivMemLeak_AllocFailed(uint32_t size, const char* file, int line);
// Called before the memory is given back; the block is still valid.
GVMEMLEAK_API int kivMemLeak_Free(void* block);

KIV_HOST_END

#endif
