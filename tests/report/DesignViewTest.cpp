// Design views, checked by pixels: the page grid and rulers, the panels' grid offsets and frames, and the
// picture item's views.
#include <gtest/gtest.h>

#include <cmath>

#include <QImage>
#include <QPainter>

#include "ReportTestUtil.h"
#include "report/PReport.h"

using namespace reporttest;

namespace {

const QRgb Silver = qRgb(192, 192, 192);
const QRgb White = qRgb(255, 255, 255);

QImage WhiteImage(int AWidth, int AHeight)
{
    QImage Image(AWidth, AHeight, QImage::Format_RGB32);
    Image.fill(Qt::white);
    return Image;
}

// How many pixels of column AX, rows ATop to ABottom - 1, have the colour AColor.
int ColumnCount(const QImage& AImage, int AX, int ATop, int ABottom, QRgb AColor)
{
    int N = 0;
    for (int Y = ATop; Y < ABottom; ++Y)
        N += AImage.pixel(AX, Y) == AColor;
    return N;
}

int RowCount(const QImage& AImage, int AY, int ALeft, int ARight, QRgb AColor)
{
    int N = 0;
    for (int X = ALeft; X < ARight; ++X)
        N += AImage.pixel(X, AY) == AColor;
    return N;
}

// Whether the box holds a pixel that is not white.
bool HasPaint(const QImage& AImage, int ALeft, int ATop, int ARight, int ABottom)
{
    for (int X = ALeft; X < ARight; ++X)
        for (int Y = ATop; Y < ABottom; ++Y)
            if (AImage.pixel(X, Y) != White) return true;
    return false;
}

} // namespace

// The grid of a 596 x 842 page: 31 vertical lines at Trunc(k x 18.9), dotted for odd k, solid for even.
TEST(PaintGrid, LinesOfAPage)
{
    QImage Image = WhiteImage(596, 842);
    {
        QPainter Painter(&Image);
        TPaintCanvas Canvas(&Painter);
        PaintGrid(Canvas, 595, 841, 0, 0);
    }
    std::vector<int> Columns;
    for (int X = 0; X < 596; ++X)
        if (ColumnCount(Image, X, 0, 18, Silver) > 0) Columns.push_back(X);
    std::vector<int> Expected;
    for (int K = 1; K <= 31; ++K)
        Expected.push_back(static_cast<int>(std::trunc(K * 378.0 / 20)));
    EXPECT_EQ(Columns, Expected);
    EXPECT_EQ(Expected.front(), 18);
    EXPECT_EQ(Expected.back(), 585);
    for (size_t I = 0; I < Expected.size(); ++I) {
        const int X = Expected[I];
        const int Lit = ColumnCount(Image, X, 0, 840, Silver);
        if (I % 2 == 0)
            EXPECT_LT(Lit, 600) << "dotted at " << X;
        else
            EXPECT_EQ(Lit, 840) << "solid at " << X;
        EXPECT_EQ(Image.pixel(X, 841), White); // the lines stop at 840
    }
    // Horizontal lines likewise: 18 dotted, 37 solid.
    EXPECT_LT(RowCount(Image, 18, 0, 595, Silver), 400);
    EXPECT_EQ(RowCount(Image, 37, 0, 594, Silver), 594);
}

TEST(PRPageView, SheetGridRulersAndName)
{
    TPRPage Page;
    Page.SetName("PRPage1");
    QImage Image(596, 842, QImage::Format_RGB32);
    Image.fill(Qt::black);
    Page.PaintTo(Image);

    EXPECT_EQ(Image.pixel(300, 300), White); // the white sheet
    EXPECT_EQ(ColumnCount(Image, 37, 100, 140, Silver), 40);
    const int Dotted = ColumnCount(Image, 18, 100, 112, Silver);
    EXPECT_GT(Dotted, 0);
    EXPECT_LT(Dotted, 12);
    EXPECT_EQ(ColumnCount(Image, 20, 100, 112, White), 12);

    // Ruler figures: 15 at x 568 along the top (the last one on a 596-wide page), 22 at y 832 down the side.
    EXPECT_TRUE(HasPaint(Image, 569, 2, 580, 12));
    EXPECT_TRUE(HasPaint(Image, 2, 833, 14, 842));
    // The page's name in its own (black) font at (4, 4).
    EXPECT_TRUE(HasInk(Image, 4, 4, 60, 16));
}

// A panel at (100, 50) shows the page's grid where it falls on the panel.
TEST(PRPanelView, GridOffsetsNameAndFrame)
{
    TPRPage Page;
    auto* Panel = new TPRLayoutPanel(&Page);
    Panel->SetName("Panel");
    Panel->SetParent(&Page);
    Panel->SetBounds(100, 50, 200, 100);
    QImage Image(200, 100, QImage::Format_RGB32);
    Image.fill(Qt::black);
    Panel->PaintTo(Image);

    // First vertical line at panel x 13 (page 113, solid); page 132 (dotted) at panel x 32.
    EXPECT_EQ(ColumnCount(Image, 13, 20, 98, Silver), 78);
    EXPECT_GT(ColumnCount(Image, 32, 20, 98, White), 20);
    EXPECT_EQ(ColumnCount(Image, 5, 26, 44, White), 18);
    // First horizontal line at panel y 6 (page 56, dotted); page 75 (solid) at panel y 25.
    const int Row6 = RowCount(Image, 6, 150, 190, Silver);
    EXPECT_GT(Row6, 5);
    EXPECT_LT(Row6, 35);
    EXPECT_EQ(RowCount(Image, 25, 20, 198, Silver), 178);
    EXPECT_EQ(RowCount(Image, 15, 150, 160, White) + RowCount(Image, 15, 150, 160, Silver), 10);

    // The name at (2, 2); a green dotted frame.
    EXPECT_TRUE(HasInk(Image, 2, 2, 50, 14));
    const QRgb Green = qRgb(0, 128, 0);
    EXPECT_GT(RowCount(Image, 0, 0, 200, Green), 40);
    EXPECT_LT(RowCount(Image, 0, 0, 200, Green), 160);
    EXPECT_GT(ColumnCount(Image, 199, 0, 100, Green), 20);
    EXPECT_GT(RowCount(Image, 99, 0, 200, Green), 40);
    EXPECT_GT(ColumnCount(Image, 0, 0, 100, Green), 20);
}

TEST(PRImageView, NameAndOutlineWithoutAPicture)
{
    TPageFixture F;
    auto* Item = F.AddItem<TPRImage>("PRImage1", Rect(0, 0, 120, 40));
    QImage Image = WhiteImage(120, 40);
    Item->PaintTo(Image);
    const QRgb Blue = qRgb(0, 0, 255);
    EXPECT_GT(RowCount(Image, 0, 0, 120, Blue), 20);
    EXPECT_LT(RowCount(Image, 0, 0, 120, Blue), 100);
    EXPECT_GT(RowCount(Image, 39, 0, 120, Blue), 20);
    EXPECT_GT(ColumnCount(Image, 0, 0, 40, Blue), 5);
    EXPECT_GT(ColumnCount(Image, 119, 0, 40, Blue), 5);
    EXPECT_TRUE(HasInk(Image, 4, 4, 100, 20)); // the name
    EXPECT_EQ(Image.pixel(60, 30), White);     // not filled
}

TEST(PRImageView, PictureStretchedOrAtNaturalSize)
{
    TPageFixture F;
    auto* Item = F.AddItem<TPRImage>("PRImage1", Rect(0, 0, 40, 20));
    Item->Picture()->SetGraphic(MakeBitmap(10, 10, qRgb(30, 30, 200)));
    QImage Stretched = WhiteImage(40, 20);
    Item->PaintTo(Stretched);
    EXPECT_EQ(Stretched.pixel(35, 15), qRgb(30, 30, 200));
    EXPECT_EQ(Stretched.pixel(2, 2), qRgb(30, 30, 200));

    Item->SetStretch(false);
    QImage Natural = WhiteImage(40, 20);
    Item->PaintTo(Natural);
    EXPECT_EQ(Natural.pixel(5, 5), qRgb(30, 30, 200));
    EXPECT_EQ(Natural.pixel(35, 15), White);
    EXPECT_EQ(Natural.pixel(12, 5), White);
}
