// JPEG pictures loaded from files keep only the file and a hash of its bytes: the document writes each
// file's bytes as they were loaded, and whatever happens to the file in between, saving or decoding the
// picture gives exactly those bytes or raises.
#include <algorithm>
#include <filesystem>
#include <functional>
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

// Two JPEG files of one byte size and other dimensions: the smaller padded after its end-of-image marker.
std::pair<std::string, std::string> SameSizeJpegs()
{
    std::string Wide = GreyJpeg(300, 200, 1), Narrow = GreyJpeg(120, 200, 2);
    std::string& Shorter = Wide.size() < Narrow.size() ? Wide : Narrow;
    Shorter.append(std::max(Wide.size(), Narrow.size()) - Shorter.size(), '\0');
    return {Wide, Narrow};
}

TEST(JpegFile, ALoadedPictureIsWhatIsSavedAndDecodedWhateverHappensToItsFile)
{
    const auto [Loaded, Other] = SameSizeJpegs();
    using Path = const std::filesystem::path&;
    const auto Replace = [](Path P, const std::string& ABytes) {
        WriteFileBytes(P.string() + ".new", ABytes);
        std::filesystem::rename(P.string() + ".new", P);
    };
    const struct {
        const char* Name;
        std::function<void(Path)> Change;
        bool Keeps; // the loaded bytes can still be had
    } Cases[] = {
        {"unchanged", [](Path) {}, true},
        {"overwritten in place by another picture of the same size, time put back",
         [&](Path P) { testsupport::RewriteKeepingTime(P, Other); }, false},
        {"cut short", [](Path P) { std::filesystem::resize_file(P, 100); }, false},
        {"appended to", [&](Path P) { WriteFileBytes(P, Loaded + "more"); }, true},
        {"removed", [](Path P) { std::filesystem::remove(P); }, true},
        {"renamed away", [](Path P) { std::filesystem::rename(P, P.string() + ".old"); }, true},
        {"replaced by a byte-identical copy", [&](Path P) { Replace(P, Loaded); }, true},
        {"replaced by another picture", [&](Path P) { Replace(P, Other); }, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TTempDir Dir;
        const std::filesystem::path Path = Dir / "a.jpg";
        WriteFileBytes(Path, Loaded);
        TPicture Picture;
        Picture.LoadFromFile(Path.string());
        TPdfDoc Doc;
        AddImages(Doc, {{"A", Picture.Graphic()}});
        C.Change(Path);
        const std::string Refusal =
            "Cannot read file \"" + Path.string() + "\". It changed after it was loaded.";

        // Saving: the document into a file, as the report writes it, and the picture on its own.
        std::string Raised = "(nothing raised)";
        try {
            TFileStream Out((Dir / "out.pdf").string(), fmCreate);
            Doc.SaveToStream(Out);
        } catch (const EReadError& E) {
            Raised = E.Message();
        }
        EXPECT_EQ(Raised, C.Keeps ? "(nothing raised)" : Refusal);
        if (C.Keeps) {
            EXPECT_NE(ReadFileBytes(Dir / "out.pdf").find(Body(Loaded)), std::string::npos);
        }
        TFileStream Saved((Dir / "saved.jpg").string(), fmCreate);
        if (C.Keeps) {
            Picture.Graphic()->SaveToStream(Saved);
            Saved.Flush();
            EXPECT_EQ(ReadFileBytes(Dir / "saved.jpg"), Loaded);
        } else {
            testsupport::ExpectRaises<EReadError>([&] { Picture.Graphic()->SaveToStream(Saved); }, Refusal);
        }

        // Decoding, as a design view does: a picture of the loaded size, or a refusal.
        TBitmap Copy;
        if (C.Keeps) {
            Copy.Assign(*Picture.Graphic());
            EXPECT_EQ(Copy.Image().size(), QSize(300, 200));
        } else {
            testsupport::ExpectRaises<EReadError>([&] { Copy.Assign(*Picture.Graphic()); }, Refusal);
        }
    }
}

TEST(JpegFile, EveryLoadReadsTheFile)
{
    // A teacher mends a picture and generates again within the same tick of the file clock.
    TTempDir Dir;
    const std::filesystem::path Path = Dir / "a.jpg";
    const auto [First, Second] = SameSizeJpegs();
    WriteFileBytes(Path, First);
    TJPEGImage A, B;
    A.LoadFromFile(Path.string());
    EXPECT_EQ(A.Width(), 300);
    testsupport::RewriteKeepingTime(Path, Second);
    B.LoadFromFile(Path.string());
    EXPECT_EQ(B.Data(), Second);
    EXPECT_EQ(B.Width(), 120);
}

} // namespace
