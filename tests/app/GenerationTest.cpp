// Writing the two PDF files: page filling, numbering, positions, and the failures.
#include <unistd.h>

#include <QGuiApplication>
#include <QListWidget>
#include <QTest>

#include "report/PRJpegImage.h"
#include "report/PReport.h"

#include "AppFixture.h"

namespace {

// Fixture for the generation tests. On top of GenerationAppTest it adds readers that run pdfinfo
// and pdftotext on a written file. It also adds builders for the exact content-stream text that
// draws a picture or a number, so tests can search the raw PDF bytes for a position.
class GenerationTest : public GenerationAppTest {
protected:
    void TearDown() override
    {
        // Every file the generation wrote is a sound PDF.
        for (const auto& Entry : std::filesystem::directory_iterator(FDir / "out")) {
            // Only files starting with "%PDF" are checked by qpdf, so a placeholder such as the
            // "older file" bytes in the variant B failure test passes through unchecked.
            if (testsupport::ReadFileBytes(Entry.path()).starts_with("%PDF")) {
                EXPECT_TRUE(testsupport::QpdfCheck(Entry.path()));
            }
        }
        AppTest::TearDown();
    }

    static int PageCount(const std::filesystem::path& APdf)
    {
        const std::string Info = testsupport::RunCommand("pdfinfo '" + APdf.string() + "'");
        const size_t Pos = Info.find("Pages:");
        // The text after the six characters of "Pages:" starts with blanks, which std::stoi skips,
        // and stops at the line end, so "Pages:          2\n..." gives 2. Output without a
        // "Pages:" line, as for a missing file, gives -1.
        return Pos == std::string::npos ? -1 : std::stoi(Info.substr(Pos + 6));
    }
    // Every page's size as pdfinfo reports it ("1300 x 1680 pts").
    static std::vector<std::string> PageSizes(const std::filesystem::path& APdf)
    {
        // Given a page range, pdfinfo prints a "Page N size:" line for each page; -l 1000 covers
        // every file these tests write, and grep drops the other lines.
        const std::string Info =
            testsupport::RunCommand("pdfinfo -f 1 -l 1000 '" + APdf.string() + "' | grep '^Page.*size:'");
        std::vector<std::string> Sizes;
        size_t Pos = 0;
        // Each pass skips past "size:" and keeps the rest of that line with its leading blanks
        // trimmed, so "Page    2 size: 1300 x 1680 pts" adds "1300 x 1680 pts". A last line
        // without a newline is taken to the end, since End is then npos.
        while ((Pos = Info.find("size:", Pos)) != std::string::npos) {
            Pos += 5;
            const size_t End = Info.find('\n', Pos);
            std::string Size = Info.substr(Pos, End - Pos);
            Size.erase(0, Size.find_first_not_of(' '));
            Sizes.push_back(Size);
        }
        return Sizes;
    }
    static std::string PageText(const std::filesystem::path& APdf, int APage)
    {
        // -layout keeps the printed columns, the same first and last page limits the text to one
        // page, and "-" sends it to standard output for RunCommand to return.
        return testsupport::RunCommand("pdftotext -layout -f " + std::to_string(APage) + " -l " +
                                       std::to_string(APage) + " '" + APdf.string() + "' -");
    }
    static int Occurrences(const std::string& AText, const std::string& APart)
    {
        int Count = 0;
        // The search resumes one byte after each match, so overlapping matches count: "aaa" holds
        // "aa" twice.
        for (size_t Pos = AText.find(APart); Pos != std::string::npos; Pos = AText.find(APart, Pos + 1))
            ++Count;
        return Count;
    }
    // The drawing of a stretched picture resource at page position (104, ATop) of a 1680 high page.
    static std::string PictureAt(const std::string& AName, int AWidth, int AHeight, int ATop)
    {
        // PDF's y axis grows upward from the page bottom, so a picture with top ATop and height
        // AHeight has its lower edge at 1680 - ATop - AHeight. The cm matrix scales the unit image
        // square to AWidth by AHeight there. Example: the header at 64 + 56 with height 100 gives
        // "1096 0 0 100 104 1460 cm".
        return "q\n" + std::to_string(AWidth) + " 0 0 " + std::to_string(AHeight) + " 104 " +
               std::to_string(1680 - ATop - AHeight) + " cm\n/" + AName + " Do\nQ\n";
    }
    // The number k as its item prints it at panel position ATop (font size 30, baseline 25.5 lower).
    static std::string NumberAt(int AK, int ATop)
    {
        // ATop is relative to the layout panel, whose top lies 64 below the page top. NumberAt(1,
        // 216) gives 1680 - 64 - 216 - 25.5 = 1374.5, so the text is "104 1374.5 Td\n(1.) Tj"; %g
        // prints no trailing zeros.
        const double Y = 1680 - 64 - ATop - 25.5;
        char Buffer[64];
        std::snprintf(Buffer, sizeof Buffer, "104 %g Td\n(%d.) Tj", Y, AK);
        return Buffer;
    }
    void ExpectSuccess()
    {
        // A failing ASSERT_EQ only leaves this helper; the calling test goes on with its own
        // checks.
        ASSERT_EQ(FDialogs.Messages.size(), 1u);
        EXPECT_EQ(FDialogs.Messages[0].Text, QStringLiteral("PDF soubory byly úspěšně vygenerovány."));
        // The caption begins with a blank and is compared as it stands.
        EXPECT_EQ(FDialogs.Messages[0].Caption, QStringLiteral(" PDF generátor"));
        EXPECT_EQ(FDialogs.Messages[0].Icon, QMessageBox::NoIcon);
    }
};

} // namespace

TEST_F(GenerationTest, SampleDataGivesTwoTitledNumberedFiles)
{
    // Copies the source tree's data folder, so the test runs on the real chapter structure and
    // pictures rather than written ones.
    std::filesystem::copy(std::filesystem::path(VERDANTO_SOURCE_DIR) / "data", FDir / "data",
                          std::filesystem::copy_options::recursive);
    CreateForm();
    // The number in brackets in a chapter entry is the count of exercises the structure lists for
    // it, as the blank-name and long-name tests show.
    for (const char* Exercise : {"f1", "f2", "f3"})
        Add("Funkce (4)", Exercise);
    Add(QStringLiteral("Výrazy (3)"), "v2");
    Generate("12");

    ASSERT_EQ(FDialogs.FolderTitles.size(), 1u);
    EXPECT_EQ(FDialogs.FolderTitles[0], QStringLiteral("Zvolte cílový adresář pro PDF výstup"));
    ExpectSuccess();
    ExpectTitlesRestored();
    for (const char* Variant : {"A", "B"}) {
        SCOPED_TRACE(Variant);
        // Each variant gets its own file, named by the number followed by the variant letter.
        const std::filesystem::path Pdf = OutFile(std::string("12") + Variant + ".pdf");
        ASSERT_TRUE(std::filesystem::exists(Pdf));
        EXPECT_TRUE(testsupport::QpdfCheck(Pdf));
        // Header 100, pictures 200, 400, 300 and 180 high: 1 to 3 fit on the first page, 4 goes on.
        EXPECT_EQ(PageCount(Pdf), 2);
        EXPECT_EQ(PageSizes(Pdf), (std::vector<std::string>{"1300 x 1680 pts", "1300 x 1680 pts"}));
        const std::string First = PageText(Pdf, 1);
        EXPECT_NE(First.find("12. písemná práce"), std::string::npos) << First;
        EXPECT_NE(First.find("1."), std::string::npos);
        EXPECT_NE(First.find("3."), std::string::npos);
        EXPECT_NE(PageText(Pdf, 2).find("4."), std::string::npos);
        const std::string Bytes = testsupport::ReadFileBytes(Pdf);
        // With the header, each of the five pictures is drawn exactly once, and no fifth exercise
        // slot is used for four exercises.
        for (const char* Name : {"/PRImageHead", "/PRImage1", "/PRImage2", "/PRImage3", "/PRImage4"})
            EXPECT_EQ(Occurrences(Bytes, std::string(Name) + " Do"), 1) << Name;
        EXPECT_EQ(Occurrences(Bytes, "/PRImage5 "), 0);
    }
}

TEST_F(GenerationTest, AChapterNamedWithBlanksFindsItsPictures)
{
    WriteHeaders(100);
    // The structure line maps a chapter name with a blank and a diacritic to exercises l1 and l2;
    // the list entry and the picture path keep that name whole.
    WriteStructure("Lineární funkce=l1,l2\n");
    WriteExercise(QStringLiteral("Lineární funkce/l2A"), 400, 200);
    WriteExercise(QStringLiteral("Lineární funkce/l2B"), 400, 200);
    CreateForm();
    ChooseChapter(QStringLiteral("Lineární funkce (2)"));
    // Index 1 selects l2, so Button5 adds its A entry to ListBox1.
    FForm->ComboBox2->setCurrentIndex(1);
    QTest::mouseClick(FForm->Button5, Qt::LeftButton);
    EXPECT_EQ(Entries(FForm->ListBox1), QStringList{QStringLiteral("Lineární funkce/l2A")});
    Generate("8");
    ExpectSuccess();
    EXPECT_EQ(PageCount(OutFile("8A.pdf")), 1);
    EXPECT_EQ(PageCount(OutFile("8B.pdf")), 1);
}

TEST_F(GenerationTest, WorkedExamplePositions)
{
    WriteHeaders(100);
    WriteExercise("K/aA", 1096, 300);
    WriteExercise("K/bA", 1096, 400);
    WriteExercise("K/cA", 1096, 450);
    CreateForm();
    // Both variants get the same three exercises, in the same order.
    SetLists({"K/aA", "K/bA", "K/cA"}, {"K/aA", "K/bA", "K/cA"});
    Generate("7");
    ExpectSuccess();

    const std::filesystem::path Pdf = OutFile("7A.pdf");
    EXPECT_TRUE(testsupport::QpdfCheck(Pdf));
    EXPECT_EQ(PageCount(Pdf), 2);
    const std::string Bytes = testsupport::ReadFileBytes(Pdf);
    // First page: title at 0, header at 56, number 1 at 216 (page 280), picture 1 from 252, number 2 at
    // 582, picture 2 from 618; exercise 3 would end at 1534 and moves on.
    EXPECT_NE(Bytes.find(PictureAt("PRImageHead", 1096, 100, 64 + 56)), std::string::npos);
    // On failure, the streamed expected text shows which Td line was looked for.
    EXPECT_NE(Bytes.find(NumberAt(1, 216)), std::string::npos) << NumberAt(1, 216);
    EXPECT_NE(Bytes.find(PictureAt("PRImage1", 1096, 300, 64 + 252)), std::string::npos);
    EXPECT_NE(Bytes.find(NumberAt(2, 582)), std::string::npos);
    EXPECT_NE(Bytes.find(PictureAt("PRImage2", 1096, 400, 64 + 618)), std::string::npos);
    // Second page: number 3 at the panel's top, its picture 36 lower.
    EXPECT_NE(Bytes.find(NumberAt(3, 0)), std::string::npos);
    EXPECT_NE(Bytes.find(PictureAt("PRImage3", 1096, 450, 64 + 36)), std::string::npos);
    // Number 3 and the header each appear once in the file, so neither is repeated on the second
    // page.
    EXPECT_EQ(Occurrences(Bytes, "(3.) Tj"), 1);
    EXPECT_EQ(Occurrences(Bytes, "/PRImageHead Do"), 1);
    const std::string Second = PageText(Pdf, 2);
    EXPECT_EQ(Second.find("1."), std::string::npos);
    EXPECT_EQ(Second.find("písemná"), std::string::npos);

    // Afterwards every pair is reset; the title keeps the last text, the header its picture and size.
    for (int K = 1; K <= 30; ++K) {
        EXPECT_FALSE(FForm->PRTARR[K]->GetPrintable());
        EXPECT_TRUE(FForm->PRTARR[K]->Lines().isEmpty());
        EXPECT_FALSE(FForm->PRIARR[K]->GetPrintable());
        EXPECT_EQ(FForm->PRIARR[K]->Picture()->Graphic(), nullptr);
        EXPECT_EQ(FForm->PRIARR[K]->GetHeight(), 0);
    }
    // The title keeps the text built for this run from the number.
    EXPECT_EQ(FForm->PRTextTitle->Lines(), QStringList{QStringLiteral("7. písemná práce")});
    EXPECT_EQ(FForm->PRImageHead->GetHeight(), 100);
    EXPECT_FALSE(FForm->PRPage1->GetVisible());
}

// Nothing is added to either list, yet each file still gets one page with the title and the
// header, and no exercise picture is referenced.
TEST_F(GenerationTest, EmptyListsGiveOnePageWithTitleAndHeader)
{
    WriteHeaders(100);
    CreateForm();
    Generate("3");
    ExpectSuccess();
    for (const char* Name : {"3A.pdf", "3B.pdf"}) {
        SCOPED_TRACE(Name);
        EXPECT_TRUE(testsupport::QpdfCheck(OutFile(Name)));
        EXPECT_EQ(PageCount(OutFile(Name)), 1);
        EXPECT_NE(PageText(OutFile(Name), 1).find("3. písemná práce"), std::string::npos);
        const std::string Bytes = testsupport::ReadFileBytes(OutFile(Name));
        EXPECT_EQ(Occurrences(Bytes, "/PRImageHead Do"), 1);
        EXPECT_EQ(Occurrences(Bytes, "/PRImage1"), 0);
    }
}

TEST_F(GenerationTest, AFirstExerciseThatDoesNotFitUnderTheHeaderOpensThePageAfter)
{
    WriteHeaders(100);
    WriteExercise("K/aA", 1096, 1300); // 186 + 30 + 36 + 1300 = 1552: not below 1520
    WriteExercise("K/aB", 1096, 1200); // 1452: fits
    CreateForm();
    SetLists({"K/aA"}, {"K/aB"});
    Generate("5");
    ExpectSuccess();
    const std::string A = testsupport::ReadFileBytes(OutFile("5A.pdf"));
    // Variant A's only exercise moves to page 2, leaving page 1 with just the title and the
    // header; its number takes the panel top and its picture starts 36 lower.
    EXPECT_EQ(PageCount(OutFile("5A.pdf")), 2);
    EXPECT_NE(A.find(NumberAt(1, 0)), std::string::npos);
    EXPECT_NE(A.find(PictureAt("PRImage1", 1096, 1300, 64 + 36)), std::string::npos);
    EXPECT_EQ(PageCount(OutFile("5B.pdf")), 1);
}

TEST_F(GenerationTest, APictureTooTallForAnyPageGetsAPageOfItsOwn)
{
    WriteHeaders(100);
    // Even from the panel top, 36 + 1500 = 1536 exceeds the 1520 panel height, yet the test
    // expects the picture drawn on page 2 at 64 + 36. Exercise 2 then opens page 3, since its
    // number would follow below 1536.
    WriteExercise("K/aA", 1096, 1500);
    WriteExercise("K/bA", 1096, 300);
    WriteExercise("K/aB", 1096, 100);
    WriteExercise("K/bB", 1096, 100);
    CreateForm();
    SetLists({"K/aA", "K/bA"}, {"K/aB", "K/bB"});
    Generate("9");
    ExpectSuccess();
    const std::filesystem::path Pdf = OutFile("9A.pdf");
    EXPECT_TRUE(testsupport::QpdfCheck(Pdf));
    EXPECT_EQ(PageCount(Pdf), 3);
    EXPECT_NE(PageText(Pdf, 2).find("1."), std::string::npos);
    EXPECT_NE(PageText(Pdf, 3).find("2."), std::string::npos);
    const std::string Bytes = testsupport::ReadFileBytes(Pdf);
    EXPECT_NE(Bytes.find(PictureAt("PRImage1", 1096, 1500, 64 + 36)), std::string::npos);
    EXPECT_NE(Bytes.find(PictureAt("PRImage2", 1096, 300, 64 + 36)), std::string::npos);
    EXPECT_EQ(PageCount(OutFile("9B.pdf")), 1);
}

TEST_F(GenerationTest, RefusedNumbersAskForNoFolder)
{
    WriteHeaders(100);
    CreateForm();
    // Three refused numbers: an empty one, one with a slash, and one holding a NUL character,
    // which gets the same message as the slash.
    const struct {
        QString Number;
        QString Text;
        QString Caption;
    } Cases[] = {
        {"", QStringLiteral("Nebylo specifikováno číslo písemné práce."),
         QStringLiteral(" Chybějící číslo písemné práce")},
        {"../12", QStringLiteral("Číslo písemné práce nesmí obsahovat znak /."),
         QStringLiteral(" Chybné číslo písemné práce")},
        {QStringLiteral("1") + QChar(0), QStringLiteral("Číslo písemné práce nesmí obsahovat znak /."),
         QStringLiteral(" Chybné číslo písemné práce")},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Number.toStdString());
        FDialogs.Messages.clear();
        FForm->Edit1->setText(Case.Number);
        // Button1Click is called directly; each call must show one critical message and stop
        // before the folder dialog.
        FForm->Button1Click();
        ASSERT_EQ(FDialogs.Messages.size(), 1u);
        EXPECT_EQ(FDialogs.Messages[0].Text, Case.Text);
        EXPECT_EQ(FDialogs.Messages[0].Caption, Case.Caption);
        EXPECT_EQ(FDialogs.Messages[0].Icon, QMessageBox::Critical);
    }
    EXPECT_TRUE(FDialogs.FolderTitles.empty());
    EXPECT_TRUE(std::filesystem::is_empty(FDir / "out"));
    // Read from the out folder, "../12" would name FDir/12A.pdf, so this shows no file landed
    // outside the folder.
    EXPECT_FALSE(std::filesystem::exists(FDir / "12A.pdf"));
}

TEST_F(GenerationTest, CancelledFolderDialogDoesNothing)
{
    WriteHeaders(100);
    CreateForm();
    FForm->Edit1->setText("4");
    // A std::nullopt reply stands for a cancelled folder dialog.
    FDialogs.FolderReplies.push_back(std::nullopt);
    FForm->MenuItem3->trigger(); // the menu entry runs the same command
    EXPECT_EQ(FDialogs.FolderTitles.size(), 1u);
    EXPECT_TRUE(FDialogs.Messages.empty());
    EXPECT_TRUE(std::filesystem::is_empty(FDir / "out"));
    ExpectTitlesRestored();
}

TEST_F(GenerationTest, BlanksAreANumber)
{
    WriteHeaders(100);
    CreateForm();
    // The blanks are neither trimmed nor refused; they stay in both file names.
    Generate(" 2 ");
    ExpectSuccess();
    EXPECT_TRUE(testsupport::QpdfCheck(OutFile(" 2 A.pdf")));
    EXPECT_TRUE(std::filesystem::exists(OutFile(" 2 B.pdf")));
}

// A number as long as the folder's file names allow (with "A.pdf" after it) gives the two files and
// nothing beside them.
TEST_F(GenerationTest, TheLongestNumberTheFolderTakes)
{
    WriteHeaders(100);
    CreateForm();
    // pathconf gives the longest file name the out folder's file system takes, minus the five
    // characters of "A.pdf". With 255, the number is 250 sevens and each file name exactly 255
    // long.
    const auto NameMax = ::pathconf((FDir / "out").c_str(), _PC_NAME_MAX);
    const std::string Number(static_cast<size_t>(NameMax) - 5, '7');
    Generate(QString::fromStdString(Number));
    ExpectSuccess();
    // The set holds exactly the two names, so no other file stays in the folder.
    EXPECT_EQ(OutFiles(), (std::set<std::string>{Number + "A.pdf", Number + "B.pdf"}));
}

TEST_F(GenerationTest, AMissingPictureInVariantBKeepsFileAAndTheOlderB)
{
    WriteHeaders(100);
    WriteExercise("K/aA", 1096, 200);
    CreateForm();
    SetLists({"K/aA"}, {"K/aB"});
    // A file named 6B.pdf exists beforehand, and its bytes must survive B's failure.
    testsupport::WriteFileBytes(OutFile("6B.pdf"), "older file");
    Generate("6");

    ASSERT_EQ(FDialogs.Messages.size(), 1u);
    const auto& Message = FDialogs.Messages[0];
    EXPECT_EQ(Message.Caption, QStringLiteral(" Chyba při generování PDF"));
    EXPECT_EQ(Message.Icon, QMessageBox::Critical);
    // The message names the missing picture's path and the variant that failed.
    EXPECT_TRUE(Message.Text.contains("./data/priklady/K/aB.jpg")) << Message.Text.toStdString();
    EXPECT_TRUE(Message.Text.contains(QStringLiteral("varianty B"))) << Message.Text.toStdString();
    ExpectTitlesRestored();
    // After the failure, the report holds no open PDF document.
    EXPECT_EQ(FForm->PReport1->GetPdfDoc(), nullptr);
    EXPECT_TRUE(testsupport::QpdfCheck(OutFile("6A.pdf")));
    EXPECT_EQ(testsupport::ReadFileBytes(OutFile("6B.pdf")), "older file");
    // Nothing else was left in the folder.
    int Files = 0;
    for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(FDir / "out"))
        ++Files;
    // Only 6A.pdf and the older 6B.pdf remain, so no partial file is left.
    EXPECT_EQ(Files, 2);

    // The next generation works as usual.
    WriteExercise("K/aB", 1096, 200);
    FDialogs.Messages.clear();
    Generate("6");
    ExpectSuccess();
    EXPECT_TRUE(testsupport::QpdfCheck(OutFile("6B.pdf")));
}

TEST_F(GenerationTest, AMissingHeaderOrAnUnwritableFolderStopsBeforeVariantB)
{
    CreateForm();
    // No header pictures at all.
    Generate("8");
    ASSERT_EQ(FDialogs.Messages.size(), 1u);
    EXPECT_TRUE(FDialogs.Messages[0].Text.contains("./data/A.bmp"))
        << FDialogs.Messages[0].Text.toStdString();
    EXPECT_TRUE(FDialogs.Messages[0].Text.contains(QStringLiteral("variant A a B")));
    EXPECT_TRUE(std::filesystem::is_empty(FDir / "out"));
    ExpectTitlesRestored();

    // A folder below a regular file cannot be written, whoever runs the test.
    WriteHeaders(100);
    testsupport::WriteFileBytes(FDir / "plain", "x");
    // Out becomes a folder path below the regular file "plain", which cannot be created.
    Out = QString::fromStdString((FDir / "plain" / "sub").string());
    FDialogs.Messages.clear();
    Generate("8");
    ASSERT_EQ(FDialogs.Messages.size(), 1u);
    // The message names the A file, the first one to be written.
    EXPECT_TRUE(FDialogs.Messages[0].Text.contains(Out + "/8A.pdf"))
        << FDialogs.Messages[0].Text.toStdString();
    ExpectTitlesRestored();
}

TEST_F(GenerationTest, GeneratingTwiceReplacesTheFilesAndDiffersOnlyInDates)
{
    WriteHeaders(100);
    WriteExercise("K/aA", 1096, 200);
    WriteExercise("K/aB", 1096, 250);
    CreateForm();
    SetLists({"K/aA"}, {"K/aB"});
    Generate("1");
    const std::string FirstA = testsupport::ReadFileBytes(OutFile("1A.pdf"));
    const std::string FirstB = testsupport::ReadFileBytes(OutFile("1B.pdf"));
    Generate("1");
    // With the dates masked, the bytes match the first run's, so a rerun gives the same output; A
    // and B still differ, as their pictures do.
    EXPECT_EQ(testsupport::MaskPdfDates(testsupport::ReadFileBytes(OutFile("1A.pdf"))),
              testsupport::MaskPdfDates(FirstA));
    EXPECT_EQ(testsupport::MaskPdfDates(testsupport::ReadFileBytes(OutFile("1B.pdf"))),
              testsupport::MaskPdfDates(FirstB));
    EXPECT_NE(FirstA, FirstB);
}

TEST_F(GenerationTest, AnExchangedEntryPutsTheOtherVariantsPictureIntoTheFile)
{
    WriteHeaders(100);
    WriteExercise("K/aA", 1096, 200);
    WriteExercise("K/aB", 1096, 250);
    CreateForm();
    // The lists are swapped: A holds "K/aB", so file A draws the 250 high picture at 64 + 216 + 36
    // from the page top, which is number 1's place under the header plus 36.
    SetLists({"K/aB"}, {"K/aA"});
    Generate("2");
    ExpectSuccess();
    EXPECT_NE(
        testsupport::ReadFileBytes(OutFile("2A.pdf")).find(PictureAt("PRImage1", 1096, 250, 64 + 216 + 36)),
        std::string::npos);
}
