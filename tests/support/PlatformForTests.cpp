/*
 * Reads a file through the engine's reader into a scratch vector, then copies out only as many
 * bytes as that call reports.
 */
#include "PlatformForTests.h"

#include "UnfinishedFiles.h"

namespace lumaris::test {

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path, std::size_t spareCapacity,
                                        std::uint64_t maxSize) {
    std::vector<std::uint8_t> read;
    const std::size_t size = lumaris::ReadWholeFile(path, read, spareCapacity, maxSize);
    std::vector<std::uint8_t> bytes;
    // Reserved before the assign, so the spare room comes with the same allocation.
    bytes.reserve(size + spareCapacity);
    bytes.assign(read.begin(), read.begin() + std::ptrdiff_t(size));
    return bytes;
}

bool IsUnfinishedFileName(const std::string& name) {
    return ParseUnfinishedFileName(name).has_value();
}

}  // namespace lumaris::test
