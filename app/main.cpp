#include "platform/runtime.h"
#include "window/design.h"
#include "window/form1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromUtf8(window::kVersion.internalName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(window::kVersion.fileVersion));
    // Restart unloads the only window; the program ends through Quit or the
    // close box, never because no window happens to be shown.
    QApplication::setQuitOnLastWindowClosed(false);

    platform::PaceForTheEye pace;
    platform::Runtime runtime(pace);
    Form1 form(runtime);
    form.Show();
    return app.exec();
}
