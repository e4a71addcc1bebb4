#pragma once

// A file's bytes read or written whole, for tests that check files byte for
// byte:
//   const auto bytes = qeltest::ReadWholeFile(path);               // std::vector<uint8_t>
//   const auto text = qeltest::ReadWholeFile<std::string>(path);

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qeltest {

// Empty when the file cannot be read.
template <class Container = std::vector<uint8_t>>
Container ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Container(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's contents; the folders on its path are made as needed.
template <class Container>
void WriteWholeFile(const std::string& path, const Container& bytes) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace qeltest
