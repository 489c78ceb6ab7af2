// The program's start-up: the application object, the main window, the event loop.
#include <QApplication>

#include "Application.h"
#include "Interrupts.h"
#include "main.h"

int main(int argc, char* argv[]) {
    lumaris::InstallInterruptHandlers();
    QApplication application(argc, argv);
    return RunGuarded([] {
        InitialiseApplication();
        TForm1 form;
        form.show();
        return QApplication::exec();
    }, ShowApplicationError);
}
