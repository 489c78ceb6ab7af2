/*
 * Provokes and measures what the engine's tests need: expected system error texts, decoded BMP
 * files, damaged GIF bytes, files locked by another holder, and a scripted view of a run. The GIF
 * helpers build on one another, so the place of the damage is computed from a shorter file and not
 * stored as a number. The lock helpers take their lock before they return and hand back a function
 * that releases it, which the caller has to call. RecordingBatchView answers the run from its
 * public fields and appends one text per call to calls, which tests then compare or filter by
 * prefix.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#endif

#include "Slots.h"
#include "SystemText.h"

namespace lumaris::test {

#ifdef _WIN32
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND and ERROR_ACCESS_DENIED.
std::string MissingFileText() { return SystemErrorText(2); }
std::string MissingFolderText() { return SystemErrorText(3); }
std::string FolderAsFileText() { return SystemErrorText(5); }
std::string FileAsFolderText() { return SystemErrorText(3); }
std::string FileWhereAFolderIsMadeText() { return SystemErrorText(183); }
#else
std::string MissingFileText() { return SystemErrorText(ENOENT); }
// POSIX gives ENOENT for a missing file and for a missing folder on its path, so these two texts
// are equal here, while Windows tells them apart as 2 and 3.
std::string MissingFolderText() { return SystemErrorText(ENOENT); }
std::string FolderAsFileText() { return SystemErrorText(EISDIR); }
std::string FileAsFolderText() { return SystemErrorText(ENOTDIR); }
std::string FileWhereAFolderIsMadeText() { return SystemErrorText(ENOTDIR); }
#endif

namespace {

// Little-endian, with no bounds check: the caller must make sure that at + 3 lies inside bytes.
// Each byte is widened before its shift, so a top byte of 0x80 or more does not overflow a signed
// int.
std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
}

}  // namespace

BmpImage ReadBmp(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    BmpImage image;
    // The size test comes first because it also covers the reads of bytes 0 and 1 and of the
    // header fields at 18 and 22.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
        ADD_FAILURE() << path << " is not a BMP file";
        return image;
    }
    image.Width = int(U32At(bytes, 18));
    image.Height = -int(std::int32_t(U32At(bytes, 22)));  // stored negative: top row first
    const std::size_t count = std::size_t(image.Width) * std::size_t(image.Height);
    // The size must match exactly: 3 x 2 pixels need 54 + 4 * 6 = 78 bytes. A bottom-up file
    // stores a positive height, which is negative after the sign change above and is refused here.
    // This check must stay ahead of the loop, since count is meaningless for a negative size.
    if (image.Width < 0 || image.Height < 0 || bytes.size() != 54 + 4 * count) {
        ADD_FAILURE() << path << " has " << bytes.size() << " bytes for " << image.Width << " x " << image.Height;
        return BmpImage{};
    }
    for (std::size_t i = 0; i < count; ++i) image.Pixels.push_back(U32At(bytes, 54 + 4 * i));
    return image;
}

FramePixels Filled(int width, int height, Rgb colour) {
    return FramePixels{width, height, std::vector<Rgb>(std::size_t(width) * std::size_t(height), colour)};
}

namespace {

// All frames are identical, so a file of fewer frames equals the start of a longer one up to its
// trailer. StrayByteOffset relies on this.
std::vector<std::uint8_t> PlainAnimation(int frames) {
    return SimpleAnimation(std::vector<FramePixels>(std::size_t(frames), Filled(3, 2, Rgb{10, 20, 30})));
}

}  // namespace

std::size_t StrayByteOffset(int kept) {
    // Where the trailer of the file of the kept frames alone lies.
    return PlainAnimation(kept).size() - 1;
}

// Needs kept from 1 to frames, as the write at next is not checked. With kept below frames, next
// is where the following frame's image separator stands; with kept equal to frames it is the
// trailer.
std::vector<std::uint8_t> DamagedAnimation(int frames, int kept, DamageKind kind) {
    std::vector<std::uint8_t> bytes = PlainAnimation(frames);
    const std::size_t next = StrayByteOffset(kept);
    if (kind == DamageKind::StrayByte) {
        // Zero is none of the bytes that may start a GIF block: 0x2C for an image, 0x21 for an
        // extension, 0x3B for the trailer.
        bytes[next] = 0x00;
    } else {
        // Without the kept frame's block terminator and its last byte of data.
        bytes.resize(next - 2);
    }
    return bytes;
}

#ifndef _WIN32
// The flock lock belongs to the open file, so closing fd releases it. Call the returned function
// exactly once: dropping it keeps the file locked, and a second call could close an unrelated file
// that got the same number.
std::function<void()> HoldOpen(const std::filesystem::path& path, int flags, int lock) {
    const int fd = ::open(path.c_str(), flags);
    EXPECT_GE(fd, 0) << path;
    if (lock != 0) {
        EXPECT_EQ(::flock(fd, lock), 0) << path;
    }
    return [fd] { ::close(fd); };
}

namespace {

// The holder of the two functions below: a child process with an fcntl lock
// of the given type on all of the file, opened with flags.
std::function<void()> HoldWithFcntlLockInAChild(const std::filesystem::path& path, int flags, short type) {
    // ready carries one byte from child to parent; done carries no data, its closing is the
    // signal. The child must close its own copy of done[1], or its read would never see the end.
    int ready[2];
    int done[2];
    if (::pipe(ready) != 0 || ::pipe(done) != 0) {
        ADD_FAILURE() << "no pipe for the child that locks " << path;
        return [] {};
    }
    // fcntl locks belong to a process and never conflict within it, so only another process can
    // hold one against this one.
    const pid_t child = ::fork();
    if (child == 0) {
        // Tells the parent whether the lock is taken, then keeps it until the
        // parent closes its end of done.
        ::close(done[1]);
        const int fd = ::open(path.c_str(), flags);
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;  // from the start, l_len 0: to the end
        // F_SETLK fails at once instead of waiting, so a file already locked gives 0 here, just as
        // a failed open does.
        char byte = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 1 : 0;
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(done[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    (void)!::read(ready[0], &byte, 1);
    EXPECT_EQ(byte, 1) << "the child could not lock " << path;
    // Waiting for the child after closing done[1] means the lock is gone by the time this function
    // returns.
    return [=] {
        ::close(done[1]);
        ::waitpid(child, nullptr, 0);
        for (int fd : {ready[0], ready[1], done[0]}) ::close(fd);
    };
}

}  // namespace

// A write lock needs a descriptor open for writing, hence O_RDWR.
std::function<void()> HoldWithLockfInAChild(const std::filesystem::path& path) {
    // lockf(F_LOCK, 0) is a write lock of the whole file.
    return HoldWithFcntlLockInAChild(path, O_RDWR, F_WRLCK);
}

std::function<void()> HoldWithReadLockInAChild(const std::filesystem::path& path) {
    return HoldWithFcntlLockInAChild(path, O_RDONLY, F_RDLCK);
}

const std::filesystem::path& ProgramForNobody(const std::filesystem::path& program) {
    static const TempDir folder;
    static std::map<std::filesystem::path, std::filesystem::path> copies;
    // A repeated call finds the entry and skips the copying. The returned reference stays valid
    // because map entries do not move when others are added.
    const auto [copy, made] = copies.emplace(program, folder / program.filename());
    if (made) {
        ::chmod(folder.Path().c_str(), 0755);
        std::filesystem::copy_file(program, copy->second, std::filesystem::copy_options::overwrite_existing);
        ::chmod(copy->second.c_str(), 0755);
    }
    return copy->second;
}
#endif

RecordingBatchView::RecordingBatchView(std::filesystem::path folder) : exportDir(std::move(folder)) {
    for (std::string_view label : SlotLabels) slotTexts.emplace_back(label);
}

std::filesystem::path RecordingBatchView::ExportDir() {
    calls.push_back("ExportDir");
    return exportDir;
}

std::string RecordingBatchView::SlotText(int slotIndex) {
    calls.push_back("SlotText " + std::to_string(slotIndex));
    return slotTexts.at(std::size_t(slotIndex));
}

bool RecordingBatchView::RemoveTransparency() {
    calls.push_back("RemoveTransparency");
    return removeTransparency;
}

void RecordingBatchView::RunStarted() { calls.push_back("RunStarted"); }

// The path is left out of the record, so expected texts do not depend on the folder a test uses.
void RecordingBatchView::SlotStarted(int slotIndex, const std::string&) {
    calls.push_back("SlotStarted " + std::to_string(slotIndex));
}

void RecordingBatchView::SlotLoaded(int slotIndex, const FrameUse& use) {
    calls.push_back("SlotLoaded " + std::to_string(slotIndex) + ": " + std::to_string(use.FrameCount) + " frames, " +
                    std::to_string(use.FramesPerBlock) + " a block, " + std::to_string(use.LeftOver) + " left over");
}

void RecordingBatchView::FrameLoaded(const FramePlace& place) {
    calls.push_back("FrameLoaded slot " + std::to_string(place.SlotIndex) + " pass " + std::to_string(place.Pass) +
                    " index " + std::to_string(place.OutputIndex) + " frame " + std::to_string(place.FrameNumber));
}

void RecordingBatchView::ProcessMessages() {
    calls.push_back("ProcessMessages");
    // Recorded first, so whatever the callback causes comes later in calls. The callback may
    // change the fields that answer the rest of the run.
    if (onProcessMessages) onProcessMessages(*this);
}

void RecordingBatchView::PassDone(int slotIndex, int pass, int outputIndex) {
    calls.push_back("PassDone " + std::to_string(slotIndex) + " " + std::to_string(pass) + " " +
                    std::to_string(outputIndex));
}

void RecordingBatchView::SlotPassed(int slotIndex) { calls.push_back("SlotPassed " + std::to_string(slotIndex)); }

void RecordingBatchView::RunEnded(bool completed) {
    calls.push_back(completed ? "RunEnded completed" : "RunEnded failed");
}

bool RecordingBatchView::KeepOtherSlots(const OtherSlots& others) {
    calls.push_back("KeepOtherSlots: " + KeepOtherSlotsQuestion(others));
    asked = others;
    return keepOthers;
}

void RecordingBatchView::EarlierListUnread(const std::string& reason) {
    calls.push_back("EarlierListUnread: " + reason);
}

void RecordingBatchView::StaleFramesFound(const StaleFrames& stale) {
    calls.push_back("StaleFramesFound: " + StaleFramesLine(stale));
    // Stored before onStale runs, so the callback can already read it.
    found = stale;
    if (onStale) onStale(stale);
}

std::vector<std::string> RecordingBatchView::CallsStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : calls) {
        // Matches only at the start of the text, and by characters: "PassDone 1" also finds
        // "PassDone 12 0 3".
        if (call.rfind(prefix, 0) == 0) found.push_back(call);
    }
    return found;
}

std::vector<std::string> FrameLines(const FrameList& list) {
    const std::string_view text = list.Text();
    std::vector<std::string> lines;
    // For "a\r\nb\r\n" start goes 0, 3, 6 and stops at the size, so no empty last line is added.
    // An empty list gives no lines, and an unterminated tail fails the test and is dropped.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) {
            ADD_FAILURE() << "the list's last line has no CR LF";
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::filesystem::path WriteEightFrames(const std::filesystem::path& path, Rgb colour) {
    std::vector<FramePixels> frames;
    for (int i = 0; i < 8; ++i) frames.push_back(Filled(i + 1, 2, colour));
    WriteBytes(path, SimpleAnimation(frames));
    return path;
}

}  // namespace lumaris::test
