// A set of output files written all together or not at all: each goes to
// a temporary name beside its target first, and only when every one is
// written are they renamed into place.
#ifndef PREVIEW_OUTPUT_FILES_H
#define PREVIEW_OUTPUT_FILES_H

#include <stdint.h>

#include <string>
#include <vector>

namespace preview {

class OutputFiles {
public:
    void Add(const std::string& path, std::vector<uint8_t> bytes);
    void Add(const std::string& path, const std::string& text);

    // Creates missing folders, writes and renames. On failure nothing new
    // is left in place of a target, and `error` says which file failed.
    bool Commit(std::string* error);

    // Targets in the order added.
    std::vector<std::string> Paths() const;

private:
    struct File {
        std::string path;
        std::vector<uint8_t> bytes;
    };
    std::vector<File> files_;
};

// Name of the temporary that stands for `path` until the commit.
std::string TemporaryName(const std::string& path);

}  // namespace preview

#endif
