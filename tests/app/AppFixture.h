// The main window under test: a fresh unit state, a working folder of the test's own, and dialogs
// that the test answers.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/Dialogs.h"
#include "app/Unit1.h"
#include "tests/TestSupport.h"

// Records every message and opened document; answers folder dialogs from a script.
class TScriptedDialogs : public TDialogs {
public:
    struct TMessage {
        QString Text;
        QString Caption;
        QMessageBox::Icon Icon;
    };

    std::vector<TMessage> Messages;
    std::deque<std::optional<QString>> FolderReplies;
    std::vector<QString> FolderTitles;
    std::vector<QString> OpenedDocuments;

    void MessageBox(const QString& AText, const QString& ACaption, QMessageBox::Icon AIcon) override;
    std::optional<QString> SelectDirectory(const QString& ATitle) override;
    void OpenDocument(const QString& AFileName) override;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the chapter structure file of the working folder.
    void WriteStructure(const std::string& ABytes);
    // Writes a JPEG exercise picture data/priklady/<AEntry>.jpg of the given size.
    void WriteExercise(const QString& AEntry, int AWidth, int AHeight);
    // Writes the header pictures data/A.bmp and data/B.bmp.
    void WriteHeaders(int AHeight);
    // Creates the window in the working folder (or in AFolder).
    void CreateForm();

    // The chooser entries and list entries as texts.
    static QStringList Entries(const QComboBox* ACombo);
    static QStringList Entries(const QListWidget* AList);
    // Sets the chapter chooser to the entry with AText and closes its drop-down as the user would.
    void ChooseChapter(const QString& AText);
    // Closes a chooser's drop-down list and lets its close-up handler run.
    static void CloseDropDown(QComboBox* ACombo);
    // Chooses chapter and exercise and presses "Přidat příklad".
    void Add(const QString& AChapterEntry, const QString& AExercise);
    // Clicks a list row with the mouse (selection and mirroring as the user sees them).
    void ClickRow(QListWidget* AList, int ARow);

    testsupport::TTempDir FDir;
    TScriptedDialogs FDialogs;
    std::unique_ptr<TForm1> FForm;

private:
    QString FOldCwd;
};

// A window that generates into its own output folder.
class GenerationAppTest : public AppTest {
protected:
    void SetUp() override;

    // The lists of both variants, entries as given (without checking the choosers).
    void SetLists(const QStringList& AEntriesA, const QStringList& AEntriesB);
    // Types the number, answers the folder dialog with the output folder and generates.
    void Generate(const QString& ANumber);
    // A file in the output folder.
    std::filesystem::path OutFile(const std::string& AName) const;
    // The names of the files in the output folder.
    std::set<std::string> OutFiles() const;
    // The window title and application name are back as before the generation.
    void ExpectTitlesRestored();

    QString Out;
    QString FOldDisplayName;
};
