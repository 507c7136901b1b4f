/*
 * Test fixtures that drive the main window as a user would, with every dialog answered by a
 * script. TScriptedDialogs records each message, folder prompt title and opened document, and
 * answers folder prompts in order from the FolderReplies queue. AppTest gives each test its own
 * working folder and a fresh unit state. Tests write the data files before CreateForm, because the
 * window reads them while it is built. GenerationAppTest adds an out folder, and Generate queues
 * that folder as the next folder reply before pressing Button1.
 */
#include "AppFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QTest>

void TScriptedDialogs::MessageBox(const QString& AText, const QString& ACaption, QMessageBox::Icon AIcon)
{
    Messages.push_back({AText, ACaption, AIcon});
}

std::optional<QString> TScriptedDialogs::SelectDirectory(const QString& ATitle)
{
    // The title is recorded before the queue is checked, so an unexpected prompt still appears in
    // FolderTitles.
    FolderTitles.push_back(ATitle);
    // With no scripted reply the test fails and the prompt gets std::nullopt.
    if (FolderReplies.empty()) {
        ADD_FAILURE() << "unexpected folder dialog";
        return std::nullopt;
    }
    // Swapped out rather than copied: GCC 12 takes the copy of an optional QString for a read of an
    // uninitialised one.
    std::optional<QString> Reply;
    Reply.swap(FolderReplies.front());
    // Each prompt consumes exactly one queued reply, front first.
    FolderReplies.pop_front();
    return Reply;
}

void TScriptedDialogs::OpenDocument(const QString& AFileName)
{
    OpenedDocuments.push_back(AFileName);
}

void AppTest::SetUp()
{
    // Saved so that TearDown can switch back, because each test changes the process-wide working
    // directory.
    FOldCwd = QDir::currentPath();
    // The window reads relative paths such as ./data/struktura.txt, so these resolve inside the
    // test's temporary folder.
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(FDir.Path().string())));
    // Every window starts as the program does: empty chapter table and scratch.
    Unit1Finalize();
    Unit1Initialize();
}

void AppTest::TearDown()
{
    // The window is destroyed before the working directory is switched back.
    FForm.reset();
    QDir::setCurrent(FOldCwd);
}

void AppTest::WriteStructure(const std::string& ABytes)
{
    // The data folder may not exist yet in a fresh temporary folder.
    std::filesystem::create_directories(FDir / "data");
    testsupport::WriteFileBytes(FDir / "data/struktura.txt", ABytes);
}

void AppTest::WriteExercise(const QString& AEntry, int AWidth, int AHeight)
{
    // AEntry may contain a subfolder: "K/aA" becomes data/priklady/K/aA.jpg, and that parent
    // folder is created next.
    const std::filesystem::path Path = FDir.Path() / "data/priklady" / (AEntry + ".jpg").toStdString();
    std::filesystem::create_directories(Path.parent_path());
    QImage Picture(AWidth, AHeight, QImage::Format_RGB32);
    Picture.fill(Qt::white);
    // A failed ASSERT in a void helper returns only from the helper, and the calling test goes on.
    ASSERT_TRUE(Picture.save(QString::fromStdString(Path.string()), "JPG"));
}

void AppTest::WriteHeaders(int AHeight)
{
    std::filesystem::create_directories(FDir / "data");
    for (const char* Letter : {"A", "B"}) {
        // Both header pictures get the same size; only the height varies between tests.
        QImage Picture(1096, AHeight, QImage::Format_RGB888);
        Picture.fill(Qt::lightGray);
        ASSERT_TRUE(Picture.save(
            QString::fromStdString((FDir / (std::string("data/") + Letter + ".bmp")).string()), "BMP"));
    }
}

void AppTest::CreateForm()
{
    // Passing FDialogs sends the window's messages and folder prompts to the script instead of
    // real dialogs.
    FForm = std::make_unique<TForm1>(&FDialogs);
    // Shown (offscreen), so that clicks land where a user's would.
    FForm->show();
}

QStringList AppTest::Entries(const QComboBox* ACombo)
{
    QStringList Texts;
    for (int I = 0; I < ACombo->count(); ++I)
        Texts.append(ACombo->itemText(I));
    return Texts;
}

QStringList AppTest::Entries(const QListWidget* AList)
{
    QStringList Texts;
    for (int I = 0; I < AList->count(); ++I)
        Texts.append(AList->item(I)->text());
    return Texts;
}

void AppTest::ChooseChapter(const QString& AText)
{
    // The match must be exact on the whole entry text, count included, for example "Geometrie
    // (2)".
    const int Index = FForm->ComboBox1->findText(AText, Qt::MatchExactly);
    ASSERT_GE(Index, 0) << AText.toStdString();
    // The change is made between opening and closing the popup, so the window receives the choice
    // through its drop-down closing, as it would from a user.
    FForm->ComboBox1->showPopup();
    FForm->ComboBox1->setCurrentIndex(Index);
    CloseDropDown(FForm->ComboBox1);
}

void AppTest::CloseDropDown(QComboBox* ACombo)
{
    ACombo->hidePopup();
    // Handlers queued by the close run here, before the test checks the window.
    QCoreApplication::processEvents();
}

void AppTest::Add(const QString& AChapterEntry, const QString& AExercise)
{
    // Both texts are typed in directly, with no drop-down closing, before the add button is
    // pressed.
    FForm->ComboBox1->setEditText(AChapterEntry);
    FForm->ComboBox2->setEditText(AExercise);
    QTest::mouseClick(FForm->Button5, Qt::LeftButton);
}

void AppTest::ClickRow(QListWidget* AList, int ARow)
{
    // The click goes to the viewport, where rows are drawn, at the centre of the row's rectangle
    // in viewport coordinates.
    const QRect Rect = AList->visualItemRect(AList->item(ARow));
    QTest::mouseClick(AList->viewport(), Qt::LeftButton, {}, Rect.center());
}

void GenerationAppTest::SetUp()
{
    AppTest::SetUp();
    std::filesystem::create_directories(FDir / "out");
    Out = QString::fromStdString((FDir / "out").string());
    // Kept for ExpectTitlesRestored, which checks that generation puts the name back.
    FOldDisplayName = QGuiApplication::applicationDisplayName();
}

void GenerationAppTest::SetLists(const QStringList& AEntriesA, const QStringList& AEntriesB)
{
    // Both lists are replaced outright, with no check against the choosers, unlike Add.
    FForm->ListBox1->clear();
    FForm->ListBox1->addItems(AEntriesA);
    FForm->ListBox2->clear();
    FForm->ListBox2->addItems(AEntriesB);
}

void GenerationAppTest::Generate(const QString& ANumber)
{
    FForm->Edit1->setText(ANumber);
    // The reply is queued before the click, so a test may first point Out at a folder that cannot
    // be written.
    FDialogs.FolderReplies.push_back(Out);
    QTest::mouseClick(FForm->Button1, Qt::LeftButton);
}

std::filesystem::path GenerationAppTest::OutFile(const std::string& AName) const
{
    return FDir.Path() / "out" / AName;
}

std::set<std::string> GenerationAppTest::OutFiles() const
{
    std::set<std::string> Names;
    // Only the top level of the out folder is listed, by file name.
    for (const auto& Entry : std::filesystem::directory_iterator(FDir / "out"))
        Names.insert(Entry.path().filename().string());
    return Names;
}

void GenerationAppTest::ExpectTitlesRestored()
{
    EXPECT_EQ(FForm->windowTitle(), QStringLiteral("Generátor testů Verdanto"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), FOldDisplayName);
}
