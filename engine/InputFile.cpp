// Reading a whole file: the parts that are the same on every system.
#include "InputFile.h"

#include <algorithm>
#include <new>
#include <string>

#include "Errors.h"
#include "GrownCapacity.h"
#include "SystemText.h"

namespace lumaris {

namespace {

// Reads the first bytes of the file into head, as many as check asks for or
// the file holds, and lets check judge them: how many were read.
std::size_t ReadHead(InputFile& file, std::uint8_t* head, const HeadCheck& check) {
    const std::size_t want = std::min(check.Size, HeadCheck::MaxHeadSize);
    std::size_t size = 0;
    while (size < want) {
        const std::size_t got = file.ReadSome(head + size, want - size);
        if (got == 0) break;
        size += got;
    }
    check.Check(head, size);
    return size;
}

// Makes bytes hold at least room elements. Elements the vector has already
// are overwritten as they are; memory too small is let go before more is
// taken, its bytes not copied, and the memory taken keeps room for a larger
// file after this one (GrownCapacity).
void MakeRoom(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::size_t room,
              std::size_t extra, std::uint64_t maxSize, std::size_t sizeWhenOpened) {
    if (bytes.size() >= room) return;
    if (bytes.capacity() < room) {
        std::vector<std::uint8_t>().swap(bytes);
        // The most any file may need: maxSize, the byte past it and the spare room.
        const std::uint64_t most = std::min<std::uint64_t>(maxSize, bytes.max_size() - extra) + extra;
        try {
            bytes.reserve(GrownCapacity(room, std::size_t(most)));
        } catch (const std::bad_alloc&) {
            // Less room, as much as the file needs, may still be had.
            try {
                bytes.reserve(room);
            } catch (const std::bad_alloc&) {
                throw EOutOfMemory("Not enough memory to read file \"" + OneLine(DisplayPath(path)) + "\" (" +
                                   std::to_string(sizeWhenOpened) + " bytes)");
            }
        }
    }
    bytes.resize(room);
}

std::size_t ReadInto(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::size_t spareCapacity,
                     std::uint64_t maxSize, const HeadCheck& checkHead) {
    InputFile file(path, maxSize);
    // The head is read and judged before the rest, and before memory is taken.
    std::uint8_t head[HeadCheck::MaxHeadSize];
    const std::size_t headSize = checkHead.Check != nullptr ? ReadHead(file, head, checkHead) : 0;
    // Read straight into the vector, in room for the size the file has now,
    // the spare room, and at least one byte more, where the file's end shows.
    // A file that grows while it is read gets more room.
    const std::size_t extra = std::max<std::size_t>(spareCapacity, 1);
    MakeRoom(path, bytes, std::max(file.SizeWhenOpened(), headSize) + extra, extra, maxSize, file.SizeWhenOpened());
    std::copy_n(head, headSize, bytes.begin());
    std::size_t size = headSize;
    if (size > maxSize) RaiseFileTooLarge(path, maxSize);
    for (;;) {
        if (size == bytes.size()) bytes.resize(size + (std::size_t(1) << 16));
        // A file that grows while it is read is read at most one byte past the
        // limit: enough to know that it holds more.
        const std::uint64_t ask = std::min<std::uint64_t>(maxSize + 1 - size, bytes.size() - size);
        const std::size_t got = file.ReadSome(bytes.data() + size, std::size_t(ask));
        if (got == 0) break;
        size += got;
        if (size > maxSize) RaiseFileTooLarge(path, maxSize);
    }
    if (bytes.size() < size + spareCapacity) bytes.resize(size + spareCapacity);
    return size;
}

}  // namespace

std::size_t ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                          std::size_t spareCapacity, std::uint64_t maxSize, HeadCheck checkHead) {
    try {
        return ReadInto(path, bytes, spareCapacity, maxSize, checkHead);
    } catch (...) {
        bytes.clear();
        throw;
    }
}

void RaiseFileTooLarge(const std::filesystem::path& path, std::uint64_t maxSize) {
    throw EFOpenError("Cannot open file \"" + OneLine(DisplayPath(path)) + "\". It holds more than " + std::to_string(maxSize) +
                      " bytes");
}

}  // namespace lumaris
