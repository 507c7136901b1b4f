// Qt's own texts (the folder chooser, the buttons of message boxes) in Czech, as the window's own texts are.
#pragma once

#include <QLibraryInfo>
#include <QString>

class QCoreApplication;

// Installs Qt's Czech translation from AFolder into AApp, whatever the system's language; false, leaving
// Qt's English, where the translation cannot be loaded (the program goes on without it).
bool InstallQtCzech(QCoreApplication& AApp,
                    const QString& AFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath));
