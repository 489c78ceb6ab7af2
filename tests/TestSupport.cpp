#include "TestSupport.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "Platform.h"
#include "Slots.h"

namespace lumaris::test {

#ifdef _WIN32
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND and ERROR_ACCESS_DENIED.
std::string MissingFileText() { return SystemErrorText(2); }
std::string MissingFolderText() { return SystemErrorText(3); }
std::string FolderAsFileText() { return SystemErrorText(5); }
std::string FileAsFolderText() { return SystemErrorText(3); }
#else
std::string MissingFileText() { return SystemErrorText(ENOENT); }
std::string MissingFolderText() { return SystemErrorText(ENOENT); }
std::string FolderAsFileText() { return SystemErrorText(EISDIR); }
std::string FileAsFolderText() { return SystemErrorText(ENOTDIR); }
#endif

namespace {

std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
}

}  // namespace

BmpImage ReadBmp(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    BmpImage image;
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
        ADD_FAILURE() << path << " is not a BMP file";
        return image;
    }
    image.Width = int(U32At(bytes, 18));
    image.Height = -int(std::int32_t(U32At(bytes, 22)));  // stored negative: top row first
    const std::size_t count = std::size_t(image.Width) * std::size_t(image.Height);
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

std::vector<std::uint8_t> PlainAnimation(int frames) {
    return SimpleAnimation(std::vector<FramePixels>(std::size_t(frames), Filled(3, 2, Rgb{10, 20, 30})));
}

}  // namespace

std::size_t StrayByteOffset(int kept) {
    // Where the trailer of the file of the kept frames alone lies.
    return PlainAnimation(kept).size() - 1;
}

std::vector<std::uint8_t> DamagedAnimation(int frames, int kept, DamageKind kind) {
    std::vector<std::uint8_t> bytes = PlainAnimation(frames);
    const std::size_t next = StrayByteOffset(kept);
    if (kind == DamageKind::StrayByte) {
        bytes[next] = 0x00;
    } else {
        // Without the kept frame's block terminator and its last byte of data.
        bytes.resize(next - 2);
    }
    return bytes;
}

#ifndef _WIN32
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
    int ready[2];
    int done[2];
    if (::pipe(ready) != 0 || ::pipe(done) != 0) {
        ADD_FAILURE() << "no pipe for the child that locks " << path;
        return [] {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // Tells the parent whether the lock is taken, then keeps it until the
        // parent closes its end of done.
        ::close(done[1]);
        const int fd = ::open(path.c_str(), flags);
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;  // from the start, l_len 0: to the end
        char byte = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 1 : 0;
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(done[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    (void)!::read(ready[0], &byte, 1);
    EXPECT_EQ(byte, 1) << "the child could not lock " << path;
    return [=] {
        ::close(done[1]);
        ::waitpid(child, nullptr, 0);
        for (int fd : {ready[0], ready[1], done[0]}) ::close(fd);
    };
}

}  // namespace

std::function<void()> HoldWithLockfInAChild(const std::filesystem::path& path) {
    // lockf(F_LOCK, 0) is a write lock of the whole file.
    return HoldWithFcntlLockInAChild(path, O_RDWR, F_WRLCK);
}

std::function<void()> HoldWithReadLockInAChild(const std::filesystem::path& path) {
    return HoldWithFcntlLockInAChild(path, O_RDONLY, F_RDLCK);
}
#endif

const char* ColorName(SlotColor color) {
    switch (color) {
        case SlotColor::clSilver: return "clSilver";
        case SlotColor::clWindow: return "clWindow";
        case SlotColor::clYellow: return "clYellow";
        case SlotColor::clLime: return "clLime";
    }
    return "?";
}

RecordingView::RecordingView(std::filesystem::path exe)
    : exeName(std::move(exe)), slotColors(SlotCount) {
    for (std::string_view label : SlotLabels) slotTexts.emplace_back(label);
}

std::string RecordingView::SlotText(int slotIndex) {
    calls.push_back("SlotText " + std::to_string(slotIndex));
    return slotTexts.at(std::size_t(slotIndex));
}

void RecordingView::SetSlotText(int slotIndex, const std::string& text) {
    calls.push_back("SetSlotText " + std::to_string(slotIndex) + " " + text);
    slotTexts.at(std::size_t(slotIndex)) = text;
}

void RecordingView::SetPreviewColor(TRgb color) {
    calls.push_back("SetPreviewColor " + std::to_string(color.Red) + " " + std::to_string(color.Green) + " " +
                    std::to_string(color.Blue));
}

void RecordingView::SetCaption(const std::string& text) {
    calls.push_back("SetCaption " + text);
    caption = text;
}

void RecordingView::FocusForm() {
    calls.push_back("FocusForm");
    focus = "Form";
}

void RecordingView::FocusConvert() {
    calls.push_back("FocusConvert");
    focus = "Convert";
}

void RecordingView::SetDialogTitle(const std::string& title) {
    calls.push_back("SetDialogTitle " + title);
}

bool RecordingView::ExecuteDialog() {
    calls.push_back("ExecuteDialog");
    if (!dialogAnswer) return false;
    dialogFileName = *dialogAnswer;
    return true;
}

void RecordingView::SetDialogFileName(const std::string& fileName) {
    calls.push_back("SetDialogFileName " + fileName);
    dialogFileName = fileName;
}

void RecordingView::ShowBox(TBoxIcon icon, const std::string& text) {
    calls.push_back("ShowBox");
    boxes.push_back((icon == TBoxIcon::Error ? "Error: " : "Warning: ") + text);
}

bool RecordingView::AskYesNo(const std::string& text) {
    calls.push_back("AskYesNo");
    questions.push_back(text);
    return answerYes;
}

void RecordingView::CloseWindow() {
    calls.push_back("CloseWindow");
    closed = true;
}

void RecordingView::SetSlotColor(int slotIndex, SlotColor color) {
    calls.push_back("SetSlotColor " + std::to_string(slotIndex) + " " + ColorName(color));
    slotColors.at(std::size_t(slotIndex)) = ColorName(color);
}

void RecordingView::SetConvertEnabled(bool enabled) {
    calls.push_back(enabled ? "SetConvertEnabled true" : "SetConvertEnabled false");
    convertEnabled = enabled;
}

bool RecordingView::RemoveTransparency() {
    calls.push_back("RemoveTransparency");
    return removeTransparency;
}

void RecordingView::SetProgressPosition(int position) {
    calls.push_back("SetProgressPosition " + std::to_string(position));
    progressPosition = position;
}

int RecordingView::ProgressMax() {
    calls.push_back("ProgressMax");
    return progressMax;
}

void RecordingView::PreviewChanged() {
    calls.push_back("PreviewChanged");
}

void RecordingView::ProcessMessages() {
    calls.push_back("ProcessMessages");
    if (onProcessMessages) onProcessMessages(*this);
}

std::filesystem::path RecordingView::ExeName() {
    calls.push_back("ExeName");
    return exeName;
}

}  // namespace lumaris::test
