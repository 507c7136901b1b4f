// Bad input through the real window, offscreen, one case per kind: each gets a clear answer in Czech
// (or, where the input is merely unusual, none) and loses nothing that was there before.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <jpeglib.h>

#include "AppFixture.h"
#include "report/PReport.h"

namespace fs = std::filesystem;

namespace {

class BadInputTest : public GenerationAppTest {
protected:
    // The one message shown, which must be an error in Czech.
    const TScriptedDialogs::TMessage& OneCzechError()
    {
        EXPECT_EQ(FDialogs.Messages.size(), 1u);
        if (FDialogs.Messages.empty()) FDialogs.Messages.push_back({});
        const auto& Message = FDialogs.Messages[0];
        EXPECT_EQ(Message.Icon, QMessageBox::Critical);
        EXPECT_TRUE(Message.Caption.startsWith(' ')) << Message.Caption.toStdString();
        static const QString CzechLetters = QStringLiteral("áčďéěíňóřšťúůýž");
        const bool Czech = std::any_of(Message.Text.begin(), Message.Text.end(),
                                       [](QChar C) { return CzechLetters.contains(C.toLower()); });
        EXPECT_TRUE(Czech) << Message.Text.toStdString();
        return Message;
    }
    void ExpectEmptyChoosers()
    {
        EXPECT_EQ(FForm->ComboBox1->count(), 0);
        EXPECT_EQ(FForm->ComboBox2->count(), 0);
    }
    // A fresh start of the program on the structure file AFile, with no message shown before.
    void StartOn(const std::string& AFile)
    {
        FForm.reset();
        Unit1Finalize();
        Unit1Initialize();
        FDialogs.Messages.clear();
        WriteStructure(AFile);
        CreateForm();
    }
    // A working folder with headers, a chapter and the pictures of one exercise in both variants.
    void WriteCatalogue()
    {
        WriteHeaders(100);
        WriteStructure("K=a\n");
        WriteExercise("K/aA", 400, 200);
        WriteExercise("K/aB", 400, 200);
    }
};

// A UTF-8 structure file with AStray lines holding a byte that is not UTF-8: lines 2, 4, 6 and so on,
// between chapters that are read.
std::string StructureWithStrayLines(int AStray)
{
    std::string File;
    for (int I = 1; I <= AStray; ++I)
        File += "Čísla" + std::to_string(I) + "=č\nGe\x9Aometrie=g\n";
    return File;
}

} // namespace

TEST_F(BadInputTest, NoDataFolder)
{
    CreateForm();
    EXPECT_TRUE(FDialogs.Messages.empty());
    ExpectEmptyChoosers();
    Generate("1");
    const auto& Message = OneCzechError();
    EXPECT_TRUE(Message.Text.contains("A.bmp")) << Message.Text.toStdString();
    EXPECT_TRUE(OutFiles().empty());
    ExpectTitlesRestored();
}

TEST_F(BadInputTest, StructureFileThatCannotBeRead)
{
    // A folder opens as a file but cannot be read.
    fs::create_directories(FDir / "data/struktura.txt");
    CreateForm();
    const auto& Message = OneCzechError();
    EXPECT_TRUE(Message.Text.contains("struktura.txt")) << Message.Text.toStdString();
    ExpectEmptyChoosers();
    EXPECT_TRUE(FForm->isVisible());
}

TEST_F(BadInputTest, StructureFileInWindows1250)
{
    WriteStructure("V\xfdrazy=v1,v2\r\nGeometrie=g\xe8\r\n"); // "Výrazy", "gč" in Windows-1250
    CreateForm();
    EXPECT_TRUE(FDialogs.Messages.empty());
    EXPECT_EQ(Entries(FForm->ComboBox1), QStringList({"Geometrie (1)", QStringLiteral("Výrazy (2)")}));
    ChooseChapter("Geometrie (1)");
    EXPECT_EQ(Entries(FForm->ComboBox2), QStringList({QStringLiteral("gč")}));
}

TEST_F(BadInputTest, StructureFileInUtf8WithStrayBytes)
{
    const struct {
        const char* Why;
        std::string File;
        QString Message;
        QStringList Chapters;
    } Cases[] = {
        {"one line",
         "Výrazy=v1\nGe\x9Aometrie=g1\nČísla=č1\n",
         QStringLiteral("Řádek 2 souboru se strukturou kapitol ./data/struktura.txt obsahuje bajty, které "
                        "nejsou platné v kódování UTF-8, a byl vynechán. Ostatní kapitoly byly načteny."),
         {QStringLiteral("Čísla (1)"), QStringLiteral("Výrazy (1)")}},
        {"two lines, a byte-order mark and CR LF line ends",
         "\xEF\xBB\xBFVýrazy=v1\r\nČísla=č1\r\nX\xFF=1\r\n\r\nGe\xE8=g\r\n",
         QStringLiteral("Řádky 3, 5 souboru se strukturou kapitol ./data/struktura.txt obsahují bajty, které "
                        "nejsou platné v kódování UTF-8, a byly vynechány. Ostatní kapitoly byly načteny."),
         {" (0)", QStringLiteral("Čísla (1)"), QStringLiteral("Výrazy (1)")}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Why);
        StartOn(Case.File);
        EXPECT_EQ(OneCzechError().Text, Case.Message);
        EXPECT_EQ(FDialogs.Messages[0].Caption, QStringLiteral(" Chyba při čtení kapitol"));
        EXPECT_EQ(Entries(FForm->ComboBox1), Case.Chapters);
    }
}

TEST_F(BadInputTest, StructureFileWithManyStrayLinesNamesTheFirstTen)
{
    const QString One = QStringLiteral(
        " souboru se strukturou kapitol ./data/struktura.txt obsahuje bajty, které nejsou platné v kódování "
        "UTF-8, a byl vynechán. Ostatní kapitoly byly načteny.");
    const QString More = QStringLiteral(
        " souboru se strukturou kapitol ./data/struktura.txt obsahují bajty, které nejsou platné v kódování "
        "UTF-8, a byly vynechány. Ostatní kapitoly byly načteny.");
    const QString FirstTen = QStringLiteral("Řádky 2, 4, 6, 8, 10, 12, 14, 16, 18, 20");
    const struct {
        int Stray;
        QString Message;
    } Cases[] = {
        {1, QStringLiteral("Řádek 2") + One},
        {3, QStringLiteral("Řádky 2, 4, 6") + More},
        {10, FirstTen + More},
        {11, FirstTen + QStringLiteral(" a 1 další řádek") + More},
        {12, FirstTen + QStringLiteral(" a 2 další řádky") + More},
        {14, FirstTen + QStringLiteral(" a 4 další řádky") + More},
        {15, FirstTen + QStringLiteral(" a 5 dalších řádků") + More},
        // Czech takes the form of five for 21 and 22 too: the last digit does not choose it.
        {31, FirstTen + QStringLiteral(" a 21 dalších řádků") + More},
        {32, FirstTen + QStringLiteral(" a 22 dalších řádků") + More},
        {1000, FirstTen + QStringLiteral(" a 990 dalších řádků") + More},
        {10000, FirstTen + QStringLiteral(" a 9\u00A0990 dalších řádků") + More},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Stray);
        StartOn(StructureWithStrayLines(Case.Stray));
        EXPECT_EQ(OneCzechError().Text.toStdString(), Case.Message.toStdString());
        EXPECT_EQ(FForm->ComboBox1->count(), Case.Stray);
    }
}

TEST_F(BadInputTest, StartUpMessageOnManyStrayLinesFitsTheScreen)
{
    WriteStructure(StructureWithStrayLines(10000));
    // The real dialogs: the box is measured once its modal loop runs, then closed with its OK button.
    std::vector<QRect> Boxes;
    QTimer::singleShot(0, [&Boxes] {
        auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (Box == nullptr) return;
        Boxes.push_back(Box->frameGeometry());
        Box->button(QMessageBox::Ok)->click();
    });
    FForm = std::make_unique<TForm1>();
    ASSERT_EQ(Boxes.size(), 1u);
    // A 1366 x 768 laptop screen.
    EXPECT_LE(Boxes[0].height(), 768);
    EXPECT_LE(Boxes[0].width(), 1366);
}

// How an exercise picture can be bad.
enum class TBadPicture { Missing, Empty, Truncated, WrongKind, Arithmetic, Fifo, Folder };

class BadExercisePicture : public BadInputTest, public ::testing::WithParamInterface<TBadPicture> {};

TEST_P(BadExercisePicture, NamesTheFileAndKeepsWhatWasWritten)
{
    WriteCatalogue();
    const fs::path Bad = FDir / "data/priklady/K/aB.jpg";
    const std::string Jpeg = testsupport::ReadFileBytes(Bad);
    switch (GetParam()) {
    case TBadPicture::Missing:
        fs::remove(Bad);
        break;
    case TBadPicture::Empty:
        testsupport::WriteFileBytes(Bad, "");
        break;
    case TBadPicture::Truncated:
        testsupport::WriteFileBytes(Bad, Jpeg.substr(0, Jpeg.size() / 3));
        break;
    case TBadPicture::WrongKind:
        testsupport::WriteFileBytes(Bad, "BM this is no picture of any kind");
        break;
    case TBadPicture::Arithmetic: // libjpeg decodes it, but a PDF cannot carry it
        testsupport::WriteFileBytes(Bad, testsupport::JpegBytes(
                                             40, 30, 3, false,
                                             [](int, int, uint8_t* P) { P[0] = P[1] = P[2] = 90; },
                                             [](jpeg_compress_struct& I) { I.arith_code = TRUE; }));
        break;
    case TBadPicture::Fifo: // opening it for reading would wait for a writer forever
        fs::remove(Bad);
        ASSERT_EQ(::mkfifo(Bad.c_str(), 0600), 0);
        break;
    case TBadPicture::Folder:
        fs::remove(Bad);
        fs::create_directory(Bad);
        break;
    }
    testsupport::WriteFileBytes(OutFile("5A.pdf"), "older A");
    testsupport::WriteFileBytes(OutFile("5B.pdf"), "older B");
    CreateForm();
    SetLists({"K/aA"}, {"K/aB"});
    Generate("5");
    const auto& Message = OneCzechError();
    EXPECT_TRUE(Message.Text.contains("K/aB.jpg")) << Message.Text.toStdString();
    EXPECT_TRUE(Message.Text.contains(Out + "/5B.pdf")) << Message.Text.toStdString();
    if (GetParam() == TBadPicture::Arithmetic) {
        EXPECT_TRUE(Message.Text.contains("unsupported JPEG with arithmetic coding"))
            << Message.Text.toStdString();
    }
    ExpectTitlesRestored();
    // Variant A was finished and replaced its older file; the older B stays; nothing else was left.
    EXPECT_TRUE(testsupport::QpdfCheck(OutFile("5A.pdf")));
    EXPECT_EQ(testsupport::ReadFileBytes(OutFile("5B.pdf")), "older B");
    EXPECT_EQ(OutFiles(), (std::set<std::string>{"5A.pdf", "5B.pdf"}));
}

std::string PictureKindName(const ::testing::TestParamInfo<TBadPicture>& AInfo)
{
    static const char* const Names[] = {"Missing",    "Empty", "Truncated", "WrongKind",
                                        "Arithmetic", "Fifo",  "Folder"};
    return Names[static_cast<int>(AInfo.param)];
}

INSTANTIATE_TEST_SUITE_P(Kinds, BadExercisePicture,
                         ::testing::Values(TBadPicture::Missing, TBadPicture::Empty, TBadPicture::Truncated,
                                           TBadPicture::WrongKind, TBadPicture::Arithmetic, TBadPicture::Fifo,
                                           TBadPicture::Folder),
                         PictureKindName);

TEST_F(BadInputTest, PictureTallerThanAnyPage)
{
    WriteHeaders(100);
    WriteExercise("K/aA", 300, 100);
    WriteExercise("K/bA", 300, 2000);
    WriteExercise("K/cA", 300, 100);
    WriteExercise("K/aB", 300, 100);
    CreateForm();
    SetLists({"K/aA", "K/bA", "K/cA"}, {"K/aB"});
    Generate("7");
    ASSERT_EQ(FDialogs.Messages.size(), 1u);
    EXPECT_EQ(FDialogs.Messages[0].Text, QStringLiteral("PDF soubory byly úspěšně vygenerovány."));
    ExpectTitlesRestored();
    // Every exercise printed, the tall one on a page of its own.
    const std::string Bytes = testsupport::ReadFileBytes(OutFile("7A.pdf"));
    for (const char* Name : {"/PRImage1 Do", "/PRImage2 Do", "/PRImage3 Do"})
        EXPECT_NE(Bytes.find(Name), std::string::npos) << Name;
    const std::string Info = testsupport::RunCommand("pdfinfo '" + OutFile("7A.pdf").string() + "'");
    const size_t Pages = Info.find("Pages:");
    ASSERT_NE(Pages, std::string::npos) << Info;
    EXPECT_EQ(std::stoi(Info.substr(Pages + 6)), 3) << Info;
    EXPECT_TRUE(testsupport::QpdfCheck(OutFile("7A.pdf")));
}

TEST_F(BadInputTest, OutputFolderThatCannotBeWritten)
{
    WriteCatalogue();
    CreateForm();
    SetLists({"K/aA"}, {"K/aB"});
    // Below a regular file nothing can be created, even by root.
    testsupport::WriteFileBytes(FDir / "plain", "x");
    Out = QString::fromStdString((FDir / "plain" / "sub").string());
    Generate("3");
    const auto& Message = OneCzechError();
    EXPECT_TRUE(Message.Text.contains(Out + "/3A.pdf")) << Message.Text.toStdString();
    ExpectTitlesRestored();
    EXPECT_EQ(testsupport::ReadFileBytes(FDir / "plain"), "x");
}

TEST_F(BadInputTest, FullDisk)
{
    WriteCatalogue();
    CreateForm();
    SetLists({"K/aA"}, {"K/aB"});
    testsupport::WriteFileBytes(OutFile("4A.pdf"), "older A");
    // A disk that takes no more than 4 KiB per file; it fills while the header bitmap is written.
    {
        const testsupport::TFileSizeLimit Full(4096);
        Generate("4");
    }
    const auto& Message = OneCzechError();
    EXPECT_TRUE(Message.Text.contains("Cannot write file \"" + Out + "/4A.pdf\". File too large"))
        << Message.Text.toStdString();
    ExpectTitlesRestored();
    EXPECT_EQ(testsupport::ReadFileBytes(OutFile("4A.pdf")), "older A");
    EXPECT_EQ(OutFiles(), (std::set<std::string>{"4A.pdf"}));
}

// As an ordinary user whose output folder takes no new file, the earlier PDF of the number is written
// over in place; a full disk then leaves it incomplete, and the message says so of that file, naming it.
TEST_F(BadInputTest, FullDiskWhileWritingOverInPlaceSaysWhichFileIsIncomplete)
{
    WriteCatalogue();
    CreateForm();
    // Variant A without exercises makes the shorter file, so that a limit between the two sizes fails B.
    SetLists({}, {"K/aB"});
    Generate("5");
    ASSERT_EQ(FDialogs.Messages.size(), 1u);
    FDialogs.Messages.clear();
    const auto SizeA = fs::file_size(OutFile("5A.pdf")), SizeB = fs::file_size(OutFile("5B.pdf"));
    ASSERT_GT(SizeB, SizeA + 1000);
    const QString FileA = Out + "/4A.pdf", FileB = Out + "/4B.pdf";
    const QString Overwritten = QStringLiteral(
        "Starší soubor %1 byl přepisován na místě, protože do jeho složky nelze přidat nový soubor, a "
        "zůstal neúplný");
    const struct {
        const char* What;
        QStringList ListA;
        uint64_t Limit;
        QString Failed, Outcome;
    } Cases[] = {
        {"variant A",
         {"K/aA"},
         4096,
         FileA,
         QStringLiteral("PDF soubory variant A a B (%1, %2) nebyly vytvořeny. ").arg(FileA, FileB) +
             Overwritten.arg(FileA) +
             QStringLiteral("; případný starší soubor %1 zůstal beze změny.").arg(FileB)},
        {"variant B",
         {},
         SizeA + 500,
         FileB,
         QStringLiteral("PDF soubor varianty B (%1) nebyl vytvořen. ").arg(FileB) + Overwritten.arg(FileB) +
             QStringLiteral(". Soubor varianty A (%1) byl vytvořen.").arg(FileA)},
    };
    fs::permissions(FDir.Path(), fs::perms::all);
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        SetLists(Case.ListA, {"K/aB"});
        fs::permissions(OutFile(""), fs::perms::all);
        for (const char* Name : {"4A.pdf", "4B.pdf"}) {
            testsupport::WriteFileBytes(OutFile(Name), std::string("older ") + Name);
            fs::permissions(OutFile(Name), fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                               ~fs::perms::others_exec);
        }
        fs::permissions(OutFile(""), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
        testsupport::AsOrdinaryUser([&] {
            {
                const testsupport::TFileSizeLimit Full(Case.Limit);
                Generate("4");
            }
            const auto& Message = OneCzechError();
            EXPECT_TRUE(Message.Text.startsWith("Chyba u souboru " + Case.Failed + ":\nCannot write file \"" +
                                                Case.Failed + "\". File too large"))
                << Message.Text.toStdString();
            EXPECT_TRUE(Message.Text.endsWith("\n\n" + Case.Outcome)) << Message.Text.toStdString();
        });
        EXPECT_EQ(fs::file_size(Case.Failed.toStdString()), Case.Limit);
        fs::permissions(OutFile(""), fs::perms::all);
    }
    EXPECT_EQ(testsupport::ReadFileBytes(OutFile("4B.pdf")).size(), SizeA + 500);
    EXPECT_TRUE(testsupport::QpdfCheck(OutFile("4A.pdf")));
}

// Written in place for another reason than a folder that takes no new file, or through a link, a file
// that a full disk leaves incomplete is named as the file written (the link's target) with the true
// reason: a sticky folder keeps the user from replacing its owner's file; a link leads into a read-only
// folder while the output folder itself takes new files; a new file could not be given another user's
// file's owner and group.
TEST_F(BadInputTest, FullDiskWhileWritingInPlaceNamesTheFileWrittenAndWhy)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    WriteCatalogue();
    CreateForm();
    SetLists({"K/aA"}, {"K/aB"});
    fs::permissions(FDir.Path(), fs::perms::all);
    const fs::path Ro = FDir / "ro";
    const struct {
        const char* What;
        std::function<void()> Make;
        QString Written, Why;
    } Cases[] = {
        {"another user's sticky folder",
         [&] {
             testsupport::WriteFileBytes(OutFile("6A.pdf"), "older A");
             for (const fs::path& P : {OutFile(""), OutFile("6A.pdf")})
                 ASSERT_EQ(::chown(P.c_str(), testsupport::kOtherUser, testsupport::kOtherUser), 0);
             ::chmod(OutFile("6A.pdf").c_str(), 0666);
             ::chmod(OutFile("").c_str(), 01777);
         },
         Out + "/6A.pdf",
         QStringLiteral("bit sticky jeho složky nedovoluje nahradit soubor jiného uživatele")},
        {"a link into a read-only folder",
         [&] {
             ::chmod(OutFile("").c_str(), 0777);
             fs::create_directory(Ro);
             testsupport::WriteFileBytes(Ro / "real.pdf", "older A");
             ::chmod((Ro / "real.pdf").c_str(), 0666);
             ::chmod(Ro.c_str(), 0555);
             fs::create_symlink("../ro/real.pdf", OutFile("6A.pdf"));
         },
         QString::fromStdString((fs::canonical(FDir.Path()) / "ro" / "real.pdf").string()),
         QStringLiteral("do jeho složky nelze přidat nový soubor")},
        {"another user's file in a folder open to all",
         [&] {
             ::chmod(OutFile("").c_str(), 0777);
             testsupport::WriteFileBytes(OutFile("6A.pdf"), "older A");
             ASSERT_EQ(::chown(OutFile("6A.pdf").c_str(), testsupport::kOtherUser, testsupport::kOtherUser),
                       0);
             ::chmod(OutFile("6A.pdf").c_str(), 0666);
         },
         Out + "/6A.pdf",
         QStringLiteral(
             "nový soubor by nemohl dostat přesně jeho vlastníka, skupinu a seznam řízení přístupu")},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        Case.Make();
        testsupport::AsOrdinaryUser([&] {
            {
                const testsupport::TFileSizeLimit Full(4096);
                Generate("6");
            }
            const QString Outcome =
                QStringLiteral("PDF soubory variant A a B (%1, %2) nebyly vytvořeny. Starší soubor %3 byl "
                               "přepisován na místě, protože %4, a zůstal neúplný; případný starší soubor %2 "
                               "zůstal beze změny.")
                    .arg(Out + "/6A.pdf", Out + "/6B.pdf", Case.Written, Case.Why);
            const QString Text = OneCzechError().Text;
            EXPECT_TRUE(Text.endsWith("\n\n" + Outcome)) << Text.toStdString();
        });
        EXPECT_EQ(fs::file_size(Case.Written.toStdString()), 4096u);
        fs::remove(OutFile("6A.pdf"));
    }
    ::chmod(Ro.c_str(), 0755);
}

TEST_F(BadInputTest, NumberWithSlash)
{
    WriteCatalogue();
    CreateForm();
    FForm->Edit1->setText("1/2");
    QTest::mouseClick(FForm->Button1, Qt::LeftButton);
    OneCzechError();
    EXPECT_TRUE(FDialogs.FolderTitles.empty());
    EXPECT_TRUE(OutFiles().empty());
}
