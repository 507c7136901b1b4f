// The list actions: add, delete, clear, move, exchange and the mirrored selection.
#include <QListWidget>
#include <QTest>

#include "AppFixture.h"

namespace {

// The point of Panel10 between its two arrows (Arrow3 ends at 26, Arrow4 begins at 28).
const QPoint PanelGap(27, 12);

class ListTest : public AppTest {
protected:
    // The structure gives Funkce four exercises and Rovnice two, the counts that the chooser texts
    // "Funkce (4)" and "Rovnice (2)" carry. The form is created after the structure is written, so
    // it starts from it.
    void SetUp() override
    {
        AppTest::SetUp();
        WriteStructure("Funkce=f1,f2,f3,f4\nRovnice=r1,r2\n");
        CreateForm();
    }
    // Adds Funkce/f1 .. f<ACount> in order.
    void AddExercises(int ACount)
    {
        for (int I = 1; I <= ACount; ++I)
            Add("Funkce (4)", QStringLiteral("f%1").arg(I));
    }
    // Count returns the label's whole sentence, so tests compare it with the full Czech text
    // rather than with a number.
    QString Count() const { return FForm->Label1->text(); }
    // Sets the current rows directly, and -1 clears a list's selection. Selections set this way
    // are not mirrored into the other list, as the last test checks.
    void Select(int ARow1, int ARow2)
    {
        FForm->ListBox1->setCurrentRow(ARow1);
        FForm->ListBox2->setCurrentRow(ARow2);
    }
    static int Selected(const QListWidget* AList)
    {
        const auto Items = AList->selectedItems();
        return Items.isEmpty() ? -1 : AList->row(Items.first());
    }
};

} // namespace

TEST_F(ListTest, AddPutsTheAAndBEntriesAtTheSameRow)
{
    // Each add appends the exercise's A entry to list 1 and its B entry to list 2, so both lists
    // keep one row per exercise.
    Add("Funkce (4)", "f2");
    Add("Rovnice (2)", "r1");
    EXPECT_EQ(Entries(FForm->ListBox1), (QStringList{"Funkce/f2A", "Rovnice/r1A"}));
    EXPECT_EQ(Entries(FForm->ListBox2), (QStringList{"Funkce/f2B", "Rovnice/r1B"}));
    EXPECT_EQ(Count(), QStringLiteral("Počet příkladů v písemné práci: 2"));
    EXPECT_TRUE(FDialogs.Messages.empty());
}

TEST_F(ListTest, ChapterPartIsTheNameOfAnEntryOrTheTextBeforeTheFirstBlank)
{
    const struct {
        QString ChooserText;
        QString Chapter;
    } Cases[] = {
        // A chooser entry, NAME (count): the whole name, blanks included.
        {QStringLiteral("Lineární funkce (3)"), QStringLiteral("Lineární funkce")},
        {"Funkce (4)", "Funkce"},
        {"Nova  kapitola (12)", "Nova  kapitola"},
        {" (0)", ""},
        {"a (1) (2)", "a (1)"},
        {"Funkce (0123456789)", "Funkce"},
        // Any other text: up to its first blank, empty without one.
        {"Funkce", ""},
        {"Nova kapitola", "Nova"},
        {"Nova kapitola (x)", "Nova"},
        {"Nova kapitola ()", "Nova"},
        {"Nova kapitola (-3)", "Nova"},
        {"Nova kapitola (3) ", "Nova"},
        {"Nova kapitola (3", "Nova"},
        {"Nova kapitola(3)", "Nova"},
        {"Funkce(3)", ""},
        {QStringLiteral("Nova kapitola (\u0663)"), "Nova"}, // an Arabic-Indic three is no decimal digit
    };
    // Button7 clears both lists before each case, so every case checks a single entry built as
    // chapter, slash, exercise and letter.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.ChooserText.toStdString());
        QTest::mouseClick(FForm->Button7, Qt::LeftButton);
        Add(Case.ChooserText, "x");
        EXPECT_EQ(Entries(FForm->ListBox1), QStringList{Case.Chapter + "/xA"});
        EXPECT_EQ(Entries(FForm->ListBox2), QStringList{Case.Chapter + "/xB"});
    }
}

TEST_F(ListTest, AddingAnExercisePresentInEitherListIsRefused)
{
    Add("Funkce (4)", "f1");
    Add("Funkce (4)", "f2");
    // Before1 holds the two entries added here, and no refused add below changes that count.
    const QStringList Before1 = Entries(FForm->ListBox1);

    const struct {
        const char* Why;
        std::function<void()> Prepare;
        QString Exercise;
    } Cases[] = {
        {"same exercise again", [] {}, "f1"},
        {"differs only in letter case", [] {}, "F1"},
        {"its A entry was exchanged into list B",
         [&] {
             // Exchanging row 1 leaves f2B in list 1 and f2A in list 2. The refusal that follows
             // must therefore come from searching both lists, not only the list an entry would go
             // to.
             Select(1, 1);
             FForm->Arrow3Click();
         },
         "f2"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Why);
        Case.Prepare();
        const QStringList List1 = Entries(FForm->ListBox1);
        const QStringList List2 = Entries(FForm->ListBox2);
        // Messages are cleared for each case, so exactly one refusal message is expected from this
        // add alone.
        FDialogs.Messages.clear();
        Add("Funkce (4)", Case.Exercise);
        ASSERT_EQ(FDialogs.Messages.size(), 1u);
        EXPECT_EQ(FDialogs.Messages[0].Text, QStringLiteral("Tento příklad již je v písemné práci obsažen."));
        EXPECT_EQ(FDialogs.Messages[0].Caption, QStringLiteral(" Chyba při přidávání příkladu"));
        EXPECT_EQ(FDialogs.Messages[0].Icon, QMessageBox::Critical);
        EXPECT_EQ(Entries(FForm->ListBox1), List1);
        EXPECT_EQ(Entries(FForm->ListBox2), List2);
    }
    // Accented letters are not folded: only A to Z ignore their case.
    FDialogs.Messages.clear();
    Add("Funkce (4)", QStringLiteral("č"));
    Add("Funkce (4)", QStringLiteral("Č"));
    EXPECT_TRUE(FDialogs.Messages.empty());
    // Neither accented exercise is refused, so list 1 grows from the two entries in Before1 to
    // four.
    EXPECT_EQ(Before1.size() + 2, FForm->ListBox1->count());
}

TEST_F(ListTest, TheThirtyFirstAddDoesNothingSilently)
{
    // Thirty distinct exercises fill both lists to their limit.
    for (int I = 1; I <= 30; ++I)
        Add("Funkce (4)", QStringLiteral("x%1").arg(I));
    EXPECT_EQ(Count(), QStringLiteral("Počet příkladů v písemné práci: 30"));
    Add("Funkce (4)", "x31");
    Add("Funkce (4)", "x1"); // a duplicate too: the limit comes first, no message
    EXPECT_EQ(FForm->ListBox1->count(), 30);
    EXPECT_EQ(FForm->ListBox2->count(), 30);
    EXPECT_EQ(Count(), QStringLiteral("Počet příkladů v písemné práci: 30"));
    EXPECT_TRUE(FDialogs.Messages.empty());
}

TEST_F(ListTest, DeleteRemovesEachListsSelectedEntry)
{
    AddExercises(3);
    // The rows differ between the lists: row 0 of list A and row 2 of list B are removed. That
    // takes out f1A and f3B, and the count drops from 3 to 2.
    Select(0, 2);
    QTest::mouseClick(FForm->Button4, Qt::LeftButton);
    EXPECT_EQ(Entries(FForm->ListBox1), (QStringList{"Funkce/f2A", "Funkce/f3A"}));
    EXPECT_EQ(Entries(FForm->ListBox2), (QStringList{"Funkce/f1B", "Funkce/f2B"}));
    EXPECT_EQ(Count(), QStringLiteral("Počet příkladů v písemné práci: 2"));
}

TEST_F(ListTest, ActionsWithoutTheirSelectionDoNothing)
{
    AddExercises(3);
    const QStringList List1 = Entries(FForm->ListBox1);
    const QStringList List2 = Entries(FForm->ListBox2);
    const struct {
        const char* Why;
        int Row1, Row2;
        // Each action is called directly as a member function, not through the mouse, so only the
        // form's own checks decide whether anything happens.
        void (TForm1::*Action)();
    } Cases[] = {
        {"delete, list A without selection", -1, 1, &TForm1::Button4Click},
        {"delete, list B without selection", 1, -1, &TForm1::Button4Click},
        {"up on the first row", 0, 1, &TForm1::Arrow1Click},
        {"up on the first row of list B", 1, 0, &TForm1::Arrow1Click},
        {"up without selection", -1, -1, &TForm1::Arrow1Click},
        {"down on the last row", 2, 1, &TForm1::Arrow2Click},
        {"down on the last row of list B", 1, 2, &TForm1::Arrow2Click},
        {"down without selection", -1, 0, &TForm1::Arrow2Click},
        {"exchange without selection", 1, -1, &TForm1::Arrow3Click},
        {"exchange (panel) without selection", -1, 1, &TForm1::Panel10Click},
    };
    // A move needs both selected rows to be movable. For example, "up on the first row" does
    // nothing even though list B's row 1 could go up, and the same holds for down.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Why);
        Select(Case.Row1, Case.Row2);
        (FForm.get()->*Case.Action)();
        // No case changes the lists, so the one baseline taken before the loop serves for all of
        // them.
        EXPECT_EQ(Entries(FForm->ListBox1), List1);
        EXPECT_EQ(Entries(FForm->ListBox2), List2);
    }
    EXPECT_EQ(Count(), QStringLiteral("Počet příkladů v písemné práci: 3"));
}

TEST_F(ListTest, ClearEmptiesBothLists)
{
    AddExercises(3);
    QTest::mouseClick(FForm->Button7, Qt::LeftButton);
    EXPECT_EQ(FForm->ListBox1->count(), 0);
    EXPECT_EQ(FForm->ListBox2->count(), 0);
    EXPECT_EQ(Count(), QStringLiteral("Počet příkladů v písemné práci: 0"));
    EXPECT_TRUE(FDialogs.Messages.empty());
}

TEST_F(ListTest, MovesCarryTheSelectedEntriesAndTheirSelection)
{
    AddExercises(4);
    // Up moves list A's row 2 to row 1 and list B's row 3 to row 2, and each selection follows its
    // entry. Down then moves them back to rows 2 and 3.
    Select(2, 3);
    QTest::mouseClick(FForm->Arrow1, Qt::LeftButton);
    EXPECT_EQ(Entries(FForm->ListBox1),
              (QStringList{"Funkce/f1A", "Funkce/f3A", "Funkce/f2A", "Funkce/f4A"}));
    EXPECT_EQ(Entries(FForm->ListBox2),
              (QStringList{"Funkce/f1B", "Funkce/f2B", "Funkce/f4B", "Funkce/f3B"}));
    EXPECT_EQ(Selected(FForm->ListBox1), 1);
    EXPECT_EQ(Selected(FForm->ListBox2), 2);

    QTest::mouseClick(FForm->Arrow2, Qt::LeftButton);
    EXPECT_EQ(Entries(FForm->ListBox1),
              (QStringList{"Funkce/f1A", "Funkce/f2A", "Funkce/f3A", "Funkce/f4A"}));
    EXPECT_EQ(Entries(FForm->ListBox2),
              (QStringList{"Funkce/f1B", "Funkce/f2B", "Funkce/f3B", "Funkce/f4B"}));
    EXPECT_EQ(Selected(FForm->ListBox1), 2);
    EXPECT_EQ(Selected(FForm->ListBox2), 3);
    EXPECT_EQ(Count(), QStringLiteral("Počet příkladů v písemné práci: 4"));
}

TEST_F(ListTest, ExchangeTradesTheSelectedEntriesAndAgainRestoresThem)
{
    AddExercises(3);
    const QStringList List1 = Entries(FForm->ListBox1);
    const QStringList List2 = Entries(FForm->ListBox2);
    Select(2, 2);
    // Exchanging at row 2 in both lists swaps f3A and f3B and keeps both selections on row 2.
    // Arrow4 then swaps them again, which restores the lists.
    QTest::mouseClick(FForm->Arrow3, Qt::LeftButton);
    EXPECT_EQ(Entries(FForm->ListBox1), (QStringList{"Funkce/f1A", "Funkce/f2A", "Funkce/f3B"}));
    EXPECT_EQ(Entries(FForm->ListBox2), (QStringList{"Funkce/f1B", "Funkce/f2B", "Funkce/f3A"}));
    EXPECT_EQ(Selected(FForm->ListBox1), 2);
    EXPECT_EQ(Selected(FForm->ListBox2), 2);
    QTest::mouseClick(FForm->Arrow4, Qt::LeftButton);
    EXPECT_EQ(Entries(FForm->ListBox1), List1);
    EXPECT_EQ(Entries(FForm->ListBox2), List2);

    // A click on the panel between the two arrows exchanges too; rows may differ.
    Select(0, 1);
    // With rows 0 and 1 selected, f1A from list A trades places with f2B from list B. List A
    // becomes f2B, f2A, f3A and list B becomes f1B, f1A, f3B.
    QTest::mouseClick(FForm->Panel10, Qt::LeftButton, {}, PanelGap);
    EXPECT_EQ(Entries(FForm->ListBox1), (QStringList{"Funkce/f2B", "Funkce/f2A", "Funkce/f3A"}));
    EXPECT_EQ(Entries(FForm->ListBox2), (QStringList{"Funkce/f1B", "Funkce/f1A", "Funkce/f3B"}));
    EXPECT_EQ(Count(), QStringLiteral("Počet příkladů v písemné práci: 3"));
}

TEST_F(ListTest, OnlyALeftClickOnThePanelBetweenTheArrowsExchanges)
{
    AddExercises(3);
    QWidget* Panel = FForm->Panel10;
    const struct {
        const char* Why;
        std::function<void()> Mouse;
        bool Exchanges;
    } Cases[] = {
        {"left click", [&] { QTest::mouseClick(Panel, Qt::LeftButton, {}, PanelGap); }, true},
        {"right click", [&] { QTest::mouseClick(Panel, Qt::RightButton, {}, PanelGap); }, false},
        {"middle click", [&] { QTest::mouseClick(Panel, Qt::MiddleButton, {}, PanelGap); }, false},
        {"pressed elsewhere, released on the panel",
         [&] {
             // The press lands on another panel, so the release on Panel10 alone does not count as
             // a click.
             QTest::mousePress(FForm->Panel4, Qt::LeftButton, {}, QPoint(29, 200));
             QTest::mouseRelease(Panel, Qt::LeftButton, {}, PanelGap);
         },
         false},
        {"pressed on the panel, released below it",
         [&] {
             QTest::mousePress(Panel, Qt::LeftButton, {}, PanelGap);
             // The release at (27, 42) is below the point that was pressed, so no exchange
             // follows.
             QTest::mouseRelease(Panel, Qt::LeftButton, {}, PanelGap + QPoint(0, 30));
         },
         false},
        {"pressed on the panel, released over an arrow",
         [&] {
             QTest::mousePress(Panel, Qt::LeftButton, {}, PanelGap);
             // x = 10 lies within Arrow3's span, which ends at 26, so the release is over an arrow
             // rather than over the gap.
             QTest::mouseRelease(Panel, Qt::LeftButton, {}, QPoint(10, 12));
         },
         false},
        {"right button pressed, left released",
         [&] {
             // Press and release must both be the left button, so a right press followed by a left
             // release does not exchange.
             QTest::mousePress(Panel, Qt::RightButton, {}, PanelGap);
             QTest::mouseRelease(Panel, Qt::LeftButton, {}, PanelGap);
         },
         false},
    };
    // The baseline is read inside the loop because the left-click case really exchanges. Only for
    // exchanging cases is the expectation formed by swapping list A's row 0 with list B's row 1.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Why);
        Select(0, 1);
        QStringList List1 = Entries(FForm->ListBox1);
        QStringList List2 = Entries(FForm->ListBox2);
        if (Case.Exchanges) std::swap(List1[0], List2[1]);
        Case.Mouse();
        EXPECT_EQ(Entries(FForm->ListBox1), List1);
        EXPECT_EQ(Entries(FForm->ListBox2), List2);
    }
}

TEST_F(ListTest, ReleasingAKeyOrMouseButtonOverAListMirrorsItsSelection)
{
    AddExercises(4);
    // A mouse click on a row of either list selects the same row in the other list.
    ClickRow(FForm->ListBox1, 2);
    EXPECT_EQ(Selected(FForm->ListBox2), 2);
    ClickRow(FForm->ListBox2, 0);
    EXPECT_EQ(Selected(FForm->ListBox1), 0);

    FForm->ListBox1->setFocus();
    // Down in list A moves from row 0 to row 1. End in list B then jumps to row 3, the last of
    // four rows. Each change is mirrored into the other list.
    QTest::keyClick(FForm->ListBox1, Qt::Key_Down);
    EXPECT_EQ(Selected(FForm->ListBox1), 1);
    EXPECT_EQ(Selected(FForm->ListBox2), 1);
    QTest::keyClick(FForm->ListBox2, Qt::Key_End);
    EXPECT_EQ(Selected(FForm->ListBox1), 3);

    // Selections that an action sets are not mirrored: each action sets both lists itself.
    Select(3, 0);
    EXPECT_EQ(Selected(FForm->ListBox1), 3);
    EXPECT_EQ(Selected(FForm->ListBox2), 0);
}
