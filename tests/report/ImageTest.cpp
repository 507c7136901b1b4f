// The picture items: kinds they take, how they draw (stretched, natural size and clipped), the
// resource names of shared and unshared images, and pictures stored in a layout.
#include <gtest/gtest.h>

#include <regex>

#include <QImage>

#include "ReportTestUtil.h"
#include "pdf/PdfXref.h"
#include "platform/ComponentReader.h"
#include "platform/SysUtils.h"
#include "report/PRJpegImage.h"
#include "report/PReport.h"
#include "tests/TestSupport.h"
#include "tests/pdf/PdfTestUtil.h"

using namespace reporttest;
using testsupport::StoredPicture;
using testsupport::TTempDir;

namespace {

size_t Count(const std::string& AText, const std::string& APart)
{
    size_t N = 0;
    for (size_t Pos = AText.find(APart); Pos != std::string::npos; Pos = AText.find(APart, Pos + 1))
        ++N;
    return N;
}

// A picture kind that is not a raster picture.
class TVectorGraphic : public TGraphic {
public:
    int Width() const override { return 10; }
    int Height() const override { return 10; }
    bool Empty() const override { return false; }
    void LoadFromStream(TStream&) override {}
    void SaveToStream(TStream&) const override {}
    void Assign(const TGraphic&) override {}
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TVectorGraphic>(); }
    void Draw(QPainter&, const QRect&) const override {}
};

std::unique_ptr<TPicture> PictureOf(std::unique_ptr<TGraphic> AGraphic)
{
    auto Picture = std::make_unique<TPicture>();
    Picture->SetGraphic(std::move(AGraphic));
    return Picture;
}

// An image object of the document under AName, made without a picture.
void AddPlaceholderImage(TPdfDoc& ADoc, const std::string& AName)
{
    ADoc.AddXObject(AName, pdftest::EmptyImage(nullptr));
}

// The "Width" entry of the document's image under AName, or -1.
int ImageWidth(TPdfDoc& ADoc, const std::string& AName)
{
    TPdfXObject* Image = ADoc.GetXObject(AName);
    if (!Image) return -1;
    const TPdfNumber* Width = Image->Attributes().PdfNumberByName("Width");
    return Width ? Width->Value() : -1;
}

} // namespace

TEST(PRImage, Defaults)
{
    TPRImage Item;
    EXPECT_TRUE(Item.GetSharedImage());
    EXPECT_TRUE(Item.GetStretch());
    ASSERT_NE(Item.Picture(), nullptr);
    EXPECT_EQ(Item.Picture()->Graphic(), nullptr);
}

TEST(PRImage, SetPictureTakesOnlyItsKind)
{
    auto Bitmap = PictureOf(MakeBitmap(3, 2));
    auto Jpeg = PictureOf(MakeJpeg(4, 2));
    auto Vector = PictureOf(std::make_unique<TVectorGraphic>());

    TPRImage Item;
    Item.SetPicture(Bitmap.get());
    EXPECT_EQ(Item.Picture()->Width(), 3);
    Item.SetPicture(Jpeg.get()); // a JPEG picture is a bitmap too
    EXPECT_EQ(Item.Picture()->Width(), 4);
    EXPECT_EQ(Message([&] { Item.SetPicture(Vector.get()); }), "only bitmap image is allowed.");
    EXPECT_EQ(Item.Picture()->Width(), 4);
    Item.SetPicture(nullptr);
    EXPECT_EQ(Item.Picture()->Graphic(), nullptr);

    TPRJpegImage JpegItem;
    JpegItem.SetPicture(Jpeg.get());
    EXPECT_EQ(Message([&] { JpegItem.SetPicture(Bitmap.get()); }), "only jpeg image is allowed.");
    EXPECT_EQ(Message([&] { JpegItem.SetPicture(Vector.get()); }), "only jpeg image is allowed.");
    EXPECT_NE(dynamic_cast<TJPEGImage*>(JpegItem.Picture()->Graphic()), nullptr);
    TPicture Empty;
    JpegItem.SetPicture(&Empty);
    EXPECT_EQ(JpegItem.Picture()->Graphic(), nullptr);
}

class PRImagePrint : public ::testing::Test {
protected:
    std::string Print(const std::vector<TPRPage*>& APages, const char* AName = "image.pdf")
    {
        return PrintToFile(Dir / AName, APages);
    }
    TTempDir Dir;
    TPageFixture F;
};

// Page rectangle (100, 200, 300, 250) on a page 842 high.
TEST_F(PRImagePrint, StretchedAndNaturalSize)
{
    auto* Stretched = F.AddItem<TPRImage>("Stretched", Rect(100, 200, 300, 250));
    Stretched->Picture()->SetGraphic(MakeBitmap(400, 30));
    auto* Natural = F.AddItem<TPRImage>("Natural", Rect(100, 200, 300, 250));
    Natural->Picture()->SetGraphic(MakeBitmap(400, 30));
    Natural->SetStretch(false);
    const auto Contents = PrintedContents(Print({F.Page.get()}));
    ASSERT_EQ(Contents.size(), 1u);
    EXPECT_EQ(Contents[0], "q\n200 0 0 50 100 592 cm\n/Stretched Do\nQ\n"
                           "q\n100 592 200 50 re\nW\nn\n400 0 0 30 100 612 cm\n/Natural Do\nQ\n");
}

TEST_F(PRImagePrint, SharedImageIsMadeOncePerDocument)
{
    auto* Item = F.AddItem<TPRImage>("PRImageHead", Rect(0, 0, 20, 10));
    Item->Picture()->SetGraphic(MakeBitmap(2, 1));
    const std::string Pdf = Print({F.Page.get(), F.Page.get()});
    EXPECT_EQ(Count(Pdf, "/Subtype /Image"), 1u);
    EXPECT_EQ(Count(Pdf, "/XObject <<\r\n/PRImageHead "), 2u); // each page's resources list it
    const auto Contents = PrintedContents(Pdf);
    ASSERT_EQ(Contents.size(), 2u);
    EXPECT_EQ(Contents[0], "q\n20 0 0 10 0 832 cm\n/PRImageHead Do\nQ\n");
    EXPECT_EQ(Contents[1], Contents[0]);

    // A new document makes it again, from what the picture holds by then.
    Item->Picture()->SetGraphic(MakeBitmap(5, 1));
    const std::string Next = Print({F.Page.get()}, "next.pdf");
    EXPECT_EQ(Count(Next, "/Subtype /Image"), 1u);
    EXPECT_NE(Next.find("/Width 5"), std::string::npos);
}

TEST_F(PRImagePrint, UnsharedImagesTakeNumberedNames)
{
    auto* Item = F.AddItem<TPRImage>("Pic", Rect(0, 0, 20, 10));
    Item->Picture()->SetGraphic(MakeBitmap(2, 1));
    Item->SetSharedImage(false);
    auto* Jpeg = F.AddItem<TPRJpegImage>("Jpg", Rect(0, 20, 20, 30));
    Jpeg->Picture()->SetGraphic(MakeJpeg(2, 1));
    Jpeg->SetSharedImage(false);
    const std::string Pdf = Print({F.Page.get(), F.Page.get()});
    EXPECT_EQ(Count(Pdf, "/Subtype /Image"), 4u);
    const auto Contents = PrintedContents(Pdf);
    ASSERT_EQ(Contents.size(), 2u);
    const std::regex Pattern(
        "q\n20 0 0 10 0 832 cm\n/Pic(\\d+) Do\nQ\nq\n20 0 0 10 0 812 cm\n/Jpg(\\d+) Do\nQ\n");
    std::smatch First, Second;
    ASSERT_TRUE(std::regex_match(Contents[0], First, Pattern)) << Contents[0];
    ASSERT_TRUE(std::regex_match(Contents[1], Second, Pattern)) << Contents[1];
    EXPECT_NE(First[1], Second[1]);
    EXPECT_NE(First[2], Second[2]);
    for (const auto& M : {First, Second})
        for (int I = 1; I <= 2; ++I)
            EXPECT_LE(std::stoi(M[I]), 65534);
}

TEST_F(PRImagePrint, KindsAndPrintable)
{
    // A JPEG item with a bitmap picture prints nothing; a bitmap item with a JPEG picture prints samples.
    auto* JpegWithBitmap = F.AddItem<TPRJpegImage>("JpegWithBitmap", Rect(0, 0, 10, 10));
    JpegWithBitmap->Picture()->SetGraphic(MakeBitmap(2, 2));
    auto* BitmapWithJpeg = F.AddItem<TPRImage>("BitmapWithJpeg", Rect(0, 0, 10, 10));
    BitmapWithJpeg->Picture()->SetGraphic(MakeJpeg(3, 2));
    const std::string JpegData = JpegBytes(5, 4, qRgb(10, 200, 10));
    auto* Jpeg = F.AddItem<TPRJpegImage>("Jpeg", Rect(0, 0, 10, 10));
    auto Loaded = std::make_unique<TJPEGImage>();
    TMemoryStream Stream;
    Stream.WriteBuffer(JpegData.data(), static_cast<int64_t>(JpegData.size()));
    Stream.SetPosition(0);
    Loaded->LoadFromStream(Stream);
    Jpeg->Picture()->SetGraphic(std::move(Loaded));
    F.AddItem<TPRImage>("NoPicture", Rect(0, 0, 10, 10));
    auto* EmptyPicture = F.AddItem<TPRImage>("EmptyPicture", Rect(0, 0, 10, 10));
    EmptyPicture->Picture()->SetGraphic(std::make_unique<TBitmap>());

    // Not printable: the JPEG item refuses even a direct call.
    auto* Off = F.AddItem<TPRJpegImage>("Off", Rect(0, 0, 10, 10));
    Off->Picture()->SetGraphic(MakeJpeg(2, 2));
    Off->SetPrintable(false);
    F.Page->OnPrintPage = [&](TObject*, TPRCanvas& C) { Off->Print(C, Rect(0, 0, 10, 10)); };

    const std::string Pdf = Print({F.Page.get()});
    const auto Contents = PrintedContents(Pdf);
    ASSERT_EQ(Contents.size(), 1u);
    EXPECT_EQ(Contents[0], "q\n10 0 0 10 0 832 cm\n/BitmapWithJpeg Do\nQ\n"
                           "q\n10 0 0 10 0 832 cm\n/Jpeg Do\nQ\n");
    EXPECT_EQ(Count(Pdf, "/Subtype /Image"), 2u);
    EXPECT_EQ(Count(Pdf, "/DCTDecode"), 1u);
    EXPECT_NE(Pdf.find("/Length " + std::to_string(JpegData.size()) + "\r\n"), std::string::npos);
    EXPECT_NE(Pdf.find(JpegData), std::string::npos);         // embedded byte for byte
    EXPECT_NE(Pdf.find("/Length 18\r\n"), std::string::npos); // 3 x 2 RGB samples
}

// Names taken in the document make an unshared item move on; a shared item draws whatever bears its name.
TEST(PRImageNames, UnsharedAndSharedItemsMeetOnOneName)
{
    TPageFixture F;
    auto* Unshared = F.AddItem<TPRImage>("P", Rect(0, 0, 10, 10));
    Unshared->Picture()->SetGraphic(MakeBitmap(3, 1));
    Unshared->SetSharedImage(false);
    auto* Shared = F.AddItem<TPRImage>("P5", Rect(0, 0, 10, 10));
    Shared->Picture()->SetGraphic(MakeBitmap(7, 1));

    // Unshared first, with P5 the only free name: the shared item then draws the unshared item's image.
    {
        TPReport Report;
        Report.BeginDoc();
        TPdfDoc& Doc = *Report.GetPdfDoc();
        for (int K = 0; K < 65535; ++K)
            if (K != 5) AddPlaceholderImage(Doc, Concatenated({"P", std::to_string(K)}));
        const int32_t Objects = Doc.GetXref()->GetItemCount();
        Report.Print(F.Page.get()); // the unshared item prints first, then the shared one
        EXPECT_EQ(ImageWidth(Doc, "P5"), 3);
        // The page, its contents, the default font and one image.
        EXPECT_EQ(Doc.GetXref()->GetItemCount(), Objects + 4);
        Report.Abort();
    }

    // Shared first: the unshared item has to move on to the one name left.
    TPageFixture G;
    auto* SharedFirst = G.AddItem<TPRImage>("P5", Rect(0, 0, 10, 10));
    SharedFirst->Picture()->SetGraphic(MakeBitmap(7, 1));
    auto* Later = G.AddItem<TPRImage>("P", Rect(0, 0, 10, 10));
    Later->Picture()->SetGraphic(MakeBitmap(3, 1));
    Later->SetSharedImage(false);
    TPReport Report;
    Report.BeginDoc();
    TPdfDoc& Doc = *Report.GetPdfDoc();
    for (int K = 0; K < 65535; ++K)
        if (K != 5 && K != 7) AddPlaceholderImage(Doc, Concatenated({"P", std::to_string(K)}));
    Report.Print(G.Page.get());
    EXPECT_EQ(ImageWidth(Doc, "P5"), 7);
    EXPECT_EQ(ImageWidth(Doc, "P7"), 3);
    Report.Abort();
}

TEST(PRImageNames, AllNamesTakenRaises)
{
    for (const bool IsJpeg : {false, true}) {
        SCOPED_TRACE(IsJpeg ? "jpeg" : "bitmap");
        TPageFixture F;
        TPRImage* Item = IsJpeg ? F.AddItem<TPRJpegImage>("P", Rect(0, 0, 10, 10))
                                : F.AddItem<TPRImage>("P", Rect(0, 0, 10, 10));
        Item->Picture()->SetGraphic(IsJpeg ? std::unique_ptr<TGraphic>(MakeJpeg(2, 2))
                                           : std::unique_ptr<TGraphic>(MakeBitmap(2, 2)));
        Item->SetSharedImage(false);
        TPReport Report;
        Report.BeginDoc();
        TPdfDoc& Doc = *Report.GetPdfDoc();
        for (int K = 0; K < 65535; ++K)
            AddPlaceholderImage(Doc, Concatenated({"P", std::to_string(K)}));
        const int32_t Objects = Doc.GetXref()->GetItemCount();
        EXPECT_EQ(Message([&] { Report.Print(F.Page.get()); }), "image count over max value..");
        // The page, its contents and the default font only.
        EXPECT_EQ(Doc.GetXref()->GetItemCount(), Objects + 3);
        Report.Abort();
    }
}

namespace {

// A BMP file of 2 x 2 pixels: red, green on top, blue, white below.
std::string TwoByTwoBmp()
{
    return testsupport::BmpBytes(2, 2,
                                 {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)});
}

// The RGB samples of TwoByTwoBmp's picture, top row first.
const std::string BmpSamples("\xFF\0\0\0\xFF\0\0\0\xFF\xFF\xFF\xFF", 12);

// A picture item of class AClass named AName, 200 x 20 at (10, ATop), holding the stored picture APicture.
std::string PictureItem(const std::string& AClass, const std::string& AName, int ATop,
                        const std::string& APicture)
{
    return R"({"class": ")" + AClass + R"(", "name": ")" + AName + R"(", "bounds": [10, )" +
           std::to_string(ATop) + R"(, 200, 20], "properties": [["Picture", )" + APicture + "]]}";
}

// A page 596 x 842 whose one layout panel holds AItems, the stored items separated by commas.
QByteArray PageLayout(const std::string& AItems)
{
    return QByteArray::fromStdString(
        R"({"components": [{"class": "TPRPage", "name": "PRPage1", "bounds": [0, 0, 596, 842], "children": [)"
        R"({"class": "TPRLayoutPanel", "name": "PRLayoutPanel1", "bounds": [0, 0, 596, 842], "children": [)" +
        AItems + "]}]}]}");
}

// The dictionary and the stream bytes of the image object that a page's resources name AName.
struct TImageObject {
    std::string Dict;
    std::string Data;
};

TImageObject ImageObject(const std::string& APdf, const std::string& AName)
{
    std::smatch Ref;
    if (!std::regex_search(APdf, Ref, std::regex("/" + AName + " (\\d+) 0 R"))) return {};
    const size_t Start = APdf.find(std::string("\n").append(Ref[1].str()).append(" 0 obj\r\n"));
    const size_t Stream = APdf.find("stream\r\n", Start);
    if (Start == std::string::npos || Stream == std::string::npos) return {};
    TImageObject Image{APdf.substr(Start, Stream - Start), ""};
    const size_t Length = Image.Dict.find("/Length ");
    if (Length == std::string::npos) return Image;
    Image.Data = APdf.substr(Stream + 8, std::stoul(Image.Dict.substr(Length + 8)));
    return Image;
}

} // namespace

TEST(PRImageLayout, StoredPicturesPrintIntoThePdf)
{
    const std::string Jpeg = JpegBytes(5, 4, qRgb(10, 200, 10));
    QObject Owner;
    ReadComponents(
        PageLayout(PictureItem("TPRImage", "PRImageHead", 0, StoredPicture("TBitmap", TwoByTwoBmp())) + ", " +
                   PictureItem("TPRJpegImage", "PRImage1", 40, StoredPicture("TJPEGImage", Jpeg))),
        &Owner);
    auto* Page = Owner.findChild<TPRPage*>("PRPage1");
    ASSERT_TRUE(Page);
    TTempDir Dir;
    const std::string Pdf = PrintToFile(Dir / "stored.pdf", {Page});

    const auto Contents = PrintedContents(Pdf);
    ASSERT_EQ(Contents.size(), 1u);
    EXPECT_EQ(Contents[0], "q\n200 0 0 20 10 822 cm\n/PRImageHead Do\nQ\n"
                           "q\n200 0 0 20 10 782 cm\n/PRImage1 Do\nQ\n");
    const TImageObject Head = ImageObject(Pdf, "PRImageHead");
    EXPECT_EQ(Head.Data, BmpSamples);
    for (const char* Entry : {"/Width 2\r\n", "/Height 2\r\n", "/ColorSpace /DeviceRGB\r\n"})
        EXPECT_NE(Head.Dict.find(Entry), std::string::npos) << Entry << " in " << Head.Dict;
    const TImageObject Photo = ImageObject(Pdf, "PRImage1");
    EXPECT_EQ(Photo.Data, Jpeg); // the file's bytes, unchanged
    for (const char* Entry : {"/Filter [/DCTDecode ]\r\n", "/Width 5\r\n", "/Height 4\r\n"})
        EXPECT_NE(Photo.Dict.find(Entry), std::string::npos) << Entry << " in " << Photo.Dict;
}

// A stored picture the item or the reader refuses. In Picture, $BMP and $JPEG stand for the base64 of
// a BMP and a JPEG file.
struct TBadPicture {
    const char* Class;
    std::string Picture;
    const char* Problem;
};

void PrintTo(const TBadPicture& ACase, std::ostream* AOut)
{
    *AOut << ACase.Class << " given " << ACase.Picture;
}

// APicture with $BMP and $JPEG replaced by the base64 of a BMP and a JPEG file.
std::string WithFiles(std::string APicture)
{
    const std::pair<std::string, std::string> Files[] = {{"$BMP", TwoByTwoBmp()},
                                                         {"$JPEG", JpegBytes(5, 4, qRgb(1, 2, 3))}};
    for (const auto& [Mark, Bytes] : Files)
        if (const size_t Pos = APicture.find(Mark); Pos != std::string::npos)
            APicture.replace(Pos, Mark.size(), QByteArray::fromStdString(Bytes).toBase64().toStdString());
    return APicture;
}

class PRImageLayoutErrors : public ::testing::TestWithParam<TBadPicture> {};

TEST_P(PRImageLayoutErrors, NameTheItemAndLeaveNothingBehind)
{
    QObject Owner;
    // A good item before the bad one, so the reader has something to free.
    const QByteArray Layout =
        PageLayout(PictureItem("TPRImage", "PRImageHead", 0, StoredPicture("TBitmap", TwoByTwoBmp())) + ", " +
                   PictureItem(GetParam().Class, "PRImage1", 40, WithFiles(GetParam().Picture)));
    try {
        ReadComponents(Layout, &Owner);
        FAIL() << "no error";
    } catch (const EReadError& E) {
        EXPECT_EQ(E.Message(), std::string("Error reading PRImage1.Picture: ") + GetParam().Problem);
    }
    EXPECT_TRUE(Owner.children().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PRImageLayoutErrors,
    ::testing::Values(
        TBadPicture{"TPRJpegImage", R"({"kind": "TBitmap", "data": "$BMP"})", "only jpeg image is allowed."},
        TBadPicture{"TPRImage", R"({"kind": "TPNGImage", "data": "$BMP"})",
                    "unknown picture kind \"TPNGImage\""},
        TBadPicture{"TPRJpegImage", R"({"kind": "TJPEGImage", "data": "/9j/4A*A"})",
                    "the picture data is not valid base64"},
        TBadPicture{"TPRJpegImage", R"({"kind": "TJPEGImage", "data": "$BMP"})", "not a JPEG file"},
        TBadPicture{"TPRImage", R"({"kind": "TBitmap", "data": "$JPEG"})", "not a BMP file"},
        TBadPicture{"TPRImage", R"({"kind": "TBitmap", "data": "Qk0="})", "the bitmap data is truncated"},
        TBadPicture{"TPRImage", R"({"kind": "TBitmap"})",
                    "expected the picture's bytes in base64, got nothing"},
        TBadPicture{"TPRImage", R"({"kind": "TBitmap", "data": 5})",
                    "expected the picture's bytes in base64, got a number"},
        TBadPicture{"TPRImage", R"({"data": "$BMP"})", "expected a picture kind name, got nothing"},
        TBadPicture{"TPRImage", R"({"kind": "TBitmap", "data": "$BMP", "file": "A.bmp"})",
                    "unknown entry \"file\""},
        TBadPicture{"TPRImage", R"("A.bmp")", "expected a picture object or null, got a string"}));
