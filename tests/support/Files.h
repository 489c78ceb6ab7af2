// Whole files in and out, for fixtures and their checks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace lumaris::test {

// The file's bytes; throws std::runtime_error when it cannot be read.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);
// Creates or replaces the file; throws std::runtime_error when it cannot be written.
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void WriteText(const std::filesystem::path& path, const std::string& text);

// The names in a folder, sorted.
std::vector<std::string> FolderNames(const std::filesystem::path& folder);
// Every entry of a folder by name: a file's bytes, "<folder>" for a folder.
std::map<std::string, std::vector<std::uint8_t>> FolderContent(const std::filesystem::path& folder);

}  // namespace lumaris::test
