// The single-line label: its settings, the operators it prints (alignment, clipping, justification) and
// where its design view places the caption.
#include <gtest/gtest.h>

#include <QImage>

#include "ReportTestUtil.h"
#include "platform/ComponentReader.h"
#include "report/PRLabel.h"
#include "tests/TestSupport.h"

using namespace reporttest;
using testsupport::TTempDir;

namespace {

TPRLabel* AddLabel(TPageFixture& F, const TRect& ABounds, const QString& ACaption, float AFontSize = 12)
{
    auto* Label = F.AddItem<TPRLabel>(QString("Label%1").arg(F.Panel->ControlCount() + 1), ABounds);
    Label->SetCaption(ACaption);
    Label->SetFontSize(AFontSize);
    return Label;
}

// The first column of AImage holding a dark pixel, or -1.
int FirstInkColumn(const QImage& AImage)
{
    for (int X = 0; X < AImage.width(); ++X)
        for (int Y = 0; Y < AImage.height(); ++Y)
            if (qGray(AImage.pixel(X, Y)) < 128) return X;
    return -1;
}

// The last column of AImage holding a dark pixel, or -1.
int LastInkColumn(const QImage& AImage)
{
    for (int X = AImage.width() - 1; X >= 0; --X)
        for (int Y = 0; Y < AImage.height(); ++Y)
            if (qGray(AImage.pixel(X, Y)) < 128) return X;
    return -1;
}

QImage Render(TControl& AControl)
{
    QImage Image(AControl.GetWidth(), AControl.GetHeight(), QImage::Format_RGB32);
    Image.fill(Qt::white);
    AControl.PaintTo(Image);
    return Image;
}

} // namespace

TEST(PRLabel, DefaultsAndSetters)
{
    TPRLabel Label;
    EXPECT_EQ(Label.GetAlignment(), taLeftJustify);
    EXPECT_FALSE(Label.GetClipping());
    EXPECT_FALSE(Label.GetAlignJustified());
    EXPECT_EQ(Label.GetFontName(), fnArial);
    EXPECT_EQ(Label.GetFontSize(), 12.0f);
    EXPECT_EQ(Label.GetWidth(), 100);
    EXPECT_EQ(Label.GetHeight(), 30);

    TRepaints Repaints(Label);
    Label.SetAlignment(taLeftJustify);
    Label.SetAlignJustified(false);
    Label.SetClipping(true); // a plain field
    EXPECT_EQ(Repaints.Count, 0);
    Label.SetAlignment(taCenter);
    Label.SetAlignJustified(true);
    Label.SetCaption("x");
    Label.SetCaption("x");
    EXPECT_EQ(Repaints.Count, 3);
    EXPECT_EQ(Label.GetAlignment(), taCenter);
    EXPECT_TRUE(Label.GetAlignJustified());
    EXPECT_TRUE(Label.GetClipping());
}

TEST(PRLabel, StoredLayoutSetsThePublishedProperties)
{
    TPRPage Owner;
    const auto Made = ReadComponents(R"({"components": [
      {"class": "TPRLayoutPanel", "name": "Panel1", "children": [
        {"class": "TPRLabel", "name": "PRLabel1", "bounds": [5, 6, 70, 20],
         "properties": [["Caption", "Hi"], ["Clipping", true], ["Alignment", "taRightJustify"],
                        ["AlignJustified", true], ["FontSize", 9]]}]}]})",
                                     &Owner);
    ASSERT_EQ(Made.size(), 2u);
    auto* Label = qobject_cast<TPRLabel*>(Made[1]);
    ASSERT_NE(Label, nullptr);
    EXPECT_EQ(Label->GetCaption(), "Hi");
    EXPECT_TRUE(Label->GetClipping());
    EXPECT_EQ(Label->GetAlignment(), taRightJustify);
    EXPECT_TRUE(Label->GetAlignJustified());
    EXPECT_EQ(Label->GetFontSize(), 9.0f);
    EXPECT_EQ(Label->Parent(), Made[0]);
}

TEST(PRLabel, TextWidthFollowsSpacingAndJustification)
{
    TPageFixture F;
    // Arial: s 500, t 278, i 222 thousandths; 2000 at size 20 is 40 points.
    auto* Label = AddLabel(F, Rect(10, 20, 110, 50), "sssti", 20);
    EXPECT_FLOAT_EQ(Label->GetTextWidth(), 40);
    Label->SetCharSpace(2);
    EXPECT_FLOAT_EQ(Label->GetTextWidth(), 48);
    Label->SetAlignJustified(true); // the item's own spacing has no effect
    EXPECT_FLOAT_EQ(Label->GetTextWidth(), 100);
    EXPECT_FLOAT_EQ(Label->GetInternalDoc()->GetCanvas()->Attribute().GetCharSpace(), 15);
    Label->SetBounds(10, 20, 30, 30); // narrower than the caption: no spacing
    EXPECT_FLOAT_EQ(Label->GetTextWidth(), 40);
    EXPECT_FLOAT_EQ(Label->GetInternalDoc()->GetCanvas()->Attribute().GetCharSpace(), 0);
}

class PRLabelPrint : public ::testing::Test {
protected:
    std::string Print()
    {
        const auto Contents = PrintedContents(PrintToFile(Dir / "label.pdf", {F.Page.get()}));
        EXPECT_EQ(Contents.size(), 1u);
        return Contents.empty() ? std::string() : Contents[0];
    }
    TTempDir Dir;
    TPageFixture F;
};

TEST_F(PRLabelPrint, FontColourSpacingsThenTheTextRectangle)
{
    auto* Label = AddLabel(F, Rect(10, 20, 110, 50), QString::fromUtf8("Kůň (1)"));
    Label->SetFontName(fnTimesRoman);
    Label->SetFontItalic(true);
    Label->SetFontColor(clRed);
    Label->SetWordSpace(1);
    Label->SetCharSpace(2);
    EXPECT_EQ(Print(), "/F1 12 Tf\n1 0 0 rg\n1 Tw\n2 Tc\nBT\n10 811.8 Td\n(K\xF9\xF2 \\(1\\)) Tj\nET\n");
}

// Justified, the character spacing makes the caption as wide as the item, so it starts at the left edge
// whatever the alignment. The spacing is reset to 0 for measuring, so Tc can come twice in a row.
TEST_F(PRLabelPrint, JustifiedCaptionSpansTheItem)
{
    const TAlignment Alignments[] = {taLeftJustify, taRightJustify, taCenter};
    int Top = 20;
    for (TAlignment A : Alignments) {
        auto* Label = AddLabel(F, Rect(10, Top, 110, Top + 30), "sssti", 20);
        Label->SetAlignJustified(true);
        Label->SetAlignment(A);
        Label->SetCharSpace(7); // ignored while justified
        Top += 40;
    }
    EXPECT_EQ(Print(), "/F0 20 Tf\n0 0 0 rg\n15 Tc\nBT\n10 805 Td\n(sssti) Tj\nET\n"
                       "0 0 0 rg\n0 Tc\n15 Tc\nBT\n10 765 Td\n(sssti) Tj\nET\n"
                       "0 0 0 rg\n0 Tc\n15 Tc\nBT\n10 725 Td\n(sssti) Tj\nET\n");
}

// One character, or a caption wider than the item: no spacing, aligned as Alignment says.
TEST_F(PRLabelPrint, JustifiedWithoutRoomPrintsUnspaced)
{
    auto* One = AddLabel(F, Rect(10, 20, 110, 50), "W", 20); // 18.88 wide
    One->SetAlignJustified(true);
    One->SetAlignment(taRightJustify);
    auto* Centred = AddLabel(F, Rect(10, 60, 110, 90), "W", 20);
    Centred->SetAlignJustified(true);
    Centred->SetAlignment(taCenter);
    auto* Wide = AddLabel(F, Rect(10, 100, 110, 130), "ssssssssssss", 20); // 120 wide
    Wide->SetAlignJustified(true);
    Wide->SetClipping(true);
    auto* WideCentred = AddLabel(F, Rect(10, 140, 110, 170), "ssssssssssss", 20);
    WideCentred->SetAlignJustified(true);
    WideCentred->SetAlignment(taCenter);
    EXPECT_EQ(Print(), "/F0 20 Tf\n0 0 0 rg\nBT\n91 805 Td\n(W) Tj\nET\n"
                       "0 0 0 rg\nBT\n51 765 Td\n(W) Tj\nET\n"
                       "0 0 0 rg\nq\n10 742 m\n10 712 l\n110 712 l\n110 742 l\nh\nW\nn\n"
                       "BT\n10 725 Td\n(ssssssssssss) Tj\nET\nQ\n"
                       "0 0 0 rg\nBT\n0 685 Td\n(ssssssssssss) Tj\nET\n");
}

TEST_F(PRLabelPrint, AnEmptyCaptionPrintsNothing)
{
    AddLabel(F, Rect(10, 20, 110, 50), "");
    EXPECT_EQ(Print(), "");
}

// Spacing the canvas refuses raises from printing, the design view and measuring alike.
TEST(PRLabelFailures, SpacingTheCanvasRefuses)
{
    struct TCase {
        const char* Name;
        std::function<void(TPRLabel&)> Set;
    };
    const TCase Cases[] = {
        // FixedWidth 12.5: two characters of 7.5; 400 wide asks for a spacing of 385.
        {"justified 385",
         [](TPRLabel& L) {
             L.SetFontName(fnFixedWidth);
             L.SetFontSize(12.5f);
             L.SetCaption("ab");
             L.SetBounds(0, 0, 400, 30);
             L.SetAlignJustified(true);
         }},
        {"char space 301", [](TPRLabel& L) { L.SetCharSpace(301); }},
        {"char space -31", [](TPRLabel& L) { L.SetCharSpace(-31); }},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TPageFixture F;
        auto* Label = AddLabel(F, Rect(0, 0, 100, 30), "ab");
        C.Set(*Label);
        EXPECT_EQ(Message([&] { Label->GetTextWidth(); }), "SetCharSpace --invalid char space");
        QImage Image(Label->GetWidth(), 30, QImage::Format_RGB32);
        EXPECT_EQ(Message([&] { Label->PaintTo(Image); }), "SetCharSpace --invalid char space");
        TPReport Report;
        Report.BeginDoc();
        EXPECT_EQ(Message([&] { Report.Print(F.Page.get()); }), "SetCharSpace --invalid char space");
    }
}

TEST(PRLabelView, AnEmptyCaptionShowsNothing)
{
    TPageFixture F;
    auto* Label = AddLabel(F, Rect(0, 0, 100, 30), "");
    EXPECT_EQ(FirstInkColumn(Render(*Label)), -1);
    for (int X = 0; X < 100; ++X) // no frame either
        ASSERT_EQ(Render(*Label).pixel(X, 0), qRgb(255, 255, 255));
}

// "ssss" in Arial 20.5 is 41 points wide: centred in 100 pixels it starts at 29.5, drawn at 30; right
// aligned at 59.
TEST(PRLabelView, AlignmentPlacesTheCaptionInWholePixels)
{
    TPageFixture F;
    auto* Label = AddLabel(F, Rect(0, 0, 100, 30), "ssss", 20.5f);
    ASSERT_FLOAT_EQ(Label->GetTextWidth(), 41);
    const int Left = FirstInkColumn(Render(*Label));
    ASSERT_GE(Left, 0);
    Label->SetAlignment(taCenter);
    EXPECT_EQ(FirstInkColumn(Render(*Label)), Left + 30);
    Label->SetAlignment(taRightJustify);
    EXPECT_EQ(FirstInkColumn(Render(*Label)), Left + 59);
}

TEST(PRLabelView, JustifiedCaptionSpreadsOverTheItem)
{
    TPageFixture F;
    auto* Label = AddLabel(F, Rect(0, 0, 100, 30), "sssti", 20);
    const QImage Plain = Render(*Label);
    EXPECT_LT(LastInkColumn(Plain), 42);
    Label->SetAlignJustified(true);
    const QImage Justified = Render(*Label);
    EXPECT_EQ(FirstInkColumn(Justified), FirstInkColumn(Plain));
    EXPECT_GT(LastInkColumn(Justified), 92); // the i is drawn at 4 x (10 + 15) = 100 - its own width
}
