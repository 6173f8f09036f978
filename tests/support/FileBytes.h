// Whole files read and written as bytes, for tests that compare what the
// library wrote with what they expect, line ends included.
#ifndef TEST_FILE_BYTES_H
#define TEST_FILE_BYTES_H

#include <fstream>
#include <iterator>
#include <string>

namespace test {

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

}  // namespace test

#endif
