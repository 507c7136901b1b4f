// The page canvas: binding, text state, font selection, page size and every content-stream operator.
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "pdf/PdfDoc.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfFonts.h"
#include "tests/TestSupport.h"
#include "tests/pdf/PdfTestUtil.h"

using pdftest::ContentsOf;
using pdftest::TCanvasFixture;
using testsupport::ExpectRaises;

namespace {

// Tests here use the inherited Doc, Canvas, Written and Contents. Written returns what the wrapped
// calls append to the bound page's contents.
class CanvasTest : public TCanvasFixture {
protected:
    // The Font dictionary in the bound page's resources, where each selected font is listed under
    // its F name.
    TPdfDictionary* FontResources() { return Page_GetResources(Canvas->GetPage(), "Font"); }

    // Registers an empty image object under AName.
    void AddImage(const std::string& AName) { Doc.AddXObject(AName, pdftest::EmptyImage(Doc.GetXref())); }
};

// One operator call and the exact text it must append, newline included.
struct TOperatorCase {
    const char* Name;
    std::function<void(TPdfCanvas&)> Call;
    const char* Expected;
};

TEST_F(CanvasTest, OperatorsWriteExactLines)
{
    // Colours take red from the low byte, green from the next and blue from the third. Each is
    // divided by 255 and rounded to two decimals, so 0xFEC8C0 gives 192/255 = 0.75, 200/255 = 0.78
    // and 254/255 = 1. A negative value writes black, and bits above the low 24 are ignored.
    const TOperatorCase Cases[] = {
        {"GSave", [](TPdfCanvas& C) { C.GSave(); }, "q\n"},
        {"GRestore", [](TPdfCanvas& C) { C.GRestore(); }, "Q\n"},
        {"Concat", [](TPdfCanvas& C) { C.Concat(1, 0, 0, 1.5f, -2, 3.333f); }, "1 0 0 1.5 -1.99 3.33 cm\n"},
        {"SetFlat", [](TPdfCanvas& C) { C.SetFlat(200); }, "200 i\n"},
        {"SetLineCap", [](TPdfCanvas& C) { C.SetLineCap(lcProjectingSquareEnd); }, "2 J\n"},
        {"SetLineJoin", [](TPdfCanvas& C) { C.SetLineJoin(ljRoundJoin); }, "1 j\n"},
        {"SetLineWidth", [](TPdfCanvas& C) { C.SetLineWidth(0.456f); }, "0.46 w\n"},
        {"SetMiterLimit", [](TPdfCanvas& C) { C.SetMiterLimit(10); }, "10 M\n"},
        {"SetDash empty", [](TPdfCanvas& C) { C.SetDash({}, 0); }, "[] 0 d\n"},
        {"SetDash leading 0",
         [](TPdfCanvas& C) {
             // A pattern whose first element is 0 is written as an empty array, and the phase is
             // kept.
             C.SetDash({0, 4}, 2);
         },
         "[] 2 d\n"},
        {"SetDash one", [](TPdfCanvas& C) { C.SetDash({3}, 0); }, "[3 ] 0 d\n"},
        {"SetDash four",
         [](TPdfCanvas& C) {
             // Each dash element is followed by a blank, so the list closes with " ]".
             C.SetDash({8, 7, 2, 7}, 0);
         },
         "[8 7 2 7 ] 0 d\n"},
        {"SetDash 16 8",
         [](TPdfCanvas& C) {
             C.SetDash({16, 8}, 0);
         },
         "[16 8 ] 0 d\n"},
        {"MoveTo", [](TPdfCanvas& C) { C.MoveTo(10, 20.004f); }, "10 20 m\n"},
        {"LineTo", [](TPdfCanvas& C) { C.LineTo(-1.5f, 0.126f); }, "-1.49 0.13 l\n"},
        {"CurveToC", [](TPdfCanvas& C) { C.CurveToC(1, 2, 3, 4, 5, 6); }, "1 2 3 4 5 6 c\n"},
        {"CurveToV", [](TPdfCanvas& C) { C.CurveToV(1, 2, 3, 4); }, "1 2 3 4 v\n"},
        {"CurveToY", [](TPdfCanvas& C) { C.CurveToY(1, 2, 3, 4); }, "1 2 3 4 y\n"},
        {"Rectangle", [](TPdfCanvas& C) { C.Rectangle(10, 20, 100.25f, 50); }, "10 20 100.25 50 re\n"},
        {"ClosePath", [](TPdfCanvas& C) { C.ClosePath(); }, "h\n"},
        {"NewPath", [](TPdfCanvas& C) { C.NewPath(); }, "n\n"},
        {"Stroke", [](TPdfCanvas& C) { C.Stroke(); }, "S\n"},
        {"ClosePathStroke", [](TPdfCanvas& C) { C.ClosePathStroke(); }, "s\n"},
        {"Fill", [](TPdfCanvas& C) { C.Fill(); }, "f\n"},
        {"EOFill", [](TPdfCanvas& C) { C.EOFill(); }, "f*\n"},
        {"FillStroke", [](TPdfCanvas& C) { C.FillStroke(); }, "B\n"},
        {"ClosePathFillStroke", [](TPdfCanvas& C) { C.ClosePathFillStroke(); }, "b\n"},
        {"EOFillStroke", [](TPdfCanvas& C) { C.EOFillStroke(); }, "B*\n"},
        {"ClosePathEOFillStroke", [](TPdfCanvas& C) { C.ClosePathEOFillStroke(); }, "b*\n"},
        {"Clip", [](TPdfCanvas& C) { C.Clip(); }, "W\n"},
        {"EOClip", [](TPdfCanvas& C) { C.EOClip(); }, "W*\n"},
        {"SetHorizontalScaling", [](TPdfCanvas& C) { C.SetHorizontalScaling(50); }, "50 Tz\n"},
        {"SetTextRenderingMode", [](TPdfCanvas& C) { C.SetTextRenderingMode(trClipping); }, "7 Tr\n"},
        {"SetTextRise", [](TPdfCanvas& C) { C.SetTextRise(65535); }, "65535 Ts\n"},
        {"SetTextMatrix", [](TPdfCanvas& C) { C.SetTextMatrix(1, 0, 0, 1, 72, 700); }, "1 0 0 1 72 700 Tm\n"},
        {"MoveToNextLine", [](TPdfCanvas& C) { C.MoveToNextLine(); }, "T*\n"},
        {"ShowTextNextLine", [](TPdfCanvas& C) { C.ShowTextNextLine("a(b"); }, "(a\\(b) '\n"},
        {"ExecuteXObject", [](TPdfCanvas& C) { C.ExecuteXObject("Im 1"); }, "/Im 1 Do\n"},
        {"BeginText", [](TPdfCanvas& C) { C.BeginText(); }, "BT\n"},
        {"EndText", [](TPdfCanvas& C) { C.EndText(); }, "ET\n"},
        {"MoveTextPoint", [](TPdfCanvas& C) { C.MoveTextPoint(72, 700.004f); }, "72 700 Td\n"},
        {"SetFontAndSize", [](TPdfCanvas& C) { C.SetFontAndSize("/F0", 10.5f); }, "/F0 10.5 Tf\n"},
        {"ShowText escapes", [](TPdfCanvas& C) { C.ShowText("a(b)\\"); }, "(a\\(b\\)\\\\) Tj\n"},
        {"ShowText empty", [](TPdfCanvas& C) { C.ShowText(""); }, "() Tj\n"},
        {"ShowText controls", [](TPdfCanvas& C) { C.ShowText("\r\n\t\b\f\xE9"); },
         "(\\r\\n\\t\\b\\f\xE9) Tj\n"},
        {"fill blue byte", [](TPdfCanvas& C) { C.SetRGBFillColor(0x0000FF); }, "1 0 0 rg\n"},
        {"fill red byte", [](TPdfCanvas& C) { C.SetRGBFillColor(0xFF0000); }, "0 0 1 rg\n"},
        {"fill grey", [](TPdfCanvas& C) { C.SetRGBFillColor(0x808080); }, "0.5 0.5 0.5 rg\n"},
        {"fill zero", [](TPdfCanvas& C) { C.SetRGBFillColor(0); }, "0 0 0 rg\n"},
        {"fill negative", [](TPdfCanvas& C) { C.SetRGBFillColor(-16); }, "0 0 0 rg\n"},
        {"fill top byte ignored", [](TPdfCanvas& C) { C.SetRGBFillColor(0x1FFFFFFF); }, "1 1 1 rg\n"},
        {"stroke 192 200 254", [](TPdfCanvas& C) { C.SetRGBStrokeColor(0xFEC8C0); }, "0.75 0.78 1 RG\n"},
        {"stroke 127", [](TPdfCanvas& C) { C.SetRGBStrokeColor(0x7F); }, "0.5 0 0 RG\n"},
        {"TextOut", [](TPdfCanvas& C) { C.TextOut(72, 700, "Hello"); }, "BT\n72 700 Td\n(Hello) Tj\nET\n"},
        {"Ellipse", [](TPdfCanvas& C) { C.Ellipse(0, 0, 100, 50); },
         "0 25 m\n"
         "0 11.25 22.5 0 50 0 c\n"
         "77.5 0 100 11.25 100 25 c\n"
         "100 38.75 77.5 50 50 50 c\n"
         "22.5 50 0 38.75 0 25 c\n"},
        {"Ellipse negative height", [](TPdfCanvas& C) { C.Ellipse(10, 100, 40, -20); },
         "10 90 m\n"
         "10 95.5 19 100 30 100 c\n"
         "41 100 50 95.5 50 90 c\n"
         "50 84.5 41 80 30 80 c\n"
         "19 80 10 84.5 10 90 c\n"},
    };
    // The ellipse cases trace four curves that start at (x, y + h/2) and pass through (x + w/2,
    // y). Control points sit 0.55 of the half-size from each end: 25 - 0.55 × 25 = 11.25. A
    // negative height mirrors them: 90 + 0.55 × 10 = 95.5.
    for (const TOperatorCase& Case : Cases)
        EXPECT_EQ(Written([&] { Case.Call(*Canvas); }), Case.Expected) << Case.Name;
}

TEST_F(CanvasTest, GetColorStrHasNoTrailingBlank)
{
    // GetColorStr gives only the three numbers, with no operator blank. 0x00C0FF80 is red 0x80 =
    // 0.5, green 0xFF = 1 and blue 0xC0 = 0.75. INT32_MIN is negative and gives black.
    EXPECT_EQ(TPdfCanvas::GetColorStr(0x00C0FF80), "0.5 1 0.75");
    EXPECT_EQ(TPdfCanvas::GetColorStr(std::numeric_limits<int32_t>::min()), "0 0 0");
}

TEST_F(CanvasTest, NonFiniteOperandsRaiseAndWriteNothing)
{
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    const float Inf = std::numeric_limits<float>::infinity();
    // Each call gets one NaN or infinite operand. It must raise with its own name and write
    // nothing, so the finiteness check runs before any text is produced.
    const std::pair<const char*, std::function<void()>> Cases[] = {
        {"MoveTo --value is not a finite number.", [&] { Canvas->MoveTo(NaN, 1); }},
        {"LineTo --value is not a finite number.", [&] { Canvas->LineTo(1, Inf); }},
        {"Concat --value is not a finite number.", [&] { Canvas->Concat(1, 0, 0, 1, -Inf, 0); }},
        {"SetLineWidth --value is not a finite number.", [&] { Canvas->SetLineWidth(NaN); }},
        {"TextOut --value is not a finite number.", [&] { Canvas->TextOut(NaN, 0, "x"); }},
        {"Ellipse --value is not a finite number.", [&] { Canvas->Ellipse(0, 0, Inf, 10); }},
        {"TextRect --value is not a finite number.",
         [&] { Canvas->TextRect(PdfRect(0, NaN, 10, 0), "x", paLeftJustify, true); }},
        {"MultilineTextRect --value is not a finite number.",
         [&] { Canvas->MultilineTextRect(PdfRect(0, 10, Inf, 0), "x", true); }},
    };
    // The structured bindings are captured through init-captures. The outer Written must see no
    // text at all.
    for (const auto& [Message, Call] : Cases)
        EXPECT_EQ(
            Written([&Call = Call, &Message = Message] { ExpectRaises<EPdfInvalidValue>(Call, Message); }),
            "")
            << Message;
}

// ---------------------------------------------------------------------------------------------
// Text state.

struct TRangeCase {
    // Matched exactly, as the setter raises it.
    const char* Message;
    std::function<void(TPdfCanvasAttribute&, float)> Set;
    std::function<float(const TPdfCanvasAttribute&)> Get;
    // Accepted values include both bounds; refused ones lie just outside them or are not finite.
    std::vector<float> Accepted;
    std::vector<float> Refused;
};

// Inclusive bounds checked: word space 0..1000, char space -30..300, font size 0..300, horizontal
// scaling 10..300 and leading 0..300.
TEST(CanvasAttribute, SettersTestInclusiveRanges)
{
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    const float Inf = std::numeric_limits<float>::infinity();
    const TRangeCase Cases[] = {
        {"SetWordSpace --invalid word space",
         [](TPdfCanvasAttribute& A, float V) { A.SetWordSpace(V); },
         [](const TPdfCanvasAttribute& A) { return A.GetWordSpace(); },
         {0, 0.5f, 1000},
         {-0.01f, -5, NaN, Inf}},
        {"SetCharSpace --invalid char space",
         [](TPdfCanvasAttribute& A, float V) { A.SetCharSpace(V); },
         [](const TPdfCanvasAttribute& A) { return A.GetCharSpace(); },
         {-30, 0, 300},
         {-30.5f, 300.5f, NaN}},
        {"SetCharSpace --invalid font size",
         [](TPdfCanvasAttribute& A, float V) { A.SetFontSize(V); },
         [](const TPdfCanvasAttribute& A) { return A.GetFontSize(); },
         {0, 12, 300},
         {300.5f, -1, NaN, Inf}},
        {"SetHorizontalScaling --invalid font size",
         [](TPdfCanvasAttribute& A, float V) { A.SetHorizontalScaling(static_cast<uint16_t>(V)); },
         [](const TPdfCanvasAttribute& A) { return float(A.GetHorizontalScaling()); },
         {10, 100, 300},
         {9, 301, 0}},
        {"SetLeading --invalid font size",
         [](TPdfCanvasAttribute& A, float V) { A.SetLeading(V); },
         [](const TPdfCanvasAttribute& A) { return A.GetLeading(); },
         {0, 12, 300},
         {-0.5f, 300.5f, NaN}},
    };
    for (const TRangeCase& Case : Cases) {
        TPdfCanvasAttribute A;
        for (float V : Case.Accepted) {
            Case.Set(A, V);
            // Accepted values are stored unchanged, so exact float equality holds.
            EXPECT_EQ(Case.Get(A), V) << Case.Message;
        }
        // The last accepted value, which every refused set must leave in place.
        const float Kept = Case.Get(A);
        for (float V : Case.Refused) {
            ExpectRaises<EPdfInvalidValue>([&] { Case.Set(A, V); }, Case.Message);
            EXPECT_EQ(Case.Get(A), Kept) << Case.Message;
        }
    }
}

// A canvas never bound to a page has no font and every value 0, horizontal scaling included; it is
// 100 only after a page is bound.
TEST(CanvasAttribute, StartsAllZeroWithoutFont)
{
    TPdfDoc Doc;
    TPdfCanvas Canvas(&Doc);
    const TPdfCanvasAttribute& S = Canvas.Attribute();
    EXPECT_EQ(S.GetFont(), nullptr);
    EXPECT_EQ(S.GetFontSize(), 0);
    EXPECT_EQ(S.GetWordSpace(), 0);
    EXPECT_EQ(S.GetCharSpace(), 0);
    EXPECT_EQ(S.GetLeading(), 0);
    EXPECT_EQ(S.GetHorizontalScaling(), 0);
}

TEST_F(CanvasTest, TextStateOperatorsWriteOnlyChanges)
{
    // A freshly bound page already holds char space 0, word space 0, scaling 100 and leading 0, so
    // setting those values again writes nothing.
    EXPECT_EQ(Written([&] {
                  Canvas->SetCharSpace(0);
                  Canvas->SetWordSpace(0);
                  Canvas->SetHorizontalScaling(100);
                  Canvas->SetLeading(0);
              }),
              "");
    EXPECT_EQ(Written([&] {
                  // Only a change is written, so the second SetCharSpace(2) adds no line.
                  Canvas->SetCharSpace(2);
                  Canvas->SetCharSpace(2);
              }),
              "2 Tc\n");
    // The line shows 1.26, but the state keeps 1.256, as checked below.
    EXPECT_EQ(Written([&] { Canvas->SetWordSpace(1.256f); }), "1.26 Tw\n");
    EXPECT_EQ(Written([&] { Canvas->SetLeading(12); }), "12 TL\n");
    EXPECT_EQ(Written([&] { Canvas->SetHorizontalScaling(300); }), "300 Tz\n");
    // Rendering mode and rise are written on every call.
    EXPECT_EQ(Written([&] {
                  Canvas->SetTextRenderingMode(trFill);
                  Canvas->SetTextRenderingMode(trFill);
                  Canvas->SetTextRise(0);
              }),
              "0 Tr\n0 Tr\n0 Ts\n");

    // Refused values raise, write nothing and leave the values set above.
    const std::pair<const char*, std::function<void()>> Refused[] = {
        {"SetCharSpace --invalid char space", [&] { Canvas->SetCharSpace(301); }},
        {"SetWordSpace --invalid word space", [&] { Canvas->SetWordSpace(-1); }},
        {"SetHorizontalScaling --invalid font size", [&] { Canvas->SetHorizontalScaling(9); }},
        {"SetLeading --invalid font size", [&] { Canvas->SetLeading(300.5f); }},
        {"SetCharSpace --invalid char space", [&] { Canvas->SetCharSpace(std::nanf("")); }},
    };
    for (const auto& [Message, Call] : Refused)
        EXPECT_EQ(
            Written([&Call = Call, &Message = Message] { ExpectRaises<EPdfInvalidValue>(Call, Message); }),
            "")
            << Message;
    const TPdfCanvasAttribute& A = Canvas->Attribute();
    EXPECT_EQ(A.GetCharSpace(), 2);
    EXPECT_EQ(A.GetWordSpace(), 1.256f);
    EXPECT_EQ(A.GetHorizontalScaling(), 300);
    EXPECT_EQ(A.GetLeading(), 12);
}

// ---------------------------------------------------------------------------------------------
// Binding and fonts.

TEST_F(CanvasTest, FreshPageSelectsArialTen)
{
    // Binding a new page selects Arial at 10 and lists it as F0, the only font resource.
    EXPECT_EQ(Contents(), "/F0 10 Tf\n");
    TPdfDictionary* Fonts = FontResources();
    ASSERT_EQ(Fonts->GetItemCount(), 1);
    EXPECT_EQ(Fonts->GetItems(0)->GetKey(), "F0");
    EXPECT_EQ(Fonts->ValueByName("F0"), Doc.GetFont("Arial")->GetData());
    const TPdfCanvasAttribute& A = Canvas->Attribute();
    EXPECT_EQ(A.GetFont(), Doc.GetFont("Arial"));
    EXPECT_EQ(A.GetFontSize(), 10);
    EXPECT_EQ(A.GetHorizontalScaling(), 100);
    EXPECT_EQ(A.GetCharSpace(), 0);
}

TEST_F(CanvasTest, SetFontWritesTfAndAddsResourceOnce)
{
    // The same font and size write nothing. A new size rewrites Tf under the same name, and the
    // resource is not added a second time.
    EXPECT_EQ(Written([&] { Canvas->SetFont("Arial", 10); }), "");
    EXPECT_EQ(Written([&] { Canvas->SetFont("Arial", 12); }), "/F0 12 Tf\n");
    EXPECT_EQ(FontResources()->GetItemCount(), 1);
    // A second font takes the next name, F1; switching back later reuses F0.
    EXPECT_EQ(Written([&] { Canvas->SetFont("Times-Bold", 12); }), "/F1 12 Tf\n");
    TPdfDictionary* Fonts = FontResources();
    ASSERT_EQ(Fonts->GetItemCount(), 2);
    EXPECT_EQ(Fonts->GetItems(1)->GetKey(), "F1");
    EXPECT_EQ(Fonts->ValueByName("F1"), Doc.GetFont("Times-Bold")->GetData());
    EXPECT_EQ(Written([&] { Canvas->SetFont("Arial", 12); }), "/F0 12 Tf\n");
    EXPECT_EQ(Written([&] { Canvas->SetFont("Arial", 12.5f); }), "/F0 12.5 Tf\n");
    EXPECT_EQ(FontResources()->GetItemCount(), 2);
}

TEST_F(CanvasTest, SetFontWithRefusedSizeKeepsFontAndOperator)
{
    // Size 301 is over 300. The Tf line is written and the font switched before the size check
    // raises, so the font changes but the size stays 10.
    EXPECT_EQ(Written([&] {
                  ExpectRaises<EPdfInvalidValue>([&] { Canvas->SetFont("Times-Roman", 301); },
                                                 "SetCharSpace --invalid font size");
              }),
              "/F1 301 Tf\n");
    EXPECT_EQ(Canvas->Attribute().GetFont(), Doc.GetFont("Times-Roman"));
    EXPECT_EQ(Canvas->Attribute().GetFontSize(), 10);
    // A NaN size is refused before anything happens.
    EXPECT_EQ(Written([&] {
                  ExpectRaises<EPdfInvalidValue>([&] { Canvas->SetFont("Arial", std::nanf("")); },
                                                 "SetCharSpace --invalid font size");
              }),
              "");
    // The font is still Times-Roman from the call above.
    EXPECT_EQ(Canvas->Attribute().GetFont(), Doc.GetFont("Times-Roman"));
}

TEST_F(CanvasTest, SetFontWithUnknownNameRaisesFromRegistry)
{
    // An unknown font name fails in the class registry before any Tf is written.
    ExpectRaises<EClassNotFound>([&] { Canvas->SetFont("Script", 10); }, "No class was found");
    EXPECT_EQ(Contents(), "/F0 10 Tf\n");
}

TEST(CanvasBinding, SetFontNeedsDocumentAndPage)
{
    TPdfDoc Doc;
    TPdfCanvas Canvas(&Doc);
    // Before NewDoc the canvas has no document to take fonts from. After it, there is still no
    // page until AddPage.
    ExpectRaises<EPdfInvalidOperation>([&] { Canvas.SetFont("Arial", 10); }, "GetFont --document is null.");
    Doc.NewDoc();
    ExpectRaises<EPdfInvalidOperation>([&] { Doc.GetCanvas()->SetFont("Times-Bold", 10); },
                                       "GetPage --the Page is nil");
    // No font was created by the refused call: Arial is still the first font.
    Doc.AddPage();
    // Arial is the first font created, so it gets F0.
    EXPECT_EQ(Doc.GetFont("Arial")->GetData()->PdfNameByName("Name")->Value(), "F0");
}

TEST(CanvasBinding, UnboundCanvasWritesNothingAndRefusesPageOperations)
{
    TPdfDoc Doc;
    TPdfCanvas Canvas(&Doc);
    // With no page there is no contents stream, so TextOut returns without writing or raising.
    Canvas.TextOut(72, 700, "Hello"); // no content stream: nothing to write to
    ExpectRaises<EPdfInvalidOperation>([&] { Canvas.GetPage(); }, "GetPage --the Page is nil");
    ExpectRaises<EPdfInvalidOperation>([&] { Canvas.GetPageWidth(); }, "GetPage --the Page is nil");
    ExpectRaises<EPdfInvalidOperation>([&] { Canvas.SetPageHeight(5); }, "GetPage --the Page is nil");
    ExpectRaises<EPdfInvalidOperation>([&] { Canvas.DrawXObject(0, 0, 1, 1, "X"); },
                                       "GetPage --the Page is nil");
    // Measuring needs a selected font, and only binding a page selects one here.
    ExpectRaises<EPdfInvalidOperation>([&] { Canvas.TextWidth("a"); }, "TextWidth --no font is selected.");
    ExpectRaises<EPdfInvalidOperation>([&] { Canvas.MeasureText("a", 5); },
                                       "MeasureText --no font is selected.");
    ExpectRaises<EPdfInvalidOperation>([&] { Canvas.MultilineTextRect(PdfRect(0, 10, 10, 0), "a", true); },
                                       "MultilineTextRect --no font is selected.");
    // SetPage refuses null with an invalid value, unlike the getters, which raise an invalid
    // operation.
    ExpectRaises<EPdfInvalidValue>([&] { Canvas.SetPage(nullptr); }, "SetPage --the Page is nil");

    // A canvas built with no document raises as soon as it is asked for one.
    TPdfCanvas Orphan(nullptr);
    ExpectRaises<EPdfInvalidOperation>([&] { Orphan.GetDoc(); }, "ERROR: GetDoc documant is nil.");
}

TEST(CanvasBinding, LeavingAPageSavesTheTextStateAsInternalItems)
{
    TPdfDoc Doc;
    Doc.NewDoc();
    Doc.AddPage();
    TPdfCanvas* Canvas = Doc.GetCanvas();
    TPdfDictionary* First = Canvas->GetPage();
    // Non-default text state on the first page, to be saved when AddPage rebinds the canvas.
    Canvas->SetFont("Times-Italic", 14.5f);
    Canvas->SetWordSpace(2);
    Canvas->SetCharSpace(-1.5f);
    Canvas->SetHorizontalScaling(80);
    Canvas->SetLeading(16);
    Doc.AddPage();
    TPdfDictionary* Second = Canvas->GetPage();

    // Leaving a page appends these six internal keys, in this order, at the end of its dictionary.
    // The names are matched as written.
    const char* Keys[] = {"_Font", "_Font_Size", "_Word_Space", "_Char_Space", "_HScalling", "_Leading"};
    const int32_t N = First->GetItemCount();
    ASSERT_GE(N, 6);
    for (int I = 0; I < 6; ++I) {
        EXPECT_EQ(First->GetItems(N - 6 + I)->GetKey(), Keys[I]);
        EXPECT_TRUE(First->GetItems(N - 6 + I)->IsInternal());
    }
    EXPECT_EQ(First->PdfNameByName("_Font")->Value(), "Times-Italic");
    EXPECT_EQ(First->PdfRealByName("_Font_Size")->Value(), 14.5);
    EXPECT_EQ(First->PdfRealByName("_Word_Space")->Value(), 2);
    EXPECT_EQ(First->PdfRealByName("_Char_Space")->Value(), -1.5);
    // Horizontal scaling is stored as an integer; the other values are stored as reals.
    EXPECT_EQ(First->PdfNumberByName("_HScalling")->Value(), 80);
    EXPECT_EQ(First->PdfRealByName("_Leading")->Value(), 16);

    // The new page starts afresh and lists the same font dictionary under the same name.
    EXPECT_EQ(ContentsOf(Second), "/F0 10 Tf\n");
    // The Font resource on the new page points at the same Arial dictionary as on the first page.
    EXPECT_EQ(Page_GetResources(Second, "Font")->ValueByName("F0"), Doc.GetFont("Arial")->GetData());
    EXPECT_EQ(Canvas->Attribute().GetHorizontalScaling(), 100);

    // Binding the first page again restores its state without writing anything.
    const std::string Before = ContentsOf(First);
    // Rebinding reads the saved items back into the text state and writes no operators.
    Canvas->SetPage(First);
    EXPECT_EQ(ContentsOf(First), Before);
    const TPdfCanvasAttribute& A = Canvas->Attribute();
    EXPECT_EQ(A.GetFont(), Doc.GetFont("Times-Italic"));
    EXPECT_EQ(A.GetFontSize(), 14.5f);
    EXPECT_EQ(A.GetWordSpace(), 2);
    EXPECT_EQ(A.GetCharSpace(), -1.5f);
    EXPECT_EQ(A.GetHorizontalScaling(), 80);
    EXPECT_EQ(A.GetLeading(), 16);
    // The page left was stamped with the second page's state.
    EXPECT_EQ(Second->PdfNameByName("_Font")->Value(), "Arial");

    // Internal items stay out of the saved file.
    const std::string Saved = pdftest::Save(Doc);
    EXPECT_EQ(Saved.find("_Font"), std::string::npos);
    EXPECT_EQ(Saved.find("_Leading"), std::string::npos);
}

TEST(CanvasBinding, FreeDocDropsPageAndFont)
{
    TPdfDoc Doc;
    Doc.NewDoc();
    Doc.AddPage();
    TPdfCanvas* Canvas = Doc.GetCanvas();
    Canvas->SetLeading(12);
    // FreeDoc unbinds the page and clears the font but leaves the other text values, here leading
    // 12.
    Doc.FreeDoc();
    ExpectRaises<EPdfInvalidOperation>([&] { Canvas->GetPage(); }, "GetPage --the Page is nil");
    EXPECT_EQ(Canvas->Attribute().GetFont(), nullptr);
    EXPECT_EQ(Canvas->Attribute().GetLeading(), 12);
    // With no page this writes nothing and raises nothing.
    Canvas->TextOut(1, 2, "x");
    // A new document on the same canvas starts its first page afresh.
    Doc.NewDoc();
    Doc.AddPage();
    // A new first page writes the default Tf again and resets leading to 0.
    EXPECT_EQ(ContentsOf(Doc.GetCanvas()->GetPage()), "/F0 10 Tf\n");
    EXPECT_EQ(Doc.GetCanvas()->Attribute().GetLeading(), 0);
}

// ---------------------------------------------------------------------------------------------
// Page size.

TEST_F(CanvasTest, PageSizeLivesInTheMediaBox)
{
    // A new page is 596 wide and 842 high. SetPageWidth changes only the width number in the
    // MediaBox.
    EXPECT_EQ(Canvas->GetPageWidth(), 596);
    EXPECT_EQ(Canvas->GetPageHeight(), 842);
    Canvas->SetPageWidth(1300);
    EXPECT_EQ(Canvas->GetPageWidth(), 1300);
    EXPECT_EQ(Canvas->GetPageHeight(), 842);
    EXPECT_NE(pdftest::Save(Doc).find("/MediaBox [0 0 1300 842 ]\r\n"), std::string::npos);

    // Without a MediaBox the getters return the default size, but both setters raise with the same
    // message.
    Canvas->GetPage()->RemoveItem("MediaBox");
    EXPECT_EQ(Canvas->GetPageWidth(), 596);
    EXPECT_EQ(Canvas->GetPageHeight(), 842);
    ExpectRaises<EPdfInvalidOperation>([&] { Canvas->SetPageWidth(10); },
                                       "Can not chenge width of this page..");
    ExpectRaises<EPdfInvalidOperation>([&] { Canvas->SetPageHeight(10); },
                                       "Can not chenge width of this page..");
}

// ---------------------------------------------------------------------------------------------
// Virtual mode.

TEST(CanvasVirtual, WritesNothingButKeepsStateAndResources)
{
    TPdfDoc Doc;
    // Virtual mode gives the canvas a page without AddPage.
    Doc.SetVirtualMode();
    TPdfCanvas* Canvas = Doc.GetCanvas();
    EXPECT_TRUE(Canvas->IsVirtual());
    TPdfDictionary* Page = Canvas->GetPage();
    // Drawing and text calls leave the contents at the initial Tf, yet SetFont still registers F1
    // and updates the state.
    Canvas->SetFont("Times-Bold", 12);
    Canvas->TextOut(1, 2, "x");
    Canvas->Ellipse(0, 0, 10, 10);
    Canvas->SetCharSpace(5);
    Canvas->MultilineTextRect(PdfRect(0, 100, 50, 0), "Hello world again", true);
    EXPECT_EQ(ContentsOf(Page), "/F0 10 Tf\n");
    EXPECT_NE(Page_GetResources(Page, "Font")->ValueByName("F1"), nullptr);
    EXPECT_EQ(Canvas->Attribute().GetFont(), Doc.GetFont("Times-Bold"));
    EXPECT_EQ(Canvas->Attribute().GetCharSpace(), 5);
    // Range checks still apply in virtual mode.
    ExpectRaises<EPdfInvalidValue>([&] { Canvas->SetCharSpace(400); }, "SetCharSpace --invalid char space");

    // XObject names are still checked, and a found one is listed in the page's resources, but
    // nothing is written.
    ExpectRaises<EPdfInvalidValue>([&] { Canvas->DrawXObject(0, 0, 1, 1, "Missing"); },
                                   "DrawXObject --XObject not found: Missing");
    Doc.AddXObject("Image1", pdftest::EmptyImage(Doc.GetXref()));
    Canvas->DrawXObject(0, 0, 1, 1, "Image1");
    EXPECT_NE(Page_GetResources(Page, "XObject")->ValueByName("Image1"), nullptr);
    EXPECT_EQ(ContentsOf(Page), "/F0 10 Tf\n");
}

// ---------------------------------------------------------------------------------------------
// Images.

TEST_F(CanvasTest, DrawXObjectListsTheImageOncePerPage)
{
    AddImage("Image1");
    // Save the state, scale to the width and height, move to x and y, draw, then restore.
    const std::string Group = "q\n100 0 0 50 10 20 cm\n/Image1 Do\nQ\n";
    EXPECT_EQ(Written([&] { Canvas->DrawXObject(10, 20, 100, 50, "Image1"); }), Group);
    // A second draw writes the same group again, but the resource is listed only once.
    EXPECT_EQ(Written([&] { Canvas->DrawXObject(10, 20, 100, 50, "Image1"); }), Group);
    TPdfDictionary* Images = Page_GetResources(Canvas->GetPage(), "XObject");
    ASSERT_EQ(Images->GetItemCount(), 1);
    EXPECT_EQ(Images->ValueByName("Image1"), Doc.GetXObject("Image1"));

    Doc.AddPage();
    // Each page keeps its own XObject resources, starting empty.
    EXPECT_EQ(Page_GetResources(Canvas->GetPage(), "XObject")->GetItemCount(), 0);
    // DrawXObjectEx clips to the rectangle given by its fifth to eighth arguments before placing
    // the image.
    EXPECT_EQ(Written([&] { Canvas->DrawXObjectEx(1, 2, 30, 40, 5, 6, 7.5f, 8, "Image1"); }),
              "q\n5 6 7.5 8 re\nW\nn\n30 0 0 40 1 2 cm\n/Image1 Do\nQ\n");
    EXPECT_EQ(Page_GetResources(Canvas->GetPage(), "XObject")->ValueByName("Image1"),
              Doc.GetXObject("Image1"));
}

TEST_F(CanvasTest, DrawXObjectWithUnknownNameRaisesBeforeWriting)
{
    AddImage("Image1");
    EXPECT_EQ(Written([&] {
                  // Names are case-sensitive: image1 does not find Image1. An unknown name raises
                  // before any text or resource is added.
                  ExpectRaises<EPdfInvalidValue>([&] { Canvas->DrawXObject(0, 0, 1, 1, "image1"); },
                                                 "DrawXObject --XObject not found: image1");
                  ExpectRaises<EPdfInvalidValue>(
                      [&] { Canvas->DrawXObjectEx(0, 0, 1, 1, 0, 0, 1, 1, "Nope"); },
                      "DrawXObjectEx --XObject not found: Nope");
              }),
              "");
    EXPECT_EQ(Page_GetResources(Canvas->GetPage(), "XObject")->GetItemCount(), 0);
}

TEST_F(CanvasTest, EveryLineEndsWithLineFeedOnly)
{
    // A mix of text calls whose input holds CR LF pairs.
    Canvas->GSave();
    Canvas->SetFont("FixedWidth", 9);
    Canvas->TextRect(PdfRect(10, 100, 110, 80), "line\r\nbreak", paCenter, true);
    Canvas->MultilineTextRect(PdfRect(10, 100, 60, 0), "one two\r\nthree", true);
    Canvas->GRestore();
    const std::string S = Contents();
    ASSERT_FALSE(S.empty());
    // The contents end with a line feed and hold no raw carriage return; ShowText writes CR as the
    // escape \r.
    EXPECT_EQ(S.back(), '\n');
    EXPECT_EQ(S.find('\r'), std::string::npos);
}

} // namespace
