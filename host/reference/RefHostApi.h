// Export macro for the reference host's control and inspection functions.
// Each module's control header uses the macro of the module that defines it.
#ifndef REF_HOST_API_H
#define REF_HOST_API_H

#include "host/kivHostApi.h"

#ifdef REFCALLLOG_BUILD
#define REFCALLLOG_API KIV_HOST_EXPORT
#else
#define REFCALLLOG_API KIV_HOST_IMPORT
#endif

#ifdef GVSH_BUILD
#define REFSHADER_API KIV_HOST_EXPORT
#else
#define REFSHADER_API KIV_HOST_IMPORT
#endif

#ifdef GVMODEL_BUILD
#define REFMODEL_API KIV_HOST_EXPORT
#else
#define REFMODEL_API KIV_HOST_IMPORT
#endif

#ifdef GVKERNEL_BUILD
#define REFKERNEL_API KIV_HOST_EXPORT
#else
#define REFKERNEL_API KIV_HOST_IMPORT
#endif

#ifdef GVMEMLEAK_BUILD
#define REFMEMLEAK_API KIV_HOST_EXPORT
#else
#define REFMEMLEAK_API KIV_HOST_IMPORT
#endif

#ifdef GVWORLD_BUILD
#define REFWORLD_API KIV_HOST_EXPORT
#else
#define REFWORLD_API KIV_HOST_IMPORT
#endif

#ifdef REFRENDER_BUILD
#define REFRENDER_API KIV_HOST_EXPORT
#else
#define REFRENDER_API KIV_HOST_IMPORT
#endif

#endif
