// Reading the chapter structure file into the chapter table and the choosers.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "AppFixture.h"
#include "platform/CodePage.h"

namespace {

// One structure line and what it must give: the row's chapter, its exercises and its chooser
// entry.
struct TRowCase {
    const char* Line;
    QString Chapter;
    QStringList Exercises;
    QString ChooserEntry;
};

} // namespace

TEST_F(AppTest, StructureLinesGiveTheirRowsAndChooserEntries)
{
    // The cases cover several rules. Empty items between commas are dropped ("Funkce=f1,f2,,f3,"
    // gives 3 exercises). A line without '=' has an empty chapter and is a single exercise. Only
    // the first '=' splits ("a=b=c"). Spaces around items are kept.
    const TRowCase Cases[] = {
        {"Funkce=f1,f2,,f3,", "Funkce", {"f1", "f2", "f3"}, "Funkce (3)"},
        {"Algebra", "", {"Algebra"}, " (1)"},
        {"", "", {}, " (0)"},
        {"a=b=c", "a", {"b=c"}, "a (1)"},
        {"g= x , y", "g", {" x ", " y"}, "g (2)"},
        {"x=,,a,,b,,", "x", {"a", "b"}, "x (2)"},
    };
    std::string File;
    for (const TRowCase& Case : Cases)
        File += std::string(Case.Line) + "\n";
    WriteStructure(File);
    CreateForm();

    // The row count and the table size must both equal the line count, and even the empty line
    // counts as a row.
    ASSERT_EQ(SARRLAST, static_cast<int32_t>(std::size(Cases)));
    ASSERT_EQ(SARR.size(), std::size(Cases));
    QStringList Chooser = Entries(FForm->ComboBox1);
    for (size_t I = 0; I < std::size(Cases); ++I) {
        SCOPED_TRACE(Cases[I].Line);
        EXPECT_EQ(SARR[I].kap, Cases[I].Chapter);
        EXPECT_EQ(SARR[I].exarr, Cases[I].Exercises);
        EXPECT_EQ(SARR[I].exnr, Cases[I].Exercises.size());
        // The chooser is sorted, so its entries are matched as a multiset. Each removal consumes
        // one entry, and anything left over would be an extra entry.
        EXPECT_TRUE(Chooser.removeOne(Cases[I].ChooserEntry));
    }
    EXPECT_TRUE(Chooser.isEmpty());
    EXPECT_TRUE(FDialogs.Messages.empty());
}

// CR LF, a lone CR and LF each end a line. A last line without an ending is still read. One final
// ending adds no row, but "\n\n" adds an empty one. An empty file gives no rows.
TEST_F(AppTest, LineEndsOfEveryKindSplitLines)
{
    const struct {
        std::string File;
        QStringList Chapters;
    } Cases[] = {
        {"A=1\r\nB=2\rC=3\nD=4", {"A", "B", "C", "D"}},
        {"A=1\n", {"A"}},
        {"A=1\n\n", {"A", ""}},
        {"\r\n", {""}},
        {"", {}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.File);
        // SARR and SARRLAST belong to the unit, not the window, so each case resets them before
        // building a new window.
        Unit1Finalize();
        Unit1Initialize();
        WriteStructure(Case.File);
        CreateForm();
        QStringList Chapters;
        for (const Tsobj& Row : SARR)
            Chapters.append(Row.kap);
        EXPECT_EQ(Chapters, Case.Chapters);
        EXPECT_EQ(SARRLAST, Case.Chapters.size());
    }
}

TEST_F(AppTest, StructureFileEncodings)
{
    const struct {
        const char* Name;
        std::string File;
    } Cases[] = {
        {"UTF-8", "Výrazy=v1,v2\n"},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFVýrazy=v1,v2\n"},
        {"Windows-1250", Utf8ToWin1250("Výrazy=v1,v2\n")},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Unit1Finalize();
        Unit1Initialize();
        WriteStructure(Case.File);
        CreateForm();
        // All three encodings must give the same chooser entry and the same exercises.
        EXPECT_EQ(Entries(FForm->ComboBox1), QStringList{QStringLiteral("Výrazy (2)")});
        EXPECT_EQ(Entries(FForm->ComboBox2), (QStringList{"v1", "v2"}));
    }
    // Bytes that Windows-1250 leaves undefined stand for the replacement character.
    EXPECT_EQ(DecodeStructureLines("a\x98"
                                   "b")
                  .Lines,
              QStringList{QStringLiteral("a\uFFFDb")});
}

// DecodeStructureLines is tested without a window. It reads UTF-8 while valid sequences outnumber
// invalid bytes, and Windows-1250 otherwise, including on a tie. In UTF-8, lines with invalid
// bytes are left out, and LeftOut lists their 1-based line numbers.
TEST(StructureDecoding, Utf8WhenValidSequencesOutnumberInvalidBytes)
{
    const struct {
        const char* Why;
        std::string Bytes;
        QStringList Lines;
        std::vector<int> LeftOut;
    } Cases[] = {
        {"pure ASCII", "a=b\nc", {"a=b", "c"}, {}},
        {"valid UTF-8", "Čísla=č1\n", {QStringLiteral("Čísla=č1")}, {}},
        {"one stray byte among four sequences",
         "Výrazy=v1\nGe\x9Aometrie=g1\nČísla=č1\n",
         {QStringLiteral("Výrazy=v1"), QStringLiteral("Čísla=č1")},
         {2}},
        {"lines counted across CR LF, CR and LF, a byte-order mark skipped",
         "\xEF\xBB\xBF"
         "a\r\nb\xFF\rččč\n\xC5=x\n",
         {"a", QStringLiteral("ččč")},
         {2, 4}},
        {"each byte of a broken sequence counts", "\xE2\x82=x\nčř=ž\n", {QStringLiteral("čř=ž")}, {1}},
        {"as many invalid bytes as sequences: Windows-1250",
         "\xE2\x82=x\nč=ž\n",
         {QStringLiteral("â‚=x"), QStringLiteral("ÄŤ=Ĺľ")},
         {}},
        {"Windows-1250 Czech",
         Utf8ToWin1250("Výrazy=v1\nžák=č\n"),
         {QStringLiteral("Výrazy=v1"), QStringLiteral("žák=č")},
         {}},
        {"Windows-1250 with a pair that reads as UTF-8",
         Utf8ToWin1250("ŘŠení=x\n"),
         {QStringLiteral("ŘŠení=x")},
         {}},
        {"a second byte-order mark is kept",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "a",
         {QStringLiteral("\uFEFFa")},
         {}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Why);
        // Each decoded result is compared on both its kept lines and its left-out line numbers.
        const TStructureLines Decoded = DecodeStructureLines(Case.Bytes);
        EXPECT_EQ(Decoded.Lines, Case.Lines);
        EXPECT_EQ(Decoded.LeftOut, Case.LeftOut);
    }
}

TEST_F(AppTest, SampleDataStartsSortedWithTheFirstChaptersExercises)
{
    // The sample data folder is copied, so the test works on its own copy.
    std::filesystem::copy(std::filesystem::path(VERDANTO_SOURCE_DIR) / "data", FDir / "data",
                          std::filesystem::copy_options::recursive);
    CreateForm();

    // The file lists the chapters out of order; the chooser sorts them.
    EXPECT_EQ(Entries(FForm->ComboBox1), (QStringList{"Funkce (4)", "Geometrie (3)", "Posloupnosti (2)",
                                                      "Rovnice (4)", QStringLiteral("Výrazy (3)")}));
    // At start the first sorted chapter is selected and its exercises are already loaded.
    EXPECT_EQ(FForm->ComboBox1->currentText(), "Funkce (4)");
    EXPECT_EQ(Entries(FForm->ComboBox2), (QStringList{"f1", "f2", "f3", "f4"}));
    EXPECT_EQ(FForm->ComboBox2->currentText(), "f1");
    EXPECT_EQ(FForm->Label1->text(), QStringLiteral("Počet příkladů v písemné práci: 0"));

    ChooseChapter(QStringLiteral("Výrazy (3)"));
    EXPECT_EQ(Entries(FForm->ComboBox2), (QStringList{"v1", "v2", "v3"}));
    EXPECT_EQ(FForm->ComboBox2->currentText(), "v1");

    // Closing the drop-down again, with no change, starts the exercise choice afresh.
    FForm->ComboBox2->setCurrentIndex(2);
    ChooseChapter(QStringLiteral("Výrazy (3)"));
    EXPECT_EQ(FForm->ComboBox2->currentText(), "v1");
    EXPECT_TRUE(FDialogs.Messages.empty());
}

TEST_F(AppTest, ChoosersAreFilledInCzechOrderAtOnce)
{
    // Czech order: č after c, ch after h, ř after r; letter case ignored, equal entries in file order.
    WriteStructure("Hudba=h1\nchemie=c1\nČísla=č1\nCvičení=c2\ndělení=d1\nABC=a1\nRovnice=r1\nřady=ř1\n"
                   "abc=a2\nÁbel=a3\nZlomky=z3,Z2,ž1,z1\n");
    CreateForm();
    EXPECT_EQ(Entries(FForm->ComboBox1),
              (QStringList{"ABC (1)", "abc (1)", QStringLiteral("Ábel (1)"), QStringLiteral("Cvičení (1)"),
                           QStringLiteral("Čísla (1)"), QStringLiteral("dělení (1)"), "Hudba (1)",
                           "chemie (1)", "Rovnice (1)", QStringLiteral("řady (1)"), "Zlomky (4)"}));
    // Each entry stands for its own row.
    for (int I = 0; I < FForm->ComboBox1->count(); ++I)
        EXPECT_EQ(ChooserEntry(SARR.at(FForm->ComboBox1->itemData(I).toUInt())),
                  FForm->ComboBox1->itemText(I));

    // The entries go in at once, not one by one into their sorted places: a big catalogue opens fast.
    QSignalSpy Exercises(FForm->ComboBox2->model(), &QAbstractItemModel::rowsInserted);
    ChooseChapter("Zlomky (4)");
    EXPECT_EQ(Entries(FForm->ComboBox2), (QStringList{"z1", "Z2", "z3", QStringLiteral("ž1")}));
    // One rowsInserted signal means the four exercises went in as a single batch; inserting them
    // one at a time would signal four times.
    EXPECT_EQ(Exercises.count(), 1);
    QSignalSpy Chapters(FForm->ComboBox1->model(), &QAbstractItemModel::rowsInserted);
    // The chooser and the table are both emptied, so FormCreate must read the structure file again
    // to get back all 11 chapters.
    FForm->ComboBox1->clear();
    SARR.clear();
    SARRLAST = 0;
    FForm->FormCreate();
    EXPECT_EQ(FForm->ComboBox1->count(), 11);
    // The refill must also come in one batch.
    EXPECT_EQ(Chapters.count(), 1);
}

TEST_F(AppTest, ExercisesAreSortedAndAChapterWithoutThemLeavesTheChooserEmpty)
{
    // "Prazdna=" gives a chapter with zero exercises.
    WriteStructure("Zlomky=z3,z1,z2\nPrazdna=\n");
    CreateForm();
    ChooseChapter("Zlomky (3)");
    EXPECT_EQ(Entries(FForm->ComboBox2), (QStringList{"z1", "z2", "z3"}));
    ChooseChapter("Prazdna (0)");
    EXPECT_EQ(FForm->ComboBox2->count(), 0);
    // An index of -1 and empty text mean nothing is selected in the exercise chooser.
    EXPECT_EQ(FForm->ComboBox2->currentIndex(), -1);
    EXPECT_EQ(FForm->ComboBox2->currentText(), "");
}

TEST_F(AppTest, ClosingTheDropDownOnTextThatMatchesNoChapterClearsTheExercises)
{
    WriteStructure("Zlomky=z1,z2\n");
    CreateForm();
    FForm->ComboBox1->showPopup();
    // The typed text matches no entry, so closing must clear the exercises without showing any
    // message.
    FForm->ComboBox1->setEditText("Nic takového");
    CloseDropDown(FForm->ComboBox1);
    EXPECT_EQ(FForm->ComboBox2->count(), 0);
    EXPECT_EQ(FForm->ComboBox2->currentText(), "");
    EXPECT_TRUE(FDialogs.Messages.empty());
}

TEST_F(AppTest, StartsWithoutADataFolder)
{
    CreateForm();
    // A missing structure file is silent and leaves the table empty, unlike an unreadable one.
    EXPECT_EQ(SARRLAST, 0);
    EXPECT_EQ(FForm->ComboBox1->count(), 0);
    EXPECT_EQ(FForm->ComboBox2->count(), 0);
    EXPECT_TRUE(FDialogs.Messages.empty());
    // Closing the empty chapter drop-down is harmless.
    FForm->ComboBox1->showPopup();
    CloseDropDown(FForm->ComboBox1);
    // Adding then makes entries with an empty chapter part.
    QTest::mouseClick(FForm->Button5, Qt::LeftButton);
    // One press fills both lists, ListBox1 with the A variant and ListBox2 with the B variant.
    EXPECT_EQ(Entries(FForm->ListBox1), QStringList{"/A"});
    EXPECT_EQ(Entries(FForm->ListBox2), QStringList{"/B"});
}

TEST_F(AppTest, AStructureFileThatCannotBeReadIsReportedAndTheWindowStillOpens)
{
    // A folder opens like a file but refuses to be read.
    std::filesystem::create_directories(FDir / "data/struktura.txt");
    CreateForm();
    // An unreadable structure file gives exactly one critical message. Its caption starts with a
    // space, and its text names the relative path.
    ASSERT_EQ(FDialogs.Messages.size(), 1u);
    EXPECT_EQ(FDialogs.Messages[0].Caption, QStringLiteral(" Chyba při čtení kapitol"));
    EXPECT_EQ(FDialogs.Messages[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(FDialogs.Messages[0].Text.contains("./data/struktura.txt"));
    EXPECT_EQ(SARRLAST, 0);
    EXPECT_EQ(FForm->ComboBox1->count(), 0);
    // The window is still built, and the global Form1 points at it.
    EXPECT_EQ(Form1, FForm.get());
}

TEST_F(AppTest, TypingDropsTheListDownAndCompletesFromTheEntries)
{
    WriteStructure("Rovnice=r1\nGeometrie=g1,g2\nFunkce=f1\n");
    CreateForm();
    QComboBox* Chooser = FForm->ComboBox1;
    QAbstractItemView* List = Chooser->view();
    // The window must be active and the chooser focused for the key clicks to reach it.
    QApplication::setActiveWindow(FForm.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    Chooser->setFocus();
    // All text is selected so the typed G replaces it.
    Chooser->lineEdit()->selectAll();
    QTest::keyClick(Chooser, Qt::Key_G);
    EXPECT_TRUE(List->isVisible());
    EXPECT_EQ(Chooser->currentText(), "Geometrie (2)");
    // With the list open, typing goes on in the text.
    QTest::keyClick(List, Qt::Key_E);
    EXPECT_EQ(Chooser->currentText(), "Geometrie (2)");
    // Completion selects the part not yet typed, so further typing overwrites only that part.
    EXPECT_EQ(Chooser->lineEdit()->selectedText(), "ometrie (2)");
    // The highlighted row in the list follows the completed entry.
    EXPECT_EQ(List->currentIndex().row(), Chooser->findText("Geometrie (2)"));
    // Enter takes the entry and closes the list: the exercises follow.
    QTest::keyClick(List, Qt::Key_Return);
    // Lets the close-up handler run and fill the exercise chooser before the checks.
    QCoreApplication::processEvents();
    EXPECT_FALSE(List->isVisible());
    EXPECT_EQ(Chooser->currentIndex(), Chooser->findText("Geometrie (2)"));
    EXPECT_EQ(Entries(FForm->ComboBox2), (QStringList{"g1", "g2"}));
}
