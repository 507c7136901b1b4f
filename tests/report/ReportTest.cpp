// The report component: its document life cycle, its settings, the safe writing of the file and the
// report canvas's coordinate flip.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <QVariant>

#include "ReportTestUtil.h"
#include "report/PRJpegImage.h"
#include "report/PReport.h"
#include "tests/TestSupport.h"

using namespace reporttest;
using testsupport::ReadFileBytes;
using testsupport::TTempDir;

namespace {

// The files of a folder, by name.
std::vector<std::string> FolderFiles(const std::filesystem::path& ADir)
{
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(ADir))
        Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
}

} // namespace

TEST(PReport, DefaultsAndStoredEnumerationsByKey)
{
    TPReport Report;
    EXPECT_EQ(Report.GetFileName(), "default.pdf");
    EXPECT_NEAR(Report.GetCreationDate(), Now(), 1.0 / 24);
    EXPECT_EQ(Report.GetModDate(), 0);
    EXPECT_EQ(Report.GetPageLayout(), plSinglePage);
    EXPECT_EQ(Report.GetPageMode(), pmUseNone);
    EXPECT_FALSE(Report.GetUseOutlines());
    EXPECT_TRUE(Report.GetViewerPreference().Empty());
    EXPECT_EQ(Report.GetPdfDoc(), nullptr);

    // The stored layout reaches the settings through the properties.
    EXPECT_TRUE(Report.setProperty("PageLayout", QVariant::fromValue(Report::plTwoColumnLeft)));
    EXPECT_TRUE(Report.setProperty("ViewerPreference", QVariant::fromValue(Report::TPdfViewerPreferences(
                                                           Report::vpFitWindow | Report::vpHideToolbar))));
    EXPECT_EQ(Report.GetPageLayout(), plTwoColumnLeft);
    EXPECT_EQ(Report.GetViewerPreference(), (TPdfViewerPreferences{vpHideToolbar, vpFitWindow}));
}

TEST(PReport, SettersRefuseWhileADocumentIsOpen)
{
    struct TCase {
        const char* Message;
        std::function<void(TPReport&)> Set;
    };
    const TCase Cases[] = {
        {"SetAuthor --invalid operation.", [](TPReport& R) { R.SetAuthor("x"); }},
        {"SetCreationDate --invalid operation.", [](TPReport& R) { R.SetCreationDate(1); }},
        {"SetCreator --invalid operation.", [](TPReport& R) { R.SetCreator("x"); }},
        {"SetKeyWords --invalid operation.", [](TPReport& R) { R.SetKeyWords("x"); }},
        {"SetModDate --invalid operation.", [](TPReport& R) { R.SetModDate(1); }},
        {"SetSubject --invalid operation.", [](TPReport& R) { R.SetSubject("x"); }},
        {"SetTitle --invalid operation.", [](TPReport& R) { R.SetTitle("x"); }},
        {"SetPageLayout --invalid operation.", [](TPReport& R) { R.SetPageLayout(plOneColumn); }},
        {"SetPageMode --invalid operation.", [](TPReport& R) { R.SetPageMode(pmUseThumbs); }},
        {"SetNonFullScreenPageMode --invalid operation.",
         [](TPReport& R) { R.SetNonFullScreenPageMode(pmUseThumbs); }},
        {"SetUseOutlines --invalid operation.", [](TPReport& R) { R.SetUseOutlines(true); }},
        {"SetViewerPreference --invalid operation.",
         [](TPReport& R) { R.SetViewerPreference(TPdfViewerPreferences{vpFitWindow}); }},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Message);
        TPReport Report;
        Report.BeginDoc();
        EXPECT_THROW(C.Set(Report), EPdfInvalidOperation);
        EXPECT_EQ(Message([&] { C.Set(Report); }), C.Message);
        Report.Abort();
        C.Set(Report); // closed again: accepted
    }

    TPReport Report;
    Report.SetTitle("old");
    Report.BeginDoc();
    EXPECT_THROW(Report.SetTitle("new"), EPdfInvalidOperation);
    EXPECT_EQ(Report.GetTitle(), "old");
    Report.Abort();
    Report.SetTitle("new");
    EXPECT_EQ(Report.GetTitle(), "new");
}

TEST(PReport, NonFullScreenPageModeNeverHoldsFullScreen)
{
    TPReport Report;
    Report.SetNonFullScreenPageMode(pmUseOutlines);
    Report.SetNonFullScreenPageMode(pmFullScreen);
    EXPECT_EQ(Report.GetNonFullScreenPageMode(), pmUseNone);
}

class PReportFile : public ::testing::Test {
protected:
    TPageFixture Fixture;
    TTempDir Dir;
};

TEST_F(PReportFile, CatalogAndInformationFromTheSettings)
{
    TPReport Report;
    Report.SetFileName(QString::fromStdString((Dir / "a.pdf").string()));
    Report.BeginDoc();
    Report.Print(Fixture.Page.get());
    Report.EndDoc();
    const std::string Plain = ReadFileBytes(Dir / "a.pdf");
    EXPECT_TRUE(testsupport::QpdfCheck(Dir / "a.pdf"));
    EXPECT_NE(Plain.find("/PageMode /UseNone\r\n/PageLayout /SinglePage\r\n>>"), std::string::npos);
    EXPECT_EQ(Plain.find("/ViewerPreferences"), std::string::npos);
    for (const char* Key : {"/Author ()", "/Creator ()", "/Keywords ()", "/Subject ()", "/Title ()",
                            "/CreationDate (D:", "/ModDate (D:"})
        EXPECT_NE(Plain.find(Key), std::string::npos) << Key;

    Report.SetAuthor(QString::fromUtf8("Jiří Novák"));
    Report.SetTitle("T(1)");
    Report.SetPageMode(pmUseThumbs);
    Report.SetPageLayout(plOneColumn);
    Report.SetNonFullScreenPageMode(pmUseThumbs);
    Report.SetViewerPreference(TPdfViewerPreferences{vpHideMenubar});
    Report.BeginDoc();
    Report.Print(Fixture.Page.get());
    Report.EndDoc();
    const std::string Set = ReadFileBytes(Dir / "a.pdf");
    EXPECT_TRUE(testsupport::QpdfCheck(Dir / "a.pdf"));
    EXPECT_NE(Set.find("/PageMode /UseThumbs"), std::string::npos);
    EXPECT_NE(Set.find("/PageLayout /OneColumn"), std::string::npos);
    EXPECT_NE(Set.find("/NonFullScreenPageMode /UseThumbs"), std::string::npos);
    EXPECT_NE(Set.find("/HideMenubar true"), std::string::npos);
    // Texts reach the file as Windows-1250 bytes.
    EXPECT_NE(Set.find("/Author (Ji\xF8\xED Nov\xE1k)"), std::string::npos);
    EXPECT_NE(Set.find("/Title (T\\(1\\))"), std::string::npos);
}

TEST_F(PReportFile, DocumentLifeCycle)
{
    TPReport Report;
    EXPECT_EQ(Message([&] { Report.EndDoc(); }), "document is null..");
    EXPECT_THROW(Report.EndDoc(), EInvalidOperation);
    Report.Abort(); // nothing open: nothing happens

    // BeginDoc twice: the first document is dropped unwritten.
    Report.SetFileName(QString::fromStdString((Dir / "first.pdf").string()));
    Report.BeginDoc();
    Report.Print(Fixture.Page.get());
    Report.BeginDoc();
    EXPECT_EQ(Report.PageCount(), 0);
    for (int I = 0; I < 3; ++I)
        Report.Print(Fixture.Page.get());
    EXPECT_EQ(Report.PageCount(), 3);
    // The name in force at EndDoc counts.
    Report.SetFileName(QString::fromStdString((Dir / "second.pdf").string()));
    Report.EndDoc();
    EXPECT_EQ(Report.PageCount(), 3);
    EXPECT_EQ(Report.GetPdfDoc(), nullptr);
    EXPECT_EQ(FolderFiles(Dir.Path()), std::vector<std::string>{"second.pdf"});
    EXPECT_TRUE(testsupport::QpdfCheck(Dir / "second.pdf"));
    EXPECT_EQ(ContentStreams(ReadFileBytes(Dir / "second.pdf")).size(), 3u);
    EXPECT_EQ(Message([&] { Report.EndDoc(); }), "document is null..");

    Report.BeginDoc();
    EXPECT_EQ(Report.PageCount(), 0);
    Report.Abort();
    EXPECT_EQ(Report.GetPdfDoc(), nullptr);
    EXPECT_THROW(Report.Print(Fixture.Page.get()), EPdfInvalidOperation);
}

TEST_F(PReportFile, FailedEndDocKeepsTheEarlierFileAndLeavesNoTemporaryFile)
{
    const auto Target = Dir / "test.pdf";
    TPReport Report;
    Report.SetFileName(QString::fromStdString(Target.string()));
    Report.BeginDoc();
    Report.Print(Fixture.Page.get());
    Report.EndDoc();
    const std::string Earlier = ReadFileBytes(Target);

    // A document without pages cannot be written.
    Report.BeginDoc();
    EXPECT_EQ(Message([&] { Report.EndDoc(); }), "GetPage --the Page is nil");
    EXPECT_NE(Report.GetPdfDoc(), nullptr); // still open
    EXPECT_EQ(ReadFileBytes(Target), Earlier);
    EXPECT_EQ(FolderFiles(Dir.Path()), std::vector<std::string>{"test.pdf"});

    // A folder that cannot be written: a path under a regular file.
    Report.Print(Fixture.Page.get());
    Report.SetFileName(QString::fromStdString((Target / "inner.pdf").string()));
    EXPECT_THROW(Report.EndDoc(), EFCreateError);
    EXPECT_NE(Report.GetPdfDoc(), nullptr);
    EXPECT_EQ(ReadFileBytes(Target), Earlier);
    EXPECT_EQ(FolderFiles(Dir.Path()), std::vector<std::string>{"test.pdf"});

    // A missing folder.
    Report.SetFileName(QString::fromStdString((Dir / "missing" / "x.pdf").string()));
    EXPECT_THROW(Report.EndDoc(), EFCreateError);
    EXPECT_EQ(FolderFiles(Dir.Path()), std::vector<std::string>{"test.pdf"});

    // The open document can still be written.
    Report.SetFileName(QString::fromStdString(Target.string()));
    Report.EndDoc();
    EXPECT_TRUE(testsupport::QpdfCheck(Target));
    EXPECT_EQ(FolderFiles(Dir.Path()), std::vector<std::string>{"test.pdf"});
}

TEST_F(PReportFile, APictureFileChangedBeforeEndDocFailsTheDocumentAndKeepsTheEarlierFile)
{
    // Overwritten in place by a picture of the same size and other dimensions, its time put back.
    const auto Target = Dir / "test.pdf";
    const auto Picture = Dir / "pic.jpg";
    std::string Loaded = JpegBytes(40, 30, qRgb(200, 30, 30)), Other = JpegBytes(90, 30, qRgb(30, 200, 30));
    (Loaded.size() < Other.size() ? Loaded : Other).resize(std::max(Loaded.size(), Other.size()), '\0');
    testsupport::WriteFileBytes(Picture, Loaded);
    testsupport::WriteFileBytes(Target, "earlier");
    auto* Item = Fixture.AddItem<TPRJpegImage>("Pic", TRect{10, 10, 50, 40});
    Item->Picture()->LoadFromFile(Picture.string());
    TPReport Report;
    Report.SetFileName(QString::fromStdString(Target.string()));
    Report.BeginDoc();
    Report.Print(Fixture.Page.get());
    testsupport::RewriteKeepingTime(Picture, Other);
    EXPECT_EQ(Message([&] { Report.EndDoc(); }),
              "Cannot read file \"" + Picture.string() + "\". It changed after it was loaded.");
    EXPECT_EQ(ReadFileBytes(Target), "earlier");
    EXPECT_EQ(FolderFiles(Dir.Path()), (std::vector<std::string>{"pic.jpg", "test.pdf"}));
}

// A full disk, whether it fills while the document is being written (a bitmap of 360000 bytes goes past
// the stream's buffer) or only with the last buffered bytes: the error names the target and the system's
// reason, the earlier file stays, nothing is left beside it and the open document can still be written.
TEST_F(PReportFile, FullDiskNamesTheTargetAndKeepsTheEarlierFile)
{
    const auto Target = Dir / "test.pdf";
    testsupport::WriteFileBytes(Target, "earlier");
    for (const bool WithBitmap : {false, true}) {
        TPageFixture Page;
        if (WithBitmap)
            Page.AddItem<TPRImage>("PRImage1", Rect(0, 0, 400, 300))
                ->Picture()
                ->SetGraphic(MakeBitmap(400, 300));
        TPReport Report;
        Report.SetFileName(QString::fromStdString(Target.string()));
        Report.BeginDoc();
        Report.Print(Page.Page.get());
        {
            const testsupport::TFileSizeLimit Full(256);
            testsupport::ExpectRaises<EWriteError>(
                [&] { Report.EndDoc(); }, "Cannot write file \"" + Target.string() + "\". File too large");
        }
        EXPECT_NE(Report.GetPdfDoc(), nullptr) << WithBitmap;
        EXPECT_EQ(ReadFileBytes(Target), "earlier") << WithBitmap;
        EXPECT_EQ(FolderFiles(Dir.Path()), std::vector<std::string>{"test.pdf"}) << WithBitmap;
        Report.EndDoc();
        EXPECT_TRUE(testsupport::QpdfCheck(Target)) << WithBitmap;
        testsupport::WriteFileBytes(Target, "earlier");
    }
}

// Any valid name can be written and replaced, up to the longest a folder takes, and only that file is
// left in the folder.
TEST_F(PReportFile, WritesNamesOfEveryValidLength)
{
    const auto NameMax = static_cast<size_t>(::pathconf(Dir.Path().c_str(), _PC_NAME_MAX)); // 255 mostly
    for (const size_t Length : {size_t{1}, size_t{2}, size_t{7}, NameMax - 6, NameMax}) {
        const std::filesystem::path Target = Dir / std::string(Length, 'n');
        TPReport Report;
        Report.SetFileName(QString::fromStdString(Target.string()));
        for (int Time = 0; Time < 2; ++Time) { // creates, then replaces
            Report.BeginDoc();
            Report.Print(Fixture.Page.get());
            EXPECT_EQ(Message([&] { Report.EndDoc(); }), "(nothing raised)") << Length;
            EXPECT_EQ(FolderFiles(Dir.Path()), std::vector<std::string>{Target.filename().string()})
                << Length;
        }
        EXPECT_TRUE(testsupport::QpdfCheck(Target)) << Length;
        std::filesystem::remove(Target);
    }
}

TEST_F(PReportFile, WritesThroughASymbolicLinkAndKeepsPermissions)
{
    const auto Real = Dir / "real.pdf";
    testsupport::WriteFileBytes(Real, "old");
    std::filesystem::permissions(Real, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    std::filesystem::create_symlink(Real, Dir / "link.pdf");
    TPReport Report;
    Report.SetFileName(QString::fromStdString((Dir / "link.pdf").string()));
    Report.BeginDoc();
    Report.Print(Fixture.Page.get());
    Report.EndDoc();
    EXPECT_TRUE(std::filesystem::is_symlink(Dir / "link.pdf"));
    EXPECT_TRUE(testsupport::QpdfCheck(Real));
    EXPECT_EQ(std::filesystem::status(Real).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

// The report canvas flips page pixels (y downwards) with the PDF page's height.
TEST_F(PReportFile, CanvasFlipsTextCoordinates)
{
    Fixture.Page->OnPrintPage = [](TObject*, TPRCanvas& C) {
        EXPECT_EQ(C.GetPageHeight(), 842);
        EXPECT_EQ(C.GetPageWidth(), 596);
        C.SetFont("Arial", 12);
        C.TextOut(10, 100, "Hi");
        C.TextRect(Rect(10, 20, 110, 50), "A", taLeftJustify, false);
        C.TextRect(Rect(10, 20, 110, 50), "A", taLeftJustify, true);
        C.SetCharSpace(1);
        C.SetWordSpace(2);
        C.SetHorizontalScaling(50);
        C.SetLeading(3);
        C.SetTextRenderingMode(trStroke);
        C.SetTextRise(4);
        // Text is measured as its Windows-1250 bytes.
        EXPECT_FLOAT_EQ(C.TextWidth(QString::fromUtf8("ř")), C.PdfCanvas()->TextWidth("\xF8"));
        EXPECT_NE(C.TextWidth(QString::fromUtf8("ř")), C.PdfCanvas()->TextWidth("?"));
    };
    const auto Contents = PrintedContents(PrintToFile(Dir / "c.pdf", {Fixture.Page.get()}));
    ASSERT_EQ(Contents.size(), 1u);
    EXPECT_EQ(Contents[0], "/F0 12 Tf\n"
                           "BT\n10 731.8 Td\n(Hi) Tj\nET\n"
                           "BT\n10 811.8 Td\n(A) Tj\nET\n"
                           "q\n10 822 m\n10 792 l\n110 792 l\n110 822 l\nh\nW\nn\n"
                           "BT\n10 811.8 Td\n(A) Tj\nET\nQ\n"
                           "1 Tc\n2 Tw\n50 Tz\n3 TL\n1 Tr\n4 Ts\n");
}

TEST(PRCanvas, RefusesWithoutAPdfCanvas)
{
    TPRCanvas Canvas;
    EXPECT_EQ(Canvas.PdfCanvas(), nullptr);
    EXPECT_EQ(Message([&] { Canvas.TextOut(0, 0, "x"); }), "TextOut --the PDF canvas is null.");
    EXPECT_THROW(Canvas.GetPageHeight(), EPdfInvalidOperation);
}
