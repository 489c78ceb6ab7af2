// The application object's settings, and the last resort for an error that
// escapes the program's start-up: a box captioned "Application Error" with the
// error's type and message.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <string>

#include "StartUp.h"

// Titles the application "Kestrune Lumaris Convertor", the caption of every
// error box, names its desktop file and, where the system has no Tahoma (the
// form's font), loads Wine's.
void InitialiseApplication();

// A box with the icon, the text and OK, modal, in the parent's font and wide
// enough for its caption to show whole in a title bar.
void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text);
// A question with Yes and No whose default button, which Enter and Esc
// answer, is Yes when yesByDefault, else No; true for Yes.
bool AskQuestion(QWidget* parent, const QString& caption, const QString& text, bool yesByDefault);
// What a title bar takes besides its caption: icon, buttons and margins.
constexpr int TitleBarRoom = 120;

// The last resort at start-up (RunGuarded): the text on the error output and
// in a box captioned "Application Error".
void ShowApplicationError(const std::string& text);
