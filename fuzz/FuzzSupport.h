// What the fuzz targets share: a check that stops the run with a message
// (libFuzzer then keeps the input that broke it), a scratch folder made once
// and removed at exit, and whole-file reading.
#ifndef FUZZ_SUPPORT_H
#define FUZZ_SUPPORT_H

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/FileBytes.h"

#include <unistd.h>

#define FUZZ_CHECK(condition, message)                                                       \
    do {                                                                                     \
        if (!(condition)) {                                                                  \
            fprintf(stderr, "%s:%d: check failed: %s: %s\n", __FILE__, __LINE__, #condition, \
                    std::string(message).c_str());                                           \
            abort();                                                                         \
        }                                                                                    \
    } while (0)

namespace fuzz {

// A folder of this process's own, on memory-backed storage where there is
// some (each autosave syncs its file), removed when the process exits.
inline const std::string& ScratchFolder() {
    static std::string folder;
    if (folder.empty()) {
        std::error_code ignored;
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ignored)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::filesystem::path made = base / ("kivFuzz_" + std::to_string((long)getpid()));
        std::filesystem::create_directories(made);
        folder = made.string();
        atexit([] {
            std::error_code error;
            std::filesystem::remove_all(folder, error);
        });
    }
    return folder;
}

}  // namespace fuzz

#endif
