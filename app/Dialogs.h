// The modal dialogs and the shell call of the main window, behind one seam that tests can answer.
#pragma once

#include <optional>

#include <QMessageBox>
#include <QString>

class QWidget;

class TDialogs {
public:
    virtual ~TDialogs() = default;

    // A modal message box with ACaption as its title, AText, the icon AIcon and one OK button.
    virtual void MessageBox(const QString& AText, const QString& ACaption, QMessageBox::Icon AIcon) = 0;
    // The folder dialog titled ATitle; the chosen folder, or nothing when the user cancels.
    virtual std::optional<QString> SelectDirectory(const QString& ATitle) = 0;
    // Hands the file AFileName (relative to the working folder) to the system's default handler.
    virtual void OpenDocument(const QString& AFileName) = 0;
};

// The real dialogs, parented to AOwner.
class TQtDialogs : public TDialogs {
public:
    explicit TQtDialogs(QWidget* AOwner) : FOwner(AOwner) {}

    void MessageBox(const QString& AText, const QString& ACaption, QMessageBox::Icon AIcon) override;
    std::optional<QString> SelectDirectory(const QString& ATitle) override;
    void OpenDocument(const QString& AFileName) override;

private:
    QWidget* FOwner;
};
