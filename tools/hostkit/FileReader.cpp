// The process's file reader.
#include "tools/hostkit/FileReader.h"

#include <utility>

namespace hostkit {

namespace {

FileReader& Installed() {
    static FileReader reader;
    return reader;
}

}  // namespace

void SetFileReader(FileReader reader) {
    Installed() = std::move(reader);
}

const FileReader& InstalledFileReader() {
    return Installed();
}

}  // namespace hostkit
