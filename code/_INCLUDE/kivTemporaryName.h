// The short name of a replacement's temporary, shared by both sides of the
// platform seam: ".~kiv" and eight letters or digits.
#ifndef KIV_TEMPORARY_NAME_H
#define KIV_TEMPORARY_NAME_H

#include <stddef.h>

// Characters of a name, its terminator included.
const size_t KIV_TEMPORARY_NAME_SIZE = 14;

// A different name on every call of the process; `seed` (the process and
// the time) keeps processes apart. Exclusiveness comes from the creation
// flags, this only avoids collisions.
void kivTemporaryName(unsigned long long seed, char out[KIV_TEMPORARY_NAME_SIZE]);

#endif
