// The files of earlier runs in an export folder: the frames the liste.txt
// there lists, which a run of some slots may keep in its own list, and the
// frame files no list names any more, which the user may have removed.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumaris {

// A frame file as the program names it: <OutputIndex>_<FrameNumber>.bmp, the
// output index 0 to 109, both numbers in decimal without leading zeros.
struct FrameFile {
    int OutputIndex = 0;
    int FrameNumber = 0;

    int SlotIndex() const;  // OutputIndex div 5
    std::string Name() const;
    // By output index, then frame number: the order of liste.txt.
    auto operator<=>(const FrameFile&) const = default;
};

// The frame file a name is, or nothing for any other name ("0_4.bmp.bak",
// "200_0.bmp", "05_0.bmp", "0_4.BMP").
std::optional<FrameFile> ParseFrameFileName(std::string_view name);

// A liste.txt read back: its frames in the file's order, each with its three
// lines as they stand, every line ended by CR LF whatever ended it in the file.
struct ListedFrame {
    FrameFile File;
    std::size_t Begin = 0;   // where its lines start in the list's Text
    std::size_t Length = 0;  // their length there, line breaks included
};
struct FrameListText {
    std::string Text;
    std::vector<ListedFrame> Frames;
    std::string_view LinesOf(const ListedFrame& frame) const {
        return std::string_view(Text).substr(frame.Begin, frame.Length);
    }
};

// A frame list's text parsed: every frame three lines "<index>:<frame>",
// "CenterX:<x>", "CenterY:<y>" (the numbers as the program writes them; x and
// y may be negative), each ended by CR LF or LF, the last line's break
// optional, a UTF-8 byte-order mark allowed at the start. Raises Exception
// with the reason, for the user ("line 7 is not "CenterX:<x>"").
FrameListText ParseFrameList(std::string_view text);

// A list larger than this is not read back: the program writes about 30 bytes
// a frame, and no figure has half a million frames.
constexpr std::uint64_t MaxEarlierListSize = std::uint64_t(16) << 20;

// Reads the liste.txt at path: none when there is nothing at the path;
// raises Exception with the reason, for the user, when it cannot be read
// ("Permission denied") or is not a frame list (ParseFrameList).
std::optional<FrameListText> ReadEarlierList(const std::filesystem::path& path);

// The frame files the folder holds: regular files or links to them, named as
// the program names them, by output index and frame number. Entries that
// cannot be read are passed over.
struct FolderFrames {
    std::vector<FrameFile> Present;  // a regular file or a link to one: the frame is there
    std::vector<FrameFile> Own;      // a regular file, not a link: removable
};
FolderFrames FramesInFolder(const std::filesystem::path& folder);

// What an earlier liste.txt lists beyond a run's slots, for the question
// whether to keep it in the new list.
struct OtherSlots {
    std::filesystem::path List;       // the liste.txt
    std::vector<int> ConvertedSlots;  // the run's slots, in table order
    std::vector<int> ListedSlots;     // the other slots listed with frame files there, in table order
    std::size_t FrameCount = 0;       // their frames whose files are there
};

// The window's question, Yes keeping them: "This run converts 1 slot (Walk).
// Export/liste.txt also lists 21 other slots (1,710 frames), whose files
// stay. Keep them in the list?"
std::string KeepOtherSlotsQuestion(const OtherSlots& others);
// What a run that does not keep them says: "liste.txt no longer lists slots
// 2-22 (1,710 frames; their files stay in "<folder>")".
std::string OtherSlotsDroppedText(const OtherSlots& others);

// Why an earlier liste.txt was not kept from: "Export/liste.txt could not be
// read (<reason>), so it now lists this run's slots alone".
std::string EarlierListUnreadText(const std::filesystem::path& list, const std::string& reason);

// The frame files a completed run leaves in its folder that its liste.txt
// does not name: regular files (not links) named as the program names them.
struct StaleFrames {
    std::filesystem::path Folder;
    std::vector<FrameFile> Files;  // by output index, then frame number; never empty when reported
};

// "0_2.bmp", "0_2.bmp and 0_3.bmp", "0_2.bmp … 4_4.bmp": the first and the last.
std::string StaleFrameNames(const StaleFrames& stale);
// The command line's: "15 frame files in "<folder>" are not in liste.txt
// (0_2.bmp … 4_4.bmp)".
std::string StaleFramesText(const StaleFrames& stale);
// The window's line in the box after the run: "Export holds 15 frame files
// that liste.txt does not name (0_2.bmp … 4_4.bmp)." The question after it
// is StaleFramesQuestion, No the default.
std::string StaleFramesLine(const StaleFrames& stale);
inline constexpr std::string_view StaleFramesQuestion = "Remove them?";

// What RemoveStaleFrames did: how many went, and each file that stayed with the
// system's reason.
struct StaleRemoval {
    struct Left {
        FrameFile File;
        std::string Reason;
    };
    std::size_t Removed = 0;
    std::vector<Left> Stayed;
};

// Removes the stale frame files, each only while it is still a regular file
// (not a link, not a folder) of its name; what cannot be removed stays and is
// named. Only while the run that found them holds the folder: from
// BatchView::StaleFramesFound.
StaleRemoval RemoveStaleFrames(const StaleFrames& stale);
// One line a file that stayed: "0_2.bmp was not removed: <reason>"; empty
// when every file went.
std::string StaleRemovalText(const StaleRemoval& removal);

// A count with its thousands grouped: "7", "1,710".
std::string GroupedCount(std::size_t count);

}  // namespace lumaris
