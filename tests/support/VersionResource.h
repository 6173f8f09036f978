// Reads the version resource of a loaded DLL as Windows tools show it: the
// file and product versions of its fixed part and whether it is marked a
// prerelease. Header-only and free of the
// C++ standard library, so the Microsoft ABI test host can use it too.
#ifndef TEST_VERSION_RESOURCE_H
#define TEST_VERSION_RESOURCE_H

#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace test {

struct ModuleVersion {
    char file[32];     // "major.minor.patch.build"; empty without a resource
    char product[32];  // likewise
    bool prerelease;   // VS_FF_PRERELEASE among the file flags
};

// The versions of `module`'s resource 1 of type RT_VERSION (16).
inline ModuleVersion ReadModuleVersion(HMODULE module) {
    ModuleVersion version;
    version.file[0] = version.product[0] = '\0';
    version.prerelease = false;
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16));
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const unsigned char* bytes =
        loaded != nullptr ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
    DWORD size = found != nullptr ? SizeofResource(module, found) : 0;
    // VS_VERSIONINFO: three 16-bit words and the key "VS_VERSION_INFO" in
    // UTF-16 take 38 bytes; the fixed part follows at the next 4-byte bound.
    const DWORD FIXED = 40;
    uint32_t words[8];
    if (bytes == nullptr || size < FIXED + sizeof words) {
        return version;
    }
    memcpy(words, bytes + FIXED, sizeof words);
    if (words[0] != 0xFEEF04BDu) {  // VS_FIXEDFILEINFO's signature
        return version;
    }
    snprintf(version.file, sizeof version.file, "%u.%u.%u.%u", (unsigned)(words[2] >> 16),
             (unsigned)(words[2] & 0xFFFFu), (unsigned)(words[3] >> 16),
             (unsigned)(words[3] & 0xFFFFu));
    snprintf(version.product, sizeof version.product, "%u.%u.%u.%u", (unsigned)(words[4] >> 16),
             (unsigned)(words[4] & 0xFFFFu), (unsigned)(words[5] >> 16),
             (unsigned)(words[5] & 0xFFFFu));
    version.prerelease = (words[6] & words[7] & 0x2u) != 0;
    return version;
}

}  // namespace test

#endif
