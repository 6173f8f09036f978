// The folder a directory handle. Every part of a name is opened by itself,
// relative to the folder before it, with NtCreateFile: the system's own
// openat, a handle as the root of the name. A reparse point (a symbolic
// link, a junction) is opened as itself there, and refused. Names are
// UTF-8 inside and wide at the calls.
#include <windows.h>
#include <winternl.h>

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <random>

#include "tools/explode-studio/WorkspaceFiles.h"
#include "tools/hostkit/FilesWin32.h"
#include "tools/hostkit/WideText.h"

// ntdll has it from Windows NT on; mingw-w64 declares it with the driver
// kit's headers only.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE routine,
                                               PVOID context, PIO_STATUS_BLOCK io,
                                               PVOID information, ULONG length,
                                               FILE_INFORMATION_CLASS kind, BOOLEAN single,
                                               PUNICODE_STRING name, BOOLEAN restart);

namespace studio {

namespace {

// The system's answers this layer tells apart (ntstatus.h, which does not
// go with windows.h).
const NTSTATUS NO_MORE_FILES = (NTSTATUS)0x80000006;
const NTSTATUS NAME_INVALID = (NTSTATUS)0xC0000033;
const NTSTATUS NAME_NOT_FOUND = (NTSTATUS)0xC0000034;
const NTSTATUS PATH_NOT_FOUND = (NTSTATUS)0xC000003A;
const NTSTATUS PATH_SYNTAX_BAD = (NTSTATUS)0xC000003B;
const NTSTATUS DELETE_PENDING = (NTSTATUS)0xC0000056;
const NTSTATUS FILE_IS_A_DIRECTORY = (NTSTATUS)0xC00000BA;
const NTSTATUS NOT_A_DIRECTORY = (NTSTATUS)0xC0000103;

// Others may read, write, rename or delete a file while it is open here,
// as on POSIX systems.
const ULONG SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A UNICODE_STRING counts its bytes in 16 bits.
const size_t MAX_NAME_CHARS = 32767;

// A handle this layer opened, closed when it goes.
class Owned {
public:
    Owned() = default;
    ~Owned() { Close(); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned& operator=(Owned&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    HANDLE Get() const { return handle_; }
    HANDLE* Out() { return &handle_; }
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Close() {
        if (IsOpen()) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

FileStatus Failed(NTSTATUS status) {
    errno = status == NOT_A_DIRECTORY ? ENOTDIR
                                      : hostkit::ErrnoOfSystemError(RtlNtStatusToDosError(status));
    return FileStatus::FAILED;
}

FileStatus StatusOfNt(NTSTATUS status) {
    if (status == NAME_NOT_FOUND || status == PATH_NOT_FOUND || status == DELETE_PENDING) {
        return FileStatus::MISSING;
    }
    if (status == NAME_INVALID || status == PATH_SYNTAX_BAD) {
        return FileStatus::OUTSIDE;
    }
    return status == FILE_IS_A_DIRECTORY ? FileStatus::NOT_REGULAR : Failed(status);
}

// One NtCreateFile of `wide` relative to `parent`, into `handle`.
NTSTATUS CreateRelative(HANDLE parent, std::wstring* wide, ACCESS_MASK access, ULONG disposition,
                        ULONG options, ULONG attributes, Owned* handle) {
    UNICODE_STRING text;
    text.Buffer = &(*wide)[0];
    text.Length = text.MaximumLength = (USHORT)(wide->size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, parent, nullptr);
    IO_STATUS_BLOCK io;
    // A new file is this layer's alone until it is renamed into place.
    const ULONG share = disposition == FILE_CREATE ? 0 : SHARE_ALL;
    Owned opened;
    const NTSTATUS status = NtCreateFile(opened.Out(), access | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                         &object, &io, nullptr, attributes, share, disposition,
                                         options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (status < 0) {
        // Whatever the call left there is no handle.
        *opened.Out() = INVALID_HANDLE_VALUE;
    } else {
        *handle = std::move(opened);
    }
    return status;
}

bool SameFile(HANDLE a, HANDLE b) {
    const hostkit::FileStatus one = hostkit::StatusOfHandle(a);
    const hostkit::FileStatus other = hostkit::StatusOfHandle(b);
    return one.exists && other.exists && one.device == other.device && one.index == other.index;
}

// The part `name` relative to the folder `parent` (empty: the folder
// itself, opened anew), opened or made as `disposition` says, with
// `access` and `options`. A reparse point is opened as itself first: a
// name surrogate (a symbolic link, a junction) leads elsewhere and is
// refused; any other (a file kept in the cloud, deduplicated, compressed
// by the system) is the file itself, opened again for its filter to serve.
FileStatus OpenPart(HANDLE parent, const std::string& name, ACCESS_MASK access, ULONG disposition,
                    ULONG options, ULONG attributes, Owned* opened) {
    std::wstring wide = hostkit::Widen(name);
    if (wide.size() > MAX_NAME_CHARS) {
        errno = ENAMETOOLONG;
        return FileStatus::FAILED;
    }
    Owned handle;
    NTSTATUS status = CreateRelative(parent, &wide, access, disposition,
                                     options | FILE_OPEN_REPARSE_POINT, attributes, &handle);
    if (status < 0) {
        return StatusOfNt(status);
    }
    FILE_ATTRIBUTE_TAG_INFORMATION tag;
    IO_STATUS_BLOCK io;
    status =
        NtQueryInformationFile(handle.Get(), &io, &tag, sizeof tag, FileAttributeTagInformation);
    if (status < 0) {
        return StatusOfNt(status);
    }
    if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        if (IsReparseTagNameSurrogate(tag.ReparseTag)) {
            return FileStatus::OUTSIDE;
        }
        Owned served;
        status = CreateRelative(parent, &wide, access, FILE_OPEN, options, 0, &served);
        if (status < 0) {
            return StatusOfNt(status);
        }
        // Another file since the first open: the name was swapped for a link.
        if (!SameFile(handle.Get(), served.Get())) {
            return FileStatus::OUTSIDE;
        }
        handle = std::move(served);
    }
    *opened = std::move(handle);
    return FileStatus::OK;
}

// The folder holding `parts`' last, opened part by part from `root`: into
// `held`, and `*folder` the handle to use (`root` itself for one part).
FileStatus OpenFolders(HANDLE root, const std::vector<std::string>& parts, Owned* held,
                       HANDLE* folder) {
    *folder = root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        Owned next;
        const FileStatus status = OpenPart(*folder, parts[i], FILE_TRAVERSE | FILE_LIST_DIRECTORY,
                                           FILE_OPEN, FILE_DIRECTORY_FILE, 0, &next);
        if (status != FileStatus::OK) {
            // A file on the way, like a link, leaves no folder to be beneath.
            return status == FileStatus::FAILED && errno == ENOTDIR ? FileStatus::OUTSIDE : status;
        }
        *held = std::move(next);
        *folder = held->Get();
    }
    return FileStatus::OK;
}

// `relative` beneath `root`, opened with `access` and `options`.
FileStatus OpenBeneath(const Folder& root, const std::string& relative, ACCESS_MASK access,
                       ULONG options, Owned* opened) {
    std::vector<std::string> parts;
    if (!SplitName(relative, &parts)) {
        return FileStatus::OUTSIDE;
    }
    Owned held;
    HANDLE folder;
    const FileStatus status = OpenFolders((HANDLE)root.Native(), parts, &held, &folder);
    return status != FileStatus::OK
               ? status
               : OpenPart(folder, parts.back(), access, FILE_OPEN, options, 0, opened);
}

FileStatus StatusOfLastError() {
    errno = hostkit::ErrnoOfSystemError(GetLastError());
    return FileStatus::FAILED;
}

bool WriteAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD wanted = (DWORD)std::min<size_t>(bytes.size() - done, 1 << 20);
        DWORD wrote = 0;
        if (!WriteFile(file, bytes.data() + done, wanted, &wrote, nullptr) || wrote == 0) {
            return false;
        }
        done += wrote;
    }
    return true;
}

// Renames the open `file` to `name` in `folder`, over what is there.
NTSTATUS RenameInto(HANDLE file, HANDLE folder, const std::string& name) {
    const std::wstring wide = hostkit::Widen(name);
    std::vector<char> buffer(sizeof(FILE_RENAME_INFORMATION) + wide.size() * sizeof(wchar_t));
    FILE_RENAME_INFORMATION* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = folder;
    rename->FileNameLength = (ULONG)(wide.size() * sizeof(wchar_t));
    memcpy(rename->FileName, wide.data(), rename->FileNameLength);
    IO_STATUS_BLOCK io;
    return NtSetInformationFile(file, &io, rename, (ULONG)buffer.size(), FileRenameInformation);
}

void DeleteOpen(HANDLE file) {
    FILE_DISPOSITION_INFORMATION disposition = {TRUE};
    IO_STATUS_BLOCK io;
    NtSetInformationFile(file, &io, &disposition, sizeof disposition, FileDispositionInformation);
}

// Whether the file `old` may be replaced, and the attributes its
// replacement keeps.
FileStatus Replaceable(HANDLE old, DWORD* attributes) {
    const DWORD KEPT = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(old, &info)) {
        return StatusOfLastError();
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        GetFileType(old) != FILE_TYPE_DISK) {
        return FileStatus::NOT_REGULAR;
    }
    if (info.nNumberOfLinks > 1) {
        return FileStatus::LINKED;
    }
    // Read-only is the owner's word that the file is not to be written.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        errno = EACCES;
        return FileStatus::FAILED;
    }
    if ((info.dwFileAttributes & KEPT) != 0) {
        *attributes = info.dwFileAttributes & KEPT;
    }
    return FileStatus::OK;
}

}  // namespace

Folder Folder::Open(const std::string& path) {
    // Without FILE_SHARE_DELETE: while it is open the folder is not renamed
    // or removed, so that its path keeps naming it.
    HANDLE handle = CreateFileW(hostkit::Widen(path).c_str(),
                                FILE_TRAVERSE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        StatusOfLastError();
        return Folder();
    }
    if (!hostkit::StatusOfHandle(handle).folder) {
        CloseHandle(handle);
        errno = ENOTDIR;
        return Folder();
    }
    return Folder((intptr_t)handle);
}

void Folder::Close() {
    if (native_ != NONE) {
        CloseHandle((HANDLE)native_);
        native_ = NONE;
    }
}

bool NameAllowed(const std::string& part) {
    if (part.empty()) {
        return false;
    }
    for (const char c : part) {
        if ((unsigned char)c < 32 || strchr("<>:\"/\\|?*", c) != nullptr) {
            return false;
        }
    }
    if (part.back() == '.' || part.back() == ' ') {
        return false;
    }
    // A device's name is the device with any extension, and spaces before it.
    std::string stem = part.substr(0, part.find('.'));
    stem.erase(stem.find_last_not_of(' ') + 1);
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; });
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"}) {
        if (stem == device) {
            return false;
        }
    }
    // COM0-9 and LPT0-9, and with the superscript digits 1-3 (U+00B9, U+00B2, U+00B3).
    const std::string port = stem.substr(0, 3);
    const std::string number = stem.size() > 3 ? stem.substr(3) : "";
    const bool digit = number.size() == 1 && number[0] >= '0' && number[0] <= '9';
    const bool superscript = number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
    return !((port == "COM" || port == "LPT") && (digit || superscript));
}

FileStatus StatusBeneath(const Folder& root, const std::string& relative) {
    Owned opened;
    return OpenBeneath(root, relative, 0, 0, &opened);
}

bool ListBeneath(const Folder& root, const std::string& relative,
                 std::vector<FolderEntry>* entries) {
    // A handle of its own, even for the root: a listing's place is kept in it.
    Owned folder;
    const FileStatus opened =
        relative.empty()
            ? OpenPart((HANDLE)root.Native(), "", FILE_LIST_DIRECTORY, FILE_OPEN,
                       FILE_DIRECTORY_FILE, 0, &folder)
            : OpenBeneath(root, relative, FILE_LIST_DIRECTORY, FILE_DIRECTORY_FILE, &folder);
    if (opened != FileStatus::OK) {
        return false;
    }
    // Whole entries of FILE_FULL_DIR_INFORMATION, which the system aligns to 8 bytes.
    std::vector<uint64_t> buffer(8192);
    for (bool first = true;; first = false) {
        IO_STATUS_BLOCK io;
        const NTSTATUS status = NtQueryDirectoryFile(
            folder.Get(), nullptr, nullptr, nullptr, &io, buffer.data(),
            (ULONG)(buffer.size() * sizeof(buffer[0])), FileFullDirectoryInformation, FALSE,
            nullptr, first ? TRUE : FALSE);
        if (status == NO_MORE_FILES) {
            return true;
        }
        if (status < 0) {
            return !first;
        }
        const char* at = reinterpret_cast<const char*>(buffer.data());
        for (;;) {
            const FILE_FULL_DIR_INFORMATION* entry =
                reinterpret_cast<const FILE_FULL_DIR_INFORMATION*>(at);
            FolderEntry seen;
            seen.name = hostkit::Narrow(
                std::wstring(entry->FileName, entry->FileNameLength / sizeof(wchar_t)));
            const ULONG attributes = entry->FileAttributes;
            // A reparse point's entry holds its tag where the size of its
            // extended attributes would be.
            const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                              IsReparseTagNameSurrogate(entry->EaSize);
            seen.folder = !link && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            seen.regular =
                !link && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
            // A name the system's paths cannot take would be listed only to be refused.
            if (seen.name != "." && seen.name != ".." && NameAllowed(seen.name)) {
                entries->push_back(seen);
            }
            if (entry->NextEntryOffset == 0) {
                break;
            }
            at += entry->NextEntryOffset;
        }
    }
}

FileStatus ReadBeneath(const Folder& root, const std::string& relative, size_t cap,
                       std::string* bytes, hostkit::FileStatus* info) {
    bytes->clear();
    Owned file;
    FileStatus status = OpenBeneath(root, relative, FILE_READ_DATA,
                                    FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY, &file);
    if (status != FileStatus::OK) {
        return status;
    }
    const hostkit::FileStatus seen = hostkit::StatusOfHandle(file.Get());
    if (!seen.exists) {
        status = FileStatus::FAILED;
    } else if (!seen.regular) {
        status = FileStatus::NOT_REGULAR;
    } else if (seen.size > cap) {
        status = FileStatus::TOO_LARGE;
    }
    // One byte past the cap tells a file that grew since it was looked at.
    char buffer[65536];
    while (status == FileStatus::OK) {
        const DWORD wanted = (DWORD)std::min(sizeof buffer, cap + 1 - bytes->size());
        DWORD got = 0;
        if (!ReadFile(file.Get(), buffer, wanted, &got, nullptr)) {
            status = StatusOfLastError();
        } else if (got == 0) {
            break;
        } else {
            bytes->append(buffer, got);
            status = bytes->size() > cap ? FileStatus::TOO_LARGE : status;
        }
    }
    if (status != FileStatus::OK) {
        bytes->clear();
    } else if (info != nullptr) {
        *info = seen;
    }
    return status;
}

FileStatus ReplaceBeneath(const Folder& root, const std::string& relative,
                          const std::string& bytes) {
    std::vector<std::string> parts;
    if (!SplitName(relative, &parts)) {
        return FileStatus::OUTSIDE;
    }
    Owned held;
    HANDLE folder;
    FileStatus status = OpenFolders((HANDLE)root.Native(), parts, &held, &folder);
    if (status != FileStatus::OK) {
        return status;
    }
    const std::string& name = parts.back();
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    {
        Owned old;
        status = OpenPart(folder, name, 0, FILE_OPEN, 0, 0, &old);
        if (status == FileStatus::MISSING) {
            status = FileStatus::OK;
        } else if (status == FileStatus::OK) {
            status = Replaceable(old.Get(), &attributes);
        }
        // Closed before the rename, which a file held open would stop.
    }
    // A short unique name beside the target, made exclusively.
    Owned temporary;
    std::random_device random;
    for (int attempt = 0; status == FileStatus::OK && !temporary.IsOpen() && attempt < 16;
         ++attempt) {
        const std::string made =
            "." + name.substr(0, 32) + "." + std::to_string(random() % 1000000) + ".tmp";
        // All of write access, which FlushFileBuffers asks for; DELETE to rename it.
        status = OpenPart(folder, made, FILE_GENERIC_WRITE | DELETE, FILE_CREATE,
                          FILE_NON_DIRECTORY_FILE, attributes, &temporary);
        if (status == FileStatus::FAILED && errno == EEXIST) {
            status = FileStatus::OK;
        }
    }
    if (status == FileStatus::OK && !temporary.IsOpen()) {
        errno = EEXIST;
        status = FileStatus::FAILED;
    }
    if (status == FileStatus::OK) {
        if (!WriteAll(temporary.Get(), bytes) || !FlushFileBuffers(temporary.Get())) {
            status = StatusOfLastError();
        } else {
            const NTSTATUS renamed = RenameInto(temporary.Get(), folder, name);
            status = renamed < 0 ? Failed(renamed) : FileStatus::OK;
        }
        if (status != FileStatus::OK) {
            const int saved = errno;
            DeleteOpen(temporary.Get());
            errno = saved;
        }
    }
    return status;
}

}  // namespace studio
