// The engine's Windows paths: the export folder from the executable's path,
// UTF-16 file names end to end, unshared files, the system's error texts and
// the byte-order mark of liste.txt. Runs on Windows and under Wine.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Batch.h"
#include "Bitmap32.h"
#include "Errors.h"
#include "FolderLock.h"
#include "FrameList.h"
#include "GifWriter.h"
#include "InputFile.h"
#include "OutputFile.h"
#include "PlatformForTests.h"
#include "RunProgram.h"
#include "Slots.h"
#include "SystemText.h"
#include "TempDir.h"
#include "UnfinishedFiles.h"

namespace lumaris {
namespace {

namespace fs = std::filesystem;
using test::ReadWholeFile;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The Czech names the tests put into paths: "Chůze" (walk) and "Útok" (attack).
const std::wstring Walk = L"Ch\u016Fze";
const std::wstring Attack = L"\u00DAtok";

// Expected messages are built with DisplayPath, the program's own conversion, so a comparison
// through this helper cannot show an error in the conversion itself. Tests that must show one
// spell the UTF-8 bytes out, as the missing-GIF test does with "Ch\xC5\xAF".
std::string Utf8(const std::wstring& text) {
    return DisplayPath(fs::path(text));
}

// Wine's ntdll.dll exports wine_get_version and that of Windows does not. GetModuleHandleW takes
// no reference on the module, so there is nothing to free afterwards.
bool UnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A folder of its own in the system's temp folder, removed afterwards.
class TempFolder : public test::TempDir {
public:
    // A path in the folder as a wide string, for calling the system directly.
    std::wstring Wide(const std::wstring& name = L"") const {
        // An empty name gives the folder itself without a closing backslash. Callers rely on that:
        // the rename test appends "-renamed" to it, and the messages about the folder quote it as
        // it stands.
        return name.empty() ? Path().native() : Path().native() + L"\\" + name;
    }
};

// Files are written and read back through the system's own calls, so that the
// check does not go through the code under test.
void WriteWithSystem(const std::wstring& path, const std::string& bytes) {
    // CREATE_ALWAYS empties a file that exists, so a shorter text leaves no rest of a longer one.
    // The ASSERT macros return from this helper alone; the test that called it goes on after a
    // failure here.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr));
    CloseHandle(file);
}

// A file that cannot be opened gives a text with the error code instead of an exception. It then
// fails the caller's comparison and shows the reason: "<cannot open: 2>" has 16 characters, so it
// cannot pass for a picture of 58 bytes either.
std::string ReadWithSystem(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<cannot open: " + std::to_string(GetLastError()) + ">";
    std::string bytes;
    char chunk[4096];
    // ReadFile reports the end of a file by succeeding with a count of 0, so the loop needs both
    // conditions: the result for errors and the count for the end.
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

// Folders count as well as files. A path whose attributes cannot be read for another reason than
// absence also gives false.
bool ExistsWithSystem(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// An animated GIF of eight 1 x 1 frames, so that each of the eight blocks holds
// one frame and the exporter writes five files. Frame k has colour index k % 4.
std::string EightFrameGif() {
    test::GifWriter gif;
    gif.Header("GIF89a").Screen(1, 1, {test::Rgb{255, 0, 0}, test::Rgb{0, 128, 0}, test::Rgb{0, 0, 255},
                                       test::Rgb{64, 64, 64}});
    // A minimum code size of 2 covers the four palette entries, indices 0 to 3. Frames 0 and 4 are
    // both red, 1 and 5 both green, so a colour alone does not tell which half of the animation a
    // block came from.
    for (unsigned frame = 0; frame < 8; ++frame) gif.Image(0, 0, 1, 1).Pixels(2, {frame % 4});
    gif.Trailer();
    return std::string(gif.Bytes().begin(), gif.Bytes().end());
}

// The window's controls as the batch sees them: picks in slot texts, the
// export folder given directly.
class PickedSlotsView : public BatchView {
public:
    // Each slot starts with its own label as its text, which is how the batch sees a slot without
    // a file: the tests below pick one slot and find files of that slot alone.
    explicit PickedSlotsView(fs::path exportDir) : exportDir_(std::move(exportDir)) {
        for (int slot = 0; slot < SlotCount; ++slot) texts_.emplace_back(SlotLabels[std::size_t(slot)]);
    }
    // The slot is counted from 0 here, while the command line and the messages count from 1. A
    // slot owns five output indices from slot * 5 on, so Pick(4, ...) leads to files 20_0.bmp to
    // 24_0.bmp.
    void Pick(int slot, const std::string& path) { texts_[std::size_t(slot)] = path; }

    std::string SlotText(int slotIndex) override { return texts_[std::size_t(slotIndex)]; }
    bool RemoveTransparency() override { return true; }
    fs::path ExportDir() override { return exportDir_; }

private:
    fs::path exportDir_;
    std::vector<std::string> texts_;
};

// ExportDir from the executable's path.

struct ExportDirRow {
    const char* name;
    const wchar_t* exeName;
    const wchar_t* exportDir;
};

// GoogleTest finds PrintTo by the row's type and prints the row through it. Without it a failing
// case would show the struct's raw bytes. The other row types below have theirs for the same
// reason.
void PrintTo(const ExportDirRow& row, std::ostream* os) { *os << row.name; }

class ExportDirForTest : public testing::TestWithParam<ExportDirRow> {};

// The native strings are compared, not the paths: path equality goes by components and would let a
// doubled backslash pass.
TEST_P(ExportDirForTest, JoinsTheExecutablesFolderWithExportByOneBackslash) {
    EXPECT_EQ(ExportDirFor(GetParam().exeName).native(), std::wstring(GetParam().exportDir));
}

// The drive root is the odd row: the parent of X:\conv.exe is "X:\", which ends in a backslash
// already, while the parent of X:\Tools\conv.exe is "X:\Tools" and needs one added. The row names
// become parts of the test names, so they have to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Paths, ExportDirForTest,
    testing::Values(ExportDirRow{"ToolsFolder", L"X:\\Tools\\conv.exe", L"X:\\Tools\\Export"},
                    ExportDirRow{"DriveRoot", L"X:\\conv.exe", L"X:\\Export"},
                    ExportDirRow{"FolderWithBlank", L"C:\\Program Files\\Kestrune\\lumaris.exe", L"C:\\Program Files\\Kestrune\\Export"},
                    ExportDirRow{"CzechFolder", L"D:\\Hry\\Ch\u016Fze\\conv.exe", L"D:\\Hry\\Ch\u016Fze\\Export"},
                    ExportDirRow{"NetworkShare", L"\\\\server\\share\\Tools\\conv.exe", L"\\\\server\\share\\Tools\\Export"}),
    [](const testing::TestParamInfo<ExportDirRow>& info) { return std::string(info.param.name); });

TEST(ExecutablePathTest, IsTheFullPathOfThisProgramFromTheSystem) {
    // Windows paths hold at most 32767 UTF-16 units, so with the terminator this buffer takes the
    // longest one and the call does not cut the name short. The length it returns leaves the
    // terminator out.
    wchar_t expected[32768];
    DWORD length = GetModuleFileNameW(nullptr, expected, 32768);
    ASSERT_GT(length, 0u);

    const fs::path exe = ExecutablePath();
    EXPECT_EQ(exe.native(), std::wstring(expected, length));
    EXPECT_TRUE(exe.is_absolute());
    EXPECT_EQ(exe.native().find(L'/'), std::wstring::npos);
    EXPECT_TRUE(ExistsWithSystem(exe.native()));
}

TEST(ExecutablePathTest, GivesTheExportDirBesideTheProgram) {
    const std::wstring exe = ExecutablePath().native();
    // The folder is cut out as text, not with parent_path, so the expectation does not rest on the
    // same library call. For a program in a drive root the cut leaves "X:", and the backslash
    // added below still gives the right path.
    const std::wstring folder = exe.substr(0, exe.rfind(L'\\'));
    EXPECT_EQ(ExportDirFor(ExecutablePath()).native(), folder + L"\\Export");
}

// UTF-16 paths end to end.

TEST(Utf16PathTest, ConvertsAGifWithCzechNamesIntoAFolderWithCzechNames) {
    TempFolder temp;
    CreateDirectoryW(temp.Wide(Walk).c_str(), nullptr);
    WriteWithSystem(temp.Wide(Walk + L"\\" + Walk + L".gif"), EightFrameGif());
    // Neither this folder nor its parent exists yet, so the batch has to create both levels, with
    // a blank and a Czech letter in the name, before it can write the first picture.
    const std::wstring exportDir = temp.Wide(Attack + L" s lukem\\Export");

    PickedSlotsView view{fs::path(exportDir)};
    view.Pick(0, Utf8(temp.Wide(Walk + L"\\" + Walk + L".gif")));
    RunBatch(view);

    for (const wchar_t* name : {L"0_0.bmp", L"1_0.bmp", L"2_0.bmp", L"3_0.bmp", L"4_0.bmp"}) {
        // A 1 x 1 picture takes 58 bytes: 14 of file header, 40 of info header and one pixel of 4
        // bytes. A size of 58 thus shows that the file was written to its end.
        EXPECT_EQ(ReadWithSystem(exportDir + L"\\" + name).size(), 58u) << Utf8(name);
    }
    const std::string list = ReadWithSystem(exportDir + L"\\liste.txt");
    // The mark depends on the ANSI code page of the machine the test runs on, so the expectation
    // asks the same rule as the program. The rule itself is checked on fixed code pages in
    // ByteOrderMarkTest.
    const std::string bom = ListNeedsByteOrderMark(GetACP()) ? "\xEF\xBB\xBF" : "";
    EXPECT_EQ(list, bom + "0:0\r\nCenterX:0\r\nCenterY:0\r\n1:0\r\nCenterX:0\r\nCenterY:0\r\n"
                          "2:0\r\nCenterX:0\r\nCenterY:0\r\n3:0\r\nCenterX:0\r\nCenterY:0\r\n"
                          "4:0\r\nCenterX:0\r\nCenterY:0\r\n");
}

TEST(Utf16PathTest, FrameFilesHoldTheFramesColours) {
    TempFolder temp;
    WriteWithSystem(temp.Wide(Attack + L".gif"), EightFrameGif());
    PickedSlotsView view{temp.Path() / Attack};
    view.Pick(4, Utf8(temp.Wide(Attack + L".gif")));  // slot 5, output indices 20 to 24
    RunBatch(view);

    // Pass k takes block 4, 0, 5, 1, 6, and block b's frame has colour index
    // b % 4: red, red, green, green, blue, stored as blue, green, red, alpha.
    const std::string expected[] = {
        std::string("\x00\x00\xFF\xFF", 4), std::string("\x00\x00\xFF\xFF", 4),
        std::string("\x00\x80\x00\xFF", 4), std::string("\x00\x80\x00\xFF", 4),
        std::string("\xFF\x00\x00\xFF", 4),
    };
    // Slot 5 has index 4 and its files start at 4 * 5 = 20, so pass 0 is 20_0.bmp and pass 4 is
    // 24_0.bmp.
    for (int pass = 0; pass < 5; ++pass) {
        const std::wstring name = temp.Wide(Attack + L"\\" + std::to_wstring(20 + pass) + L"_0.bmp");
        const std::string bytes = ReadWithSystem(name);
        ASSERT_EQ(bytes.size(), 58u) << "pass " << pass;
        // The pixel follows the 54 bytes of headers. The expected strings are built with an
        // explicit length of 4 because they contain zero bytes, at which a plain literal would
        // end: the red pixel would come out empty.
        EXPECT_EQ(bytes.substr(54), expected[pass]) << "pass " << pass;
    }
}

TEST(Utf16PathTest, AMissingGifIsNamedInUtf8WithTheSystemsText) {
    TempFolder temp;
    const std::wstring gif = temp.Wide(Walk + L".gif");
    PickedSlotsView view{temp.Path()};
    view.Pick(0, Utf8(gif));
    // The call sits in a lambda because ThrowsMessage needs something it can invoke. It checks the
    // type of the exception as well as its text, and the spelt-out bytes in HasSubstr check the
    // UTF-8 without the helper that built the rest.
    EXPECT_THAT([&] { RunBatch(view); },
                ThrowsMessage<EFOpenError>(
                    AllOf(StrEq("Cannot open file \"" + Utf8(gif) + "\". " + SystemErrorText(ERROR_FILE_NOT_FOUND)),
                          HasSubstr("Ch\xC5\xAF" "ze.gif"))));
}

TEST(Utf16PathTest, ReadsAndWritesFilesWithCzechNames) {
    TempFolder temp;
    WriteWithSystem(temp.Wide(Walk), "abc");
    // The name goes from UTF-16 to UTF-8 and back before the file is opened, so a letter lost on
    // either way would show as a file that is not found.
    const std::vector<std::uint8_t> bytes = ReadWholeFile(PathFromUtf8(Utf8(temp.Wide(Walk))));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc");

    {
        OutputFile file(PathFromUtf8(Utf8(temp.Wide(Attack))));
        file.WriteBlock("xyz", 3);
        file.Commit();
    }
    EXPECT_EQ(ReadWithSystem(temp.Wide(Attack)), "xyz");
}

TEST(Utf16PathTest, AFileWhereTheExportFolderGoesIsTheFoldersError) {
    TempFolder temp;
    const std::wstring file = temp.Wide(L"Export");
    WriteWithSystem(file, "not a folder");
    PickedSlotsView view{fs::path(file)};
    // Just the start of the message is compared, since the reason after it is the system's own
    // wording. Matching on Exception accepts classes derived from it too. The file must come out
    // of the refusal with its content untouched.
    EXPECT_THAT([&] { RunBatch(view); }, ThrowsMessage<Exception>(StartsWith("Cannot create folder \"" + Utf8(file) + "\". ")));
    EXPECT_EQ(ReadWithSystem(file), "not a folder");
}

// lumaris-convert.exe: arguments in UTF-16, Export beside the program.

std::wstring ConverterPath() {
    // The converter is looked for beside the test program, so a build has to put both executables
    // into the same folder; otherwise the converter tests cannot start it.
    return ExecutablePath().parent_path().native() + L"\\lumaris-convert.exe";
}

TEST(ConverterTest, TakesCzechPathsFromItsArguments) {
    TempFolder temp;
    CreateDirectoryW(temp.Wide(Walk).c_str(), nullptr);
    const std::wstring gif = temp.Wide(Walk + L"\\" + Attack + L".gif");
    WriteWithSystem(gif, EightFrameGif());
    const std::wstring exportDir = temp.Wide(Attack);

    const test::RunOutcome run =
        test::RunProgram(ConverterPath(), {"--export-dir", Utf8(exportDir), "Attack 1=" + Utf8(gif)});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    // "Attack 1" is slot 5, so its five files run from 20_0.bmp to 24_0.bmp. The first and the
    // last stand for the whole run.
    EXPECT_EQ(ReadWithSystem(exportDir + L"\\20_0.bmp").size(), 58u);
    EXPECT_EQ(ReadWithSystem(exportDir + L"\\24_0.bmp").size(), 58u);
    EXPECT_TRUE(ExistsWithSystem(exportDir + L"\\liste.txt"));
}

// Runs program, a copy of lumaris-convert.exe, on an eight-frame GIF in temp
// with no --export-dir, and checks that its files land in exportDir.
void ExpectAFileConvertedInto(const TempFolder& temp, const std::wstring& program, const std::wstring& exportDir) {
    const std::wstring gif = temp.Wide(Walk + L".gif");
    WriteWithSystem(gif, EightFrameGif());
    // Without --export-dir the program has to find the folder from its own path, which is why
    // callers pass a copy placed where they want Export to appear. "walk" is slot 1, hence
    // 0_0.bmp.
    const test::RunOutcome run = test::RunProgram(program, {"walk=" + Utf8(gif)});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(ReadWithSystem(exportDir + L"\\0_0.bmp").size(), 58u);
    EXPECT_TRUE(ExistsWithSystem(exportDir + L"\\liste.txt"));
}

TEST(ConverterTest, WritesIntoExportBesideTheProgramInACzechFolder) {
    TempFolder temp;
    const std::wstring folder = temp.Wide(Attack + L" s lukem");
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring program = folder + L"\\lumaris-convert.exe";
    ASSERT_TRUE(CopyFileW(ConverterPath().c_str(), program.c_str(), TRUE)) << GetLastError();
    ExpectAFileConvertedInto(temp, program, folder + L"\\Export");
}

TEST(ConverterTest, WritesIntoExportOfTheDriveRootWhenItLiesThere) {
    TempFolder temp;
    // The first three characters are the root when the temp path starts with a drive letter, as
    // "C:\" in "C:\Users".
    const std::wstring root = temp.Wide().substr(0, 3);  // X:\ of the temp folder's drive
    const std::wstring exportDir = root + L"Export";
    // This check has to come before the run: the clean-up at the end removes the whole Export
    // folder, which is right only when the run itself has created it.
    if (ExistsWithSystem(exportDir)) GTEST_SKIP() << Utf8(exportDir) << " exists already and is left alone";
    // The process id in the name keeps two test programs running at the same time from using one
    // copy.
    const std::wstring program = root + L"lumaris-convert-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    // TRUE makes the copy fail when a file of that name exists, so nothing in the root is
    // overwritten. A root that may not be written to is common for ordinary users, so a failure
    // skips the test.
    if (!CopyFileW(ConverterPath().c_str(), program.c_str(), TRUE)) {
        GTEST_SKIP() << "cannot put a program into " << Utf8(root) << ": " << SystemErrorText(int(GetLastError()));
    }
    ExpectAFileConvertedInto(temp, program, exportDir);
    // RunProgram has given an exit code, so the copy is no longer running; Windows would refuse to
    // delete the file of a running program. The folder is then removed through the overload with
    // an error code, so that a failing clean-up does not throw.
    DeleteFileW(program.c_str());
    std::error_code ignored;
    fs::remove_all(fs::path(exportDir), ignored);
}

TEST(ConverterTest, AStaleFrameAnotherProgramHoldsIsNamedAndLeft) {
    TempFolder temp;
    const std::wstring gif = temp.Wide(Walk + L".gif");
    WriteWithSystem(gif, EightFrameGif());
    const std::wstring exportDir = temp.Wide(L"Export");
    const std::vector<std::string> args = {"--export-dir", Utf8(exportDir), "--remove-stale", "walk=" + Utf8(gif)};
    // The first run creates the folder with its pictures and its list. The two files added next
    // are named like frames of output 0, but the list has frame 0_0.bmp alone for it, which makes
    // 0_5.bmp and 0_6.bmp stale for the second run.
    ASSERT_EQ(test::RunProgram(ConverterPath(), args).ExitCode, 0);
    WriteWithSystem(exportDir + L"\\0_5.bmp", "held");
    WriteWithSystem(exportDir + L"\\0_6.bmp", "free");
    // Open without delete sharing, as a picture viewer holds it.
    const HANDLE held = CreateFileW((exportDir + L"\\0_5.bmp").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const test::RunOutcome run = test::RunProgram(ConverterPath(), args);
    CloseHandle(held);
    // One file that stays behind turns the exit code to 1, although the conversion succeeded and
    // the other stale file was removed. Code 2 stands in these tests for arguments refused before
    // a run.
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Err, HasSubstr("lumaris-convert: 2 frame files in \"" + Utf8(exportDir) +
                                   "\" are not in liste.txt (0_5.bmp and 0_6.bmp); 1 removed\r\n"
                                   "lumaris-convert: " + Utf8(exportDir + L"\\0_5.bmp") + " was not removed: "));
    // The held file keeps its bytes, and the free one goes even though its neighbour before it
    // could not be removed: one failure does not end the clearing.
    EXPECT_EQ(ReadWithSystem(exportDir + L"\\0_5.bmp"), "held");
    EXPECT_FALSE(ExistsWithSystem(exportDir + L"\\0_6.bmp"));
}

TEST(ConverterTest, ReportsACzechPathInUtf8OnStderr) {
    TempFolder temp;
    const std::wstring gif = temp.Wide(Walk + L".gif");
    const test::RunOutcome run = test::RunProgram(ConverterPath(), {"--export-dir", Utf8(temp.Wide()), "1=" + Utf8(gif)});
    // Missing, it is refused before the run, with the system's reason; stderr in text mode.
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Err, "lumaris-convert: " + Utf8(gif) + ": " + SystemErrorText(ERROR_FILE_NOT_FOUND) +
                           "\r\nTry 'lumaris-convert --help'.\r\n");
}

TEST(ConverterTest, TheWindowsHelpSwitchShowsTheHelp) {
    const test::RunOutcome run = test::RunProgram(ConverterPath(), {"/?"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // rfind with position 0 can match at the start of the text alone, so a result of 0 means the
    // output begins with these words. The tests below use the same form for their prefixes.
    EXPECT_EQ(run.Out.rfind("usage: lumaris-convert", 0), 0u) << run.Out;
}

TEST(ConverterTest, ASlotNamedByItsCzechLabel) {
    TempFolder temp;
    const std::wstring gif = temp.Wide(Attack + L".gif");
    WriteWithSystem(gif, EightFrameGif());
    const std::wstring exportDir = temp.Wide(L"out");
    const test::RunOutcome run = test::RunProgram(
        ConverterPath(), {"--export-dir", Utf8(exportDir), "Attack Bow / \xC3\x9Atok s lukem=" + Utf8(gif)});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    // The whole label, English and Czech with the slash and blanks between them, names the slot.
    // Its files start at 35, which is 7 * 5, so it is slot 8.
    EXPECT_EQ(ReadWithSystem(exportDir + L"\\35_0.bmp").size(), 58u);
}

TEST(ConverterTest, ListsTheSlotsLabelsInUtf8) {
    const test::RunOutcome run = test::RunProgram(ConverterPath(), {"--list-slots"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // The list opens with slot 1, its number padded to two columns, and gives the label in UTF-8.
    // The names without accents, as "chuze", follow at the end of the slot's line.
    EXPECT_EQ(run.Out.rfind(" 1  Walk / Ch\xC5\xAF" "ze  ", 0), 0u) << run.Out;
    EXPECT_NE(run.Out.find("  walk, chuze\r\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find(" 5  Attack 1 / \xC3\x9Atok  "), std::string::npos) << run.Out;
}

TEST(ConverterTest, AnUnknownSlotIsAUsageError) {
    // "Běh", run: no slot's name.
    const test::RunOutcome run = test::RunProgram(ConverterPath(), {"B\xC4\x9Bh=walk.gif"});
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Err.rfind("lumaris-convert: unknown slot \"B\xC4\x9Bh\"", 0), 0u) << run.Err;
}

// A figure's folder with Czech names, listed through the system's UTF-16 names.
TEST(ConverterTest, PicksTheSlotsOfAFoldersGifsByTheirCzechNames) {
    TempFolder temp;
    const std::wstring folder = temp.Wide(Attack + L" s lukem");
    CreateDirectoryW(folder.c_str(), nullptr);
    WriteWithSystem(folder + L"\\L\u00E9t\u00E1n\u00ED.gif", EightFrameGif());  // Fly, slot 20
    // The name is in capitals with the capital letter U+016E, and so is the extension. Finding
    // slot 1 therefore needs a comparison without regard to case that covers letters outside
    // ASCII.
    WriteWithSystem(folder + L"\\CH\u016EZE.GIF", EightFrameGif());              // Walk, slot 1
    const std::wstring exportDir = temp.Wide(L"out");

    const test::RunOutcome run = test::RunProgram(ConverterPath(), {"--export-dir", Utf8(exportDir), Utf8(folder)});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    // Walk is slot 1 with files 0 to 4, and Fly is slot 20 with files from 19 * 5 = 95 to 99. File
    // 5_0.bmp would belong to slot 2, for which the folder has no GIF, so it must not appear.
    EXPECT_EQ(ReadWithSystem(exportDir + L"\\0_0.bmp").size(), 58u);
    EXPECT_EQ(ReadWithSystem(exportDir + L"\\95_0.bmp").size(), 58u);
    EXPECT_EQ(ReadWithSystem(exportDir + L"\\99_0.bmp").size(), 58u);
    EXPECT_FALSE(ExistsWithSystem(exportDir + L"\\5_0.bmp"));
}

TEST(ConverterTest, AFileNamedForSeveralSlotsIsRefusedInUtf8) {
    TempFolder temp;
    const std::wstring folder = temp.Wide(Walk);
    CreateDirectoryW(folder.c_str(), nullptr);
    WriteWithSystem(folder + L"\\" + Attack + L".gif", EightFrameGif());
    const std::wstring exportDir = temp.Wide(L"out");

    const test::RunOutcome run = test::RunProgram(ConverterPath(), {"--export-dir", Utf8(exportDir), Utf8(folder)});
    EXPECT_EQ(run.ExitCode, 2);
    // The Czech label alone fits three slots, so the program asks for a clearer name instead of
    // choosing one. The folder's path is printed as given and the file's name in UTF-8.
    EXPECT_EQ(run.Err, "lumaris-convert: " + Utf8(folder + L"\\" + Attack) +
                           ".gif: slots 5, 6 and 7 are all \"\xC3\x9Atok\"; name the file attack1.gif, attack2.gif or "
                           "attack3.gif\r\nTry 'lumaris-convert --help'.\r\n");
    // The names are settled before the run begins: after the refusal not even the export folder
    // has been created.
    EXPECT_FALSE(ExistsWithSystem(exportDir));
}

// One run per export folder, whichever way its path is spelt.

class HeldFolderTest : public testing::TestWithParam<int> {};

TEST_P(HeldFolderTest, ASecondRunFailsAtOnceAndWritesNothing) {
    TempFolder temp;
    const std::wstring exportDir = temp.Wide(L"Export");
    CreateDirectoryW(exportDir.c_str(), nullptr);
    const std::wstring gif = temp.Wide(Walk + L".gif");
    WriteWithSystem(gif, EightFrameGif());
    WriteWithSystem(exportDir + L"\\liste.txt", "old list");
    std::wstring spelling = exportDir;
    // The upper-case form names the same folder because Windows compares file names without regard
    // to case. The call changes the string in place and keeps its length.
    if (GetParam() == 1) CharUpperBuffW(spelling.data(), DWORD(spelling.size()));
    if (GetParam() == 2) spelling = temp.Wide(L".\\Export");
    const std::vector<std::string> arguments = {"--export-dir", Utf8(spelling), "walk=" + Utf8(gif)};
    {
        // This process takes the lock under the plain spelling, while the program gets the folder
        // as the parameter spells it. For 1 and 2 the refusal therefore shows that the lock goes
        // by the folder and not by the text of its path.
        ExportFolderLock held{fs::path(exportDir)};
        const test::RunOutcome run = test::RunProgram(ConverterPath(), arguments);
        EXPECT_EQ(run.ExitCode, 1) << run.Err;
        // The message quotes the folder as the argument spelt it, not the form the lock was taken
        // under. The old list must be untouched and no picture written, so the lock has to come
        // before the first write.
        EXPECT_EQ(run.Err, "Cannot convert into folder \"" + arguments[1] + "\". Another conversion is writing into it.\r\n");
        EXPECT_EQ(ReadWithSystem(exportDir + L"\\liste.txt"), "old list");
        EXPECT_FALSE(ExistsWithSystem(exportDir + L"\\0_0.bmp"));
    }
    // The same arguments succeed once the lock's scope has ended, which shows that the refusal
    // came from the lock and not from the spelling of the path.
    const test::RunOutcome free = test::RunProgram(ConverterPath(), arguments);
    EXPECT_EQ(free.ExitCode, 0) << free.Err;
    EXPECT_EQ(ReadWithSystem(exportDir + L"\\0_0.bmp").size(), 58u);
}

INSTANTIATE_TEST_SUITE_P(Spellings, HeldFolderTest, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 0 ? "AsHeld" : info.param == 1 ? "UpperCase" : "ThroughDot");
                         });

// A byte-range lock on the folder's lock file alone, as a run on another
// machine or a POSIX run on the same share holds it, keeps a run out.
TEST(ExportFolderLockTest, AHolderOfTheLockFileAloneKeepsARunOut) {
    TempFolder temp;
    const std::wstring gif = temp.Wide(Walk + L".gif");
    WriteWithSystem(gif, EightFrameGif());
    const std::wstring exportDir = temp.Wide(L"Export");
    CreateDirectoryW(exportDir.c_str(), nullptr);
    const std::wstring lockFile = exportDir + L"\\" + fs::path(FolderLockFileName).native();
    // The handle shares reading, writing and deleting, so the program can open the lock file
    // beside it. What keeps the program out is then the byte-range lock below, not the sharing
    // mode.
    HANDLE held = CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
    // For a lock the OVERLAPPED structure carries the offset, so zeroed it means the start of the
    // file; the lock covers one byte there. LOCKFILE_FAIL_IMMEDIATELY makes the call return at
    // once instead of waiting for another holder.
    OVERLAPPED at{};
    ASSERT_TRUE(LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
    const std::vector<std::string> arguments = {"--export-dir", Utf8(exportDir), "walk=" + Utf8(gif)};
    const test::RunOutcome run = test::RunProgram(ConverterPath(), arguments);
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    EXPECT_EQ(run.Err, "Cannot convert into folder \"" + arguments[1] + "\". Another conversion is writing into it.\r\n");
    EXPECT_FALSE(ExistsWithSystem(exportDir + L"\\0_0.bmp"));
    // Closing the handle gives up the lock that was taken through it, so no call to unlock is
    // needed before the second run.
    CloseHandle(held);
    const test::RunOutcome free = test::RunProgram(ConverterPath(), arguments);
    EXPECT_EQ(free.ExitCode, 0) << free.Err;
    EXPECT_TRUE(ExistsWithSystem(exportDir + L"\\0_0.bmp"));
}

TEST(ExportFolderLockTest, TheLockFileIsThereWhileHeldAndGoneAfter) {
    TempFolder temp;
    const std::wstring lockFile = temp.Wide(fs::path(FolderLockFileName).native());
    {
        ExportFolderLock held{temp.Path()};
        EXPECT_TRUE(ExistsWithSystem(lockFile));
        // The second lock is asked for on the thread that holds the first. A Windows mutex would
        // let its owning thread in again, so this refusal needs more than the mutex.
        EXPECT_THROW(ExportFolderLock second{temp.Path()}, Exception);
    }
    EXPECT_FALSE(ExistsWithSystem(lockFile));
    // The folder can be taken again after the release, so neither the lock file nor anything else
    // of the first holder stands in the way.
    ExportFolderLock again{temp.Path()};
}

TEST(ExportFolderLockTest, AHeldFolderIsClearedOfUnfinishedFiles) {
    TempFolder temp;
    // Another machine's (the lock file is held), one of this machine's whose
    // process cannot be running (id 0 is no program's), and one of this process's.
    const std::wstring elsewhere = L".0_0.bmp.lumaris-elsewhere-w4242-1.tmp";
    // An unfinished file's name consists of a dot, the final name, ".lumaris-", the machine, "-w"
    // with the process id for Windows, a number and ".tmp". The two names with this machine's name
    // differ in the process alone, which is what decides between leftover and live file.
    const std::wstring here = fs::path(PathFromUtf8(".1_0.bmp.lumaris-" + ThisMachineName() + "-w0-1.tmp")).native();
    const std::wstring alive =
        fs::path(PathFromUtf8(".2_0.bmp.lumaris-" + ThisMachineName() + "-w" + std::to_string(GetCurrentProcessId()) +
                              "-1.tmp")).native();
    for (const std::wstring& name : {elsewhere, here, alive}) WriteWithSystem(temp.Wide(name), "left by a run");
    // These two end in .tmp and start with a dot as well, but lack the ".lumaris-" part. They must
    // survive: taking the lock clears the program's own leftovers and not whatever looks
    // temporary.
    WriteWithSystem(temp.Wide(L".notes.tmp"), "the user's");
    WriteWithSystem(temp.Wide(L".liste.txt.2024-01.tmp"), "the user's");
    { ExportFolderLock held{temp.Path()}; }
    EXPECT_FALSE(ExistsWithSystem(temp.Wide(elsewhere)));
    EXPECT_FALSE(ExistsWithSystem(temp.Wide(here)));
    // The id in this name is that of the running test program, so the file may still be in use and
    // has to stay, even though the folder's lock is held.
    EXPECT_TRUE(ExistsWithSystem(temp.Wide(alive)));
    EXPECT_EQ(ReadWithSystem(temp.Wide(L".notes.tmp")), "the user's");
    EXPECT_EQ(ReadWithSystem(temp.Wide(L".liste.txt.2024-01.tmp")), "the user's");
}

// A holder that ends without letting the folder go (a run killed or crashed)
// leaves this machine's mutex abandoned: the next run takes it. A folder
// stands where the lock file goes, so the mutex alone holds the folder here;
// a thread that ends holding it leaves it as a process that ends does.
TEST(ExportFolderLockTest, AMutexLeftByAHolderThatEndedIsTaken) {
    TempFolder temp;
    ASSERT_TRUE(CreateDirectoryW(temp.Wide(fs::path(FolderLockFileName).native()).c_str(), nullptr));
    struct Holder {
        fs::path folder;
        // The lock is kept here and not as a local of the thread's function. A local would be
        // destroyed when the function returns, which would let the folder go properly and leave no
        // abandoned mutex to test.
        std::optional<ExportFolderLock> lock;
        // Both events are reset by hand and start unset. The first tells the test that the thread
        // has the folder, the second tells the thread to end, so the steps run in a fixed order
        // without sleeping.
        HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE end = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    } holder;
    holder.folder = temp.Path();
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* parameter) -> DWORD {
            // The lambda captures nothing, since it has to convert to the plain function pointer
            // CreateThread takes. What it shares with the test comes in through the parameter, and
            // holder outlives the thread because the test waits for its end.
            auto& holder = *static_cast<Holder*>(parameter);
            holder.lock.emplace(holder.folder);
            SetEvent(holder.held);
            WaitForSingleObject(holder.end, INFINITE);
            return 0;  // ends with the mutex still its own
        },
        &holder, 0, nullptr);
    ASSERT_NE(thread, nullptr) << GetLastError();
    // The wait is limited to 10 seconds, so a thread that does not get the folder fails the test
    // instead of hanging it.
    ASSERT_EQ(WaitForSingleObject(holder.held, 10000), WAIT_OBJECT_0);
    EXPECT_THROW(ExportFolderLock whileHeld{temp.Path()}, Exception);
    SetEvent(holder.end);
    // The mutex counts as abandoned once its thread has ended, not when the event is set. Without
    // this wait the next lock could come while the thread still owns the mutex, and be refused.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    // The first lock object still exists here, so what it keeps open stays open and the new lock
    // meets the mutex left behind. It is destroyed afterwards, when the outcome has been checked.
    EXPECT_NO_THROW(ExportFolderLock next{temp.Path()});
    holder.lock.reset();
    CloseHandle(holder.held);
    CloseHandle(holder.end);
}

TEST(ExportFolderLockTest, TheFolderStaysOpenToOtherPrograms) {
    TempFolder temp;
    ExportFolderLock held{temp.Path()};
    WriteWithSystem(temp.Wide(L"other.txt"), "written by another program");
    EXPECT_EQ(ReadWithSystem(temp.Wide(L"other.txt")), "written by another program");
    const std::wstring renamed = temp.Wide() + L"-renamed";
    EXPECT_TRUE(MoveFileW(temp.Wide().c_str(), renamed.c_str())) << GetLastError();
    // The folder gets its name back so that the lock and the temp folder's own removal, which know
    // the old path, find it at the end of the test.
    MoveFileW(renamed.c_str(), temp.Wide().c_str());
}

// Only files on a disk are read as GIFs: a device or a pipe is refused at once.

TEST(ReadWholeFileTest, ADeviceIsRefused) {
    // NUL opens like a file and gives its end at the first read, so by its content it would look
    // like an empty GIF. It has to be refused by its kind, and the message says which kind it is.
    EXPECT_THAT([&] { ReadWholeFile(fs::path(L"NUL")); },
                ThrowsMessage<EFOpenError>(StrEq("Cannot open file \"NUL\". It is a device, not a regular file")));
}

TEST(ReadWholeFileTest, APipeIsRefused) {
    const std::wstring name = L"\\\\.\\pipe\\lumaris-test-" + std::to_wstring(GetCurrentProcessId());
    // The pipe has one instance and nobody writes into it. A reader that waited for bytes would
    // hang here, so the test also shows that the refusal comes before the first read.
    HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                     nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_THAT([&] { ReadWholeFile(fs::path(name)); },
                ThrowsMessage<EFOpenError>(
                    StrEq("Cannot open file \"" + Utf8(name) + "\". It is a pipe, not a regular file")));
    CloseHandle(server);
}

// Unshared files, created or emptied.

struct HolderRow {
    const char* name;
    DWORD access;
    DWORD shareMode;
};

void PrintTo(const HolderRow& row, std::ostream* os) { *os << row.name; }

class HeldFileTest : public testing::TestWithParam<HolderRow> {};

// The wording is "Cannot create" although the file exists already: writers report a target they
// cannot take in the same words as one they cannot create.
std::string SharingViolationMessage(const std::wstring& path) {
    return "Cannot create file \"" + Utf8(path) + "\". " + SystemErrorText(ERROR_SHARING_VIOLATION);
}

TEST_P(HeldFileTest, AFileAnotherOpenerHoldsIsNotReplaced) {
    TempFolder temp;
    const std::wstring path = temp.Wide(L"0_0.bmp");
    WriteWithSystem(path, "old content");
    HANDLE holder = CreateFileW(path.c_str(), GetParam().access, GetParam().shareMode, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    // The constructor itself must throw, before any bytes are handed over. A caller thus learns of
    // a held target before doing the work of writing it.
    EXPECT_THAT([&] { OutputFile file{fs::path(path)}; },
                ThrowsMessage<EFCreateError>(StrEq(SharingViolationMessage(path))));
    CloseHandle(holder);
    EXPECT_EQ(ReadWithSystem(path), "old content");
}

// Whatever it holds: its holder may change it after it was compared.
TEST_P(HeldFileTest, AHeldFileWithTheNewBytesFailsToo) {
    TempFolder temp;
    const std::wstring path = temp.Wide(L"liste.txt");
    WriteWithSystem(path, "same");
    HANDLE holder = CreateFileW(path.c_str(), GetParam().access, GetParam().shareMode, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_THAT(
        [&] {
            // Creation, comparison and commit all sit inside the lambda, so the test accepts the
            // error from whichever step meets the holder. It insists on the type and the message,
            // and that equal bytes do not turn a held file into a success.
            OutputFile file{fs::path(path)};
            file.WriteWhole("same", 4);
            file.Commit();
        },
        ThrowsMessage<EFCreateError>(StrEq(SharingViolationMessage(path))));
    CloseHandle(holder);
    EXPECT_EQ(ReadWithSystem(path), "same");
}

// A file is refused when either side denies the other's access. ReadUnshared and ReadSharingRead
// deny writing themselves. WriteSharingAll and DeleteSharingAll permit everything, so there the
// refusal comes from OutputFile, which does not share the file it opens.
INSTANTIATE_TEST_SUITE_P(
    Holders, HeldFileTest,
    testing::Values(HolderRow{"ReadUnshared", GENERIC_READ, 0},
                    HolderRow{"ReadSharingRead", GENERIC_READ, FILE_SHARE_READ},
                    HolderRow{"WriteSharingAll", GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
                    HolderRow{"ReadWriteSharingReadWrite", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE},
                    HolderRow{"DeleteSharingAll", DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}),
    [](const testing::TestParamInfo<HolderRow>& info) { return std::string(info.param.name); });

// Opening a GIF lets others go on reading it, but not writing it.
struct GifHolderRow {
    const char* name;
    DWORD access;
    DWORD shareMode;
    // Whether ReadWholeFile can read the file beside this holder; if not, the sharing violation is
    // expected.
    bool readable;
};

void PrintTo(const GifHolderRow& row, std::ostream* os) { *os << row.name; }

class HeldGifTest : public testing::TestWithParam<GifHolderRow> {};

TEST_P(HeldGifTest, AGifHeldForWritingCannotBeOpened) {
    TempFolder temp;
    const std::wstring path = temp.Wide(Walk + L".gif");
    WriteWithSystem(path, "GIF89a");
    HANDLE holder = CreateFileW(path.c_str(), GetParam().access, GetParam().shareMode, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    if (GetParam().readable) {
        const std::vector<std::uint8_t> bytes = ReadWholeFile(fs::path(path));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "GIF89a");
    } else {
        EXPECT_THAT([&] { ReadWholeFile(fs::path(path)); },
                    ThrowsMessage<EFOpenError>(StrEq("Cannot open file \"" + Utf8(path) + "\". " +
                                                     SystemErrorText(ERROR_SHARING_VIOLATION))));
    }
    CloseHandle(holder);
}

// Two readers that share reading get along. The writer shares reading too, yet is in the way
// because ReadWholeFile does not permit writing beside it. The last holder reads like the first
// but shares nothing, so nobody else gets in.
INSTANTIATE_TEST_SUITE_P(
    Holders, HeldGifTest,
    testing::Values(GifHolderRow{"ReaderSharingRead", GENERIC_READ, FILE_SHARE_READ, true},
                    GifHolderRow{"WriterSharingAll", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
                    GifHolderRow{"ReaderSharingNothing", GENERIC_READ, 0, false}),
    [](const testing::TestParamInfo<GifHolderRow>& info) { return std::string(info.param.name); });

TEST(ReadWholeFileTest, AFolderCannotBeOpenedAsAGif) {
    TempFolder temp;
    // Windows answers an ordinary attempt to open a folder as a file with "access denied", so that
    // is the reason the message carries, not one about the kind of file.
    EXPECT_THAT([&] { ReadWholeFile(temp.Path()); },
                ThrowsMessage<EFOpenError>(StrEq("Cannot open file \"" + Utf8(temp.Wide()) + "\". " +
                                                 SystemErrorText(ERROR_ACCESS_DENIED))));
}

TEST(UnsharedFileTest, TheSharingViolationTextIsWines) {
    if (!UnderWine()) GTEST_SKIP() << "Wine's wording; Windows words it in the user's language";
    EXPECT_EQ(SystemErrorText(ERROR_SHARING_VIOLATION), "Sharing violation");
}

TEST(UnsharedFileTest, BothWritersReportAHeldFile) {
    TempFolder temp;
    const std::wstring bmp = temp.Wide(L"0_0.bmp");
    const std::wstring list = temp.Wide(L"liste.txt");
    WriteWithSystem(bmp, "old picture");
    WriteWithSystem(list, "old list");
    HANDLE bmpHolder = CreateFileW(bmp.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE listHolder = CreateFileW(list.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);

    TBitmap32 bitmap;
    bitmap.SetSize(1, 1);
    bitmap.Clear(0xFF123456);
    // Pictures and list are saved by different classes, yet a held target gives the same exception
    // type and wording from both, so callers can handle them alike. Both old files must be whole
    // after the holders have let go.
    EXPECT_THAT([&] { bitmap.SaveToFile(fs::path(bmp)); },
                ThrowsMessage<EFCreateError>(StrEq(SharingViolationMessage(bmp))));
    FrameList frames;
    frames.Add("0:0");
    EXPECT_THAT([&] { frames.SaveToFile(fs::path(list)); },
                ThrowsMessage<EFCreateError>(StrEq(SharingViolationMessage(list))));

    CloseHandle(bmpHolder);
    CloseHandle(listHolder);
    EXPECT_EQ(ReadWithSystem(bmp), "old picture");
    EXPECT_EQ(ReadWithSystem(list), "old list");
}

// The names in a folder, through the system's own listing.
std::vector<std::wstring> NamesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    // A folder that cannot be listed gives no names, just as an empty one does. Tests that expect
    // names still fail on it.
    if (search == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW has already filled in the first entry, hence a loop that tests at its end.
    // The pattern * also brings the entries for the folder itself and its parent, which are left
    // out.
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The order of a listing depends on the file system, so the names are sorted. Expected lists
    // have to be in the same order of code units to compare equal.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(UnsharedFileTest, WhileWrittenTheOldFileIsWholeAndNobodyElseOpensIt) {
    TempFolder temp;
    const std::wstring path = temp.Wide(L"liste.txt");
    WriteWithSystem(path, "old list");
    {
        OutputFile file{fs::path(path)};
        file.WriteBlock("new", 3);
        // The other opener permits every kind of sharing, so when it is turned away the reason is
        // that OutputFile holds the old file unshared. Reading is refused as well as writing:
        // nobody can take the old content for the result while the new one is being written.
        for (DWORD access : {DWORD(GENERIC_READ), DWORD(GENERIC_WRITE)}) {
            HANDLE other = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
            EXPECT_EQ(other, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
            if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
        }
        // The new file lies beside the old one until it replaces it.
        EXPECT_EQ(NamesIn(temp.Wide()).size(), 2u);
        file.WriteBlock(" list", 5);
        file.Commit();
    }
    // The two blocks, "new" and " list", were written one after the other around the checks and
    // became visible together through Commit.
    EXPECT_EQ(ReadWithSystem(path), "new list");
    EXPECT_EQ(NamesIn(temp.Wide()), std::vector<std::wstring>{L"liste.txt"});
}

// The new file's name tells a run of either system into the folder (Linux
// beside Wine, a share) that a Windows process writes it, whose ids are not
// Linux's: this machine's name, then "w" before this process's id.
TEST(UnsharedFileTest, TheNewFileNamesThisWindowsProcess) {
    TempFolder temp;
    OutputFile file{fs::path(temp.Wide(L"0_0.bmp"))};
    file.WriteBlock("new", 3);
    // The folder was empty and nothing has been committed, so the one name found is that of the
    // unfinished file. It is taken apart with the same parser that recognises leftovers, which
    // ties the writing of names to their reading.
    const std::vector<std::wstring> names = NamesIn(temp.Wide());
    ASSERT_EQ(names.size(), 1u);
    const std::optional<UnfinishedFile> writer = ParseUnfinishedFileName(Utf8(names[0]));
    ASSERT_TRUE(writer.has_value()) << Utf8(names[0]);
    EXPECT_TRUE(writer->Windows) << Utf8(names[0]);
    EXPECT_EQ(writer->Process, GetCurrentProcessId());
    EXPECT_EQ(writer->Machine, ThisMachineName());
}

TEST(UnsharedFileTest, WithoutCommitTheOldFileStaysAndNothingIsLeft) {
    TempFolder temp;
    const std::wstring path = temp.Wide(L"0_0.bmp");
    WriteWithSystem(path, "old picture");
    {
        OutputFile file{fs::path(path)};
        file.WriteBlock("half", 4);
        // The first file has an old version and the second has none. Leaving the scope without
        // Commit must restore both cases: the old picture stays, and 1_0.bmp does not appear, nor
        // does an unfinished file.
        OutputFile fresh{fs::path(temp.Wide(L"1_0.bmp"))};
        fresh.WriteBlock("half", 4);
    }
    EXPECT_EQ(ReadWithSystem(path), "old picture");
    EXPECT_EQ(NamesIn(temp.Wide()), std::vector<std::wstring>{L"0_0.bmp"});
}

TEST(UnsharedFileTest, CreatesAMissingFileAndReplacesALongerOne) {
    TempFolder temp;
    const std::wstring fresh = temp.Wide(L"fresh.txt");
    const std::wstring longer = temp.Wide(L"longer.txt");
    // The old file is much longer than the 3 new bytes, so anything of it left behind would show
    // in the comparison.
    WriteWithSystem(longer, std::string(1000, 'x'));
    {
        OutputFile a{fs::path(fresh)};
        a.WriteBlock("new", 3);
        OutputFile b{fs::path(longer)};
        b.WriteBlock("new", 3);
        // Both files are open together until here, so their unfinished files must have different
        // names within one process.
        a.Commit();
        b.Commit();
    }
    EXPECT_EQ(ReadWithSystem(fresh), "new");
    EXPECT_EQ(ReadWithSystem(longer), "new");
    // The finished file must be neither read-only nor hidden, whatever attributes it had while it
    // was unfinished.
    EXPECT_EQ(GetFileAttributesW(fresh.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
    EXPECT_EQ(NamesIn(temp.Wide()), (std::vector<std::wstring>{L"fresh.txt", L"longer.txt"}));
}

// A file's last write time and its file index (the same file, not a new one of that name).
struct FileIdentity {
    std::uint64_t written = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const std::wstring& path) {
    FileIdentity identity;
    // Asking for the attributes alone and sharing everything lets this open a file others are
    // using, and does not touch its write time. A file that cannot be opened gives zeros.
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    if (file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info)) {
        // The system gives both numbers as two halves of 32 bits. The high half is widened before
        // the shift, since shifting a 32-bit value by 32 is not defined in C++.
        identity.written = std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32 | info.ftLastWriteTime.dwLowDateTime;
        identity.index = std::uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return identity;
}

// Dates the file back to 2001, so that a file written again shows in its time.
void DateBack(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    // From 1601 to 2001 are 400 years of 146097 days; times 86400 seconds and 10,000,000 steps per
    // second, this gives 126227808000000000.
    const std::uint64_t in2001 = 126227808000000000ull;  // 2001-01-01, in 100 ns since 1601
    // FILETIME has its low half first. The cast to DWORD keeps the lower 32 bits, and the shift
    // brings down the upper ones.
    const FILETIME time{DWORD(in2001), DWORD(in2001 >> 32)};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
}

// A file that holds the new bytes already is left alone, for both writers;
// one whose bytes differ, even at the same size, is replaced.
TEST(UnchangedFileTest, TheSameBytesKeepTheFileAndItsTime) {
    TempFolder temp;
    TBitmap32 bitmap;
    bitmap.SetSize(3, 2);
    bitmap.Clear(0xFF102030);
    const std::wstring picture = temp.Wide(L"0_0.bmp");
    const std::wstring list = temp.Wide(L"liste.txt");
    FrameList frames;
    frames.Add("0:0");
    bitmap.SaveToFile(fs::path(picture).native());
    frames.SaveToFile(fs::path(list));
    // Both files are dated back before their identity is taken. A second save within the clock's
    // resolution could otherwise write again and still leave the same time.
    DateBack(picture);
    DateBack(list);
    const FileIdentity pictureBefore = IdentityOf(picture);
    const FileIdentity listBefore = IdentityOf(list);
    bitmap.SaveToFile(fs::path(picture).native());
    frames.SaveToFile(fs::path(list));
    // Equal times show that nothing was written, and equal indices that no copy with the same
    // bytes was put in the file's place.
    EXPECT_TRUE(IdentityOf(picture) == pictureBefore);
    EXPECT_TRUE(IdentityOf(list) == listBefore);
    EXPECT_EQ(NamesIn(temp.Wide()), (std::vector<std::wstring>{L"0_0.bmp", L"liste.txt"}));

    // The same size, one byte else: replaced.
    std::string changed = ReadWithSystem(picture);
    // The last byte of the picture belongs to a pixel, so the size and the headers stay equal and
    // a comparison of the size alone would miss the change. The same step is repeated further down
    // to turn the byte back and get the original bytes for the comparison.
    changed.back() ^= 1;
    WriteWithSystem(picture, changed);
    DateBack(picture);
    bitmap.SaveToFile(fs::path(picture).native());
    // The altered file was dated back to 2001 as well, so a time that differs from the earlier one
    // means it was written anew.
    EXPECT_NE(IdentityOf(picture).written, pictureBefore.written);
    changed.back() ^= 1;
    EXPECT_EQ(ReadWithSystem(picture), changed);
    EXPECT_EQ(NamesIn(temp.Wide()), (std::vector<std::wstring>{L"0_0.bmp", L"liste.txt"}));
}

TEST(UnchangedFileTest, TheSameBytesMakeNoNewFile) {
    TempFolder temp;
    const std::wstring path = temp.Wide(L"liste.txt");
    WriteWithSystem(path, "same");
    OutputFile file{fs::path(path)};
    // WriteWhole gets the entire content at once and can compare it with the file before creating
    // anything. WriteBlock gets it in pieces, and in the tests above an unfinished file lies in
    // the folder after the first one.
    file.WriteWhole("same", 4);
    EXPECT_EQ(NamesIn(temp.Wide()), std::vector<std::wstring>{L"liste.txt"});
    file.Commit();
    EXPECT_EQ(ReadWithSystem(path), "same");
    EXPECT_EQ(NamesIn(temp.Wide()), std::vector<std::wstring>{L"liste.txt"});
}

// Ctrl+C in the console while a frame file is written: the new file is
// removed, the old ones stay whole, and the program ends as Ctrl+C ends it.
TEST(ConverterTest, CtrlCDuringAWriteRemovesTheNewFile) {
    AllocConsole();  // fails when this program has a console already, which is as good
    TempFolder temp;
    constexpr int Side = 2048;  // five frame files of 16 MB each
    test::GifWriter gif;
    gif.Header().Screen(Side, Side, {test::Rgb{255, 0, 0}, test::Rgb{170, 170, 170}});
    // One colour throughout keeps the GIF small, while each picture grows to 2048 * 2048 * 4 =
    // 16,777,216 bytes of pixels. Writing that takes long enough for the loop below to see an
    // unfinished file.
    const std::vector<std::uint8_t> indices(std::size_t(Side) * Side, 0);
    for (int frame = 0; frame < 8; ++frame) gif.Image(0, 0, Side, Side).Compressed(2, indices);
    gif.Trailer();
    const std::wstring gifPath = temp.Wide(L"walk.gif");
    WriteWithSystem(gifPath, std::string(gif.Bytes().begin(), gif.Bytes().end()));
    const std::wstring exportDir = temp.Wide(L"Export");
    CreateDirectoryW(exportDir.c_str(), nullptr);
    // The names stand in sorted order because they are compared with what NamesIn returns at the
    // end.
    const std::vector<std::wstring> names = {L"0_0.bmp", L"1_0.bmp", L"2_0.bmp", L"3_0.bmp", L"4_0.bmp", L"liste.txt"};
    for (const std::wstring& name : names) WriteWithSystem(exportDir + L"\\" + name, "old " + Utf8(name));

    // The program shares this one's console, so the console's Ctrl+C reaches it.
    test::StartedProgram running(ConverterPath(), {"--quiet", "--export-dir", Utf8(exportDir), "walk=" + Utf8(gifPath)});
    ASSERT_NE(running.Handle(), nullptr) << running.Wait().Err;
    bool writing = false;
    // The loop polls about once a millisecond and gives up after 30000 rounds, so a run that
    // writes nothing ends the test instead of hanging it. An unfinished file shows by its ending;
    // the check of the length comes first because size() - 4 would wrap around for a shorter name.
    for (int wait = 0; wait < 30000 && !writing; ++wait) {
        for (const std::wstring& name : NamesIn(exportDir)) {
            if (name.size() > 4 && name.compare(name.size() - 4, 4, L".tmp") == 0) writing = true;
        }
        if (!writing) Sleep(1);
    }
    // Ctrl+C goes to every program of the console; this one lets it pass.
    SetConsoleCtrlHandler(nullptr, TRUE);
    // Programs started later inherit the setting to ignore Ctrl+C, so it may be made only after
    // the converter has started, or the converter would ignore the signal too. The 0 sends it to
    // all programs of this console.
    const bool sent = writing && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    // The error code is fetched at once, as later calls to the system may replace it. If nothing
    // was sent, the converter is ended by force so that the wait below does not run its full
    // minute.
    const DWORD sendError = GetLastError();
    if (!sent) TerminateProcess(running.Handle(), 99);
    const bool ended = WaitForSingleObject(running.Handle(), 60000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(running.Handle(), 98);
    // Ctrl+C is delivered asynchronously, so this program goes back to heeding it only after
    // waiting for the converter to end.
    SetConsoleCtrlHandler(nullptr, FALSE);
    const DWORD exitCode = DWORD(running.Wait().ExitCode);
    // The assertions wait until here because they leave the test at once. By now the converter has
    // ended and the handling of Ctrl+C is restored, whatever the outcome.
    ASSERT_TRUE(writing) << "no frame file was written";
    if (!sent) GTEST_SKIP() << "this console cannot send Ctrl+C: " << SystemErrorText(int(sendError));
    ASSERT_TRUE(ended);
    if (exitCode == 0) GTEST_SKIP() << "the run ended before Ctrl+C reached it";
    // The status is 0xC000013A, which is beyond the range of a signed 32-bit int. The exit code
    // was therefore converted to DWORD before this comparison.
    EXPECT_EQ(exitCode, DWORD(STATUS_CONTROL_C_EXIT));
    // Each file is its old bytes or a whole new frame file, and nothing else is there.
    EXPECT_EQ(NamesIn(exportDir), names);
    for (const std::wstring& name : names) {
        const std::string bytes = ReadWithSystem(exportDir + L"\\" + name);
        // A whole new picture has 54 + 16,777,216 = 16,777,270 bytes. Any other size that is not
        // the old text would be a half-written file under a final name.
        EXPECT_TRUE(bytes == "old " + Utf8(name) || bytes.size() == 54 + 4u * Side * Side) << Utf8(name);
    }
    // The list must still be the old one: a run broken off among its pictures has not replaced it.
    EXPECT_EQ(ReadWithSystem(exportDir + L"\\liste.txt"), "old liste.txt");
}

struct CreateFailureRow {
    const char* name;
    const wchar_t* target;  // below the temp folder
    DWORD expectedCode;
};

void PrintTo(const CreateFailureRow& row, std::ostream* os) { *os << row.name; }

class CreateFailureTest : public testing::TestWithParam<CreateFailureRow> {};

TEST_P(CreateFailureTest, GivesEFCreateErrorWithTheSystemsText) {
    TempFolder temp;
    CreateDirectoryW(temp.Wide(L"folder").c_str(), nullptr);
    const std::wstring path = temp.Wide(GetParam().target);
    EXPECT_THAT([&] { OutputFile file{fs::path(path)}; },
                ThrowsMessage<EFCreateError>(StrEq("Cannot create file \"" + Utf8(path) + "\". " +
                                                   SystemErrorText(int(GetParam().expectedCode)))));
    // OutputFile does not create a missing parent folder and leaves none behind when it fails;
    // making the export folder is the batch's part.
    EXPECT_FALSE(ExistsWithSystem(temp.Wide(L"missing")));
}

// A folder in the file's place is an access error, while a missing parent gives "path not found",
// not "file not found". The rows keep the two reasons apart.
INSTANTIATE_TEST_SUITE_P(
    Failures, CreateFailureTest,
    testing::Values(CreateFailureRow{"FolderWhereTheFileGoes", L"folder", ERROR_ACCESS_DENIED},
                    CreateFailureRow{"MissingParentFolder", L"missing\\liste.txt", ERROR_PATH_NOT_FOUND}),
    [](const testing::TestParamInfo<CreateFailureRow>& info) { return std::string(info.param.name); });

TEST(UnsharedFileTest, AReadOnlyFileIsNotReplaced) {
    TempFolder temp;
    const std::wstring path = temp.Wide(L"liste.txt");
    WriteWithSystem(path, "kept");
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
    // The probe asks the system whether the attribute binds this user at all, since OutputFile can
    // refuse the file only where the system does.
    HANDLE probe = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        // Wine keeps the attribute as Unix permission bits, which bind no one running as root.
        GTEST_SKIP() << "this system lets a writer open a read-only file (Wine run by root)";
    }
    EXPECT_THAT([&] { OutputFile file{fs::path(path)}; },
                ThrowsMessage<EFCreateError>(
                    StrEq("Cannot create file \"" + Utf8(path) + "\". " + SystemErrorText(ERROR_ACCESS_DENIED))));
    // The attribute is taken off again because Windows does not delete a read-only file, and the
    // temp folder is to be removed after the test.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadWithSystem(path), "kept");
}

// The system's error texts.

// FormatMessageW's own text for a code, as UTF-8, untrimmed.
std::string RawSystemText(DWORD code) {
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function allocates the text and stores its address
    // here, hence the cast of a pointer to a pointer. The caller owns the text and frees it with
    // LocalFree. Inserts are ignored because some texts contain places such as %1 for which there
    // are no arguments.
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length > 0 ? Utf8(std::wstring(buffer, length)) : "";
    if (buffer != nullptr) LocalFree(buffer);
    return text;
}

class SystemErrorTextTest : public testing::TestWithParam<DWORD> {};

TEST_P(SystemErrorTextTest, IsTheSystemsTextWithoutItsTrailingBlanksBreaksAndFullStops) {
    const std::string raw = RawSystemText(GetParam());
    const std::string text = SystemErrorText(int(GetParam()));
    ASSERT_FALSE(text.empty());
    // Three checks together fix the result: it is the start of the raw text, what was cut off
    // consists of blanks, breaks and full stops, and its last character is none of these. From
    // "Access denied.\r\n" that leaves "Access denied", no more and no less.
    EXPECT_EQ(raw.compare(0, text.size(), text), 0) << raw;
    EXPECT_EQ(raw.find_first_not_of(" \t\r\n.", text.size()), std::string::npos) << raw;
    EXPECT_EQ(std::string(" \t\r\n.").find(text.back()), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Codes, SystemErrorTextTest,
                         testing::Values(DWORD(ERROR_FILE_NOT_FOUND), DWORD(ERROR_PATH_NOT_FOUND),
                                         DWORD(ERROR_ACCESS_DENIED), DWORD(ERROR_SHARING_VIOLATION),
                                         DWORD(ERROR_DISK_FULL), DWORD(ERROR_WRITE_PROTECT)),
                         [](const testing::TestParamInfo<DWORD>& info) { return "Code" + std::to_string(info.param); });

TEST(SystemErrorTextTest, TheSystemsTextsEndInWhatIsTrimmed) {
    // The trimming is needed: the raw text ends in a full stop or a line break.
    const std::string raw = RawSystemText(ERROR_ACCESS_DENIED);
    ASSERT_FALSE(raw.empty());
    EXPECT_NE(std::string("\r\n.").find(raw.back()), std::string::npos) << raw;
}

TEST(SystemErrorTextTest, WinesWordsForTheCommonFileErrors) {
    if (!UnderWine()) GTEST_SKIP() << "Wine's wording; Windows words it in the user's language";
    EXPECT_EQ(SystemErrorText(ERROR_FILE_NOT_FOUND), "File not found");
    EXPECT_EQ(SystemErrorText(ERROR_PATH_NOT_FOUND), "Path not found");
    EXPECT_EQ(SystemErrorText(ERROR_ACCESS_DENIED), "Access denied");
}

TEST(SystemErrorTextTest, ACodeWithoutTextGivesAnEmptyText) {
    // Bit 29 is set in this code, which Windows reserves for codes that applications define, so
    // the system has no text for it. The result is then empty, not a made-up message or an
    // exception.
    EXPECT_EQ(SystemErrorText(0x20001234), "");
}

// The byte-order mark of liste.txt.

struct CodePageRow {
    unsigned codePage;
    bool byteOrderMark;
};

void PrintTo(const CodePageRow& row, std::ostream* os) { *os << "code page " << row.codePage; }

class ByteOrderMarkTest : public testing::TestWithParam<CodePageRow> {};

TEST_P(ByteOrderMarkTest, OnlyTheUtf8CodePageGetsTheMark) {
    EXPECT_EQ(ListNeedsByteOrderMark(GetParam().codePage), GetParam().byteOrderMark);

    TempFolder temp;
    FrameList list;
    list.Add("0:0");
    // The decision is passed in, so the file comes out the same on each machine, whatever its own
    // code page is.
    list.SaveToFile(temp.Path() / L"liste.txt", ListNeedsByteOrderMark(GetParam().codePage));
    EXPECT_EQ(ReadWithSystem(temp.Wide(L"liste.txt")),
              std::string(GetParam().byteOrderMark ? "\xEF\xBB\xBF" : "") + "0:0\r\n");
}

// Code page 65001 is UTF-8. 65000 is UTF-7, a Unicode encoding too but not the one the mark
// announces, and 0 is not looked up as the system's current page, so neither gets the mark.
INSTANTIATE_TEST_SUITE_P(CodePages, ByteOrderMarkTest,
                         testing::Values(CodePageRow{65001, true}, CodePageRow{1252, false},
                                         CodePageRow{1250, false}, CodePageRow{437, false},
                                         CodePageRow{932, false}, CodePageRow{65000, false},
                                         CodePageRow{0, false}),
                         [](const testing::TestParamInfo<CodePageRow>& info) {
                             return "CodePage" + std::to_string(info.param.codePage);
                         });

TEST(ByteOrderMarkTest, FollowsTheSystemsAnsiCodePage) {
    EXPECT_EQ(AnsiCodePage(), GetACP());

    TempFolder temp;
    FrameList list;
    list.Add("0:0");
    // Without the second argument SaveToFile decides by the system's code page. The expected mark
    // is worked out from GetACP and the plain number, not with the program's own rule, so an error
    // in the rule would show.
    list.SaveToFile(temp.Path() / L"liste.txt");
    const std::string mark = GetACP() == 65001 ? "\xEF\xBB\xBF" : "";
    EXPECT_EQ(ReadWithSystem(temp.Wide(L"liste.txt")), mark + "0:0\r\n") << "ANSI code page " << GetACP();
}

TEST(ByteOrderMarkTest, AnEmptyListIsAnEmptyFileWithoutTheMark) {
    TempFolder temp;
    // No entries means no line break either: the file exists and has zero bytes.
    FrameList().SaveToFile(temp.Path() / L"liste.txt", false);
    EXPECT_EQ(ReadWithSystem(temp.Wide(L"liste.txt")), "");
}

}  // namespace
}  // namespace lumaris
