/*
 * Runs one conversion of the filled slots into an export folder and words the texts that tell of
 * its results. RunBatch takes the slots in ascending order and lets each converted one append its
 * lines to a shared FrameList. It then blends in the lines kept from the earlier liste.txt, works
 * out which frame files the new list leaves unnamed, and saves that list last. The report
 * functions only build strings from FrameUse and TGIFDamage, an empty string meaning there is
 * nothing to tell.
 */
#include "Batch.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include "Errors.h"
#include "Exporter.h"
#include "FolderLock.h"
#include "Folders.h"
#include "SystemText.h"

namespace lumaris {

namespace {

// "1 frame", "3 frames".
std::string Frames(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " frame" : " frames");
}

// Where the blocks ended, by the images met before: "after frame 12".
std::string AfterImages(int images) {
    return images == 0 ? "before the first frame" : "after frame " + std::to_string(images);
}

std::string EndReport(const TGIFDamage& damage) {
    using TEnd = TGIFDamage::TEnd;
    switch (damage.End) {
    case TEnd::Trailer: break;
    case TEnd::AtBlock: return "the file ends " + AfterImages(damage.ImagesBeforeEnd) + ", without its trailer";
    case TEnd::InExtension:
        return "the file ends inside an extension " + AfterImages(damage.ImagesBeforeEnd);
    case TEnd::InPixelData:
        // Here the count itself names the frame, so it has to include the image that was cut
        // short: 3 gives "inside frame 3's pixel data", where the other cases say "after frame 3".
        return "the file ends inside frame " + std::to_string(damage.ImagesBeforeEnd) + "'s pixel data";
    case TEnd::UnknownBlock: {
        constexpr char Hex[] = "0123456789ABCDEF";
        // One digit for each half of the byte: 167 gives Hex[10] and Hex[7], so "0xA7". A value
        // above 255 would index past the digits.
        const std::string byte = {'0', 'x', Hex[damage.EndByte >> 4], Hex[damage.EndByte & 15]};
        return "byte " + byte + " at " + std::to_string(damage.EndOffset) + ", " +
               AfterImages(damage.ImagesBeforeEnd) + ", read as the end";
    }
    }
    return {};
}

}  // namespace

void MakeExportFolder(const std::filesystem::path& exportDir) {
    if (const std::error_code notMade = MakeFolders(exportDir)) {
        throw Exception("Cannot create folder \"" + OneLine(DisplayPath(exportDir)) + "\". " +
                        TrimSystemErrorText(notMade.message()));
    }
}

std::string DamageReport(const TGIFDamage& damage) {
    std::string report;
    if (damage.RejectedImages == 1) {
        report = "frame " + std::to_string(damage.FirstRejectedImage) + "'s pixel data rejected";
    } else if (damage.RejectedImages > 1) {
        // Three rejected images starting at the fifth read "pixel data rejected in 3 frames, the
        // first frame 5".
        report = "pixel data rejected in " + std::to_string(damage.RejectedImages) + " frames, the first frame " +
                 std::to_string(damage.FirstRejectedImage);
    }
    const std::string end = EndReport(damage);
    if (!report.empty() && !end.empty()) report += "; ";
    return report + end;
}

std::string FrameUseReport(const FrameUse& use) {
    std::string report;
    if (use.ExportsNothing()) {
        report = Frames(use.FrameCount) + ", fewer than " + std::to_string(BlockCount) + ": nothing exported";
    } else {
        report = Frames(use.FrameCount) + ": " + std::to_string(OutputsPerSlot) + " blocks of " +
                 std::to_string(use.FramesPerBlock) + " exported";
        // With FramesPerBlock 3 and LeftOver 2 the text ends "blocks of 3 exported, the last 2
        // frames not used"; a single leftover frame goes without its number.
        if (use.LeftOver == 1) report += ", the last frame not used";
        if (use.LeftOver > 1) report += ", the last " + Frames(use.LeftOver) + " not used";
    }
    // Added in both cases above, since damage may be why too few frames were found.
    if (use.Damage.Any()) report += "; damaged: " + DamageReport(use.Damage);
    return report;
}

std::string FrameUseOutlook(const FrameUse& use) {
    if (use.ExportsNothing()) return "fewer than " + std::to_string(BlockCount) + " frames: nothing will be exported";
    std::string outlook = std::to_string(OutputsPerSlot) + " blocks of " + Frames(use.FramesPerBlock);
    if (use.LeftOver != 0) outlook += ", " + Frames(use.LeftOver) + " left over";
    return outlook;
}

// A bare file name has an empty parent path, so the result is then "Export", relative to the
// current directory.
std::filesystem::path ExportDirFor(const std::filesystem::path& exeName) {
    return exeName.parent_path() / "Export";
}

namespace {

// Where a converted slot's lines lie in the run's list.
struct SlotLines {
    int SlotIndex;
    // Begin and End are offsets into the list's text, End exclusive. Offsets stay valid while
    // later slots make the text grow; equal values mean the slot added no lines.
    std::size_t Begin;
    std::size_t End;
};

// The list with the earlier liste.txt's frames of the slots this run did not
// convert, of those whose files are there, when the view keeps them: each
// slot's lines where the table puts the slot, the run's own or the kept ones.
// Nothing when the run's list is written as it is; then unread says why when
// the earlier list could not be read.
std::optional<FrameList> WithOtherSlots(BatchView& view, const std::filesystem::path& listPath, const FrameList& list,
                                        const std::vector<SlotLines>& converted, const FolderFrames& folder,
                                        std::optional<std::string>& unread) {
    if (converted.empty()) return std::nullopt;
    std::optional<FrameListText> earlier;
    try {
        earlier = ReadEarlierList(listPath);
    } catch (const std::exception& error) {
        unread = MessageOf(error);
        return std::nullopt;
    }
    if (!earlier) return std::nullopt;
    std::array<bool, SlotCount> isConverted{};
    for (const SlotLines& slot : converted) isConverted[std::size_t(slot.SlotIndex)] = true;
    // These point into earlier->Frames, which must stay unchanged for as long as kept is used.
    std::vector<const ListedFrame*> kept;
    for (const ListedFrame& frame : earlier->Frames) {
        // The binary search relies on folder.Present being sorted by the same order as File's
        // operator<.
        if (!isConverted[std::size_t(frame.File.SlotIndex())] &&
            std::binary_search(folder.Present.begin(), folder.Present.end(), frame.File)) {
            kept.push_back(&frame);
        }
    }
    if (kept.empty()) return std::nullopt;
    // The merge below needs the slots ascending, which this order has to provide. Entries naming
    // the same file keep their earlier sequence.
    std::stable_sort(kept.begin(), kept.end(), [](const ListedFrame* a, const ListedFrame* b) { return a->File < b->File; });

    OtherSlots others{listPath, {}, {}, kept.size()};
    for (const SlotLines& slot : converted) others.ConvertedSlots.push_back(slot.SlotIndex);
    for (const ListedFrame* frame : kept) {
        // Comparing with the last entry is enough because kept is sorted: frames of slots 2, 2, 5
        // give the slots 2, 5.
        if (others.ListedSlots.empty() || others.ListedSlots.back() != frame->File.SlotIndex()) {
            others.ListedSlots.push_back(frame->File.SlotIndex());
        }
    }
    if (!view.KeepOtherSlots(others)) return std::nullopt;

    FrameList merged;
    auto nextConverted = converted.begin();
    auto nextKept = kept.begin();
    // A slot is either converted or kept, so one pass over both sequences places everything:
    // converted 1 and 4 with kept frames in 0, 0, 3 come out as 0, 0, 1, 3, 4.
    for (int slot = 0; slot < SlotCount; ++slot) {
        if (nextConverted != converted.end() && nextConverted->SlotIndex == slot) {
            merged.AddLines(list.Text().substr(nextConverted->Begin, nextConverted->End - nextConverted->Begin));
            ++nextConverted;
        }
        for (; nextKept != kept.end() && (*nextKept)->File.SlotIndex() == slot; ++nextKept) {
            merged.AddLines(earlier->LinesOf(**nextKept));
        }
    }
    return merged;
}

// The folder's own frame files (sorted) that the list does not name.
StaleFrames StaleFramesOf(const std::filesystem::path& folder, const std::vector<FrameFile>& own, const FrameList& list) {
    std::vector<FrameFile> named;
    for (const ListedFrame& frame : ParseFrameList(list.Text()).Frames) named.push_back(frame.File);
    std::sort(named.begin(), named.end());
    StaleFrames stale{folder, {}};
    // Both ranges must be sorted alike, hence the sort of named. Own files A, B, C against named
    // A, C leave B.
    std::set_difference(own.begin(), own.end(), named.begin(), named.end(), std::back_inserter(stale.Files));
    return stale;
}

}  // namespace

void RunBatch(BatchView& view) {
    FrameList list;
    const std::filesystem::path exportDir = view.ExportDir();
    MakeExportFolder(exportDir);
    // One run at a time in a folder, held until liste.txt is written or the
    // run fails, and while the view hears of the stale frames.
    ExportFolderLock folderLock(exportDir);

    // Failures to make or lock the folder throw before this point, so the view then gets neither
    // RunStarted nor RunEnded.
    view.RunStarted();
    ExportMemory memory;
    StaleFrames stale;
    try {
        std::vector<SlotLines> converted;
        for (int slot = 0; slot < SlotCount; ++slot) {
            const std::string text = view.SlotText(slot);
            // A slot whose text still equals its label is skipped, yet SlotPassed is called for it
            // too.
            if (text != SlotLabels[std::size_t(slot)]) {
                view.SlotStarted(slot, text);
                // Taken before the export appends: sizes 120 before and 300 after give the range
                // 120 to 300.
                const std::size_t begin = list.Text().size();
                ExportAnimation(view, SlotBase(slot), text, exportDir, list, memory);
                converted.push_back(SlotLines{slot, begin, list.Text().size()});
            }
            view.SlotPassed(slot);
        }
        const std::filesystem::path listPath = exportDir / "liste.txt";
        // Read after the conversions, so the files they leave in the folder are taken into
        // account.
        const FolderFrames folderFrames = FramesInFolder(exportDir);
        std::optional<std::string> unread;
        const std::optional<FrameList> withOthers =
            WithOtherSlots(view, listPath, list, converted, folderFrames, unread);
        const FrameList& written = withOthers ? *withOthers : list;
        stale = StaleFramesOf(exportDir, folderFrames.Own, written);
        // Comes after WithOtherSlots has read the earlier list at this same path, and after the
        // stale files are known: an exception in those steps leaves the earlier list in place.
        written.SaveToFile(listPath);
        // Told once it is true: the list that replaced it is in place.
        if (unread) view.EarlierListUnread(*unread);
    } catch (...) {
        view.RunEnded(false);
        throw;
    }
    // Outside the try, so an exception thrown here cannot lead to a second RunEnded(false).
    view.RunEnded(true);
    if (!stale.Files.empty()) view.StaleFramesFound(stale);
}

}  // namespace lumaris
