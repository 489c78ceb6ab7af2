// Times ways of replacing a folder's files with new bytes, from memory, with
// nothing else around them: the files of a manifest ("size name" a line, as
// lumaris-write-floor --manifest prints it) are written into FOLDER first,
// then every way replaces all of them, RUNS rounds in turns (each round
// starting with another way), the folder's data on the disk before each
// round (with "nosync", the round before's data may still be in memory only).
// Prints each way's median, fastest and slowest round.
//   lumaris-replace-ways MANIFEST FOLDER [RUNS [nosync]]
// The ways:
//   rename    a new file written beside the old one, renamed over it
//   exchange  a new file written beside it, renameat2(RENAME_EXCHANGE) with
//             it, then the old one (now under the new file's name) unlinked
//   tmpfile   an unnamed file (O_TMPFILE) written, linked under a name beside
//             the old one, exchanged with it, the old one unlinked
//   truncate  the old file opened with O_TRUNC and written in place
//   overwrite the old file written over from its start, then cut to the new
//             size: its blocks kept, none freed (a reader sees it change)
//   unlink    the old file unlinked, then the new one renamed to its name
//             (a moment with no file of that name: for comparison only)
//   same      the old file read and compared with the new bytes, left alone
//             when they are equal (they are, here)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct FileToWrite {
    std::size_t Size;
    std::string Name;
};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "lumaris-replace-ways: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

void WriteAll(int fd, const std::uint8_t* bytes, std::size_t size, const std::string& name) {
    while (size > 0) {
        const ssize_t stored = ::write(fd, bytes, size);
        if (stored < 0 && errno == EINTR) continue;
        if (stored <= 0) Fail("write " + name);
        bytes += stored;
        size -= std::size_t(stored);
    }
}

// A new file beside the target, written and closed.
std::string WriteBeside(int dir, const std::string& name, const std::uint8_t* bytes, std::size_t size) {
    const std::string temporary = name + ".new";
    const int fd = ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) Fail("create " + temporary);
    WriteAll(fd, bytes, size, temporary);
    if (::close(fd) != 0) Fail("close " + temporary);
    return temporary;
}

void Exchange(int dir, const std::string& temporary, const std::string& name) {
    if (::renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_EXCHANGE) != 0) Fail("exchange " + name);
    if (::unlinkat(dir, temporary.c_str(), 0) != 0) Fail("unlink " + temporary);
}

using Way = void (*)(int dir, const FileToWrite& file, const std::uint8_t* bytes, std::vector<std::uint8_t>& scratch);

void ByRename(int dir, const FileToWrite& file, const std::uint8_t* bytes, std::vector<std::uint8_t>&) {
    const std::string temporary = WriteBeside(dir, file.Name, bytes, file.Size);
    if (::renameat(dir, temporary.c_str(), dir, file.Name.c_str()) != 0) Fail("rename " + file.Name);
}

void ByExchange(int dir, const FileToWrite& file, const std::uint8_t* bytes, std::vector<std::uint8_t>&) {
    Exchange(dir, WriteBeside(dir, file.Name, bytes, file.Size), file.Name);
}

void ByTmpfile(int dir, const FileToWrite& file, const std::uint8_t* bytes, std::vector<std::uint8_t>&) {
    const int fd = ::openat(dir, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    if (fd < 0) Fail("O_TMPFILE for " + file.Name);
    WriteAll(fd, bytes, file.Size, file.Name);
    const std::string temporary = file.Name + ".new";
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), dir, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) Fail("link " + temporary);
    if (::close(fd) != 0) Fail("close " + temporary);
    Exchange(dir, temporary, file.Name);
}

void ByTruncate(int dir, const FileToWrite& file, const std::uint8_t* bytes, std::vector<std::uint8_t>&) {
    const int fd = ::openat(dir, file.Name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) Fail("open " + file.Name);
    WriteAll(fd, bytes, file.Size, file.Name);
    if (::close(fd) != 0) Fail("close " + file.Name);
}

void ByOverwrite(int dir, const FileToWrite& file, const std::uint8_t* bytes, std::vector<std::uint8_t>&) {
    const int fd = ::openat(dir, file.Name.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) Fail("open " + file.Name);
    WriteAll(fd, bytes, file.Size, file.Name);
    if (::ftruncate(fd, off_t(file.Size)) != 0) Fail("truncate " + file.Name);
    if (::close(fd) != 0) Fail("close " + file.Name);
}

void ByUnlink(int dir, const FileToWrite& file, const std::uint8_t* bytes, std::vector<std::uint8_t>&) {
    const std::string temporary = WriteBeside(dir, file.Name, bytes, file.Size);
    if (::unlinkat(dir, file.Name.c_str(), 0) != 0) Fail("unlink " + file.Name);
    if (::renameat(dir, temporary.c_str(), dir, file.Name.c_str()) != 0) Fail("rename " + file.Name);
}

void BySame(int dir, const FileToWrite& file, const std::uint8_t* bytes, std::vector<std::uint8_t>& scratch) {
    const int fd = ::openat(dir, file.Name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("open " + file.Name);
    struct stat status {};
    if (::fstat(fd, &status) != 0) Fail("stat " + file.Name);
    bool same = std::size_t(status.st_size) == file.Size;
    std::size_t done = 0;
    while (same && done < file.Size) {
        const ssize_t got = ::read(fd, scratch.data(), std::min(scratch.size(), file.Size - done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) Fail("read " + file.Name);
        same = std::memcmp(scratch.data(), bytes + done, std::size_t(got)) == 0;
        done += std::size_t(got);
    }
    ::close(fd);
    if (!same) ByRename(dir, file, bytes, scratch);
}

struct NamedWay {
    const char* Name;
    Way Replace;
};

constexpr NamedWay Ways[] = {{"rename", ByRename},     {"exchange", ByExchange}, {"tmpfile", ByTmpfile},
                             {"truncate", ByTruncate}, {"overwrite", ByOverwrite}, {"unlink", ByUnlink},
                             {"same", BySame}};
constexpr int WayCount = int(sizeof Ways / sizeof Ways[0]);

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: %s MANIFEST FOLDER [RUNS [nosync]]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) Fail(std::string("cannot read ") + argv[1]);
    std::vector<FileToWrite> files;
    FileToWrite entry;
    std::size_t largest = 0;
    while (in >> entry.Size >> entry.Name) {
        largest = std::max(largest, entry.Size);
        files.push_back(entry);
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 10;
    const bool sync = argc < 5 || std::strcmp(argv[4], "nosync") != 0;
    ::mkdir(argv[2], 0777);
    const int dir = ::open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) Fail(std::string("open ") + argv[2]);
    const std::vector<std::uint8_t> bytes(largest, 0x5A);
    std::vector<std::uint8_t> scratch(std::size_t(1) << 20);

    // The full folder every way starts from.
    for (const FileToWrite& file : files) {
        const int fd = ::openat(dir, file.Name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) Fail("create " + file.Name);
        WriteAll(fd, bytes.data(), file.Size, file.Name);
        ::close(fd);
    }

    std::vector<double> times[WayCount];
    for (int round = 0; round < runs; ++round) {
        for (int k = 0; k < WayCount; ++k) {
            const int way = (k + round) % WayCount;
            // The data of the round before on the disk, as a folder left by an earlier run is.
            if (sync && ::syncfs(dir) != 0) Fail("syncfs");
            const auto start = std::chrono::steady_clock::now();
            for (const FileToWrite& file : files) Ways[way].Replace(dir, file, bytes.data(), scratch);
            times[way].push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::printf("%zu files, %d rounds%s; ms a round: median (fastest to slowest)\n", files.size(), runs,
                sync ? ", the folder on the disk before each" : ", no sync");
    for (int way = 0; way < WayCount; ++way) {
        const auto [low, high] = std::minmax_element(times[way].begin(), times[way].end());
        std::printf("%-9s %8.1f (%.1f to %.1f)\n", Ways[way].Name, Median(times[way]), *low, *high);
    }
    return 0;
}
