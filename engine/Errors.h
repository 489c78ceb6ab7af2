// The errors the engine raises. Each carries the message the user reads; the
// window and the command-line tool show it as it is.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace lumaris {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // The class name shown by the last-resort error box at start-up.
    virtual const char* ClassName() const noexcept { return "Exception"; }
};

#define LUMARIS_ERROR_CLASS(Name, Base)                                   \
    class Name : public Base {                                            \
    public:                                                               \
        using Base::Base;                                                 \
        const char* ClassName() const noexcept override { return #Name; } \
    }

// Streams and files.
LUMARIS_ERROR_CLASS(EStreamError, Exception);
LUMARIS_ERROR_CLASS(EFileStreamError, EStreamError);
LUMARIS_ERROR_CLASS(EFOpenError, EFileStreamError);
LUMARIS_ERROR_CLASS(EFCreateError, EFileStreamError);  // a file that cannot be created
LUMARIS_ERROR_CLASS(EFilerError, EStreamError);
LUMARIS_ERROR_CLASS(EReadError, EFilerError);

// Memory that could not be had, with what it was for.
LUMARIS_ERROR_CLASS(EOutOfMemory, Exception);

// Drawing on a bitmap without pixels.
LUMARIS_ERROR_CLASS(EInvalidOperation, Exception);

// A GIF file the decoder cannot read.
LUMARIS_ERROR_CLASS(EGIFException, Exception);

#undef LUMARIS_ERROR_CLASS

// A block that could not be written. The message is the stream's own ("Stream
// write error"); the file and the system's reason ride along for a tool that
// shows more than the message, such as the command line.
class EWriteError : public EFilerError {
public:
    using EFilerError::EFilerError;
    EWriteError(const std::string& message, std::string fileName, std::string reason)
        : EFilerError(message), fileName_(std::move(fileName)), reason_(std::move(reason)) {}
    const char* ClassName() const noexcept override { return "EWriteError"; }
    // UTF-8; both empty when the writer did not say.
    const std::string& FileName() const noexcept { return fileName_; }
    const std::string& Reason() const noexcept { return reason_; }

private:
    std::string fileName_;
    std::string reason_;
};


}  // namespace lumaris

namespace lumaris {

// An error's message: its own, or "Not enough memory" for memory the library
// could not have (std::bad_alloc, whose text names nothing).
std::string MessageOf(const std::exception& error);

// A text as one line of a message: a line break, a tab or another control
// character in it (a name's) written as an escape (\n, \t, \x1b, \u009b),
// so that the message stays one line and shows nothing to a terminal.
// Every name the engine puts into a message goes through it.
std::string OneLine(std::string_view text);

// An error's message as an error box shows it: with a full stop added when
// its last character's code is above that of the full stop.
std::string MessageWithFullStop(const std::string& message);

}  // namespace lumaris
