// A temporary folder for a test, a benchmark or the fuzzer.
#pragma once

#include <filesystem>

namespace lumaris::test {

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
public:
    // Under the system's temporary folder.
    TempDir();
    // Under base, which must exist.
    explicit TempDir(const std::filesystem::path& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

    // A folder in memory (/dev/shm) where the system has a writable one, else
    // the system's temporary folder: for tests that write many thousand files.
    static std::filesystem::path MemoryBase();

private:
    std::filesystem::path path_;  // the folder, absolute
};

}  // namespace lumaris::test
