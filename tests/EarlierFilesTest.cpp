// The files of earlier runs: frame file names, an earlier liste.txt read
// back, the frame files a folder holds, the removal of stale ones, and the
// texts that tell the user of them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>  // CreateFileW, to hold a frame open
#endif
#ifndef _WIN32
#include <sys/stat.h>  // mkfifo
#include <sys/wait.h>
#include <unistd.h>    // fork, setuid
#endif

#include "EarlierFiles.h"
#include "Errors.h"
#include "Slots.h"
#include "TestSupport.h"

namespace lumaris::test {
namespace {

// Checks how frame names and list texts from earlier runs are parsed, how a folder's frames are
// found and removed, and how the results are worded. Parameterised suites compare each parsed row
// with its expected value or exact refusal message. TwoFrames is the shared sample list, used in
// the parser tables and also written to disk for ReadEarlierList. The text tests use hand-built
// OtherSlots and StaleFrames values, while the folder tests check both the returned StaleRemoval
// and what is left on disk. Links, pipes, permissions and open handles differ between platforms,
// so some tests and expectations are compiled for one side alone.
struct NameCase {
    const char* Name;
    // Empty when the name must be refused.
    std::optional<FrameFile> File;
};

class FrameFileNames : public ::testing::TestWithParam<NameCase> {};

// An accepted name must also survive the round trip through Name(). The ASSERT on has_value comes
// first, so that both optionals hold a value when they are dereferenced.
TEST_P(FrameFileNames, AreOnlyTheProgramsOwn) {
    const std::optional<FrameFile> file = ParseFrameFileName(GetParam().Name);
    ASSERT_EQ(file.has_value(), GetParam().File.has_value());
    if (file) {
        EXPECT_EQ(*file, *GetParam().File);
        EXPECT_EQ(file->Name(), GetParam().Name);
    }
}

// The rows sit on the borders: output index 109 is taken and 110 refused, a frame number of nine
// digits is taken and one of ten refused. Leading zeros are refused because 05_0.bmp would come
// back from Name() as 5_0.bmp. The extension must be lower case.
INSTANTIATE_TEST_SUITE_P(
    Rows, FrameFileNames,
    ::testing::Values(NameCase{"0_0.bmp", FrameFile{0, 0}}, NameCase{"12_3.bmp", FrameFile{12, 3}},
                      NameCase{"109_40.bmp", FrameFile{109, 40}}, NameCase{"7_123456789.bmp", FrameFile{7, 123456789}},
                      NameCase{"110_0.bmp", std::nullopt}, NameCase{"200_0.bmp", std::nullopt},
                      NameCase{"0_4.bmp.bak", std::nullopt}, NameCase{"0_4.BMP", std::nullopt},
                      NameCase{"05_0.bmp", std::nullopt}, NameCase{"0_04.bmp", std::nullopt},
                      NameCase{"-1_0.bmp", std::nullopt}, NameCase{"0_-1.bmp", std::nullopt},
                      NameCase{"_4.bmp", std::nullopt}, NameCase{"0_.bmp", std::nullopt},
                      NameCase{"0-4.bmp", std::nullopt}, NameCase{"0_4_1.bmp", std::nullopt},
                      NameCase{"0_4bmp", std::nullopt}, NameCase{" 0_4.bmp", std::nullopt},
                      NameCase{"0_1234567890.bmp", std::nullopt}, NameCase{"liste.txt", std::nullopt}));

// Integer division puts five output indices in a slot: 4 / 5 is 0, 5 / 5 is 1 and 109 / 5 is 21.
// The extra parentheses keep the macro from splitting its arguments at the comma inside the
// braces.
TEST(FrameFile, SlotIsTheOutputIndexDivFive) {
    EXPECT_EQ((FrameFile{0, 3}.SlotIndex()), 0);
    EXPECT_EQ((FrameFile{4, 0}.SlotIndex()), 0);
    EXPECT_EQ((FrameFile{5, 0}.SlotIndex()), 1);
    EXPECT_EQ((FrameFile{109, 2}.SlotIndex()), 21);
}

// Lists that are read: each frame's lines come back with CR LF.
struct ListCase {
    // Becomes part of the test's name through the lambda of the instantiation, so it must be
    // unique in the table and hold no blanks or punctuation.
    const char* Name;
    std::string Text;
    std::vector<FrameFile> Files;
    std::string Normalised;  // the frames' lines, one after the other
};

class FrameListsRead : public ::testing::TestWithParam<ListCase> {};

TEST_P(FrameListsRead, GiveEachFramesLines) {
    const FrameListText list = ParseFrameList(GetParam().Text);
    std::vector<FrameFile> files;
    std::string lines;
    for (const ListedFrame& frame : list.Frames) {
        files.push_back(frame.File);
        lines += list.LinesOf(frame);
    }
    EXPECT_EQ(files, GetParam().Files);
    EXPECT_EQ(lines, GetParam().Normalised);
}

const std::string TwoFrames = "0:0\r\nCenterX:18\r\nCenterY:0\r\n6:1\r\nCenterX:20\r\nCenterY:0\r\n";

// A byte order mark is skipped, bare line feeds become CR LF, and a missing break after the last
// line is added. Empty text is a valid list without frames, not an error.
INSTANTIATE_TEST_SUITE_P(
    Rows, FrameListsRead,
    ::testing::Values(
        ListCase{"AsWritten", TwoFrames, {{0, 0}, {6, 1}}, TwoFrames},
        ListCase{"Empty", "", {}, ""},
        ListCase{"ByteOrderMark", "\xEF\xBB\xBF" + TwoFrames, {{0, 0}, {6, 1}}, TwoFrames},
        ListCase{"LineFeedsOnly", "0:0\nCenterX:18\nCenterY:0\n6:1\nCenterX:20\nCenterY:0\n", {{0, 0}, {6, 1}},
                 TwoFrames},
        ListCase{"NoBreakAfterTheLastLine", "0:0\r\nCenterX:18\r\nCenterY:0", {{0, 0}}, "0:0\r\nCenterX:18\r\nCenterY:0\r\n"},
        // Hand-tuned centres and a list out of the table's order stay as they are.
        ListCase{"TunedCentres", "12:3\r\nCenterX:-4\r\nCenterY:17\r\n3:0\r\nCenterX:0\r\nCenterY:-2\r\n",
                 {{12, 3}, {3, 0}}, "12:3\r\nCenterX:-4\r\nCenterY:17\r\n3:0\r\nCenterX:0\r\nCenterY:-2\r\n"},
        ListCase{"LastOutputIndex", "109:0\r\nCenterX:1\r\nCenterY:0\r\n", {{109, 0}},
                 "109:0\r\nCenterX:1\r\nCenterY:0\r\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

struct BadListCase {
    const char* Name;
    std::string Text;
    // The whole message, without a full stop, since EarlierListUnreadText sets such a reason in
    // brackets inside a longer sentence.
    const char* Reason;
};

class FrameListsRefused : public ::testing::TestWithParam<BadListCase> {};

TEST_P(FrameListsRefused, SayWhichLineAndWhy) {
    EXPECT_THAT([&] { ParseFrameList(GetParam().Text); }, ThrowsMessage<Exception>(StrEq(GetParam().Reason)));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FrameListsRefused,
    ::testing::Values(
        BadListCase{"NotAList", "hello\r\n", "line 1 is not \"<index>:<frame>\""},
        BadListCase{"IndexPastTheTable", "110:0\r\nCenterX:1\r\nCenterY:0\r\n", "line 1 gives output index 110, past 109"},
        BadListCase{"LeadingZero", "05:0\r\nCenterX:1\r\nCenterY:0\r\n", "line 1 is not \"<index>:<frame>\""},
        BadListCase{"LinesSwapped", "0:0\r\nCenterY:0\r\nCenterX:1\r\n", "line 2 is not \"CenterX:<x>\""},
        BadListCase{"CenterYMissing", TwoFrames + "7:0\r\nCenterX:1\r\n9:0\r\n", "line 9 is not \"CenterY:<y>\""},
        BadListCase{"EndsInsideAFrame", TwoFrames + "7:0\r\nCenterX:1\r\n", "it ends inside the frame of line 8"},
        BadListCase{"BlankLineAtTheEnd", TwoFrames + "\r\n", "line 7 is not \"<index>:<frame>\""},
        BadListCase{"TrailingBlank", "0:0 \r\nCenterX:1\r\nCenterY:0\r\n", "line 1 is not \"<index>:<frame>\""},
        BadListCase{"CentreNotANumber", "0:0\r\nCenterX:1a\r\nCenterY:0\r\n", "line 2 is not \"CenterX:<x>\""},
        BadListCase{"NumberTooLong", "0:0\r\nCenterX:1234567890\r\nCenterY:0\r\n", "line 2 is not \"CenterX:<x>\""}),
    [](const auto& info) { return std::string(info.param.Name); });

class EarlierList : public ::testing::Test {
protected:
    TempDir dir;
};

// An absent file and an absent folder both give an empty optional. Exceptions are kept for
// something that is there but cannot be read, so a caller can tell the two apart.
TEST_F(EarlierList, NothingAtThePathIsNoList) {
    EXPECT_FALSE(ReadEarlierList(dir / "liste.txt").has_value());
    EXPECT_FALSE(ReadEarlierList(dir / "missing" / "liste.txt").has_value());
}

TEST_F(EarlierList, IsReadFromTheFile) {
    WriteText(dir / "liste.txt", TwoFrames);
    const std::optional<FrameListText> list = ReadEarlierList(dir / "liste.txt");
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->Frames.size(), 2u);
    EXPECT_EQ(list->Frames[1].File, (FrameFile{6, 1}));
}

TEST_F(EarlierList, AFolderInItsPlaceIsNotRead) {
    std::filesystem::create_directory(dir / "liste.txt");
    EXPECT_THROW(ReadEarlierList(dir / "liste.txt"), Exception);
}

TEST_F(EarlierList, ALargerFileIsNotRead) {
    WriteText(dir / "liste.txt", "");
    // Grows the empty file to one byte past the limit, the smallest size refused. The added bytes
    // are zeros, which are no list either, so the expected message shows that the size is judged
    // before the text is parsed.
    std::filesystem::resize_file(dir / "liste.txt", MaxEarlierListSize + 1);
    EXPECT_THAT([&] { ReadEarlierList(dir / "liste.txt"); },
                ThrowsMessage<Exception>(StrEq("It holds more than " + std::to_string(MaxEarlierListSize) + " bytes")));
}

#ifndef _WIN32
TEST_F(EarlierList, APipeIsNotWaitedFor) {
    // Opening a pipe for reading normally blocks until a writer opens it. There is no writer here,
    // so a plain blocking open would hang the test rather than fail it.
    ASSERT_EQ(::mkfifo((dir / "liste.txt").c_str(), 0600), 0);
    EXPECT_THROW(ReadEarlierList(dir / "liste.txt"), Exception);
}
#endif

TEST(EarlierFilesTexts, CountsAreGrouped) {
    EXPECT_EQ(GroupedCount(0), "0");
    EXPECT_EQ(GroupedCount(999), "999");
    EXPECT_EQ(GroupedCount(1000), "1,000");
    EXPECT_EQ(GroupedCount(1710), "1,710");
    EXPECT_EQ(GroupedCount(123456789), "123,456,789");
}

// Slots count from 0 in the code and from 1 in the texts: {0, 2, 3, 4, 8} reads "1, 3-5, 9". Two
// neighbours already form a range.
TEST(EarlierFilesTexts, SlotRanges) {
    std::vector<int> others;
    // Slots 1 to SlotCount - 1 must read "2-22", which ties this test to a SlotCount of 22.
    for (int slot = 1; slot < SlotCount; ++slot) others.push_back(slot);
    EXPECT_EQ(SlotRanges(others), "2-22");
    EXPECT_EQ(SlotRanges({3}), "4");
    EXPECT_EQ(SlotRanges({0, 2, 3, 4, 8}), "1, 3-5, 9");
    EXPECT_EQ(SlotRanges({5, 6}), "6-7");
    EXPECT_EQ(EnglishNames({0}), "Walk");
    EXPECT_EQ(EnglishNames({0, 1, 13}), "Walk, Idle 1 and Cast 1");
}

TEST(EarlierFilesTexts, TheOtherSlots) {
    const std::filesystem::path folder = std::filesystem::path("figures") / "Export";
    std::vector<int> rest;
    for (int slot = 1; slot < SlotCount; ++slot) rest.push_back(slot);
    // In order: the list's path, the slots this run converts, the other slots the list names, and
    // the number of frames those have.
    const OtherSlots walk{folder / "liste.txt", {0}, rest, 1710};
    // The question shows only the folder's own name and the file, without "figures"; the dropped
    // text quotes the whole folder path.
    const std::string list = DisplayPath(std::filesystem::path("Export") / "liste.txt");
    EXPECT_EQ(KeepOtherSlotsQuestion(walk), "This run converts 1 slot (Walk). " + list +
                                                " also lists 21 other slots (1,710 frames), whose files stay. "
                                                "Keep them in the list?");
    EXPECT_EQ(OtherSlotsDroppedText(walk),
              "liste.txt no longer lists slots 2-22 (1,710 frames; their files stay in \"" + DisplayPath(folder) + "\")");

    // One slot and one frame bring out the singular forms: "1 other slot (1 frame)", "slot 5" and
    // "its file stays".
    const OtherSlots one{folder / "liste.txt", {0, 1}, {4}, 1};
    EXPECT_EQ(KeepOtherSlotsQuestion(one), "This run converts 2 slots (Walk and Idle 1). " + list +
                                               " also lists 1 other slot (1 frame), whose files stay. "
                                               "Keep them in the list?");
    EXPECT_EQ(OtherSlotsDroppedText(one),
              "liste.txt no longer lists slot 5 (1 frame; its file stays in \"" + DisplayPath(folder) + "\")");
    EXPECT_EQ(EarlierListUnreadText(folder / "liste.txt", "line 1 is not \"<index>:<frame>\""),
              list + " could not be read (line 1 is not \"<index>:<frame>\"), so it now lists this run's slots alone");
}

TEST(EarlierFilesTexts, StaleFrames) {
    const std::filesystem::path folder = std::filesystem::path("figures") / "Export";
    StaleFrames stale{folder, {{0, 2}}};
    EXPECT_EQ(StaleFrameNames(stale), "0_2.bmp");
    EXPECT_EQ(StaleFramesLine(stale), "Export holds 1 frame file that liste.txt does not name (0_2.bmp).");
    EXPECT_EQ(StaleFramesText(stale), "1 frame file in \"" + DisplayPath(folder) + "\" is not in liste.txt (0_2.bmp)");
    stale.Files.push_back({0, 3});
    EXPECT_EQ(StaleFrameNames(stale), "0_2.bmp and 0_3.bmp");
    // Adds 4 x 3 = 12 files to the two already there. Erasing the second then leaves 13, with 0_2
    // first and 4_4 last, the two names the shortened text shows.
    for (int index = 1; index < 5; ++index) {
        for (int frame = 2; frame < 5; ++frame) stale.Files.push_back({index, frame});
    }
    stale.Files.erase(stale.Files.begin() + 1);  // 0_2, 1_2 ... 4_4
    EXPECT_EQ(StaleFramesLine(stale), "Export holds 13 frame files that liste.txt does not name (0_2.bmp \u2026 4_4.bmp).");
    EXPECT_EQ(StaleFramesText(stale),
              "13 frame files in \"" + DisplayPath(folder) + "\" are not in liste.txt (0_2.bmp \u2026 4_4.bmp)");
    EXPECT_EQ(StaleFramesQuestion, "Remove them?");
}

// A folder with the program's frame files among what else a user keeps there.
class FolderFramesTest : public ::testing::Test {
protected:
    FolderFramesTest() {
        // Each file holds its own name as text, so a later read can tell that it was left alone.
        for (const char* name : {"0_0.bmp", "0_1.bmp", "12_3.bmp", "0_4.bmp.bak", "200_0.bmp", "notes.txt", "liste.txt"}) {
            WriteText(dir / name, name);
        }
        // A folder with a valid frame name: the name alone must not make it a frame.
        std::filesystem::create_directory(dir / "2_0.bmp");
        std::filesystem::create_directory(dir / "sub");
        // A valid name one level down, which must not turn up because the search stays in the
        // folder itself.
        WriteText(dir / "sub" / "3_0.bmp", "in a subfolder");
        WriteText(dir / "elsewhere.bmp", "a user's file");
#ifndef _WIN32
        // One link leads to a real file and the other to nothing. Only the first may count as
        // present.
        std::filesystem::create_symlink(dir / "elsewhere.bmp", dir / "1_0.bmp");
        std::filesystem::create_symlink(dir / "missing.bmp", dir / "1_1.bmp");
#endif
    }
    TempDir dir;
};

TEST_F(FolderFramesTest, AreTheRegularFilesOfTheProgramsNames) {
    const FolderFrames frames = FramesInFolder(dir.Path());
    // Sorted by number, not by name: in the list below {1, 0} stands before {12, 3}, whereas as
    // text "12_3.bmp" sorts before "1_0.bmp".
    EXPECT_EQ(frames.Own, (std::vector<FrameFile>{{0, 0}, {0, 1}, {12, 3}}));
#ifdef _WIN32
    EXPECT_EQ(frames.Present, frames.Own);
#else
    // A link to a frame is there for the game, but is not the program's to remove.
    EXPECT_EQ(frames.Present, (std::vector<FrameFile>{{0, 0}, {0, 1}, {1, 0}, {12, 3}}));
#endif
    // A missing folder gives no frames instead of an exception.
    EXPECT_TRUE(FramesInFolder(dir / "missing").Present.empty());
}

TEST_F(FolderFramesTest, RemovalTakesOnlyTheFramesNamed) {
    const std::vector<std::string> before = FolderNames(dir.Path());
    // 2_0.bmp is a folder and 1_0.bmp a link since the run looked; 5_0.bmp is gone.
    const StaleFrames stale{dir.Path(), {{0, 1}, {1, 0}, {2, 0}, {5, 0}, {12, 3}}};
    const StaleRemoval removal = RemoveStaleFrames(stale);
    // Of the five named, 0_1 and 12_3 are removed. 5_0 counts neither as removed nor as stayed,
    // since nothing was there to remove.
    EXPECT_EQ(removal.Removed, 2u);
    std::vector<std::string> after = before;
    std::erase(after, "0_1.bmp");
    std::erase(after, "12_3.bmp");
    EXPECT_EQ(FolderNames(dir.Path()), after);
    EXPECT_EQ(ReadText(dir / "0_0.bmp"), "0_0.bmp");
#ifdef _WIN32
    // The constructor makes no links on Windows, so 1_0.bmp is simply absent there and only the
    // folder 2_0.bmp stays.
    ASSERT_EQ(removal.Stayed.size(), 1u);
#else
    ASSERT_EQ(removal.Stayed.size(), 2u);
    EXPECT_EQ(removal.Stayed[0].File, (FrameFile{1, 0}));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "1_0.bmp"));
    // The link's target must be untouched as well as the link.
    EXPECT_EQ(ReadText(dir / "elsewhere.bmp"), "a user's file");
#endif
    EXPECT_EQ(removal.Stayed.back().File, (FrameFile{2, 0}));
    // Takes the last line of the text. With a single line rfind finds no break and returns npos,
    // and npos + 1 wraps to 0, so the whole text is compared.
    EXPECT_EQ(StaleRemovalText(removal).substr(StaleRemovalText(removal).rfind('\n') + 1),
              "2_0.bmp was not removed: it is no longer a file");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "2_0.bmp"));
}

// When the folder's path now leads to a file, the frame cannot exist below it, so it counts as
// gone and is not reported as stayed.
TEST_F(FolderFramesTest, AFrameInAFolderThatIsAFileNowIsGone) {
    TempDir other;
    WriteText(other / "Export", "not a folder");
    const StaleRemoval removal = RemoveStaleFrames(StaleFrames{other / "Export", {{0, 1}}});
    EXPECT_EQ(removal.Removed, 0u);
    EXPECT_TRUE(removal.Stayed.empty());
    EXPECT_EQ(ReadText(other / "Export"), "not a folder");
}

#ifndef _WIN32
TEST_F(FolderFramesTest, AFrameThatCannotBeRemovedIsNamedAndLeft) {
    // A folder the remover may not write: as root, a child that runs as
    // nobody, since root may remove anything.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms(0555));
    // Returns a code instead of using EXPECT, because it may run in a forked child whose recorded
    // failures would never reach this process. 1 to 3 tell which check failed, 4 that setuid
    // failed, 5 that the child did not exit normally.
    const auto removeAndCheck = [&]() -> int {
        const StaleRemoval removal = RemoveStaleFrames(StaleFrames{dir.Path(), {{0, 0}, {0, 1}}});
        if (removal.Removed != 0) return 1;
        if (removal.Stayed.size() != 2) return 2;
        if (StaleRemovalText(removal) != "0_0.bmp was not removed: Permission denied\n"
                                         "0_1.bmp was not removed: Permission denied") return 3;
        return 0;
    };
    int outcome = 0;
    if (::geteuid() == 0) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // _exit ends the child at once, without destructors or exit handlers, so it neither runs
        // the fixture's cleanup nor goes on with the remaining tests.
        if (child == 0) _exit(::setuid(65534) == 0 ? removeAndCheck() : 4);
        int status = 0;
        ::waitpid(child, &status, 0);
        outcome = WIFEXITED(status) ? WEXITSTATUS(status) : 5;
    } else {
        outcome = removeAndCheck();
    }
    // Deleting an entry needs write permission on its folder, so this is given back before the
    // checks and the cleanup that follows them.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms(0700));
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(ReadText(dir / "0_0.bmp"), "0_0.bmp");
    EXPECT_EQ(ReadText(dir / "0_1.bmp"), "0_1.bmp");
}
#endif

#ifdef _WIN32
TEST_F(FolderFramesTest, AFrameHeldOpenByAnotherProgramStays) {
    // Open without delete sharing, as a viewer would hold it.
    const HANDLE held = CreateFileW((dir / "0_1.bmp").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not with null.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const StaleRemoval removal = RemoveStaleFrames(StaleFrames{dir.Path(), {{0, 0}, {0, 1}}});
    // Closed before the checks, since a failing ASSERT returns at once and would leave the handle
    // open, keeping the file from being deleted.
    CloseHandle(held);
    EXPECT_EQ(removal.Removed, 1u);
    ASSERT_EQ(removal.Stayed.size(), 1u);
    EXPECT_EQ(removal.Stayed[0].File, (FrameFile{0, 1}));
    // Only checked for being there, as the system's wording can change with its language.
    EXPECT_FALSE(removal.Stayed[0].Reason.empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "0_1.bmp"));
    EXPECT_FALSE(std::filesystem::exists(dir / "0_0.bmp"));
}
#endif

}  // namespace
}  // namespace lumaris::test
