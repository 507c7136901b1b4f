// The text-note item: its text, the annotation it prints and its design view.
#include <gtest/gtest.h>

#include <sstream>

#include <QImage>
#include <QVariant>

#include "ReportTestUtil.h"
#include "platform/ComponentReader.h"
#include "report/PRAnnotation.h"
#include "tests/TestSupport.h"
#include "tests/pdf/PdfTestUtil.h"

using namespace reporttest;
using pdftest::Body;
using pdftest::Written;

namespace {

// A page with one note, printed into a document of its own.
class PRAnnotationPrint : public ::testing::Test {
protected:
    // Each test starts with a note at page rectangle (100, 200, 300, 300) and an empty document,
    // and PrintPage then adds pages to that document.
    void SetUp() override
    {
        Note = Fixture.AddItem<TPRAnnotation>("Note1", Rect(100, 200, 300, 300));
        Doc.NewDoc();
    }

    // Adds a PDF page and prints the report page on it; the annotations of that PDF page.
    TPdfArray* PrintPage()
    {
        // Every call adds a new PDF page and points the canvas at it, so each print lands on a
        // page with its own Annots array.
        Doc.AddPage();
        Canvas.SetPdfCanvas(Doc.GetCanvas());
        Fixture.Page->Print(Canvas);
        // The result is null when the print added no annotation to the page.
        return Doc.GetCanvas()->GetPage()->PdfArrayByName("Annots");
    }
    // The annotations listed in AAnnots, which holds bare references (no object manager).
    std::vector<TPdfDictionary*> Notes(TPdfArray* AAnnots)
    {
        std::vector<TPdfDictionary*> Result;
        if (AAnnots == nullptr) return Result;
        // Written gives text such as "[7 0 R 8 0 R ]"; dropping the bracket leaves the triples (7,
        // 0, R) and (8, 0, R), and the loop stops at "]" because it does not read as a number.
        std::istringstream Refs(Written(*AAnnots).substr(1));
        int32_t Number = 0, Generation = 0;
        std::string R;
        while (Refs >> Number >> Generation >> R)
            Result.push_back(dynamic_cast<TPdfDictionary*>(Doc.GetXref()->GetObject(Number)));
        return Result;
    }
    TPdfDictionary* PrintedNote()
    {
        const std::vector<TPdfDictionary*> Printed = Notes(PrintPage());
        EXPECT_EQ(Printed.size(), 1u);
        // Returning null when nothing was printed lets the callers stop with ASSERT_NE instead of
        // indexing an empty vector.
        return Printed.empty() ? nullptr : Printed[0];
    }

    TPageFixture Fixture;
    TPRAnnotation* Note = nullptr;
    TPdfDoc Doc;
    // Members are destroyed in reverse order, so Canvas goes before the Doc whose PDF canvas it
    // holds.
    TPRCanvas Canvas;
};

TEST(PRAnnotation, DefaultsAndRegistration)
{
    TPRAnnotation Note;
    EXPECT_EQ(Note.GetWidth(), 100);
    EXPECT_EQ(Note.GetHeight(), 30);
    EXPECT_TRUE(Note.GetPrintable());
    EXPECT_TRUE(Note.GetLines().isEmpty());
    EXPECT_FALSE(Note.GetOpened());
    EXPECT_EQ(Note.GetCaption(), QString());
    EXPECT_EQ(GetClass("TPRAnnotation"), ClassOf<TPRAnnotation>("TPRAnnotation"));
}

TEST(PRAnnotation, StoredLayoutSetsThePublishedProperties)
{
    TPRPage Owner;
    // The reader returns every component it made, the panel first, so the note is at index 1.
    const auto Made = ReadComponents(R"({"components": [
      {"class": "TPRLayoutPanel", "name": "Panel1", "children": [
        {"class": "TPRAnnotation", "name": "PRAnnotation1", "bounds": [5, 6, 170, 60],
         "properties": [["Caption", "Hint"], ["Lines", ["a", "b"]], ["Opened", true]]}]}]})",
                                     &Owner);
    ASSERT_EQ(Made.size(), 2u);
    auto* Note = qobject_cast<TPRAnnotation*>(Made[1]);
    ASSERT_NE(Note, nullptr);
    EXPECT_EQ(Note->GetCaption(), "Hint");
    EXPECT_EQ(Note->GetLines(), QStringList({"a", "b"}));
    EXPECT_TRUE(Note->GetOpened());
}

TEST(PRAnnotation, TextJoinsTrimsAndSplits)
{
    struct Case {
        QStringList Lines;
        QString Text;
    };
    // Line ends are CR LF, and only the ends of the whole text are trimmed: in the third case the
    // leading "" and tab go, but the spaces after A and before B stay.
    const Case Cases[] = {
        {{"Hello", "World"}, "Hello\r\nWorld"},
        {{"  Hello", "", ""}, "Hello"},
        {{"", "\tA  ", " B"}, "A  \r\n B"},
        {{}, ""},
    };
    TPRAnnotation Note;
    for (const Case& C : Cases) {
        Note.SetLines(C.Lines);
        EXPECT_EQ(Note.GetText(), C.Text) << C.Lines.join("|").toStdString();
    }
    // SetText splits at CR LF, a lone CR and a lone LF alike, and a final line end adds no empty
    // last line.
    Note.SetText("one\r\ntwo\rthree\nfour\n");
    EXPECT_EQ(Note.GetLines(), QStringList({"one", "two", "three", "four"}));
}

TEST(PRAnnotation, RepaintsOnCaptionAndLinesButNotThroughTheList)
{
    TPRAnnotation Note;
    TRepaints Repaints(Note);
    Note.SetCaption("Note");
    EXPECT_EQ(Repaints.Count, 1);
    Note.SetCaption("Note"); // unchanged
    EXPECT_EQ(Repaints.Count, 1);
    Note.SetLines({"x"});
    EXPECT_EQ(Repaints.Count, 2);
    // Setting Lines through the Qt property system repaints just as SetLines does.
    Note.setProperty("Lines", QVariant(QStringList({"y"})));
    EXPECT_EQ(Repaints.Count, 3);
    // Editing the list in place, SetText and SetOpened add no repaint, although SetText still
    // replaces the lines.
    Note.Lines() << "z";
    Note.SetText("w");
    Note.SetOpened(true);
    EXPECT_EQ(Repaints.Count, 3);
    EXPECT_EQ(Note.GetLines(), QStringList({"w"}));
}

TEST_F(PRAnnotationPrint, WritesATextNoteWithCrLineEnds)
{
    Note->SetLines({"Hello", "World"});
    Note->SetCaption("Teacher");
    TPdfDictionary* A = PrintedNote();
    ASSERT_NE(A, nullptr);
    // The rectangle is flipped on the 842-high page: 842 - 300 = 542 and 842 - 200 = 642. The
    // lines are joined with a lone CR, written as \r.
    EXPECT_EQ(Body(*A), "<<\r\n/Type /Annot\r\n/Subtype /Text\r\n/Rect [100 542 300 642 ]\r\n"
                        "/Contents (Hello\\rWorld)\r\n/S (Teacher)\r\n>>");
    EXPECT_EQ(A->PdfTextByName("Contents")->Value(), "Hello\rWorld");
    // Nothing is drawn: the page's content holds only the default font selection.
    auto* Contents = dynamic_cast<TPdfStream*>(Doc.GetCanvas()->GetPage()->ValueByName("Contents"));
    ASSERT_NE(Contents, nullptr);
    EXPECT_EQ(Contents->Stream().DataString(), "/F0 10 Tf\n");
}

TEST_F(PRAnnotationPrint, OpenedAddsOpenTrueAsTheLastKey)
{
    Note->SetOpened(true);
    Note->SetLines({"  Hello", "", ""});
    Note->SetCaption(QStringLiteral("Učitel (pozn.)"));
    TPdfDictionary* A = PrintedNote();
    ASSERT_NE(A, nullptr);
    EXPECT_EQ(A->PdfTextByName("Contents")->Value(), "Hello");
    // The non-ASCII letter of the caption is stored as the single byte 0xE8, not as UTF-8.
    EXPECT_EQ(A->PdfTextByName("S")->Value(), "U\xE8itel (pozn.)");
    EXPECT_EQ(A->GetItems(A->GetItemCount() - 1)->GetKey(), "Open");
    EXPECT_TRUE(A->PdfBooleanByName("Open")->Value());
}

TEST_F(PRAnnotationPrint, EmptyNoteStillWritesContentsAndTitle)
{
    TPdfDictionary* A = PrintedNote();
    ASSERT_NE(A, nullptr);
    // Contents and S are written even when they are empty.
    EXPECT_EQ(Body(*A), "<<\r\n/Type /Annot\r\n/Subtype /Text\r\n/Rect [100 542 300 642 ]\r\n"
                        "/Contents ()\r\n/S ()\r\n>>");
}

TEST_F(PRAnnotationPrint, RectangleIsFlippedWithTheHeightOfTheReportPage)
{
    // The panel's offset of (10, 20) moves the note, and the flip uses this height of 500 rather
    // than the size of the PDF page.
    Fixture.Page->SetHeight(500);
    Fixture.Panel->SetBounds(10, 20, 300, 400);
    TPdfDictionary* A = PrintedNote();
    ASSERT_NE(A, nullptr);
    // Page rectangle (110, 220, 310, 320): lower edge 500 - 320, upper edge 500 - 220.
    EXPECT_EQ(Written(*A->PdfArrayByName("Rect")), "[110 180 310 280 ]");
}

TEST_F(PRAnnotationPrint, EveryPrintAddsOneNoteToItsOwnPage)
{
    Note->SetLines({"n"});
    const auto First = Notes(PrintPage());
    Note->SetLines({"m"});
    const auto Second = Notes(PrintPage());
    ASSERT_EQ(First.size(), 1u);
    ASSERT_EQ(Second.size(), 1u);
    EXPECT_EQ(First[0]->PdfTextByName("Contents")->Value(), "n");
    EXPECT_EQ(Second[0]->PdfTextByName("Contents")->Value(), "m");

    // Two notes on one page share the page's array, in child order.
    auto* Other = Fixture.AddItem<TPRAnnotation>("Note2", Rect(0, 0, 50, 50));
    Other->SetLines({"o"});
    const auto Third = Notes(PrintPage());
    ASSERT_EQ(Third.size(), 2u);
    // Both notes take their current lines, so the first one still says "m".
    EXPECT_EQ(Third[0]->PdfTextByName("Contents")->Value(), "m");
    EXPECT_EQ(Third[1]->PdfTextByName("Contents")->Value(), "o");

    testsupport::TTempDir Dir;
    // Printing the same report page twice gives each PDF page its own pair of annotation objects,
    // none shared between them.
    const std::string File = PrintToFile(Dir / "notes.pdf", {Fixture.Page.get(), Fixture.Page.get()});
    EXPECT_NE(File.find("/Annots [7 0 R 8 0 R ]"), std::string::npos);
    EXPECT_NE(File.find("/Annots [11 0 R 12 0 R ]"), std::string::npos);
}

TEST(PRAnnotationPrintErrors, NeedsAPdfCanvasWithAPage)
{
    TPageFixture Fixture;
    auto* Note = Fixture.AddItem<TPRAnnotation>("Note1", Rect(0, 0, 10, 10));
    TPRCanvas Canvas;
    // Without a PDF canvas Print throws; with a canvas but no page added, the error comes from
    // GetPage.
    EXPECT_THROW(Note->Print(Canvas, Rect(0, 0, 10, 10)), EPdfInvalidOperation);
    TPdfDoc Doc;
    Doc.NewDoc();
    Canvas.SetPdfCanvas(Doc.GetCanvas());
    try {
        Note->Print(Canvas, Rect(0, 0, 10, 10));
        ADD_FAILURE() << "no exception";
    } catch (const EPdfInvalidOperation& E) {
        EXPECT_EQ(E.Message(), "GetPage --the Page is nil");
    }
}

TEST(PRAnnotationView, YellowTitleBarOverAWhiteBody)
{
    TPRAnnotation Note;
    Note.SetBounds(0, 0, 120, 60);
    Note.SetCaption("Title");
    Note.SetLines({"Body text"});
    QImage Image(120, 60, QImage::Format_RGB32);
    Image.fill(qRgb(128, 128, 128));
    // Pixels left grey show where nothing was drawn.
    Note.PaintTo(Image);

    const QRgb Yellow = qRgb(255, 255, 0);
    const QRgb White = qRgb(255, 255, 255);
    const QRgb Black = qRgb(0, 0, 0);
    // The bar is yellow at row 8, the black outline is at column 0, and the bar's lower edge is
    // black at row 15. Column 119 and row 59 stay grey, so the frame's right edge is at 118.
    EXPECT_EQ(Image.pixel(2, 8), Yellow);
    EXPECT_EQ(Image.pixel(116, 8), Yellow);
    EXPECT_EQ(Image.pixel(0, 8), Black);  // the outline with the pen
    EXPECT_EQ(Image.pixel(2, 15), Black); // the title bar's bottom edge
    EXPECT_EQ(Image.pixel(2, 50), White);
    EXPECT_EQ(Image.pixel(117, 50), White);
    EXPECT_EQ(Image.pixel(119, 50), qRgb(128, 128, 128)); // right and bottom edges exclusive
    EXPECT_EQ(Image.pixel(60, 59), qRgb(128, 128, 128));

    // The caption is centred in the bar, the text starts at (5, 16) and keeps 29 pixels off the right.
    auto Ink = [&](int ALeft, int ATop, int ARight, int ABottom) {
        int Min = ARight, Max = -1;
        for (int X = ALeft; X < ARight; ++X)
            for (int Y = ATop; Y < ABottom; ++Y)
                if (qGray(Image.pixel(X, Y)) < 100) {
                    Min = std::min(Min, X);
                    Max = std::max(Max, X);
                }
        return std::pair(Min, Max);
    };
    // Searching rows 1 to 14 and columns 1 to 117 keeps the outline and the bar's edge out of the
    // caption's ink.
    const auto [CapLeft, CapRight] = Ink(1, 1, 118, 15);
    ASSERT_GE(CapRight, CapLeft);
    // The middle of the caption's ink must lie within 3 pixels of 60, half the width of 120.
    EXPECT_NEAR((CapLeft + CapRight) / 2.0, 60, 3);
    const auto [TextLeft, TextRight] = Ink(1, 17, 118, 58);
    ASSERT_GE(TextRight, TextLeft);
    EXPECT_GE(TextLeft, 5);
    EXPECT_LT(TextLeft, 9);
    EXPECT_LT(TextRight, 120 - 29);
}

TEST(PRAnnotationView, WordsWrapWithinTheTextRectangle)
{
    TPRAnnotation Note;
    Note.SetBounds(0, 0, 100, 120);
    Note.SetLines({"aaa bbb ccc ddd eee fff"});
    QImage Image(100, 120, QImage::Format_RGB32);
    Image.fill(Qt::white);
    Note.PaintTo(Image);
    int LastInkRow = -1, RightmostInk = -1;
    // The scan covers only the body below the bar and inside the outline.
    for (int Y = 17; Y < 118; ++Y)
        for (int X = 1; X < 98; ++X)
            if (qGray(Image.pixel(X, Y)) < 100) {
                LastInkRow = Y;
                RightmostInk = std::max(RightmostInk, X);
            }
    // A single line would end near the top of the body, so ink below row 40 shows that the words
    // wrapped, and all ink stays left of 100 - 29 = 71.
    EXPECT_GT(LastInkRow, 40); // more than one line
    EXPECT_LT(RightmostInk, 100 - 29);
}

} // namespace
