// The application object's settings, and the last resort for an error that
// escapes the program's start-up: a box captioned "Application Error" with the
// error's type and message.
#pragma once

#include <QString>
#include <exception>
#include <functional>

// Titles the application "Kestrune Lumaris Convertor", the caption of every
// error box, names its desktop file and picks stand-ins for the form font.
void InitialiseApplication();

// The error's class: ClassName() for the engine's errors, else the C++ type.
QString ErrorClassName(const std::exception& error);

// "Exception <class> in module <program>.", a line break, then the message
// with its full stop.
QString ApplicationErrorText(const std::exception& error);

// Runs the start-up; an error escaping it is shown in the box and gives exit code 1.
int RunGuarded(const std::function<int()>& startUp);
