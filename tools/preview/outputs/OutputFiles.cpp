// Writing output files through the platform seam, and putting back what
// the targets held when any step fails.
#include "tools/preview/outputs/OutputFiles.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>

#include "code/_INCLUDE/kivPlatform.h"
#include "tools/hostkit/Files.h"
#include "tools/preview/outputs/FilePaths.h"

namespace preview {

namespace {

std::string Reason(int code) {
    // A seam a test put in place may fail without saying why.
    return code != 0 ? strerror(code) : "unknown error";
}

std::string Shown(const std::string& path) {
    return path == STANDARD_OUTPUT ? "standard output" : path;
}

std::string CannotWrite(const std::string& path, int code) {
    return "cannot write " + Shown(path) + ": " + Reason(code);
}

// The whole content of a file; false with errno set.
bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes) {
    errno = 0;
    FILE* in = hostkit::OpenFile(path, "rb");
    if (in == nullptr) {
        return false;
    }
    bytes->clear();
    uint8_t buffer[65536];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) {
        bytes->insert(bytes->end(), buffer, buffer + got);
    }
    bool read = ferror(in) == 0;
    int code = errno;
    fclose(in);
    errno = code;
    return read;
}

bool Holds(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> now;
    return ReadWhole(path, &now) && now == bytes;
}

bool WriteAll(FILE* stream, const std::vector<uint8_t>& bytes) {
    errno = 0;
    return bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

// A replacement of `path` with `bytes` written and sealed; null with errno set.
kivReplacement* Stage(const std::string& path, const std::vector<uint8_t>& bytes) {
    errno = 0;
    kivReplacement* replacement = kivPlatform->BeginReplace(path.c_str(), 1);
    if (replacement == nullptr) {
        return nullptr;
    }
    bool written = WriteAll(kivPlatform->ReplacementStream(replacement), bytes);
    if (written) {
        errno = 0;
    }
    if (!written || !kivPlatform->SealReplace(replacement)) {
        int code = errno;
        kivPlatform->AbandonReplace(replacement);
        errno = code;
        return nullptr;
    }
    return replacement;
}

// Stages and commits at once; false with errno set.
bool Replace(const std::string& path, const std::vector<uint8_t>& bytes) {
    kivReplacement* replacement = Stage(path, bytes);
    if (replacement == nullptr) {
        return false;
    }
    errno = 0;
    return kivPlatform->CommitReplace(replacement) == 1;
}

bool WriteStandardOutput(const std::vector<uint8_t>& bytes) {
    bool written = WriteAll(stdout, bytes);
    int code = errno;
    errno = 0;
    bool flushed = fflush(stdout) == 0;
    if (!written) {
        errno = code;
    }
    return written && flushed;
}

// Creates the folders missing on the way to `path`, adding each to `made`
// after its parent; false with errno set.
bool MakeFolders(const std::string& path, std::vector<std::string>* made) {
    std::filesystem::path prefix;
    for (const std::filesystem::path& part : std::filesystem::u8path(path).parent_path()) {
        prefix /= part;
        const std::string folder = prefix.u8string();
        errno = 0;
        const hostkit::FileStatus status = hostkit::StatusOf(folder);
        if (status.exists) {
            if (!status.folder) {
                errno = ENOTDIR;
                return false;
            }
            continue;
        }
        if (errno != ENOENT || !hostkit::MakeFolder(folder)) {
            return false;
        }
        made->push_back(folder);
    }
    return true;
}

enum class Kind {
    STAGED,  // a regular file or none yet: staged beside it, then renamed over it
    DIRECT,  // a FIFO or a device: written into, after every staged one is in place
    STREAM,  // the standard output, likewise last
};

struct Target {
    const std::string* path = nullptr;
    const std::vector<uint8_t>* bytes = nullptr;
    Kind kind = Kind::STAGED;
    bool existed = false;              // a regular file stood at the path
    std::vector<uint8_t> held;         // what it held
    bool begun = false;                // given to the seam, which may write some files in place
    kivReplacement* staged = nullptr;  // written and sealed, not yet in place
    bool placed = false;               // the new content is in place
};

// Sorts a target by what stands at its path and keeps what a regular file
// holds; false with `error` set when it cannot be written or kept.
bool Inspect(Target* target, std::string* error) {
    const std::string& path = *target->path;
    if (path == STANDARD_OUTPUT) {
        target->kind = Kind::STREAM;
        return true;
    }
    errno = 0;
    const hostkit::FileStatus status = hostkit::StatusOf(path);
    if (!status.exists) {
        // No file yet (a dangling link's included): nothing to keep.
        if (errno == ENOENT) {
            return true;
        }
        *error = CannotWrite(path, errno);
        return false;
    }
    if (status.folder) {
        *error = CannotWrite(path, EISDIR);
        return false;
    }
    if (!status.regular) {
        target->kind = Kind::DIRECT;
        return true;
    }
    target->existed = true;
    if (!ReadWhole(path, &target->held)) {
        *error = "cannot write " + path + ": cannot read what it holds: " + Reason(errno);
        return false;
    }
    return true;
}

// Abandons what is staged, puts back what every file held, removes the
// files that were new and the folders made, deepest first; adds to `error`
// whatever could not be undone.
void Undo(std::vector<Target>* targets, const std::vector<std::string>& made, std::string* error) {
    for (Target& target : *targets) {
        if (target.staged != nullptr) {
            kivPlatform->AbandonReplace(target.staged);
            target.staged = nullptr;
        }
    }
    for (const Target& target : *targets) {
        if (target.kind != Kind::STAGED || !target.begun) {
            continue;
        }
        const std::string& path = *target.path;
        if (target.existed) {
            if (!Holds(path, target.held) && !Replace(path, target.held)) {
                *error += "; cannot put back " + path + ": " + Reason(errno);
            }
        } else if (target.placed) {
            const std::string named = FileNamedBy(path);
            if (!hostkit::RemoveFile(named) && errno != ENOENT) {
                *error += "; cannot remove " + named + ": " + Reason(errno);
            }
        }
    }
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
        // Only an empty folder goes; anything else in it stays with it.
        hostkit::RemoveFolder(*folder);
    }
}

}  // namespace

void OutputFiles::Add(const std::string& path, std::vector<uint8_t> bytes) {
    files_.push_back(File{path, std::move(bytes)});
}

void OutputFiles::Add(const std::string& path, const std::string& text) {
    files_.push_back(File{path, std::vector<uint8_t>(text.begin(), text.end())});
}

bool OutputFiles::Commit(std::string* error) {
    std::vector<Target> targets(files_.size());
    std::vector<std::string> made;
    try {
        for (size_t i = 0; i < files_.size(); ++i) {
            targets[i].path = &files_[i].path;
            targets[i].bytes = &files_[i].bytes;
            if (!Inspect(&targets[i], error)) {
                return false;
            }
        }
        auto fail = [&](const Target& target) {
            *error = CannotWrite(*target.path, errno);
            Undo(&targets, made, error);
            return false;
        };
        for (const Target& target : targets) {
            if (target.kind != Kind::STREAM && !MakeFolders(*target.path, &made)) {
                return fail(target);
            }
        }
        for (Target& target : targets) {
            if (target.kind == Kind::STAGED) {
                target.begun = true;
                target.staged = Stage(*target.path, *target.bytes);
                if (target.staged == nullptr) {
                    return fail(target);
                }
            }
        }
        for (Target& target : targets) {
            if (target.kind == Kind::STAGED) {
                kivReplacement* staged = target.staged;
                target.staged = nullptr;
                errno = 0;
                if (kivPlatform->CommitReplace(staged) != 1) {
                    return fail(target);
                }
                target.placed = true;
            }
        }
        for (const Target& target : targets) {
            if (target.kind == Kind::DIRECT && !Replace(*target.path, *target.bytes)) {
                return fail(target);
            }
            if (target.kind == Kind::STREAM && !WriteStandardOutput(*target.bytes)) {
                return fail(target);
            }
        }
        return true;
    } catch (...) {
        // Out of memory on the way: what was begun is undone all the same.
        try {
            std::string ignored;
            Undo(&targets, made, &ignored);
        } catch (...) {
        }
        throw;
    }
}

std::vector<std::string> OutputFiles::Paths() const {
    std::vector<std::string> paths;
    for (const File& file : files_) {
        paths.push_back(file.path);
    }
    return paths;
}

}  // namespace preview
