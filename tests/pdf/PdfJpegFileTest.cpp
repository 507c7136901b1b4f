// JPEG pictures loaded from files keep only a reference to the file: the document writes each file's
// bytes unchanged when it is saved, and refuses a file that changed in between.
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/PdfCanvas.h"
#include "pdf/PdfDoc.h"
#include "pdf/PdfImages.h"
#include "platform/Graphics.h"
#include "tests/TestSupport.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TTempDir;
using testsupport::WriteFileBytes;

// A grey JPEG whose pixels depend on ASeed.
std::string GreyJpeg(int AWidth, int AHeight, int ASeed)
{
    return testsupport::JpegBytes(AWidth, AHeight, 1, false, [ASeed](int X, int Y, uint8_t* ASamples) {
        ASamples[0] = static_cast<uint8_t>((X * 37 + Y * 11 + ASeed * 101) % 256);
    });
}

// The stream object of an image as the file holds it: its Length line, then the bytes between the lines.
std::string StreamOf(const std::string& AData)
{
    return "/Length " + std::to_string(AData.size()) + "\r\n/Filter [/DCTDecode ]\r\n/Type /XObject\r\n" +
           "/Subtype /Image\r\n/ColorSpace /DeviceGray\r\n";
}

std::string Body(const std::string& AData)
{
    return "stream\r\n" + AData + "\nendstream\r\n";
}

// A one-page document drawing the pictures, each registered under its name.
void AddImages(TPdfDoc& ADoc, const std::vector<std::pair<std::string, const TGraphic*>>& APictures)
{
    ADoc.NewDoc();
    ADoc.AddPage();
    for (const auto& [Name, Picture] : APictures) {
        ADoc.AddXObject(Name, CreatePdfImage(Picture, "Pdf-Jpeg"));
        ADoc.GetCanvas()->DrawXObject(0, 0, 10, 10, Name);
    }
}

TEST(JpegFile, DocumentWritesEachLoadedFileUnchanged)
{
    TTempDir Dir;
    const std::string A = GreyJpeg(300, 200, 1), B = GreyJpeg(40, 30, 2);
    WriteFileBytes(Dir / "a.jpg", A);
    WriteFileBytes(Dir / "b.jpg", B);
    std::this_thread::sleep_for(std::chrono::milliseconds(150)); // settled: the pictures refer to the files
    TPicture PA, PB;
    PA.LoadFromFile((Dir / "a.jpg").string());
    PB.LoadFromFile((Dir / "b.jpg").string()); // reads through the buffer that a.jpg passed through
    EXPECT_EQ(dynamic_cast<TJPEGImage*>(PA.Graphic())->Data(), A);
    EXPECT_EQ(PA.Width(), 300);

    TPdfDoc Doc;
    AddImages(Doc, {{"A", PA.Graphic()}, {"B", PB.Graphic()}});
    PA.Clear(); // the document's image does not need the picture
    TMemoryStream Out;
    Doc.SaveToStream(Out);
    const std::string Pdf = Out.DataString();
    for (const std::string* Data : {&A, &B}) {
        EXPECT_NE(Pdf.find(StreamOf(*Data)), std::string::npos);
        EXPECT_NE(Pdf.find(Body(*Data)), std::string::npos);
    }
    WriteFileBytes(Dir / "out.pdf", Pdf);
    EXPECT_TRUE(testsupport::QpdfCheck(Dir / "out.pdf"));

    // Saving again reads the files again and gives the same bytes.
    TMemoryStream Again;
    Doc.SaveToStream(Again);
    EXPECT_EQ(testsupport::MaskPdfDates(Again.DataString()), testsupport::MaskPdfDates(Pdf));
}

TEST(JpegFile, SavingAfterThePictureFileChangedRaisesAndNamesTheFile)
{
    TTempDir Dir;
    const std::filesystem::path Path = Dir / "a.jpg";
    WriteFileBytes(Path, GreyJpeg(30, 20, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(150)); // settled: the picture refers to the file
    TPicture Picture;
    Picture.LoadFromFile(Path.string());
    TPdfDoc Doc;
    AddImages(Doc, {{"A", Picture.Graphic()}});
    WriteFileBytes(Path, GreyJpeg(30, 20, 2) + "longer");

    TMemoryStream Out;
    try {
        Doc.SaveToStream(Out);
        FAIL() << "nothing raised";
    } catch (const EReadError& E) {
        EXPECT_EQ(E.Message(), "Cannot read file \"" + Path.string() + "\". It changed after it was loaded.");
    }
}

TEST(JpegFile, LoadingAFileAgainSeesItsChanges)
{
    // The file loaded last is not read again while unchanged; a change is seen at once.
    TTempDir Dir;
    const std::filesystem::path Path = Dir / "a.jpg";
    const std::string First = GreyJpeg(30, 20, 1), Second = GreyJpeg(50, 20, 2);
    WriteFileBytes(Path, First);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    TJPEGImage A, B, C;
    A.LoadFromFile(Path.string());
    EXPECT_EQ(A.Data(), First);
    B.LoadFromFile(Path.string());
    EXPECT_EQ(B.Data(), First);
    EXPECT_EQ(B.Width(), 30);
    WriteFileBytes(Path, Second);
    C.LoadFromFile(Path.string());
    EXPECT_EQ(C.Data(), Second);
    EXPECT_EQ(C.Width(), 50);
}

} // namespace
