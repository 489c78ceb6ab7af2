// lumaris-convert run as a separate process: its arguments, exit codes,
// messages, and that it writes what the engine writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Batch.h"
#include "GifWriter.h"
#include "RunProgram.h"
#include "Slots.h"
#include "TestSupport.h"

namespace lumaris::test {
namespace {

const std::filesystem::path Convert = LUMARIS_CONVERT;

RunOutcome RunConvert(const std::vector<std::string>& args) {
    return RunProgram(Convert, args);
}

// Sixteen frames (two a pass) with colours the option pass changes and content to crop.
std::vector<std::uint8_t> SampleGif(std::uint8_t shade) {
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
    std::string Gif(const std::string& name, std::uint8_t shade = 100) {
        WriteBytes(dir / name, SampleGif(shade));
        return (dir / name).string();
    }

    TempDir dir;
};

struct UsageCase {
    const char* Name;
    std::vector<std::string> Args;  // after --export-dir and its folder
    const char* Message;            // the first line, after "lumaris-convert: "
};

class CliUsage : public Cli, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsage, ExitsWith2WithOneLineAndAPointerToTheHelp) {
    const std::string out = (dir / "out").string();
    std::vector<std::string> args = {"--export-dir", out};
    args.insert(args.end(), GetParam().Args.begin(), GetParam().Args.end());
    const RunOutcome outcome = RunConvert(args);
    EXPECT_EQ(outcome.ExitCode, 2);
    EXPECT_EQ(outcome.Err, "lumaris-convert: " + std::string(GetParam().Message) + "\nTry 'lumaris-convert --help'.\n");
    EXPECT_FALSE(std::filesystem::exists(out));
}

const UsageCase UsageCases[] = {
    {"NoEquals", {"walk.gif"}, "expected SLOT=FILE, got \"walk.gif\""},
    {"UnknownSlot", {"Run=run.gif"}, "unknown slot \"Run\" (see --list-slots)"},
    {"OrderZero", {"0=a.gif"}, "unknown slot \"0\" (see --list-slots)"},
    {"OrderPastTheTable", {"23=a.gif"}, "unknown slot \"23\" (see --list-slots)"},
    {"CzechName", {"Chůze=a.gif"}, "unknown slot \"Chůze\" (see --list-slots)"},
    {"WholeLabel", {"Walk / Chůze=a.gif"}, "unknown slot \"Walk / Chůze\" (see --list-slots)"},
    {"SlotNamedTwice", {"walk=a.gif", "1=b.gif"}, "slot \"1\" is named twice"},
    {"SlotNamedTwiceByCase", {"Cast 1=a.gif", "CAST 1=b.gif"}, "slot \"CAST 1\" is named twice"},
    {"NoFile", {"walk="}, "no file given for slot \"walk\""},
    {"NoPick", {}, "no SLOT=FILE given"},
    {"UnknownOption", {"--fast", "walk=a.gif"}, "unknown option --fast"},
    {"EmptyExportDir", {"--export-dir", "", "walk=a.gif"}, "--export-dir needs a folder"},
    {"EmptyExportDirAfterEquals", {"--export-dir=", "walk=a.gif"}, "--export-dir needs a folder"},
    {"ExportDirWithoutFolder", {"walk=a.gif", "--export-dir"}, "--export-dir needs a folder"},
};

INSTANTIATE_TEST_SUITE_P(Cli, CliUsage, ::testing::ValuesIn(UsageCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct SlotNameCase {
    const char* Name;
    const char* Slot;
    int SlotBase;
};

class CliSlotNames : public Cli, public ::testing::WithParamInterface<SlotNameCase> {};

TEST_P(CliSlotNames, PickTheSlot) {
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
                                           SlotNameCase{"LeadingZero", "02", 5}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct SameFilesCase {
    const char* Name;
    bool RemoveTransparency;
};

class CliSameFiles : public Cli, public ::testing::WithParamInterface<SameFilesCase> {};

TEST_P(CliSameFiles, AsTheEngineCalledDirectly) {
    const std::string walk = Gif("walk.gif", 100);
    const std::string cast = Gif("cast.gif", 3);
    std::vector<std::string> args = {"--export-dir", (dir / "cli").string(), "walk=" + walk, "14=" + cast};
    if (!GetParam().RemoveTransparency) args.push_back("--no-remove-transparency");
    const RunOutcome outcome = RunConvert(args);
    ASSERT_EQ(outcome.ExitCode, 0) << outcome.Err;
    EXPECT_EQ(outcome.Err, "");  // not a terminal: no progress
    EXPECT_EQ(outcome.Out, "");

    std::filesystem::create_directory(dir / "engine");
    RecordingView view(dir / "engine" / "conv");
    view.removeTransparency = GetParam().RemoveTransparency;
    view.Pick(0, walk);
    view.Pick(13, cast);
    RunBatch(view);
    const auto expected = FolderContent(dir / "engine" / "Export");
    EXPECT_EQ(expected.size(), 1u + 2 * 10);
    EXPECT_EQ(FolderContent(dir / "cli"), expected);
}

INSTANTIATE_TEST_SUITE_P(Cli, CliSameFiles,
                         ::testing::Values(SameFilesCase{"Checked", true}, SameFilesCase{"Unchecked", false}),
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
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "4_1.bmp"));
}

INSTANTIATE_TEST_SUITE_P(Cli, CliExportDir,
                         ::testing::Values(ExportDirCase{"Separate", false}, ExportDirCase{"Joined", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Cli, WritesBesideTheProgramWithoutExportDir) {
    std::filesystem::create_directory(dir / "tools");
    const std::filesystem::path copy = dir / "tools" / "lumaris-convert";
    std::filesystem::copy_file(Convert, copy);
    const RunOutcome outcome = RunProgram(copy, {"walk=" + Gif("walk.gif")});
    ASSERT_EQ(outcome.ExitCode, 0) << outcome.Err;
    EXPECT_TRUE(std::filesystem::exists(dir / "tools" / "Export" / "liste.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "tools" / "Export" / "4_1.bmp"));
}

TEST_F(Cli, ErrorExitsWith1AndTheMessageWithItsFullStop) {
    const std::string missing = (dir / "missing.gif").string();
    const RunOutcome outcome = RunConvert({"--export-dir", (dir / "out").string(), "walk=" + missing});
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(outcome.Err, "lumaris-convert: slot 1 (Walk): " + missing + "\nCannot open file \"" + missing +
                               "\". No such file or directory.\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "liste.txt"));
}

TEST_F(Cli, ReadErrorExitsWith1AndTheMessageWithItsFullStop) {
    // The program's own memory opens like a file; reading it from address 0 fails.
    if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "/proc/self/mem is absent";
    const RunOutcome outcome = RunConvert({"--export-dir", (dir / "out").string(), "walk=/proc/self/mem"});
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(outcome.Err, "lumaris-convert: slot 1 (Walk): /proc/self/mem\nStream read error.\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "liste.txt"));
}

TEST_F(Cli, AFailingSlotIsNamedWithItsFileAsGiven) {
    const std::string walk = Gif("walk.gif");
    const std::string missing = "lumaris-missing-" + std::to_string(::getpid()) + ".gif";  // relative
    const RunOutcome outcome =
        RunConvert({"--export-dir", (dir / "out").string(), "walk=" + walk, "attack 1=" + missing});
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(outcome.Err, "lumaris-convert: slot 5 (Attack 1): " + missing + "\nCannot open file \"" +
                               (std::filesystem::current_path() / missing).string() +
                               "\". No such file or directory.\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "4_1.bmp"));  // slot 1 was converted before
}

TEST_F(Cli, ProgressOnATerminalUnlessQuiet) {
    const std::string walk = Gif("walk.gif");
    const RunOutcome loud =
        RunProgram(Convert, {"--export-dir", (dir / "a").string(), "walk=" + walk}, {ErrorOutput::Terminal, {}});
    EXPECT_EQ(loud.ExitCode, 0) << loud.Err;
    // The last line also says where the files went.
    const std::string last = "slot 1 (Walk), pass 5 of 5, 10 frames written into \"" +
                             DisplayPath(dir / "a") + "\", with liste.txt\r\n";
    EXPECT_TRUE(loud.Err.size() >= last.size() && loud.Err.compare(loud.Err.size() - last.size(), last.size(), last) == 0)
        << loud.Err;
    const RunOutcome quiet =
        RunProgram(Convert, {"--quiet", "--export-dir", (dir / "b").string(), "walk=" + walk}, {ErrorOutput::Terminal, {}});
    EXPECT_EQ(quiet.ExitCode, 0) << quiet.Err;
    EXPECT_EQ(quiet.Err, "");
}

TEST_F(Cli, ListSlots) {
    const RunOutcome outcome = RunConvert({"--list-slots"});
    EXPECT_EQ(outcome.ExitCode, 0);
    EXPECT_EQ(outcome.Out,
              " 1  Walk / Ch\u016Fze\n"
              " 2  Idle 1 / St\u00E1n\u00ED na m\u00EDst\u011B\n"
              " 3  Die 1 / Um\u0159en\u00ED\n"
              " 4  Die 2 / Um\u0159en\u00ED\n"
              " 5  Attack 1 / \u00DAtok\n"
              " 6  Attack 2 / \u00DAtok\n"
              " 7  Attack 3 / \u00DAtok\n"
              " 8  Attack Bow / \u00DAtok s lukem\n"
              " 9  Attack Crossbow / \u00DAtok s ku\u0161\u00ED\n"
              "10  Attack Throw / \u00DAtok h\u00E1zen\u00ED\n"
              "11  Get Hit / Dostat z\u00E1sah\n"
              "12  Pillage / Loupen\u00ED (bran\u00ED ze zem\u011B)\n"
              "13  Stomp / Dup\u00E1n\u00ED\n"
              "14  Cast 1 / Kouzlen\u00ED\n"
              "15  Cast 2 / Kouzlen\u00ED\n"
              "16  Block Right / Vyblokov\u00E1n\u00ED zprava\n"
              "17  Block Left / Vyblokov\u00E1n\u00ED zleva\n"
              "18  Idle 2 / St\u00E1n\u00ED na m\u00EDst\u011B\n"
              "19  Fidget / Vtrt\u011Bn\u00ED\n"
              "20  Fly / L\u00E9t\u00E1n\u00ED\n"
              "21  TakeOff / Vzl\u00E9tnut\u00ED\n"
              "22  GetHit In Air / Dostat z\u00E1sah ve vzduchu\n");
}

TEST_F(Cli, Version) {
    const RunOutcome outcome = RunConvert({"--version"});
    EXPECT_EQ(outcome.ExitCode, 0);
    EXPECT_EQ(outcome.Out, "lumaris-convert 1.3.0\n");
}

TEST_F(Cli, Help) {
    const RunOutcome outcome = RunConvert({"--help"});
    EXPECT_EQ(outcome.ExitCode, 0);
    EXPECT_EQ(outcome.Out.rfind("usage: lumaris-convert", 0), 0u);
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
    for (int i = 0; i < count; ++i) frames.push_back(Filled(2, 2, Rgb{10, 20, 30}));
    WriteBytes(path, SimpleAnimation(frames));
    return path.string();
}

TEST_P(CliFrameUse, SaysWhatTheSlotGotFromItsFrames) {
    const std::string idle = AnimationOf(dir / "idle.gif", GetParam().Frames);
    const std::string expected =
        *GetParam().Line ? "lumaris-convert: slot 2 (Idle 1): " + idle + ": " + GetParam().Line + "\n" : "";
    for (const bool quiet : {false, true}) {
        std::vector<std::string> args = {"--export-dir", (dir / "out").string(), "Idle 1=" + idle};
        if (quiet) args.insert(args.begin(), "--quiet");
        const RunOutcome outcome = RunConvert(args);
        EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
        EXPECT_EQ(outcome.Err, expected) << (quiet ? "--quiet" : "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CliFrameUse,
    ::testing::Values(FrameUseCase{7, "7 frames, fewer than 8: nothing exported"},
                      FrameUseCase{8, ""},
                      FrameUseCase{9, "9 frames: 5 blocks of 1 exported, the last frame not used"},
                      FrameUseCase{15, "15 frames: 5 blocks of 1 exported, the last 7 frames not used"},
                      FrameUseCase{16, ""},
                      FrameUseCase{19, "19 frames: 5 blocks of 2 exported, the last 3 frames not used"}),
    [](const ::testing::TestParamInfo<FrameUseCase>& info) { return std::to_string(info.param.Frames) + "Frames"; });

TEST_F(Cli, AWarnedSlotsLineStaysWhenALaterSlotFails) {
    const std::string walk = AnimationOf(dir / "walk.gif", 7);
    const std::string missing = (dir / "missing.gif").string();
    const RunOutcome outcome =
        RunConvert({"--export-dir", (dir / "out").string(), "walk=" + walk, "5=" + missing});
    EXPECT_EQ(outcome.ExitCode, 1);
    const std::string warning = "lumaris-convert: slot 1 (Walk): " + walk + ": 7 frames, fewer than 8: nothing exported\n";
    EXPECT_EQ(outcome.Err.rfind(warning, 0), 0u) << outcome.Err;
    EXPECT_NE(outcome.Err.find("lumaris-convert: slot 5 (Attack 1): " + missing + "\n"), std::string::npos)
        << outcome.Err;
}

TEST_F(Cli, WarningsOnATerminalStandAboveTheProgressLine) {
    const std::string walk = AnimationOf(dir / "walk.gif", 7);
    const std::string idle = AnimationOf(dir / "idle.gif", 16);
    const RunOutcome outcome = RunProgram(
        Convert, {"--export-dir", (dir / "out").string(), "walk=" + walk, "Idle 1=" + idle}, {ErrorOutput::Terminal, {}});
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    // The progress line is cleared before the warning, which ends its own line.
    EXPECT_NE(outcome.Err.find("\r\033[Klumaris-convert: slot 1 (Walk): " + walk +
                               ": 7 frames, fewer than 8: nothing exported\r\n"),
              std::string::npos)
        << outcome.Err;
    EXPECT_NE(outcome.Err.find("slot 2 (Idle 1), pass 5 of 5, 10 frames written into"), std::string::npos)
        << outcome.Err;
}

}  // namespace
}  // namespace lumaris::test
