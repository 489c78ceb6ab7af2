/*
 * Creates a randomly named folder under a base and removes it with its contents on destruction.
 * MemoryBase uses the same class to find out whether a memory-backed base can be written to.
 */
#include "TempDir.h"

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace lumaris::test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& base) {
    // A random name, tried again in the unlikely case that it is taken.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            base / ("lumaris-test-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::error_code error;
        // False both for a name already taken and for an error, so an unusable base is given up
        // after 100 tries.
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be created in " + base.string());
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Errors are dropped, since a destructor must not throw.
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::MemoryBase() {
    std::error_code error;
    const std::filesystem::path shm = "/dev/shm";
    if (std::filesystem::is_directory(shm, error)) {
        // Writable when a folder can be made there.
        try {
            // The probe's folder is removed again on return.
            TempDir probe(shm);
            return shm;
        } catch (const std::runtime_error&) {
        }
    }
    return std::filesystem::temp_directory_path();
}

}  // namespace lumaris::test
