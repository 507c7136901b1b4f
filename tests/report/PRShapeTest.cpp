// The shape items: settings, the dash patterns, the printed paths and paint operators, and the design
// views' pens and brushes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QImage>
#include <QPainter>

#include "ReportTestUtil.h"
#include "report/PRShape.h"
#include "tests/TestSupport.h"

using namespace reporttest;
using testsupport::TTempDir;

namespace {

// The settings of one shape in a table of cases.
struct TShapeSpec {
    TRect Bounds;
    TGraphicsColor LineColor = clBlack;
    TGraphicsColor FillColor = clNone;
    TFPPenStyle Style = psSolid;
    float LineWidth = 1;
};

template <class T> T* AddShape(TPageFixture& F, const TShapeSpec& ASpec)
{
    auto* Shape = F.AddItem<T>(QString("Shape%1").arg(F.Panel->ControlCount() + 1), ASpec.Bounds);
    Shape->SetLineColor(ASpec.LineColor);
    Shape->SetFillColor(ASpec.FillColor);
    Shape->SetLineStyle(ASpec.Style);
    Shape->SetLineWidth(ASpec.LineWidth);
    return Shape;
}

// Prints each page once into one file and returns what each page's components wrote.
std::vector<std::string> PrintPages(const TTempDir& ADir,
                                    const std::vector<std::unique_ptr<TPageFixture>>& APages)
{
    std::vector<TPRPage*> Pages;
    for (const auto& F : APages)
        Pages.push_back(F->Page.get());
    auto Contents = PrintedContents(PrintToFile(ADir / "shapes.pdf", Pages));
    EXPECT_EQ(Contents.size(), APages.size());
    Contents.resize(APages.size());
    return Contents;
}

// The shape's design view drawn at (5, 5) of a white image 10 pixels larger each way.
QImage Render(TControl& AControl)
{
    QImage Image(AControl.GetWidth() + 10, AControl.GetHeight() + 10, QImage::Format_RGB32);
    Image.fill(Qt::white);
    QPainter Painter(&Image);
    Painter.translate(5, 5);
    AControl.PaintTo(Painter);
    return Image;
}

bool EndsWith(const std::string& S, const std::string& AEnd)
{
    return S.size() >= AEnd.size() && S.compare(S.size() - AEnd.size(), AEnd.size(), AEnd) == 0;
}

const std::string FramePath = "10 822 m\n109 822 l\n109 773 l\n10 773 l\n";

} // namespace

TEST(PRShape, DefaultsAndSetters)
{
    TPRRect Shape;
    EXPECT_EQ(Shape.GetWidth(), 100);
    EXPECT_EQ(Shape.GetHeight(), 30);
    EXPECT_TRUE(Shape.GetPrintable());
    EXPECT_EQ(Shape.GetLineWidth(), 0.0f);
    EXPECT_EQ(Shape.GetLineColor(), clBlack);
    EXPECT_EQ(Shape.GetLineStyle(), psSolid);
    EXPECT_EQ(Shape.GetFillColor(), clNone);

    TRepaints Repaints(Shape);
    Shape.SetLineWidth(0);
    Shape.SetLineColor(clBlack);
    Shape.SetLineStyle(psSolid);
    Shape.SetFillColor(clNone);
    Shape.SetLineWidth(-1);
    Shape.SetLineWidth(std::numeric_limits<float>::quiet_NaN());
    Shape.SetLineWidth(std::numeric_limits<float>::infinity());
    EXPECT_EQ(Repaints.Count, 0);
    EXPECT_EQ(Shape.GetLineWidth(), 0.0f);

    Shape.SetLineWidth(2.5f);
    Shape.SetLineWidth(-1); // keeps 2.5
    Shape.SetLineColor(clWindow);
    Shape.SetLineStyle(psDashDot);
    Shape.SetFillColor(clRed);
    EXPECT_EQ(Repaints.Count, 4);
    EXPECT_EQ(Shape.GetLineWidth(), 2.5f);
    EXPECT_EQ(Shape.GetLineColor(), clWindow);
    EXPECT_EQ(Shape.GetLineStyle(), psDashDot);
    EXPECT_EQ(Shape.GetFillColor(), clRed);
}

TEST(PRShape, DashPatternsByStyle)
{
    TTempDir Dir;
    std::vector<std::unique_ptr<TPageFixture>> Pages;
    Pages.push_back(std::make_unique<TPageFixture>());
    Pages[0]->Page->OnPrintPage = [](TObject*, TPRCanvas& ACanvas) {
        for (TFPPenStyle Style :
             {psSolid, psDash, psDot, psDashDot, psDashDotDot, psinsideFrame, psPattern, psClear})
            TPRShape::SetDash(*ACanvas.PdfCanvas(), Style);
    };
    EXPECT_EQ(PrintPages(Dir, Pages)[0],
              "[] 0 d\n[16 8 ] 0 d\n[3 ] 0 d\n[8 7 2 7 ] 0 d\n[8 4 2 4 2 4 ] 0 d\n[] 0 d\n");
}

// Each case on a page of its own, so that no setting of an earlier shape is in force.
TEST(PRShapePrint, RectangleOperators)
{
    struct TCase {
        const char* Name;
        TShapeSpec Spec;
        std::string Expected;
    };
    const TCase Cases[] = {
        {"outline", {Rect(10, 20, 110, 70)}, "[] 0 d\n" + FramePath + "0 0 0 RG\n1 w\ns\n"},
        {"filled outline",
         {Rect(10, 20, 110, 70), clBlack, 0x0000FF},
         "[] 0 d\n" + FramePath + "1 0 0 rg\n0 0 0 RG\n1 w\nb\n"},
        {"fill only", {Rect(10, 20, 110, 70), clNone, 0x0000FF}, "[] 0 d\n" + FramePath + "1 0 0 rg\nh\nf\n"},
        {"height 1", {Rect(10, 20, 110, 21)}, "[] 0 d\n10 822 m\n109 822 l\n0 0 0 RG\n1 w\nS\nn\n"},
        {"width 1", {Rect(10, 20, 11, 70)}, "[] 0 d\n10 822 m\n10 773 l\n0 0 0 RG\n1 w\nS\nn\n"},
        // A line takes no fill colour.
        {"height 1 filled",
         {Rect(10, 20, 110, 21), clBlack, clRed},
         "[] 0 d\n10 822 m\n109 822 l\n0 0 0 RG\n1 w\nS\nn\n"},
        {"height 0", {Rect(10, 20, 110, 20)}, "[] 0 d\n10 822 m\n109 822 l\n0 0 0 RG\n1 w\nS\nn\n"},
        // psClear writes no dash line but still the stroke colour and width.
        {"clear style filled",
         {Rect(10, 20, 110, 70), clBlack, clRed, psClear},
         FramePath + "1 0 0 rg\n0 0 0 RG\n1 w\nh\nf\n"},
        {"system colour line, wide",
         {Rect(10, 20, 110, 70), clWindow, clNone, psDot, 2.5f},
         "[3 ] 0 d\n" + FramePath + "0 0 0 RG\n2.5 w\ns\n"},
        {"green dash-dot-dot",
         {Rect(10, 20, 110, 70), clGreen, clNone, psDashDotDot, 0},
         "[8 4 2 4 2 4 ] 0 d\n" + FramePath + "0 0.5 0 RG\n0 w\ns\n"},
        {"inside frame",
         {Rect(10, 20, 110, 70), clBlack, clNone, psinsideFrame},
         "[] 0 d\n" + FramePath + "0 0 0 RG\n1 w\ns\n"},
        // Nothing at all: no side longer than 1, or no visible line where it would be needed.
        {"1 x 1", {Rect(10, 20, 11, 21)}, ""},
        {"0 x 0 filled", {Rect(10, 20, 10, 20), clBlack, clRed}, ""},
        {"line without a line colour", {Rect(10, 20, 110, 21), clNone, clRed}, ""},
        {"line in the clear style", {Rect(10, 20, 11, 70), clBlack, clRed, psClear}, ""},
        {"no line, no fill", {Rect(10, 20, 110, 70), clNone, clNone}, ""},
        {"clear style, no fill", {Rect(10, 20, 110, 70), clBlack, clNone, psClear}, ""},
    };
    TTempDir Dir;
    std::vector<std::unique_ptr<TPageFixture>> Pages;
    for (const TCase& C : Cases) {
        Pages.push_back(std::make_unique<TPageFixture>());
        AddShape<TPRRect>(*Pages.back(), C.Spec);
    }
    const auto Contents = PrintPages(Dir, Pages);
    for (size_t I = 0; I < std::size(Cases); ++I)
        EXPECT_EQ(Contents[I], Cases[I].Expected) << Cases[I].Name;
}

// Shapes save and restore nothing: a psPattern shape keeps the dash of the shape before it.
TEST(PRShapePrint, PatternStyleKeepsTheDashInForce)
{
    TTempDir Dir;
    std::vector<std::unique_ptr<TPageFixture>> Pages;
    Pages.push_back(std::make_unique<TPageFixture>());
    AddShape<TPRRect>(*Pages[0], {Rect(10, 20, 110, 70), clBlack, clNone, psDash});
    AddShape<TPRRect>(*Pages[0], {Rect(10, 20, 110, 70), clRed, clNone, psPattern, 3});
    EXPECT_EQ(PrintPages(Dir, Pages)[0],
              "[16 8 ] 0 d\n" + FramePath + "0 0 0 RG\n1 w\ns\n" + FramePath + "1 0 0 RG\n3 w\ns\n");
}

// The ellipse traces Ellipse(L, T, R - L, B - T): a negative height, from the top edge down.
TEST(PRShapePrint, EllipsePathAndPainting)
{
    TTempDir Dir;
    std::vector<std::unique_ptr<TPageFixture>> Pages;
    for (int I = 0; I < 4; ++I)
        Pages.push_back(std::make_unique<TPageFixture>());
    AddShape<TPREllipse>(*Pages[0], {Rect(10, 20, 110, 70)});
    Pages[1]->Page->OnPrintPage = [](TObject*, TPRCanvas& ACanvas) {
        TPdfCanvas& PC = *ACanvas.PdfCanvas();
        PC.SetDash({0}, 0);
        PC.Ellipse(10, 822, 99, -49);
        PC.SetRGBStrokeColor(0);
        PC.SetLineWidth(1);
        PC.ClosePathStroke();
    };
    AddShape<TPREllipse>(*Pages[2], {Rect(10, 20, 110, 70), clNone, clBlue});
    AddShape<TPREllipse>(*Pages[3], {Rect(10, 20, 110, 21), clBlack, clBlue}); // flat: stroked, not filled
    const auto Contents = PrintPages(Dir, Pages);
    EXPECT_EQ(Contents[0], Contents[1]);
    EXPECT_EQ(Contents[0].rfind("[] 0 d\n10 797.5 m\n", 0), 0u) << Contents[0];
    EXPECT_TRUE(EndsWith(Contents[0], " c\n0 0 0 RG\n1 w\ns\n")) << Contents[0];
    EXPECT_TRUE(EndsWith(Contents[2], " c\n0 0 1 rg\nh\nf\n")) << Contents[2];
    EXPECT_EQ(Contents[2].find("RG"), std::string::npos);
    EXPECT_TRUE(EndsWith(Contents[3], " c\n0 0 0 RG\n1 w\nS\nn\n")) << Contents[3];
    EXPECT_EQ(Contents[3].find(" rg"), std::string::npos);
}

TEST(PRShapePrint, NotPrintableShapesAreSkipped)
{
    TTempDir Dir;
    std::vector<std::unique_ptr<TPageFixture>> Pages;
    Pages.push_back(std::make_unique<TPageFixture>());
    AddShape<TPRRect>(*Pages[0], {Rect(10, 20, 110, 70)})->SetPrintable(false);
    AddShape<TPREllipse>(*Pages[0], {Rect(10, 20, 110, 70)})->SetPrintable(false);
    auto* Bare = Pages[0]->AddItem<TPRShape>("Bare", Rect(10, 20, 110, 70));
    Bare->SetFillColor(clRed);
    EXPECT_EQ(PrintPages(Dir, Pages)[0], "");
}

// The pen is the line width made whole (halves to even): count the outline's pixels across the middle.
TEST(PRShapeView, PenWidthIsTheLineWidthMadeWhole)
{
    const std::pair<float, int> Cases[] = {{0, 2}, {1, 2}, {2.5f, 4}, {3.5f, 8}};
    for (auto [Width, Pixels] : Cases) {
        TPRRect Shape;
        Shape.SetBounds(0, 0, 40, 30);
        Shape.SetLineWidth(Width);
        const QImage Image = Render(Shape);
        int Dark = 0;
        for (int X = 0; X < Image.width(); ++X)
            Dark += Image.pixel(X, 20) == qRgb(0, 0, 0);
        EXPECT_EQ(Dark, Pixels) << Width;
    }
}

TEST(PRShapeView, RectangleFillAndOutline)
{
    TPRRect Shape;
    Shape.SetBounds(0, 0, 40, 30);
    Shape.SetFillColor(0x00FF00);
    Shape.SetLineColor(clBlue);
    QImage Image = Render(Shape);
    EXPECT_EQ(Image.pixel(5 + 20, 5 + 15), qRgb(0, 255, 0));
    // The outline runs along the first and the last pixel of each side.
    EXPECT_EQ(Image.pixel(5, 5 + 15), qRgb(0, 0, 255));
    EXPECT_EQ(Image.pixel(5 + 39, 5 + 15), qRgb(0, 0, 255));
    EXPECT_EQ(Image.pixel(5 + 20, 5 + 29), qRgb(0, 0, 255));
    EXPECT_EQ(Image.pixel(5 + 40, 5 + 15), qRgb(255, 255, 255));

    // Without a line colour: the fill alone, one pixel short of the right and bottom edges.
    Shape.SetLineColor(clNone);
    Image = Render(Shape);
    EXPECT_EQ(Image.pixel(5, 5 + 15), qRgb(0, 255, 0));
    EXPECT_EQ(Image.pixel(5 + 38, 5 + 15), qRgb(0, 255, 0));
    EXPECT_EQ(Image.pixel(5 + 39, 5 + 15), qRgb(255, 255, 255));

    // Dotted: the top edge alternates.
    Shape.SetLineColor(clBlack);
    Shape.SetFillColor(clNone);
    Shape.SetLineStyle(psDot);
    Image = Render(Shape);
    int Ink = 0;
    for (int X = 5; X < 45; ++X)
        Ink += Image.pixel(X, 5) == qRgb(0, 0, 0);
    EXPECT_GT(Ink, 5);
    EXPECT_LT(Ink, 35);
    EXPECT_EQ(Image.pixel(5 + 20, 5 + 15), qRgb(255, 255, 255)); // no fill
}

TEST(PRShapeView, EllipseFillAndOutline)
{
    TPREllipse Shape;
    Shape.SetBounds(0, 0, 60, 40);
    Shape.SetFillColor(clRed);
    Shape.SetLineColor(clBlue);
    QImage Image = Render(Shape);
    EXPECT_EQ(Image.pixel(5 + 30, 5 + 20), qRgb(255, 0, 0));
    EXPECT_EQ(Image.pixel(5 + 1, 5 + 1), qRgb(255, 255, 255)); // outside the ellipse
    int Blue = 0;
    for (int Y = 5; Y < 45; ++Y)
        Blue += Image.pixel(5 + 29, Y) == qRgb(0, 0, 255);
    EXPECT_GE(Blue, 2); // top and bottom of the outline

    // psClear: no outline even with a line colour.
    Shape.SetLineStyle(psClear);
    Image = Render(Shape);
    Blue = 0;
    for (int Y = 5; Y < 45; ++Y)
        Blue += Image.pixel(5 + 29, Y) == qRgb(0, 0, 255);
    EXPECT_EQ(Blue, 0);
    EXPECT_EQ(Image.pixel(5 + 30, 5 + 20), qRgb(255, 0, 0));
}
