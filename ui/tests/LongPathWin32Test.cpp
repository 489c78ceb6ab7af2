// Paths longer than MAX_PATH (260 characters) on Windows: a folder given to
// lumaris-convert, a folder dropped on the window and its listing, and every
// file a run reads and writes. Runs on Windows and under Wine. The fixtures
// are made and read back through the system's own calls in the \\?\ form,
// which takes any length, so that they do not go through the code under test.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "EarlierFiles.h"
#include "FigureDrop.h"
#include "Folders.h"
#include "GifWriter.h"
#include "PickPreview.h"
#include "RecordingView.h"
#include "RunProgram.h"
#include "Slots.h"
#include "SystemText.h"
#include "TempDir.h"
#include "TestSupport.h"

namespace lumaris {
namespace {

namespace fs = std::filesystem;

std::wstring Extended(const std::wstring& path) {
    return L"\\\\?\\" + path;
}

void MakeFolder(const std::wstring& path) {
    ASSERT_TRUE(CreateDirectoryW(Extended(path).c_str(), nullptr)) << GetLastError();
}

void WriteWithSystem(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
    HANDLE file = CreateFileW(Extended(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr));
    CloseHandle(file);
}

// The file's size, or -1 when the system finds no file there.
long long SizeWithSystem(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(Extended(path).c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Removes a tree the system's way, whatever its paths' length.
void RemoveWithSystem(const std::wstring& path) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(Extended(path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveWithSystem(child);
            } else {
                DeleteFileW(Extended(child).c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(Extended(path).c_str());
}

// Eight frames of 2 x 2 pixels: five frame files a slot.
std::vector<std::uint8_t> EightFrames() {
    return test::SimpleAnimation(std::vector<test::FramePixels>(8, test::Filled(2, 2, test::Rgb{10, 20, 30})));
}

// A folder of 4 levels of 70 characters in the system's temp folder, past
// MAX_PATH however short the temp folder's own path is; removed afterwards.
class LongPathTest : public ::testing::Test {
protected:
    LongPathTest() {
        folder_ = temp_.Path().native();
        for (wchar_t level : {L'a', L'b', L'c', L'd'}) {
            folder_ += L"\\" + std::wstring(70, level);
            MakeFolder(folder_);
        }
    }
    ~LongPathTest() override { RemoveWithSystem(folder_.substr(0, temp_.Path().native().size() + 71)); }

    // A path in the long folder.
    std::wstring In(const std::wstring& name) const { return folder_ + L"\\" + name; }
    static std::string Utf8(const std::wstring& path) { return DisplayPath(fs::path(path)); }

    test::TempDir temp_;
    std::wstring folder_;
};

TEST_F(LongPathTest, TheFolderIsPastMaxPath) {
    EXPECT_GT(folder_.size(), std::size_t(MAX_PATH) + 20);
}

TEST_F(LongPathTest, AFoldersGifsAreListed) {
    WriteWithSystem(In(L"walk.gif"), EightFrames());
    WriteWithSystem(In(L"idle1.gif"), EightFrames());
    WriteWithSystem(In(L"notes.txt"), {'x'});
    const std::vector<fs::path> gifs = GifFilesInFolder(fs::path(folder_));
    ASSERT_EQ(gifs.size(), 2u);
    EXPECT_EQ(gifs[0].filename(), fs::path(L"idle1.gif"));
    EXPECT_EQ(gifs[1].filename(), fs::path(L"walk.gif"));
}

// The command line with the folder as its argument and its Export inside it,
// which the run makes: every file read and written lies past MAX_PATH.
TEST_F(LongPathTest, TheCommandLineConvertsAFolderIntoAFolderInIt) {
    WriteWithSystem(In(L"walk.gif"), EightFrames());
    WriteWithSystem(In(L"idle1.gif"), EightFrames());
    const std::wstring converter = ExecutablePath().parent_path().native() + L"\\lumaris-convert.exe";
    const test::RunOutcome run =
        test::RunProgram(converter, {"--export-dir", Utf8(In(L"Export")), Utf8(folder_)});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(SizeWithSystem(In(L"Export\\0_0.bmp")), 54 + 16);
    EXPECT_EQ(SizeWithSystem(In(L"Export\\9_0.bmp")), 54 + 16);
    // Ten frames, three lines each.
    EXPECT_GT(SizeWithSystem(In(L"Export\\liste.txt")), 30 * 5);
}

TEST_F(LongPathTest, ADroppedFolderPicksItsGifs) {
    WriteWithSystem(In(L"walk.gif"), EightFrames());
    WriteWithSystem(In(L"fly.gif"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
    const TDroppedFiles sorted = SortDroppedFiles({fs::path(folder_)});
    ASSERT_EQ(sorted.Picks.size(), 1u);
    EXPECT_EQ(sorted.Picks[0].SlotIndex, 0);
    EXPECT_EQ(sorted.Picks[0].File, fs::path(In(L"walk.gif")));
    // The signature of each is read, past MAX_PATH too.
    EXPECT_EQ(sorted.Refused, std::vector<std::string>{"fly.gif: not a GIF file"});
    EXPECT_TRUE(DropCarriesGifs({fs::path(folder_)}));
}

TEST_F(LongPathTest, ThePickPreviewReadsTheFile) {
    WriteWithSystem(In(L"walk.gif"), EightFrames());
    EXPECT_EQ(PickPreviewOf(fs::path(In(L"walk.gif"))).Text, "2 x 2, 8 frames\n5 blocks of 1 frame");
}

// The window's run beside a program in the long folder: Export made there,
// and the question before an empty run reads the list it would empty.
TEST_F(LongPathTest, TheWindowsRunWritesBesideAProgramThere) {
    WriteWithSystem(In(L"walk.gif"), EightFrames());
    test::RecordingView view(fs::path(In(L"lumaris-convertor.exe")));
    view.Pick(0, fs::path(In(L"walk.gif")));
    view.Guarded([&] { view.Button1Click(); });
    EXPECT_EQ(view.boxes, std::vector<std::string>());
    EXPECT_EQ(SizeWithSystem(In(L"Export\\4_0.bmp")), 54 + 16);

    view.Button15Click();
    view.Guarded([&] { view.Button1Click(); });
    EXPECT_EQ(view.questions.size(), 1u) << "the list of the run before was not read";
}

// The frame files of a folder past MAX_PATH, found as a run looks for those
// liste.txt no longer names, and one removed.
TEST_F(LongPathTest, AFoldersFrameFilesAreFoundAndRemoved) {
    WriteWithSystem(In(L"0_0.bmp"), {'B', 'M'});
    WriteWithSystem(In(L"12_3.bmp"), {'B', 'M'});
    WriteWithSystem(In(L"notes.txt"), {'x'});
    EXPECT_EQ(FramesInFolder(fs::path(folder_)).Own.size(), 2u);
    EXPECT_FALSE(RemoveFile(fs::path(In(L"12_3.bmp"))));
    EXPECT_EQ(SizeWithSystem(In(L"12_3.bmp")), -1);
    EXPECT_EQ(SizeWithSystem(In(L"0_0.bmp")), 2);
}

// The form the system's calls take past MAX_PATH, whatever its long-path
// setting: "\\?\" before the full path; a shorter path as it is.
TEST(SystemPathTest, LongPathsTakeTheExtendedForm) {
    const std::wstring tail = L"\\" + std::wstring(120, L'x') + L"\\" + std::wstring(120, L'y') + L"\\0_0.bmp";
    struct Row {
        std::wstring Path;
        std::wstring Expected;
    };
    for (const Row& row : {
             Row{L"C:\\short\\0_0.bmp", L"C:\\short\\0_0.bmp"},
             Row{L"C:\\Mods" + tail, L"\\\\?\\C:\\Mods" + tail},
             Row{L"C:/Mods/knight/../" + tail.substr(1), L"\\\\?\\C:\\Mods" + tail},
             Row{L"\\\\server\\share" + tail, L"\\\\?\\UNC\\server\\share" + tail},
             Row{L"\\\\?\\C:\\Mods" + tail, L"\\\\?\\C:\\Mods" + tail},
         }) {
        EXPECT_EQ(SystemPath(fs::path(row.Path)).native(), row.Expected) << DisplayPath(fs::path(row.Path));
    }
    EXPECT_EQ(std::wstring(L"C:\\Mods" + tail).size() >= LongPathFrom, true);
}

}  // namespace
}  // namespace lumaris
