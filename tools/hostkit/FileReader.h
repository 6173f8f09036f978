// How the tools read the files an effect brings with it (the effect file,
// a background image): by path from the file system, unless the program
// keeps them to a folder of its own and installs a reader that opens them
// under its rules. One reader for the process, as the reference host is.
#ifndef HOSTKIT_FILE_READER_H
#define HOSTKIT_FILE_READER_H

#include <stddef.h>

#include <functional>
#include <string>

namespace hostkit {

// The bytes of the file `path`, at most `cap` of them; false with the
// reason in `why` ("not in the workspace", "larger than 1 MiB").
using FileReader =
    std::function<bool(const std::string& path, size_t cap, std::string* bytes, std::string* why)>;

// Installs `reader` for the process; an empty one restores reading by path.
void SetFileReader(FileReader reader);
// The reader installed; empty when files are read by path.
const FileReader& InstalledFileReader();

}  // namespace hostkit

#endif
