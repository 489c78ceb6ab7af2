// A drop of several files or a folder onto the window: which slot each GIF
// goes to, and which files are refused and why.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "FigureDrop.h"
#include "RecordingView.h"
#include "TestSupport.h"

namespace lumaris::test {
namespace {

struct DropRow {
    const char* Name;
    std::vector<std::string> Content;  // made in the test's folder; a name ending in / is a folder
    std::vector<std::string> Dropped;  // paths in the test's folder; "" is the folder itself
    std::map<int, std::string> Picks;  // order -> path in the test's folder
    std::vector<std::string> Refused;  // {D} is the test's folder with its separator
    bool CarriesGifs;
    int OntoOrder = 0;                 // the row dropped onto; 0 for elsewhere on the window
    std::vector<std::string> Pngs = {};  // made in the test's folder with a PNG's first bytes
};

// The first bytes of a PNG file: its signature and the length and type of its first chunk.
const std::vector<std::uint8_t> PngHead = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};

class SortDroppedFilesTest : public ::testing::TestWithParam<DropRow> {
protected:
    // Puts the test's folder into an expected message, since its path is known only at run time:
    // "{D}empty holds no GIF files" becomes the folder's path, a separator and "empty holds no GIF
    // files".
    std::string WithFolder(std::string text) const {
        const std::string folder = DisplayPath(dir.Path()) + char(std::filesystem::path::preferred_separator);
        for (std::size_t at; (at = text.find("{D}")) != std::string::npos;) text.replace(at, 3, folder);
        return text;
    }
    // googletest builds a new fixture for each row, so no row finds the files of another.
    TempDir dir;
};

TEST_P(SortDroppedFilesTest, PicksEachGifByItsNameAndListsTheRest) {
    for (const std::string& name : GetParam().Content) {
        if (name.back() == '/') {
            std::filesystem::create_directories(dir / PathFromUtf8(name));
        } else {
            WriteBytes(dir / PathFromUtf8(name), {'G', 'I', 'F'});
        }
    }
    for (const std::string& name : GetParam().Pngs) WriteBytes(dir / PathFromUtf8(name), PngHead);
    std::vector<std::filesystem::path> dropped;
    for (const std::string& name : GetParam().Dropped) dropped.push_back(name.empty() ? dir.Path() : dir / PathFromUtf8(name));

    const TDroppedFiles sorted = SortDroppedFiles(dropped, GetParam().OntoOrder - 1);
    std::map<int, std::string> picks;
    for (const TDropPick& pick : sorted.Picks) {
        picks[pick.SlotIndex + 1] = DisplayPath(pick.File.lexically_relative(dir.Path()));
    }
    std::map<int, std::string> expectedPicks;
    for (const auto& [order, name] : GetParam().Picks) expectedPicks[order] = DisplayPath(PathFromUtf8(name).make_preferred());
    EXPECT_EQ(picks, expectedPicks);
    std::vector<std::string> refused;
    for (const std::string& line : GetParam().Refused) refused.push_back(WithFolder(line));
    EXPECT_EQ(sorted.Refused, refused);
    EXPECT_EQ(DropCarriesGifs(dropped), GetParam().CarriesGifs);
}

const DropRow DropRows[] = {
    {"SeveralFiles",
     {"walk.gif", "idle_1.gif", "L\u00E9t\u00E1n\u00ED.GIF"},
     {"walk.gif", "idle_1.gif", "L\u00E9t\u00E1n\u00ED.GIF"},
     {{1, "walk.gif"}, {2, "idle_1.gif"}, {20, "L\u00E9t\u00E1n\u00ED.GIF"}},
     {},
     true},
    {"AFolder",
     {"knight/", "knight/walk.gif", "knight/Attack-Bow.gif", "knight/notes.txt", "knight/old/", "knight/old/fly.gif",
      "knight/frames.gif/"},
     {"knight"},
     {{1, "knight/walk.gif"}, {8, "knight/Attack-Bow.gif"}},
     {},
     true},
    {"AFolderAndFiles",
     {"knight/", "knight/walk.gif", "14.gif"},
     {"knight", "14.gif"},
     {{1, "knight/walk.gif"}, {14, "14.gif"}},
     {},
     true},
    {"RefusedNamesAndTheRestPicked",
     {"walk.gif", "unknown.gif", "\u00FAtok.gif", "kouzleni.gif", "fly.gif"},
     {"unknown.gif", "walk.gif", "\u00FAtok.gif", "kouzleni.gif", "fly.gif"},
     {{1, "walk.gif"}, {20, "fly.gif"}},
     {"unknown.gif names no slot",
      "\u00FAtok.gif: slots 5, 6 and 7 are all \"\u00DAtok\"; name the file attack1.gif, attack2.gif or attack3.gif",
      "kouzleni.gif: slots 14 and 15 are both \"Kouzlen\u00ED\"; name the file cast1.gif or cast2.gif"},
     true},
    {"TwoFilesForOneSlotAreBothRefused",
     {"walk.gif", "ch\u016Fze.gif", "fly.gif"},
     {"walk.gif", "ch\u016Fze.gif", "fly.gif"},
     {{20, "fly.gif"}},
     {"walk.gif and ch\u016Fze.gif are both for slot 1 (Walk)"},
     true},
    {"ThreeFilesForOneSlot",
     {"a/", "a/walk.gif", "b/", "b/walk.gif", "1.gif"},
     {"a", "b", "1.gif"},
     {},
     {"walk.gif, walk.gif and 1.gif are all for slot 1 (Walk)"},
     true},
    {"OtherFilesAreLeftOut",
     {"walk.gif", "notes.txt", "walk.png"},
     {"notes.txt", "walk.gif", "walk.png"},
     {{1, "walk.gif"}},
     {},
     true},
    {"OnlyOtherFiles", {"notes.txt", "walk.png"}, {"notes.txt", "walk.png"}, {}, {}, false},
    {"AFolderWithoutGifs",
     {"empty/", "empty/notes.txt", "empty/old/", "empty/old/walk.gif"},
     {"empty"},
     {},
     {"{D}empty holds no GIF files"},
     true},
    {"AMissingGifGoesByItsName", {}, {"walk.gif"}, {{1, "walk.gif"}}, {}, true},
    // Onto a slot's row: one GIF goes to that row, whatever its name; anything else goes by name.
    {"OneGifOntoARow", {"unknown.gif"}, {"unknown.gif"}, {{7, "unknown.gif"}}, {}, true, 7},
    {"OneNamedGifOntoAnotherRow", {"walk.gif"}, {"walk.gif"}, {{7, "walk.gif"}}, {}, true, 7},
    {"OneGifElsewhereGoesByName", {"walk.gif"}, {"walk.gif"}, {{1, "walk.gif"}}, {}, true, 0},
    {"OneGifElsewhereNamingNoSlot", {"unknown.gif"}, {"unknown.gif"}, {}, {"unknown.gif names no slot"}, true, 0},
    {"TwoGifsOntoARowGoByName",
     {"walk.gif", "unknown.gif"},
     {"walk.gif", "unknown.gif"},
     {{1, "walk.gif"}},
     {"unknown.gif names no slot"},
     true,
     7},
    {"AFolderOntoARowGoesByName",
     {"knight/", "knight/fly.gif"},
     {"knight"},
     {{20, "knight/fly.gif"}},
     {},
     true,
     7},
    {"AFolderNamedLikeAGifOntoARow", {"folder.gif/"}, {"folder.gif"}, {}, {"{D}folder.gif holds no GIF files"}, true, 7},
    {"AnotherKindOntoARow", {"picture.png"}, {"picture.png"}, {}, {}, false, 7},
    // Files named as GIFs are read as far as their signature: a PNG so named is
    // refused wherever it comes from and leaves its slot alone.
    {"APngNamedAsAGif",
     {"walk.gif"},
     {"walk.gif", "fly.gif"},
     {{1, "walk.gif"}},
     {"fly.gif: not a GIF file"},
     true,
     0,
     {"fly.gif"}},
    {"APngNamedAsAGifOntoARow", {}, {"fly.gif"}, {}, {"fly.gif: not a GIF file"}, true, 20, {"fly.gif"}},
    {"APngNamedAsAGifInAFolder",
     {"knight/", "knight/walk.gif"},
     {"knight"},
     {{1, "knight/walk.gif"}},
     {"fly.gif: not a GIF file"},
     true,
     0,
     {"knight/fly.gif"}},
    {"APngIsNoSecondFileForASlot",
     {"walk.gif"},
     {"walk.gif", "ch\u016Fze.gif"},
     {{1, "walk.gif"}},
     {"ch\u016Fze.gif: not a GIF file"},
     true,
     0,
     {"ch\u016Fze.gif"}},
};

// The row's Name becomes the end of the test's name, so it must be unique in the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(FigureDrop, SortDroppedFilesTest, ::testing::ValuesIn(DropRows),
                         [](const auto& info) { return std::string(info.param.Name); });

// The window's side: each pick confirmed as one through the dialog, the
// refused files in one warning box after them.
TEST(FigureDrop, TheWindowConfirmsEachPickAndShowsOneBox) {
    TempDir dir;
    for (const char* name : {"walk.gif", "Fly.GIF", "unknown.gif", "kouzleni.gif"}) WriteBytes(dir / name, {'G', 'I', 'F'});
    RecordingView view("lumaris-convertor");
    view.FilesDropped(-1, {dir.Path()});
    const std::string walk = DisplayPath(dir / "walk.gif");
    const std::string fly = DisplayPath(dir / "Fly.GIF");
    // What the slots show is read, for the whole figure, and not recorded here.
    std::erase_if(view.calls, [](const std::string& call) { return call.rfind("SlotText ", 0) == 0; });
    EXPECT_EQ(view.calls, (std::vector<std::string>{"SetDialogFileName " + walk, "SetSlotText 0 " + walk,
                                                    "SetDialogFileName " + fly, "SetSlotText 19 " + fly, "ShowBox"}));
    EXPECT_EQ(view.boxes, (std::vector<std::string>{
                              "Warning: These dropped files were not picked:\n"
                              "kouzleni.gif: slots 14 and 15 are both \"Kouzlen\u00ED\"; name the file cast1.gif or cast2.gif\n"
                              "unknown.gif names no slot"}));
}

TEST(FigureDrop, OneGifOntoARowIsPickedForItWithoutABox) {
    TempDir dir;
    WriteBytes(dir / "unknown.gif", {'G', 'I', 'F'});
    RecordingView view("lumaris-convertor");
    view.FilesDropped(4, {dir / "unknown.gif"});
    EXPECT_EQ(view.slotTexts[4], DisplayPath(dir / "unknown.gif"));
    EXPECT_TRUE(view.boxes.empty());
}

// A file named as a GIF that is none, dropped onto a slot that holds a pick,
// is named in the box and leaves the pick as it was.
TEST(FigureDrop, APngNamedAsAGifLeavesTheSlotsPick) {
    TempDir dir;
    WriteBytes(dir / "fly.gif", PngHead);
    RecordingView view("lumaris-convertor");
    view.Pick(19, dir / "good.gif");
    for (const int onto : {19, -1}) {
        view.boxes.clear();
        view.FilesDropped(onto, {dir / "fly.gif"});
        EXPECT_EQ(view.slotTexts[19], DisplayPath(dir / "good.gif"));
        EXPECT_EQ(view.boxes, (std::vector<std::string>{"Warning: These dropped files were not picked:\n"
                                                        "fly.gif: not a GIF file"}));
    }
}

// Too short for a signature, or one 4 bytes in as the load accepts it.
TEST(FigureDrop, TheSignatureIsJudgedAsTheLoadJudgesIt) {
    TempDir dir;
    WriteBytes(dir / "walk.gif", {});
    WriteBytes(dir / "fly.gif", {'G', 'I'});
    WriteBytes(dir / "idle1.gif", {0, 0, 0, 9, 'g', 'i', 'f', '8', '9', 'a'});
    const TDroppedFiles sorted = SortDroppedFiles({dir / "walk.gif", dir / "fly.gif", dir / "idle1.gif"});
    ASSERT_EQ(sorted.Picks.size(), 1u);
    EXPECT_EQ(sorted.Picks[0].SlotIndex, 1);
    EXPECT_EQ(sorted.Refused, (std::vector<std::string>{"walk.gif: not a GIF file", "fly.gif: not a GIF file"}));
}

// Tried both elsewhere and onto a row. A box would be recorded among the calls too, so an empty
// list also means that no warning was shown.
TEST(FigureDrop, ADropWithoutGifsDoesNothing) {
    TempDir dir;
    WriteBytes(dir / "notes.txt", {'x'});
    RecordingView view("lumaris-convertor");
    view.FilesDropped(-1, {dir / "notes.txt"});
    view.FilesDropped(2, {dir / "notes.txt"});
    EXPECT_TRUE(view.calls.empty());
}

// The line breaks stand between the entries, with none after the last.
TEST(FigureDrop, TheBoxListsEachRefusedFileOnALine) {
    EXPECT_EQ(RefusedDropText({"unknown.gif names no slot", "run.gif names no slot"}),
              "These dropped files were not picked:\nunknown.gif names no slot\nrun.gif names no slot");
}


// A folder is the whole figure: the slots its GIFs name are picked, every
// other slot shows its label again. Files change only the slots they name.
struct FigureRow {
    const char* Name;
    std::vector<std::string> Dropped;  // names in the test's folder; "" is the folder itself
    std::map<int, std::string> After;  // order -> file name in the test's folder; the rest show labels
    bool Box;
};

class WholeFigure : public ::testing::TestWithParam<FigureRow> {};

TEST_P(WholeFigure, SetsTheSlotsItNames) {
    TempDir dir;
    std::filesystem::create_directories(dir / "b");
    for (const char* name : {"b/walk.gif", "b/fly.gif", "walk.gif", "fly.gif", "unknown.gif"}) WriteBytes(dir / name, {'G', 'I', 'F'});
    std::filesystem::create_directories(dir / "empty");
    std::filesystem::create_directories(dir / "strangers");
    WriteBytes(dir / "strangers" / "unknown.gif", {'G', 'I', 'F'});
    RecordingView view("lumaris-convertor");
    // Figure A: Walk, Attack 1 and Cast 1.
    for (const int slot : {0, 4, 13}) view.Pick(slot, dir / std::string("a").append(std::to_string(slot)).append(".gif"));
    std::vector<std::filesystem::path> dropped;
    for (const std::string& name : GetParam().Dropped) dropped.push_back(dir / PathFromUtf8(name));
    view.FilesDropped(-1, dropped);

    for (int slot = 0; slot < SlotCount; ++slot) {
        const auto after = GetParam().After.find(slot + 1);
        const std::string expected = after == GetParam().After.end()
                                         ? std::string(SlotLabels[std::size_t(slot)])
                                         : DisplayPath((dir / PathFromUtf8(after->second)).make_preferred());
        EXPECT_EQ(view.slotTexts[std::size_t(slot)], expected) << "row " << slot + 1;
    }
    EXPECT_EQ(view.boxes.size(), GetParam().Box ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WholeFigure,
    ::testing::Values(
        FigureRow{"AFolderReplacesTheFigure", {"b"}, {{1, "b/walk.gif"}, {20, "b/fly.gif"}}, false},
        FigureRow{"FilesChangeOnlyTheirSlots", {"walk.gif", "fly.gif"},
                  {{1, "walk.gif"}, {5, "a4.gif"}, {14, "a13.gif"}, {20, "fly.gif"}}, false},
        // A folder that picks nothing leaves the figure as it was.
        FigureRow{"AFolderWithoutGifsKeepsTheFigure", {"empty"}, {{1, "a0.gif"}, {5, "a4.gif"}, {14, "a13.gif"}}, true},
        FigureRow{"AFolderOfStrangersKeepsTheFigure", {"strangers"},
                  {{1, "a0.gif"}, {5, "a4.gif"}, {14, "a13.gif"}}, true}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace lumaris::test
