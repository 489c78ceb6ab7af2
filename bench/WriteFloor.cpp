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
// POSIX only: it mirrors the POSIX writer call for call (bench/floor.sh
// compares the two programs' system calls with strace).
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// The permissions of a new file, 0666 less the umask, read once when first needed.
mode_t NewFileMode() {
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

// What the writer does for one file, call for call. When a file of the name
// is there: open it, see that it is a file that can be written and that
// nobody holds (a flock, an fcntl lock, a writer: the lease test), and keep it
// open. Then create a new hidden file beside it, write it in one call, close
// it, rename it over the name, and close the old file.
void WriteLikeTheWriter(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t size) {
    static const pid_t processId = ::getpid();
    static unsigned counter = 0;

    struct stat old {};
    const int oldFd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (oldFd >= 0) {
        if (::fstat(oldFd, &old) != 0) Fail(path.string());
        static const bool boundByPermissions = ::geteuid() != 0;
        if (boundByPermissions && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) Fail(path.string());
        if (::flock(oldFd, LOCK_EX | LOCK_NB) != 0) Fail(path.string());
        struct flock query {};
        query.l_type = F_WRLCK;
        query.l_whence = SEEK_SET;
        if (::fcntl(oldFd, F_OFD_GETLK, &query) != 0 || query.l_type != F_UNLCK) Fail(path.string());
        ::fcntl(oldFd, F_SETSIG, SIGURG);
        if (::fcntl(oldFd, F_SETLEASE, F_RDLCK) == 0) ::fcntl(oldFd, F_SETLEASE, F_UNLCK);
    } else if (errno != ENOENT) {
        Fail(path.string());
    }
    const std::filesystem::path temporary = path.parent_path() / ("." + path.filename().string() + "." +
                                                                 std::to_string(processId) + "-" +
                                                                 std::to_string(++counter) + ".tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) Fail(temporary.string());
    if (oldFd >= 0 && (old.st_mode & 07777) != NewFileMode()) ::fchmod(fd, old.st_mode & 07777);
    if (size > 0 && ::write(fd, bytes, size) != ssize_t(size)) Fail(temporary.string());
    if (::close(fd) != 0) Fail(temporary.string());
    if (::rename(temporary.c_str(), path.c_str()) != 0) Fail(path.string());
    if (oldFd >= 0) ::close(oldFd);
}

int WriteFiles(const char* manifestPath, const std::filesystem::path& target) {
    const std::vector<FileToWrite> files = ReadManifest(manifestPath);
    std::size_t largest = 0;
    for (const FileToWrite& file : files) largest = std::max(largest, file.Size);
    // One buffer serves every file: its contents do not change what writing costs.
    std::vector<std::uint8_t> bytes(largest, 0x5A);

    // Once a run, as the run does: the folder made when it is missing, held
    // with a flock for the run, and searched for unfinished files.
    std::error_code error;
    if (!std::filesystem::is_directory(target, error)) std::filesystem::create_directories(target, error);
    const int folder = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::flock(folder, LOCK_EX | LOCK_NB) != 0) Fail(target.string());
    for (std::filesystem::directory_iterator entry(target, error), end; !error && entry != end;
         entry.increment(error)) {
    }

    for (const FileToWrite& file : files) WriteLikeTheWriter(target / file.Name, bytes.data(), file.Size);
    ::close(folder);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--manifest") == 0) return PrintManifest(argv[2]);
    if (argc == 3) return WriteFiles(argv[1], argv[2]);
    std::fprintf(stderr, "usage: %s --manifest EXPORT_DIR > MANIFEST\n       %s MANIFEST TARGET_DIR\n", argv[0],
                 argv[0]);
    return 2;
}
