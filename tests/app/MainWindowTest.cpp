// The main window as the user meets it, its hidden page template, the help and the exit command.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "AppFixture.h"
#include "report/PRJpegImage.h"
#include "report/PReport.h"

namespace {

// Returns the widget's rectangle in its parent's coordinates, so the Places table below gives
// positions inside each widget's parent.
QRect Geometry(const QWidget* AWidget)
{
    return AWidget->geometry();
}

} // namespace

TEST_F(AppTest, WindowHasItsFixedSizeCaptionsAndPlaces)
{
    CreateForm();
    TForm1& F = *FForm;
    EXPECT_EQ(F.windowTitle(), QStringLiteral("Generátor testů Verdanto"));
    // Size, minimum and maximum are all 732 x 597, so the window cannot be resized, and it shows
    // no maximize button.
    EXPECT_EQ(F.size(), QSize(732, 597));
    EXPECT_EQ(F.minimumSize(), QSize(732, 597));
    EXPECT_EQ(F.maximumSize(), QSize(732, 597));
    EXPECT_FALSE(F.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(F.windowFlags() & Qt::WindowMinimizeButtonHint);
    // Centred on the screen, up to the width of the window frame.
    const QPoint Offset =
        F.frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE(std::abs(Offset.x()), 4);
    EXPECT_LE(std::abs(Offset.y()), 4);

    const struct {
        QWidget* Widget;
        QRect Place;
    } Places[] = {
        {F.Panel5, {2, 2, 423, 84}},     {F.GroupBox3, {1, 1, 261, 46}}, {F.GroupBox4, {268, 1, 149, 46}},
        {F.Button5, {268, 55, 149, 25}}, {F.Panel7, {425, 2, 135, 84}},  {F.GroupBox5, {0, 1, 135, 46}},
        {F.Button1, {0, 55, 135, 25}},   {F.Panel8, {560, 2, 170, 84}},  {F.Image1, {16, 3, 154, 77}},
    };
    for (const auto& Place : Places)
        EXPECT_EQ(Geometry(Place.Widget), Place.Place) << Place.Widget->objectName().toStdString();
    // The count label sits at (6, 66) and is as large as its text.
    EXPECT_EQ(F.Label1->pos(), QPoint(6, 66));
    // Label1 is as large as its size hint, so its size follows its text, here "Počet příkladů v
    // písemné práci: 0".
    EXPECT_EQ(F.Label1->size(), F.Label1->sizeHint());

    // The upper strip, then the lists' frame filling the rest under the menu.
    EXPECT_EQ(F.Panel1->geometry(), QRect(0, 0, 732, 88));
    EXPECT_EQ(F.Panel2->y(), 88);
    EXPECT_EQ(F.Panel2->y() + F.Panel2->height(), F.centralWidget()->height());
    EXPECT_EQ(F.centralWidget()->height() + F.menuBar()->height(), 597);
    EXPECT_EQ(F.GroupBox1->geometry(), QRect(0, 0, 336, F.Panel2->height()));
    EXPECT_EQ(F.Panel4->geometry(), QRect(336, 0, 58, F.Panel2->height()));
    EXPECT_EQ(F.GroupBox2->geometry(), QRect(394, 0, 338, F.Panel2->height()));

    // The action column, stacked from the top.
    const struct {
        QWidget* Widget;
        int Height;
    } Column[] = {{F.Panel3, 18}, {F.Arrow1, 38},  {F.Panel10, 24}, {F.Arrow2, 38},
                  {F.Panel6, 50}, {F.Button4, 25}, {F.Panel9, 271}, {F.Button7, 25}};
    // Each widget starts where the one above ends: Panel3 at 0, Arrow1 at 18, Panel10 at 56,
    // Arrow2 at 80, Panel6 at 118, Button4 at 168, Panel9 at 193 and Button7 at 464, ending at
    // 489.
    int Top = 0;
    for (const auto& Item : Column) {
        EXPECT_EQ(Item.Widget->geometry(), QRect(0, Top, 58, Item.Height))
            << Item.Widget->objectName().toStdString();
        Top += Item.Height;
    }
    // Arrow3 and Arrow4 are 24 high like Panel10 and sit side by side with a 2 pixel gap.
    EXPECT_EQ(F.Arrow3->geometry(), QRect(0, 0, 26, 24));
    EXPECT_EQ(F.Arrow4->geometry(), QRect(28, 0, 30, 24));
    const struct {
        QToolButton* Arrow;
        Qt::ArrowType Type;
    } Arrows[] = {{F.Arrow1, Qt::UpArrow},
                  {F.Arrow2, Qt::DownArrow},
                  {F.Arrow3, Qt::LeftArrow},
                  {F.Arrow4, Qt::RightArrow}};
    for (const auto& Arrow : Arrows) {
        EXPECT_EQ(Arrow.Arrow->arrowType(), Arrow.Type);
        // NoFocus keeps the arrow buttons out of the tab chain walked in the next test.
        EXPECT_EQ(Arrow.Arrow->focusPolicy(), Qt::NoFocus);
    }

    EXPECT_EQ(F.GroupBox3->title(), "Kapitola");
    EXPECT_EQ(F.GroupBox4->title(), QStringLiteral("Příklad"));
    EXPECT_EQ(F.GroupBox5->title(), QStringLiteral("Číslo písemné práce"));
    EXPECT_EQ(F.GroupBox1->title(), "Varianta A");
    EXPECT_EQ(F.GroupBox2->title(), "Varianta B");
    EXPECT_EQ(F.Button5->text(), QStringLiteral("Přidat příklad"));
    EXPECT_EQ(F.Button1->text(), "Vygenerovat PDF");
    EXPECT_EQ(F.Button4->text(), "Smazat");
    EXPECT_EQ(F.Button7->text(), QStringLiteral("Vyčistit"));
    EXPECT_EQ(F.Label1->text(), QStringLiteral("Počet příkladů v písemné práci: 0"));
    EXPECT_TRUE(F.ComboBox1->isEditable());
    EXPECT_TRUE(F.ComboBox2->isEditable());
    EXPECT_EQ(F.ListBox1->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(F.ListBox1->isSortingEnabled());

    // The logo, a 138 x 77 picture, keeps its proportions in its box.
    EXPECT_EQ(F.Image1->pixmap().size(), QSize(138, 77));

    EXPECT_EQ(F.MenuItem1->title(), "Program");
    // The Program menu lists the generate entry first, then the exit entry.
    EXPECT_EQ(F.MenuItem1->actions(), (QList<QAction*>{F.MenuItem3, F.MenuItem2}));
    EXPECT_EQ(F.MenuItem3->text(), "Vygenerovat PDF");
    EXPECT_EQ(F.MenuItem2->text(), "Konec");
    EXPECT_EQ(F.MenuItem4->title(), QStringLiteral("Nápověda"));
    EXPECT_EQ(F.MenuItem4->actions(), QList<QAction*>{F.MenuItem5});
    EXPECT_EQ(F.MenuItem5->text(), QStringLiteral("Návod"));
}

TEST_F(AppTest, TabWalksTheControlsInTheirKeyboardOrder)
{
    CreateForm();
    // The window must be active before focus and Tab presses reach its widgets.
    QApplication::setActiveWindow(FForm.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    EXPECT_EQ(QApplication::focusWidget(), FForm->ComboBox1);
    const QWidget* Expected[] = {FForm->ComboBox2, FForm->Button5,  FForm->Edit1,
                                 FForm->Button1,   FForm->Button4,  FForm->Button7,
                                 FForm->ListBox1,  FForm->ListBox2, FForm->ComboBox1};
    // Each Tab press moves focus to the next entry, and after ListBox2 the chain wraps back to
    // ComboBox1.
    for (const QWidget* Next : Expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Next)
            << Next->objectName().toStdString() << " expected, got "
            << QApplication::focusWidget()->objectName().toStdString();
    }
}

TEST_F(AppTest, PageTemplateHoldsItsItemsInPrintOrder)
{
    CreateForm();
    TForm1& F = *FForm;
    ASSERT_NE(F.PReport1, nullptr);
    EXPECT_EQ(F.PReport1->GetFileName(), QStringLiteral("default.pdf"));
    EXPECT_DOUBLE_EQ(F.PReport1->GetCreationDate(), 39216.86259674768);

    EXPECT_FALSE(F.PRPage1->GetVisible());
    // The page is 1300 by 1680 with margins of 32. The layout panel at 104, 64 with size 1096 x
    // 1520 gives the offsets and the height limit that GenerationTest's PictureAt, NumberAt and
    // page-filling checks rely on.
    EXPECT_EQ(F.PRPage1->BoundsRect(), Bounds(0, 0, 1300, 1680));
    EXPECT_EQ(F.PRPage1->GetMarginTop(), 32);
    EXPECT_EQ(F.PRPage1->GetMarginLeft(), 32);
    EXPECT_EQ(F.PRPage1->GetMarginRight(), 32);
    EXPECT_EQ(F.PRPage1->GetMarginBottom(), 32);
    ASSERT_EQ(F.PRPage1->ControlCount(), 1);
    EXPECT_EQ(F.PRPage1->Controls(0), F.PRLayoutPanel1);
    EXPECT_EQ(F.PRLayoutPanel1->BoundsRect(), Bounds(104, 64, 1096, 1520));
    EXPECT_EQ(F.PRLayoutPanel1->GetAlign(), alNone);

    // Title, number 1, header, numbers 2 to 30, pictures 1 to 30.
    std::vector<TControl*> Order{F.PRTextTitle, F.PRTARR[1], F.PRImageHead};
    for (int K = 2; K <= 30; ++K)
        Order.push_back(F.PRTARR[K]);
    for (int K = 1; K <= 30; ++K)
        Order.push_back(F.PRIARR[K]);
    // The 62 controls are the title, 30 numbers, the header and 30 pictures, with number 1 placed
    // before the header.
    ASSERT_EQ(F.PRLayoutPanel1->ControlCount(), 62);
    for (int I = 0; I < 62; ++I)
        EXPECT_EQ(F.PRLayoutPanel1->Controls(I), Order[static_cast<size_t>(I)]) << I;

    EXPECT_EQ(F.PRTextTitle->BoundsRect(), Bounds(0, 0, 1096, 56));
    EXPECT_EQ(F.PRTextTitle->Lines(), QStringList{QStringLiteral("Písemná práce")});
    EXPECT_TRUE(F.PRTextTitle->GetPrintable());
    EXPECT_EQ(F.PRTextTitle->GetFontSize(), 48);
    EXPECT_EQ(F.PRImageHead->BoundsRect(), Bounds(0, 56, 1096, 16));
    EXPECT_TRUE(F.PRImageHead->GetSharedImage());
    EXPECT_TRUE(F.PRImageHead->GetStretch());
    for (int K = 1; K <= 30; ++K) {
        SCOPED_TRACE(K);
        TPRText* Number = F.PRTARR[K];
        EXPECT_EQ(Number->GetName(), QStringLiteral("PRText%1").arg(K));
        // Number K sits 34 below number K - 1, from 72 for K = 1 to 1058 for K = 30; in the
        // written file, the worked-example test finds number 1 at 216 instead.
        EXPECT_EQ(Number->BoundsRect(), Bounds(0, 72 + 34 * (K - 1), 1096, 34));
        EXPECT_EQ(Number->GetFontName(), fnTimesRoman);
        EXPECT_EQ(Number->GetFontSize(), 30);
        EXPECT_TRUE(Number->GetFontBold());
        EXPECT_EQ(Number->GetLeading(), 14);
        EXPECT_TRUE(Number->Lines().isEmpty());
        EXPECT_FALSE(Number->GetPrintable());
        // Bold Times Roman maps to the standard font name Times-Bold.
        EXPECT_EQ(Number->GetFontClassName(), "Times-Bold");
        TPRJpegImage* Picture = F.PRIARR[K];
        EXPECT_EQ(Picture->GetName(), QStringLiteral("PRImage%1").arg(K));
        EXPECT_EQ(Picture->GetLeft(), 0);
        EXPECT_EQ(Picture->GetWidth(), 1096);
        EXPECT_TRUE(Picture->GetSharedImage());
        EXPECT_TRUE(Picture->GetStretch());
    }
}

TEST_F(AppTest, HelpOpensTheDocumentBesideTheProgram)
{
    CreateForm();
    FForm->MenuItem5->trigger();
    // The help opens doc.html by its bare name and shows no message box.
    EXPECT_EQ(FDialogs.OpenedDocuments, std::vector<QString>{"doc.html"});
    EXPECT_TRUE(FDialogs.Messages.empty());
}

TEST_F(AppTest, ExitEndsTheMessageLoopAtOnce)
{
    CreateForm();
    FForm->ListBox1->addItem("K/aA");
    // The zero-delay timer fires only once exec has started the loop, so the exit action ends it.
    // exec returns 0, and no question is asked although ListBox1 holds an entry.
    QTimer::singleShot(0, FForm->MenuItem2, &QAction::trigger);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(FDialogs.Messages.empty());
}

TEST_F(AppTest, TextFieldsTakeTextOfAnyLength)
{
    // Past Qt's default limit of 32,767 characters.
    const QString Long(40000, u'x');
    // A structure line with a 40000 character chapter name and one exercise, e1.
    WriteStructure(Long.toStdString() + "=e1\n");
    CreateForm();
    // A chapter entry that long is shown whole and makes whole list entries.
    EXPECT_EQ(FForm->ComboBox1->currentText(), Long + " (1)");
    QTest::mouseClick(FForm->Button5, Qt::LeftButton);
    EXPECT_EQ(Entries(FForm->ListBox1), QStringList{Long + "/e1A"});

    const struct {
        const char* Name;
        QLineEdit* Field;
    } Fields[] = {
        {"Edit1", FForm->Edit1},
        {"ComboBox1", FForm->ComboBox1->lineEdit()},
        {"ComboBox2", FForm->ComboBox2->lineEdit()},
    };
    for (const auto& Field : Fields) {
        SCOPED_TRACE(Field.Name);
        Field.Field->setText(Long + "y");
        // The length is one more than the long text, so the field cut off nothing.
        EXPECT_EQ(Field.Field->text().size(), Long.size() + 1);
    }
}
