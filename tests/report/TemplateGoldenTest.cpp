// A two-page document in the shape of the application's template, byte for byte (dates masked): the
// order of objects, fonts and images, and every content stream the items write.
#include <gtest/gtest.h>

#include <QImage>

#include "ReportTestUtil.h"
#include "report/PReport.h"
#include "tests/TestSupport.h"

using namespace reporttest;

TEST(ReportGolden, TemplateShapedDocument)
{
    // The panel is moved to the 104, 64 offset on the 1300 by 1680 page, so every item is placed
    // inside that margin.
    TPageFixture F(1300, 1680);
    F.Panel->SetBounds(104, 64, 1096, 1520);
    auto* Title = F.AddItem<TPRText>("PRTextTitle", Rect(0, 0, 1096, 56));
    Title->SetFontName(fnTimesRoman);
    Title->SetFontSize(48);
    Title->SetFontBold(true);
    // fromUtf8 keeps the accented characters, so the golden file holds their encoding in the
    // title's stream.
    Title->Lines() << QString::fromUtf8("12. písemná práce");
    auto* Number = F.AddItem<TPRText>("PRText1", Rect(0, 116, 1096, 152));
    Number->SetFontName(fnTimesRoman);
    Number->SetFontSize(30);
    Number->SetFontBold(true);
    Number->Lines() << "1.";
    // The 3 by 2 box matches the bitmap. Six different pixel colours make the order of the image
    // data part of the golden bytes.
    auto* Head = F.AddItem<TPRImage>("PRImageHead", Rect(0, 56, 3, 58));
    QImage Pixels(3, 2, QImage::Format_RGB888);
    Pixels.setPixel(0, 0, qRgb(255, 0, 0));
    Pixels.setPixel(1, 0, qRgb(0, 255, 0));
    Pixels.setPixel(2, 0, qRgb(0, 0, 255));
    Pixels.setPixel(0, 1, qRgb(0, 0, 0));
    Pixels.setPixel(1, 1, qRgb(128, 128, 128));
    Pixels.setPixel(2, 1, qRgb(255, 255, 255));
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->SetImage(Pixels);
    Head->Picture()->SetGraphic(std::move(Bitmap));
    // A 2 by 1 box, smaller than the 4 by 3 bitmap, with stretching turned off.
    auto* Natural = F.AddItem<TPRImage>("PRImage1", Rect(0, 152, 2, 153));
    Natural->Picture()->SetGraphic(MakeBitmap(4, 3, qRgb(10, 20, 30)));
    Natural->SetStretch(false);

    testsupport::TTempDir Dir;
    // Printing the same page twice gives the file's two pages.
    const std::string Pdf = PrintToFile(Dir / "template.pdf", {F.Page.get(), F.Page.get()});
    // Only the masked copy is compared, so a file written at any time can match.
    EXPECT_TRUE(testsupport::MatchesGolden(testsupport::MaskPdfDates(Pdf), "report/golden/template.pdf"));
}
