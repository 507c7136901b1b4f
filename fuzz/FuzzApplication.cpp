/*
 * Starts one offscreen Qt application per process, with Qt's messages silenced, then the units;
 * later calls return at once because App is already set.
 */
#include <QApplication>
#include <QtGlobal>

#include "app/Units.h"
#include "fuzz/FuzzQt.h"
#include "fuzz/FuzzSupport.h"

namespace fuzzsupport {

void StartApplication()
{
    static QApplication* App = nullptr;
    if (App) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QuietQt(16);
    // QApplication keeps references to its argument count and vector, so both are static to
    // outlive this call.
    static int Argc = 1;
    static char Name[] = "fuzzer";
    static char* Argv[] = {Name, nullptr};
    App = new QApplication(Argc, Argv); // lives as long as the process
    InitializeUnits();
}

} // namespace fuzzsupport
