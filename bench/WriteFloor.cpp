// The floor of a conversion run: writing the files a finished run wrote (the
// same names, sizes and order) from memory, with the system calls of the
// engine's writer and nothing else. The end-to-end floor script times a run
// against it.
//
//   lumaris-write-floor --manifest EXPORT_DIR > MANIFEST
//       lists the frame files of a finished export in the order the run wrote
//       them (liste.txt's order), then liste.txt, one "size name" a line;
//   lumaris-write-floor MANIFEST TARGET_DIR
//       writes those files into TARGET_DIR (created when missing).
//
// It writes through the engine's writer (bench/floor_calls.sh shows with
// strace that a file costs the floor and the run the same calls).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FolderLock.h"
#include "OutputFile.h"

namespace {

struct FileToWrite {
    std::size_t Size;
    std::string Name;
};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "lumaris-write-floor: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

// The frame files named by liste.txt's "index:frame" lines, in that order, and
// liste.txt itself last, as the run writes them.
int PrintManifest(const std::filesystem::path& exportDir) {
    std::ifstream list(exportDir / "liste.txt", std::ios::binary);
    if (!list) Fail("cannot read " + (exportDir / "liste.txt").string());
    std::string line;
    std::vector<FileToWrite> files;
    while (std::getline(list, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("Center", 0) == 0) continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = line.substr(0, colon) + "_" + line.substr(colon + 1) + ".bmp";
        files.push_back({std::size_t(std::filesystem::file_size(exportDir / name)), name});
    }
    files.push_back({std::size_t(std::filesystem::file_size(exportDir / "liste.txt")), "liste.txt"});
    for (const FileToWrite& file : files) std::printf("%zu %s\n", file.Size, file.Name.c_str());
    return 0;
}

std::vector<FileToWrite> ReadManifest(const char* path) {
    std::ifstream in(path);
    if (!in) Fail(std::string("cannot read ") + path);
    std::vector<FileToWrite> files;
    FileToWrite file;
    while (in >> file.Size >> file.Name) files.push_back(file);
    return files;
}

int WriteFiles(const char* manifestPath, const std::filesystem::path& target) {
    const std::vector<FileToWrite> files = ReadManifest(manifestPath);
    std::size_t largest = 0;
    for (const FileToWrite& file : files) largest = std::max(largest, file.Size);
    // One buffer serves every file: its contents do not change what writing costs.
    std::vector<std::uint8_t> bytes(largest, 0x5A);

    // Once a run, as the run does: the folder made when it is missing, then
    // held for the run (which also clears it of unfinished files).
    std::error_code error;
    if (!std::filesystem::is_directory(target, error)) std::filesystem::create_directories(target, error);
    const lumaris::ExportFolderLock folderLock(target);

    // Each file through the engine's own writer, so the floor makes exactly
    // its calls: the old file's checks and comparison, a new file beside it,
    // one write, the exchange or rename.
    for (const FileToWrite& file : files) {
        lumaris::OutputFile out(target / file.Name);
        out.WriteWhole(bytes.data(), file.Size);
        out.Commit();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--manifest") == 0) return PrintManifest(argv[2]);
    if (argc == 3) {
        try {
            return WriteFiles(argv[1], argv[2]);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "lumaris-write-floor: %s\n", error.what());
            return 1;
        }
    }
    std::fprintf(stderr, "usage: %s --manifest EXPORT_DIR > MANIFEST\n       %s MANIFEST TARGET_DIR\n", argv[0],
                 argv[0]);
    return 2;
}
