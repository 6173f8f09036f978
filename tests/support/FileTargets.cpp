// The POSIX target table. Cases that need a FIFO reader, a device or a
// mount arrange it in `prepare` and take it down in `check`.
#include "tests/support/FileTargets.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "tests/support/FileBytes.h"

namespace test {

namespace fs = std::filesystem;

namespace {

// Runs one file writer against a table of targets, from plain files to links, devices and a full
// disk. CheckEveryTarget first writes a reference file to learn the expected content; then, for
// each case, it makes a folder, lets `prepare` set up a path, writes there and hands the outcome
// to `check`. An empty path from `prepare` means the case cannot be set up here and is skipped.
// What a `prepare` leaves running reaches its `check` through the globals fifoReader and mounted.
// Cases that depend on permission bits write from a forked child without root rights.
const uid_t NOBODY = 65534;
const char OLD_BYTES[] = "the previous content, kept\n";
const char BYSTANDER_BYTES[] = "someone else's file\n";

std::string Join(const std::string& folder, const std::string& name) {
    return (fs::path(folder) / name).string();
}

// A path that cannot be examined gives mode 0, for which every S_IS test is false. Without
// followLinks the link itself is examined, which tells a kept link from a file put in its place.
struct stat StatOf(const std::string& path, bool followLinks = true) {
    struct stat info = {};
    int result = followLinks ? stat(path.c_str(), &info) : lstat(path.c_str(), &info);
    if (result != 0) {
        info.st_mode = 0;
    }
    return info;
}

// readlink adds no terminating zero, so the returned length bounds the text. Anything that is not
// a readable link gives an empty string.
std::string LinkText(const std::string& path) {
    char text[4096];
    ssize_t length = readlink(path.c_str(), text, sizeof text - 1);
    return length < 0 ? std::string() : std::string(text, (size_t)length);
}

// The folder is the unprivileged user's, so a dropped writer may make files.
void GiveToNobody(const std::string& path) {
    // Without root nothing is changed: the files already belong to the user who will write.
    if (RunningAsRoot() && lchown(path.c_str(), NOBODY, NOBODY) != 0) {
        ADD_FAILURE() << "cannot hand " << path << " to the unprivileged user";
    }
}

// No temporary of any writer is left behind.
void ExpectNoTemporaries(const std::string& folder) {
    // Only this one level is searched, so a case whose real file lies in another folder has to
    // call this for that folder too.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_NE(name.rfind(".~kiv", 0), 0u) << "temporary left: " << name;
    }
}

// A reader at the far end of a FIFO that collects everything written,
// whatever the writer does: the test holds a writing end of its own until
// the check, so the reader's open never waits for a writer that never comes.
struct FifoReader {
    // The thread keeps `this`, so the object must stay where it is until Finish has joined it.
    std::thread thread;
    std::string received;
    int keeper = -1;

    void Start(const std::string& path) {
        thread = std::thread([this, path] {
            int fd = open(path.c_str(), O_RDONLY);
            if (fd < 0) {
                return;
            }
            char buffer[4096];
            ssize_t got;
            // read returns 0 only when no writing end is open any more, so a writer that opens and
            // closes the FIFO several times is still collected whole.
            while ((got = read(fd, buffer, sizeof buffer)) > 0) {
                received.append(buffer, (size_t)got);
            }
            close(fd);
        });
        // A blocking open of one end of a FIFO waits for the other end, so this returns once the
        // thread has its reading end open. A writer that starts after Start therefore finds a
        // reader.
        keeper = open(path.c_str(), O_WRONLY);
    }

    std::string Finish() {
        // Closed before the join, because the thread's read would otherwise never see the end and
        // the join would hang.
        if (keeper >= 0) {
            close(keeper);
        }
        thread.join();
        // Needs no lock: the thread that appended to it has ended.
        return received;
    }
};

// Set by the FIFO case's `prepare`; its `check` takes ownership and clears it.
FifoReader* fifoReader = nullptr;
// Mount point of the full file system case, empty while nothing is mounted.
std::string mounted;

// A name of `length` characters in all, the writer's suffix at its end.
std::string NameOfLength(size_t length, const FileWriter& writer) {
    // No room for even one character before the suffix gives an empty name. Otherwise length 10
    // with a suffix of 4 characters gives six n and the suffix.
    if (length <= writer.suffix.size()) {
        return std::string();
    }
    return std::string(length - writer.suffix.size(), 'n') + writer.suffix;
}

// The longest last component the writer takes inside `folder`: the system's
// limit for a name, or what its longest path leaves.
size_t LongestName(const std::string& folder, const FileWriter& writer) {
    // The 1 is the separator. With a longest path of 300 and a folder of 100 characters, 199
    // remain for the name; with 4096 the limit of 255 applies.
    size_t room = writer.longestPath - (folder.size() + 1);
    return room < 255 ? room : 255;
}

std::string Named(const std::string& folder, const std::string& name, const FileWriter& writer) {
    return Join(folder, name + writer.suffix);
}

std::string ExistingFile(const std::string& folder, const FileWriter& writer, mode_t mode) {
    const std::string target = Named(folder, "settings.txt", writer);
    WriteFileBytes(target, OLD_BYTES);
    // The mode is set after the bytes are written, as an ordinary user could not open a 0444 file
    // for writing. Setting it explicitly also keeps the umask out of it.
    chmod(target.c_str(), mode);
    GiveToNobody(target);
    return target;
}

// `path` is where the bytes must end up, which for a link is the file behind it and not o.target.
void ExpectWritten(const TargetOutcome& o, const std::string& path) {
    EXPECT_TRUE(o.reported) << "the writer reported a failure";
    EXPECT_TRUE(S_ISREG(StatOf(path).st_mode));
    EXPECT_EQ(ReadFileBytes(path), o.content);
}

void ExpectUntouched(const TargetOutcome& o, mode_t mode) {
    EXPECT_FALSE(o.reported) << "the writer reported success";
    EXPECT_EQ(ReadFileBytes(o.target), OLD_BYTES);
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(StatOf(o.target).st_mode & 07777, mode);
}

// The two flags after each name are needsRoot and unprivileged; then come `prepare`, which returns
// the path to write, and `check`, which judges the result and undoes whatever removing the folder
// would not.
std::vector<FileTarget> MakeTable() {
    std::vector<FileTarget> table;
    table.push_back(
        {"new file", false, false,
         [](const std::string& folder, const FileWriter& w) { return Named(folder, "new.txt", w); },
         [](const TargetOutcome& o) { ExpectWritten(o, o.target); }});
    table.push_back({"existing file", false, false,
                     [](const std::string& folder, const FileWriter& w) {
                         return ExistingFile(folder, w, 0644);
                     },
                     [](const TargetOutcome& o) {
                         ExpectWritten(o, o.target);
                         // A writer that swaps in a new file has to carry the old permissions
                         // over.
                         EXPECT_EQ(StatOf(o.target).st_mode & 07777, 0644u);
                     }});
    table.push_back({"symlink", false, false,
                     [](const std::string& folder, const FileWriter& w) {
                         const std::string real = Join(folder, "real.txt");
                         WriteFileBytes(real, OLD_BYTES);
                         const std::string link = Named(folder, "link.txt", w);
                         // The link text is relative, so it is resolved from the link's own
                         // folder; the check compares that text literally.
                         fs::create_symlink("real.txt", link);
                         return link;
                     },
                     [](const TargetOutcome& o) {
                         EXPECT_TRUE(S_ISLNK(StatOf(o.target, false).st_mode)) << "link kept";
                         EXPECT_EQ(LinkText(o.target), "real.txt");
                         ExpectWritten(o, Join(o.folder, "real.txt"));
                     }});
    table.push_back({"symlink to a symlink in another folder", false, false,
                     [](const std::string& folder, const FileWriter& w) {
                         fs::create_directory(Join(folder, "elsewhere"));
                         WriteFileBytes(Join(folder, "elsewhere/real.txt"), OLD_BYTES);
                         // This text counts from "elsewhere", so the chain is link.txt,
                         // elsewhere/inner.txt, elsewhere/real.txt. A writer resolving it from the
                         // outer folder would create a real.txt there and leave the right file
                         // old.
                         fs::create_symlink("real.txt", Join(folder, "elsewhere/inner.txt"));
                         const std::string link = Named(folder, "link.txt", w);
                         fs::create_symlink("elsewhere/inner.txt", link);
                         return link;
                     },
                     [](const TargetOutcome& o) {
                         EXPECT_TRUE(S_ISLNK(StatOf(o.target, false).st_mode));
                         EXPECT_TRUE(
                             S_ISLNK(StatOf(Join(o.folder, "elsewhere/inner.txt"), false).st_mode));
                         ExpectWritten(o, Join(o.folder, "elsewhere/real.txt"));
                         // A temporary made beside the real file would lie here, where the search
                         // in CheckEveryTarget does not look.
                         ExpectNoTemporaries(Join(o.folder, "elsewhere"));
                     }});
    table.push_back({"dangling symlink", false, false,
                     [](const std::string& folder, const FileWriter& w) {
                         const std::string link = Named(folder, "link.txt", w);
                         // made.txt does not exist yet: the writer has to create it through the
                         // link instead of replacing the link.
                         fs::create_symlink("made.txt", link);
                         return link;
                     },
                     [](const TargetOutcome& o) {
                         EXPECT_TRUE(S_ISLNK(StatOf(o.target, false).st_mode)) << "link kept";
                         ExpectWritten(o, Join(o.folder, "made.txt"));
                     }});
    table.push_back({"symlink planted at a temporary's likely name", false, false,
                     [](const std::string& folder, const FileWriter& w) {
                         const std::string target = ExistingFile(folder, w, 0644);
                         WriteFileBytes(Join(folder, "victim.txt"), BYSTANDER_BYTES);
                         // A writer that opened one of these names for its temporary would follow
                         // the link and overwrite victim.txt.
                         for (const char* tail : {".save~", ".part~", ".copy~", ".tmp"}) {
                             fs::create_symlink("victim.txt", target + tail);
                         }
                         return target;
                     },
                     [](const TargetOutcome& o) {
                         ExpectWritten(o, o.target);
                         EXPECT_EQ(ReadFileBytes(Join(o.folder, "victim.txt")), BYSTANDER_BYTES);
                         for (const char* tail : {".save~", ".part~", ".copy~", ".tmp"}) {
                             // Links still in place show that no temporary was renamed over them
                             // or removed in their stead.
                             EXPECT_TRUE(S_ISLNK(StatOf(o.target + tail, false).st_mode)) << tail;
                         }
                     }});
    table.push_back({"bystander temporaries", false, false,
                     [](const std::string& folder, const FileWriter& w) {
                         const std::string target = ExistingFile(folder, w, 0644);
                         // Here the names are taken by ordinary files, which a writer must neither
                         // reuse nor delete as its own leftovers.
                         for (const char* tail : {".save~", ".part~", ".copy~"}) {
                             WriteFileBytes(target + tail, BYSTANDER_BYTES);
                         }
                         return target;
                     },
                     [](const TargetOutcome& o) {
                         ExpectWritten(o, o.target);
                         for (const char* tail : {".save~", ".part~", ".copy~"}) {
                             EXPECT_EQ(ReadFileBytes(o.target + tail), BYSTANDER_BYTES) << tail;
                         }
                     }});
    table.push_back({"fifo with reader", false, false,
                     [](const std::string& folder, const FileWriter& w) {
                         const std::string fifo = Named(folder, "pipe", w);
                         mkfifo(fifo.c_str(), 0666);
                         // The umask may take bits from the mode given to mkfifo; chmod sets it in
                         // full.
                         chmod(fifo.c_str(), 0666);
                         fifoReader = new FifoReader;
                         fifoReader->Start(fifo);
                         return fifo;
                     },
                     [](const TargetOutcome& o) {
                         std::unique_ptr<FifoReader> reader(fifoReader);
                         fifoReader = nullptr;
                         // Finish must run however the write went, since it ends the thread; a
                         // thread still joinable when destroyed ends the program.
                         EXPECT_EQ(reader->Finish(), o.content) << "the reader got it all";
                         EXPECT_TRUE(o.reported);
                         EXPECT_TRUE(S_ISFIFO(StatOf(o.target, false).st_mode)) << "still a FIFO";
                     }});
    table.push_back({"0600 file", false, false,
                     [](const std::string& folder, const FileWriter& w) {
                         return ExistingFile(folder, w, 0600);
                     },
                     [](const TargetOutcome& o) {
                         ExpectWritten(o, o.target);
                         EXPECT_EQ(StatOf(o.target).st_mode & 07777, 0600u);
                     }});
    table.push_back({"0600 file, owner kept", true, false,
                     [](const std::string& folder, const FileWriter& w) {
                         const std::string target = ExistingFile(folder, w, 0640);
                         if (chown(target.c_str(), NOBODY, NOBODY) != 0) {
                             return std::string();
                         }
                         return target;
                     },
                     [](const TargetOutcome& o) {
                         ExpectWritten(o, o.target);
                         struct stat info = StatOf(o.target);
                         EXPECT_EQ(info.st_mode & 07777, 0640u);
                         // The writer runs as root here, so a newly made file would belong to root
                         // unless the old owner is passed on.
                         EXPECT_EQ(info.st_uid, NOBODY);
                         EXPECT_EQ(info.st_gid, (gid_t)NOBODY);
                     }});
    // Written from the unprivileged child, since root is not held back by the permission bits. The
    // refusal must leave bytes and mode as they were.
    table.push_back({"read-only file", false, true,
                     [](const std::string& folder, const FileWriter& w) {
                         return ExistingFile(folder, w, 0444);
                     },
                     [](const TargetOutcome& o) { ExpectUntouched(o, 0444); }});
    table.push_back({"read-only file, as root", true, false,
                     [](const std::string& folder, const FileWriter& w) {
                         return ExistingFile(folder, w, 0444);
                     },
                     [](const TargetOutcome& o) {
                         ExpectWritten(o, o.target);
                         // Root may write despite the mode, but the result has to stay read-only.
                         EXPECT_EQ(StatOf(o.target).st_mode & 07777, 0444u);
                     }});
    table.push_back({"writable file in a read-only folder", false, true,
                     [](const std::string& folder, const FileWriter& w) {
                         const std::string inner = Join(folder, "locked");
                         fs::create_directory(inner);
                         // The folder belongs to the user who will write, yet 0555 keeps even its
                         // owner from adding files. No temporary can be made beside the target, so
                         // the writer must manage without one there.
                         GiveToNobody(inner);
                         const std::string target = ExistingFile(inner, w, 0666);
                         if (w.arrange) {
                             // Runs while the folder still accepts new files, before the chmod
                             // below.
                             w.arrange(target);
                         }
                         chmod(inner.c_str(), 0555);
                         return target;
                     },
                     [](const TargetOutcome& o) {
                         ExpectWritten(o, o.target);
                         // Unlocked again so that an ordinary user can remove the folder's content
                         // afterwards.
                         chmod(fs::path(o.target).parent_path().c_str(), 0755);
                     }});
    table.push_back({"folder", false, false,
                     [](const std::string& folder, const FileWriter& w) {
                         const std::string target = Named(folder, "settings.txt", w);
                         fs::create_directory(target);
                         return target;
                     },
                     [](const TargetOutcome& o) {
                         // The write must fail and leave no file inside the folder either.
                         EXPECT_FALSE(o.reported);
                         EXPECT_TRUE(fs::is_directory(o.target));
                         EXPECT_TRUE(fs::is_empty(o.target));
                     }});
    table.push_back({"missing folder", false, false,
                     [](const std::string& folder, const FileWriter& w) {
                         // Two folder levels are missing, so making only the last one is not
                         // enough.
                         return Named(folder, "no/such/settings.txt", w);
                     },
                     [](const TargetOutcome& o) {
                         // Both behaviours are accepted, depending on the writer: either it makes
                         // the folders and writes, or it fails and leaves not even the first level
                         // behind.
                         if (o.makesFolders) {
                             ExpectWritten(o, o.target);
                             return;
                         }
                         EXPECT_FALSE(o.reported);
                         EXPECT_FALSE(fs::exists(fs::path(o.folder) / "no"));
                     }});
    table.push_back({"longest name", false, false,
                     [](const std::string& folder, const FileWriter& w) {
                         const std::string target =
                             Join(folder, NameOfLength(LongestName(folder, w), w));
                         // The name already uses all the room, so a temporary named by adding to
                         // it would be too long.
                         WriteFileBytes(target, OLD_BYTES);
                         return target;
                     },
                     [](const TargetOutcome& o) { ExpectWritten(o, o.target); }});
    table.push_back({"one too long", false, false,
                     [](const std::string& folder, const FileWriter& w) {
                         // One character more than the longest: where that is 255, the name has
                         // 256 and the system refuses it.
                         return Join(folder, NameOfLength(LongestName(folder, w) + 1, w));
                     },
                     [](const TargetOutcome& o) {
                         EXPECT_FALSE(o.reported);
                         // An empty folder also rules out a file written under a shortened name.
                         EXPECT_TRUE(fs::is_empty(o.folder)) << "nothing written";
                     }});
    table.push_back({"null device", true, false,
                     [](const std::string& folder, const FileWriter& w) {
                         const std::string node = Named(folder, "null", w);
                         if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                             return std::string();
                         }
                         // Making the node can succeed where opening it does not, so it is tried
                         // before the case counts as possible.
                         int fd = open(node.c_str(), O_WRONLY);
                         if (fd < 0) {
                             return std::string();  // a folder on a nodev mount
                         }
                         close(fd);
                         return node;
                     },
                     [](const TargetOutcome& o) {
                         EXPECT_TRUE(o.reported);
                         struct stat info = StatOf(o.target, false);
                         // Looked at without following links, so a regular file or link swapped in
                         // for the node is noticed.
                         EXPECT_TRUE(S_ISCHR(info.st_mode)) << "still the device";
                         EXPECT_EQ(info.st_rdev, makedev(1, 3));
                     }});
    table.push_back({"full device", true, false,
                     [](const std::string& folder, const FileWriter& w) {
                         const std::string node = Named(folder, "full", w);
                         // On Linux this device refuses every write with "no space left", so the
                         // case needs no full disk.
                         if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
                             return std::string();
                         }
                         int fd = open(node.c_str(), O_WRONLY);
                         if (fd < 0) {
                             return std::string();
                         }
                         close(fd);
                         return node;
                     },
                     [](const TargetOutcome& o) {
                         // With a buffered stream the error may show only at flush or close, so a
                         // writer that checks just its write calls would wrongly report success.
                         EXPECT_FALSE(o.reported) << "a write that fails is no success";
                         EXPECT_TRUE(S_ISCHR(StatOf(o.target, false).st_mode))
                             << "still the device";
                     }});
    table.push_back({"full file system", true, false,
                     [](const std::string& folder, const FileWriter& w) {
                         const std::string small = Join(folder, "small");
                         fs::create_directory(small);
                         // A small file system of its own can be filled without touching the
                         // machine's disk. Mounting may be refused even to root, which skips the
                         // case.
                         if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
                             return std::string();
                         }
                         mounted = small;
                         const std::string target = ExistingFile(small, w, 0644);
                         if (w.arrange) {
                             // Runs before the filler takes the remaining room.
                             w.arrange(target);
                         }
                         // Fill what is left, so the new content finds no room.
                         FILE* filler = fopen(Join(small, "filler").c_str(), "wb");
                         if (filler != nullptr) {
                             std::string block(4096, 'f');
                             // The flush after each block brings the full disk to light; without
                             // it a block could sit in the stream's buffer and count as written.
                             // The loop ends at the first short write or failed flush.
                             while (fwrite(block.data(), 1, block.size(), filler) == block.size() &&
                                    fflush(filler) == 0) {
                             }
                             fclose(filler);
                         }
                         return target;
                     },
                     [](const TargetOutcome& o) {
                         EXPECT_FALSE(o.reported) << "a full disk is no success";
                         EXPECT_EQ(ReadFileBytes(o.target), OLD_BYTES) << "the old file is whole";
                         // Searched before unmounting, because afterwards the path shows only the
                         // empty folder beneath the mount.
                         ExpectNoTemporaries(mounted);
                         // Has to happen before CheckEveryTarget removes the case folder, which
                         // cannot be done while something is mounted in it. The detaching form
                         // works even if a file there is still open.
                         umount2(mounted.c_str(), MNT_DETACH);
                         mounted.clear();
                     }});
    return table;
}

}  // namespace

const std::vector<FileTarget>& FileTargets() {
    // Built at the first call and kept, so the returned reference stays valid.
    static const std::vector<FileTarget> table = MakeTable();
    return table;
}

bool RunningAsRoot() {
    return geteuid() == 0;
}

int RunUnprivileged(const std::function<int()>& work) {
    // The child gets a copy of the stream buffers; output still waiting in them could otherwise
    // appear twice.
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        if (RunningAsRoot()) {
            // The order matters: once setuid has given up root, the process may no longer change
            // its groups.
            if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) {
                // 125 is reserved for a failed drop of rights, so `work` must not return it.
                _exit(125);
            }
        }
        // Leaves without the parent's exit handlers and without flushing streams, so `work` has to
        // close its own files. What it stores in memory never reaches the parent; only the exit
        // status does.
        _exit(work());
    }
    int status = 0;
    // A child killed by a signal has no exit status and gives -1, like a failed fork.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status) == 125 ? -1 : WEXITSTATUS(status);
}

void CheckEveryTarget(const FileWriter& writer, const std::string& root) {
    const std::string referenceFolder = Join(root, "reference");
    fs::create_directories(referenceFolder);
    std::string content;
    // Every later comparison uses this content, so a failure here ends the whole check.
    ASSERT_TRUE(writer.write(Join(referenceFolder, "reference" + writer.suffix), &content))
        << writer.name << " cannot write a plain file";
    fs::remove_all(referenceFolder);
    int number = 0;
    for (const FileTarget& target : FileTargets()) {
        SCOPED_TRACE(writer.name + ", " + target.name);
        if (target.needsRoot && !RunningAsRoot()) {
            continue;
        }
        const std::string folder = Join(root, "case" + std::to_string(++number));
        fs::create_directories(folder);
        // Handed over before `prepare`, so that a child without root rights can create files in
        // it.
        GiveToNobody(folder);
        const std::string path = target.prepare(folder, writer);
        if (path.empty()) {
            fs::remove_all(folder);
            continue;  // not possible on this machine
        }
        TargetOutcome outcome{folder, path, content, false, writer.makesFolders};
        if (target.unprivileged) {
            // The child's exit status carries the writer's answer: 0 for success, 1 for failure. A
            // negative status means no answer at all and stops the run instead of passing as a
            // refused write.
            int status =
                RunUnprivileged([&writer, &path] { return writer.write(path, nullptr) ? 0 : 1; });
            ASSERT_GE(status, 0) << "no unprivileged child";
            outcome.reported = status == 0;
        } else {
            outcome.reported = writer.write(path, nullptr);
        }
        // Comes before the folder is removed, as it reads the files and ends what `prepare`
        // started or mounted.
        target.check(outcome);
        ExpectNoTemporaries(folder);
        // With an error code the removal does not throw, so a folder that resists does not keep
        // the remaining cases from running.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
}

}  // namespace test
