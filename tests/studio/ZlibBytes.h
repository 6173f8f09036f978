// A zlib stream read back in a test: its bytes, which should be `size` of
// them, or nothing when it does not inflate to exactly that.
#ifndef TEST_STUDIO_ZLIB_BYTES_H
#define TEST_STUDIO_ZLIB_BYTES_H

#include <zlib.h>

#include <string>

inline std::string Inflate(const std::string& packed, size_t size) {
    std::string bytes(size + 1, '\0');
    uLongf got = (uLongf)bytes.size();
    if (uncompress(reinterpret_cast<Bytef*>(&bytes[0]), &got,
                   reinterpret_cast<const Bytef*>(packed.data()), (uLong)packed.size()) != Z_OK ||
        got != size) {
        return std::string();
    }
    bytes.resize(size);
    return bytes;
}

#endif
