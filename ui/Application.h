// The application object's settings, and the last resort for an error that
// escapes the program's start-up: a box captioned "Application Error" with the
// error's type and message.
#pragma once

#include <QString>
#include <QWidget>
#include <exception>
#include <functional>

// Titles the application "Kestrune Lumaris Convertor", the caption of every
// error box, names its desktop file and, where the system has no Tahoma (the
// form's font), loads Wine's.
void InitialiseApplication();

// An error box: the error icon, the text and OK, modal, wide enough for its
// caption to show whole in a title bar.
void ShowErrorBox(QWidget* parent, const QString& caption, const QString& text);
// What a title bar takes besides its caption: icon, buttons and margins.
constexpr int TitleBarRoom = 120;

// The error's class: ClassName() for the engine's errors, else the C++ type.
QString ErrorClassName(const std::exception& error);

// "Exception <class> in module <program>.", a line break, then the message
// with its full stop.
QString ApplicationErrorText(const std::exception& error);

// Runs the start-up; an error escaping it is shown in the box and gives exit code 1.
int RunGuarded(const std::function<int()>& startUp);
