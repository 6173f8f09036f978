// The stream work both sides of the platform seam share: copying one open
// file into another and writing a text.
#ifndef KIV_STREAM_COPY_H
#define KIV_STREAM_COPY_H

#include <stdio.h>

// Copies what is left of `from` into `to`; 1 when every byte was read and written.
int kivCopyStream(FILE* from, FILE* to);

// 1 when every character was written.
int kivWriteText(FILE* file, const char* text);

#endif
