#include "forms/runtime.h"
#include "version_record.h"
#include "window/form1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromUtf8(program::kVersion.internalName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(program::kVersion.fileVersion));
    // Restart unloads the only window; the program ends through Quit or the
    // close box, never because no window happens to be shown.
    QApplication::setQuitOnLastWindowClosed(false);

    forms::PaceForTheEye pace;
    forms::Runtime runtime(pace);
    Form1 form(runtime);
    form.Show();
    return app.exec();
}
