// lumaris-convert under faults, as a separate process: a folder where a file
// goes, locks and holders, a file-size limit, SIGINT and SIGTERM during a long
// write, a named pipe or a device picked as the GIF, and two runs into one
// folder. Each case checks the exit, the message, and that every file of the
// export folder holds its old bytes or the whole new file, with nothing else
// left beside them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <grp.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FolderLock.h"
#include "GifWriter.h"
#include "PlatformForTests.h"
#include "RunProgram.h"
#include "SystemText.h"
#include "TestSupport.h"
#include "UnfinishedFiles.h"

namespace lumaris::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Folder = std::map<std::string, Bytes>;

const std::filesystem::path Convert = LUMARIS_CONVERT;

// The user and group that own nothing, for runs as another user.
constexpr uid_t Nobody = 65534;

// In the converter's process: it runs as nobody, who owns nothing here.
void BecomeNobody() {
    if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) ::_exit(125);
}

// Why runs as nobody cannot be tried here, or "" when they can: this test is
// root's, and nobody may run the converter's copy (ProgramForNobody: a
// system's temporary folder out of nobody's reach).
std::string WhyNotAsNobody() {
    if (::geteuid() != 0) return "needs root, to run as another user";
    const std::filesystem::path& program = ProgramForNobody(Convert);
    const pid_t child = ::fork();
    if (child == 0) {
        BecomeNobody();
        ::_exit(::access(program.c_str(), X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "nobody cannot run " + program.string();
    return "";
}

// Every file is its old bytes or the whole new file, no old file is gone, and
// nothing else is there.
void ExpectOldOrNew(const std::filesystem::path& folder, const Folder& old, const Folder& fresh) {
    const Folder now = FolderContent(folder);
    for (const auto& [name, bytes] : now) {
        const auto wasOld = old.find(name);
        const auto isNew = fresh.find(name);
        const bool matchesOld = wasOld != old.end() && wasOld->second == bytes;
        const bool matchesNew = isNew != fresh.end() && isNew->second == bytes;
        EXPECT_TRUE(matchesOld || matchesNew) << name << " (" << bytes.size() << " bytes) is neither old nor new";
    }
    for (const auto& [name, bytes] : old) EXPECT_TRUE(now.count(name) == 1) << name << " is gone";
}

// Starts lumaris-convert; inChild runs in its process before it starts, after
// the signals this test sends are given back their default action. An alarm
// ends a child that hangs.
StartedProgram Start(const std::vector<std::string>& args, const std::function<void()>& inChild = {},
                     const std::filesystem::path& program = Convert) {
    RunOptions options;
    options.InChild = [inChild] {
        for (int signal : {SIGINT, SIGTERM, SIGXFSZ, SIGALRM}) ::signal(signal, SIG_DFL);
        ::alarm(60);
        if (inChild) inChild();
    };
    return StartedProgram(program, args, options);
}

// Starts lumaris-convert as nobody, or as this test's user.
StartedProgram StartAs(bool asNobody, const std::vector<std::string>& args) {
    return asNobody ? Start(args, BecomeNobody, ProgramForNobody(Convert)) : Start(args);
}

// Waits until a file is being written into the folder: one of the program's
// hidden new files is there.
bool WaitForAWrite(const std::filesystem::path& folder) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            if (name[0] == '.' && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// Eight frames of 2048 x 2048 red pixels: five 16 MB frame files, each long
// enough to be interrupted while it is written.
Bytes LargeGif() {
    constexpr int Side = 2048;
    const std::vector<std::uint8_t> indices(std::size_t(Side) * Side, 0);
    const std::vector<std::uint8_t> codes = LzwEncode(indices, 2);
    GifWriter gif;
    gif.Header().Screen(Side, Side, {Rgb{255, 0, 0}, Rgb{170, 170, 170}});
    for (int frame = 0; frame < 8; ++frame) gif.Image(0, 0, Side, Side).Data(2, codes);
    gif.Trailer();
    return gif.Bytes();
}

// Sixteen small frames: ten frame files of a few pixels.
Bytes SmallGif() {
    std::vector<FramePixels> frames;
    for (int i = 0; i < 16; ++i) {
        FramePixels frame = Filled(5, 3, Rgb{170, 170, 170});
        frame.Pixels[std::size_t(1 + i % 3)] = Rgb{200, std::uint8_t(i), 9};
        frames.push_back(frame);
    }
    return SimpleAnimation(frames);
}

// A frame too large to convert (3256 x 45365) whose file ends inside its
// local colour table.
Bytes CutInsideALargeFramesTable() {
    GifWriter gif;
    gif.Header().Screen(3256, 45365).Image(0, 0, 3256, 45365, std::vector<Rgb>(256, Rgb{1, 2, 3}));
    Bytes bytes = gif.Bytes();
    bytes.resize(bytes.size() - 700);
    return bytes;
}

// In the converter's process: no more than 256 MB of address space, far less
// than a 1 GiB file would take to read. Not under the address sanitizer, whose
// shadow memory needs more than that.
void LimitMemory() {
#ifndef LUMARIS_ADDRESS_SANITIZER
    const rlimit limit{rlim_t(256) << 20, rlim_t(256) << 20};
    ::setrlimit(RLIMIT_AS, &limit);
#endif
}

enum class Input { Small, Large, NamedPipe, ZeroDevice, RandomDevice, HugeNonGif, CutTable };

struct FaultCase {
    const char* Name;
    Input Gif;
    // Changes the export folder once it holds the old files; what it returns
    // undoes the change after the run.
    std::function<std::function<void()>(const std::filesystem::path& out)> Prepare;
    std::function<void()> InChild;  // in the converter's process, before it starts
    int Interrupt = 0;              // a signal sent once a frame file is being written
    int ExitCode = 1;               // -1: ends by the signal
    // The message, where {out} stands for the export folder and {gif} for the file picked.
    std::string Message;
};

std::string Expand(std::string text, const std::string& out, const std::string& gif) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{out}", out}, {"{gif}", gif}}) {
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

class Fault : public ::testing::TestWithParam<FaultCase> {
protected:
    TempDir dir;
};

TEST_P(Fault, EndsCleanlyAndEveryFileIsOldOrWhole) {
    const FaultCase& fault = GetParam();
    const std::filesystem::path picked = [&]() -> std::filesystem::path {
        switch (fault.Gif) {
            case Input::Small: WriteBytes(dir / "walk.gif", SmallGif()); return dir / "walk.gif";
            case Input::Large: WriteBytes(dir / "walk.gif", LargeGif()); return dir / "walk.gif";
            case Input::NamedPipe: ::mkfifo((dir / "walk.gif").c_str(), 0644); return dir / "walk.gif";
            case Input::ZeroDevice: return "/dev/zero";
            case Input::RandomDevice: return "/dev/urandom";
            case Input::HugeNonGif: {
                // 1 GiB of zeros, sparse: it takes no disk.
                { std::ofstream(dir / "walk.gif"); }
                std::filesystem::resize_file(dir / "walk.gif", std::uintmax_t(1) << 30);
                return dir / "walk.gif";
            }
            case Input::CutTable: WriteBytes(dir / "walk.gif", CutInsideALargeFramesTable()); return dir / "walk.gif";
        }
        return {};
    }();
    const std::filesystem::path out = dir / "out";
    const std::vector<std::string> args = {"--export-dir", out.string(), "walk=" + picked.string()};

    // What an undisturbed run writes, and an older version of each of those files.
    Folder fresh;
    if (fault.Gif == Input::Small || fault.Gif == Input::Large) {
        const std::filesystem::path reference = dir / "reference";
        ASSERT_EQ(Start({"--export-dir", reference.string(), "walk=" + picked.string()}).Wait().ExitCode, 0);
        fresh = FolderContent(reference);
        std::filesystem::remove_all(reference);
    } else {
        fresh["liste.txt"] = {};
        fresh["0_0.bmp"] = {};
    }
    std::filesystem::create_directory(out);
    for (const auto& [name, bytes] : fresh) WriteText(out / name, "old " + name);
    std::function<void()> undo = fault.Prepare ? fault.Prepare(out) : [] {};
    const Folder old = FolderContent(out);

    StartedProgram running = Start(args, fault.InChild);
    if (fault.Interrupt != 0) {
        EXPECT_TRUE(WaitForAWrite(out)) << "no frame file was written";
        ::kill(running.Pid(), fault.Interrupt);
    }
    const RunOutcome ended = running.Wait();
    undo();

    if (fault.ExitCode < 0) {
        EXPECT_EQ(ended.Signal, fault.Interrupt) << ended.Err;
    } else {
        EXPECT_EQ(ended.ExitCode, fault.ExitCode) << ended.Err;
        EXPECT_EQ(ended.Signal, 0);
    }
    EXPECT_EQ(ended.Err, Expand(fault.Message, out.string(), picked.string()));
    ExpectOldOrNew(out, old, fresh);
    if (fault.ExitCode != 0) {
        EXPECT_EQ(FolderContent(out).at("liste.txt"), old.at("liste.txt"));
    }
}

const std::string SlotLine = "lumaris-convert: slot 1 (Walk): {gif}\n";
// An input refused before the run: the file as given and why, exit 2.
const std::string InputLine = "lumaris-convert: {gif}: ";
const std::string UsageEnd = "\nTry 'lumaris-convert --help'.\n";

const FaultCase FaultCases[] = {
    {"FolderWhereAFrameFileGoes", Input::Small,
     [](const std::filesystem::path& out) {
         std::filesystem::remove(out / "1_0.bmp");
         std::filesystem::create_directory(out / "1_0.bmp");
         return [] {};
     },
     {}, 0, 1, SlotLine + "Cannot create file \"{out}/1_0.bmp\". Is a directory.\n"},
    {"FolderWhereTheListGoes", Input::Small,
     [](const std::filesystem::path& out) {
         std::filesystem::remove(out / "liste.txt");
         std::filesystem::create_directory(out / "liste.txt");
         WriteText(out / "liste.txt" / "inside", "kept");
         return [] {};
     },
     {}, 0, 1, "Cannot create file \"{out}/liste.txt\". Is a directory.\n"},
    {"FrameFileUnderFlock", Input::Small,
     [](const std::filesystem::path& out) { return HoldOpen(out / "2_1.bmp", O_RDWR, LOCK_EX); }, {}, 0, 1,
     SlotLine + "Cannot create file \"{out}/2_1.bmp\". Resource temporarily unavailable.\n"},
    {"FrameFileUnderLockf", Input::Small,
     [](const std::filesystem::path& out) { return HoldWithLockfInAChild(out / "3_0.bmp"); }, {}, 0, 1,
     SlotLine + "Cannot create file \"{out}/3_0.bmp\". Resource temporarily unavailable.\n"},
    {"FrameFileUnderAReadLock", Input::Small,
     [](const std::filesystem::path& out) { return HoldWithReadLockInAChild(out / "1_1.bmp"); }, {}, 0, 1,
     SlotLine + "Cannot create file \"{out}/1_1.bmp\". Resource temporarily unavailable.\n"},
    {"FrameFileOpenForAppending", Input::Small,
     [](const std::filesystem::path& out) { return HoldOpen(out / "0_1.bmp", O_WRONLY | O_APPEND, 0); }, {}, 0, 1,
     SlotLine + "Cannot create file \"{out}/0_1.bmp\". Resource temporarily unavailable.\n"},
    {"ListUnderLockf", Input::Small,
     [](const std::filesystem::path& out) { return HoldWithLockfInAChild(out / "liste.txt"); }, {}, 0, 1,
     "Cannot create file \"{out}/liste.txt\". Resource temporarily unavailable.\n"},
    {"FileSizeLimit", Input::Large, {},
     [] {
         const rlimit limit{1 << 20, 1 << 20};
         ::setrlimit(RLIMIT_FSIZE, &limit);
     },
     0, 1, "lumaris-convert: slot 1 (Walk): {gif}: writing \"{out}/0_0.bmp\": File too large\nStream write error.\n"},
    {"ListOverTheFileSizeLimit", Input::Small, {},
     [] {
         const rlimit limit{200, 200};  // every frame file fits, the list does not
         ::setrlimit(RLIMIT_FSIZE, &limit);
     },
     0, 1, "lumaris-convert: writing \"{out}/liste.txt\": File too large\nStream write error.\n"},
    {"SigtermDuringAWrite", Input::Large, {}, {}, SIGTERM, -1, ""},
    {"SigintDuringAWrite", Input::Large, {}, {}, SIGINT, -1, ""},
    // Every other signal that ends the program and can be caught leaves nothing either.
    {"SighupDuringAWrite", Input::Large, {}, {}, SIGHUP, -1, ""},
    {"SigquitDuringAWrite", Input::Large, {}, {}, SIGQUIT, -1, ""},
    {"Sigusr1DuringAWrite", Input::Large, {}, {}, SIGUSR1, -1, ""},
    {"Sigusr2DuringAWrite", Input::Large, {}, {}, SIGUSR2, -1, ""},
    {"SigalrmDuringAWrite", Input::Large, {}, {}, SIGALRM, -1, ""},
    {"SigxcpuDuringAWrite", Input::Large, {}, {}, SIGXCPU, -1, ""},
    {"SigvtalrmDuringAWrite", Input::Large, {}, {}, SIGVTALRM, -1, ""},
    {"SigprofDuringAWrite", Input::Large, {}, {}, SIGPROF, -1, ""},
    {"SigioDuringAWrite", Input::Large, {}, {}, SIGIO, -1, ""},
    {"SigpwrDuringAWrite", Input::Large, {}, {}, SIGPWR, -1, ""},
    {"SigabrtDuringAWrite", Input::Large, {}, {}, SIGABRT, -1, ""},
    {"RealTimeSignalDuringAWrite", Input::Large, {}, {}, SIGRTMIN + 1, -1, ""},
    {"GifStillBeingWritten", Input::Small,
     [](const std::filesystem::path& out) { return HoldOpen(out.parent_path() / "walk.gif", O_WRONLY, 0); }, {}, 0,
     2, InputLine + "Another program is writing it" + UsageEnd},
    {"TempLikeFilesOfTheUser", Input::Small,
     [](const std::filesystem::path& out) {
         for (const char* name : {".liste.txt.2024-01.tmp", ".0_0.bmp.4242-1.tmp", ".0_0.bmp.tmp"}) {
             WriteText(out / name, "the user's");
         }
         return [] {};
     },
     // The old list the test writes is no frame list.
     {}, 0, 0, "lumaris-convert: out/liste.txt could not be read (line 1 is not \"<index>:<frame>\"), so it now lists "
               "this run's slots alone\n"},
    // Refused by its first bytes, before the rest is read or memory taken for it.
    {"HugeFileThatIsNoGif", Input::HugeNonGif, {}, LimitMemory, 0, 1, SlotLine + "Invalid GIF signature.\n"},
    {"CutInsideALargeFramesLocalTable", Input::CutTable, {}, {}, 0, 1, SlotLine + "Premature end of data.\n"},
    {"NamedPipePicked", Input::NamedPipe, {}, {}, 0, 2, InputLine + "It is a named pipe, not a regular file" + UsageEnd},
    {"EndlessDevicePicked", Input::ZeroDevice, {}, {}, 0, 2, InputLine + "It is a device, not a regular file" + UsageEnd},
    {"RandomDevicePicked", Input::RandomDevice, {}, {}, 0, 2, InputLine + "It is a device, not a regular file" + UsageEnd},
};

INSTANTIATE_TEST_SUITE_P(Cli, Fault, ::testing::ValuesIn(FaultCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A memory file system of a given size mounted for the test's length, where
// the system lets the test mount one (root, outside most containers).
class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& at, const std::string& size) : at_(at) {
        std::filesystem::create_directory(at_);
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }

private:
    std::filesystem::path at_;
    bool mounted_ = false;
};

// The disk fills while the second frame file is written: the run ends with the
// write error, the first file new and whole, every other one old and whole.
TEST(FullDisk, EndsWithTheWriteErrorAndEveryFileOldOrWhole) {
    TempDir dir;
    WriteBytes(dir / "walk.gif", LargeGif());
    const std::string gif = "walk=" + (dir / "walk.gif").string();
    ASSERT_EQ(Start({"--export-dir", (dir / "reference").string(), gif}).Wait().ExitCode, 0);
    const Folder fresh = FolderContent(dir / "reference");

    SmallDisk disk(dir / "disk", "24m");  // room for one 16 MB frame file, not two
    if (!disk.Mounted()) GTEST_SKIP() << "no file system can be mounted here: " << SystemErrorText(errno);
    const std::filesystem::path out = dir / "disk" / "out";
    std::filesystem::create_directory(out);
    for (const auto& [name, bytes] : fresh) WriteText(out / name, "old " + name);
    const Folder old = FolderContent(out);

    const RunOutcome ended = Start({"--export-dir", out.string(), gif}).Wait();
    EXPECT_EQ(ended.ExitCode, 1);
    EXPECT_EQ(ended.Err, "lumaris-convert: slot 1 (Walk): " + (dir / "walk.gif").string() + ": writing \"" +
                             (out / "1_0.bmp").string() + "\": No space left on device\nStream write error.\n");
    ExpectOldOrNew(out, old, fresh);
    EXPECT_EQ(FolderContent(out).at("0_0.bmp"), fresh.at("0_0.bmp"));
    EXPECT_EQ(FolderContent(out).at("liste.txt"), old.at("liste.txt"));
}

// A run killed while it writes (SIGKILL cannot be caught) leaves its new file
// behind, the old files whole; the next run into the folder removes it.
TEST(Killed, TheNextRunRemovesTheUnfinishedFile) {
    TempDir dir;
    WriteBytes(dir / "walk.gif", LargeGif());
    const std::vector<std::string> args = {"--export-dir", (dir / "out").string(), "walk=" + (dir / "walk.gif").string()};
    StartedProgram killed = Start(args);
    ASSERT_TRUE(WaitForAWrite(dir / "out"));
    ::kill(killed.Pid(), SIGKILL);
    EXPECT_EQ(killed.Wait().Signal, SIGKILL);
    std::size_t unfinished = 0;
    for (const auto& [name, bytes] : FolderContent(dir / "out")) unfinished += IsUnfinishedFileName(name) ? 1 : 0;
    EXPECT_EQ(unfinished, 1u);

    const RunOutcome next = Start({"--export-dir", (dir / "out").string(), "2=" + (dir / "walk.gif").string()}).Wait();
    EXPECT_EQ(next.ExitCode, 0) << next.Err;
    for (const auto& [name, bytes] : FolderContent(dir / "out")) EXPECT_FALSE(IsUnfinishedFileName(name)) << name;
}

// A link where a frame file goes: the link is replaced by the new file, and
// what it points to is never opened, locked or changed.
// The first child process of parent (its id as this test sees it), -1 when
// it has none.
pid_t ChildOf(pid_t parent) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (name) state ppid ...": the name may hold blanks, not a ")".
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        char state = 0;
        pid_t ppid = 0;
        if (fields >> state >> ppid && ppid == parent) return pid_t(std::stol(entry.path().filename().string()));
    }
    return -1;
}

// The process's state as /proc shows it ('R', 'S', 'T' stopped, 'Z' a
// zombie...); 0 once it is gone.
char StateOf(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    const std::size_t end = line.rfind(')');
    return end == std::string::npos || end + 2 >= line.size() ? 0 : line[end + 2];
}

// Waits until the process has ended, its files closed: gone, or a zombie.
void WaitUntilEnded(pid_t process) {
    for (int tries = 0; tries < 3000 && StateOf(process) != 0 && StateOf(process) != 'Z'; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Waits until the process, sent SIGSTOP, has stopped.
void WaitUntilStopped(pid_t process) {
    for (int tries = 0; tries < 3000 && StateOf(process) != 'T'; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A run inside a PID namespace of its own (a container's), killed: its
// leftover names a process id of that namespace, which the next run, outside
// it, would take for one of its own (pid 1 is always running). It is judged
// as another machine's and removed, the folder's lock file being held.
TEST(Killed, InAPidNamespaceTheNextRunOutsideRemovesTheUnfinishedFile) {
    const std::filesystem::path unshare = "/usr/bin/unshare";
    if (::geteuid() != 0 || !std::filesystem::exists(unshare)) GTEST_SKIP() << "needs root and unshare";
    TempDir dir;
    WriteBytes(dir / "walk.gif", LargeGif());
    const std::vector<std::string> args = {"--export-dir", (dir / "out").string(), "walk=" + (dir / "walk.gif").string()};
    std::vector<std::string> inNamespace = {"--pid", "--fork", "--kill-child=SIGKILL", Convert.string()};
    inNamespace.insert(inNamespace.end(), args.begin(), args.end());
    StartedProgram killed = Start(inNamespace, {}, unshare);
    if (!WaitForAWrite(dir / "out")) {
        const RunOutcome why = killed.Wait();
        GTEST_SKIP() << "no PID namespace could be made: " << why.Err;
    }
    // The run, pid 1 of its namespace, is stopped while it writes a frame
    // file (let go on to the next where it was stopped between two), then
    // killed, and unshare, its parent, after it.
    const pid_t run = ChildOf(killed.Pid());
    ASSERT_GT(run, 0);
    std::vector<std::string> unfinished;
    for (;;) {
        ::kill(run, SIGSTOP);
        WaitUntilStopped(run);
        unfinished.clear();
        for (const auto& [name, bytes] : FolderContent(dir / "out")) {
            if (IsUnfinishedFileName(name)) unfinished.push_back(name);
        }
        if (!unfinished.empty()) break;
        ::kill(run, SIGCONT);
        ASSERT_TRUE(WaitForAWrite(dir / "out")) << "the run ended before it was stopped inside a write";
    }
    ::kill(run, SIGKILL);
    ::kill(killed.Pid(), SIGKILL);
    killed.Wait();
    WaitUntilEnded(run);
    ASSERT_EQ(unfinished.size(), 1u);
    EXPECT_EQ(ParseUnfinishedFileName(unfinished[0])->Process, 1u) << unfinished[0];

    const RunOutcome next = Start({"--export-dir", (dir / "out").string(), "2=" + (dir / "walk.gif").string()}).Wait();
    EXPECT_EQ(next.ExitCode, 0) << next.Err;
    for (const auto& [name, bytes] : FolderContent(dir / "out")) EXPECT_FALSE(IsUnfinishedFileName(name)) << name;
}

struct LinkTargetCase {
    const char* Name;
    // Makes the link's target; what it returns undoes any hold on it.
    std::function<std::function<void()>(const std::filesystem::path& target)> Make;
    bool IsFile;  // the target's bytes are compared afterwards
    const char* SystemTarget = nullptr;  // the target, when not one the test makes beside the folder
};

class LinkWhereAFrameGoes : public ::testing::TestWithParam<LinkTargetCase> {};

TEST_P(LinkWhereAFrameGoes, IsReplacedAndItsTargetLeftAlone) {
    TempDir dir;
    WriteBytes(dir / "walk.gif", SmallGif());
    const std::string gif = "walk=" + (dir / "walk.gif").string();
    ASSERT_EQ(Start({"--export-dir", (dir / "reference").string(), gif}).Wait().ExitCode, 0);
    const Folder fresh = FolderContent(dir / "reference");
    const std::filesystem::path out = dir / "out";
    std::filesystem::create_directory(out);
    const std::filesystem::path target =
        GetParam().SystemTarget != nullptr ? std::filesystem::path(GetParam().SystemTarget) : dir / "target";
    std::function<void()> release = GetParam().Make(target);
    std::filesystem::create_symlink(target, out / "0_0.bmp");

    const RunOutcome run = Start({"--export-dir", out.string(), gif}).Wait();
    release();
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_FALSE(std::filesystem::is_symlink(out / "0_0.bmp"));
    EXPECT_EQ(FolderContent(out), fresh);
    if (GetParam().IsFile) {
        EXPECT_EQ(ReadText(target), "the target's");
    }
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(target)));
}

const LinkTargetCase LinkTargets[] = {
    {"NamedPipe",
     [](const std::filesystem::path& target) {
         ::mkfifo(target.c_str(), 0644);
         return [] {};
     },
     false},
    {"DeviceNull", [](const std::filesystem::path&) { return [] {}; }, false, "/dev/null"},
    {"Folder",
     [](const std::filesystem::path& target) {
         std::filesystem::create_directory(target);
         return [] {};
     },
     false},
    {"FileUnderFlock",
     [](const std::filesystem::path& target) {
         WriteText(target, "the target's");
         return HoldOpen(target, O_RDWR, LOCK_EX);
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(Cli, LinkWhereAFrameGoes, ::testing::ValuesIn(LinkTargets),
                         [](const auto& info) { return std::string(info.param.Name); });

// A run as root (sudo) into a user's folder leaves the user's files theirs,
// with their permissions; the user's next run replaces every file, also those
// root's run made and those the user cannot even read.
// A run by a user of two groups over files of the other group: each file
// it replaces keeps that group and its permissions, as a file emptied in
// place would, though the new file is first made with the user's own group.
TEST(TwoGroupsRun, ReplacedFilesKeepTheirGroup) {
    if (const std::string why = WhyNotAsNobody(); !why.empty()) GTEST_SKIP() << why;
    constexpr gid_t Users = 100;
    TempDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    WriteBytes(dir / "walk.gif", SmallGif());
    const std::string gif = "walk=" + (dir / "walk.gif").string();
    const std::filesystem::path out = dir / "out";
    std::filesystem::create_directory(out);
    ASSERT_EQ(::chown(out.c_str(), Nobody, Nobody), 0);
    for (const char* name : {"0_0.bmp", "liste.txt"}) {
        WriteText(out / name, "the group's");
        ASSERT_EQ(::chown((out / name).c_str(), Nobody, Users), 0);
        ASSERT_EQ(::chmod((out / name).c_str(), 0660), 0);
    }
    const auto inTwoGroups = [] {
        const gid_t groups[] = {Nobody, Users};
        if (::setgroups(2, groups) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) ::_exit(125);
    };
    const RunOutcome run = Start({"--export-dir", out.string(), gif}, inTwoGroups, ProgramForNobody(Convert)).Wait();
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    for (const char* name : {"0_0.bmp", "liste.txt"}) {
        struct stat info {};
        ASSERT_EQ(::stat((out / name).c_str(), &info), 0) << name;
        EXPECT_NE(ReadText(out / name), "the group's") << name;
        EXPECT_EQ(info.st_gid, Users) << name;
        EXPECT_EQ(info.st_mode & 07777, 0660u) << name;
    }
}

// An attribute the run cannot give the new file (a file capability, which
// only root may set) is not dropped: the run says so, and the file stays.
TEST(TwoGroupsRun, AnAttributeThatCannotBeKeptFailsTheFile) {
    if (const std::string why = WhyNotAsNobody(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    WriteBytes(dir / "walk.gif", SmallGif());
    const std::filesystem::path out = dir / "out";
    std::filesystem::create_directory(out);
    ASSERT_EQ(::chown(out.c_str(), Nobody, Nobody), 0);
    WriteText(out / "0_0.bmp", "nobody's, with a capability");
    ASSERT_EQ(::chown((out / "0_0.bmp").c_str(), Nobody, Nobody), 0);
    // struct vfs_cap_data, version 2: CAP_NET_BIND_SERVICE permitted.
    const std::uint32_t capability[5] = {0x02000000, 1u << 10, 0, 0, 0};
    if (::setxattr((out / "0_0.bmp").c_str(), "security.capability", capability, sizeof capability, 0) != 0) {
        GTEST_SKIP() << "no file capabilities here: " << std::strerror(errno);
    }
    const RunOutcome run = StartAs(true, {"--export-dir", out.string(), "walk=" + (dir / "walk.gif").string()}).Wait();
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Err, ::testing::HasSubstr("Cannot create file \"" + (out / "0_0.bmp").string() +
                                              "\". Operation not permitted"));
    EXPECT_EQ(ReadText(out / "0_0.bmp"), "nobody's, with a capability");
    EXPECT_FALSE(std::filesystem::exists(out / "liste.txt"));
}

TEST(RootRun, KeepsTheOwnersFilesAndTheOwnersNextRunReplacesThemAll) {
    if (const std::string why = WhyNotAsNobody(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    WriteBytes(dir / "walk.gif", SmallGif());
    const std::string gif = "walk=" + (dir / "walk.gif").string();
    const std::filesystem::path out = dir / "out";
    ASSERT_EQ(Start({"--export-dir", (dir / "reference").string(), gif}).Wait().ExitCode, 0);
    const Folder fresh = FolderContent(dir / "reference");
    std::filesystem::create_directory(out);
    ASSERT_EQ(::chown(out.c_str(), Nobody, Nobody), 0);
    const std::map<std::string, mode_t> owners = {{"0_0.bmp", 0640}, {"2_1.bmp", 0604}, {"liste.txt", 0600}};
    for (const auto& [name, mode] : owners) {
        WriteText(out / name, "the owner's");
        ASSERT_EQ(::chown((out / name).c_str(), Nobody, Nobody), 0);
        ASSERT_EQ(::chmod((out / name).c_str(), mode), 0);
    }

    const RunOutcome asRoot = Start({"--export-dir", out.string(), gif}).Wait();
    EXPECT_EQ(asRoot.ExitCode, 0) << asRoot.Err;
    EXPECT_EQ(FolderContent(out), fresh);
    for (const auto& [name, mode] : owners) {
        struct stat info {};
        ASSERT_EQ(::stat((out / name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_uid, Nobody) << name;
        EXPECT_EQ(info.st_gid, Nobody) << name;
        EXPECT_EQ(info.st_mode & 07777, mode) << name;
    }
    // root's own, which nobody cannot open.
    ::chmod((out / "1_0.bmp").c_str(), 0600);

    const RunOutcome asOwner = StartAs(true, {"--export-dir", out.string(), gif}).Wait();
    EXPECT_EQ(asOwner.ExitCode, 0) << asOwner.Err;
    EXPECT_EQ(FolderContent(out), fresh);
    for (const auto& [name, bytes] : FolderContent(out)) {
        struct stat info {};
        ASSERT_EQ(::stat((out / name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_uid, Nobody) << name;
    }
}

// Eight frames of 3000 x 3000 pixels, each of two colours: far more memory a
// frame than the limit below leaves.
Bytes LargeFrameGif() {
    constexpr int Side = 3000;
    std::vector<std::uint8_t> indices(std::size_t(Side) * Side, 0);
    indices[0] = 1;
    const std::vector<std::uint8_t> codes = LzwEncode(indices, 2);
    GifWriter gif;
    gif.Header().Screen(Side, Side, {Rgb{255, 0, 0}, Rgb{170, 170, 170}});
    for (int frame = 0; frame < 8; ++frame) gif.Image(0, 0, Side, Side).Data(2, codes);
    gif.Trailer();
    return gif.Bytes();
}

// Memory that runs out says so and what for, after the slot and its file.
TEST(OutOfMemory, AFrameThatDoesNotFitIsNamedBySize) {
#ifdef LUMARIS_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    TempDir dir;
    WriteBytes(dir / "walk.gif", LargeFrameGif());
    const std::filesystem::path out = dir / "out";
    const auto limit = [] {
        // The program and its libraries fit, a frame of 36 MB does not.
        const rlimit memory{rlim_t(32) << 20, rlim_t(32) << 20};
        ::setrlimit(RLIMIT_AS, &memory);
    };
    const RunOutcome run = Start({"--export-dir", out.string(), "walk=" + (dir / "walk.gif").string()}, limit).Wait();
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, "lumaris-convert: slot 1 (Walk): " + (dir / "walk.gif").string() +
                           "\nNot enough memory for a frame of 3000 x 3000 pixels.\n");
    EXPECT_EQ(FolderNames(out), std::vector<std::string>{});
#endif
}

// An export folder that cannot be made is the folder's error, before any
// slot starts: its name and the system's reason, with no slot's line.
struct FolderNotMadeCase {
    const char* Name;
    // Makes what stands in the way; returns the export folder to give.
    std::function<std::filesystem::path(const std::filesystem::path& dir)> Make;
    bool AsNobody;
    int FolderCode;  // errno of the folder's creation
};

class FolderNotMade : public ::testing::TestWithParam<FolderNotMadeCase> {};

TEST_P(FolderNotMade, IsTheFoldersErrorAlone) {
    const FolderNotMadeCase& kind = GetParam();
    if (const std::string why = kind.AsNobody ? WhyNotAsNobody() : ""; !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    WriteBytes(dir / "walk.gif", SmallGif());
    const std::filesystem::path out = kind.Make(dir.Path());
    const RunOutcome run =
        StartAs(kind.AsNobody, {"--export-dir", out.string(), "walk=" + (dir / "walk.gif").string()}).Wait();
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, "Cannot create folder \"" + out.string() + "\". " + SystemErrorText(kind.FolderCode) + ".\n");
    EXPECT_FALSE(std::filesystem::is_directory(out));
}

INSTANTIATE_TEST_SUITE_P(
    Cli, FolderNotMade,
    ::testing::Values(
        // A parent folder of root's, where nobody may not write.
        FolderNotMadeCase{"ParentOfAnotherUser",
                          [](const std::filesystem::path& dir) {
                              std::filesystem::create_directory(dir / "roots");
                              ::chmod((dir / "roots").c_str(), 0755);
                              return dir / "roots" / "Export";
                          },
                          true, EACCES},
        FolderNotMadeCase{"FileWhereAParentGoes",
                          [](const std::filesystem::path& dir) {
                              WriteText(dir / "file", "a file");
                              return dir / "file" / "Export";
                          },
                          false, ENOTDIR},
        FolderNotMadeCase{"FileWhereTheFolderGoes",
                          [](const std::filesystem::path& dir) {
                              WriteText(dir / "Export", "a file");
                              return dir / "Export";
                          },
                          false, ENOTDIR}),
    [](const auto& info) { return std::string(info.param.Name); });

// A name with a line break keeps the context line and the message one line
// each: the break is written as \n.
TEST(ContextLine, EscapesALineBreakInAName) {
    TempDir dir;
    const std::filesystem::path gif = dir / "walk\nsecond line.gif";
    WriteBytes(gif, SmallGif());
    const std::filesystem::path out = dir / "out\nnext";
    std::filesystem::create_directories(out / "0_0.bmp");  // a folder where the first frame goes
    const RunOutcome run = Start({"--export-dir", out.string(), "walk=" + gif.string()}).Wait();
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, "lumaris-convert: slot 1 (Walk): " + (dir / "walk\\nsecond line.gif").string() +
                           "\nCannot create file \"" + (dir / "out\\nnext" / "0_0.bmp").string() + "\". Is a directory.\n");
}

// A relative path given after the working folder was deleted is reported;
// absolute paths still work from there.
TEST(WorkingFolder, DeletedBeforeTheRun) {
    TempDir dir;
    WriteBytes(dir / "walk.gif", SmallGif());
    const std::filesystem::path gone = dir / "gone";
    const auto leaveAndDelete = [gone] {
        std::filesystem::create_directory(gone);
        if (::chdir(gone.c_str()) != 0 || ::rmdir(gone.c_str()) != 0) ::_exit(126);
    };
    const RunOutcome relative =
        Start({"--export-dir", "out", "walk=" + (dir / "walk.gif").string()}, leaveAndDelete).Wait();
    EXPECT_EQ(relative.ExitCode, 1);
    EXPECT_EQ(relative.Err,
              "lumaris-convert: cannot find \"out\": the working folder cannot be read (No such file or directory).\n");
    const RunOutcome absolute =
        Start({"--export-dir", (dir / "out").string(), "walk=" + (dir / "walk.gif").string()}, leaveAndDelete).Wait();
    EXPECT_EQ(absolute.ExitCode, 0) << absolute.Err;
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "liste.txt"));
}

// How the export folder is given to the two runs below.
struct FolderKind {
    const char* Name;
    mode_t Mode;          // the folder's permissions
    bool RunsAsItsOwner;  // both runs as nobody, who owns the folder (else as this test's user)
};

class TwoRuns : public ::testing::TestWithParam<FolderKind> {};

// Two runs into one folder: the second fails at once, before it writes
// anything, and the first goes on to write every file whole; also in a folder
// the runs may write but not read, where the folder itself cannot be opened.
TEST_P(TwoRuns, TheSecondIntoTheSameFolderFailsAtOnce) {
    const FolderKind& kind = GetParam();
    if (const std::string why = kind.RunsAsItsOwner ? WhyNotAsNobody() : ""; !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    WriteBytes(dir / "walk.gif", LargeGif());
    WriteBytes(dir / "idle.gif", SmallGif());
    const std::filesystem::path out = dir / "out";
    const std::filesystem::path reference = dir / "reference";
    ASSERT_EQ(Start({"--export-dir", reference.string(), "walk=" + (dir / "walk.gif").string()}).Wait().ExitCode, 0);
    const Folder fresh = FolderContent(reference);
    std::filesystem::create_directory(out);
    if (kind.RunsAsItsOwner) {
        ASSERT_EQ(::chown(out.c_str(), Nobody, Nobody), 0);
    }
    ::chmod(out.c_str(), kind.Mode);
    StartedProgram first =
        StartAs(kind.RunsAsItsOwner, {"--export-dir", out.string(), "walk=" + (dir / "walk.gif").string()});
    ASSERT_TRUE(WaitForAWrite(out));
    // The first run is held still in the middle of its write while the second
    // one tries, however slowly the second starts.
    ::kill(first.Pid(), SIGSTOP);
    const RunOutcome second =
        StartAs(kind.RunsAsItsOwner, {"--export-dir", out.string(), "2=" + (dir / "idle.gif").string()}).Wait();
    ::kill(first.Pid(), SIGCONT);
    const RunOutcome firstEnded = first.Wait();

    EXPECT_EQ(second.ExitCode, 1);
    EXPECT_EQ(second.Err,
              "Cannot convert into folder \"" + out.string() + "\". Another conversion is writing into it.\n");
    EXPECT_EQ(firstEnded.ExitCode, 0) << firstEnded.Err;
    EXPECT_EQ(FolderContent(out), fresh);
}

INSTANTIATE_TEST_SUITE_P(Cli, TwoRuns,
                         ::testing::Values(FolderKind{"ReadableFolder", 0755, false},
                                           FolderKind{"WriteOnlyFolderOfItsOwner", 0333, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A run refused by what holds the folder, or because nothing can hold it:
// it stops before it writes anything, with the folder's name.
struct FolderLockCase {
    const char* Name;
    // Holds the folder (or changes it) until the returned function is called.
    std::function<std::function<void()>(const std::filesystem::path& out)> Hold;
    bool AsNobody;
    std::string Reason;
};

class FolderLock : public ::testing::TestWithParam<FolderLockCase> {};

TEST_P(FolderLock, RefusesTheRunBeforeItWrites) {
    const FolderLockCase& lock = GetParam();
    if (const std::string why = lock.AsNobody ? WhyNotAsNobody() : ""; !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    WriteBytes(dir / "walk.gif", SmallGif());
    const std::filesystem::path out = dir / "out";
    std::filesystem::create_directory(out);
    WriteText(out / "liste.txt", "old list");
    std::function<void()> release = lock.Hold(out);
    const Folder old = FolderContent(out);
    const RunOutcome run =
        StartAs(lock.AsNobody, {"--export-dir", out.string(), "walk=" + (dir / "walk.gif").string()}).Wait();
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, "Cannot convert into folder \"" + out.string() + "\". " + lock.Reason + ".\n");
    EXPECT_EQ(FolderContent(out), old);
    release();
}

const FolderLockCase FolderLockCases[] = {
    // A run on another machine, or a Windows program, holds the lock file alone.
    {"LockFileHeldByAnotherProcess",
     [](const std::filesystem::path& out) {
         WriteText(out / FolderLockFileName, "");
         return HoldWithLockfInAChild(out / FolderLockFileName);
     },
     false, "Another conversion is writing into it"},
    // A run that could not make the lock file holds the folder alone.
    {"FolderFlockedByAnotherProcess",
     [](const std::filesystem::path& out) { return HoldOpen(out, O_RDONLY | O_DIRECTORY, LOCK_EX); }, false,
     "Another conversion is writing into it"},
    // Neither the lock file can be made nor the folder opened.
    {"NoLockCanBeHad",
     [](const std::filesystem::path& out) {
         ::chmod(out.c_str(), 0111);
         return [out] { ::chmod(out.c_str(), 0755); };
     },
     true, SystemErrorText(EACCES)},
};

INSTANTIATE_TEST_SUITE_P(Cli, FolderLock, ::testing::ValuesIn(FolderLockCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The lock file removed during a run (a user, a clean-up of hidden files):
// the run takes its lock again on a new one, so that runs of the other
// system still meet it, and completes; where another run has locked a new
// lock file there meanwhile, the run stops before it puts another file in
// place.
struct LockFileRemovedCase {
    const char* Name;
    bool TakenByAnother;
    int ExitCode;
    std::string Message;  // {out}: the export folder
};

class LockFileRemoved : public ::testing::TestWithParam<LockFileRemovedCase> {};

TEST_P(LockFileRemoved, DuringTheRun) {
    TempDir dir;
    WriteBytes(dir / "walk.gif", LargeGif());
    const std::string gif = "walk=" + (dir / "walk.gif").string();
    ASSERT_EQ(Start({"--quiet", "--export-dir", (dir / "reference").string(), gif}).Wait().ExitCode, 0);
    const Folder fresh = FolderContent(dir / "reference");
    const std::filesystem::path out = dir / "out";
    const std::filesystem::path lockFile = out / FolderLockFileName;
    StartedProgram running = Start({"--quiet", "--export-dir", out.string(), gif});
    ASSERT_TRUE(WaitForAWrite(out)) << "no frame file was written";
    ASSERT_TRUE(std::filesystem::remove(lockFile));
    std::function<void()> release = [] {};
    if (GetParam().TakenByAnother) {
        WriteText(lockFile, "");
        release = HoldWithLockfInAChild(lockFile);
    }
    const RunOutcome ended = running.Wait();
    release();
    EXPECT_EQ(ended.ExitCode, GetParam().ExitCode) << ended.Err;
    EXPECT_EQ(ended.Err, Expand(GetParam().Message, out.string(), (dir / "walk.gif").string()));
    Folder now = FolderContent(out);
    if (GetParam().TakenByAnother) {
        EXPECT_EQ(now.count("liste.txt"), 0u);
        now.erase(FolderLockFileName);
        for (const auto& [name, bytes] : now) EXPECT_EQ(bytes, fresh.at(name)) << name;
    } else {
        EXPECT_EQ(now, fresh);  // the lock file taken again is gone with the run
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, LockFileRemoved,
    ::testing::Values(LockFileRemovedCase{"AndNoOtherRun", false, 0, ""},
                      LockFileRemovedCase{"AndAnotherRunLockedANewOne", true, 1,
                                          SlotLine + "Cannot convert into folder \"{out}\". Another conversion "
                                                     "is writing into it.\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The export folder renamed during a run, a new one made at its name and a
// second run into that: the first run holds the folder it opened, so its
// files go there, under the folder's new name, and the second run's into the
// new folder; each folder whole, nothing of one run in the other's.
TEST(TwoRuns, AFolderRenamedDuringARunTakesTheRunsFilesWithIt) {
    TempDir dir;
    WriteBytes(dir / "walk.gif", LargeGif());
    WriteBytes(dir / "idle.gif", SmallGif());
    const std::string large = "walk=" + (dir / "walk.gif").string();
    const std::string small = "walk=" + (dir / "idle.gif").string();
    ASSERT_EQ(Start({"--quiet", "--export-dir", (dir / "large").string(), large}).Wait().ExitCode, 0);
    ASSERT_EQ(Start({"--quiet", "--export-dir", (dir / "small").string(), small}).Wait().ExitCode, 0);
    const std::filesystem::path out = dir / "out";
    StartedProgram first = Start({"--quiet", "--export-dir", out.string(), large});
    ASSERT_TRUE(WaitForAWrite(out)) << "no frame file was written";
    std::filesystem::rename(out, dir / "moved");
    std::filesystem::create_directory(out);
    const RunOutcome second = Start({"--quiet", "--export-dir", out.string(), small}).Wait();
    const RunOutcome firstEnded = first.Wait();
    EXPECT_EQ(firstEnded.ExitCode, 0) << firstEnded.Err;
    EXPECT_EQ(second.ExitCode, 0) << second.Err;
    EXPECT_EQ(FolderContent(dir / "moved"), FolderContent(dir / "large"));
    EXPECT_EQ(FolderContent(out), FolderContent(dir / "small"));
}

TEST(TwoRuns, IntoTwoFoldersBothComplete) {
    TempDir dir;
    WriteBytes(dir / "walk.gif", SmallGif());
    const std::string gif = "walk=" + (dir / "walk.gif").string();
    StartedProgram a = Start({"--export-dir", (dir / "a").string(), gif});
    StartedProgram b = Start({"--export-dir", (dir / "b").string(), gif});
    EXPECT_EQ(a.Wait().ExitCode, 0);
    EXPECT_EQ(b.Wait().ExitCode, 0);
    EXPECT_EQ(FolderContent(dir / "a"), FolderContent(dir / "b"));
    EXPECT_EQ(FolderContent(dir / "a").size(), 11u);
}

}  // namespace
}  // namespace lumaris::test
