/*
 * Implements TDialogs with real Qt dialogs: each call opens a modal box or folder chooser parented
 * to FOwner, or hands a file to the desktop.
 */
#include "app/Dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

void TQtDialogs::MessageBox(const QString& AText, const QString& ACaption, QMessageBox::Icon AIcon)
{
    QMessageBox Box(AIcon, ACaption, AText, QMessageBox::Ok, FOwner);
    Box.exec();
}

std::optional<QString> TQtDialogs::SelectDirectory(const QString& ATitle)
{
    const QString Folder = QFileDialog::getExistingDirectory(FOwner, ATitle);
    // The folder dialog returns an empty path on cancel, which becomes nullopt.
    if (Folder.isEmpty()) return std::nullopt;
    return Folder;
}

void TQtDialogs::OpenDocument(const QString& AFileName)
{
    // The result is not examined: a missing document is the handler's to report.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(AFileName).absoluteFilePath()));
}
