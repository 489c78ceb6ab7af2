/*
 * Reads and writes whole files in one call and lists single folders for comparison. The text
 * functions go through the byte ones, so they share binary mode, with no line ending translated,
 * and the same exceptions.
 */
#include "Files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace lumaris::test {

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    // Stream buffer iterators skip no whitespace, and an empty file gives an empty vector.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // One check covers both steps, as a stream that failed to open fails the write too.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so without this the result could differ between
    // systems.
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::vector<std::uint8_t>> FolderContent(const std::filesystem::path& folder) {
    std::map<std::string, std::vector<std::uint8_t>> content;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // A subfolder is not descended into; the marker only records that it is there.
        content[name] = entry.is_directory() ? std::vector<std::uint8_t>{'<', 'f', 'o', 'l', 'd', 'e', 'r', '>'}
                                             : ReadBytes(entry.path());
    }
    return content;
}

}  // namespace lumaris::test
