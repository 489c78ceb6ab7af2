// The application's side of the window: its title, the one message pump, the
// default error display, and the last resort for an error that escapes the
// start-up: a box captioned "Application Error" with the error's class.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "Errors.h"
#include "StartUp.h"

// The caption of every error box; not the window's caption.
constexpr const wchar_t* ApplicationTitle = L"Kestrune Lumaris Convertor";

// The common controls of the manifest's version 6 and the program's own
// window classes.
void InitialiseApplication(HINSTANCE instance);

// A resource the program was built with is missing.
class EResNotFound : public lumaris::Exception {
public:
    using lumaris::Exception::Exception;
    const char* ClassName() const noexcept override { return "EResNotFound"; }
};

// The bytes of the program's RCDATA resource of that name, such as the form
// description TFORM1; raises EResNotFound when there is none.
std::string_view ResourceText(HINSTANCE instance, const wchar_t* name);

// Processes messages until the program is asked to quit; returns its exit code.
int RunMessageLoop(HWND mainWindow);

// Lets every waiting message through once: painting, clicks, the close box.
void ProcessMessages(HWND mainWindow);

// A box with the text (UTF-8), the application title, the icon (MB_ICONERROR,
// MB_ICONWARNING) and OK. The owner stays open and usable.
void ShowMessageBox(HWND owner, const std::string& text, UINT icon);
// A question with Yes and No whose default button, which Enter and Esc
// answer, is Yes when yesByDefault, else No; true for Yes.
bool AskQuestion(HWND owner, const std::string& text, bool yesByDefault);

// The last resort at start-up (RunGuarded): a box captioned "Application
// Error" with the text.
void ShowApplicationError(const std::string& text);
