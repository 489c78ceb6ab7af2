// The file writer: the parts that are the same on every system.
#include "OutputFile.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Errors.h"
#include "FolderLock.h"
#include "SystemText.h"

namespace lumaris {

namespace {

// Memory that compares an old file with the new bytes, a piece at a time.
constexpr std::size_t ComparePiece = std::size_t(256) << 10;

}  // namespace

OutputFile::~OutputFile() {
    Discard();
}

void OutputFile::RaiseCreateError(int code) const {
    throw EFCreateError("Cannot create file \"" + OneLine(DisplayPath(path_)) + "\". " + SystemErrorText(code));
}

void OutputFile::RaiseWriteError(int code) const {
    throw EWriteError("Stream write error", DisplayPath(path_), SystemErrorText(code));
}

void OutputFile::ConfirmFolderStillHeldOrDiscard() {
    try {
        ConfirmFolderStillHeld();
    } catch (...) {
        Discard();
        throw;
    }
}

void OutputFile::WriteBlock(const void* data, std::size_t size) {
    if (!NewFileOpen()) CreateNewFile();
    const auto* next = static_cast<const char*>(data);
    while (size > 0) {
        const std::size_t stored = StoreSome(next, size);
        next += stored;
        size -= stored;
    }
}

bool OutputFile::OldFileHolds(const void* data, std::size_t size) {
    // The size first, as the file is now; then the bytes, read from the file
    // held open since its checks. A read that fails counts as a difference.
    if (NewFileOpen()) return false;
    const std::optional<std::uint64_t> oldSize = SizeOfOldFileToCompare();
    if (!oldSize || *oldSize != size) return false;
    static thread_local std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[ComparePiece]);
    const auto* expected = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const std::size_t got = ReadOldFile(done, piece.get(), std::min(ComparePiece, size - done));
        if (got == 0 || std::memcmp(piece.get(), expected + done, got) != 0) return false;
        done += got;
    }
    return true;
}

void OutputFile::WriteWhole(const void* data, std::size_t size) {
    unchanged_ = OldFileHolds(data, size);
    if (!unchanged_) WriteBlock(data, size);
}

}  // namespace lumaris
