// The whole-generation benchmark's report: the application's paging and positions, the image streams,
// and the same bytes whether or not every item stays on the page template.
#include <gtest/gtest.h>

#include <regex>

#include "ReportTestUtil.h"
#include "bench/GenerateReport.h"
#include "tests/TestSupport.h"

using namespace reporttest;
using testsupport::MaskPdfDates;
using testsupport::ReadFileBytes;
using testsupport::TTempDir;
using testsupport::WriteFileBytes;

namespace {

// The data folder of a run: the header picture A.bmp (1096 x AHeadHeight) and k.jpg of the given heights.
void MakeData(const TTempDir& ADir, int AHeadHeight, const std::vector<int>& AHeights)
{
    MakeBitmap(1096, AHeadHeight)->SaveToFile((ADir / "A.bmp").string());
    for (size_t K = 0; K < AHeights.size(); ++K)
        WriteFileBytes(ADir / (std::to_string(K + 1) + ".jpg"),
                       JpegBytes(1096, AHeights[K], qRgb(static_cast<int>(K * 40 % 256), 90, 160)));
}

// Each "cm" line that places an image, as "name: width height x y".
std::vector<std::string> Placements(const std::string& AContent)
{
    std::vector<std::string> Result;
    static const std::regex Placed(R"(q\n(\S+) 0 0 (\S+) (\S+) (\S+) cm\n/(\S+) Do\nQ)");
    for (std::sregex_iterator It(AContent.begin(), AContent.end(), Placed), End; It != End; ++It)
        Result.push_back((*It)[5].str() + ": " + (*It)[1].str() + " " + (*It)[2].str() + " " +
                         (*It)[3].str() + " " + (*It)[4].str());
    return Result;
}

// Each text line, as "x y (text)".
std::vector<std::string> Texts(const std::string& AContent)
{
    std::vector<std::string> Result;
    static const std::regex Shown(R"(BT\n(\S+ \S+) Td\n(\(.*?\)) Tj\nET)");
    for (std::sregex_iterator It(AContent.begin(), AContent.end(), Shown), End; It != End; ++It)
        Result.push_back((*It)[1].str() + " " + (*It)[2].str());
    return Result;
}

// The bytes of the image stream named AName.
std::string ImageStream(const std::string& APdf, const std::string& AName)
{
    const size_t At = APdf.find("/Name /" + AName + "\r\n>>\r\nstream\r\n");
    if (At == std::string::npos) return "(no image " + AName + ")";
    const size_t Start = APdf.find("stream\r\n", At) + 8;
    return APdf.substr(Start, APdf.find("\nendstream", Start) - Start);
}

TEST(GenerateBench, PagesAndPositionsFollowTheApplicationsPaging)
{
    // Header 100 high, pictures 300, 400 and 450: the third exercise does not fit on page 1.
    TTempDir Dir;
    MakeData(Dir, 100, {300, 400, 450});
    EXPECT_EQ(GenerateReport((Dir / "out.pdf").string(), Dir.Path().string(), 3), 2);
    const std::string Pdf = ReadFileBytes(Dir / "out.pdf");
    EXPECT_TRUE(testsupport::QpdfCheck(Dir / "out.pdf"));

    const std::vector<std::string> Pages = PrintedContents(Pdf);
    ASSERT_EQ(Pages.size(), 2u);
    // Panel at (104, 64) on a page 1680 high: number 1 at 216 in the panel, its picture 252 to 552,
    // number 2 at 582, its picture 618 to 1018; on page 2 number 3 at 0, its picture 36 to 486.
    EXPECT_EQ(Texts(Pages[0]), (std::vector<std::string>{"104 1575.2 (12. p\xEDsemn\xE1 pr\xE1\x63\x65)",
                                                         "104 1374.5 (1.)", "104 1008.5 (2.)"}));
    EXPECT_EQ(Placements(Pages[0]),
              (std::vector<std::string>{"PRImageHead: 1096 100 104 1460", "PRImage1: 1096 300 104 1064",
                                        "PRImage2: 1096 400 104 598"}));
    EXPECT_EQ(Texts(Pages[1]), std::vector<std::string>{"104 1590.5 (3.)"});
    EXPECT_EQ(Placements(Pages[1]), std::vector<std::string>{"PRImage3: 1096 450 104 1130"});
    EXPECT_NE(Pdf.find("/MediaBox [0 0 1300 1680 ]"), std::string::npos);

    // Each JPEG file is embedded unchanged; the header as 1096 x 100 RGB samples.
    for (int K = 1; K <= 3; ++K)
        EXPECT_EQ(ImageStream(Pdf, "PRImage" + std::to_string(K)),
                  ReadFileBytes(Dir / (std::to_string(K) + ".jpg")))
            << K;
    EXPECT_EQ(ImageStream(Pdf, "PRImageHead").size(), 1096u * 100 * 3);
}

TEST(GenerateBench, ItemsOnlyWhileTheyPrintGiveTheSameFileAsTheFullTemplate)
{
    // Pictures of several heights: pages holding one to several exercises, one that does not fit.
    TTempDir Dir;
    std::vector<int> Heights;
    for (int K = 0; K < 14; ++K)
        Heights.push_back(K == 5 ? 1500 : 120 + K * 37 % 300);
    MakeData(Dir, 80, Heights);
    const int32_t Pages = GenerateReport((Dir / "lean.pdf").string(), Dir.Path().string(), 14);
    EXPECT_EQ(GenerateReport((Dir / "full.pdf").string(), Dir.Path().string(), 14, true), Pages);
    EXPECT_GT(Pages, 3);
    EXPECT_EQ(MaskPdfDates(ReadFileBytes(Dir / "lean.pdf")), MaskPdfDates(ReadFileBytes(Dir / "full.pdf")));
    EXPECT_TRUE(testsupport::QpdfCheck(Dir / "lean.pdf"));
    // The picture too tall for any page opens a page of its own.
    const std::vector<std::string> Contents = PrintedContents(ReadFileBytes(Dir / "lean.pdf"));
    int Alone = 0;
    for (const std::string& C : Contents)
        Alone += Placements(C) == std::vector<std::string>{"PRImage6: 1096 1500 104 80"};
    EXPECT_EQ(Alone, 1);
}

TEST(GenerateBench, NoExercisesAndFailures)
{
    TTempDir Dir;
    MakeData(Dir, 100, {200});
    EXPECT_EQ(GenerateReport((Dir / "empty.pdf").string(), Dir.Path().string(), 0), 1);
    EXPECT_EQ(Placements(PrintedContents(ReadFileBytes(Dir / "empty.pdf")).at(0)),
              std::vector<std::string>{"PRImageHead: 1096 100 104 1460"});

    // A missing picture raises and writes nothing.
    EXPECT_THROW(GenerateReport((Dir / "two.pdf").string(), Dir.Path().string(), 2), EFOpenError);
    EXPECT_FALSE(std::filesystem::exists(Dir / "two.pdf"));
    EXPECT_THROW(GenerateReport((Dir / "neg.pdf").string(), Dir.Path().string(), -1), EConvertError);
}

} // namespace
