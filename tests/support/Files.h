// Whole files in and out, for fixtures and their checks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumaris::test {

// The file's bytes; throws std::runtime_error when it cannot be read.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);
// Creates or replaces the file; throws std::runtime_error when it cannot be written.
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void WriteText(const std::filesystem::path& path, const std::string& text);

}  // namespace lumaris::test
