// Sine, cosine, tangent and exponential of a float, with the same bits on
// every build: each is worked out in double precision, which the C
// libraries of every build (glibc, mingw-w64's, Microsoft's) give to within
// a fraction of a double's last bit, and rounded to float once. Their own
// float versions differ in a float's last bit (glibc's cosf and sinf do
// not always round correctly; mingw-w64's do), which would make a Windows
// build's pictures differ from a Linux build's.
#ifndef KIV_SCALAR_H
#define KIV_SCALAR_H

#include <math.h>

inline float SinOf(float x) {
    return (float)sin((double)x);
}

inline float CosOf(float x) {
    return (float)cos((double)x);
}

inline float TanOf(float x) {
    return (float)tan((double)x);
}

inline float ExpOf(float x) {
    return (float)exp((double)x);
}

#endif
