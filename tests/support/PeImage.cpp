// A reader of the few PE structures the tests need: headers, section table,
// export directory, import and delay-import descriptors. Every read is
// bounds-checked, so a damaged file gives an error, not a crash.
#include "tests/support/PeImage.h"

#include <stdint.h>
#include <stdio.h>

#include <set>

namespace test {

namespace {

// Loads a PE file into memory and lists the names it exports and the libraries it imports. PeFile
// reads the bytes and parses the headers in its constructor, and the two walks below then query it
// by file offset. The tables refer to each other by relative virtual address, so an address goes
// through Offset and the section table before it is read. ReadPeTables looks at Error before it
// starts either walk.
const uint32_t NOWHERE = 0xFFFFFFFFu;

// Fixed positions in the PE format's data directory array, passed to Directory as indexes.
enum : size_t {
    DIRECTORY_EXPORT = 0,
    DIRECTORY_IMPORT = 1,
    DIRECTORY_DELAY_IMPORT = 13,
};

class PeFile {
public:
    explicit PeFile(const std::string& path) {
        FILE* in = fopen(path.c_str(), "rb");
        if (in == nullptr) {
            error_ = "cannot open " + path;
            return;
        }
        char buffer[65536];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) {
            bytes_.append(buffer, got);
        }
        fclose(in);
        ReadHeaders();
    }

    const std::string& Error() const { return error_; }

    uint32_t U16(uint32_t offset) const {
        // A read outside the file gives 0, which the callers take as absent; the descriptor walk
        // relies on this to stop.
        if (!Fits(offset, 2)) {
            return 0;
        }
        // Values are stored low byte first: the bytes 4D 5A read as 0x5A4D.
        return Byte(offset) | Byte(offset + 1) << 8;
    }

    uint32_t U32(uint32_t offset) const {
        if (!Fits(offset, 4)) {
            return 0;
        }
        return Byte(offset) | Byte(offset + 1) << 8 | Byte(offset + 2) << 16 |
               (uint32_t)Byte(offset + 3) << 24;
    }

    // File offset of a relative virtual address, or NOWHERE.
    uint32_t Offset(uint32_t rva) const {
        for (const Section& section : sections_) {
            uint32_t extent =
                section.virtualSize > section.rawSize ? section.virtualSize : section.rawSize;
            // The first test keeps the unsigned subtraction from wrapping for an address below the
            // section.
            if (rva >= section.address && rva - section.address < extent) {
                // With a section at address 0x1000 and raw offset 0x400, address 0x1010 maps to
                // 0x410.
                uint32_t offset = section.rawOffset + (rva - section.address);
                return offset < bytes_.size() ? offset : NOWHERE;
            }
        }
        return NOWHERE;
    }

    // The zero-terminated text at a relative virtual address.
    std::string Text(uint32_t rva) const {
        uint32_t offset = Offset(rva);
        if (offset == NOWHERE) {
            return std::string();
        }
        size_t end = bytes_.find('\0', offset);
        // Without a terminator the text runs to the end of the file.
        return bytes_.substr(offset, end == std::string::npos ? std::string::npos : end - offset);
    }

    // Relative virtual address of a data directory; 0 when it is absent.
    uint32_t Directory(size_t index) const {
        // A file may hold fewer directories than the format defines; with a count of 10, index 13
        // is absent.
        if (index >= directoryCount_) {
            return 0;
        }
        // Each entry is 8 bytes, the address first and then a size, which is not read.
        return U32(directories_ + 8 * (uint32_t)index);
    }

private:
    struct Section {
        uint32_t virtualSize;
        uint32_t address;
        uint32_t rawSize;
        uint32_t rawOffset;
    };

    bool Fits(uint32_t offset, uint32_t size) const {
        // Comparing against the remaining bytes avoids adding offset and size, a sum that could
        // wrap for a huge offset.
        return offset <= bytes_.size() && bytes_.size() - offset >= size;
    }

    // The cast keeps bytes from 0x80 up from being sign-extended. Callers must check Fits first.
    uint32_t Byte(uint32_t offset) const { return (unsigned char)bytes_[offset]; }

    void ReadHeaders() {
        if (U16(0) != 0x5A4D) {  // "MZ"
            error_ = "no DOS header";
            return;
        }
        uint32_t pe = U32(0x3C);
        // The 24 bytes are the signature and the file header, so the reads at pe + 6 and pe + 20
        // stay inside the file.
        if (!Fits(pe, 24) || bytes_.compare(pe, 4, std::string("PE\0\0", 4)) != 0) {
            error_ = "no PE signature";
            return;
        }
        uint32_t sectionCount = U16(pe + 6);
        uint32_t optionalSize = U16(pe + 20);
        uint32_t optional = pe + 24;
        uint32_t magic = U16(optional);
        if (magic == 0x10B) {  // PE32
            directoryCount_ = U32(optional + 92);
            directories_ = optional + 96;
        } else if (magic == 0x20B) {  // PE32+
            directoryCount_ = U32(optional + 108);
            directories_ = optional + 112;
        } else {
            error_ = "unknown optional header";
            return;
        }
        // The section table follows the optional header, whose size is taken from the file because
        // it varies.
        uint32_t table = optional + optionalSize;
        if (!Fits(directories_, 8 * directoryCount_) || !Fits(table, 40 * sectionCount)) {
            error_ = "headers cut short";
            return;
        }
        for (uint32_t i = 0; i < sectionCount; ++i) {
            uint32_t header = table + 40 * i;
            // The values must stay in the order of Section's members, which they fill by position.
            sections_.push_back(
                {U32(header + 8), U32(header + 12), U32(header + 16), U32(header + 20)});
        }
    }

    std::string bytes_;
    std::string error_;
    uint32_t directories_ = 0;
    size_t directoryCount_ = 0;
    std::vector<Section> sections_;
};

std::vector<std::string> ExportNames(const PeFile& file) {
    std::vector<std::string> names;
    uint32_t directory = file.Offset(file.Directory(DIRECTORY_EXPORT));
    if (directory == NOWHERE) {
        return names;
    }
    uint32_t ordinalBase = file.U32(directory + 16);
    uint32_t functionCount = file.U32(directory + 20);
    uint32_t nameCount = file.U32(directory + 24);
    uint32_t functions = file.Offset(file.U32(directory + 28));
    uint32_t nameTable = file.Offset(file.U32(directory + 32));
    uint32_t ordinals = file.Offset(file.U32(directory + 36));
    // Holds indexes into the function table, without the ordinal base added.
    std::set<uint32_t> named;
    for (uint32_t i = 0; i < nameCount && nameTable != NOWHERE && ordinals != NOWHERE; ++i) {
        names.push_back(file.Text(file.U32(nameTable + 4 * i)));
        // The ordinal table runs parallel to the name table, with two-byte entries against
        // four-byte ones.
        named.insert(file.U16(ordinals + 2 * i));
    }
    for (uint32_t i = 0; i < functionCount && functions != NOWHERE; ++i) {
        // A zero address is a gap in the ordinals and is skipped. With base 5, an unnamed function
        // at index 2 is listed as "#7".
        if (named.count(i) == 0 && file.U32(functions + 4 * i) != 0) {
            names.push_back("#" + std::to_string(ordinalBase + i));
        }
    }
    return names;
}

// Descriptors of `size` bytes, the library name's address at `nameField`,
// up to the all-zero one.
void AddDescriptorNames(const PeFile& file, size_t directoryIndex, uint32_t size,
                        uint32_t nameField, std::vector<std::string>& names) {
    uint32_t descriptor = file.Offset(file.Directory(directoryIndex));
    if (descriptor == NOWHERE) {
        return;
    }
    for (;; descriptor += size) {
        uint32_t name = file.U32(descriptor + nameField);
        // Only the name field decides the end. Past the end of the file it reads as 0, so a list
        // without its closing entry stops too.
        if (name == 0) {
            return;
        }
        names.push_back(file.Text(name));
    }
}

}  // namespace

PeTables ReadPeTables(const std::string& path) {
    PeTables tables;
    PeFile file(path);
    tables.error = file.Error();
    if (!tables.error.empty()) {
        return tables;
    }
    tables.valid = true;
    tables.exports = ExportNames(file);
    // Both calls append to the same list, ordinary imports first, so a library present in both
    // directories appears twice.
    AddDescriptorNames(file, DIRECTORY_IMPORT, 20, 12, tables.imports);
    AddDescriptorNames(file, DIRECTORY_DELAY_IMPORT, 32, 4, tables.imports);
    return tables;
}

}  // namespace test
