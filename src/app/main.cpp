#include "ui/TApplication.h"
#include "ui/TForm1.h"
#include "ui/TfrmAbout.h"
#include "ui/TfrmDel.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Quavero"));

    QStringList parameters = application.arguments();
    parameters.removeFirst();

    // The main window first (its creation step runs here, before anything is visible), then
    // the two dialogs, hidden until the menu shows them.
    TForm1 mainWindow(parameters);
    TfrmAbout aboutWindow(&mainWindow);
    TfrmDel cleanupWindow(&mainWindow);

    if (application.Terminated())
        return 0;
    mainWindow.show();
    return application.exec();
}
