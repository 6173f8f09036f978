// Writing output files through temporaries.
#include "tools/explode-preview/OutputFiles.h"

#include <stdio.h>

#include <filesystem>
#include <system_error>

namespace preview {

namespace {

// Collects output files in memory and writes them to disk in two passes on commit. The first pass
// writes every file under a temporary name, and the second renames them onto their targets. No
// target is touched until all the contents are on disk, so a failed write leaves existing files
// alone.
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    // An empty vector may have a null data pointer, so fwrite is skipped for it.
    bool written = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Buffered data may only reach the disk here, so a full disk can show up as a failed close.
    bool closed = fclose(out) == 0;
    return written && closed;
}

}  // namespace

// The temporary stays in the target's folder, so the rename does not have to cross file systems.
std::string TemporaryName(const std::string& path) {
    return path + ".part~";
}

void OutputFiles::Add(const std::string& path, std::vector<uint8_t> bytes) {
    files_.push_back(File{path, std::move(bytes)});
}

void OutputFiles::Add(const std::string& path, const std::string& text) {
    files_.push_back(File{path, std::vector<uint8_t>(text.begin(), text.end())});
}

bool OutputFiles::Commit(std::string* error) {
    namespace fs = std::filesystem;
    size_t written = 0;
    for (; written < files_.size(); ++written) {
        const File& file = files_[written];
        std::error_code code;
        fs::path folder = fs::path(file.path).parent_path();
        if (!folder.empty()) {
            // The error code is not checked here, because a folder that could not be made shows up
            // when the file is opened.
            fs::create_directories(folder, code);
        }
        if (!WriteWhole(TemporaryName(file.path), file.bytes)) {
            *error = "cannot write " + file.path;
            break;
        }
    }
    if (written < files_.size()) {
        // The range includes the entry that failed, since it may have left a partial temporary.
        for (size_t i = 0; i <= written && i < files_.size(); ++i) {
            std::error_code ignored;
            fs::remove(TemporaryName(files_[i].path), ignored);
        }
        return false;
    }
    for (size_t i = 0; i < files_.size(); ++i) {
        std::error_code code;
        fs::rename(TemporaryName(files_[i].path), files_[i].path, code);
        if (code) {
            *error = "cannot write " + files_[i].path + ": " + code.message();
            // Entries before i have already been renamed, so only those from i on can still have a
            // temporary.
            for (size_t j = i; j < files_.size(); ++j) {
                std::error_code ignored;
                fs::remove(TemporaryName(files_[j].path), ignored);
            }
            return false;
        }
    }
    return true;
}

std::vector<std::string> OutputFiles::Paths() const {
    std::vector<std::string> paths;
    for (const File& file : files_) {
        paths.push_back(file.path);
    }
    return paths;
}

}  // namespace preview
