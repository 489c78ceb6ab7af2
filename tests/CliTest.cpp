// lumaris-convert run as a separate process: its arguments, exit codes,
// messages, and that it writes what the engine writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include <unistd.h>

#include "Batch.h"
#include "FolderLock.h"
#include "GifWriter.h"
#include "RunProgram.h"
#include "Slots.h"
#include "TestSupport.h"

namespace lumaris::test {
namespace {

// Starts the built command-line program as a child process and checks what its caller would see:
// the exit code, both output streams and the files left in the export folder. Cli gives each test
// a temporary folder, sample GIFs and a way to run the program there; the fixtures derived from it
// add argument tables, a figure's folder or repeated runs into one export folder. Many expected
// texts are compared whole, so a changed wording in the program, even a full stop, needs the same
// change here.
const std::filesystem::path Convert = LUMARIS_CONVERT;

// Sixteen frames (two a pass) with colours the option pass changes and content to crop.
std::vector<std::uint8_t> SampleGif(std::uint8_t shade) {
    // Widths go 4, 5, 6 and round again, so the smallest frame has 4 x 3 = 12 pixels and index 5
    // exists in each. The shaded pixel goes to index 2, 3 or 4, which leaves the black one at 1
    // and the white one at 5 in place. Its green value is the frame number, so no two frames are
    // alike, and shade tells one GIF from another when several are converted in one run.
    std::vector<FramePixels> frames;
    for (int i = 0; i < 16; ++i) {
        FramePixels frame = Filled(4 + i % 3, 3, Rgb{170, 170, 170});
        frame.Pixels[1] = Rgb{0, 0, 0};
        frame.Pixels[5] = Rgb{255, 255, 255};
        frame.Pixels[std::size_t(2 + i % 3)] = Rgb{shade, std::uint8_t(i), 9};
        frames.push_back(frame);
    }
    return SimpleAnimation(frames);
}

class Cli : public ::testing::Test {
protected:
    // The returned path carries the temporary folder, so it can also be given to a run that is not
    // started in that folder.
    std::string Gif(const std::string& name, std::uint8_t shade = 100) {
        WriteBytes(dir / name, SampleGif(shade));
        return (dir / name).string();
    }

    // lumaris-convert run in the test's folder, where relative names are found.
    RunOutcome RunConvert(const std::vector<std::string>& args, ErrorOutput errors = ErrorOutput::File) {
        // The braces hold where stderr goes, a function to run in the child before the program
        // (none here) and the working folder. By default stderr is a file and not a terminal, so
        // no progress line gets into Err and tests can compare it whole.
        return RunProgram(Convert, args, {errors, {}, dir.Path()});
    }

    // GoogleTest makes a new fixture object for each test, so no test sees the files of another.
    // Derived fixtures build their own members and files from dir, which works because a base
    // class is constructed first.
    TempDir dir;
};

// Arguments refused before anything is written: every problem on a line of
// its own, all of them at once, then the pointer to the help, exit 2.
struct UsageCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique within its table. The same goes for the Name of the other
    // case structs.
    const char* Name;
    std::vector<std::string> Args;   // after --export-dir and its folder
    // The wording for something absent depends on what the argument could be. A name ending in
    // .gif or standing after SLOT= has to be a file and gives "No such file or directory"; a name
    // without an extension or with a trailing slash may be a folder and gives "No such file or
    // folder".
    std::vector<std::string> Lines;  // each after "lumaris-convert: "
    // The files the arguments name (FILE and SLOT=FILE) are made as GIFs in
    // the test's folder, except these; and these folders.
    std::vector<std::string> Missing = {};
    std::vector<std::string> Folders = {};
};

class CliUsage : public Cli, public ::testing::WithParamInterface<UsageCase> {
protected:
    // Every file the case does not list as missing has to exist. Otherwise the program would
    // report its absence as one more problem and the expected lines would not match.
    void MakeTheFilesNamed() {
        const UsageCase& usage = GetParam();
        // Folders come first, so that the exists() check below finds a folder such as frames.gif
        // and does not try to write a GIF in its place.
        for (const std::string& folder : usage.Folders) std::filesystem::create_directories(dir / PathFromUtf8(folder));
        for (const std::string& arg : usage.Args) {
            if (arg.empty() || arg.rfind("--", 0) == 0) continue;
            // What follows the first '=' is the file: "walk=a.gif" gives a.gif, and "walk=" gives
            // an empty name, which is skipped below. An argument without '=' is taken whole.
            const std::string file = arg.substr(arg.find('=') == std::string::npos ? 0 : arg.find('=') + 1);
            const auto missing = std::find(usage.Missing.begin(), usage.Missing.end(), file) != usage.Missing.end();
            if (file.empty() || missing || std::filesystem::exists(dir / PathFromUtf8(file))) continue;
            std::filesystem::create_directories((dir / PathFromUtf8(file)).parent_path());
            WriteBytes(dir / PathFromUtf8(file), SampleGif(100));
        }
    }
};

TEST_P(CliUsage, ExitsWith2WithEveryProblemAndAPointerToTheHelp) {
    MakeTheFilesNamed();
    // The folder is relative and so would appear in the test's folder, where the last check looks
    // for it. Cases with an --export-dir of their own come after this one, so their empty or
    // absent value is refused even though a usable folder was already given.
    std::vector<std::string> args = {"--export-dir", "out"};
    args.insert(args.end(), GetParam().Args.begin(), GetParam().Args.end());
    const RunOutcome outcome = RunConvert(args);
    // Exit 2 stands for arguments refused before the run; a run that starts and then fails exits
    // with 1.
    EXPECT_EQ(outcome.ExitCode, 2);
    std::string expected;
    for (const std::string& line : GetParam().Lines) expected += "lumaris-convert: " + line + "\n";
    EXPECT_EQ(outcome.Err, expected + "Try 'lumaris-convert --help'.\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

// The order of Lines matters. Problems of single arguments come in argument order, and slots
// claimed by several files follow, sorted by slot: for idle1.gif, walk.gif, 2=b.gif, 1=a.gif the
// line for slot 1 comes before that for slot 2, while within a line the files keep argument order.
// Two SLOT=FILE arguments for one slot are a different problem, "named twice", which quotes the
// second spelling of the slot.
const UsageCase UsageCases[] = {
    {"FileNamesNoSlot", {"unknown.gif"}, {"unknown.gif names no slot"}},
    {"FileInAFolderNamesNoSlot", {"mods/run.GIF"}, {"mods/run.GIF names no slot"}},
    {"FileWithoutGif", {"walk.txt"}, {"walk.txt: not a .gif file; give it as SLOT=walk.txt"}},
    {"FileWithoutGifInAFolder", {"mods/walk.png"}, {"mods/walk.png: not a .gif file; give it as SLOT=mods/walk.png"}},
    {"FileFitsThreeSlots", {"\u00FAtok.gif"},
     {"\u00FAtok.gif: slots 5, 6 and 7 are all \"\u00DAtok\"; name the file attack1.gif, attack2.gif or attack3.gif"}},
    {"FileFitsTwoSlots", {"Kouzlen\u00ED.gif"},
     {"Kouzlen\u00ED.gif: slots 14 and 15 are both \"Kouzlen\u00ED\"; name the file cast1.gif or cast2.gif"}},
    {"ARefusedFileAfterAGoodOne", {"walk.gif", "unknown.gif"}, {"unknown.gif names no slot"}},
    {"TwoFilesNamingNoSlot", {"unknown1.gif", "walk.gif", "unknown2.gif"},
     {"unknown1.gif names no slot", "unknown2.gif names no slot"}},
    {"TwoFilesForOneSlot", {"walk.gif", "Ch\u016Fze.gif"}, {"walk.gif and Ch\u016Fze.gif are both for slot 1 (Walk)"}},
    {"ThreeFilesForOneSlot", {"walk.gif", "1=a.gif", "Ch\u016Fze.gif"},
     {"walk.gif, a.gif and Ch\u016Fze.gif are all for slot 1 (Walk)"}},
    {"TwoSlotsWithTwoFilesEach", {"idle1.gif", "walk.gif", "2=b.gif", "1=a.gif"},
     {"walk.gif and a.gif are both for slot 1 (Walk)", "idle1.gif and b.gif are both for slot 2 (Idle 1)"}},
    {"AFileForASlotNamed", {"walk=a.gif", "01.gif"}, {"a.gif and 01.gif are both for slot 1 (Walk)"}},
    {"ASlotNamedForAFile", {"idle_1.gif", "2=b.gif"}, {"idle_1.gif and b.gif are both for slot 2 (Idle 1)"}},
    {"UnknownSlot", {"Run=run.gif"}, {"unknown slot \"Run\" (see --list-slots)"}},
    {"OrderZero", {"0=a.gif"}, {"unknown slot \"0\" (see --list-slots)"}},
    {"OrderPastTheTable", {"23=a.gif"}, {"unknown slot \"23\" (see --list-slots)"}},
    {"SharedCzechName", {"\u00DAtok=a.gif"}, {"slot \"\u00DAtok\" fits slots 5, 6 and 7 (see --list-slots)"}},
    {"NameWithAnExtension", {"walk.png=a.gif"}, {"unknown slot \"walk.png\" (see --list-slots)"}},
    {"HalvesOfTwoLabels", {"Walk / Um\u0159en\u00ED=a.gif"}, {"unknown slot \"Walk / Um\u0159en\u00ED\" (see --list-slots)"}},
    {"SlotNamedTwice", {"walk=a.gif", "1=b.gif"}, {"slot \"1\" is named twice"}},
    {"SlotNamedTwiceByCase", {"Cast 1=a.gif", "CAST 1=b.gif"}, {"slot \"CAST 1\" is named twice"}},
    {"SlotNamedTwiceByItsLabel", {"Walk / Ch\u016Fze=a.gif", "walk=b.gif"}, {"slot \"walk\" is named twice"}},
    {"NoFile", {"walk="}, {"no file given for slot \"walk\""}},
    {"NoPick", {}, {"no FILE, FOLDER or SLOT=FILE given"}},
    {"UnknownOption", {"--fast", "walk=a.gif"}, {"unknown option --fast"}},
    {"EmptyExportDir", {"--export-dir", "", "walk=a.gif"}, {"--export-dir needs a folder"}},
    {"EmptyExportDirAfterEquals", {"--export-dir=", "walk=a.gif"}, {"--export-dir needs a folder"}},
    {"ExportDirWithoutFolder", {"walk=a.gif", "--export-dir"}, {"--export-dir needs a folder"}},
    // Every file and folder is looked at before anything is written.
    {"MissingFileAfterAGoodOne", {"walk.gif", "idle1.gif"}, {"idle1.gif: No such file or directory"}, {"idle1.gif"}},
    {"MissingFolder", {"./knigth/"}, {"./knigth/: No such file or folder"}, {"./knigth/"}},
    {"MissingFileOrFolder", {"knigth"}, {"knigth: No such file or folder"}, {"knigth"}},
    {"MissingSlotFile", {"walk=anim.png"}, {"anim.png: No such file or directory"}, {"anim.png"}},
    {"MissingFileInAMissingFolder", {"mods/walk.gif"}, {"mods/walk.gif: No such file or directory"},
     {"mods/walk.gif"}},
    {"FolderForASlot", {"walk=frames"}, {"frames: Is a directory"}, {}, {"frames"}},
    // Names are escaped: each line stays one line and no terminal sequence gets through.
    {"NameWithALineBreak", {"walk\nidle.gif"}, {"walk\\nidle.gif names no slot"}},
    {"NameWithTerminalEscapes", {"walk\x1b]0;title\a\x1b[2J\t.gif"},
     {"walk\\x1b]0;title\\x07\\x1b[2J\\t.gif names no slot"}},
    {"NameWithAC1Control", {"walk\u009b2J.gif"}, {"walk\\u009b2J.gif names no slot"}},
    {"MissingNameWithALineBreak", {"walk=a\r\nb.gif"}, {"a\\r\\nb.gif: No such file or directory"}, {"a\r\nb.gif"}},
    {"WindowsHelpSwitchIsAPathHere", {"/?"}, {"/?: No such file or folder"}, {"/?"}},
    {"FolderWithAGifNameForASlot", {"walk=frames.gif"}, {"frames.gif: Is a directory"}, {}, {"frames.gif"}},
    {"EveryProblemOnce",
     {"--fast", "idle1.gif", "walk.gif", "unknown.gif", "walk.txt", "Run=run.gif", "./knigth/", "1=a.gif"},
     {"unknown option --fast", "idle1.gif: No such file or directory", "unknown.gif names no slot",
      "walk.txt: not a .gif file; give it as SLOT=walk.txt", "unknown slot \"Run\" (see --list-slots)",
      "./knigth/: No such file or folder", "walk.gif and a.gif are both for slot 1 (Walk)"},
     {"idle1.gif", "./knigth/"}},
};

INSTANTIATE_TEST_SUITE_P(Cli, CliUsage, ::testing::ValuesIn(UsageCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct SlotNameCase {
    const char* Name;
    const char* Slot;
    // The slot's first output index, five for each slot before it: order 14 gives 13 * 5 = 65 and
    // order 22 gives 105.
    int SlotBase;
};

class CliSlotNames : public Cli, public ::testing::WithParamInterface<SlotNameCase> {};

TEST_P(CliSlotNames, PickTheSlot) {
    // The file name itself names no slot, so the frames can land at the expected indices only if
    // the part before '=' was understood.
    const std::string gif = Gif("anim.gif");
    const RunOutcome outcome = RunConvert({"--export-dir", (dir / "out").string(), std::string(GetParam().Slot) + "=" + gif});
    ASSERT_EQ(outcome.ExitCode, 0) << outcome.Err;
    std::vector<std::string> expected = {"liste.txt"};
    for (int k = 0; k < 5; ++k) {
        for (int frame = 0; frame < 2; ++frame) {
            expected.push_back(std::to_string(GetParam().SlotBase + k) + "_" + std::to_string(frame) + ".bmp");
        }
    }
    std::vector<std::string> files;
    for (const auto& [name, bytes] : FolderContent(dir / "out")) files.push_back(name);
    // The folder's names are compared in the order FolderContent gives them, so the expected ones
    // are sorted as strings. That moves liste.txt, put in first, behind the frame files, which
    // begin with a digit. Comparing the whole list also shows that no other slot wrote a file.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
}

INSTANTIATE_TEST_SUITE_P(Cli, CliSlotNames,
                         ::testing::Values(SlotNameCase{"Order1", "1", 0}, SlotNameCase{"Order14", "14", 65},
                                           SlotNameCase{"Order22", "22", 105},
                                           SlotNameCase{"EnglishName", "Walk", 0},
                                           SlotNameCase{"LowerCase", "idle 1", 5},
                                           SlotNameCase{"UpperCase", "GETHIT IN AIR", 105},
                                           SlotNameCase{"MixedCase", "tAkEoFf", 100},
                                           SlotNameCase{"LeadingZero", "02", 5},
                                           SlotNameCase{"LeadingZeros", "0014", 65},
                                           SlotNameCase{"WithoutBlanks", "gethitinair", 105},
                                           SlotNameCase{"WithMarks", "attack_bow", 35},
                                           SlotNameCase{"CzechName", "Ch\u016Fze", 0},
                                           SlotNameCase{"CzechNameWithoutAccents", "letani", 95},
                                           SlotNameCase{"WholeLabel", "Walk / Ch\u016Fze", 0},
                                           SlotNameCase{"WholeLabelOfASharedCzechName", "Attack 2 / \u00DAtok", 25},
                                           SlotNameCase{"WholeLabelAsNamesAreCompared", "cast 1/kouzleni", 65}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct SameFilesCase {
    const char* Name;
    // True passes no option and so tests the program's default; false adds
    // --no-remove-transparency.
    bool RemoveTransparency;
};

class CliSameFiles : public Cli, public ::testing::WithParamInterface<SameFilesCase> {};

TEST_P(CliSameFiles, AsTheEngineCalledDirectly) {
    const std::string walk = Gif("walk.gif", 100);
    // A shade unlike that of walk.gif, so that the two slots' files would differ in content if
    // they were swapped.
    const std::string cast = Gif("cast.gif", 3);
    std::vector<std::string> args = {"--export-dir", (dir / "cli").string(), "walk=" + walk, "14=" + cast};
    if (!GetParam().RemoveTransparency) args.push_back("--no-remove-transparency");
    const RunOutcome outcome = RunConvert(args);
    ASSERT_EQ(outcome.ExitCode, 0) << outcome.Err;
    EXPECT_EQ(outcome.Err, "");  // not a terminal: no progress
    EXPECT_EQ(outcome.Out, "");

    std::filesystem::create_directory(dir / "engine");
    // The engine runs inside the test process here. Its view counts slots from 0, so Pick(0) and
    // Pick(13) stand for "walk" and "14" on the command line.
    RecordingBatchView view(dir / "engine" / "Export");
    view.removeTransparency = GetParam().RemoveTransparency;
    view.Pick(0, walk);
    view.Pick(13, cast);
    RunBatch(view);
    const auto expected = FolderContent(dir / "engine" / "Export");
    // One liste.txt and ten frames for each of two slots, 21 files. Without this count two empty
    // results would pass as equal.
    EXPECT_EQ(expected.size(), 1u + 2 * 10);
    EXPECT_EQ(FolderContent(dir / "cli"), expected);
}

INSTANTIATE_TEST_SUITE_P(Cli, CliSameFiles,
                         ::testing::Values(SameFilesCase{"Checked", true}, SameFilesCase{"Unchecked", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A figure's folder as a modder keeps it: GIFs named after their animations,
// in any letter case, beside a text file, a folder named like a GIF and a
// subfolder of old GIFs, none of which belong to the figure.
class CliFigure : public Cli {
protected:
    struct FigureGif {
        const char* Name;
        int Order;  // the slot its name names
    };
    // Each name is a different way to spell a slot: plain, with an underscore, with a hyphen and
    // capitals, as a number with a leading zero, as an accented Czech name and with blanks. Order
    // counts from 1, as the command line does.
    static constexpr FigureGif FigureGifs[] = {
        {"walk.gif", 1},  {"idle_1.gif", 2},        {"Attack-Bow.GIF", 8},
        {"014.Gif", 14},  {"L\u00E9t\u00E1n\u00ED.gif", 20}, {"Get Hit In Air.gif", 22},
    };

    CliFigure() {
        // Each extra entry would spoil a run that took it in. old/fly.gif would be a second file
        // for slot 20 beside the Czech-named one, and the folder frames.gif has a name that fits
        // no slot. The tests therefore fail if the program searches subfolders or takes a folder
        // for a GIF.
        std::filesystem::create_directories(dir / "knight" / "old");
        std::filesystem::create_directory(dir / "knight" / "frames.gif");
        // Ten times the order gives each GIF its own shade and still fits a byte: the highest is
        // 10 * 22 = 220.
        for (const FigureGif& gif : FigureGifs) WriteBytes(Knight(gif.Name), SampleGif(std::uint8_t(10 * gif.Order)));
        WriteBytes(Knight("notes.txt"), {'h', 'i'});
        WriteBytes(Knight("old/fly.gif"), SampleGif(1));
        WriteBytes(dir / "unknown.gif", SampleGif(2));  // given for a slot by SLOT=FILE only
    }

    std::string Knight(const std::string& name = "") const {
        // An empty name gives the folder without a trailing separator, so that FigureCase can add
        // one as its Suffix and both spellings are tested.
        return name.empty() ? (dir / "knight").string() : (dir / "knight" / PathFromUtf8(name)).string();
    }

    // The figure's picks, each as SLOT=FILE.
    std::vector<std::string> SlotFilePicks() const {
        std::vector<std::string> picks;
        for (const FigureGif& gif : FigureGifs) picks.push_back(std::to_string(gif.Order) + "=" + Knight(gif.Name));
        return picks;
    }
};

struct FigureCase {
    const char* Name;
    bool Folder;         // the folder, else each GIF of it
    const char* Suffix;  // after the folder
    bool WithFidget;     // unknown.gif for Fidget by SLOT=FILE too
};

class CliFigureSameFiles : public CliFigure, public ::testing::WithParamInterface<FigureCase> {};

TEST_P(CliFigureSameFiles, AsTheSlotFilePicks) {
    std::vector<std::string> args = {"--export-dir", (dir / "byname").string()};
    std::vector<std::string> picks = {"--export-dir", (dir / "picks").string()};
    // The Fidget pick stands before the other arguments here and last in picks, so equal results
    // also show that the order of the arguments does not change what is written.
    if (GetParam().WithFidget) args.push_back("fidget=" + (dir / "unknown.gif").string());
    if (GetParam().Folder) {
        args.push_back(Knight() + GetParam().Suffix);
    } else {
        for (const FigureGif& gif : FigureGifs) args.push_back(Knight(gif.Name));
    }
    for (const std::string& pick : SlotFilePicks()) picks.push_back(pick);
    if (GetParam().WithFidget) picks.push_back("19=" + (dir / "unknown.gif").string());

    const RunOutcome byName = RunConvert(args);
    ASSERT_EQ(byName.ExitCode, 0) << byName.Err;
    EXPECT_EQ(byName.Err, "");
    const RunOutcome bySlot = RunConvert(picks);
    ASSERT_EQ(bySlot.ExitCode, 0) << bySlot.Err;
    const auto expected = FolderContent(dir / "picks");
    // Six GIFs make 1 + 10 * 6 = 61 files, and Fidget makes it 71. The count catches a GIF left
    // out by both runs, which the comparison below would not notice.
    EXPECT_EQ(expected.size(), 1u + 10 * (std::size(FigureGifs) + (GetParam().WithFidget ? 1 : 0)));
    EXPECT_EQ(FolderContent(dir / "byname"), expected);
}

INSTANTIATE_TEST_SUITE_P(Cli, CliFigureSameFiles,
                         ::testing::Values(FigureCase{"Folder", true, "", false},
                                           FigureCase{"FolderWithSeparator", true, "/", false},
                                           FigureCase{"Files", false, "", false},
                                           FigureCase{"FolderAndSlotFile", true, "", true},
                                           FigureCase{"FilesAndSlotFile", false, "", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct FolderUsageCase {
    const char* Name;
    // Entries are made in the order given, so a folder stands before the files in it: old/ before
    // old/walk.gif.
    std::vector<std::string> Content;  // in the folder given; a name ending in / is a folder
    std::vector<std::string> After;    // arguments after the folder
    const char* Message;               // the first line after "lumaris-convert: "; {F} is the folder
};

class CliFolderUsage : public Cli, public ::testing::WithParamInterface<FolderUsageCase> {};

TEST_P(CliFolderUsage, ExitsWith2NamingTheFileAndWritesNothing) {
    const std::filesystem::path folder = dir / "figure";
    std::filesystem::create_directory(folder);
    for (const std::string& name : GetParam().Content) {
        if (name.back() == '/') {
            std::filesystem::create_directories(folder / PathFromUtf8(name));
        } else {
            WriteBytes(folder / PathFromUtf8(name), SampleGif(100));
        }
    }
    // The folder's path is known only at run time, so the table writes {F} for it in arguments and
    // messages alike. The loop replaces each {F} and comes to an end because the path put in holds
    // no {F} itself.
    const auto withFolder = [&](std::string text) {
        for (std::size_t at; (at = text.find("{F}")) != std::string::npos;) text.replace(at, 3, folder.string());
        return text;
    };
    // This file has to exist so that the clash over slot 1 is the one problem reported.
    WriteBytes(dir / "a.gif", SampleGif(100));  // for SLOT=FILE in After
    const std::string out = (dir / "out").string();
    std::vector<std::string> args = {"--export-dir", out, folder.string()};
    for (const std::string& arg : GetParam().After) args.push_back(withFolder(arg));
    const RunOutcome outcome = RunConvert(args);

    EXPECT_EQ(outcome.ExitCode, 2);
    EXPECT_EQ(outcome.Err, "lumaris-convert: " + withFolder(GetParam().Message) + "\nTry 'lumaris-convert --help'.\n");
    EXPECT_FALSE(std::filesystem::exists(out));
}

const FolderUsageCase FolderUsageCases[] = {
    {"Empty", {}, {}, "{F} holds no GIF files"},
    {"NoGifFiles", {"notes.txt", "frames.gif/", "old/", "old/walk.gif"}, {}, "{F} holds no GIF files"},
    {"ANameOfNoSlot", {"walk.gif", "unknown.gif"}, {}, "{F}/unknown.gif names no slot"},
    {"ANameOfSeveralSlots", {"walk.gif", "\u00DAtok.GIF"}, {},
     "{F}/\u00DAtok.GIF: slots 5, 6 and 7 are all \"\u00DAtok\"; name the file attack1.gif, attack2.gif or attack3.gif"},
    {"TwoFilesForOneSlot", {"walk.gif", "ch\u016Fze.gif"}, {},
     "{F}/ch\u016Fze.gif and {F}/walk.gif are both for slot 1 (Walk)"},
    {"ASlotNamedAfterTheFolder", {"walk.gif"}, {"1=a.gif"}, "{F}/walk.gif and a.gif are both for slot 1 (Walk)"},
    {"TheFolderTwice", {"walk.gif"}, {"{F}"}, "{F}/walk.gif and {F}/walk.gif are both for slot 1 (Walk)"},
};

INSTANTIATE_TEST_SUITE_P(Cli, CliFolderUsage, ::testing::ValuesIn(FolderUsageCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct ExportDirCase {
    const char* Name;
    bool Joined;  // --export-dir=DIR rather than --export-dir DIR
};

class CliExportDir : public Cli, public ::testing::WithParamInterface<ExportDirCase> {};

TEST_P(CliExportDir, WritesIntoTheFolderNamed) {
    const std::string out = (dir / "out").string();
    const std::string walk = "walk=" + Gif("walk.gif");
    const RunOutcome outcome = RunConvert(GetParam().Joined ? std::vector<std::string>{"--export-dir=" + out, walk}
                                                            : std::vector<std::string>{"--export-dir", out, walk});
    ASSERT_EQ(outcome.ExitCode, 0) << outcome.Err;
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "liste.txt"));
    // The last file of slot 1: index 0 + 4 from the fifth pass, and the second of the two frames a
    // pass. If it is there, the slot was exported to its end.
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "4_1.bmp"));
}

INSTANTIATE_TEST_SUITE_P(Cli, CliExportDir,
                         ::testing::Values(ExportDirCase{"Separate", false}, ExportDirCase{"Joined", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Cli, WritesBesideTheProgramWithoutExportDir) {
    std::filesystem::create_directory(dir / "tools");
    // Without --export-dir the output goes to an Export folder beside the executable. Running a
    // copy keeps that folder inside the temporary one instead of next to the built program.
    // RunConvert cannot be used, as it starts the built program itself.
    const std::filesystem::path copy = dir / "tools" / "lumaris-convert";
    std::filesystem::copy_file(Convert, copy);
    const RunOutcome outcome = RunProgram(copy, {"walk=" + Gif("walk.gif")});
    ASSERT_EQ(outcome.ExitCode, 0) << outcome.Err;
    EXPECT_TRUE(std::filesystem::exists(dir / "tools" / "Export" / "liste.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "tools" / "Export" / "4_1.bmp"));
}

TEST_F(Cli, ErrorExitsWith1AndTheMessageWithItsFullStop) {
    const std::string walk = Gif("walk.gif");
    std::filesystem::create_directories(dir / "out" / "0_0.bmp");  // a folder where the first frame goes
    const RunOutcome outcome = RunConvert({"--export-dir", (dir / "out").string(), "walk=" + walk});
    EXPECT_EQ(outcome.ExitCode, 1);
    // The first line names the slot and its file, the second is the engine's message with its own
    // full stop. No pointer to the help follows, as the arguments were in order.
    EXPECT_EQ(outcome.Err, "lumaris-convert: slot 1 (Walk): " + walk + "\nCannot create file \"" +
                               (dir / "out" / "0_0.bmp").string() + "\". Is a directory.\n");
    // The list is written after the last slot, so a run that fails at a frame leaves none behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "liste.txt"));
}

TEST_F(Cli, ReadErrorExitsWith1AndTheMessageWithItsFullStop) {
    // The program's own memory opens like a file; reading it from address 0 fails.
    if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "/proc/self/mem is absent";
    // A SLOT=FILE pick needs no .gif name, so this path gets through the checks on the arguments.
    // The failure comes once the file is read, which makes it exit 1 and not 2.
    const RunOutcome outcome = RunConvert({"--export-dir", (dir / "out").string(), "walk=/proc/self/mem"});
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(outcome.Err, "lumaris-convert: slot 1 (Walk): /proc/self/mem\nStream read error.\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "liste.txt"));
}

TEST_F(Cli, AFailingSlotIsNamedWithItsFileAsGiven) {
    const std::string walk = Gif("walk.gif");
    std::filesystem::create_directory(dir / "sub");
    WriteText(dir / "sub" / "notes.gif", "not a GIF");
    // notes.gif exists, so the checks before the run let it through; its content is first looked
    // at when slot 5 is reached. The message repeats the relative path as typed, which the program
    // can open because it runs in the test's folder.
    const RunOutcome outcome = RunConvert({"--export-dir", "out", "walk=" + walk, "attack 1=sub/notes.gif"});
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(outcome.Err, "lumaris-convert: slot 5 (Attack 1): sub/notes.gif\nInvalid GIF signature.\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "4_1.bmp"));  // slot 1 was converted before
}

TEST_F(Cli, ProgressOnATerminalUnlessQuiet) {
    const std::string walk = Gif("walk.gif");
    const RunOutcome loud =
        RunConvert({"--export-dir", (dir / "a").string(), "walk=" + walk}, ErrorOutput::Terminal);
    EXPECT_EQ(loud.ExitCode, 0) << loud.Err;
    // The last line also says where the files went.
    const std::string last = "slot 1 (Walk), pass 5 of 5, 10 frames written into \"" +
                             DisplayPath(dir / "a") + "\", with liste.txt\r\n";
    // The length is checked first: for a shorter text the subtraction would wrap around and
    // compare would throw. The tail ends in \r\n because a terminal turns the program's \n into
    // that. Ten frames are five passes of two.
    EXPECT_TRUE(loud.Err.size() >= last.size() && loud.Err.compare(loud.Err.size() - last.size(), last.size(), last) == 0)
        << loud.Err;
    const RunOutcome quiet =
        RunConvert({"--quiet", "--export-dir", (dir / "b").string(), "walk=" + walk}, ErrorOutput::Terminal);
    EXPECT_EQ(quiet.ExitCode, 0) << quiet.Err;
    EXPECT_EQ(quiet.Err, "");
}

TEST_F(Cli, ListSlots) {
    const RunOutcome outcome = RunConvert({"--list-slots"});
    EXPECT_EQ(outcome.ExitCode, 0);
    // The last column holds names that pick the slot, in lower case without blanks or accents. A
    // Czech name shared by several slots is left out, since it would be ambiguous: slots 2 and 18
    // show idle1 and idle2 alone. The padding counts characters and not bytes, or rows with
    // accented letters would not line up.
    EXPECT_EQ(outcome.Out,
              " 1  Walk / Ch\u016Fze                             walk, chuze\n"
              " 2  Idle 1 / St\u00E1n\u00ED na m\u00EDst\u011B                  idle1\n"
              " 3  Die 1 / Um\u0159en\u00ED                           die1\n"
              " 4  Die 2 / Um\u0159en\u00ED                           die2\n"
              " 5  Attack 1 / \u00DAtok                          attack1\n"
              " 6  Attack 2 / \u00DAtok                          attack2\n"
              " 7  Attack 3 / \u00DAtok                          attack3\n"
              " 8  Attack Bow / \u00DAtok s lukem                attackbow, utokslukem\n"
              " 9  Attack Crossbow / \u00DAtok s ku\u0161\u00ED            attackcrossbow, utokskusi\n"
              "10  Attack Throw / \u00DAtok h\u00E1zen\u00ED               attackthrow, utokhazeni\n"
              "11  Get Hit / Dostat z\u00E1sah                   gethit, dostatzasah\n"
              "12  Pillage / Loupen\u00ED (bran\u00ED ze zem\u011B)        pillage, loupenibranizezeme\n"
              "13  Stomp / Dup\u00E1n\u00ED                           stomp, dupani\n"
              "14  Cast 1 / Kouzlen\u00ED                        cast1\n"
              "15  Cast 2 / Kouzlen\u00ED                        cast2\n"
              "16  Block Right / Vyblokov\u00E1n\u00ED zprava         blockright, vyblokovanizprava\n"
              "17  Block Left / Vyblokov\u00E1n\u00ED zleva           blockleft, vyblokovanizleva\n"
              "18  Idle 2 / St\u00E1n\u00ED na m\u00EDst\u011B                  idle2\n"
              "19  Fidget / Vtrt\u011Bn\u00ED                         fidget, vtrteni\n"
              "20  Fly / L\u00E9t\u00E1n\u00ED                             fly, letani\n"
              "21  TakeOff / Vzl\u00E9tnut\u00ED                      takeoff, vzletnuti\n"
              "22  GetHit In Air / Dostat z\u00E1sah ve vzduchu  gethitinair, dostatzasahvevzduchu\n");
}

TEST_F(Cli, Version) {
    const RunOutcome outcome = RunConvert({"--version"});
    EXPECT_EQ(outcome.ExitCode, 0);
    // The number is spelled out here, so raising the program's version means changing this line
    // too.
    EXPECT_EQ(outcome.Out, "lumaris-convert 1.3.0\n");
}

TEST_F(Cli, HelpFitsATerminalOf80Columns) {
    const RunOutcome outcome = RunConvert({"--help"});
    EXPECT_EQ(outcome.ExitCode, 0);
    EXPECT_EQ(outcome.Out.rfind("usage: lumaris-convert", 0), 0u);
    std::size_t lines = 0;
    // Walks from newline to newline, so text after the last newline would go unchecked.
    for (std::size_t start = 0, end; (end = outcome.Out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = outcome.Out.substr(start, end - start);
        const auto characters = std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; });
        EXPECT_LE(characters, 79) << line;
        ++lines;
    }
    // Keeps an empty or cut-off help text from passing, as the loop above would find no line that
    // is too long in it.
    EXPECT_GT(lines, 10u);
}

// A slot whose GIF exports nothing or leaves frames unused gets one line on
// stderr, with or without --quiet; the exit code stays 0.
struct FrameUseCase {
    int Frames;
    const char* Line;  // after "lumaris-convert: slot 2 (Idle 1): idle.gif: "; "" for none
};

class CliFrameUse : public Cli, public ::testing::WithParamInterface<FrameUseCase> {};

std::string AnimationOf(const std::filesystem::path& path, int count) {
    std::vector<FramePixels> frames;
    // The frames are all alike, since the tests that use this look at how many there are and not
    // at what they show.
    for (int i = 0; i < count; ++i) frames.push_back(Filled(2, 2, Rgb{10, 20, 30}));
    WriteBytes(path, SimpleAnimation(frames));
    return path.string();
}

TEST_P(CliFrameUse, SaysWhatTheSlotGotFromItsFrames) {
    const std::string idle = AnimationOf(dir / "idle.gif", GetParam().Frames);
    // An empty Line begins with its terminating zero, so *Line is false and nothing at all may
    // appear on stderr.
    const std::string expected =
        *GetParam().Line ? "lumaris-convert: slot 2 (Idle 1): " + idle + ": " + GetParam().Line + "\n" : "";
    // Both rounds write into the same folder. The second converts the same slot into the same
    // files, so it drops no slot from the list, leaves no stale frame and has no further line to
    // print.
    for (const bool quiet : {false, true}) {
        std::vector<std::string> args = {"--export-dir", (dir / "out").string(), "Idle 1=" + idle};
        if (quiet) args.insert(args.begin(), "--quiet");
        const RunOutcome outcome = RunConvert(args);
        EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
        EXPECT_EQ(outcome.Err, expected) << (quiet ? "--quiet" : "");
    }
}

// A block is the frame count divided by 8, rounded down, and what remains is not used. 15 frames
// give blocks of 1 and leave 15 - 8 = 7; 19 give blocks of 2 and leave 19 - 16 = 3. With 8 and 16
// nothing remains, so there is no line, although only five of the eight blocks are exported.
INSTANTIATE_TEST_SUITE_P(
    Rows, CliFrameUse,
    ::testing::Values(FrameUseCase{7, "7 frames, fewer than 8: nothing exported"},
                      FrameUseCase{8, ""},
                      FrameUseCase{9, "9 frames: 5 blocks of 1 exported, the last frame not used"},
                      FrameUseCase{15, "15 frames: 5 blocks of 1 exported, the last 7 frames not used"},
                      FrameUseCase{16, ""},
                      FrameUseCase{19, "19 frames: 5 blocks of 2 exported, the last 3 frames not used"}),
    [](const ::testing::TestParamInfo<FrameUseCase>& info) { return std::to_string(info.param.Frames) + "Frames"; });

// A damaged file the load got past is named on the slot's line, also when
// every frame it gave was used, and converts to the bytes its frames give:
// those of the same frames in a sound file.
TEST_F(Cli, ADamagedFileIsNamedAndConvertsAsItsFrames) {
    // walk.gif has all its 16 frames and the stray byte after them; dropped.gif is made of 17 with
    // the byte where the last would begin. Both therefore load as the same 16 frames.
    WriteBytes(dir / "walk.gif", DamagedAnimation(16, 16, DamageKind::StrayByte));
    WriteBytes(dir / "dropped.gif", DamagedAnimation(17, 16, DamageKind::StrayByte));
    const std::string walk = (dir / "walk.gif").string();
    for (const bool quiet : {false, true}) {
        std::vector<std::string> args = {"--export-dir", (dir / "out").string(), "walk=" + walk};
        if (quiet) args.insert(args.begin(), "--quiet");
        const RunOutcome outcome = RunConvert(args);
        EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
        // Sixteen frames divide evenly by 8, so without the damage this slot would get no line at
        // all. The line appears with --quiet too.
        EXPECT_EQ(outcome.Err, "lumaris-convert: slot 1 (Walk): " + walk + ": 16 frames: 5 blocks of 2 exported; " +
                                   "damaged: byte 0x00 at " + std::to_string(StrayByteOffset(16)) +
                                   ", after frame 16, read as the end\n");
    }
    // The stray byte in place of the 17th frame drops it: the same 16 frames.
    WriteBytes(dir / "plain.gif", SimpleAnimation(std::vector<FramePixels>(16, Filled(3, 2, Rgb{10, 20, 30}))));
    // The frames of plain.gif have to match those DamagedAnimation draws in size and colour,
    // because the results are compared byte for byte below.
    ASSERT_EQ(RunConvert({"--export-dir", (dir / "plain").string(), "walk=" + (dir / "plain.gif").string()}).ExitCode, 0);
    ASSERT_EQ(RunConvert({"--export-dir", (dir / "dropped").string(), "walk=" + (dir / "dropped.gif").string()}).ExitCode, 0);
    // The list and the first and last frame file of slot 1 stand for the whole export.
    for (const char* name : {"liste.txt", "0_0.bmp", "4_1.bmp"}) {
        EXPECT_EQ(ReadBytes(dir / "out" / name), ReadBytes(dir / "plain" / name)) << name;
        EXPECT_EQ(ReadBytes(dir / "dropped" / name), ReadBytes(dir / "plain" / name)) << name;
    }
}

TEST_F(Cli, AWarnedSlotsLineStaysWhenALaterSlotFails) {
    const std::string walk = AnimationOf(dir / "walk.gif", 7);
    const std::string notAGif = (dir / "notes.gif").string();
    WriteText(notAGif, "not a GIF");
    const RunOutcome outcome =
        RunConvert({"--export-dir", (dir / "out").string(), "walk=" + walk, "5=" + notAGif});
    EXPECT_EQ(outcome.ExitCode, 1);
    const std::string warning = "lumaris-convert: slot 1 (Walk): " + walk + ": 7 frames, fewer than 8: nothing exported\n";
    // Searching backwards from position 0 tests for a prefix: the warning for slot 1 has to stand
    // before the error for slot 5, not merely somewhere in the text.
    EXPECT_EQ(outcome.Err.rfind(warning, 0), 0u) << outcome.Err;
    EXPECT_NE(outcome.Err.find("lumaris-convert: slot 5 (Attack 1): " + notAGif + "\n"), std::string::npos)
        << outcome.Err;
}

TEST_F(Cli, WarningsOnATerminalStandAboveTheProgressLine) {
    const std::string walk = AnimationOf(dir / "walk.gif", 7);
    const std::string idle = AnimationOf(dir / "idle.gif", 16);
    const RunOutcome outcome = RunConvert({"--export-dir", (dir / "out").string(), "walk=" + walk, "Idle 1=" + idle},
                                          ErrorOutput::Terminal);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    // The progress line is cleared before the warning, which ends its own line.
    EXPECT_NE(outcome.Err.find("\r\033[Klumaris-convert: slot 1 (Walk): " + walk +
                               ": 7 frames, fewer than 8: nothing exported\r\n"),
              std::string::npos)
        << outcome.Err;
    // Progress goes on after the warning. Its total of ten frames is that of slot 2 alone, since
    // slot 1 exported nothing.
    EXPECT_NE(outcome.Err.find("slot 2 (Idle 1), pass 5 of 5, 10 frames written into"), std::string::npos)
        << outcome.Err;
}

// A figure converted whole, then one slot at a time: the list kept or not,
// and the frame files the new list does not name.
class CliFigureInPart : public Cli {
protected:
    CliFigureInPart() {
        // Slots count from 0 here and from 1 on the command line, so all[0] is the pick "1=...".
        // Each GIF has sixteen frames and gives ten files, 220 for the whole figure. Names such as
        // slot0.gif do not matter, because each file is given with its slot.
        for (int slot = 0; slot < SlotCount; ++slot) {
            all.push_back(std::to_string(slot + 1) + "=" + Gif("slot" + std::to_string(slot) + ".gif", std::uint8_t(slot)));
        }
    }
    RunOutcome Run(std::vector<std::string> args) {
        // Each run of a test goes into the same folder, since these tests are about what a later
        // run makes of an earlier one's files. args is a copy, so the caller's list, often all
        // itself, stays as it was.
        args.insert(args.begin(), {"--export-dir", out.string()});
        return RunConvert(args);
    }
    std::string List() const { return ReadText(out / "liste.txt"); }
    // Each frame takes three lines in the list, so one slot of ten frames makes 30.
    long LineCount() const {
        const std::string list = List();
        return long(std::count(list.begin(), list.end(), '\n'));
    }

    std::filesystem::path out = dir / "out";
    std::vector<std::string> all;  // SLOT=FILE for every slot
};

TEST_F(CliFigureInPart, KeepOthersAfterTheWholeFigureGivesTheWholeList) {
    ASSERT_EQ(Run(all).ExitCode, 0);
    const std::string whole = List();
    // The first slot, one in the middle and the last: the kept lines stand after, around and
    // before the new ones, so each run shows that the new lines go to their place in slot order
    // and not to one end.
    for (const std::string& slot : {all[0], all[13], all[21]}) {
        const RunOutcome one = Run({"--keep-others", slot});
        EXPECT_EQ(one.ExitCode, 0) << one.Err;
        // With the other slots kept, no slot is dropped and no file is left unnamed, so there is
        // nothing to say.
        EXPECT_EQ(one.Err, "");
        EXPECT_EQ(List(), whole) << slot;
    }
}

TEST_F(CliFigureInPart, WithoutTheOptionsTheRunSaysWhatItDropsAndLeaves) {
    ASSERT_EQ(Run(all).ExitCode, 0);
    const RunOutcome walk = Run({all[0]});
    EXPECT_EQ(walk.ExitCode, 0);
    const std::string folder = DisplayPath(out);
    // All but slot 1 are dropped: 21 slots of ten frames, 210 files. The range of names runs by
    // number and not as text, from 5_0.bmp, the first of slot 2, to 109_1.bmp, as slot 22 ends at
    // index 105 + 4. The exit code stays 0, since these lines are notes and not failures.
    EXPECT_EQ(walk.Err, "lumaris-convert: liste.txt no longer lists slots 2-22 (210 frames; their files stay in \"" +
                            folder + "\"); --keep-others keeps them\n"
                            "lumaris-convert: 210 frame files in \"" + folder +
                            "\" are not in liste.txt (5_0.bmp \u2026 109_1.bmp); --remove-stale removes them\n");
    EXPECT_EQ(LineCount(), 30);
    EXPECT_TRUE(std::filesystem::exists(out / "109_1.bmp"));

    // --remove-stale then removes them: the folder holds slot 1's frames and the list.
    WriteText(out / "0_4.bmp.bak", "a user's");
    const RunOutcome removed = Run({"--remove-stale", all[0]});
    EXPECT_EQ(removed.ExitCode, 0);
    // The list already held slot 1 alone after the run before, so no slot is dropped this time and
    // only the line about the files appears.
    EXPECT_EQ(removed.Err, "lumaris-convert: 210 frame files in \"" + folder +
                               "\" are not in liste.txt (5_0.bmp \u2026 109_1.bmp); 210 removed\n");
    // The .bak file stays because its whole name is not that of a frame file, even though it
    // begins like one.
    std::vector<std::string> left = {"0_4.bmp.bak", "liste.txt"};
    for (int index = 0; index < 5; ++index) {
        for (int frame = 0; frame < 2; ++frame) left.push_back(std::to_string(index) + "_" + std::to_string(frame) + ".bmp");
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(FolderNames(out), left);
    // A further run finds nothing stale and prints nothing, not even a count of 0.
    EXPECT_EQ(Run({"--remove-stale", all[0]}).Err, "");
}

TEST_F(CliFigureInPart, AListThatIsNoFrameListIsReplacedWithALineThatSaysWhy) {
    std::filesystem::create_directory(out);
    WriteText(out / "liste.txt", "my notes\r\n");
    const RunOutcome walk = Run({"--keep-others", all[0]});
    EXPECT_EQ(walk.ExitCode, 0);
    // An earlier list that cannot be read does not stop the run, even with --keep-others: it is
    // replaced, the reason is printed and the exit code is 0.
    EXPECT_EQ(walk.Err, "lumaris-convert: " + DisplayPath(std::filesystem::path("out") / "liste.txt") +
                            " could not be read (line 1 is not \"<index>:<frame>\"), so it now lists this run's slots "
                            "alone\n");
    EXPECT_EQ(LineCount(), 30);
}

TEST_F(CliFigureInPart, ANoteOnATerminalStandsAboveTheProgressLine) {
    // Two slots first, so that the next run, with slot 1 alone, drops slot 2 and has a note to
    // print.
    ASSERT_EQ(Run({all[0], all[1]}).ExitCode, 0);
    // Called directly because Run sends stderr to a file. No working folder is set, so both the
    // export folder and the GIF are given with their full paths.
    const RunOutcome walk = RunProgram(Convert, {"--export-dir", out.string(), all[0]}, {ErrorOutput::Terminal, {}, {}});
    EXPECT_EQ(walk.ExitCode, 0);
    // \r goes back to the first column and \033[K erases to the end of the line, so that no rest
    // of a longer progress line stays behind the note.
    EXPECT_NE(walk.Err.find("\r\033[Klumaris-convert: liste.txt no longer lists slot 2 (10 frames; their files stay in"),
              std::string::npos)
        << walk.Err;
    const std::string last = "10 frames written into \"" + DisplayPath(out) + "\", with liste.txt\r\n";
    // Taking the smaller of the two lengths keeps the start position from wrapping around when the
    // output is shorter than expected; the comparison then simply fails and prints the text.
    EXPECT_EQ(walk.Err.substr(walk.Err.size() - std::min(walk.Err.size(), last.size())), last) << walk.Err;
}

TEST_F(CliFigureInPart, AStaleFrameThatCannotBeRemovedIsNamedAndTheExitIs1) {
    // Nobody runs the program in a folder whose sticky bit keeps root's
    // stale frame out of its reach; the rest of the figure is nobody's.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    // This run is made as root, so root owns the folder. That matters below: a sticky bit does not
    // hold back the folder's own owner.
    ASSERT_EQ(Run({all[0]}).ExitCode, 0);
    WriteText(out / "0_7.bmp", "root's stale frame");
    WriteText(out / "0_8.bmp", "nobody's stale frame");
    // Another user must be able to pass through the temporary folder to reach the export folder
    // and the GIF.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
    // Everyone may create files here, but the sticky bit lets only a file's owner, the folder's
    // owner or root remove one.
    std::filesystem::permissions(out, std::filesystem::perms(01777));
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        // All but 0_7.bmp change hands, the list and the slot's frames among them, since the run
        // has to replace those. 0_8.bmp can then be removed and 0_7.bmp cannot.
        if (entry.path().filename() != "0_7.bmp") {
            ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
        }
    }
    const RunOutcome walk =
        RunProgram(ProgramForNobody(Convert), {"--export-dir", out.string(), "--remove-stale", all[0]},
                   {ErrorOutput::File, [] {
                        // Gives up root in the child alone, before the program starts. A failure
                        // ends the child with 126, which cannot be mistaken for the exit code 1
                        // the test expects.
                        if (::setuid(65534) != 0) _exit(126);
                    }, {}});
    EXPECT_EQ(walk.ExitCode, 1);
    const std::string folder = DisplayPath(out);
    // One refusal does not end the removal: the first line counts what went, and a line for each
    // file that stayed gives the reason.
    EXPECT_EQ(walk.Err, "lumaris-convert: 2 frame files in \"" + folder +
                            "\" are not in liste.txt (0_7.bmp and 0_8.bmp); 1 removed\n"
                            "lumaris-convert: " + DisplayPath(out / "0_7.bmp") + " was not removed: Operation not permitted\n");
    EXPECT_EQ(ReadText(out / "0_7.bmp"), "root's stale frame");
    EXPECT_FALSE(std::filesystem::exists(out / "0_8.bmp"));
}

// Stderr whose reader has gone (2>&1 | head -n1): a pipe with no reading
// end, with SIGPIPE's default action, so that a write to it would end the
// program. The run goes on and ends as it would have, only its lines lost.
void StderrAClosedPipe() {
    // Runs in the child before the program starts. The reading end is closed at once, so any write
    // to stderr fails. SIGPIPE is set back to its default because an ignored signal stays ignored
    // in the program started, and then a write could not end it and the test would prove nothing.
    // _exit leaves without running the test program's own exit handlers.
    int ends[2];
    if (::pipe(ends) != 0) ::_exit(126);
    ::close(ends[0]);
    ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
    ::signal(SIGPIPE, SIG_DFL);
}

struct ClosedStderrCase {
    const char* Name;
    std::vector<std::string> Args;  // after --export-dir out; walk.gif has 7 frames, idle.gif 16
    int ExitCode;
    // A run that ends well leaves the list and ten frames of idle.gif, 1 + 10. It is 0 where slot
    // 1 exports nothing and the next slot fails, as no list is written then, and 0 for refused
    // arguments.
    std::size_t Files;  // in out afterwards: frame files and liste.txt
};

class CliClosedStderr : public Cli, public ::testing::WithParamInterface<ClosedStderrCase> {};

TEST_P(CliClosedStderr, NeverStopsTheRun) {
    AnimationOf(dir / "walk.gif", 7);  // "nothing exported": a line on stderr after slot 1
    AnimationOf(dir / "idle.gif", 16);
    WriteText(dir / "notes.gif", "not a GIF");
    // Made beforehand so that the folder can be listed even when the arguments are refused and the
    // program creates nothing.
    std::filesystem::create_directory(dir / "out");
    std::vector<std::string> args = {"--export-dir", "out"};
    args.insert(args.end(), GetParam().Args.begin(), GetParam().Args.end());
    const RunOutcome outcome = RunProgram(Convert, args, {ErrorOutput::File, StderrAClosedPipe, dir.Path()});
    // The signal is checked apart from the exit code: a program ended by SIGPIPE at its first line
    // would show up here.
    EXPECT_EQ(outcome.Signal, 0);
    EXPECT_EQ(outcome.ExitCode, GetParam().ExitCode);
    EXPECT_EQ(FolderContent(dir / "out").size(), GetParam().Files);
    // The lock file has to be gone as well, which shows that the run cleaned up after itself in
    // spite of the lost lines.
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / FolderLockFileName));
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliClosedStderr,
    ::testing::Values(ClosedStderrCase{"ALineThenMoreSlots", {"walk=walk.gif", "2=idle.gif"}, 0, 1 + 10},
                      ClosedStderrCase{"ALineThenAFailingSlot", {"walk=walk.gif", "3=notes.gif"}, 1, 0},
                      ClosedStderrCase{"AUsageError", {"unknown.gif"}, 2, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace lumaris::test
