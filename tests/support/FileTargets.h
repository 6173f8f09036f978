// The targets a file writer meets on a POSIX system, as one table shared by
// every writer of the project (the autosave, the backup copy, the preview's
// outputs): links, FIFOs, devices, files it may not write, modes and owners
// to keep, bystanders named like old temporaries, the longest names and one
// too long. Each case prepares a folder, lets the writer write, and checks
// what became of the target and of everything around it.
#ifndef TEST_FILE_TARGETS_H
#define TEST_FILE_TARGETS_H

#include <stddef.h>

#include <functional>
#include <string>
#include <vector>

namespace test {

// One writer under test.
struct FileWriter {
    std::string name;
    // The longest path the writer takes, in characters.
    size_t longestPath;
    // Appended to every target's name (a backup's time stamp); the longest
    // names count it.
    std::string suffix;
    // Writes to `target` and says whether the writer reported success.
    // `content`, given only for a first write to a plain new file, receives
    // the bytes written, which every later write means to write too. Runs in a child
    // process for the cases that drop privileges, so it must not rely on
    // state it changes.
    std::function<bool(const std::string& target, std::string* content)> write;
    // Optional: puts in place what the writer needs beside `target` in a
    // folder it will not be able to write to (locked, or full).
    std::function<void(const std::string& target)> arrange;
    // Makes the folders a target's path names, where others refuse it.
    bool makesFolders = false;
};

struct TargetOutcome;

struct FileTarget {
    const char* name;
    // Only as root (devices, owners, mounts); skipped otherwise.
    bool needsRoot;
    // The write runs as an unprivileged user (a child process drops to one
    // first when the tests run as root).
    bool unprivileged;
    // Prepares `folder` and gives the path the writer is handed.
    std::function<std::string(const std::string& folder, const FileWriter& writer)> prepare;
    // Checks the outcome; `reported` is what the writer said.
    std::function<void(const TargetOutcome& outcome)> check;
};

struct TargetOutcome {
    std::string folder;
    std::string target;
    std::string content;  // what the writer meant to write
    bool reported;
    bool makesFolders;  // the writer's
};

const std::vector<FileTarget>& FileTargets();

// Runs every target of the table against `writer`, each in a fresh folder
// under `root`, with one trace line per case.
void CheckEveryTarget(const FileWriter& writer, const std::string& root);

// Runs `work` in a child process as an unprivileged user (uid and gid
// 65534) when this process is root, else in a child as it is; the child's
// exit status, or -1 when it could not be run.
int RunUnprivileged(const std::function<int()>& work);

// Whether this process runs as root.
bool RunningAsRoot();

}  // namespace test

#endif
