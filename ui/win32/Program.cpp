// The program's start-up: the application, the main window from its stored
// form description, the message loop.
#include <windows.h>

#include "Application.h"
#include "FormReader.h"
#include "main.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    return RunGuarded([instance, showCommand] {
        InitialiseApplication(instance);
        TForm1::Register(instance);
        TForm1 form(ReadForm(ResourceText(instance, L"TFORM1")));
        form.Show(showCommand);
        return RunMessageLoop(form.Handle());
    }, ShowApplicationError);
}
