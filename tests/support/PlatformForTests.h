// The platform layer as the tests use it beyond what the engine needs: a file
// read alone into a vector of its own, and whether a name is a writer's new file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "InputFile.h"

namespace lumaris::test {

// The engine's reading into a vector it is given, beside the one below.
using lumaris::ReadWholeFile;

// Reads a whole file as ReadWholeFile does, into a vector that holds the
// file's bytes with room for spareCapacity more and no room kept for later files.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path, std::size_t spareCapacity = 0,
                                        std::uint64_t maxSize = MaxInputFileSize);

// Whether the name is exactly the name of a new file that an OutputFile made
// (ParseUnfinishedFileName).
bool IsUnfinishedFileName(const std::string& name);

}  // namespace lumaris::test
