// The POSIX side of the file calls (tools/hostkit/Files.h) that code of
// POSIX systems alone (the studio's workspace) may use directly.
#ifndef HOSTKIT_FILES_POSIX_H
#define HOSTKIT_FILES_POSIX_H

#include <sys/stat.h>

#include "tools/hostkit/Files.h"

namespace hostkit {

// The status a stat or fstat gave.
FileStatus StatusFromStat(const struct stat& info);

}  // namespace hostkit

#endif
