// The three font objects of a CID face in a document, and the file they make.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cidfonts/PdfJPFonts.h"
#include "pdf/PdfDoc.h"
#include "pdf/PdfFonts.h"
#include "tests/TestSupport.h"
#include "tests/pdf/PdfTestUtil.h"

using pdftest::ValueWritten;

namespace {

// Lists a dictionary's keys by item index, so the comparisons below check the order in which keys
// are written as well as which keys there are.
std::vector<std::string> Keys(const TPdfDictionary& D)
{
    std::vector<std::string> R;
    for (int32_t I = 0; I < D.GetItemCount(); ++I)
        R.push_back(D.GetItems(I)->GetKey());
    return R;
}

TEST(CidFontDocument, GothicMakesThreeConsecutiveObjects)
{
    TPdfDoc Doc;
    Doc.NewDoc();
    // The xref count is taken before the font is created, so the three new objects can be
    // addressed as Before, Before + 1 and Before + 2, whatever objects NewDoc created.
    const int32_t Before = Doc.GetXref()->GetItemCount();
    TPdfFont* Font = Doc.GetFont("Gothic");
    ASSERT_EQ(Doc.GetXref()->GetItemCount(), Before + 3);

    TPdfObject* Type0 = Doc.GetXref()->GetObject(Before);
    TPdfObject* CidFont = Doc.GetXref()->GetObject(Before + 1);
    TPdfObject* Descriptor = Doc.GetXref()->GetObject(Before + 2);
    // The font's own data is the Type0 dictionary, the first of the three objects.
    EXPECT_EQ(Type0, Font->GetData());
    EXPECT_EQ(Keys(*Font->GetData()), (std::vector<std::string>{"BaseFont", "DescendantFonts", "Type",
                                                                "Subtype", "Encoding", "Name"}));
    EXPECT_EQ(Keys(dynamic_cast<TPdfDictionary&>(*CidFont)),
              (std::vector<std::string>{"Type", "Subtype", "WinCharSet", "BaseFont", "CIDSystemInfo", "DW",
                                        "W", "FontDescriptor"}));
    EXPECT_EQ(Keys(dynamic_cast<TPdfDictionary&>(*Descriptor)),
              (std::vector<std::string>{"Type", "FontName", "Ascent", "CapHeight", "Descent", "MissingWidth",
                                        "Flags", "ItalicAngle", "StemV", "FontBBox"}));

    // Object numbers are turned into text to build the expected output. Each object refers to the
    // next: Type0 to the CID font through DescendantFonts, and the CID font to the descriptor
    // through FontDescriptor. Every line ends in CR LF.
    const std::string N = std::to_string(Before);
    const std::string N1 = std::to_string(Before + 1);
    const std::string N2 = std::to_string(Before + 2);
    EXPECT_EQ(ValueWritten(*Type0),
              N + " 0 obj\r\n<<\r\n/BaseFont /Gothic\r\n/DescendantFonts [" + N1 +
                  " 0 R ]\r\n/Type /Font\r\n/Subtype /Type0\r\n/Encoding /90ms-RKSJ-H\r\n"
                  "/Name /F0\r\n>>\r\nendobj\r\n");
    // By the PDF W array format, the entry 231 631 500 gives every CID from 231 to 631 a width of
    // 500, and DW 1000 covers all other CIDs.
    EXPECT_EQ(ValueWritten(*CidFont),
              N1 +
                  " 0 obj\r\n<<\r\n/Type /Font\r\n/Subtype /CIDFontType2\r\n/WinCharSet /128\r\n"
                  "/BaseFont /Gothic\r\n/CIDSystemInfo <<\r\n/Registry (Adobe)\r\n"
                  "/Ordering (Japan1)\r\n/Supplement 2\r\n>>\r\n/DW 1000\r\n/W [231 631 500 ]\r\n"
                  "/FontDescriptor " +
                  N2 + " 0 R\r\n>>\r\nendobj\r\n");
    EXPECT_EQ(ValueWritten(*Descriptor),
              N2 + " 0 obj\r\n<<\r\n/Type /FontDescriptor\r\n/FontName /Gothic\r\n"
                   "/Ascent 859\r\n/CapHeight 859\r\n/Descent -141\r\n/MissingWidth 500\r\n"
                   "/Flags 5\r\n/ItalicAngle 0\r\n/StemV 78\r\n"
                   "/FontBBox [0 -141 1000 859 ]\r\n>>\r\nendobj\r\n");
}

TEST(CidFontDocument, JapaneseTextFile)
{
    TPdfDoc Doc;
    Doc.NewDoc();
    Doc.AddPage();
    TPdfCanvas* Canvas = Doc.GetCanvas();
    Canvas->SetFont("Gothic", 12);
    Canvas->TextOut(50, 780, "Gothic \x82\xA0\x82\xA2");
    Canvas->SetFont("PMincyo,Bold", 10);
    Canvas->TextOut(50, 760, "PMincyo \xB1\xB2");
    TMemoryStream Out;
    Doc.SaveToStream(Out);
    // The output goes through MaskPdfDates before the golden comparison. The same bytes are then
    // saved to a temporary file for QpdfCheck.
    EXPECT_TRUE(testsupport::MatchesGolden(testsupport::MaskPdfDates(Out.DataString()),
                                           "cidfonts/golden/japanese.pdf"));

    testsupport::TTempDir Dir;
    Out.SaveToFile((Dir / "japanese.pdf").string());
    EXPECT_TRUE(testsupport::QpdfCheck(Dir / "japanese.pdf"));
}

TEST(CidFontDocument, EveryFaceInOneFilePassesQpdf)
{
    const char* Names[] = {"Gothic",  "Gothic,Bold",  "Gothic,Italic",  "Gothic,BoldItalic",
                           "Mincyo",  "Mincyo,Bold",  "Mincyo,Italic",  "Mincyo,BoldItalic",
                           "PGothic", "PGothic,Bold", "PGothic,Italic", "PGothic,BoldItalic",
                           "PMincyo", "PMincyo,Bold", "PMincyo,Italic", "PMincyo,BoldItalic",
                           "Chinese"};
    TPdfDoc Doc;
    Doc.NewDoc();
    Doc.AddPage();
    // Seventeen names, drawn one line each 20 units apart, put the last at Y = 800 - 16 * 20 =
    // 480. Each name is drawn in its own face.
    float Y = 800;
    for (const char* Name : Names) {
        Doc.GetCanvas()->SetFont(Name, 11);
        Doc.GetCanvas()->TextOut(40, Y, Name);
        Y -= 20;
    }
    testsupport::TTempDir Dir;
    TFileStream File((Dir / "faces.pdf").string(), fmCreate);
    Doc.SaveToStream(File);
    // The stream is flushed before QpdfCheck, so the whole file is on disk when it is read.
    File.Flush();
    EXPECT_TRUE(testsupport::QpdfCheck(Dir / "faces.pdf"));
}

} // namespace
