#include <QApplication>
#include <QImageReader>
#include <QtGlobal>

#include "app/Units.h"
#include "fuzz/FuzzSupport.h"

namespace fuzzsupport {

void StartApplication()
{
    static QApplication* App = nullptr;
    if (App) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's warnings about odd input only slow the search down.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Pictures of a few bytes that claim a 100 MB bitmap only slow the search down.
    QImageReader::setAllocationLimit(16);
    static int Argc = 1;
    static char Name[] = "fuzzer";
    static char* Argv[] = {Name, nullptr};
    App = new QApplication(Argc, Argv); // lives as long as the process
    InitializeUnits();
}

} // namespace fuzzsupport
