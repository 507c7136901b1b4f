// One page with every periphery component, printed through a report and rendered by pdftoppm: the
// pixels show that the operators draw what the components describe.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "ReportTestUtil.h"
#include "report/PRGridPanel.h"
#include "report/PRLabel.h"
#include "report/PRShape.h"
#include "tests/TestSupport.h"

using namespace reporttest;
using testsupport::TTempDir;

namespace {

bool Near(QColor A, QColor B)
{
    return std::abs(A.red() - B.red()) <= 16 && std::abs(A.green() - B.green()) <= 16 &&
           std::abs(A.blue() - B.blue()) <= 16;
}

// The platform colour ($00BBGGRR) of a Qt colour.
TGraphicsColor ToColor(QColor AColor)
{
    return AColor.red() | (AColor.green() << 8) | (AColor.blue() << 16);
}

int DarkInRow(const QImage& AImage, int AY, int AFrom, int ATo)
{
    int N = 0;
    for (int X = AFrom; X < ATo; ++X)
        N += qGray(AImage.pixel(X, AY)) < 100;
    return N;
}

} // namespace

TEST(PeripheryRender, EveryComponentOnOnePage)
{
    TTempDir Dir;
    TPageFixture F;
    const QColor Green(0x20, 0xA0, 0x40), Red(0xE0, 0x10, 0x10);
    const QColor CellColors[] = {QColor(0xF0, 0x80, 0x00), QColor(0x00, 0x80, 0xF0),
                                 QColor(0x80, 0x00, 0x80), QColor(0x00, 0x00, 0x00),
                                 QColor(0xC0, 0xC0, 0x00), QColor(0x00, 0xC0, 0xC0)};

    auto* Label = F.AddItem<TPRLabel>("PRLabel1", Rect(40, 40, 340, 70));
    Label->SetFontSize(24);
    Label->SetFontColor(clBlue);
    Label->SetCaption("Verdanto");
    Label->SetAlignJustified(true);

    auto* Box = F.AddItem<TPRRect>("PRRect1", Rect(40, 100, 240, 200));
    Box->SetFillColor(ToColor(Green));
    Box->SetLineWidth(2);
    auto* Oval = F.AddItem<TPREllipse>("PREllipse1", Rect(300, 100, 500, 200));
    Oval->SetFillColor(ToColor(Red));
    Oval->SetLineColor(clNone);

    // A dashed frame, then a thick line in the pattern style: it stays dashed.
    auto* Dashed = F.AddItem<TPRRect>("PRRect2", Rect(40, 220, 540, 240));
    Dashed->SetLineStyle(psDash);
    auto* Pattern = F.AddItem<TPRRect>("PRRect3", Rect(40, 260, 540, 261));
    Pattern->SetLineStyle(psPattern);
    Pattern->SetLineWidth(4);
    auto* Solid = F.AddItem<TPRRect>("PRRect4", Rect(40, 280, 540, 281));
    Solid->SetLineWidth(4);

    // A 3 x 2 grid whose template holds a filled square and a label, both changed for every cell.
    auto* Grid = new TPRGridPanel(F.Page.get());
    Grid->SetName("PRGridPanel1");
    Grid->SetParent(F.Panel);
    Grid->SetBounds(40, 320, 480, 200);
    Grid->SetColCount(3);
    Grid->SetRowCount(2);
    auto* Square = new TPRRect(F.Page.get());
    Square->SetParent(Grid);
    Square->SetBounds(10, 10, 60, 60);
    Square->SetLineColor(clNone);
    auto* CellLabel = new TPRLabel(F.Page.get());
    CellLabel->SetParent(Grid);
    CellLabel->SetBounds(80, 10, 60, 30);
    CellLabel->SetFontSize(20);
    Grid->BeforePrintChild = [&](TObject*, TPRCanvas&, int32_t ACol, int32_t ARow, const TRect&) {
        const int I = ARow * 3 + ACol;
        Square->SetFillColor(ToColor(CellColors[I]));
        CellLabel->SetCaption(I % 2 ? "" : "XX");
    };

    PrintToFile(Dir / "periphery.pdf", {F.Page.get()});
    int Status = -1;
    testsupport::RunCommand("pdftoppm -r 72 -png -singlefile '" + (Dir / "periphery.pdf").string() + "' '" +
                                (Dir / "page").string() + "' 2>&1",
                            &Status);
    ASSERT_EQ(Status, 0);
    const QImage Page((Dir / "page.png").string().c_str());
    ASSERT_EQ(Page.size(), QSize(596, 842));
    const auto At = [&](int X, int Y) { return Page.pixelColor(X, Y); };
    const QColor White(255, 255, 255), Black(0, 0, 0);

    // The justified label reaches from the left to the right edge of its item.
    int FirstBlue = -1, LastBlue = -1;
    for (int X = 30; X < 360; ++X)
        for (int Y = 40; Y < 70; ++Y)
            if (Near(At(X, Y), QColor(0, 0, 255))) {
                if (FirstBlue < 0) FirstBlue = X;
                LastBlue = X;
            }
    EXPECT_NEAR(FirstBlue, 42, 3);
    EXPECT_NEAR(LastBlue, 338, 4);

    EXPECT_TRUE(Near(At(140, 150), Green)) << At(140, 150).name().toStdString();
    EXPECT_TRUE(Near(At(40, 150), Black)); // the outline
    EXPECT_TRUE(Near(At(400, 150), Red)) << At(400, 150).name().toStdString();
    EXPECT_TRUE(Near(At(302, 102), White)); // outside the ellipse
    EXPECT_TRUE(Near(At(400, 102), Red));   // the ellipse touches the top edge

    const int PatternInk = DarkInRow(Page, 260, 50, 530);
    EXPECT_GT(PatternInk, 240);
    EXPECT_LT(PatternInk, 400);
    EXPECT_GT(DarkInRow(Page, 280, 50, 530), 470);

    for (int I = 0; I < 6; ++I) {
        const int X = 40 + (I % 3) * 160, Y = 320 + (I / 3) * 100;
        EXPECT_TRUE(Near(At(X + 40, Y + 40), CellColors[I]))
            << I << " " << At(X + 40, Y + 40).name().toStdString();
        EXPECT_TRUE(Near(At(X + 5, Y + 5), White)) << I;
        // The label shows in the even cells only.
        int Ink = 0;
        for (int LX = X + 80; LX < X + 140; ++LX)
            for (int LY = Y + 10; LY < Y + 40; ++LY)
                Ink += qGray(Page.pixel(LX, LY)) < 100;
        if (I % 2)
            EXPECT_EQ(Ink, 0) << I;
        else
            EXPECT_GT(Ink, 20) << I;
    }
}
