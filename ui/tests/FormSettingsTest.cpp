// What the window remembers between starts: the settings file's text, read
// back as it was written, and every text that makes no sense refused whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Errors.h"
#include "FormSettings.h"
#include "TestSupport.h"

namespace lumaris::test {
namespace {

// An absolute path on this system from a POSIX-style one: "/gifs/a.gif" is
// "C:\gifs\a.gif" on Windows.
std::string Absolute(const std::string& posix) {
#ifdef _WIN32
    std::string path = "C:" + posix;
    for (char& c : path) {
        // On Windows a path with no drive letter is not absolute, hence the "C:" in front.
        // Backslashes already in the name stay as they are.
        if (c == '/') c = '\\';
    }
    return path;
#else
    return posix;
#endif
}

// That path as the file holds it, its backslashes escaped.
std::string Value(const std::string& posix) {
    std::string value;
    // Doubles backslashes and nothing else: C:\g\a.gif becomes C:\\g\\a.gif. Control characters
    // and broken UTF-8 go through raw, which the refused rows below depend on.
    for (const char c : Absolute(posix)) value += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return value;
}

TEST(FormSettings, TheTextNamesEveryKeyOnALine) {
    TFormSettings settings;
    // Picks counts from 0 and the file's keys from 1, so Picks[0] is Slot1 and Picks[21] is
    // Slot22. The paths skip Absolute, so the expected text is the same on every system.
    settings.Picks[0] = "/gifs/walk.gif";
    settings.Picks[21] = "/gifs/hit\\air\n.gif";
    settings.RemoveTransparency = false;
    settings.ExportFolder = "/figures/orc";
    std::string expected = "[Lumaris Convertor]\nRemoveTransparency=false\nExportFolder=/figures/orc\n"
                           "Slot1=/gifs/walk.gif\n";
    // Unpicked slots are still written, with nothing after the equals sign: here Slot2 to Slot21,
    // twenty lines.
    for (int order = 2; order <= 21; ++order) expected += "Slot" + std::to_string(order) + "=\n";
    expected += "Slot22=/gifs/hit\\\\air\\n.gif\n";
    EXPECT_EQ(FormatSettings(settings), expected);
}

// Whatever a path holds, it reads back as it was written.
TEST(FormSettings, ReadBackAsWritten) {
    // rows[0] stays untouched, so the defaults make the round trip too.
    std::vector<TFormSettings> rows(4);
    rows[1].RemoveTransparency = false;
    rows[2].ExportFolder = Absolute("/figures/Sk\u0159et/Export");
    for (int slot = 0; slot < SlotCount; ++slot) rows[3].Picks[std::size_t(slot)] = Absolute("/g/" + std::to_string(slot) + ".gif");
    rows[3].Picks[1] = Absolute("/g/a=b;c#d [e].gif");                // the INI's own characters
    // Holds a real line feed, a real carriage return, and a backslash followed by the letter n.
    // The last must not come back as a line feed, which is why the backslash itself needs
    // escaping.
    rows[3].Picks[2] = Absolute("/g/line\nbreak\rand\\n back.gif");   // escapes and what looks like one
    // Fails if the reader trims blanks from the end of a value.
    rows[3].Picks[3] = Absolute("/g/ends in a blank.gif ");
    rows[3].Picks[4] = Absolute("/g/\u00DAtok \u016F.gif");
    for (const TFormSettings& settings : rows) {
        const std::optional<TFormSettings> read = ParseSettings(FormatSettings(settings));
        // Has to be an ASSERT: it leaves the test before the next line dereferences an empty
        // optional.
        ASSERT_TRUE(read.has_value()) << FormatSettings(settings);
        EXPECT_EQ(*read, settings) << FormatSettings(settings);
    }
}

struct TextRow {
    const char* Name;
    // A std::string rather than a char pointer, so that a row can carry a NUL byte.
    std::string Text;
    bool MakesSense;
};

class SettingsText : public ::testing::TestWithParam<TextRow> {};

TEST_P(SettingsText, IsTakenOrRefusedWhole) {
    const std::optional<TFormSettings> read = ParseSettings(GetParam().Text);
    // Checks acceptance alone; the values read are compared in the other tests.
    EXPECT_EQ(read.has_value(), GetParam().MakesSense);
}

// Ends in a line break so that rows can append keys directly.
const std::string Head = "[Lumaris Convertor]\n";

// Refused rows wrap their paths in Value where the path has to be absolute, leaving the named
// fault as the reason for refusal. UnknownEscape and EscapeAtTheEnd add their backslash outside
// Value, since Value would double it into a valid escape. NulByte gives its length, 8: six
// characters of "Slot1=", the NUL and the x. Without it the string would end at the NUL and read
// as an empty pick, which is accepted.
INSTANTIATE_TEST_SUITE_P(
    Rows, SettingsText,
    ::testing::Values(
        TextRow{"Empty", "", true},
        TextRow{"KeysMissing", Head, true},
        TextRow{"CommentsBlankLinesAndCrLf", "; a note\r\n# another\r\n\r\n" + Head + "RemoveTransparency=false\r\n", true},
        TextRow{"UnknownKeysAndSectionsPassedOver", "[Other]\nSlot1=relative\n" + Head + "Colour=red\nSlot23=x\n", true},
        TextRow{"EmptyPickIsUnpicked", Head + "Slot4=\n", true},
        TextRow{"NotUtf8", Head + "Slot1=" + Value("/g/\xC3(.gif") + "\n", false},
        TextRow{"OverlongUtf8", Head + "Slot1=" + Value("/g/\xC0\xAF.gif") + "\n", false},
        TextRow{"ControlCharacter", Head + "Slot1=" + Value("/g/a\x01.gif") + "\n", false},
        TextRow{"NulByte", Head + std::string("Slot1=\0x", 8) + "\n", false},
        TextRow{"NoEqualsSign", Head + "Slot1\n", false},
        TextRow{"EmptyKey", Head + "=x\n", false},
        TextRow{"SectionNotClosed", "[Lumaris Convertor\n", false},
        TextRow{"KeyTwice", Head + "Slot2=\nSlot2=\n", false},
        TextRow{"BoxNeitherTrueNorFalse", Head + "RemoveTransparency=yes\n", false},
        TextRow{"UnknownEscape", Head + "Slot1=" + Value("/g/a") + "\\t.gif" + "\n", false},
        TextRow{"EscapeAtTheEnd", Head + "Slot1=" + Value("/g/a.gif") + "\\\n", false},
        TextRow{"RelativePick", Head + "Slot1=gifs/walk.gif\n", false},
        TextRow{"RelativeFolder", Head + "ExportFolder=Export\n", false},
        TextRow{"FolderWithDotDot", Head + "ExportFolder=" + Value("/home/u/../../etc") + "\n", false},
        TextRow{"FolderWithDot", Head + "ExportFolder=" + Value("/home/./u") + "\n", false},
        TextRow{"PickWithDotDot", Head + "Slot3=" + Value("/g/../a.gif") + "\n", false}),
    [](const ::testing::TestParamInfo<TextRow>& info) { return std::string(info.param.Name); });

TEST(FormSettings, APlainFolderIsTaken) {
    const std::string folder = Absolute("/figures/orc/Export");
    const std::optional<TFormSettings> read =
        ParseSettings(Head + "ExportFolder=" + Value("/figures/orc/Export") + "\nSlot7=" + Value("/figures/orc/Export") + "\n");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->ExportFolder, folder);
    // Slot7 is index 6. The expected path has single backslashes, so this also checks unescaping
    // on Windows.
    EXPECT_EQ(read->Picks[6], folder);
    // The text has no RemoveTransparency key, so the default, true, stands.
    EXPECT_TRUE(read->RemoveTransparency);
}

// The file: written whole, its folder made; the defaults whenever it cannot be read.
TEST(FormSettings, WrittenAndReadBackThroughTheFile) {
    TempDir dir;
    const std::filesystem::path file = dir / "Kestrune" / "Lumaris Convertor.ini";
    TFormSettings settings;
    settings.Picks[5] = DisplayPath(dir / "attack2.gif");
    settings.RemoveTransparency = false;
    WriteSettings(file, settings);
    EXPECT_EQ(ReadText(file), FormatSettings(settings));
    EXPECT_EQ(ReadSettings(file), settings);
}

TEST(FormSettings, WhatCannotBeReadGivesTheDefaults) {
    TempDir dir;
    EXPECT_EQ(ReadSettings(dir / "missing.ini"), TFormSettings{});
    EXPECT_EQ(ReadSettings({}), TFormSettings{});
    std::filesystem::create_directories(dir / "folder.ini");
    EXPECT_EQ(ReadSettings(dir / "folder.ini"), TFormSettings{});
    // Larger than any settings file: not read at all.
    WriteText(dir / "large.ini", Head + "RemoveTransparency=false\n" + std::string(MaxSettingsFileSize, ';'));
    // The text is 45 bytes of header and key plus MaxSettingsFileSize semicolons, so 45 over the
    // limit. The false in it tells a file that was parsed from one that was passed over.
    EXPECT_EQ(ReadSettings(dir / "large.ini"), TFormSettings{});
    WriteText(dir / "nonsense.ini", Head + "RemoveTransparency=false\nSlot1=walk.gif\n");
    // The valid false comes before the relative pick, so a reader that kept what it had parsed so
    // far would fail here.
    EXPECT_EQ(ReadSettings(dir / "nonsense.ini"), TFormSettings{});
}

TEST(FormSettings, AFileThatCannotBeWrittenRaises) {
    TempDir dir;
    WriteText(dir / "blocker", "a file where the folder should be");
    // The parent is a plain file, so the settings folder cannot be made.
    EXPECT_THROW(WriteSettings(dir / "blocker" / "settings.ini", TFormSettings{}), lumaris::EFCreateError);
    std::filesystem::create_directories(dir / "settings.ini");
    // Here the parent exists, but a folder already has the file's own name.
    EXPECT_THROW(WriteSettings(dir / "settings.ini", TFormSettings{}), lumaris::EFCreateError);
    // The failed write must not have removed or replaced the folder in its way.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "settings.ini"));
}

}  // namespace
}  // namespace lumaris::test
