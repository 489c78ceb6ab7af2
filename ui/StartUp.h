// The last resort for an error that escapes a window program's start-up, the
// same for the Qt and the Win32 window: the text of the box captioned
// "Application Error" and exit code 1. Each window shows the box its own way.
#pragma once

#include <exception>
#include <functional>
#include <string>

// The error's class: ClassName() for the engine's errors, else the C++ type.
std::string ErrorClassName(const std::exception& error);

// "Exception <class> in module <module>.", a line break, then the message
// with its full stop. UTF-8.
std::string ApplicationErrorText(const std::exception& error, const std::string& module);

// Runs the start-up as one guarded block and gives its exit code. An error
// that escapes it goes to showApplicationError with the box's text (UTF-8,
// naming the running program as the module), and the exit code is 1.
int RunGuarded(const std::function<int()>& startUp,
               const std::function<void(const std::string& text)>& showApplicationError);
