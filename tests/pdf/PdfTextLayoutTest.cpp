// Text measuring and layout on the page canvas, and a rendered page read back by pdftotext.
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "pdf/PdfDoc.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfFonts.h"
#include "pdf/PdfRegistry.h"
#include "tests/TestSupport.h"
#include "tests/pdf/PdfTestUtil.h"

using testsupport::ExpectRaises;

namespace {

// Arial (Helvetica metrics) at size 10 on a fresh page, as every page starts.
class LayoutTest : public pdftest::TCanvasFixture {
protected:
    // The two-decimal text of a width, as the content stream would carry it.
    static std::string R(float AValue) { return FloatToStrR(AValue); }
};

// ---------------------------------------------------------------------------------------------
// Measuring.

TEST_F(LayoutTest, TextWidthAddsGlyphWidthsAndSpacing)
{
    // With Helvetica widths at size 10, H 7.22 + e 5.56 + l 2.22 + l 2.22 + o 5.56 gives 22.78,
    // and a trailing blank adds 2.78 for 25.56.
    EXPECT_EQ(R(Canvas->TextWidth("Hello")), "22.78");
    EXPECT_EQ(R(Canvas->TextWidth("Hello ")), "25.56");
    EXPECT_EQ(Canvas->TextWidth(""), 0);
    // Codes below 32 have no width, so they get no character spacing either.
    Canvas->SetCharSpace(1);
    // The spacing after the last character is taken off the sum, so an empty text with character
    // spacing 1 measures -1.
    EXPECT_EQ(Canvas->TextWidth(""), -1);
    // H 7.22 + i 2.22 = 9.44, plus 1 spacing after each of the two characters, less 1 for the
    // last, gives 10.44. The CR LF in the next line adds neither width nor spacing.
    EXPECT_EQ(R(Canvas->TextWidth("Hi")), "10.44");
    EXPECT_EQ(R(Canvas->TextWidth("H\r\ni")), "10.44");
    Canvas->SetCharSpace(0);

    // A blank gets word spacing, except as the last character.
    Canvas->SetWordSpace(2);
    // a 5.56 + blank 2.78 + b 5.56 = 13.9, plus 2 for the inner blank, gives 15.9.
    EXPECT_EQ(R(Canvas->TextWidth("a b")), "15.9");
    EXPECT_EQ(R(Canvas->TextWidth("a ")), "8.34");

    // Scaling shrinks the glyphs, not the spacings.
    Canvas->SetHorizontalScaling(50);
    Canvas->SetCharSpace(1);
    EXPECT_EQ(R(Canvas->TextWidth("a b")), "10.95"); // 2.78+1, 1.39+1+2, 2.78+1, less 1
    Canvas->SetWordSpace(0);
    // With word spacing off, half of 9.44 is 4.72, plus 2 character spacings less 1, gives 5.72.
    EXPECT_EQ(R(Canvas->TextWidth("Hi")), "5.72");
}

TEST_F(LayoutTest, TextWidthFollowsFontAndSize)
{
    Canvas->SetFont("FixedWidth", 12);
    // FixedWidth is 0.6 of the size per character, so 7.2 at size 12 and 21.6 for three
    // characters.
    EXPECT_EQ(R(Canvas->TextWidth("abc")), "21.6");
    Canvas->SetFont("Times-Bold", 20);
    EXPECT_EQ(R(Canvas->TextWidth("%")), "20"); // Times-Bold % is 1000
    Canvas->SetFont("Arial", 10);
    EXPECT_EQ(R(Canvas->TextWidth("\xA0\xAD")), "0"); // no-break space and soft hyphen measure 0
}

TEST_F(LayoutTest, MeasureTextCountsWhatFits)
{
    const float Hello = Canvas->TextWidth("Hello");
    // A character counts while the running width stays at or below the limit. 22.77 falls 0.01
    // short of "Hello", and 7.21 short of H's 7.22.
    EXPECT_EQ(Canvas->MeasureText("Hello", Hello), 5); // an exact fit still counts
    EXPECT_EQ(Canvas->MeasureText("Hello", 22.77f), 4);
    EXPECT_EQ(Canvas->MeasureText("Hello", 7.21f), 0);
    EXPECT_EQ(Canvas->MeasureText("Hello", 1e9f), 5);
    EXPECT_EQ(Canvas->MeasureText("", 10), 0);
    // A negative limit fits nothing and does not raise.
    EXPECT_EQ(Canvas->MeasureText("Hello", -1), 0);
    // The spacing after the last counted character is not taken off.
    Canvas->SetCharSpace(1);
    const float Hi = Canvas->TextWidth("Hi");
    EXPECT_EQ(R(Hi), "10.44");
    // MeasureText adds the spacing after each character it counts: H 7.22 + 1 = 8.22, then i 2.22
    // + 1 = 11.44, which passes 10.44 and only fits once the limit is 11.44.
    EXPECT_EQ(Canvas->MeasureText("Hi", Hi), 1);
    EXPECT_EQ(Canvas->MeasureText("Hi", Hi + 1), 2);
    // Only a NaN width raises; infinite or negative widths are plain numbers here.
    ExpectRaises<EPdfInvalidValue>([&] { Canvas->MeasureText("Hi", std::nanf("")); },
                                   "MeasureText --width is not a number.");
}

// ---------------------------------------------------------------------------------------------
// Words.

TEST(GetNextWord, SplitsAfterBlanksAndCrLf)
{
    struct TCase {
        std::string Text;
        std::vector<std::string> Words;
    };
    const TCase Cases[] = {
        {"ab cd", {"ab ", "cd"}},   {"a\r\nb", {"a\r\n", "b"}},     {"a\rb", {"a\rb"}},   {"a\nb", {"a\nb"}},
        {"a  b", {"a ", " ", "b"}}, {"\r\n\r\n", {"\r\n", "\r\n"}}, {" x ", {" ", "x "}}, {"", {}},
    };
    // Index is 1-based and, after the empty word that ends the loop, stands one past the last
    // character.
    for (const TCase& Case : Cases) {
        int32_t Index = 1;
        std::vector<std::string> Words;
        std::string Word;
        // A word ends after a blank or after a CR LF pair; a lone CR or LF stays inside it, and a
        // second blank becomes a word of its own.
        while (!(Word = TPdfCanvas::GetNextWord(Case.Text, Index)).empty())
            Words.push_back(Word);
        EXPECT_EQ(Words, Case.Words) << Case.Text;
        EXPECT_EQ(Index, static_cast<int32_t>(Case.Text.size()) + 1) << Case.Text;
    }
}

TEST(GetNextWord, AdvancesIndexPastTheWord)
{
    int32_t Index = 1;
    EXPECT_EQ(TPdfCanvas::GetNextWord("ab cd", Index), "ab ");
    EXPECT_EQ(Index, 4);
    EXPECT_EQ(TPdfCanvas::GetNextWord("ab cd", Index), "cd");
    EXPECT_EQ(Index, 6);
    // At the end the empty word leaves Index where it is.
    EXPECT_EQ(TPdfCanvas::GetNextWord("ab cd", Index), "");
    EXPECT_EQ(Index, 6);
    Index = 0;
    // Index 0 is below the 1-based range; the call raises and Index is left unchanged.
    ExpectRaises<EPdfInvalidValue>([&] { TPdfCanvas::GetNextWord("ab", Index); },
                                   "GetNextWord --index out of range.");
    EXPECT_EQ(Index, 0);
}

// ---------------------------------------------------------------------------------------------
// One line in a rectangle.

TEST_F(LayoutTest, TextRectAlignsAndClips)
{
    // The baseline, 91.5 in every case, sits 0.85 of the font size below Top, 100 - 8.5; alignment
    // moves only the x coordinate.
    const TPdfRect Rect = PdfRect(10, 100, 110, 80);
    const std::string Text = "BT\n%s Td\n(Hello) Tj\nET\n";
    const auto Line = [](const std::string& APoint) { return "BT\n" + APoint + " Td\n(Hello) Tj\nET\n"; };
    struct TCase {
        TPdfAlignment Alignment;
        std::string Point;
    };
    // Center takes half of the free width, rounded: (100 - 22.78) / 2 = 38.61 becomes 39, added to
    // Left 10. An unknown alignment value falls back to left justification.
    const TCase Cases[] = {
        {paLeftJustify, "10 91.5"},
        {paCenter, "49 91.5"},       // R(38.61) = 39
        {paRightJustify, "87 91.5"}, // 100 - R(22.78) = 77
        {static_cast<TPdfAlignment>(7), "10 91.5"},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(Written([&] { Canvas->TextRect(Rect, "Hello", Case.Alignment, false); }), Line(Case.Point))
            << int(Case.Alignment);

    // With clipping, the rectangle path is set as the clip inside q / Q, so the clip ends with the
    // text.
    EXPECT_EQ(Written([&] { Canvas->TextRect(Rect, "Hello", paLeftJustify, true); }),
              "q\n10 100 m\n10 80 l\n110 80 l\n110 100 l\nh\nW\nn\n" + Line("10 91.5") + "Q\n");
}

TEST_F(LayoutTest, TextRectRoundsHalvesToEven)
{
    Canvas->SetFont("FixedWidth", 10); // 6 points per character
    const auto Point = [&](float ARight, TPdfAlignment AAlignment, const std::string& AText) {
        const std::string S =
            Written([&] { Canvas->TextRect(PdfRect(0, 100, ARight, 0), AText, AAlignment, false); });
        // Skips the leading "BT\n" and keeps what stands before " Td", the x and y of the text
        // start.
        return S.substr(3, S.find(" Td") - 3);
    };
    // Three FixedWidth characters at size 10 are 18 wide: (99 - 18) / 2 = 40.5 rounds down to even
    // 40, and (101 - 18) / 2 = 41.5 up to 42.
    EXPECT_EQ(Point(99, paCenter, "abc"), "40 91.5");         // 40.5 -> 40
    EXPECT_EQ(Point(101, paCenter, "abc"), "42 91.5");        // 41.5 -> 42
    Canvas->SetFont("FixedWidth", 7.5f);                      // 4.5 points per character
    // The text width is rounded before it is taken from Right: 4.5 becomes 4 and 13.5 becomes 14.
    // At size 7.5 the baseline is 100 - 6.375, written as 93.63.
    EXPECT_EQ(Point(100, paRightJustify, "a"), "96 93.63");   // R(4.5) = 4
    EXPECT_EQ(Point(100, paRightJustify, "abc"), "86 93.63"); // R(13.5) = 14
}

TEST_F(LayoutTest, TextRectNeverCutsTheText)
{
    // The rectangle is 2 wide and 1 high, yet the whole text is written; only the parentheses are
    // escaped.
    EXPECT_EQ(
        Written([&] { Canvas->TextRect(PdfRect(10, 100, 12, 99), "Hello (world)", paLeftJustify, false); }),
        "BT\n10 91.5 Td\n(Hello \\(world\\)) Tj\nET\n");
}

// ---------------------------------------------------------------------------------------------
// Several lines in a rectangle.

struct TMultiCase {
    const char* Name;
    TPdfRect Rect;
    std::string Text;
    bool WordWrap;
    std::string Expected;
};

TEST_F(LayoutTest, MultilineTextRectLaysOutLines)
{
    Canvas->SetLeading(12);
    // Right on the single sum of the first two words' widths from Left 10, which rounds below the
    // exact sum (so Right - Left cuts the line's last blank); so does 0.15 + 10, the floor of a
    // rectangle whose second line's top is 22.15 - 12.
    const float SumRight = (10 + Canvas->TextWidth("Hello ")) + Canvas->TextWidth("world ");
    // Checks the premise of the case that uses SumRight: the float sum lies below the same sum in
    // long double.
    ASSERT_LT(static_cast<long double>(SumRight),
              static_cast<long double>(10 + Canvas->TextWidth("Hello ")) + Canvas->TextWidth("world "));
    // Both float expressions must give the same value for the case whose Bottom is 0.15.
    ASSERT_EQ(22.15f - 12, 0.15f + 10);
    // That shared float value lies below the exact 10.15, so computing in higher precision would
    // tip the comparison.
    ASSERT_LT(static_cast<long double>(0.15f + 10), static_cast<long double>(0.15f) + 10);
    // Leading 12, Arial 10, width 50 unless noted. With wrap, a word is tested with its trailing
    // blank: "Hello world " is 52.23, wider than 50, so "world " starts a new line, while without
    // wrap MeasureText keeps "Hello world", 49.45, and drops the rest. The first line is always
    // shown; each later line only while its top less the font size stays at or above Bottom: at
    // Bottom 70 the third line's top 76 less 10 is 66, so it stops after its T*. A word wider than
    // the line loses its tail: "Hell" is 17.22, and o would make 22.78.
    const TMultiCase Cases[] = {
        {"wrapped", PdfRect(10, 100, 60, 50), "Hello world again", true,
         "BT\n10 91.5 Td\n(Hello ) Tj\nT*\n(world ) Tj\nT*\n(again) Tj\nET\n"},
        {"cut at the bottom", PdfRect(10, 100, 60, 70), "Hello world again", true,
         "BT\n10 91.5 Td\n(Hello ) Tj\nT*\n(world ) Tj\nT*\nET\n"},
        {"no wrap cuts the line", PdfRect(10, 100, 60, 50), "Hello world again", false,
         "BT\n10 91.5 Td\n(Hello world) Tj\nET\n"},
        {"empty text", PdfRect(10, 100, 60, 50), "", true, "BT\n10 91.5 Td\nET\n"},
        {"two CR LF make an empty line", PdfRect(10, 100, 60, 0), "a\r\n\r\nb", false,
         "BT\n10 91.5 Td\n(a) Tj\nT*\nT*\n(b) Tj\nET\n"},
        {"CR LF at the end stays", PdfRect(10, 100, 60, 0), "ab\r\n", false,
         "BT\n10 91.5 Td\n(ab\\r\\n) Tj\nET\n"},
        {"low rectangle shows one line", PdfRect(10, 100, 60, 95), "a\r\nb", false,
         "BT\n10 91.5 Td\n(a) Tj\nT*\nET\n"},
        {"words wider than the rectangle are cut", PdfRect(10, 100, 30, 0), "Hello world again", true,
         "BT\n10 91.5 Td\n(Hell) Tj\nT*\n(worl) Tj\nT*\n(agai) Tj\nET\n"},
        {"first character too wide", PdfRect(10, 100, 15, 0), "Hello", false, "BT\n10 91.5 Td\n() Tj\nET\n"},
        {"lone CR and LF do not break", PdfRect(10, 100, 200, 0), "a\rb\nc", false,
         "BT\n10 91.5 Td\n(a\\rb\\nc) Tj\nET\n"},
        {"a line ending on Right as a single sum keeps its word", PdfRect(10, 100, SumRight, 0),
         "Hello world again", true, "BT\n10 91.5 Td\n(Hello world) Tj\nT*\n(again) Tj\nET\n"},
        {"a top on the floor as a single sum gets a line", PdfRect(10, 22.15f, 60, 0.15f), "a\r\nb", false,
         "BT\n10 13.65 Td\n(a) Tj\nT*\n(b) Tj\nET\n"},
    };
    // Each case writes into the same page; Written compares only the bytes that case appends.
    for (const TMultiCase& Case : Cases)
        EXPECT_EQ(Written([&] { Canvas->MultilineTextRect(Case.Rect, Case.Text, Case.WordWrap); }),
                  Case.Expected)
            << Case.Name;
}

TEST_F(LayoutTest, MultilineTextRectWrapEdges)
{
    // Right 30 holds "ab " 18 plus "cd" 12 exactly, so the line stays whole; at 29.99 "cd" wraps.
    Canvas->SetFont("FixedWidth", 10); // 6 points per character
    Canvas->SetLeading(10);
    // A line ending exactly on Right keeps its word.
    EXPECT_EQ(Written([&] { Canvas->MultilineTextRect(PdfRect(0, 100, 30, 0), "ab cd", true); }),
              "BT\n0 91.5 Td\n(ab cd) Tj\nET\n");
    EXPECT_EQ(Written([&] { Canvas->MultilineTextRect(PdfRect(0, 100, 29.99f, 0), "ab cd", true); }),
              "BT\n0 91.5 Td\n(ab ) Tj\nT*\n(cd) Tj\nET\n");
    // Word spacing moves the line end, but a word's own ending blank gets none in the test.
    Canvas->SetWordSpace(5);
    // "ab " and "cd " are 36 with no word spacing; "ef" then makes the earlier blank inner and
    // adds its 5, 12 + 11 + 12 + 11 + 12 = 58 > 48, so "ef" wraps, though without word spacing it
    // would fit in 48.
    EXPECT_EQ(Written([&] { Canvas->MultilineTextRect(PdfRect(0, 100, 48, 0), "ab cd ef", true); }),
              "BT\n0 91.5 Td\n(ab cd ) Tj\nT*\n(ef) Tj\nET\n");
    // Leading 0: every line on the first baseline; the bottom test never stops it.
    Canvas->SetWordSpace(0);
    Canvas->SetLeading(0);
    // With leading 0 every following line's top stays 100, and 100 - 10 never falls below Bottom
    // 50.
    EXPECT_EQ(Written([&] { Canvas->MultilineTextRect(PdfRect(0, 100, 100, 50), "a\r\nb\r\nc", false); }),
              "BT\n0 91.5 Td\n(a) Tj\nT*\n(b) Tj\nT*\n(c) Tj\nET\n");
}

// Counts the widths asked for, to show that layout measures each character a bounded number of times.
class TCountingFont : public TPdfArial {
public:
    // Each width query passes through here, so Calls counts the measurements made on any text in
    // this font.
    int32_t GetCharWidth(const std::string& AText, int32_t APos) override
    {
        ++Calls;
        return TPdfArial::GetCharWidth(AText, APos);
    }
    static inline long long Calls = 0;
};

TEST_F(LayoutTest, LayoutMeasuresEachCharacterAtMostTwice)
{
    // The static initializer registers the alias only on the first run of the test in the process.
    static const bool Registered = [] {
        PdfLazRegisterClassAlias(ClassOf<TCountingFont>("TCountingFont"), "CountingFont");
        return true;
    }();
    (void)Registered;
    Canvas->SetFont("CountingFont", 10);
    Canvas->SetLeading(12);

    std::string Text;
    // Every seventh word ends in CR LF, so the text has both word breaks and line breaks.
    for (int I = 0; I < 20000; ++I)
        Text += (I % 7 == 6) ? "word\r\n" : "word ";
    for (bool WordWrap : {true, false}) {
        TCountingFont::Calls = 0;
        // The rectangle is tall enough that no line is cut at the bottom, so every character is
        // laid out.
        Canvas->MultilineTextRect(PdfRect(0, 1e6f, 300, 0), Text, WordWrap);
        // At most two measurements per byte plus one, and at least one each, for both wrap modes.
        EXPECT_LE(TCountingFont::Calls, 2 * static_cast<long long>(Text.size()) + 1) << WordWrap;
        EXPECT_GE(TCountingFont::Calls, static_cast<long long>(Text.size())) << WordWrap;
    }
    // One long line without breaks: measured once as words, once more for cutting.
    const std::string Long(200000, 'x');
    TCountingFont::Calls = 0;
    // Without wrap the 300-point line is cut by MeasureText after the word pass.
    Canvas->MultilineTextRect(PdfRect(0, 100, 300, 0), Long, false);
    EXPECT_LE(TCountingFont::Calls, 2 * static_cast<long long>(Long.size()));
}

// ---------------------------------------------------------------------------------------------
// A rendered page, checked by qpdf and read back by pdftotext.

TEST(RenderedPage, TextInAllFontsShapesAndClippedTextReadBack)
{
    const char* Fonts[] = {"FixedWidth",  "FixedWidth-Bold", "FixedWidth-Italic", "FixedWidth-BoldItalic",
                           "Arial",       "Arial-Bold",      "Arial-Italic",      "Arial-BoldItalic",
                           "Times-Roman", "Times-Bold",      "Times-Italic",      "Times-BoldItalic"};
    // A document of its own rather than the fixture, since the page is saved to a file and read by
    // external tools.
    TPdfDoc Doc;
    Doc.NewDoc();
    Doc.AddPage();
    TPdfCanvas* Canvas = Doc.GetCanvas();
    std::vector<std::string> Expected;
    float Y = 800;
    for (const char* Font : Fonts) {
        const std::string Text = std::string("Sample in ") + Font;
        Canvas->SetFont(Font, 12);
        Canvas->TextOut(50, Y, Text);
        Expected.push_back(Text);
        Y -= 20;
    }

    // The stroke colour is a packed RGB integer; the dash is cleared before the ellipse so only
    // the line is dashed.
    Canvas->SetRGBStrokeColor(0x0000FF);
    Canvas->SetLineWidth(1.5f);
    Canvas->SetDash({4, 2}, 0);
    Canvas->MoveTo(50, 550);
    Canvas->LineTo(500, 550);
    Canvas->Stroke();
    Canvas->SetDash({}, 0);
    Canvas->SetRGBFillColor(0x80C0FF);
    Canvas->Ellipse(300, 380, 200, 100);
    Canvas->ClosePathFillStroke();
    Canvas->SetRGBFillColor(0);

    Canvas->SetFont("Times-Roman", 11);
    // The clipped text is still expected whole in pdftotext's output, so the rectangle must be
    // wide enough for it.
    Canvas->TextRect(PdfRect(50, 530, 250, 510), "Clipped (right) text", paRightJustify, true);
    Canvas->TextRect(PdfRect(50, 505, 250, 485), "Centred text", paCenter, false);
    Expected.push_back("Clipped (right) text");
    Expected.push_back("Centred text");
    Canvas->SetLeading(13);
    Canvas->MultilineTextRect(PdfRect(50, 470, 200, 300), "Wrapped words go on\r\nthe following lines", true);

    testsupport::TTempDir Dir;
    const auto Path = Dir / "canvas.pdf";
    {
        TFileStream Out(Path.string(), fmCreate);
        Doc.SaveToStream(Out);
        Out.Flush();
    }
    EXPECT_TRUE(testsupport::QpdfCheck(Path));
    int Status = -1;
    // stderr is merged into Text so a failing run shows the tool's message.
    const std::string Text =
        testsupport::RunCommand("pdftotext -layout '" + Path.string() + "' - 2>&1", &Status);
    ASSERT_EQ(Status, 0) << Text;
    for (const std::string& E : Expected)
        EXPECT_NE(Text.find(E), std::string::npos) << E << "\n--- pdftotext:\n" << Text;
    // The wrapped words are searched one by one because -layout may split the lines apart.
    for (const char* Word : {"Wrapped", "words", "following", "lines"})
        EXPECT_NE(Text.find(Word), std::string::npos) << Word;
}

} // namespace
