// Copying and writing through C streams, for the platform seam.
#include "code/_INCLUDE/kivStreamCopy.h"

int kivCopyStream(FILE* from, FILE* to) {
    char buffer[4096];
    for (;;) {
        size_t got = fread(buffer, 1, sizeof buffer, from);
        if (got > 0 && fwrite(buffer, 1, got, to) != got) {
            return 0;
        }
        if (got < sizeof buffer) {
            return ferror(from) ? 0 : 1;
        }
    }
}

int kivWriteText(FILE* file, const char* text) {
    return fputs(text, file) >= 0 ? 1 : 0;
}
