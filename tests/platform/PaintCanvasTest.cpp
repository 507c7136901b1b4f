// The painting canvas: pixel edges of fills, outlines and lines, pen and brush styles, colours in
// $00BBGGRR, text placement and measuring, clipped and word-broken text, pictures.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/Graphics.h"
#include "platform/PaintCanvas.h"

namespace {

// Every test starts from this background, and Inked and InkedRow count any pixel of another colour
// as ink.
const QRgb White = qRgb(255, 255, 255);
const QRgb Red = qRgb(255, 0, 0);
const QRgb Blue = qRgb(0, 0, 255);
const QRgb Black = qRgb(0, 0, 0);

// Each test paints on a white 120 by 80 image through a painter that the canvas wraps, then calls
// Done once before reading any pixel.
class PaintCanvas : public ::testing::Test {
protected:
    PaintCanvas() : Image(120, 80, QImage::Format_RGB32)
    {
        Image.fill(Qt::white);
        // The painter must be active on the image before the canvas is built on it, since the
        // canvas only holds the painter's pointer.
        Painter.begin(&Image);
        Canvas = std::make_unique<TPaintCanvas>(&Painter);
    }
    // Ends painting so the pixels can be read.
    const QImage& Done()
    {
        Painter.end();
        return Image;
    }
    // Pixels in the rectangle (right and bottom exclusive) that differ from white.
    static int Inked(const QImage& AImage, const TRect& R)
    {
        int Count = 0;
        for (int Y = R.Top; Y < R.Bottom; ++Y)
            for (int X = R.Left; X < R.Right; ++X)
                Count += AImage.pixel(X, Y) != White;
        return Count;
    }
    // The x positions on row AY that are not white, from AX0 to AX1 exclusive.
    static std::vector<int> InkedRow(const QImage& AImage, int AY, int AX0, int AX1)
    {
        std::vector<int> Xs;
        for (int X = AX0; X < AX1; ++X)
            if (AImage.pixel(X, AY) != White) Xs.push_back(X);
        return Xs;
    }

    // The declaration order matters: on destruction the canvas goes first, then the painter, then
    // the image the painter may still be open on.
    QImage Image;
    QPainter Painter;
    std::unique_ptr<TPaintCanvas> Canvas;
};

} // namespace

// Plain colours keep red in the low byte, so clRed is 0x0000FF, and a plain colour's top byte is
// dropped (0x12345678 gives 0x345678). System colours are negative and map to fixed values, and an
// unknown one such as SysColor(200) maps to black.
TEST(Colors, PlainColoursAreBgrAndSystemColoursHaveFixedValues)
{
    EXPECT_EQ(ColorToRGB(clRed), 0x0000FF);
    EXPECT_EQ(ColorToRGB(clWindow), clWhite);
    EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
    EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0);
    EXPECT_EQ(ColorToRGB(SysColor(200)), clBlack);
    EXPECT_EQ(ColorToRGB(0x12345678), 0x345678);
    EXPECT_LT(clWindow, 0);
    EXPECT_EQ(clNone, 0x1FFFFFFF);
}

// The first fill covers x 2 to 9 and y 3 to 7, which is 8 × 5 = 40 pixels. A clear brush and a
// clNone colour must paint nothing, so the whole image holds exactly those 40.
TEST_F(PaintCanvas, FillRectCoversLeftTopButNotRightBottomInTheBrushColour)
{
    Canvas->Brush().Color = clRed;
    Canvas->FillRect(Rect(2, 3, 10, 8));
    Canvas->Brush().Style = bsClear;
    Canvas->FillRect(Rect(20, 20, 30, 30));
    Canvas->Brush().Style = bsSolid;
    Canvas->Brush().Color = clNone;
    Canvas->FillRect(Rect(40, 20, 50, 30));
    const QImage& I = Done();
    EXPECT_EQ(I.pixel(2, 3), Red);
    EXPECT_EQ(I.pixel(9, 7), Red);
    EXPECT_EQ(I.pixel(10, 7), White);
    EXPECT_EQ(I.pixel(9, 8), White);
    EXPECT_EQ(Inked(I, Rect(0, 0, 120, 80)), 8 * 5);
}

// The outline runs along x 10 and 19 and along y 10 and 15. The brush fills inside it, and column
// 20 and row 16 stay white.
TEST_F(PaintCanvas, RectangleOutlinesWithThePenAndFillsWithTheBrush)
{
    Canvas->Pen().Color = clBlue;
    Canvas->Brush().Color = clRed;
    Canvas->Rectangle(10, 10, 20, 16);
    Canvas->Brush().Style = bsClear;
    Canvas->Rectangle(Rect(30, 10, 40, 16));
    const QImage& I = Done();
    for (const auto& [X, Y] :
         std::vector<std::pair<int, int>>{{10, 10}, {19, 10}, {19, 15}, {10, 15}, {14, 10}})
        EXPECT_EQ(I.pixel(X, Y), Blue) << X << "," << Y;
    EXPECT_EQ(I.pixel(15, 12), Red);
    EXPECT_EQ(I.pixel(20, 12), White);
    EXPECT_EQ(I.pixel(14, 16), White);
    EXPECT_EQ(I.pixel(35, 12), White); // clear brush: hollow
    EXPECT_EQ(I.pixel(39, 15), Blue);
}

// Each line includes its start pixel and leaves out its end pixel. Rightward from x 5 to 15 inks 5
// to 14, and leftward from 15 to 5 inks 15 down to 6. The upward line inks y 20 down to 11, which
// is ten pixels. PenPos still becomes the end point.
TEST_F(PaintCanvas, LineToStopsShortOfItsEndPointInEveryDirection)
{
    Canvas->MoveTo(5, 5);
    Canvas->LineTo(15, 5); // right
    EXPECT_EQ(Canvas->PenPos(), Point(15, 5));
    Canvas->MoveTo(15, 8);
    Canvas->LineTo(5, 8); // left
    Canvas->MoveTo(30, 20);
    Canvas->LineTo(30, 10); // up
    Canvas->MoveTo(40, 10);
    Canvas->LineTo(50, 15); // slanted
    Canvas->MoveTo(60, 10);
    Canvas->LineTo(60, 10); // no length: nothing
    const QImage& I = Done();
    EXPECT_EQ(InkedRow(I, 5, 0, 30), (std::vector<int>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(InkedRow(I, 8, 0, 30), (std::vector<int>{6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(Inked(I, Rect(30, 0, 31, 30)), 10);
    EXPECT_EQ(I.pixel(30, 10), White);
    EXPECT_EQ(I.pixel(30, 20), Black);
    EXPECT_EQ(I.pixel(40, 10), Black);
    EXPECT_EQ(I.pixel(50, 15), White);
    EXPECT_GE(Inked(I, Rect(40, 10, 51, 16)), 10);
    EXPECT_EQ(Inked(I, Rect(55, 5, 65, 15)), 0);
}

// Each style gets its own row, three pixels below the last, from y 2. A solid clNone line follows
// on the row after the last case.
TEST_F(PaintCanvas, PenStylesDashOrHideTheLine)
{
    struct TCase {
        TFPPenStyle Style;
        bool Gaps;
        bool Drawn;
    };
    const TCase Cases[] = {{psSolid, false, true},   {psDash, true, true},       {psDot, true, true},
                           {psDashDot, true, true},  {psDashDotDot, true, true}, {psinsideFrame, false, true},
                           {psPattern, false, true}, {psClear, false, false}};
    // Rows are 2, 5, 8 and so on, so row 8 holds psDot, the third case; the check after the loop
    // reads that row.
    int Y = 2;
    for (const TCase& C : Cases) {
        Canvas->Pen().Style = C.Style;
        Canvas->MoveTo(0, Y);
        Canvas->LineTo(60, Y);
        Y += 3;
    }
    Canvas->Pen().Style = psSolid;
    Canvas->Pen().Color = clNone;
    Canvas->MoveTo(0, Y);
    Canvas->LineTo(60, Y);
    const QImage& I = Done();
    Y = 2;
    for (const TCase& C : Cases) {
        const size_t N = InkedRow(I, Y, 0, 60).size();
        // Styles without gaps must ink all 60 pixels, while dashed ones must ink more than 10 and
        // fewer than 50.
        if (!C.Drawn)
            EXPECT_EQ(N, 0u) << C.Style;
        else if (C.Gaps)
            EXPECT_TRUE(N > 10 && N < 50) << C.Style << ": " << N;
        else
            EXPECT_EQ(N, 60u) << C.Style;
        Y += 3;
    }
    EXPECT_TRUE(InkedRow(I, Y, 0, 60).empty());
    // A dotted line shows the same pattern wherever it is drawn, so grid lines can be told apart.
    EXPECT_EQ(InkedRow(I, 8, 0, 12), (std::vector<int>{0, 3, 6, 9}));
}

// A horizontal line with a 3-pixel pen must ink exactly 3 pixels of column 20 between y 10 and 29.
TEST_F(PaintCanvas, WidePensDrawWiderLines)
{
    Canvas->Pen().Width = 3;
    Canvas->MoveTo(10, 20);
    Canvas->LineTo(40, 20);
    const QImage& I = Done();
    EXPECT_EQ(Inked(I, Rect(20, 10, 21, 30)), 3);
}

// The polygon's corners are inclusive, so its outline covers x 10 and 29. The ellipse box is
// right-exclusive, so its outline reaches x 59 but not 60. The third ellipse, with a clear pen,
// must be filled red without a blue outline.
TEST_F(PaintCanvas, PolygonAndEllipseFillInsideTheirOutline)
{
    Canvas->Pen().Color = clBlue;
    Canvas->Brush().Color = clRed;
    Canvas->Polygon({Point(10, 10), Point(29, 10), Point(29, 29), Point(10, 29)});
    Canvas->Ellipse(40, 10, 60, 30);
    Canvas->Pen().Style = psClear;
    Canvas->Ellipse(Rect(70, 10, 90, 30));
    const QImage& I = Done();
    EXPECT_EQ(I.pixel(10, 10), Blue);
    EXPECT_EQ(I.pixel(29, 29), Blue);
    EXPECT_EQ(I.pixel(20, 20), Red);
    EXPECT_EQ(I.pixel(30, 20), White);
    EXPECT_EQ(I.pixel(50, 20), Red);
    EXPECT_EQ(I.pixel(40, 20), Blue); // leftmost point of the outline
    EXPECT_EQ(I.pixel(59, 20), Blue); // right edge exclusive
    EXPECT_EQ(I.pixel(60, 20), White);
    EXPECT_EQ(I.pixel(41, 11), White); // corners stay outside
    EXPECT_EQ(I.pixel(80, 20), Red);
    EXPECT_EQ(Inked(I, Rect(70, 0, 120, 80)) > 0 && I.pixel(80, 10) != Blue, true);
}

// TextOut puts the cell of width W and height H at (20, 30) and moves PenPos right by W. All ink
// must fall inside that cell.
TEST_F(PaintCanvas, TextOutPutsTheTextCellAtItsTopLeftCorner)
{
    Canvas->Font().Size = 10;
    const int W = Canvas->TextWidth("Hello");
    const int H = Canvas->TextHeight("Hello");
    EXPECT_GT(W, 20);
    EXPECT_GE(H, 13);
    Canvas->Brush().Style = bsClear;
    Canvas->TextOut(20, 30, "Hello");
    EXPECT_EQ(Canvas->PenPos(), Point(20 + W, 30));
    const QImage& I = Done();
    EXPECT_GT(Inked(I, Bounds(20, 30, W, H)), 20);
    EXPECT_EQ(Inked(I, Rect(0, 0, 120, 80)), Inked(I, Bounds(20, 30, W, H)));
    EXPECT_EQ(I.pixel(21, 31), White); // the cell's top stays clear above capital letters
}

// With a solid brush the whole cell is red from corner to corner. A glyph pixel counts as blue
// when its blue is over 200 and its red under 60, which allows for blended edge pixels.
TEST_F(PaintCanvas, TextOutWithASolidBrushFillsTheCellFirst)
{
    Canvas->Brush().Color = clRed;
    Canvas->Font().Color = clBlue;
    const int W = Canvas->TextWidth("A");
    const int H = Canvas->TextHeight("A");
    Canvas->TextOut(10, 10, "A");
    const QImage& I = Done();
    EXPECT_EQ(I.pixel(10, 10), Red);
    EXPECT_EQ(I.pixel(10 + W - 1, 10 + H - 1), Red);
    EXPECT_EQ(I.pixel(10 + W, 10), White);
    bool FoundBlue = false;
    for (int Y = 10; Y < 10 + H; ++Y)
        for (int X = 10; X < 10 + W; ++X)
            FoundBlue |= qBlue(I.pixel(X, Y)) > 200 && qRed(I.pixel(X, Y)) < 60;
    EXPECT_TRUE(FoundBlue);
}

// At 96 pixels per inch, 8 points is 10.67 pixels, rounded to 11, and 16 points is 21.33, rounded
// to 21. The widths should therefore scale near 21/11.
TEST_F(PaintCanvas, FontSizeAndStyleChangeTheMeasure)
{
    Canvas->Font().Size = 8;
    const int Small = Canvas->TextWidth("Generator");
    Canvas->Font().Size = 16;
    const int Large = Canvas->TextWidth("Generator");
    Canvas->Font().Bold = true;
    const int Bold = Canvas->TextWidth("Generator");
    EXPECT_NEAR(Large, Small * 21 / 11, 4); // 11 and 21 pixels
    EXPECT_GT(Bold, Large);
    EXPECT_EQ(Canvas->TextWidth(""), 0);
    // 8 points at 96 pixels per inch: an 11-pixel font, whatever the painter's device says.
    Canvas->Font() = TFont();
    // 11811 dots per metre is about 300 per inch. A second canvas with a default TFont must still
    // measure the 8-point width, which relies on the default font being 8 points.
    QImage HighDpi(10, 10, QImage::Format_RGB32);
    HighDpi.setDotsPerMeterX(11811);
    HighDpi.setDotsPerMeterY(11811);
    QPainter Other(&HighDpi);
    TPaintCanvas OtherCanvas(&Other);
    EXPECT_EQ(OtherCanvas.TextWidth("Generator"), Small);
}

// Eight W's are wider than the 15-pixel rectangle, so ink must appear inside it and none from x 25
// on.
TEST_F(PaintCanvas, TextRectClipsToItsRectangle)
{
    Canvas->Font().Size = 12;
    Canvas->Brush().Style = bsClear;
    const int H = Canvas->TextHeight("W");
    Canvas->TextRect(Rect(10, 10, 25, 10 + H), 10, 10, "WWWWWWWW");
    const QImage& I = Done();
    EXPECT_GT(Inked(I, Rect(10, 10, 25, 10 + H)), 10);
    EXPECT_EQ(Inked(I, Rect(25, 0, 120, 80)), 0);
}

// DrawText returns the height it used. The text fits on one line when 120 pixels wide, wraps onto
// at least three lines when 40 pixels wide, and "a\r\nb" takes two lines, with CR LF counting as
// one break.
TEST_F(PaintCanvas, DrawTextBreaksBetweenWordsToFitTheWidth)
{
    Canvas->Brush().Style = bsClear;
    const int Line = Canvas->TextHeight("x");
    const QString Text = "one two three four five six";
    const int OneLine = Canvas->DrawText(Text, Rect(0, 0, 120, 20), DT_LEFT);
    EXPECT_EQ(OneLine, Line);
    const int Wrapped = Canvas->DrawText(Text, Rect(10, 30, 50, 80), DT_WORDBREAK);
    EXPECT_GE(Wrapped, 3 * Line);
    const int Breaks = Canvas->DrawText("a\r\nb", Rect(100, 0, 120, 80), DT_LEFT);
    EXPECT_EQ(Breaks, 2 * Line);
    const QImage& I = Done();
    EXPECT_GT(Inked(I, Rect(10, 30 + Line, 50, 30 + 2 * Line)), 5); // a second line
    EXPECT_EQ(Inked(I, Rect(50, 30, 100, 80)), 0);                  // nothing past the right edge
}

// At natural size the 4 by 2 picture puts its blue pixel (3,1) at (13,11). Stretched to 8 by 4,
// each source pixel becomes 2 by 2, so the blue covers x 26 to 27 and y 12 to 13. The bitmap must
// land in the same places.
TEST_F(PaintCanvas, DrawsPicturesAtNaturalSizeOrStretched)
{
    QImage Picture(4, 2, QImage::Format_RGB32);
    Picture.fill(Qt::red);
    Picture.setPixel(3, 1, qRgb(0, 0, 255));
    Canvas->Draw(10, 10, Picture);
    Canvas->StretchDraw(Rect(20, 10, 28, 14), Picture);
    TBitmap Bitmap;
    Bitmap.SetImage(Picture);
    Canvas->Draw(40, 10, Bitmap);
    Canvas->StretchDraw(Rect(50, 10, 58, 14), Bitmap);
    const QImage& I = Done();
    EXPECT_EQ(I.pixel(10, 10), Red);
    EXPECT_EQ(I.pixel(13, 11), Blue);
    EXPECT_EQ(I.pixel(14, 11), White);
    EXPECT_EQ(I.pixel(27, 13), Blue);
    EXPECT_EQ(I.pixel(26, 12), Blue);
    EXPECT_EQ(I.pixel(20, 10), Red);
    EXPECT_EQ(I.pixel(28, 13), White);
    EXPECT_EQ(I.pixel(43, 11), Blue);
    EXPECT_EQ(I.pixel(44, 11), White);
    EXPECT_EQ(I.pixel(57, 13), Blue);
    EXPECT_EQ(I.pixel(58, 13), White);
}
