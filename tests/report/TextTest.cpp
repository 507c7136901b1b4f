// The text item base and the multi-line text item: settings, text, the printed operators and the
// character placement of the design view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QImage>
#include <QPainter>

#include "ReportTestUtil.h"
#include "report/PReport.h"
#include "tests/TestSupport.h"

using namespace reporttest;
using testsupport::TTempDir;

TEST(PRCustomLabel, FontClassNames)
{
    struct TCase {
        TPRFontName Name;
        bool Bold, Italic;
        const char* Expected;
    };
    // Plain Times is named Times-Roman, but every bold or italic Times drops "Roman". The other
    // two families only gain a -Bold, -Italic or -BoldItalic suffix.
    const TCase Cases[] = {
        {fnFixedWidth, false, false, "FixedWidth"},
        {fnArial, false, false, "Arial"},
        {fnTimesRoman, false, false, "Times-Roman"},
        {fnFixedWidth, true, false, "FixedWidth-Bold"},
        {fnArial, true, false, "Arial-Bold"},
        {fnTimesRoman, true, false, "Times-Bold"},
        {fnFixedWidth, false, true, "FixedWidth-Italic"},
        {fnArial, false, true, "Arial-Italic"},
        {fnTimesRoman, false, true, "Times-Italic"},
        {fnFixedWidth, true, true, "FixedWidth-BoldItalic"},
        {fnArial, true, true, "Arial-BoldItalic"},
        {fnTimesRoman, true, true, "Times-BoldItalic"},
    };
    for (const TCase& C : Cases) {
        TPRText Item;
        Item.SetFontName(C.Name);
        Item.SetFontBold(C.Bold);
        Item.SetFontItalic(C.Italic);
        EXPECT_EQ(Item.GetFontClassName(), C.Expected);
        // The screen font takes its family from ITEM_FONT_NAMES, indexed by the item's font name.
        EXPECT_EQ(Item.Font().Name, ITEM_FONT_NAMES[C.Name]);
        EXPECT_EQ(Item.Font().Bold, C.Bold);
        EXPECT_EQ(Item.Font().Italic, C.Italic);
    }
}

TEST(PRCustomLabel, SettersStoreChangesAndIgnoreOutOfRangeValues)
{
    TPRText Item;
    EXPECT_EQ(Item.GetFontName(), fnArial);
    EXPECT_EQ(Item.GetFontSize(), 12.0f);
    // The screen font is 9 points for the default 12, three quarters of the PDF size.
    EXPECT_EQ(Item.Font().Size, 9);
    EXPECT_EQ(Item.GetLeading(), 14.0f);
    EXPECT_FALSE(Item.GetWordWrap());
    EXPECT_TRUE(Item.Lines().isEmpty());

    // Screen font points: three quarters, halves to the even neighbour.
    for (auto [Size, Screen] : {std::pair{30.0f, 22}, {48.0f, 36}, {12.0f, 9}, {10.0f, 8}, {2.0f, 2}}) {
        Item.SetFontSize(Size);
        // 30 gives 22.5 and becomes 22, 10 gives 7.5 and becomes 8, and 2 gives 1.5 and becomes 2.
        EXPECT_EQ(Item.Font().Size, Screen) << Size;
    }
    // Set back to 12 before counting, so the later SetFontSize(12) stores an equal value.
    Item.SetFontSize(12);

    // The counter is connected after the defaults are set. No call below changes a value: each is
    // either refused (zero, negative, NaN) or equal to the current value, so no repaint is
    // requested.
    TRepaints Repaints(Item);
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    Item.SetFontSize(0);
    Item.SetFontSize(-5);
    Item.SetFontSize(NaN);
    Item.SetFontSize(12);
    Item.SetWordSpace(-1);
    Item.SetLeading(-1);
    Item.SetLeading(NaN);
    Item.SetCharSpace(NaN);
    EXPECT_EQ(Item.GetFontSize(), 12.0f);
    EXPECT_EQ(Item.GetWordSpace(), 0.0f);
    EXPECT_EQ(Item.GetLeading(), 14.0f);
    EXPECT_EQ(Item.GetCharSpace(), 0.0f);
    EXPECT_EQ(Repaints.Count, 0);

    // clNone raises an Exception with this message, and a value outside the colour range raises
    // EPdfInvalidValue. Neither changes the stored black.
    EXPECT_EQ(Message([&] { Item.SetFontColor(clNone); }), "the color you selected is not allowed.");
    EXPECT_THROW(Item.SetFontColor(0x10000000), EPdfInvalidValue);
    EXPECT_EQ(Item.GetFontColor(), 0);
    Item.SetFontColor(clWindow); // system colours are kept
    EXPECT_EQ(Item.GetFontColor(), clWindow);
    // Negative character spacing is accepted, unlike negative word spacing, and a leading of 0 is
    // accepted although -1 is not.
    Item.SetCharSpace(-3);
    Item.SetWordSpace(0.5f);
    Item.SetLeading(0);
    Item.SetWordWrap(true);
    // One repaint for each of the five changes from clWindow on.
    EXPECT_EQ(Repaints.Count, 5);
}

TEST(PRText, TextJoinsTrimsAndSplits)
{
    TPRText Item;
    Item.Lines() << ""
                 << "  A"
                 << "B  "
                 << "";
    // The empty first and last lines drop out, the kept lines are trimmed, and they are joined
    // with CRLF.
    EXPECT_EQ(Item.GetText(), "A\r\nB");

    // CRLF, a lone CR and a lone LF each end a line.
    Item.SetText("a\r\nb\rc\nd");
    EXPECT_EQ(Item.Lines(), (QStringList{"a", "b", "c", "d"}));
    // A final break gives no empty last line, while leading breaks keep their empty lines.
    Item.SetText("x\r\n");
    EXPECT_EQ(Item.Lines(), QStringList{"x"});
    Item.SetText("\r\n\r\ny");
    EXPECT_EQ(Item.Lines(), (QStringList{"", "", "y"}));
    Item.SetText("");
    EXPECT_TRUE(Item.Lines().isEmpty());

    TRepaints Repaints(Item);
    // Replacing the whole list requests a single repaint.
    Item.SetLines({"one", "two"});
    EXPECT_EQ(Repaints.Count, 1);
    EXPECT_EQ(Item.GetText(), "one\r\ntwo");
}

class PRTextPrint : public ::testing::Test {
protected:
    // Each test prints its fixture page once, and one page gives exactly one content stream.
    std::vector<std::string> Print()
    {
        const auto Contents = PrintedContents(PrintToFile(Dir / "text.pdf", {F.Page.get()}));
        EXPECT_EQ(Contents.size(), 1u);
        return Contents;
    }
    TTempDir Dir;
    TPageFixture F;
};

TEST_F(PRTextPrint, OperatorSequence)
{
    auto* Item = F.AddItem<TPRText>("PRText1", Rect(10, 20, 210, 80));
    Item->SetFontName(fnTimesRoman);
    Item->SetFontBold(true);
    Item->SetFontSize(20);
    Item->SetFontColor(clRed);
    Item->SetCharSpace(1);
    Item->SetWordSpace(2);
    Item->SetLeading(24);
    Item->Lines() << QString::fromUtf8("Žluťoučký") << "(kůň)";
    // Font, colour, character spacing, word spacing and leading come first, then one text block
    // with T* between lines, and parentheses in the text are escaped. The Td y values in these
    // tests fit 842 minus the item's top minus 0.85 times the font size: 842 - 20 - 17 = 805.
    EXPECT_EQ(Print()[0], "/F1 20 Tf\n1 0 0 rg\n1 Tc\n2 Tw\n24 TL\n"
                          "BT\n10 805 Td\n(\x8Elu\x9Dou\xE8k\xFD) Tj\nT*\n(\\(k\xF9\xF2\\)) Tj\nET\n");
}

TEST_F(PRTextPrint, AnEmptyItemStillSelectsFontColourAndSpacing)
{
    F.AddItem<TPRText>("PRText1", Rect(10, 20, 210, 80));
    // The item's Arial 12 differs from the page's starting font, so Tf is written. Zero spacings
    // write no Tc or Tw, and no lines write no Tj. The y is 842 - 20 - 10.2 = 811.8.
    EXPECT_EQ(Print()[0], "/F0 12 Tf\n0 0 0 rg\n14 TL\nBT\n10 811.8 Td\nET\n");
}

TEST_F(PRTextPrint, WordWrapBreaksBetweenWordsAndTheBottomCutsTheText)
{
    // The items are 50 points wide, and the baseline is 842 - 742 - 8.5 = 91.5.
    auto* Wrapped = F.AddItem<TPRText>("Wrapped", Rect(10, 742, 60, 792));
    Wrapped->SetFontSize(10);
    Wrapped->SetLeading(12);
    Wrapped->SetWordWrap(true);
    Wrapped->SetText("Hello world again");
    // Cut differs from Wrapped only in being 30 instead of 50 high. In the expected output it
    // loses its third line while its second T* stays.
    auto* Cut = F.AddItem<TPRText>("Cut", Rect(10, 742, 60, 772));
    Cut->SetFontSize(10);
    Cut->SetLeading(12);
    Cut->SetWordWrap(true);
    Cut->SetText("Hello world again");
    // Without wrapping, the expected output shows one line that stops after "world". From the
    // second item on, TL is not written again, since the leading is already 12.
    auto* Unwrapped = F.AddItem<TPRText>("Unwrapped", Rect(10, 742, 60, 792));
    Unwrapped->SetFontSize(10);
    Unwrapped->SetLeading(12);
    Unwrapped->SetText("Hello world again");
    // Arial 10 is the font every page starts with: no Tf.
    EXPECT_EQ(Print()[0], "0 0 0 rg\n12 TL\n"
                          "BT\n10 91.5 Td\n(Hello ) Tj\nT*\n(world ) Tj\nT*\n(again) Tj\nET\n"
                          "0 0 0 rg\nBT\n10 91.5 Td\n(Hello ) Tj\nT*\n(world ) Tj\nT*\nET\n"
                          "0 0 0 rg\nBT\n10 91.5 Td\n(Hello world) Tj\nET\n");
}

TEST_F(PRTextPrint, ValuesTheCanvasRefusesRaiseOnPrintAndPaint)
{
    struct TCase {
        std::function<void(TPRText&)> Set;
        const char* Message;
    };
    // Each setter accepts these values, but the canvas refuses them when the item is printed or
    // painted, with the same message both ways.
    const TCase Cases[] = {
        {[](TPRText& T) { T.SetFontSize(301); }, "SetCharSpace --invalid font size"},
        {[](TPRText& T) { T.SetCharSpace(301); }, "SetCharSpace --invalid char space"},
        {[](TPRText& T) { T.SetCharSpace(-31); }, "SetCharSpace --invalid char space"},
        {[](TPRText& T) { T.SetLeading(301); }, "SetLeading --invalid font size"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Message);
        // Each case gets its own page, item and report, and the report is given no file name.
        TPageFixture Page;
        auto* Item = Page.AddItem<TPRText>("PRText1", Rect(0, 0, 100, 30));
        C.Set(*Item);
        TPReport Report;
        Report.BeginDoc();
        EXPECT_EQ(Message([&] { Report.Print(Page.Page.get()); }), C.Message);
        QImage Image(100, 30, QImage::Format_RGB32);
        // Painting runs into the same refusal as printing and raises the same message.
        EXPECT_EQ(Message([&] { Item->PaintTo(Image); }), C.Message);
    }
}

// The design view places each character where the PDF places it.
TEST(PRTextView, InternalTextOutAdvancesByPdfWidths)
{
    TPageFixture F;
    auto* Item = F.AddItem<TPRText>("PRText1", Rect(0, 0, 200, 40));
    Item->SetWordSpace(3);
    // The measuring canvas of the item's internal document is set to Arial 12 with character
    // spacing 1, and InternalTextOut advances by its widths.
    TPdfCanvas& MC = *Item->GetInternalDoc()->GetCanvas();
    MC.SetFont("Arial", 12);
    MC.SetCharSpace(1);
    QImage Image(200, 40, QImage::Format_RGB32);
    QPainter Painter(&Image);
    TPaintCanvas Canvas(&Painter);
    // Per character: its width with the character spacing; a blank also takes the item's word spacing.
    const float Expected = 5 + MC.TextWidth("a b") + 1 + 3;
    // The result is the x after the last character, starting from 5.
    EXPECT_NEAR(Item->InternalTextOut(Canvas, MC, QString("a b"), 5, 0), Expected, 1e-4);
    // A final line break is not drawn.
    EXPECT_NEAR(Item->InternalTextOut(Canvas, MC, QString("a b\r\n"), 5, 0), Expected, 1e-4);
    // A text that is only a line break draws nothing and returns the starting x.
    EXPECT_EQ(Item->InternalTextOut(Canvas, MC, std::string("\r\n"), 5, 0), 5);
}

TEST(PRTextView, PaintLaysOutTheUntrimmedLines)
{
    TPageFixture F;
    auto* Item = F.AddItem<TPRText>("PRText1", Rect(0, 0, 300, 200));
    Item->SetFontSize(40);
    // A leading of 50 puts the line bands at 0, 50, 100 and 150.
    Item->SetLeading(50);
    Item->Lines() << ""
                  << "  A"
                  << "B  "
                  << "";
    QImage Image(300, 200, QImage::Format_RGB32);
    Image.fill(Qt::white);
    // The scans stay 2 pixels inside the item because the navy frame would count as ink: the qGray
    // of (0, 0, 128) is 20, below 100.
    Item->PaintTo(Image);

    // The empty first line leaves its band empty; the blanks move the A right by two blank widths.
    EXPECT_FALSE(HasInk(Image, 2, 2, 297, 48));
    int FirstX = -1;
    ASSERT_TRUE(HasInk(Image, 2, 52, 297, 98, &FirstX));
    EXPECT_GE(FirstX, 20); // two blanks of Arial 40: 22.24 points
    EXPECT_TRUE(HasInk(Image, 2, 102, 297, 148));
    EXPECT_FALSE(HasInk(Image, 2, 152, 297, 197));

    // The frame: navy, dotted.
    int Navy = 0, White = 0;
    // A dotted frame leaves both navy and white pixels along the top row.
    for (int X = 0; X < 300; ++X)
        (Image.pixel(X, 0) == qRgb(0, 0, 128) ? Navy : White) += 1;
    EXPECT_GT(Navy, 50);
    EXPECT_GT(White, 50);
    int RightNavy = 0;
    // The right edge at x 299 is framed as well.
    for (int Y = 0; Y < 200; ++Y)
        RightNavy += Image.pixel(299, Y) == qRgb(0, 0, 128);
    EXPECT_GT(RightNavy, 30);
}

TEST(PRTextView, PaintStopsBelowTheBottom)
{
    TPageFixture F;
    auto* Item = F.AddItem<TPRText>("PRText1", Rect(0, 0, 200, 100));
    Item->SetFontSize(20);
    // A leading of 30 puts the lines at 0, 30, 60 and 90.
    Item->SetLeading(30);
    Item->SetText("one\ntwo\nthree\nfour");
    QImage Image(200, 100, QImage::Format_RGB32);
    Image.fill(Qt::white);
    Item->PaintTo(Image);
    EXPECT_TRUE(HasInk(Image, 2, 2, 197, 28));
    EXPECT_TRUE(HasInk(Image, 2, 32, 197, 58));
    EXPECT_TRUE(HasInk(Image, 2, 62, 197, 88));
    // The fourth line would start at 90, below 100 - 20: it is not drawn.
    EXPECT_FALSE(HasInk(Image, 2, 90, 197, 98));
}
