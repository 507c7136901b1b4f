// The program: starts the units, opens the main window and runs the message loop.
#include <exception>
#include <iostream>
#include <memory>

#include <QApplication>
#include <QMessageBox>

#include "app/QtTranslation.h"
#include "app/Unit1.h"
#include "app/Units.h"

namespace {

// Reports an exception that leaves an event handler and goes on with the next event.
class TApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* AReceiver, QEvent* AEvent) override
    {
        try {
            return QApplication::notify(AReceiver, AEvent);
        } catch (const std::exception& E) {
            QMessageBox::critical(activeWindow(), applicationDisplayName(), QString::fromUtf8(E.what()));
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    InitializeUnits();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Generátor testů Verdanto"));
    int Result = 1;
    {
        TApplication App(argc, argv);
        (void)InstallQtCzech(App); // without it Qt's own texts stay English
        try {
            const auto Window = std::make_unique<TForm1>();
            Window->show();
            Result = QApplication::exec();
        } catch (const std::exception& E) {
            // The window could not be created: the program ends.
            std::cerr << "verdanto: " << E.what() << '\n';
        }
    }
    FinalizeUnits();
    return Result;
}
