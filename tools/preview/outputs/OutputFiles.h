// A set of output files written all together or not at all, through the
// platform seam: every regular target is staged beside itself first and
// put in place only when all are written, and a failure on the way puts
// back what the targets held. A FIFO, a device or the standard output
// cannot be staged; those are written last.
#ifndef PREVIEW_OUTPUT_FILES_H
#define PREVIEW_OUTPUT_FILES_H

#include <stdint.h>

#include <string>
#include <vector>

namespace preview {

// The path that stands for the standard output.
const char* const STANDARD_OUTPUT = "-";

class OutputFiles {
public:
    void Add(const std::string& path, std::vector<uint8_t> bytes);
    void Add(const std::string& path, const std::string& text);

    // Creates missing folders, stages every regular target, puts them in
    // place one by one, then writes the targets that cannot be staged. On
    // failure every file holds what it held before (what already went into
    // a FIFO or the standard output excepted), the folders made here are
    // gone, and `error` says which file failed and why. An exception (no
    // memory) leaves the same way, then passes on.
    bool Commit(std::string* error);

    // Targets in the order added.
    std::vector<std::string> Paths() const;
    // Bytes of the target added `index`-th, for a caller that sends them elsewhere.
    const std::vector<uint8_t>& Bytes(size_t index) const { return files_.at(index).bytes; }

private:
    struct File {
        std::string path;
        std::vector<uint8_t> bytes;
    };
    std::vector<File> files_;
};

}  // namespace preview

#endif
