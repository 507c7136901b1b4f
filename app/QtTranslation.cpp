#include "app/QtTranslation.h"

#include <QCoreApplication>
#include <QTranslator>

bool InstallQtCzech(QCoreApplication& AApp, const QString& AFolder)
{
    // Owned by the application, so it serves until the program ends.
    auto* Translator = new QTranslator(&AApp);
    if (!Translator->load(QStringLiteral("qtbase_cs"), AFolder) ||
        !QCoreApplication::installTranslator(Translator)) {
        delete Translator;
        return false;
    }
    return true;
}
