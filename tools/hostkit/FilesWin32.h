// The Windows side of the file calls (tools/hostkit/Files.h) that code of
// Windows alone (the studio's workspace) may use directly.
#ifndef HOSTKIT_FILES_WIN32_H
#define HOSTKIT_FILES_WIN32_H

#include <windows.h>

#include "tools/hostkit/Files.h"

namespace hostkit {

// The status of an open handle: its volume and file index tell files apart
// as a device and inode do.
FileStatus StatusOfHandle(HANDLE handle);
// errno for a system error code, as the C library would set it.
int ErrnoOfSystemError(DWORD error);

}  // namespace hostkit

#endif
