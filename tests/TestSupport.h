// Helpers shared by the test suites on top of the fixtures (temporary
// folders, file bytes, GIF files): the system's error texts, BMP reading,
// frame lists and a view of the run that records every call.
#pragma once

#include <gmock/gmock.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Batch.h"
#include "Bitmap32.h"
#include "Files.h"
#include "FrameList.h"
#include "GifWriter.h"
#include "SystemText.h"
#include "TempDir.h"

// Defined in a build with the address sanitizer, which needs far more
// address space than a test's memory limit leaves.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMARIS_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LUMARIS_ADDRESS_SANITIZER 1
#endif

namespace lumaris::test {

// The matchers error checks use: EXPECT_THAT([&] { ...; }, ThrowsMessage<EFOpenError>(StrEq("...")).
using ::testing::HasSubstr;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The system's texts that the engine's file errors end in, for the failures
// the tests provoke; each system words and numbers them its own way.
std::string MissingFileText();    // a file that is not in its existing folder
std::string MissingFolderText();  // a folder of the path is missing
std::string FolderAsFileText();   // a folder where a file is opened or created
std::string FileAsFolderText();   // a file where a folder of the path should be
std::string FileWhereAFolderIsMadeText();  // a file where a folder is to be made

// A 32-bit top-down BMP file as this program writes it: its size and pixels.
struct BmpImage {
    int Width = 0;                 // in pixels
    int Height = 0;                // in pixels
    std::vector<TColor32> Pixels;  // Width x Height, row by row from the top
    TColor32 At(int x, int y) const { return Pixels[std::size_t(y) * std::size_t(Width) + std::size_t(x)]; }
};
// Reads the size from the header and the pixels from byte 54 on; fails the
// calling test (and returns an empty image) when the file is not such a BMP.
BmpImage ReadBmp(const std::filesystem::path& path);

constexpr TColor32 Opaque(Rgb colour) {
    return Color32(colour.Red, colour.Green, colour.Blue);
}

// A frame for SimpleAnimation filled with one colour.
FramePixels Filled(int width, int height, Rgb colour);

// A SimpleAnimation of frames 3 x 2 pixels of one colour, damaged after its
// first kept frames: cut inside the last kept frame's pixel data, or with a
// stray byte (0x00) where the block after it starts, which is at
// StrayByteOffset(kept). A stray byte after the last frame takes the trailer's place.
enum class DamageKind { CutInPixelData, StrayByte };
std::vector<std::uint8_t> DamagedAnimation(int frames, int kept, DamageKind kind);
std::size_t StrayByteOffset(int kept);

#ifndef _WIN32
// Another holder of a file, until the returned function is called: this
// process with the file open with flags (open(2)), under the flock lock
// (LOCK_SH or LOCK_EX; 0 for none).
std::function<void()> HoldOpen(const std::filesystem::path& path, int flags, int lock);
// Another holder of a file, until the returned function is called: a child
// process with an fcntl lock (lockf) on all of it.
std::function<void()> HoldWithLockfInAChild(const std::filesystem::path& path);
// The same with a read lock (F_RDLCK), through a descriptor open only for
// reading: a reader that keeps writers out, though it writes nothing itself.
std::function<void()> HoldWithReadLockInAChild(const std::filesystem::path& path);

// A copy of program that the user nobody can run, for the tests that run it
// as nobody: the build may lie where nobody cannot reach it (a clone under a
// folder of mode 0700, as mktemp -d makes one). In a folder of its own under
// the system's temporary folder, made at the first call for the program and
// removed when the test program ends.
const std::filesystem::path& ProgramForNobody(const std::filesystem::path& program);
#endif

// Stands in for whoever starts a run (the window, the command line): answers
// from its fields and records every call the run makes on it, in order, as a
// short text such as "SlotStarted 4" or "PassDone 4 0 20". The frames go into
// the preview the view base keeps; handing it out is not recorded.
class RecordingBatchView : public BatchView {
public:
    explicit RecordingBatchView(std::filesystem::path exportDir);

    std::filesystem::path ExportDir() override;
    std::string SlotText(int slotIndex) override;
    bool RemoveTransparency() override;

    void RunStarted() override;
    void SlotStarted(int slotIndex, const std::string& path) override;
    void SlotLoaded(int slotIndex, const FrameUse& use) override;
    void FrameLoaded(const FramePlace& place) override;
    void ProcessMessages() override;
    void PassDone(int slotIndex, int pass, int outputIndex) override;
    void SlotPassed(int slotIndex) override;
    void RunEnded(bool completed) override;
    bool KeepOtherSlots(const OtherSlots& others) override;
    void EarlierListUnread(const std::string& reason) override;
    void StaleFramesFound(const StaleFrames& stale) override;

    // Picks a file for a slot (by its index, order - 1).
    void Pick(int slotIndex, const std::filesystem::path& gif) { slotTexts[std::size_t(slotIndex)] = DisplayPath(gif); }
    // The calls that start with prefix, in order.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;

    std::filesystem::path exportDir;
    std::vector<std::string> slotTexts;  // starts as the labels
    bool removeTransparency = true;
    // Runs inside ProcessMessages, as user input handled during a run would.
    std::function<void(RecordingBatchView&)> onProcessMessages;
    // What KeepOtherSlots answers, and what it was asked.
    bool keepOthers = false;
    std::optional<OtherSlots> asked;
    // The stale frames the run reported; onStale runs when it reports them.
    std::optional<StaleFrames> found;
    std::function<void(const StaleFrames&)> onStale;

    std::vector<std::string> calls;
};

// The lines of a frame list, as liste.txt holds them (without their CR LF).
std::vector<std::string> FrameLines(const FrameList& list);

// Writes an animation of eight frames (one each pass) of one colour at path;
// frame i is i + 1 pixels wide and 2 high, so each frame file tells which frame
// it holds.
std::filesystem::path WriteEightFrames(const std::filesystem::path& path, Rgb colour);


}  // namespace lumaris::test
