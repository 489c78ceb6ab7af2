// The bytes of the frame image and frame list files, how an existing file is
// replaced, every way a write can fail, and the bitmap those files come from.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <linux/fs.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "Batch.h"
#include "Bitmap32.h"
#include "Errors.h"
#include "FolderLock.h"
#include "FrameList.h"
#include "GifImage.h"
#include "GrownCapacity.h"
#include "InputFile.h"
#include "Interrupts.h"
#include "OutputFile.h"
#include "PlatformForTests.h"
#include "SystemText.h"
#include "TestSupport.h"
#include "UnfinishedFiles.h"

namespace lumaris::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The pixels go in row by row from the top left: Bitmap(2, 2, {1, 2, 3, 4}) has 4 at x 1, y 1. The
// loop runs to the length of the list and checks it against nothing, so the list must not be
// longer than width times height.
TBitmap32 Bitmap(int width, int height, const std::vector<TColor32>& pixels) {
    TBitmap32 bitmap;
    bitmap.SetSize(width, height);
    for (std::size_t i = 0; i < pixels.size(); ++i) bitmap.Bits()[i] = pixels[i];
    return bitmap;
}

// The first argument is taken by value, so the append works on a copy and the caller's bytes stay
// as they were.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Frame image files.

TEST(BmpFile, ThreeByTwoHeaderAndPixels) {
    TempDir dir;
    const TBitmap32 bitmap = Bitmap(3, 2, {0xFF010203, 0xFF040506, 0xFF070809, 0x800A0B0C, 0x000D0E0F, 0xFFAAAAAA});
    bitmap.SaveToFile(dir / "3x2.bmp");
    // The two headers take 14 + 40 = 54 bytes (0x36), which is where the pixels begin. The pixels
    // take 3 * 2 * 4 = 24 bytes (0x18), so the file size is 78 (0x4E). The height is stored as -2
    // (FE FF FF FF), which in this format means that the top row comes first.
    const Bytes header = {
        0x42, 0x4D, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,  // file header
        0x28, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x20, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    // Each color goes out with its lowest byte first: 0xFF010203 becomes 03 02 01 FF, that is
    // blue, green, red, alpha. The alpha values 0x80 and 0x00 must arrive unchanged. A row of
    // 32-bit pixels is always a multiple of four bytes, so no padding stands between the rows.
    const Bytes pixels = {
        0x03, 0x02, 0x01, 0xFF, 0x06, 0x05, 0x04, 0xFF, 0x09, 0x08, 0x07, 0xFF,  // top row
        0x0C, 0x0B, 0x0A, 0x80, 0x0F, 0x0E, 0x0D, 0x00, 0xAA, 0xAA, 0xAA, 0xFF,  // bottom row
    };
    EXPECT_EQ(ReadBytes(dir / "3x2.bmp"), Concat(header, pixels));
}

TEST(BmpFile, OneByOne) {
    TempDir dir;
    Bitmap(1, 1, {0xFF123456}).SaveToFile(dir / "1x1.bmp");
    const Bytes bytes = ReadBytes(dir / "1x1.bmp");
    // The size is asserted, not just expected, because the slices below reach into the bytes at
    // fixed offsets. One pixel makes 54 + 4 = 58.
    ASSERT_EQ(bytes.size(), 58u);
    EXPECT_EQ(Bytes(bytes.begin() + 2, bytes.begin() + 6), (Bytes{58, 0, 0, 0}));           // bfSize
    EXPECT_EQ(Bytes(bytes.begin() + 18, bytes.begin() + 22), (Bytes{1, 0, 0, 0}));          // biWidth
    EXPECT_EQ(Bytes(bytes.begin() + 22, bytes.begin() + 26), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));  // biHeight -1
    EXPECT_EQ(Bytes(bytes.begin() + 34, bytes.begin() + 38), (Bytes{4, 0, 0, 0}));          // biSizeImage
    EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), (Bytes{0x56, 0x34, 0x12, 0xFF}));
}

struct EmptySize {
    int Width;
    int Height;
    // With it set, the bitmap has owned pixels before it became empty, and none of these may reach
    // the file.
    bool HadPixels;  // sized 4 x 4 first, so that it has memory for pixels
};

class EmptyBmp : public ::testing::TestWithParam<EmptySize> {};

TEST_P(EmptyBmp, IsTheHeaderAlone) {
    TempDir dir;
    TBitmap32 bitmap;
    if (GetParam().HadPixels) bitmap.SetSize(4, 4);
    bitmap.SetSize(GetParam().Width, GetParam().Height);
    bitmap.SaveToFile(dir / "empty.bmp");
    const Bytes bytes = ReadBytes(dir / "empty.bmp");
    ASSERT_EQ(bytes.size(), 54u);
    // Puts four bytes together, lowest first. The top byte is made unsigned before its shift,
    // since a byte of 0x80 or more shifted by 24 does not fit in a signed int. FD FF FF FF gives
    // 4294967293, which read as a signed number is -3, the height stored for the 0 x 3 case.
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t(bytes[at + 3]) << 24);
    };
    EXPECT_EQ(u32(2), 54u);                                         // bfSize
    EXPECT_EQ(u32(10), 54u);                                        // bfOffBits
    // A bitmap without pixels still records both of its sizes: 5 x 0 stores width 5 and height 0,
    // and 0 x 3 stores width 0 and height -3.
    EXPECT_EQ(std::int32_t(u32(18)), GetParam().Width);             // biWidth
    EXPECT_EQ(std::int32_t(u32(22)), -GetParam().Height);           // biHeight
    EXPECT_EQ(u32(34), 0u);                                         // biSizeImage
}

INSTANTIATE_TEST_SUITE_P(Files, EmptyBmp,
                         ::testing::Values(EmptySize{0, 0, false}, EmptySize{5, 0, false}, EmptySize{0, 3, false},
                                           EmptySize{0, 0, true}, EmptySize{5, 0, true}));

TEST(BmpFile, ReplacesALongerFile) {
    TempDir dir;
    // The old file has 1000 bytes and the new one 58, so a tail left from the old one would make
    // the comparison with the fresh file fail.
    WriteBytes(dir / "0_0.bmp", Bytes(1000, 0xEE));
    Bitmap(1, 1, {0xFF123456}).SaveToFile(dir / "0_0.bmp");
    Bitmap(1, 1, {0xFF123456}).SaveToFile(dir / "fresh.bmp");
    EXPECT_EQ(ReadBytes(dir / "0_0.bmp"), ReadBytes(dir / "fresh.bmp"));
}

// Frame list files.

FrameList TwoFrames() {
    FrameList list;
    // Three lines make one frame: its name, then its two center values.
    for (const char* line : {"0:0", "CenterX:18", "CenterY:0", "0:1", "CenterX:20", "CenterY:0"}) list.Add(line);
    return list;
}

// One frame takes 5 + 12 + 11 = 28 bytes with its line ends, so two take 56. The last line has its
// CR LF too.
const std::string TwoFramesText = "0:0\r\nCenterX:18\r\nCenterY:0\r\n0:1\r\nCenterX:20\r\nCenterY:0\r\n";

TEST(ListFile, LinesEndInCrLf) {
    TempDir dir;
    TwoFrames().SaveToFile(dir / "liste.txt");
    // Ties the text to the number 56, which the list's entry in Writers repeats as its full size.
    EXPECT_EQ(TwoFramesText.size(), 56u);
    EXPECT_EQ(ReadText(dir / "liste.txt"), TwoFramesText);
}

TEST(ListFile, EmptyListIsAnEmptyFile) {
    TempDir dir;
    // The file starts out with 56 bytes, so an empty list has to replace it; a writer that did
    // nothing for an empty list would leave them there.
    WriteText(dir / "liste.txt", TwoFramesText);
    FrameList().SaveToFile(dir / "liste.txt");
    EXPECT_EQ(ReadBytes(dir / "liste.txt").size(), 0u);
}

TEST(ListFile, ByteOrderMarkOnlyWhereAsked) {
    TempDir dir;
    // Here the second argument settles the question of the mark, whatever the system would choose.
    TwoFrames().SaveToFile(dir / "bom.txt", true);
    TwoFrames().SaveToFile(dir / "plain.txt", false);
    EXPECT_EQ(ReadText(dir / "bom.txt"), "\xEF\xBB\xBF" + TwoFramesText);
    EXPECT_EQ(ReadText(dir / "plain.txt"), TwoFramesText);
    // The mark does not depend on there being lines: an empty list saved with it makes a file of
    // three bytes.
    FrameList().SaveToFile(dir / "empty-bom.txt", true);
    EXPECT_EQ(ReadText(dir / "empty-bom.txt"), "\xEF\xBB\xBF");
}

TEST(ListFile, ByteOrderMarkOnlyForTheUtf8CodePage) {
    // 65001 is the number Windows gives to UTF-8 as a code page. The others, 0 among them, must
    // get no mark.
    EXPECT_TRUE(ListNeedsByteOrderMark(65001));
    EXPECT_FALSE(ListNeedsByteOrderMark(1252));
    EXPECT_FALSE(ListNeedsByteOrderMark(1250));
    EXPECT_FALSE(ListNeedsByteOrderMark(0));
}

TEST(ListFile, SystemWithoutCodePageWritesNoMark) {
    TempDir dir;
    // The second argument is left out, so the default decides, and the file must begin with the
    // first line itself and not with EF BB BF.
    TwoFrames().SaveToFile(dir / "liste.txt");
    EXPECT_EQ(ReadText(dir / "liste.txt").substr(0, 3), "0:0");
}

// Write failures, for both writers.

struct Writer {
    const char* Name;
    // Has to write the same bytes at each call: the Unchanged tests save twice and expect the
    // second save to leave the file alone.
    std::function<void(const std::filesystem::path&)> Save;
    // The bytes of a complete file, by which the tests tell that a save went through to its end.
    std::size_t FullSize;
};

// Both files are longer than the 40 bytes allowed in the short-write test, 454 and 56, so that
// test stops either writer. The names become parts of test names, where GoogleTest takes only
// letters, digits and underscores and wants no name twice.
const Writer Writers[] = {
    {"Bitmap",
     [](const std::filesystem::path& path) {
         TBitmap32 bitmap;
         bitmap.SetSize(10, 10);
         // Gives every pixel a fixed value, so that the bytes do not depend on what SetSize leaves
         // in the memory. 10 * 10 pixels of 4 bytes are the 400 in the full size.
         bitmap.Clear(0xFF102030);
         bitmap.SaveToFile(path);
     },
     54 + 400},
    {"List", [](const std::filesystem::path& path) { TwoFrames().SaveToFile(path); }, 56},
};

// Runs its tests once per entry of Writers; the instantiation stands further down, after the one
// for held files.
class WriteFailure : public ::testing::TestWithParam<Writer> {};

// The message of the EFCreateError that saving raises, or "" when none is raised.
std::string CreateError(const Writer& writer, const std::filesystem::path& path) {
    // Only EFCreateError is turned into text. Another exception passes through and fails the
    // calling test, and a save that succeeds gives "", which matches none of the expected
    // messages.
    try {
        writer.Save(path);
    } catch (const EFCreateError& error) {
        return error.what();
    }
    return "";
}

TEST_P(WriteFailure, FolderWhereTheFileGoes) {
    TempDir dir;
    const std::filesystem::path path = dir / "0_0.bmp";
    std::filesystem::create_directory(path);
    EXPECT_EQ(CreateError(GetParam(), path), "Cannot create file \"" + path.string() + "\". Is a directory");
    // The refusal must come without the folder being removed to make room for the file.
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_P(WriteFailure, MissingFolder) {
    TempDir dir;
    const std::filesystem::path path = dir / "Export" / "liste.txt";
    EXPECT_EQ(CreateError(GetParam(), path), "Cannot create file \"" + path.string() + "\". No such file or directory");
    // The writer reports the missing folder and does not create it.
    EXPECT_FALSE(std::filesystem::exists(dir / "Export"));
}

// Sets or clears a file's immutable flag (chattr +i); false where the file
// system or the user may not.
bool SetImmutable(const std::filesystem::path& path, bool immutable) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

// A file that cannot be replaced fails whatever it holds: an immutable one
// (which root cannot write either) holding the run's very bytes too.
TEST_P(WriteFailure, ImmutableFileThatHoldsTheRunsBytes) {
    TempDir dir;
    GetParam().Save(dir / "reference");
    const std::filesystem::path path = dir / "0_0.bmp";
    WriteBytes(path, ReadBytes(dir / "reference"));
    if (!SetImmutable(path, true)) GTEST_SKIP() << "no immutable files here";
    const std::string error = CreateError(GetParam(), path);
    SetImmutable(path, false);
    EXPECT_EQ(error, "Cannot create file \"" + path.string() + "\". " + SystemErrorText(EPERM));
    EXPECT_EQ(ReadBytes(path), ReadBytes(dir / "reference"));
}

// Child exit codes of the short-write test.
enum ChildResult { WriteErrorRaised = 0, NoError = 10, OtherError = 11, WrongMessage = 12 };

TEST_P(WriteFailure, ShortWriteLeavesTheOldFileWhole) {
    TempDir dir;
    const std::filesystem::path path = dir / "short";
    WriteText(path, std::string(2000, 'x'));
    // Less than either writer's full size, so some write has to fail before the file is complete.
    constexpr rlim_t Limit = 40;
    // The limit binds the whole process, and the hard limit set with it cannot be raised again
    // without privilege. It is therefore set in a child, and the outcome comes back as the exit
    // code.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The file-size limit makes the writes past 40 bytes fail; without the
        // signal ignored the system would end the process instead.
        InstallInterruptHandlers();
        // Soft and hard limit are the same. The old file's 2000 bytes are past it already, which
        // does no harm, because the limit acts on writes and not on files that exist.
        const rlimit limit{Limit, Limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Stays at 10 when Save returns without throwing, so a short write that goes unreported is
        // told apart from a wrong exception.
        int result = NoError;
        try {
            GetParam().Save(path);
        } catch (const EWriteError& error) {
            // The message is fixed text; the path and the system's reason travel in the exception
            // beside it. EFBIG is what a write past the file-size limit gives once its signal is
            // ignored.
            result = std::string(error.what()) == "Stream write error" && error.FileName() == path.string() &&
                             error.Reason() == SystemErrorText(EFBIG)
                         ? WriteErrorRaised
                         : WrongMessage;
        } catch (...) {
            result = OtherError;
        }
        ::_exit(result);
    }
    int status = 0;
    // The status means something only when the wait has returned this child.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), WriteErrorRaised);
    EXPECT_EQ(ReadText(path), std::string(2000, 'x'));
    // No second name may remain. The child leaves through _exit, which runs no destructors, so the
    // new file must already have been removed while the exception left Save.
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"short"});
}

// Another program holds the file: it keeps its content, and nothing is left beside it.
struct HolderCase {
    const char* Name;
    // Holds the file until the returned function is called.
    std::function<std::function<void()>(const std::filesystem::path&)> Hold;
};

const HolderCase Holders[] = {
    {"Flock", [](const std::filesystem::path& path) { return HoldOpen(path, O_RDWR, LOCK_EX); }},
    {"SharedFlock", [](const std::filesystem::path& path) { return HoldOpen(path, O_RDONLY, LOCK_SH); }},
    {"Lockf", HoldWithLockfInAChild},
    // A reader's fcntl read lock: the file is open for no writing, so only a
    // look for fcntl locks finds it.
    {"ReadLock", HoldWithReadLockInAChild},
    {"OpenForAppending", [](const std::filesystem::path& path) { return HoldOpen(path, O_WRONLY | O_APPEND, 0); }},
    {"OpenForWriting", [](const std::filesystem::path& path) { return HoldOpen(path, O_RDWR, 0); }},
};

// Combines both writers with the five holders, ten cases in all.
class HeldFile : public ::testing::TestWithParam<std::tuple<Writer, HolderCase>> {};

TEST_P(HeldFile, IsNotReplaced) {
    const auto& [writer, holder] = GetParam();
    TempDir dir;
    const std::filesystem::path path = dir / "held";
    WriteText(path, "old content");
    std::function<void()> release = holder.Hold(path);
    // The reason is the text for EAGAIN, whether a lock or an open writer stands in the way.
    EXPECT_EQ(CreateError(writer, path), "Cannot create file \"" + path.string() + "\". " + SystemErrorText(EAGAIN));
    // The file has to be let go before the last save of this test, which must succeed.
    release();
    EXPECT_EQ(ReadText(path), "old content");
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"held"});
    // The same call on the same path now works, which shows that the holder alone was the cause of
    // the refusal.
    writer.Save(path);  // free again
    EXPECT_EQ(ReadBytes(path).size(), writer.FullSize);
}

// A held file fails whatever it holds: its holder may change it after it was
// compared, and whether a run fails does not depend on what the files hold.
TEST_P(HeldFile, IsNotLeftAloneWhenItHoldsTheRunsBytes) {
    const auto& [writer, holder] = GetParam();
    TempDir dir;
    writer.Save(dir / "reference");
    const std::filesystem::path path = dir / "held";
    // These are exactly the bytes that Save is about to write. Without a holder the file would
    // then be left alone and no error raised; with one, equal content must not hide the error.
    WriteBytes(path, ReadBytes(dir / "reference"));
    std::function<void()> release = holder.Hold(path);
    EXPECT_EQ(CreateError(writer, path), "Cannot create file \"" + path.string() + "\". " + SystemErrorText(EAGAIN));
    release();
}

INSTANTIATE_TEST_SUITE_P(Files, HeldFile, ::testing::Combine(::testing::ValuesIn(Writers), ::testing::ValuesIn(Holders)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) + std::get<1>(info.param).Name;
                         });

INSTANTIATE_TEST_SUITE_P(Files, WriteFailure, ::testing::ValuesIn(Writers),
                         [](const auto& info) { return std::string(info.param.Name); });

// A file that holds the new bytes already is left alone; any other is
// replaced by a new file, for both writers.
class Unchanged : public ::testing::TestWithParam<Writer> {};

// The word struct is needed because a function of the same name exists. lstat describes a link
// itself and not what it points to, which the link test below depends on.
struct stat StatusOf(const std::filesystem::path& path) {
    // Starts as zeros, so a failed call is reported and the caller still gets defined values.
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// Dates the file back to 2001, so that a file written again shows in its time.
void DateBack(const std::filesystem::path& path) {
    // The first entry is the time of access, the second that of modification.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    // A link would be dated itself, not its target. The assertion leaves only this function, so a
    // failure here is recorded while the calling test goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST_P(Unchanged, TheSameBytesKeepTheFileItsInodeAndItsTimes) {
    TempDir dir;
    const std::filesystem::path path = dir / "f";
    GetParam().Save(path);
    DateBack(path);
    // Taken after the dating back, since setting a file's times also moves its status-change time
    // to now.
    const struct stat before = StatusOf(path);
    GetParam().Save(path);
    const struct stat after = StatusOf(path);
    // Another inode would mean that a new file had taken the name, even one with the same bytes.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, 1000000000);
    // This time cannot be set at will and moves with a write, a change of permissions or a rename.
    // Equal down to the nanosecond, it shows that the second save altered nothing about the file.
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    EXPECT_EQ(ReadBytes(path).size(), GetParam().FullSize);
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"f"});
}

struct Difference {
    const char* Name;
    // The old file's bytes made from the new ones.
    std::function<Bytes(Bytes)> Make;
};

// Two cases keep the length and alter one bit, at either end, so a comparison that stops early is
// caught. In "OneByteLonger" the old file begins with the whole new content, and comparing just
// the new length would call the two equal. In "OneByteShorter" the old file is a mere beginning of
// the new. The lambdas work on copies, and back and front need at least one byte, which both
// writers supply.
const Difference Differences[] = {
    {"LastByte", [](Bytes bytes) { bytes.back() ^= 1; return bytes; }},
    {"FirstByte", [](Bytes bytes) { bytes.front() ^= 0x80; return bytes; }},
    {"OneByteLonger", [](Bytes bytes) { bytes.push_back(0); return bytes; }},
    {"OneByteShorter", [](Bytes bytes) { bytes.pop_back(); return bytes; }},
    {"Empty", [](Bytes) { return Bytes(); }},
};

class ChangedFile : public ::testing::TestWithParam<std::tuple<Writer, Difference>> {};

TEST_P(ChangedFile, IsReplacedWholeAndItsReaderKeepsTheOld) {
    const auto& [writer, difference] = GetParam();
    TempDir dir;
    writer.Save(dir / "reference");
    const Bytes fresh = ReadBytes(dir / "reference");
    // Made from what the writer really produced, so the two differ in the chosen way and in no
    // other.
    const Bytes old = difference.Make(fresh);
    const std::filesystem::path path = dir / "f";
    WriteBytes(path, old);
    DateBack(path);
    const struct stat before = StatusOf(path);
    // Opened before the save and kept open across it. Having the file open for reading does not
    // count as holding it, so the save goes through.
    const int reader = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    writer.Save(path);
    const struct stat after = StatusOf(path);
    EXPECT_EQ(ReadBytes(path), fresh);
    // While the reader has the old file open its inode cannot be given to another file, so
    // different numbers reliably mean a new file.
    EXPECT_NE(after.st_ino, before.st_ino);
    // The new file has its own time and does not take over the one from 2001.
    EXPECT_GT(after.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"f", "reference"}));
    // One byte more than the old file had, so that extra bytes would show in the count. It also
    // keeps the buffer from being empty in the "Empty" case, where the read must return 0.
    Bytes kept(old.size() + 1);
    EXPECT_EQ(::read(reader, kept.data(), kept.size()), ssize_t(old.size()));
    kept.resize(old.size());
    EXPECT_EQ(kept, old);
    ::close(reader);
}

INSTANTIATE_TEST_SUITE_P(Files, ChangedFile,
                         ::testing::Combine(::testing::ValuesIn(Writers), ::testing::ValuesIn(Differences)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) + std::get<1>(info.param).Name;
                         });

// What is at the name and is not a regular file is replaced, never compared
// through: a link to a file of the same bytes, which stays as it was.
TEST_P(Unchanged, ALinkToTheSameBytesIsReplacedByAFile) {
    TempDir dir;
    GetParam().Save(dir / "target");
    // The bytes are the same on both sides, so a write through the link would be visible only in
    // the target's time.
    DateBack(dir / "target");
    std::filesystem::create_symlink(dir / "target", dir / "f");
    GetParam().Save(dir / "f");
    // The status is that of the name itself: a link still standing there would not be a regular
    // file.
    EXPECT_TRUE(S_ISREG(StatusOf(dir / "f").st_mode));
    EXPECT_EQ(ReadBytes(dir / "f"), ReadBytes(dir / "target"));
    EXPECT_EQ(StatusOf(dir / "target").st_mtim.tv_sec, 1000000000);
}

INSTANTIATE_TEST_SUITE_P(Files, Unchanged, ::testing::ValuesIn(Writers),
                         [](const auto& info) { return std::string(info.param.Name); });

// A special file at the name is replaced without being opened: a pipe's
// writer waiting for a reader is not let through, a device not touched.
struct SpecialFileCase {
    const char* Name;
    // Makes it at the path; false where the system does not let the test.
    bool (*Make)(const std::filesystem::path& path);
};

const SpecialFileCase SpecialFiles[] = {
    {"NamedPipe", [](const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0644) == 0; }},
    {"Device",
     [](const std::filesystem::path& path) { return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
};

class SpecialFileAtTheName : public ::testing::TestWithParam<std::tuple<Writer, SpecialFileCase>> {};

TEST_P(SpecialFileAtTheName, IsReplacedWithoutBeingOpened) {
    const auto& [writer, special] = GetParam();
    TempDir dir;
    if (!special.Make(dir / "f")) GTEST_SKIP() << "cannot make it here: " << std::strerror(errno);
    // A second name keeps it once the run has replaced the first, so that its
    // watch sees nothing but opens.
    ASSERT_EQ(::link((dir / "f").c_str(), (dir / "kept").c_str()), 0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (dir / "kept").c_str(), IN_OPEN), 0);
    writer.Save(dir / "f");
    EXPECT_TRUE(S_ISREG(StatusOf(dir / "f").st_mode));
    EXPECT_EQ(ReadBytes(dir / "f").size(), writer.FullSize);
    char events[4096];
    EXPECT_EQ(::read(watch, events, sizeof events), -1) << "it was opened";
    ::close(watch);
}

INSTANTIATE_TEST_SUITE_P(Files, SpecialFileAtTheName,
                         ::testing::Combine(::testing::ValuesIn(Writers), ::testing::ValuesIn(SpecialFiles)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
                         });

TEST(OutputFile, TheSameBytesMakeNoNewFile) {
    TempDir dir;
    WriteText(dir / "f", "same");
    // The constructor only takes hold of the path. What happens next depends on whether the
    // content comes through WriteWhole or in blocks.
    OutputFile file(dir / "f");
    file.WriteWhole("same", 4);
    // Checked before Commit: with equal content not even a temporary file may appear beside the
    // old one.
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"f"});
    file.Commit();
    EXPECT_EQ(ReadText(dir / "f"), "same");
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"f"});
}

TEST(OutputFile, AnEmptyFileStaysForAnEmptyWhole) {
    TempDir dir;
    WriteText(dir / "f", "");
    // The inode serves as the file's identity, since size and content are the same before and
    // after.
    const ino_t inode = StatusOf(dir / "f").st_ino;
    {
        // Each object gets a block of its own, because a second OutputFile on the path would be
        // refused while the first is alive.
        OutputFile file(dir / "f");
        file.WriteWhole("", 0);
        file.Commit();
    }
    EXPECT_EQ(StatusOf(dir / "f").st_ino, inode);
    {
        OutputFile file(dir / "f");  // blocks, not a whole: always a new file
        file.Commit();
    }
    // The old file was empty too, but only WriteWhole compares. The new file exists before the old
    // one goes, so their inodes differ.
    EXPECT_NE(StatusOf(dir / "f").st_ino, inode);
}

// A system call made to fail: every call of it, or only those whose flags
// (the fifth argument, renameat2's) lack UnlessFlag.
struct FailingCall {
    int Number;
    std::uint32_t UnlessFlag = 0;
};

// Runs write in a child process in which the given system calls fail with
// code, the rest of the system as it was. The child's exit code: 0 when write
// returned, 1 when it raised, 3 when no filter could be set.
int ExitWithCallsFailing(const std::vector<FailingCall>& calls, int code, const std::function<void()>& write) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        const sock_filter fail =
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (std::uint32_t(code) & SECCOMP_RET_DATA));
        const sock_filter allow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
        std::vector<sock_filter> filter = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
        for (const FailingCall& call : calls) {
            // Another call jumps past this one's instructions, which end in a return.
            if (call.UnlessFlag == 0) {
                filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(call.Number), 0, 1));
                filter.push_back(fail);
            } else {
                filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(call.Number), 0, 4));
                // The flags' low half, first in memory on a little-endian machine.
                filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])));
                filter.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, call.UnlessFlag, 1, 0));
                filter.push_back(fail);
                filter.push_back(allow);
            }
        }
        filter.push_back(allow);
        const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
            ::_exit(3);
        }
        try {
            write();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Where the system has no exchange of two names (an old kernel: ENOSYS) or
// the file system cannot make one (EINVAL), the new file is renamed over the old.
class WithoutExchange : public ::testing::TestWithParam<int> {};

TEST_P(WithoutExchange, TheFileIsRenamedOverTheOld) {
    TempDir dir;
    WriteText(dir / "a", "old a");
    WriteText(dir / "b", "old b");
    const int exit = ExitWithCallsFailing({{__NR_renameat2}}, GetParam(), [&] {
        for (const char* name : {"a", "b"}) {
            OutputFile file(dir / name);
            file.WriteWhole("new", 3);
            file.Commit();
        }
    });
    if (exit == 3) GTEST_SKIP() << "no seccomp filter here";
    EXPECT_EQ(exit, 0);
    EXPECT_EQ(ReadText(dir / "a"), "new");
    EXPECT_EQ(ReadText(dir / "b"), "new");
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"a", "b"}));
}

// Where the two names can be exchanged, the new file and the old one are, and
// no rename puts the new file over the old: with every rename refused, the
// new file still takes the old one's place.
TEST(OutputFile, AnOldFileIsExchangedNotRenamedOver) {
    TempDir dir;
    WriteText(dir / "probe-a", "a");
    WriteText(dir / "probe-b", "b");
    if (::renameat2(AT_FDCWD, (dir / "probe-a").c_str(), AT_FDCWD, (dir / "probe-b").c_str(), RENAME_EXCHANGE) != 0) {
        GTEST_SKIP() << "this file system cannot exchange two names: " << SystemErrorText(errno);
    }
    std::filesystem::remove(dir / "probe-a");
    std::filesystem::remove(dir / "probe-b");
    WriteText(dir / "f", "old");
    // Every rename but the exchange, by whichever call the writer makes it.
    const std::vector<FailingCall> renames = {
#ifdef __NR_rename
        {__NR_rename},
#endif
        {__NR_renameat}, {__NR_renameat2, RENAME_EXCHANGE}};
    const int exit = ExitWithCallsFailing(renames, EPERM, [&] {
        OutputFile file(dir / "f");
        file.WriteWhole("new", 3);
        file.Commit();
    });
    if (exit == 3) GTEST_SKIP() << "no seccomp filter here";
    EXPECT_EQ(exit, 0) << "the new file was renamed over the old one";
    EXPECT_EQ(ReadText(dir / "f"), "new");
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"f"});
}

INSTANTIATE_TEST_SUITE_P(OutputFile, WithoutExchange, ::testing::Values(ENOSYS, EINVAL),
                         [](const auto& info) { return std::string(info.param == ENOSYS ? "NoSystemCall" : "NotOnThisFileSystem"); });

TEST(OutputFile, TheOldFileStaysWholeAndHeldUntilCommit) {
    TempDir dir;
    const std::filesystem::path path = dir / "open";
    WriteText(path, "old");
    const int reader = ::open(path.c_str(), O_RDONLY);  // a reader keeps the old bytes throughout
    ASSERT_GE(reader, 0);
    {
        OutputFile first(path);
        first.WriteBlock("abc", 3);
        EXPECT_EQ(ReadText(path), "old");
        // The refusal also applies inside one process: the first object holds the path until it is
        // destroyed.
        EXPECT_THROW(OutputFile second(path), EFCreateError);
        // The new file lies beside the old one, hidden, named after this process.
        const std::vector<std::string> names = FolderNames(dir.Path());
        // An assertion, since the next check reads the first name. A dot sorts before a letter, so
        // the hidden file comes first.
        ASSERT_EQ(names.size(), 2u);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // test for a prefix. The machine and the process id in the name are what later tells
        // whether the writer is still running.
        EXPECT_EQ(names[0].rfind(".open.lumaris-" + ThisMachineName() + "-" + std::to_string(::getpid()) + "-", 0), 0u)
            << names[0];
        // Blocks are joined in the order they are given: "abc", then "def", then nothing.
        first.WriteBlock("def", 3);
        first.WriteBlock("", 0);  // an empty block stores nothing and does not fail
        first.Commit();
    }
    EXPECT_EQ(ReadText(path), "abcdef");
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"open"});
    char old[8] = {};
    // The reader still has the old file after the commit. The array begins as zeros, so the three
    // bytes read are followed by a terminator for the comparison below.
    EXPECT_EQ(::read(reader, old, sizeof old), 3);
    EXPECT_STREQ(old, "old");
    ::close(reader);
}

TEST(OutputFile, WithoutCommitNothingChanges) {
    TempDir dir;
    WriteText(dir / "f", "longer old text");
    {
        // Leaving the block without Commit drops the new file. The old one was never touched, so
        // it needs no restoring.
        OutputFile file(dir / "f");
        file.WriteBlock("new", 3);
    }
    {
        // There was no old file here, and afterwards there must be none: the name appears only
        // with Commit.
        OutputFile fresh(dir / "g");
        fresh.WriteBlock("new", 3);
    }
    EXPECT_EQ(ReadText(dir / "f"), "longer old text");
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"f"});
}

TEST(OutputFile, ReplacesALongerFileWithAnEmptyOneKeepingItsPermissions) {
    TempDir dir;
    WriteText(dir / "f", "longer old text");
    ::chmod((dir / "f").c_str(), 0640);
    {
        // No block is written, so Commit puts an empty file in place of the old one.
        OutputFile file(dir / "f");
        file.Commit();
    }
    EXPECT_EQ(ReadBytes(dir / "f").size(), 0u);
    // 0640 is read and write for the owner and read for the group. The file at the name is a new
    // one, so the old permissions have to be carried over to it.
    EXPECT_EQ(std::filesystem::status(dir / "f").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

// A file that a run as root (sudo) replaces keeps its owner, its group and
// its permissions, as a file emptied in place would, whichever of the owner
// and the group differs from root's. The ids need not name a user or group.
struct OwnerCase {
    const char* Name;
    uid_t User;
    gid_t Group;
};

class ReplacedAsRoot : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(ReplacedAsRoot, KeepsItsOwnerGroupAndPermissions) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a file away";
    TempDir dir;
    const std::filesystem::path path = dir / "0_0.bmp";
    WriteText(path, "old");
    ASSERT_EQ(::chown(path.c_str(), GetParam().User, GetParam().Group), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    {
        OutputFile file(path);
        file.WriteWhole("new", 3);
        file.Commit();
    }
    const struct stat after = StatusOf(path);
    EXPECT_EQ(after.st_uid, GetParam().User);
    EXPECT_EQ(after.st_gid, GetParam().Group);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadText(path), "new");
}

INSTANTIATE_TEST_SUITE_P(OutputFile, ReplacedAsRoot,
                         ::testing::Values(OwnerCase{"RootsOfGroupStaff", 0, 50},
                                           OwnerCase{"AUsersOfTheirGroup", 65534, 65534},
                                           OwnerCase{"AUsersOfRootsGroup", 65534, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

// An ACL as the system stores it in system.posix_acl_access: version 2,
// then entries of a tag, permissions and an id, all little-endian.
std::string AclGivingNobodyReadAndWrite() {
    std::string acl;
    auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) acl += char(value >> (8 * i));
    };
    auto entry = [&](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    };
    constexpr std::uint32_t NoId = 0xFFFFFFFF;
    put(2, 4);                  // the format's version
    entry(0x01, 6, NoId);       // the owner: read, write
    entry(0x02, 6, 65534);      // the user nobody: read, write
    entry(0x04, 4, NoId);       // the group: read
    entry(0x10, 6, NoId);       // the mask: read, write
    entry(0x20, 4, NoId);       // the others: read
    return acl;
}

// An extended attribute of the file; "" where it has none of that name.
std::string AttributeOf(const std::filesystem::path& path, const char* name) {
    std::string value(4096, '\0');
    const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
    return size < 0 ? "" : value.substr(0, std::size_t(size));
}

class ReplacedFile : public ::testing::TestWithParam<Writer> {};

// A replaced file keeps its ACL and its extended attributes, as a file
// emptied in place keeps them; its permissions too, whose group part is then
// the ACL's mask.
TEST_P(ReplacedFile, KeepsItsAclAndExtendedAttributes) {
    TempDir dir;
    const std::filesystem::path path = dir / "0_0.bmp";
    WriteText(path, "old");
    const std::string acl = AclGivingNobodyReadAndWrite();
    if (::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
    }
    ASSERT_EQ(::setxattr(path.c_str(), "user.origin", "drawn by hand", 13, 0), 0) << std::strerror(errno);
    const mode_t mode = StatusOf(path).st_mode;
    GetParam().Save(path);
    EXPECT_EQ(ReadBytes(path).size(), GetParam().FullSize);
    EXPECT_EQ(AttributeOf(path, "system.posix_acl_access"), acl);
    EXPECT_EQ(AttributeOf(path, "user.origin"), "drawn by hand");
    EXPECT_EQ(StatusOf(path).st_mode, mode);
}

INSTANTIATE_TEST_SUITE_P(OutputFile, ReplacedFile, ::testing::ValuesIn(Writers),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(OutputFile, TwoFilesAtOnceGetTheirOwnNewFiles) {
    TempDir dir;
    OutputFile a(dir / "a");
    OutputFile b(dir / "b");
    a.WriteBlock("1", 1);
    b.WriteBlock("2", 1);
    // Neither a nor b exists before its Commit, so the two names counted here are those of the
    // temporary files.
    EXPECT_EQ(FolderNames(dir.Path()).size(), 2u);
    // Committed in the reverse of the order in which they were opened, since neither may depend on
    // the other.
    b.Commit();
    a.Commit();
    EXPECT_EQ(ReadText(dir / "a"), "1");
    EXPECT_EQ(ReadText(dir / "b"), "2");
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"a", "b"}));
}

// One run per export folder.

TEST(ExportFolder, ASecondHolderIsRefusedWithTheFoldersName) {
    TempDir dir;
    {
        ExportFolderLock first(dir.Path());
        // The second lock is made inside a function because the matcher has to call the code that
        // throws. It is refused within the same process, so the lock must be of a kind that does
        // not stop only other processes.
        EXPECT_THAT([&] { ExportFolderLock second(dir.Path()); },
                    ThrowsMessage<Exception>(StrEq("Cannot convert into folder \"" + dir.Path().string() +
                                                   "\". Another conversion is writing into it")));
    }
    ExportFolderLock again(dir.Path());  // free once the first is gone
}

TEST(ExportFolder, AFolderThatCannotBeOpenedIsNotHeld) {
    TempDir dir;
    WriteText(dir / "Export", "a file");
    // The optionals keep both locks alive beyond the statements that make them, so the later ones
    // are tried while these exist.
    std::optional<ExportFolderLock> missing;
    std::optional<ExportFolderLock> file;
    EXPECT_NO_THROW(missing.emplace(dir / "missing"));
    EXPECT_NO_THROW(file.emplace(dir / "Export"));
    // While those live, a second holder of either path is not refused.
    EXPECT_NO_THROW(ExportFolderLock again(dir / "missing"));
    EXPECT_NO_THROW(ExportFolderLock again(dir / "Export"));
    // Nothing made or changed where there was no folder to hold.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    // A file of that name is no folder: the lock passes over it without writing to it.
    EXPECT_EQ(ReadText(dir / "Export"), "a file");
}

TEST(ExportFolder, TheLockFileIsThereWhileHeldAndGoneAfter) {
    TempDir dir;
    WriteText(dir / FolderLockFileName, "");  // left by a run that was killed
    {
        ExportFolderLock held(dir.Path());
        // A lock file merely being there does not mean that the folder is held; the empty one left
        // over is taken into use, not taken for a holder.
        EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{FolderLockFileName});
    }
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{});
}

// The lock file is removed at the end only while it is still the run's own:
// a user's file put at its name during the run stays.
TEST(ExportFolder, AFilePutAtTheLockFilesNameDuringTheRunStays) {
    TempDir dir;
    {
        ExportFolderLock held(dir.Path());
        WriteText(dir / "notes", "the user's");
        std::filesystem::rename(dir / "notes", dir / FolderLockFileName);
    }
    EXPECT_EQ(ReadText(dir / FolderLockFileName), "the user's");
}

TEST(ExportFolder, AHolderOfTheLockFileAloneKeepsOthersOut) {
    TempDir dir;
    WriteText(dir / FolderLockFileName, "");
    // Another process locks only the file, and nothing locks the folder itself. The constructor
    // must heed this lock as well, since it may be the only sign of another run.
    std::function<void()> release = HoldWithLockfInAChild(dir / FolderLockFileName);
    EXPECT_THAT([&] { ExportFolderLock second(dir.Path()); },
                ThrowsMessage<Exception>(HasSubstr("Another conversion is writing into it")));
    release();
    ExportFolderLock again(dir.Path());
}

struct NameCase {
    const char* Name;
    bool Unfinished;
    // What the name tells of its writer, when it is one.
    const char* Machine = "";
    // Set by a w before the process id: w99 is process 99 of a Windows program.
    bool Windows = false;
    std::uint64_t Process = 0;
};

class UnfinishedName : public ::testing::TestWithParam<NameCase> {};

TEST_P(UnfinishedName, IsOnlyANewFileOfTheRunsOwnReadExactly) {
    const NameCase& name = GetParam();
    // The yes-or-no question and the full reading must agree on every name in the list.
    EXPECT_EQ(IsUnfinishedFileName(name.Name), name.Unfinished) << name.Name;
    const std::optional<UnfinishedFile> file = ParseUnfinishedFileName(name.Name);
    ASSERT_EQ(file.has_value(), name.Unfinished);
    // For a refused name there are no parts to compare, so the defaults in its case are never
    // looked at.
    if (!file) return;
    EXPECT_EQ(file->Machine, name.Machine);
    EXPECT_EQ(file->Windows, name.Windows);
    EXPECT_EQ(file->Process, name.Process);
}

// An accepted name is a dot, the final name, ".lumaris-", the machine, the process id, a number
// and ".tmp". A machine may itself contain hyphens, so the id and the number have to be found from
// the end: "my-host.example-7-12345" is machine my-host.example, process 7, number 12345. The
// final name must be liste.txt or two numbers joined by an underscore with ".bmp", which is why
// ".a_0.bmp" and ".walk.gif" are refused. These names decide what may be deleted, so a near miss
// counts as somebody else's file.
INSTANTIATE_TEST_SUITE_P(
    ExportFolder, UnfinishedName,
    ::testing::Values(NameCase{".0_0.bmp.lumaris-host-4242-1.tmp", true, "host", false, 4242},
                      NameCase{".105_17.bmp.lumaris-my-host.example-7-12345.tmp", true, "my-host.example", false, 7},
                      NameCase{".liste.txt.lumaris-HOST_2-w99-3.tmp", true, "HOST_2", true, 99},
                      NameCase{".0_0.bmp.4242-1.tmp", false},                 // no mark: not surely ours
                      NameCase{".liste.txt.2024-01.tmp", false},              // a user's file
                      NameCase{"0_0.bmp.lumaris-host-4242-1.tmp", false},     // not hidden
                      NameCase{".0_0.bmp.lumaris--4242-1.tmp", false},        // no machine
                      NameCase{".0_0.bmp.lumaris-h h-4242-1.tmp", false},     // a blank in the machine
                      NameCase{".0_0.bmp.lumaris-host-4242.tmp", false},      // no number
                      NameCase{".0_0.bmp.lumaris-host-42x-1.tmp", false},
                      NameCase{".0_0.bmp.lumaris-host-x42-1.tmp", false},
                      NameCase{".0_0.bmp.lumaris-host-w-1.tmp", false},
                      NameCase{".0_0.bmp.lumaris-host-12345678901-1.tmp", false},  // no process id is so long
                      NameCase{".walk.gif.lumaris-host-4242-1.tmp", false},   // not the run's
                      NameCase{".a_0.bmp.lumaris-host-4242-1.tmp", false},
                      NameCase{".0_.bmp.lumaris-host-4242-1.tmp", false},
                      NameCase{".0_0.bmp.lumaris.host-4242-1.tmp", false},
                      NameCase{".liste.txt.lumaris-host-4242-1.tmpx", false},
                      NameCase{".notes.tmp", false}, NameCase{".tmp", false}, NameCase{"", false}));

// The id of a process that has ended: a child that exits at once, reaped.
std::uint64_t EndedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    // The child must be waited for. Until then it remains as a zombie, its id still exists, and a
    // check for a running writer could take it for alive.
    int status = 0;
    ::waitpid(child, &status, 0);
    return std::uint64_t(child);
}

// The name of a new file of final's that machine's process was writing.
std::string NewFileOf(const std::string& final, const std::string& machine, std::uint64_t process,
                      bool windows = false) {
    // For "2_0.bmp", machine "host", process 1 and windows set, this gives
    // ".2_0.bmp.lumaris-host-w1-1.tmp". The number at the end is always 1.
    return "." + final + ".lumaris-" + machine + "-" + (windows ? "w" : "") + std::to_string(process) + "-1.tmp";
}

TEST(ExportFolder, AHeldFolderIsClearedOfFilesSurelyOursAndDeadOnly) {
    TempDir dir;
    const std::string here = ThisMachineName();
    const std::uint64_t ended = EndedProcess();
    // This test program's own id, which is certainly in use while the test runs.
    const std::uint64_t alive = std::uint64_t(::getpid());
    // Process 1 is always running on Linux. The last two names carry that id and must be removed
    // all the same, so an id may be looked up only when the name is from this machine and has no
    // w.
    const std::vector<std::string> removed = {
        NewFileOf("0_0.bmp", here, ended),       // this machine, its writer gone
        NewFileOf("liste.txt", here, ended),
        NewFileOf("1_0.bmp", "elsewhere", 1),     // another machine: the folder's lock is held
        NewFileOf("2_0.bmp", here, 1, true),     // a Windows program on this machine: its ids are not ours
    };
    // These stay because their writer lives, because the name does not have the exact form, or
    // because it is a finished frame. The ".walk.gif" name has the mark but not the final name of
    // a file that a run writes.
    const std::vector<std::string> kept = {
        NewFileOf("3_0.bmp", here, alive),  // this machine, its writer still running
        ".liste.txt.2024-01.tmp", ".0_0.bmp.4242-1.tmp", ".notes.tmp", "0_0.bmp", ".0_0.bmp.tmp",
        ".walk.gif.lumaris-" + here + "-1-1.tmp",
    };
    for (const std::string& name : removed) WriteText(dir / name, name);
    for (const std::string& name : kept) WriteText(dir / name, name);
    // By its name alone it would be removed, being from this machine and an ended process; only
    // being a folder saves it.
    const std::string folderNamed = NewFileOf("4_0.bmp", here, ended);  // a folder is not removed
    std::filesystem::create_directory(dir / folderNamed);
    WriteText(dir / folderNamed / "inside", "kept");
    const std::string linkNamed = NewFileOf("5_0.bmp", here, ended);  // nor a link
    // The name again says it may go, and again only the kind of entry keeps it. Its target is one
    // of the files that stay.
    std::filesystem::create_symlink(dir / "0_0.bmp", dir / linkNamed);
    { ExportFolderLock held(dir.Path()); }
    std::vector<std::string> expected = kept;
    expected.push_back(folderNamed);
    expected.push_back(linkNamed);
    // FolderNames is compared as a whole, so the expected names have to be in sorted order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderNames(dir.Path()), expected);
}

TEST(ExportFolder, AFolderHeldOnThisMachineAloneKeepsOtherMachinesFiles) {
    TempDir dir;
    const std::uint64_t ended = EndedProcess();
    WriteText(dir / NewFileOf("0_0.bmp", "elsewhere", 1), "another machine's");
    WriteText(dir / NewFileOf("1_0.bmp", ThisMachineName(), ended), "this machine's, its writer gone");
    // The second argument tells whether the folder is held against other machines as well. With
    // false, a file from elsewhere stays, because its writer may be running there and cannot be
    // checked from here.
    RemoveUnfinishedFiles(dir.Path(), false);
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{NewFileOf("0_0.bmp", "elsewhere", 1)});
    // With true no writer elsewhere can be at work in the folder, so the remaining file goes too.
    RemoveUnfinishedFiles(dir.Path(), true);
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{});
}

// Host names ignore letter case, and Windows upper-cases them: a leftover
// whose machine is this one's name in other letters is this machine's, judged
// by its process, whether or not the folder is held across machines.
TEST(ExportFolder, ThisMachinesNameInOtherLettersIsThisMachine) {
    const std::string here = ThisMachineName();
    std::vector<std::string> spellings;
    for (int (*change)(int) : {::toupper, ::tolower}) {
        std::string spelt = here;
        for (char& c : spelt) c = char(change(static_cast<unsigned char>(c)));
        if (spelt != here) spellings.push_back(spelt);
    }
    if (spellings.empty()) GTEST_SKIP() << "this machine's name, " << here << ", has no letters";
    const std::uint64_t ended = EndedProcess();
    const std::uint64_t alive = std::uint64_t(::getpid());
    for (const std::string& spelt : spellings) {
        SCOPED_TRACE(spelt);
        TempDir dir;
        WriteText(dir / NewFileOf("0_0.bmp", spelt, ended), "its writer gone");
        WriteText(dir / NewFileOf("1_0.bmp", spelt, alive), "its writer running");
        RemoveUnfinishedFiles(dir.Path(), false);
        EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{NewFileOf("1_0.bmp", spelt, alive)});
        RemoveUnfinishedFiles(dir.Path(), true);
        EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{NewFileOf("1_0.bmp", spelt, alive)});
    }
}

// A run as another user cannot signal root's processes (the system answers
// EPERM): a leftover whose writer is such a process, still running, stays;
// one whose writer has ended goes.
TEST(ExportFolder, AnotherUsersLiveWriterIsNotTakenForDead) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
    TempDir dir;
    constexpr uid_t Nobody = 65534;
    ASSERT_EQ(::chown(dir.Path().c_str(), Nobody, Nobody), 0);
    const std::string here = ThisMachineName();
    const std::string alive = NewFileOf("0_0.bmp", here, std::uint64_t(::getpid()));  // this test, root's
    WriteText(dir / alive, "root's, its writer running");
    WriteText(dir / NewFileOf("1_0.bmp", here, EndedProcess()), "its writer gone");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) ::_exit(3);
        RemoveUnfinishedFiles(dir.Path(), false);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "could not become nobody";
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{alive});
}

TEST(ExportFolder, AFolderHeldByAnotherRunIsNotCleared) {
    TempDir dir;
    const std::uint64_t ended = EndedProcess();
    WriteText(dir / NewFileOf("0_0.bmp", ThisMachineName(), ended), "left by a killed run");
    // Taking the lock clears the folder, so the first of the two leftovers disappears here.
    ExportFolderLock first(dir.Path());
    // Put there after the clearing. The second lock below would remove it if it cleared the folder
    // before finding out that it is refused.
    WriteText(dir / NewFileOf("0_1.bmp", ThisMachineName(), ended), "left by a killed run");
    EXPECT_THROW(ExportFolderLock second(dir.Path()), Exception);
    EXPECT_EQ(FolderNames(dir.Path()),
              (std::vector<std::string>{NewFileOf("0_1.bmp", ThisMachineName(), ended), FolderLockFileName}));
}

TEST(ExportFolder, ThisMachinesNameIsMadeOfSafeCharacters) {
    EXPECT_EQ(MachineNameFrom("build-7.example.org"), "build-7.example.org");
    // The blank, the slash and the backslash each become an underscore. The last letter is two
    // bytes in UTF-8 and becomes two, because the replacement goes byte by byte.
    EXPECT_EQ(MachineNameFrom("a b/c\\d\xC3\xA9"), "a_b_c_d__");
    // An empty name needs a substitute, since a file name without a machine is not recognized as a
    // run's own.
    EXPECT_EQ(MachineNameFrom(""), "unknown");
    const std::string here = ThisMachineName();
    // Whatever this machine is called, the names built from it must be readable again, or
    // leftovers would never be cleared.
    EXPECT_TRUE(ParseUnfinishedFileName(NewFileOf("0_0.bmp", here, 1)).has_value()) << here;
}

TEST(ExportFolder, ARunIntoAHeldFolderWritesNothing) {
    TempDir dir;
    std::filesystem::create_directory(dir / "Export");
    WriteText(dir / "Export" / "liste.txt", "old list");
    RecordingBatchView view(dir / "Export");
    view.Pick(0, dir / "missing.gif");
    ExportFolderLock other(dir / "Export");
    EXPECT_THROW(RunBatch(view), Exception);
    EXPECT_EQ(ReadText(dir / "Export" / "liste.txt"), "old list");
    EXPECT_EQ(FolderNames(dir / "Export"), (std::vector<std::string>{FolderLockFileName, "liste.txt"}));
    for (const std::string& call : view.calls) EXPECT_EQ(call.rfind("SlotText", 0), std::string::npos) << call;
}

// Error classes.

TEST(Errors, ClassHierarchy) {
    // EWriteError comes from EFilerError and not from EFileStreamError, so a handler for
    // EFileStreamError gets files that cannot be created or opened, but not a write that fails
    // later. Both meet in EStreamError. The extra parentheses keep the comma between the template
    // arguments from splitting the macro's argument.
    EXPECT_TRUE((std::is_base_of_v<EFileStreamError, EFCreateError>));
    EXPECT_TRUE((std::is_base_of_v<EStreamError, EFileStreamError>));
    EXPECT_TRUE((std::is_base_of_v<EFileStreamError, EFOpenError>));
    EXPECT_TRUE((std::is_base_of_v<EFilerError, EWriteError>));
    EXPECT_TRUE((std::is_base_of_v<EStreamError, EFilerError>));
    EXPECT_FALSE((std::is_base_of_v<EFileStreamError, EWriteError>));
    EXPECT_FALSE((std::is_base_of_v<EFilerError, EFCreateError>));
    EXPECT_TRUE((std::is_base_of_v<Exception, EStreamError>));
    EXPECT_TRUE((std::is_base_of_v<Exception, EInvalidOperation>));
    EXPECT_TRUE((std::is_base_of_v<Exception, EGIFException>));
}

TEST(Errors, CaughtAsTheirBaseKeepTheirNameAndMessage) {
    try {
        throw EFCreateError("Cannot create file \"x\". Is a directory");
    } catch (const EStreamError& error) {
        // Caught by reference, the object keeps its own type, so the name given is that of the
        // class thrown and not of the one in the handler.
        EXPECT_STREQ(error.ClassName(), "EFCreateError");
        EXPECT_STREQ(error.what(), "Cannot create file \"x\". Is a directory");
    }
    try {
        throw EWriteError("Stream write error");
    } catch (const EStreamError& error) {
        EXPECT_STREQ(error.ClassName(), "EWriteError");
        EXPECT_NE(dynamic_cast<const EFilerError*>(&error), nullptr);
        EXPECT_EQ(dynamic_cast<const EFileStreamError*>(&error), nullptr);
    }
}

struct FullStopCase {
    std::string Message;
    std::string Shown;
};

class FullStop : public ::testing::TestWithParam<FullStopCase> {};

TEST_P(FullStop, IsAddedAfterCharactersAboveIt) {
    // A full stop is added when the last byte is greater than the one for a full stop, 0x2E. The
    // question mark (0x3F) and the slash (0x2F) get one; the exclamation mark (0x21), the comma
    // (0x2C) and the quotation mark (0x22) do not. The last letter of "Umření" ends in byte 0xAD,
    // which counts as 173 only when read as unsigned; as a signed char it would be negative and
    // get none. An empty message stays empty.
    EXPECT_EQ(MessageWithFullStop(GetParam().Message), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(Errors, FullStop,
                         ::testing::Values(FullStopCase{"Stream write error", "Stream write error."},
                                           FullStopCase{"Ends with a full stop.", "Ends with a full stop."},
                                           FullStopCase{"Question?", "Question?."},
                                           FullStopCase{"Bang!", "Bang!"},
                                           FullStopCase{"comma,", "comma,"},
                                           FullStopCase{"slash/", "slash/."},
                                           FullStopCase{"quoted \"", "quoted \""},
                                           FullStopCase{"Umření", "Umření."},
                                           FullStopCase{"", ""}));

TEST(Errors, TheBoxSaysWhatMemoryWasFor) {
    EXPECT_EQ(MessageOf(std::bad_alloc()), "Not enough memory");
    EXPECT_EQ(MessageOf(EOutOfMemory("Not enough memory for a frame of 3000 x 3000 pixels")),
              "Not enough memory for a frame of 3000 x 3000 pixels");
    const EFCreateError create("Cannot create file \"/x/Export/0_0.bmp\". No such file or directory");
    EXPECT_EQ(MessageOf(create), create.what());
}

// A name in a message: every control character escaped, the rest kept.
TEST(Errors, OneLineEscapesWhatWouldBreakTheLineOrReachTheTerminal) {
    EXPECT_EQ(OneLine("walk.gif"), "walk.gif");
    EXPECT_EQ(OneLine("a\nb\r\tc"), "a\\nb\\r\\tc");
    EXPECT_EQ(OneLine("\x1b]0;title\a\x1b[2J"), "\\x1b]0;title\\x07\\x1b[2J");
    EXPECT_EQ(OneLine(std::string_view("a\0b", 3)), "a\\x00b");
    EXPECT_EQ(OneLine("\x7f"), "\\x7f");
    EXPECT_EQ(OneLine("\u009b2J \u0085"), "\\u009b2J \\u0085");   // C1 controls
    EXPECT_EQ(OneLine("Ch\u016Fze \u00A0\u00E9"), "Ch\u016Fze \u00A0\u00E9");  // letters and U+00A0 stay
    EXPECT_EQ(OneLine("\xC2"), "\xC2");  // a lead byte alone is no control
    EXPECT_EQ(OneLine(OneLine("a\nb")), OneLine("a\nb"));
}

TEST(Errors, SystemTextLosesTrailingBlanksBreaksAndFullStops) {
    // The characters are taken off the end for as long as they are blanks, tabs, line breaks or
    // full stops: here the line feed, the carriage return, then the full stop. The messages built
    // around such a text can then add their own punctuation. A text made of nothing else, such as
    // "...\n", ends up empty.
    EXPECT_EQ(TrimSystemErrorText("Access is denied.\r\n"), "Access is denied");
    EXPECT_EQ(TrimSystemErrorText("The file exists. \t"), "The file exists");
    EXPECT_EQ(TrimSystemErrorText("No change"), "No change");
    EXPECT_EQ(TrimSystemErrorText("...\n"), "");
    EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
}

// The bitmap.

TEST(Bitmap, OutsideReadsAreTransparentBlackAndWritesIgnored) {
    TBitmap32 bitmap = Bitmap(2, 2, {1, 2, 3, 4});
    EXPECT_EQ(bitmap.PixelS(1, 1), 4u);
    EXPECT_EQ(bitmap.PixelS(-1, 0), 0u);
    // Without a check of the column this would be index 2, the first pixel of the next row, and
    // would give 3 and not 0.
    EXPECT_EQ(bitmap.PixelS(2, 0), 0u);
    EXPECT_EQ(bitmap.PixelS(0, 2), 0u);
    // Unchecked, this would write at index 1 * 2 + 2 = 4, just past the four pixels.
    bitmap.SetPixelS(2, 1, 99);
    bitmap.SetPixelS(-1, -1, 99);
    bitmap.SetPixelS(0, 1, 7);
    // Only the write at x 0, y 1 lies inside; it is index 2, which changes from 3 to 7.
    EXPECT_EQ(std::vector<TColor32>(bitmap.Bits(), bitmap.Bits() + 4), (std::vector<TColor32>{1, 2, 7, 4}));
}

TEST(Bitmap, NegativeSizesAreZero) {
    TBitmap32 bitmap;
    bitmap.SetSize(-3, 5);
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 5);
    EXPECT_TRUE(bitmap.Empty());
}

// CopyRect from a 3 x 3 source holding 1 to 9 into a 2 x 2 target holding 0s.
struct CopyCase {
    const char* Name;
    // The order is left, top, right, bottom, and the last two lie just outside: {1, 1, 3, 3}
    // covers columns 1 and 2 of rows 1 and 2.
    TRect Target;                   // in the 2 x 2 target
    TRect Source;                   // in the 3 x 3 source
    std::vector<TColor32> Expected; // the target afterwards; empty: the pair is refused
};

class CopyRect : public ::testing::TestWithParam<CopyCase> {};

// The copy with the pixels as they are, row by row.
void CopyUnchanged(TBitmap32& target, const TRect& targetRect, const TBitmap32& source, const TRect& sourceRect) {
    // CopyRect checks the rectangles and then hands over pointers to their first pixels, so the
    // function passed in does no checking of its own.
    target.CopyRect(targetRect, source, sourceRect,
                    [](const TColor32* from, std::ptrdiff_t fromStride, TColor32* to, std::ptrdiff_t toStride, int width,
                       int height) {
                        // The strides count pixels, not bytes. A row is copied by itself because
                        // the rectangle may be narrower than its bitmap: two columns out of a
                        // source three wide are followed by a pixel that must be skipped.
                        for (int y = 0; y < height; ++y) std::copy_n(from + y * fromStride, width, to + y * toStride);
                    });
}

TEST_P(CopyRect, CopiesOneToOneOrRefusesWhatNeedsClipping) {
    const TBitmap32 source = Bitmap(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Begins as zeros, and the source holds none, so a 0 in the result is a pixel that was not
    // written.
    TBitmap32 target = Bitmap(2, 2, {0, 0, 0, 0});
    if (GetParam().Expected.empty()) {
        EXPECT_THROW(CopyUnchanged(target, GetParam().Target, source, GetParam().Source), std::invalid_argument);
    } else {
        CopyUnchanged(target, GetParam().Target, source, GetParam().Source);
    }
    const std::vector<TColor32> untouched = {0, 0, 0, 0};
    // A refused copy must leave the target untouched, even where the rectangles partly lie inside.
    EXPECT_EQ(std::vector<TColor32>(target.Bits(), target.Bits() + 4),
              GetParam().Expected.empty() ? untouched : GetParam().Expected);
}

// In the 3 x 3 source the rectangle {1, 1, 3, 3} holds 5, 6, 8 and 9, and {1, 0, 3, 1} holds 2 and
// 3, which go to the target's second row. A rectangle that sticks out is refused and not cut to
// fit, and so are rectangles of different sizes and a pair with nothing in it.
INSTANTIATE_TEST_SUITE_P(
    Bitmap, CopyRect,
    ::testing::Values(
        // The exporter's crop: the whole target from a rectangle of the source.
        CopyCase{"WholeTargetFromTheSourcesCorner", {0, 0, 2, 2}, {1, 1, 3, 3}, {5, 6, 8, 9}},
        CopyCase{"OnePixelIntoTheTargetsCorner", {1, 1, 2, 2}, {0, 2, 1, 3}, {0, 0, 0, 7}},
        CopyCase{"OneRow", {0, 1, 2, 2}, {1, 0, 3, 1}, {0, 0, 2, 3}},
        CopyCase{"SourcePastTheRight", {0, 0, 2, 2}, {2, 0, 4, 2}, {}},
        CopyCase{"SourceAboveTheTop", {0, 0, 2, 2}, {0, -1, 2, 1}, {}},
        CopyCase{"TargetPastTheBottom", {0, 1, 2, 3}, {0, 0, 2, 2}, {}},
        CopyCase{"TargetLeftOfTheLeft", {-1, 0, 1, 2}, {0, 0, 2, 2}, {}},
        CopyCase{"SizesDiffer", {0, 0, 2, 2}, {0, 0, 1, 2}, {}},
        CopyCase{"NothingToCopy", {0, 0, 0, 0}, {1, 1, 1, 1}, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

struct CanvasCase {
    const char* Name;
    int TargetWidth, TargetHeight, SourceWidth, SourceHeight;
};

class CanvasWithoutPixels : public ::testing::TestWithParam<CanvasCase> {};

TEST_P(CanvasWithoutPixels, DoesNotAllowDrawing) {
    TBitmap32 target;
    target.SetSize(GetParam().TargetWidth, GetParam().TargetHeight);
    TBitmap32 source;
    source.SetSize(GetParam().SourceWidth, GetParam().SourceHeight);
    // A 1 x 1 rectangle lies outside a bitmap without pixels, so it could also be refused as a bad
    // rectangle. The bitmaps must be checked first, for this exception and this text to come out.
    EXPECT_THAT([&] { CopyUnchanged(target, TRect{0, 0, 1, 1}, source, TRect{0, 0, 1, 1}); },
                ThrowsMessage<EInvalidOperation>(StrEq("Canvas does not allow drawing")));
}

// One size of 0 is enough: 3 x 0 and 0 x 4 have no pixels either.
INSTANTIATE_TEST_SUITE_P(Bitmap, CanvasWithoutPixels,
                         ::testing::Values(CanvasCase{"EmptyTarget", 0, 0, 2, 2}, CanvasCase{"NoTargetRows", 3, 0, 2, 2},
                                           CanvasCase{"EmptySource", 1, 1, 0, 0},
                                           CanvasCase{"NoSourceColumns", 1, 1, 0, 4}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Memory that serves one file after another grows to twice what is asked for,
// within the engine's limit, so that a somewhat larger file after it fits.

struct GrowthCase {
    const char* Name;
    std::size_t Needed, Limit, Expected;
};

class GrownCapacityRule : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(GrownCapacityRule, TwiceTheNeedWithinTheLimit) {
    // A need of 10 gives 20, and 51 with a limit of 100 gives 100, since 102 would pass it. The
    // result is never less than the need: 150 with the same limit stays 150. For the largest size
    // the doubling would wrap around, so the limit has to be compared without computing it first.
    EXPECT_EQ(GrownCapacity(GetParam().Needed, GetParam().Limit), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Memory, GrownCapacityRule,
                         ::testing::Values(GrowthCase{"Nothing", 0, 100, 0}, GrowthCase{"Small", 10, 100, 20},
                                           GrowthCase{"HalfTheLimit", 50, 100, 100},
                                           GrowthCase{"PastHalfTheLimit", 51, 100, 100},
                                           GrowthCase{"TheLimit", 100, 100, 100},
                                           GrowthCase{"PastTheLimit", 150, 100, 150},
                                           GrowthCase{"OddLimit", 50, 101, 100},
                                           GrowthCase{"LargestSize", std::size_t(-1), std::size_t(-1),
                                                      std::size_t(-1)}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A bitmap's sizes one after another: the memory it has after each, and
// whether that is the memory it had before.
struct BitmapStep {
    int Width, Height;
    // Counted in pixels, not bytes: a first frame of 10 x 10 needs 100 and gets 200.
    std::size_t Capacity;
    bool SameMemory;
};

struct BitmapGrowthCase {
    const char* Name;
    std::vector<BitmapStep> Steps;
};

class BitmapMemory : public ::testing::TestWithParam<BitmapGrowthCase> {};

TEST_P(BitmapMemory, GrowsToTwiceTheFrameWithinTheLargestFrame) {
    // One bitmap goes through all the steps of a case, so each step starts from the memory the
    // last one left.
    TBitmap32 bitmap;
    for (const BitmapStep& step : GetParam().Steps) {
        SCOPED_TRACE(std::to_string(step.Width) + " x " + std::to_string(step.Height));
        // Only compared afterwards and never read through, since SetSize may have released that
        // memory.
        const TColor32* before = bitmap.Bits();
        bitmap.SetSize(step.Width, step.Height);
        EXPECT_EQ(bitmap.Capacity(), step.Capacity);
        // New memory may happen to lie where the old did; memory kept always does.
        if (step.SameMemory) {
            EXPECT_EQ(bitmap.Bits(), before);
        }
        // An empty bitmap has no pixels to fill, and filling the large frames would make the
        // system supply real memory for tens of millions of pixels.
        if (bitmap.Empty() || bitmap.PixelCount() > 4096) continue;
        // Every pixel, and the slack past the last, can be written.
        std::fill_n(bitmap.Bits(), bitmap.PixelCount() + TBitmap32::Slack, Color32(1, 2, 3));
    }
}

// After 10 x 10 there is room for 200 pixels, so 20 x 10 just fits, while 21 x 10 needs 210 and
// moves to 420, which 30 x 14 then fills exactly. Smaller frames give nothing back: after 30 x 30
// the 1800 pixels stay through 3 x 3 and even 0 x 0, and 60 x 30 uses them without new memory.
INSTANTIATE_TEST_SUITE_P(
    Bitmap, BitmapMemory,
    ::testing::Values(
        BitmapGrowthCase{"FramesOfOneSize", {{10, 10, 200, false}, {10, 10, 200, true}, {10, 10, 200, true}}},
        BitmapGrowthCase{"LargerFramesWithinTwice", {{10, 10, 200, false}, {20, 10, 200, true}, {10, 19, 200, true}}},
        BitmapGrowthCase{"ALargerFramePastTwice", {{10, 10, 200, false}, {21, 10, 420, false}, {30, 14, 420, true}}},
        BitmapGrowthCase{"SmallerFramesKeepTheMemory", {{30, 30, 1800, false}, {3, 3, 1800, true}, {0, 0, 1800, true},
                                                        {60, 30, 1800, true}}},
        BitmapGrowthCase{"NoPixelsTakeNoMemory", {{0, 0, 0, false}, {0, 40, 0, false}, {1, 1, 2, false}}},
        // Past half the largest frame the engine converts, the room is that
        // frame, not twice the need: a hostile file's largest frames take no
        // more memory than before. The pixels written are only those of the
        // frame, so the room past them costs no pages.
        BitmapGrowthCase{"NearTheLargestFrame", {{6000, 6000, TBitmap32::MaxGrownPixels, false}}},
        BitmapGrowthCase{"TheLargestFrame", {{8192, 8192, TBitmap32::MaxGrownPixels, false}}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(BitmapMemory, GrowsNoFurtherThanTheLargestFrameAGifMayHave) {
    // The two limits are separate constants. If they drifted apart, the bitmap would reserve more
    // or less than the largest frame that is accepted.
    EXPECT_EQ(TBitmap32::MaxGrownPixels, MaxFramePixels);
}

// Reading a GIF: a file or device larger than the limit is refused, read or not.

struct TooLargeCase {
    const char* Name;
    std::function<std::filesystem::path(const TempDir&)> Make;
};

class TooLargeInput : public ::testing::TestWithParam<TooLargeCase> {};

TEST_P(TooLargeInput, IsRefusedWithItsPath) {
    TempDir dir;
    const std::filesystem::path path = GetParam().Make(dir);
    // 1 << 20 is 1048576, the number that the message must show.
    constexpr std::uint64_t Limit = 1 << 20;
    EXPECT_THAT([&] { ReadWholeFile(path, 0, Limit); },
                ThrowsMessage<EFOpenError>(
                    StrEq("Cannot open file \"" + path.string() + "\". It holds more than 1048576 bytes")));
}

INSTANTIATE_TEST_SUITE_P(
    Files, TooLargeInput,
    ::testing::Values(
        // A regular file is refused by its size, before it is read.
        TooLargeCase{"SparseFile",
                     [](const TempDir& dir) {
                         const std::filesystem::path path = dir / "big.gif";
                         { std::ofstream(path.string()); }
                         // One byte past the limit. The stream above has created the file, which
                         // resizing needs, and the added length is a hole that reads as zeros.
                         std::filesystem::resize_file(path, (1 << 20) + 1);
                         return path;
                     }}),
    [](const ::testing::TestParamInfo<TooLargeCase>& info) { return std::string(info.param.Name); });

// Only regular files are read: anything else is refused at once, without
// waiting for a writer or reading a byte.
struct SpecialInputCase {
    const char* Name;
    std::function<std::filesystem::path(const TempDir&)> Make;
    std::string Reason;
};

class SpecialInput : public ::testing::TestWithParam<SpecialInputCase> {};

TEST_P(SpecialInput, IsRefusedAtOnceWithItsPathAndWhatItIs) {
    TempDir dir;
    const std::filesystem::path path = GetParam().Make(dir);
    // Opening a pipe for reading normally waits for a writer, and /dev/zero never ends, so code
    // that went on to read would hang or run up to the limit where this test expects an immediate
    // refusal.
    EXPECT_THAT([&] { ReadWholeFile(path); },
                ThrowsMessage<EFOpenError>(StrEq("Cannot open file \"" + path.string() + "\". " + GetParam().Reason)));
}

std::filesystem::path MakeFifo(const TempDir& dir) {
    const std::filesystem::path path = dir / "walk.gif";
    EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
    return path;
}

std::filesystem::path MakeSocket(const TempDir& dir) {
    const std::filesystem::path path = dir / "s.gif";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path has to fit into this array, which holds 108 bytes on Linux, its end mark included.
    // A longer one would be cut, and the socket would then not lie at the path returned.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    // Binding is what creates the file; nothing has to listen on the socket.
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);  // the socket file stays
    return path;
}

// /dev/null is refused although reading it would end at once, so the kind of the file decides and
// not its content. A folder is reported in the system's own words, not in a sentence beginning "It
// is a".
INSTANTIATE_TEST_SUITE_P(
    Files, SpecialInput,
    ::testing::Values(
        SpecialInputCase{"NamedPipeWithoutWriter", MakeFifo, "It is a named pipe, not a regular file"},
        SpecialInputCase{"EndlessDevice", [](const TempDir&) { return std::filesystem::path("/dev/zero"); },
                         "It is a device, not a regular file"},
        SpecialInputCase{"RandomDevice", [](const TempDir&) { return std::filesystem::path("/dev/urandom"); },
                         "It is a device, not a regular file"},
        SpecialInputCase{"EmptyDevice", [](const TempDir&) { return std::filesystem::path("/dev/null"); },
                         "It is a device, not a regular file"},
        SpecialInputCase{"Socket", MakeSocket, "It is a socket, not a regular file"},
        SpecialInputCase{"Folder", [](const TempDir& dir) { return dir.Path(); }, SystemErrorText(EISDIR)}),
    [](const ::testing::TestParamInfo<SpecialInputCase>& info) { return std::string(info.param.Name); });

// A GIF that another program still has open for writing (a download, an
// editor saving) is refused rather than read in part; one open only for
// reading is read.
struct OtherOpenerCase {
    const char* Name;
    int Flags;     // how the other program has the file open
    bool Refused;
};

class OtherOpener : public ::testing::TestWithParam<OtherOpenerCase> {};

TEST_P(OtherOpener, WritingIsRefusedReadingIsNot) {
    TempDir dir;
    const std::filesystem::path path = dir / "walk.gif";
    WriteText(path, "GIF89a");
    // The last argument is 0, so no lock is taken: only the way the file is open can cause the
    // refusal.
    std::function<void()> release = HoldOpen(path, GetParam().Flags, 0);
    if (GetParam().Refused) {
        EXPECT_THAT([&] { ReadWholeFile(path); },
                    ThrowsMessage<EFOpenError>(
                        StrEq("Cannot open file \"" + path.string() + "\". Another program is writing it")));
    } else {
        // The six bytes are just the signature. Reading does not judge the content, so a file this
        // short passes.
        EXPECT_EQ(ReadWholeFile(path).size(), 6u);
    }
    release();
    // Also done in the case that was not refused, where releasing must change nothing.
    EXPECT_EQ(ReadWholeFile(path).size(), 6u);  // once the writer is done
}

INSTANTIATE_TEST_SUITE_P(Files, OtherOpener,
                         ::testing::Values(OtherOpenerCase{"ForWriting", O_WRONLY, true},
                                           OtherOpenerCase{"ForReadingAndWriting", O_RDWR, true},
                                           OtherOpenerCase{"ForAppending", O_WRONLY | O_APPEND, true},
                                           OtherOpenerCase{"ForReading", O_RDONLY, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ReadWholeFile, WhereNoLeaseCanBeHadTheFileIsReadAsBefore) {
    // A user who does not own the file and lacks CAP_LEASE cannot ask for a
    // lease: the file is read, writer or not.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to read another user's file without the capability";
    TempDir dir;
    const std::filesystem::path path = dir / "walk.gif";
    // The file belongs to root. The two permission changes below let another user reach the folder
    // and read the file.
    WriteText(path, "GIF89a");
    ::chmod(path.c_str(), 0644);
    ::chmod(dir.Path().c_str(), 0755);
    // A writer that would make the owner's read fail, as the tests above show. Only the missing
    // right to a lease lets the read through here.
    std::function<void()> release = HoldOpen(path, O_WRONLY, 0);
    // Becoming another user cannot be taken back, so a child does it. There the group is changed
    // before the user, because after the user the right to change the group is gone.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // nobody: neither the file's owner nor holding any capability.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        try {
            ::_exit(ReadWholeFile(path).size() == 6 ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Comes after the wait, so that the writer was there during the child's whole read.
    release();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the wrong bytes, 2: refused, 3: could not become nobody";
}

// The head's check sees the first bytes alone, before the rest is read.
std::vector<std::uint8_t> headSeen;

void RecordHead(const std::uint8_t* head, std::size_t size) {
    // Replaces what an earlier read left, so the size of the last head can be checked as well as
    // its bytes.
    headSeen.assign(head, head + size);
}

void RefuseHead(const std::uint8_t*, std::size_t) {
    // Stands for a check that turns a file down. The exception must come out of ReadWholeFile as
    // it is.
    throw EGIFException("refused by its head");
}

TEST(ReadWholeFile, TheHeadIsJudgedBeforeTheRest) {
    TempDir dir;
    Bytes bytes(100);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i);
    WriteBytes(dir / "long", bytes);
    WriteBytes(dir / "short", Bytes{1, 2, 3});
    std::vector<std::uint8_t> into;
    constexpr HeadCheck Record{16, RecordHead};
    EXPECT_EQ(ReadWholeFile(dir / "long", into, 0, MaxInputFileSize, Record), 100u);
    EXPECT_EQ(headSeen, Bytes(bytes.begin(), bytes.begin() + 16));
    EXPECT_EQ(Bytes(into.begin(), into.begin() + 100), bytes);  // the head is part of the bytes
    EXPECT_EQ(ReadWholeFile(dir / "short", into, 0, MaxInputFileSize, Record), 3u);
    EXPECT_EQ(headSeen, (Bytes{1, 2, 3}));
    EXPECT_THROW(ReadWholeFile(dir / "long", into, 0, MaxInputFileSize, HeadCheck{16, RefuseHead}), EGIFException);
    EXPECT_TRUE(into.empty());
}

// A file that grows while it is read is judged by what it holds at its end:
// past the limit it is refused, as a file that large from the start is,
// rather than taken cut at the limit.
struct GrowthWhileReadCase {
    const char* Name;
    std::size_t Added;  // bytes appended once the head is read; the file holds 100 before
    bool Refused;
};

constexpr std::uint64_t GrowthLimit = 1 << 20;
std::filesystem::path growingFile;
std::size_t growingBy = 0;

// The head's check that makes the file grow: it runs after the file was
// opened and its size taken, before the rest is read.
void GrowTheFile(const std::uint8_t*, std::size_t) {
    std::ofstream(growingFile, std::ios::binary | std::ios::app) << std::string(growingBy, 'g');
}

class GrowthWhileRead : public ::testing::TestWithParam<GrowthWhileReadCase> {};

TEST_P(GrowthWhileRead, PastTheLimitIsRefused) {
    TempDir dir;
    growingFile = dir / "walk.gif";
    growingBy = GetParam().Added;
    WriteBytes(growingFile, Bytes(100, 'G'));
    std::vector<std::uint8_t> into;
    if (GetParam().Refused) {
        EXPECT_THAT([&] { ReadWholeFile(growingFile, into, 0, GrowthLimit, HeadCheck{16, GrowTheFile}); },
                    ThrowsMessage<EFOpenError>(StrEq("Cannot open file \"" + growingFile.string() +
                                                     "\". It holds more than 1048576 bytes")));
        EXPECT_TRUE(into.empty());
    } else {
        EXPECT_EQ(ReadWholeFile(growingFile, into, 0, GrowthLimit, HeadCheck{16, GrowTheFile}), 100 + GetParam().Added);
    }
}

INSTANTIATE_TEST_SUITE_P(ReadWholeFile, GrowthWhileRead,
                         ::testing::Values(GrowthWhileReadCase{"WithinTheLimit", 5000, false},
                                           GrowthWhileReadCase{"ToTheLimit", GrowthLimit - 100, false},
                                           GrowthWhileReadCase{"OneBytePastTheLimit", GrowthLimit - 99, true},
                                           GrowthWhileReadCase{"FarPastTheLimit", 3 * GrowthLimit, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ReadWholeFile, FileOfExactlyTheLimitIsRead) {
    TempDir dir;
    const std::filesystem::path path = dir / "limit.gif";
    { std::ofstream(path.string()); }
    // The limit itself is still allowed; one byte more is the refused case tested further up.
    std::filesystem::resize_file(path, 1 << 20);
    EXPECT_EQ(ReadWholeFile(path, 0, 1 << 20).size(), std::size_t(1) << 20);
}

TEST(ReadWholeFile, AReadThatFailsAfterTheOpenIsAStreamReadError) {
    // The process's own memory opens like a file, and reading it from address
    // 0, where nothing is mapped, fails with EIO.
    const std::filesystem::path memory = "/proc/self/mem";
    if (!std::filesystem::exists(memory)) GTEST_SKIP() << memory << " is absent";
    // Linux shows this entry as a regular file, so the checks at the opening pass and the failure
    // comes from the read. It must be EReadError and not EFOpenError.
    EXPECT_THAT([&] { ReadWholeFile(memory, 0, 1 << 20); }, ThrowsMessage<EReadError>(StrEq("Stream read error")));
    TGIFImage image;
    EXPECT_THROW(image.LoadFromFile(memory), EReadError);
}

// The descriptors this process has open.
std::size_t OpenDescriptors() {
    // Listing the folder opens a descriptor of its own, which is counted too. That happens in each
    // call alike, so two counts can be compared.
    return std::size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                     std::filesystem::directory_iterator()));
}

TEST(ReadWholeFile, AFailedReadLeavesNoFileOpen) {
    if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "/proc/self/mem is absent";
    TempDir dir;
    const std::filesystem::path large = dir / "large.gif";
    { std::ofstream(large.string()); }
    std::filesystem::resize_file(large, (1 << 20) + 1);
    // Counted after the file has been made and its stream closed, so that only the reads below can
    // change the number.
    const std::size_t before = OpenDescriptors();
    // The four failures come at different points: during the read, at the size, at a device and at
    // a folder. Each way out must close what was opened.
    EXPECT_THROW(ReadWholeFile("/proc/self/mem", 0, 1 << 20), EReadError);
    EXPECT_THROW(ReadWholeFile(large, 0, 1 << 20), EFOpenError);
    EXPECT_THROW(ReadWholeFile("/dev/null"), EFOpenError);
    EXPECT_THROW(ReadWholeFile(dir.Path()), EFOpenError);
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(ReadWholeFile, MemoryThatRunsOutLeavesNoFileOpen) {
#ifdef LUMARIS_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    // A file within the size limit whose bytes do not fit in the address
    // space left: the read fails with EOutOfMemory, naming the file and its
    // size, in a child process whose address space is limited, and closes the
    // file first.
    TempDir dir;
    const std::filesystem::path path = dir / "sparse.gif";
    { std::ofstream(path.string()); }
    // 512 MiB, four times the 128 MiB that the child is left with below.
    std::filesystem::resize_file(path, std::uintmax_t(512) << 20);  // sparse: takes no disk
    // Limiting the address space would hamper the rest of the test program, so a child takes the
    // limit and reports through its exit code.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The size of the process is read from here: the loop takes the first word of a line and
        // skips the rest until it meets the one wanted. The number after it is in units of 1024
        // bytes.
        std::ifstream status("/proc/self/status");
        std::string key;
        rlim_t sizeKb = 0;
        while (status >> key && key != "VmSize:") status.ignore(1 << 10, '\n');
        status >> sizeKb;
        // What the process uses now, turned into bytes by the shift of 10, plus 128 MiB. That
        // leaves room for ordinary work and none for the file.
        const rlimit limit{(sizeKb << 10) + (rlim_t(128) << 20), (sizeKb << 10) + (rlim_t(128) << 20)};
        // The size stays 0 when the line was not found. The limit would then be too low for the
        // process to run, so it is not set.
        if (sizeKb == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(4);
        // The status stream is open now and still open at the second count, so it does not affect
        // the comparison.
        const std::size_t before = OpenDescriptors();
        try {
            ReadWholeFile(path);
            ::_exit(3);
        } catch (const EOutOfMemory& error) {
            // The size in the message is 512 << 20 = 536870912, the length of the file and not the
            // memory that was asked for.
            const std::string expected =
                "Not enough memory to read file \"" + path.string() + "\" (" + std::to_string(512 << 20) + " bytes)";
            if (error.what() != expected) ::_exit(5);
            ::_exit(OpenDescriptors() == before ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: a descriptor left open, 2: another error, 3: no error, 4: no limit, 5: another message";
#endif
}

TEST(ReadWholeFile, DecoderRefusesAFileLargerThanAnyAnimationNeeds) {
    TempDir dir;
    const std::filesystem::path path = dir / "huge.gif";
    { std::ofstream(path.string()); }
    // One byte past the limit that applies when the caller names none, which is how the decoder is
    // called here. The file has no content, so a refusal for its size must come before any look at
    // the format.
    std::filesystem::resize_file(path, MaxInputFileSize + 1);  // sparse: takes no disk
    TGIFImage image;
    EXPECT_THROW(image.LoadFromFile(path), EFOpenError);
}

}  // namespace
}  // namespace lumaris::test
