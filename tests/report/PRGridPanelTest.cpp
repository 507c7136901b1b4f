// The grid panel: counts and their checks, the template panel and the parent rules, printing cell by
// cell with the cell events, stored layouts and the design view.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPointer>

#include "ReportTestUtil.h"
#include "platform/ComponentReader.h"
#include "report/PRGridPanel.h"
#include "report/PRLabel.h"
#include "report/PRShape.h"
#include "tests/TestSupport.h"

using namespace reporttest;
using testsupport::TTempDir;

namespace {

// A page holding one grid panel at ABounds.
struct TGridFixture {
    // The grid is created with the page as its owner and kept as a raw pointer that the fixture
    // never deletes. The page is held by the unique_ptr.
    explicit TGridFixture(const TRect& ABounds) : Page(std::make_unique<TPRPage>())
    {
        Page->SetName("PRPage1");
        Grid = new TPRGridPanel(Page.get());
        Grid->SetName("PRGridPanel1");
        Grid->SetParent(Page.get());
        // SetBounds takes left, top, width and height, so the rectangle's right and bottom are
        // turned into a width and a height here.
        Grid->SetBounds(ABounds.Left, ABounds.Top, ABounds.Width(), ABounds.Height());
    }
    std::unique_ptr<TPRPage> Page;
    TPRGridPanel* Grid;
};

// Formats a cell as "(column,row)", for example (2, 1) gives "(2,1)". The print tests use it both
// for log entries and for label captions.
std::string CellName(int32_t ACol, int32_t ARow)
{
    return "(" + std::to_string(ACol) + "," + std::to_string(ARow) + ")";
}

} // namespace

TEST(PRGridPanel, DefaultsAndTheTemplatePanel)
{
    TPRGridPanel Grid;
    EXPECT_EQ(Grid.GetColCount(), 1);
    EXPECT_EQ(Grid.GetRowCount(), 1);
    EXPECT_EQ(Grid.GetPrintDirection(), pdHorz);
    EXPECT_EQ(Grid.GetHeight(), 100);
    EXPECT_EQ(Grid.GetColor(), clWindow);
    TPRChildPanel* Template = Grid.ChildPanel();
    ASSERT_NE(Template, nullptr);
    EXPECT_EQ(Template->Parent(), &Grid);
    EXPECT_EQ(Template->Owner(), &Grid);
    EXPECT_EQ(Template->GetAlign(), alClient);
    EXPECT_EQ(Grid.GetChildParent(), Template);
    EXPECT_TRUE(Grid.GetChildren().empty()); // the template itself is never listed

    // The template fills the first cell of the client area, at once on every change.
    Grid.SetBounds(0, 0, 100, 60);
    EXPECT_EQ(Template->BoundsRect(), Rect(0, 0, 100, 60));
    Grid.SetColCount(3);
    // The template's size is the grid's client size divided by the counts, truncated: 100 div 3 =
    // 33.
    EXPECT_EQ(Template->BoundsRect(), Rect(0, 0, 33, 60));
    Grid.SetRowCount(4);
    // 60 div 4 = 15.
    EXPECT_EQ(Template->BoundsRect(), Rect(0, 0, 33, 15));
    Grid.SetBounds(0, 0, 200, 60);
    // Widening alone resizes the template, without a new count: 200 div 3 = 66.
    EXPECT_EQ(Template->BoundsRect(), Rect(0, 0, 66, 15));
}

TEST(PRGridPanel, TheTemplateLivesAsLongAsTheGrid)
{
    auto* Grid = new TPRGridPanel();
    // QPointer becomes null when its QObject is deleted. The template's owner is the grid, so
    // deleting the grid deletes the template too.
    QPointer<TPRChildPanel> Template = Grid->ChildPanel();
    delete Grid;
    EXPECT_TRUE(Template.isNull());
}

TEST(PRGridPanel, CountsNeedCellsOfTenPixels)
{
    TPRGridPanel Grid;
    Grid.SetBounds(0, 0, 100, 50);
    for (int Bad : {11, 0, -1}) {
        // A column count is accepted only if the width divided by it is at least 10. Here 100 div
        // 11 = 9, and zero and negative counts are refused as well.
        EXPECT_EQ(Message([&] { Grid.SetColCount(Bad); }), "invalid colcount") << Bad;
        // A refused count leaves the previous value in place.
        EXPECT_EQ(Grid.GetColCount(), 1);
    }
    Grid.SetColCount(10); // 100 div 10 = 10
    EXPECT_EQ(Grid.GetColCount(), 10);
    for (int Bad : {6, 0, -5}) {
        // The same rule applies to rows with the height: 50 div 6 = 8 is below 10.
        EXPECT_EQ(Message([&] { Grid.SetRowCount(Bad); }), "invalid rowcount") << Bad;
        EXPECT_EQ(Grid.GetRowCount(), 1);
    }
    Grid.SetRowCount(5);
    EXPECT_EQ(Grid.GetRowCount(), 5);
    // 100 div 10 and 50 div 5 give a 10 x 10 template.
    EXPECT_EQ(Grid.ChildPanel()->BoundsRect(), Rect(0, 0, 10, 10));

    // The check uses the size at the moment of the call; the current value is always accepted.
    Grid.SetBounds(0, 0, 50, 50);
    // Shrinking the grid does not check the counts again. The count stays 10 although 50 div 10 is
    // only 5.
    EXPECT_EQ(Grid.GetColCount(), 10);
    Grid.SetColCount(10);
    // 9 is a new value, so it is checked: 50 div 9 = 5, which is below 10.
    EXPECT_EQ(Message([&] { Grid.SetColCount(9); }), "invalid colcount");
    EXPECT_EQ(Grid.GetColCount(), 10);
    // The same refusal, seen this time as the thrown Exception type.
    EXPECT_THROW(Grid.SetColCount(9), Exception);

    // A new grid panel has no width yet: only one column fits.
    TPRGridPanel Narrow;
    EXPECT_EQ(Message([&] { Narrow.SetColCount(2); }), "invalid colcount");
}

TEST(PRGridPanel, ParentRules)
{
    TPRPage Page;
    auto* Grid = new TPRGridPanel(&Page);
    Grid->SetParent(&Page);
    auto* Panel = new TPRLayoutPanel(&Page);
    Panel->SetParent(&Page);
    TControl Plain;
    auto* Label = new TPRLabel(&Page);
    Label->SetParent(Panel);

    // A plain control and a label are refused as parents, and the grid stays where it was, as the
    // next check shows.
    EXPECT_EQ(Message([&] { Grid->SetParent(&Plain); }), "TPRPage can not set on TControl");
    EXPECT_EQ(Message([&] { Grid->SetParent(Label); }), "TPRPage can not set on TPRLabel");
    EXPECT_EQ(Grid->Parent(), &Page);
    // A layout panel is an accepted parent, and nullptr detaches the grid.
    Grid->SetParent(Panel);
    EXPECT_EQ(Grid->Parent(), Panel);
    Grid->SetParent(nullptr);
    EXPECT_EQ(Grid->Parent(), nullptr);
    Grid->SetParent(&Page);

    // Items and layout panels dropped on the grid go onto its template panel.
    Label->SetParent(Grid);
    EXPECT_EQ(Label->Parent(), Grid->ChildPanel());
    auto* Inner = new TPRLayoutPanel(&Page);
    Inner->SetParent(Grid);
    EXPECT_EQ(Inner->Parent(), Grid->ChildPanel());
    auto* Rect1 = new TPRRect(&Page);
    Rect1->SetParent(Grid);
    // The grid's children are those of its template, in the order they were placed. The label
    // counts as placed when it moved from the layout panel.
    EXPECT_EQ(Grid->GetChildren(), (std::vector<TComponent*>{Label, Inner, Rect1}));

    // Another grid panel stays a direct child.
    auto* Nested = new TPRGridPanel(&Page);
    Nested->SetParent(Grid);
    EXPECT_EQ(Nested->Parent(), Grid);
}

class PRGridPanelPrint : public ::testing::Test {
protected:
    // A 3 x 2 grid of 300 x 200 at (50, 100) with a 100 x 100 template panel holding a rectangle.
    PRGridPanelPrint() : F(Rect(50, 100, 350, 300))
    {
        // Three columns and two rows of a 300 x 200 grid make each cell, and the template, 100 x
        // 100.
        F.Grid->SetColCount(3);
        F.Grid->SetRowCount(2);
        Cell = new TPRRect(F.Page.get());
        // The rectangle goes onto the template panel because the grid passes items on to it. Its
        // bounds are left 10, top 20, width 20, height 10 within the cell.
        Cell->SetParent(F.Grid);
        Cell->SetBounds(10, 20, 20, 10);
        Cell->SetLineWidth(1);
        // BeforePrint and AfterPrint each get the whole grid rectangle in page pixels and bracket
        // all the cell events in the log.
        F.Grid->BeforePrint = [this](TObject* Sender, TPRCanvas&, const TRect& R) {
            EXPECT_EQ(Sender, F.Grid);
            EXPECT_EQ(R, Rect(50, 100, 350, 300));
            Log.push_back("before");
        };
        F.Grid->AfterPrint = [this](TObject*, TPRCanvas&, const TRect& R) {
            EXPECT_EQ(R, Rect(50, 100, 350, 300));
            Log.push_back("after");
        };
        // Each cell's rectangle is recorded so that AfterPrintChild can check it got the same one
        // as the BeforePrintChild just before it.
        F.Grid->BeforePrintChild = [this](TObject* Sender, TPRCanvas&, int32_t ACol, int32_t ARow,
                                          const TRect& R) {
            EXPECT_EQ(Sender, F.Grid);
            Log.push_back(CellName(ACol, ARow));
            Rects.push_back(R);
        };
        F.Grid->AfterPrintChild = [this](TObject*, TPRCanvas&, int32_t ACol, int32_t ARow, const TRect& R) {
            EXPECT_EQ(R, Rects.back());
            Log.push_back("/" + CellName(ACol, ARow));
        };
    }

    // Prints the fixture page to a file in Dir and returns that page's content stream. If no page
    // came out, the empty string makes the caller's comparison fail instead of indexing past the
    // end.
    std::string Print()
    {
        const auto Contents = PrintedContents(PrintToFile(Dir / "grid.pdf", {F.Page.get()}));
        EXPECT_EQ(Contents.size(), 1u);
        return Contents.empty() ? std::string() : Contents[0];
    }

    // The operators of the template's rectangle printed in the cell whose top-left corner is (X, Y).
    static std::string CellRect(int X, int Y)
    {
        // The page is 842 high, so a pixel top becomes 842 - top. For the cell at (50, 100) the
        // path runs from x 60 to 79 at T = 722, down to B = 842 - 130 + 1 = 713. The right edge
        // lies one short of 10 + 20 and the bottom is raised by one.
        const auto N = [](int V) { return std::to_string(V); };
        const int T = 842 - (Y + 20), B = 842 - (Y + 30) + 1;
        return "[] 0 d\n" + N(X + 10) + " " + N(T) + " m\n" + N(X + 29) + " " + N(T) + " l\n" + N(X + 29) +
               " " + N(B) + " l\n" + N(X + 10) + " " + N(B) + " l\n0 0 0 RG\n1 w\ns\n";
    }

    TTempDir Dir;
    TGridFixture F;
    // Owned by the page; set as the template's rectangle in the constructor.
    TPRRect* Cell;
    // Log keeps every event in the order it fired. Rects gets one entry per cell, from
    // BeforePrintChild.
    std::vector<std::string> Log;
    std::vector<TRect> Rects;
};

TEST_F(PRGridPanelPrint, RowByRow)
{
    // 300 div 3 and 200 div 2.
    EXPECT_EQ(F.Grid->ChildPanel()->BoundsRect(), Rect(0, 0, 100, 100));
    const std::string Content = Print();
    // With pdHorz the cells are walked row by row: every column of row 0, then row 1. Each cell's
    // pair of events closes before the next cell opens.
    EXPECT_EQ(Log,
              (std::vector<std::string>{"before", "(0,0)", "/(0,0)", "(1,0)", "/(1,0)", "(2,0)", "/(2,0)",
                                        "(0,1)", "/(0,1)", "(1,1)", "/(1,1)", "(2,1)", "/(2,1)", "after"}));
    // A cell's rectangle is the grid's corner plus 100 per column and 100 per row, for example (1,
    // 1) gives (150, 200, 250, 300).
    EXPECT_EQ(Rects, (std::vector<TRect>{Rect(50, 100, 150, 200), Rect(150, 100, 250, 200),
                                         Rect(250, 100, 350, 200), Rect(50, 200, 150, 300),
                                         Rect(150, 200, 250, 300), Rect(250, 200, 350, 300)}));
    // The template's rectangle is printed once per cell, shifted to that cell's corner.
    EXPECT_EQ(Content, CellRect(50, 100) + CellRect(150, 100) + CellRect(250, 100) + CellRect(50, 200) +
                           CellRect(150, 200) + CellRect(250, 200));
}

TEST_F(PRGridPanelPrint, ColumnByColumn)
{
    // pdVert walks down each column before moving right.
    F.Grid->SetPrintDirection(pdVert);
    const std::string Content = Print();
    EXPECT_EQ(Log,
              (std::vector<std::string>{"before", "(0,0)", "/(0,0)", "(0,1)", "/(0,1)", "(1,0)", "/(1,0)",
                                        "(1,1)", "/(1,1)", "(2,0)", "/(2,0)", "(2,1)", "/(2,1)", "after"}));
    // The third cell printed is (1, 0) and the sixth is (2, 1).
    EXPECT_EQ(Rects[2], Rect(150, 100, 250, 200));
    EXPECT_EQ(Rects[5], Rect(250, 200, 350, 300));
    EXPECT_EQ(Content, CellRect(50, 100) + CellRect(50, 200) + CellRect(150, 100) + CellRect(150, 200) +
                           CellRect(250, 100) + CellRect(250, 200));
}

// The cell events may change the template's items from cell to cell; what they leave stays.
TEST_F(PRGridPanelPrint, CellEventsChangeTheItems)
{
    auto* Label = new TPRLabel(F.Page.get());
    Label->SetParent(F.Grid);
    Label->SetBounds(0, 0, 100, 20);
    // This replaces the fixture's handler, so Log and Rects stay empty. Printable is true only on
    // the diagonal, so the rectangle appears in cells (0,0) and (1,1) only.
    F.Grid->BeforePrintChild = [&](TObject*, TPRCanvas&, int32_t ACol, int32_t ARow, const TRect&) {
        Label->SetCaption(QString::fromStdString(CellName(ACol, ARow)));
        Cell->SetPrintable(ACol == ARow);
    };
    // Cleared because the fixture's AfterPrintChild compares with Rects.back(), which this
    // BeforePrintChild no longer fills.
    F.Grid->AfterPrintChild = nullptr;
    const std::string Content = Print();
    // The font operator comes only once, before the first caption. In cells where the rectangle
    // prints, it comes before the caption because it was placed on the template first.
    EXPECT_EQ(Content, CellRect(50, 100) + "/F0 12 Tf\n0 0 0 rg\nBT\n50 731.8 Td\n(\\(0,0\\)) Tj\nET\n" +
                           "0 0 0 rg\nBT\n150 731.8 Td\n(\\(1,0\\)) Tj\nET\n" +
                           "0 0 0 rg\nBT\n250 731.8 Td\n(\\(2,0\\)) Tj\nET\n" +
                           "0 0 0 rg\nBT\n50 631.8 Td\n(\\(0,1\\)) Tj\nET\n" + CellRect(150, 200) +
                           "0 0 0 rg\nBT\n150 631.8 Td\n(\\(1,1\\)) Tj\nET\n" +
                           "0 0 0 rg\nBT\n250 631.8 Td\n(\\(2,1\\)) Tj\nET\n");
    // The last cell's caption stays on the label after printing.
    EXPECT_EQ(Label->GetCaption(), "(2,1)");
}

// Only the template prints: children placed on the grid panel itself are passed by.
TEST_F(PRGridPanelPrint, DirectChildrenDoNotPrint)
{
    auto* Nested = new TPRGridPanel(F.Page.get());
    // The nested grid stays a direct child of the grid, and Stray sits on the nested grid's
    // template.
    Nested->SetParent(F.Grid);
    auto* Stray = new TPRRect(F.Page.get());
    Stray->SetParent(Nested);
    F.Grid->BeforePrintChild = nullptr;
    F.Grid->AfterPrintChild = nullptr;
    // With one cell the output should be a single CellRect, with nothing from Nested or Stray.
    F.Grid->SetColCount(1);
    F.Grid->SetRowCount(1);
    EXPECT_EQ(Print(), CellRect(50, 100));
}

// Uneven cells: a grid 100 wide of 3 columns places its cells at 0, 33 and 66.
TEST(PRGridPanelCells, OffsetsAreTruncated)
{
    TTempDir Dir;
    TGridFixture F(Rect(0, 0, 100, 40));
    F.Grid->SetColCount(3);
    // 100 div 3 = 33.
    EXPECT_EQ(F.Grid->ChildPanel()->GetWidth(), 33);
    std::vector<TRect> Rects;
    F.Grid->BeforePrintChild = [&](TObject*, TPRCanvas&, int32_t, int32_t, const TRect& R) {
        Rects.push_back(R);
    };
    PrintToFile(Dir / "cells.pdf", {F.Page.get()});
    // Cell i starts at i x 33 and is 33 wide, so the last cell ends at 99 rather than 100.
    EXPECT_EQ(Rects, (std::vector<TRect>{Rect(0, 0, 33, 40), Rect(33, 0, 66, 40), Rect(66, 0, 99, 40)}));
}

// A stored layout lists the template's items under the grid panel; reading puts them on the template
// panel, and they print once per cell.
TEST(PRGridPanelLayout, ItemsListedUnderTheGridLandOnTheTemplate)
{
    TPRPage Owner;
    // Bounds are left, top, width and height. The 200 x 100 grid with 2 x 2 cells gives the 100 x
    // 50 template checked below.
    const auto Made = ReadComponents(R"({"components": [
      {"class": "TPRPage", "name": "PRPage1", "bounds": [0, 0, 596, 842], "children": [
        {"class": "TPRGridPanel", "name": "PRGridPanel1", "bounds": [40, 50, 200, 100],
         "properties": [["ColCount", 2], ["RowCount", 2], ["PrintDirection", "pdVert"]],
         "children": [
          {"class": "TPRRect", "name": "PRRect1", "bounds": [0, 0, 10, 10],
           "properties": [["LineWidth", 0.5], ["LineColor", 255], ["LineStyle", "psDot"]]},
          {"class": "TPRLayoutPanel", "name": "PRLayoutPanel1", "bounds": [20, 0, 50, 40], "children": [
            {"class": "TPREllipse", "name": "PREllipse1", "bounds": [0, 0, 30, 30],
             "properties": [["FillColor", 16711680], ["LineColor", 536870911]]}]}]}]}]})",
                                     &Owner);
    // One component per class entry, in the order they appear in the text.
    ASSERT_EQ(Made.size(), 5u);
    auto* Page = qobject_cast<TPRPage*>(Made[0]);
    auto* Grid = qobject_cast<TPRGridPanel*>(Made[1]);
    auto* Rect1 = qobject_cast<TPRRect*>(Made[2]);
    auto* Panel = qobject_cast<TPRLayoutPanel*>(Made[3]);
    auto* Ellipse = qobject_cast<TPREllipse*>(Made[4]);
    ASSERT_TRUE(Page && Grid && Rect1 && Panel && Ellipse);
    EXPECT_EQ(Grid->GetColCount(), 2);
    EXPECT_EQ(Grid->GetRowCount(), 2);
    EXPECT_EQ(Grid->GetPrintDirection(), pdVert);
    // Both items listed under the grid were put on its template panel. The ellipse keeps the
    // layout panel as its parent.
    EXPECT_EQ(Rect1->Parent(), Grid->ChildPanel());
    EXPECT_EQ(Panel->Parent(), Grid->ChildPanel());
    EXPECT_EQ(Ellipse->Parent(), Panel);
    EXPECT_EQ(Grid->GetChildren(), (std::vector<TComponent*>{Rect1, Panel}));
    EXPECT_EQ(Grid->ChildPanel()->BoundsRect(), Rect(0, 0, 100, 50));
    EXPECT_EQ(Rect1->GetLineStyle(), psDot);
    EXPECT_EQ(Rect1->GetLineColor(), clRed);
    EXPECT_EQ(Rect1->GetLineWidth(), 0.5f);
    EXPECT_EQ(Ellipse->GetFillColor(), clBlue);
    EXPECT_EQ(Ellipse->GetLineColor(), clNone);

    // The same items placed by hand at their places in the four cells, column by column.
    TPageFixture Reference;
    // The cell corners are the grid's corner plus 100 across and 50 down, listed column by column
    // to match pdVert.
    for (auto [X, Y] : {std::pair{40, 50}, {40, 100}, {140, 50}, {140, 100}}) {
        auto* R = Reference.AddItem<TPRRect>(QString("R%1_%2").arg(X).arg(Y), Bounds(X, Y, 10, 10));
        R->SetLineWidth(0.5f);
        R->SetLineColor(clRed);
        R->SetLineStyle(psDot);
        auto* E = Reference.AddItem<TPREllipse>(QString("E%1_%2").arg(X).arg(Y), Bounds(X + 20, Y, 30, 30));
        E->SetFillColor(clBlue);
        E->SetLineColor(clNone);
    }
    TTempDir Dir;
    const auto Contents = PrintedContents(PrintToFile(Dir / "layout.pdf", {Page, Reference.Page.get()}));
    ASSERT_EQ(Contents.size(), 2u);
    // Equal streams show that printing through the grid gives the same operators as placing the
    // items by hand.
    EXPECT_EQ(Contents[0], Contents[1]);
    // rfind with position 0 is a starts-with test. The dotted style prints as "[3 ] 0 d", and the
    // top 50 becomes 842 - 50 = 792.
    EXPECT_EQ(Contents[0].rfind("[3 ] 0 d\n40 792 m\n49 792 l\n49 783 l\n40 783 l\n1 0 0 RG\n0.5 w\ns\n"
                                "[] 0 d\n60 777.5 m\n",
                                0),
              0u)
        << Contents[0];
}

namespace {

QImage PaintGridOnly(TPRGridPanel& AGrid)
{
    // The image is filled black first, so pixels the grid's own Paint leaves alone are neither
    // white, grey nor blue. Paint draws the grid only, not its children.
    QImage Image(AGrid.GetWidth(), AGrid.GetHeight(), QImage::Format_RGB32);
    Image.fill(Qt::black);
    QPainter Painter(&Image);
    TPaintCanvas Canvas(&Painter);
    AGrid.Paint(Canvas);
    return Image;
}

constexpr QRgb Blue = qRgb(0, 0, 255);
constexpr QRgb Grey = qRgb(0xEF, 0xEF, 0xEF);
constexpr QRgb White = qRgb(255, 255, 255);

// Counts of blue pixels along a row or a column.
int BlueInRow(const QImage& AImage, int AY)
{
    // Counts only exact blue pixels.
    int N = 0;
    for (int X = 0; X < AImage.width(); ++X)
        N += AImage.pixel(X, AY) == Blue;
    return N;
}

int BlueInColumn(const QImage& AImage, int AX)
{
    int N = 0;
    for (int Y = 0; Y < AImage.height(); ++Y)
        N += AImage.pixel(AX, Y) == Blue;
    return N;
}

} // namespace

// One cell: no grey; dotted blue lines along the four edges.
TEST(PRGridPanelView, OneCellHasOnlyItsEdges)
{
    TGridFixture F(Rect(0, 0, 120, 80));
    const QImage Image = PaintGridOnly(*F.Grid);
    // With one cell nothing is grey.
    for (int X = 0; X < 120; ++X)
        for (int Y = 0; Y < 80; ++Y)
            ASSERT_NE(Image.pixel(X, Y), Grey) << X << "," << Y;
    for (int Y : {0, 79}) {
        // Counts of more than 20 but fewer than 100 of the 120 pixels in the top and bottom rows
        // show a dotted line, not a solid one.
        EXPECT_GT(BlueInRow(Image, Y), 20) << Y;
        EXPECT_LT(BlueInRow(Image, Y), 100) << Y; // dotted
    }
    for (int X : {0, 119}) {
        EXPECT_GT(BlueInColumn(Image, X), 15) << X;
        EXPECT_LT(BlueInColumn(Image, X), 70) << X;
    }
    // The middle row crosses only the two vertical edges. Each edge adds one blue pixel unless a
    // gap in the dots falls on this row, so the expected count subtracts those gaps.
    EXPECT_EQ(BlueInRow(Image, 40), 2 - (Image.pixel(0, 40) != Blue) - (Image.pixel(119, 40) != Blue));
    EXPECT_EQ(BlueInColumn(Image, 60), 2 - (Image.pixel(60, 0) != Blue) - (Image.pixel(60, 79) != Blue));
}

// Several cells: the first white, the rest grey, blue dotted lines between the cells.
TEST(PRGridPanelView, CellsBeyondTheFirstAreGrey)
{
    // Cells of 100 x 50.
    TGridFixture F(Rect(0, 0, 300, 100));
    F.Grid->SetColCount(3);
    F.Grid->SetRowCount(2);
    const QImage Image = PaintGridOnly(*F.Grid);
    // (99, 49) is the last pixel of the first cell and is still white.
    EXPECT_EQ(Image.pixel(50, 25), White);
    EXPECT_EQ(Image.pixel(99, 49), White);
    // (150, 25) lies in cell (1,0), (45, 65) in (0,1) and (240, 65) in (2,1).
    EXPECT_EQ(Image.pixel(150, 25), Grey);
    EXPECT_EQ(Image.pixel(45, 65), Grey);
    EXPECT_EQ(Image.pixel(240, 65), Grey);
    for (int Y : {0, 50, 99})
        EXPECT_GT(BlueInRow(Image, Y), 50) << Y;
    for (int X : {0, 100, 200, 299})
        EXPECT_GT(BlueInColumn(Image, X), 15) << X;
    EXPECT_LT(BlueInRow(Image, 50), 250); // dotted
    // Row 25 runs through the inside of the cells, so only the vertical lines can be blue there,
    // at most four of them.
    EXPECT_LE(BlueInRow(Image, 25), 4);

    // The page grid shows through: the silver line at page x 18 (a dotted half centimetre).
    int Silver = 0;
    // Only the first cell's rows are scanned. Needing more than 5 silver pixels leaves room for
    // the dots.
    for (int Y = 0; Y < 50; ++Y)
        Silver += Image.pixel(18, Y) == qRgb(0xC0, 0xC0, 0xC0);
    EXPECT_GT(Silver, 5);
}

// Painted with its children, the template panel covers the first cell with its own view.
TEST(PRGridPanelView, TemplatePanelPaintsOverTheFirstCell)
{
    TGridFixture F(Rect(0, 0, 300, 100));
    F.Grid->SetColCount(3);
    auto* Shape = new TPRRect(F.Page.get());
    Shape->SetParent(F.Grid);
    Shape->SetBounds(10, 10, 40, 40);
    Shape->SetFillColor(clRed);
    QImage Image(300, 100, QImage::Format_RGB32);
    Image.fill(Qt::black);
    // Unlike Paint, PaintTo also draws the children, so the template panel and its rectangle
    // appear.
    F.Grid->PaintTo(Image);
    EXPECT_EQ(Image.pixel(30, 30), qRgb(255, 0, 0));
    // One row of height 100, so (150, 50) lies in cell (1,0), which is grey.
    EXPECT_EQ(Image.pixel(150, 50), Grey);
    // The template's green dotted frame along the first cell's right edge.
    int Green = 0;
    // Column 99 is the last column of the first cell, where the template's frame is drawn.
    for (int Y = 0; Y < 100; ++Y)
        Green += Image.pixel(99, Y) == qRgb(0, 128, 0);
    EXPECT_GT(Green, 10);
}
