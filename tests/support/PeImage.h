// The export and import directories of a PE image (a Windows DLL or
// program), read from its file: what the system's loader will look for
// and what it will offer.
#ifndef TEST_PE_IMAGE_H
#define TEST_PE_IMAGE_H

#include <string>
#include <vector>

namespace test {

struct PeTables {
    bool valid = false;
    std::string error;  // why the file is not a readable image
    // Exported names; an export without a name appears as "#<ordinal>".
    std::vector<std::string> exports;
    // Libraries the image imports from, delay-loaded ones included.
    std::vector<std::string> imports;
};

PeTables ReadPeTables(const std::string& path);

}  // namespace test

#endif
