// The files we write must satisfy readers that are not ours (tests/OutsideReaders.h). The files here: a
// report page with every component, the CID fonts, and the document builder's well-formed seed inputs
// (fuzz/corpus/builder, first byte odd).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ReportTestUtil.h"
#include "fuzz/DocumentBuilder.h"
#include "pdf/PdfCanvas.h"
#include "pdf/PdfDocument.h"
#include "report/PRAnnotation.h"
#include "report/PRGridPanel.h"
#include "report/PRLabel.h"
#include "report/PRShape.h"
#include "tests/OutsideReaders.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;
using namespace reporttest;
using outsidereaders::Available;
using outsidereaders::ExpectReadersAccept;
using testsupport::TTempDir;

// A missing tool fails here under its own name, so a failed ExpectReadersAccept in the tests below
// is not mistaken for a tool that isn't installed.
TEST(OutsideReaders, EveryReaderIsInstalled)
{
    // mutool is optional; the others are part of the test set-up.
    for (const char* Tool : {"qpdf", "pdftoppm", "gs"})
        EXPECT_TRUE(Available(Tool)) << Tool;
}

// Two pages of different sizes go into one file, covering text, both image kinds, a label, a
// dashed rectangle, an ellipse, a grid panel with a nested cell and a note.
TEST(OutsideReaders, ReportComponents)
{
    TTempDir Dir;
    TPageFixture First;
    auto* Title = First.AddItem<TPRText>("PRText1", Rect(20, 20, 560, 120));
    Title->SetFontName(fnTimesRoman);
    Title->SetFontSize(18);
    Title->SetFontBold(true);
    Title->SetWordWrap(true);
    // The first line has parentheses and a backslash, which PDF literal strings escape, and Czech
    // letters outside ASCII, so the readers see the escaping and the font encoding together.
    Title->SetLines(
        {QString::fromUtf8("Písemná práce (1) \\ příliš žluťoučký kůň úpěl ďábelské ódy"), "second line"});
    auto* Bitmap = First.AddItem<TPRImage>("PRImage1", Rect(20, 140, 220, 240));
    TPicture BitmapPicture;
    BitmapPicture.SetGraphic(MakeBitmap(16, 8));
    Bitmap->SetPicture(&BitmapPicture);
    auto* Jpeg = First.AddItem<TPRJpegImage>("PRJpegImage1", Rect(240, 140, 440, 240));
    TPicture JpegPicture;
    JpegPicture.SetGraphic(MakeJpeg(16, 8));
    Jpeg->SetPicture(&JpegPicture);
    auto* Label = First.AddItem<TPRLabel>("PRLabel1", Rect(20, 260, 400, 290));
    Label->SetFontSize(16);
    Label->SetCaption(QString::fromUtf8("Štítek (label)"));
    auto* Box = First.AddItem<TPRRect>("PRRect1", Rect(20, 300, 200, 360));
    Box->SetLineStyle(psDash);
    First.AddItem<TPREllipse>("PREllipse1", Rect(220, 300, 400, 360));
    // Unlike Rect, SetBounds takes left, top, width and height, so the grid spans x 20 to 420 and
    // y 380 to 500, below the shapes that end at y 360.
    auto* Grid = new TPRGridPanel(First.Page.get());
    Grid->SetName("PRGridPanel1");
    Grid->SetParent(First.Panel);
    Grid->SetBounds(20, 380, 400, 120);
    Grid->SetColCount(2);
    Grid->SetRowCount(2);
    auto* Note = First.AddItem<TPRAnnotation>("PRAnnotation1", Rect(420, 260, 460, 290));
    Note->SetLines({QString::fromUtf8("Poznámka (note)"), "second line"});
    // Parenting the rectangle to the grid rather than to the layout panel gives the file a
    // component drawn inside another component.
    auto* Cell = new TPRRect(First.Page.get());
    Cell->SetParent(Grid);
    Cell->SetBounds(2, 2, 50, 20);
    // At 300 x 200 the second page differs in size from the first, so the readers see pages of two
    // sizes in one file.
    TPageFixture Second(300, 200);
    auto* Small = Second.AddItem<TPRText>("PRText2", Rect(10, 10, 290, 190));
    Small->SetLines({"A small second page."});
    const fs::path File = Dir / "components.pdf";
    PrintToFile(File, {First.Page.get(), Second.Page.get()});
    ExpectReadersAccept(File);
}

TEST(OutsideReaders, CidFonts)
{
    TTempDir Dir;
    TPdfDoc Doc;
    Doc.NewDoc();
    Doc.AddPage();
    TPdfCanvas* Canvas = Doc.GetCanvas();
    // Y falls by 30 for each face, so the five lines are drawn at 780, 750, 720, 690 and 660.
    float Y = 780;
    // Shift-JIS hiragana for the Japanese faces, GB 2312 hanzi for the Chinese one.
    const std::pair<const char*, const char*> Lines[] = {{"Gothic", "ABC abc 123 \x82\xa0\x82\xa2"},
                                                         {"Mincyo,Bold", "ABC \x82\xa0"},
                                                         {"PGothic,Italic", "ABC \x82\xa2"},
                                                         {"PMincyo", "ABC abc"},
                                                         {"Chinese", "ABC \xb0\xa1\xb0\xa2"}};
    for (const auto& [Face, Text] : Lines) {
        Canvas->SetFont(Face, 14);
        Canvas->TextOut(40, Y, Text);
        Y -= 30;
    }
    // The flush comes before the readers open the file; otherwise the stream would only be closed
    // at the end of the test, after the check.
    TFileStream Out((Dir / "cid.pdf").string(), fmCreate);
    Doc.SaveToStream(Out);
    Out.Flush();
    ExpectReadersAccept(Dir / "cid.pdf");
}

TEST(OutsideReaders, BuilderWellFormedSeeds)
{
    TTempDir Dir;
    const fs::path Corpus = fs::path(VERDANTO_SOURCE_DIR) / "fuzz/corpus/builder";
    std::vector<fs::path> Seeds;
    for (const auto& Entry : fs::directory_iterator(Corpus))
        Seeds.push_back(Entry.path());
    // directory_iterator gives no fixed order, so sorting keeps the order of seeds, and of any
    // failures, the same on every run.
    std::sort(Seeds.begin(), Seeds.end());
    int WellFormed = 0;
    for (const fs::path& Seed : Seeds) {
        const std::string Bytes = testsupport::ReadFileBytes(Seed);
        // Only seeds whose first byte is odd count as well formed; empty seeds and those with an
        // even first byte are skipped.
        if (Bytes.empty() || static_cast<uint8_t>(Bytes[0]) % 2 == 0) continue;
        SCOPED_TRACE(Seed.filename().string());
        ++WellFormed;
        const fs::path File = Dir / (Seed.filename().string() + ".pdf");
        // The selecting byte is not passed on, so the builder gets the other Bytes.size() - 1
        // bytes.
        const auto Result = docbuilder::Build(reinterpret_cast<const uint8_t*>(Bytes.data()) + 1,
                                              Bytes.size() - 1, true, File.string());
        // The readers can't check a file that was never written, so the first unsaved seed stops
        // the test.
        ASSERT_TRUE(Result.Saved);
        ExpectReadersAccept(File);
    }
    // Without this check an empty or all-even corpus would pass without testing anything.
    EXPECT_GT(WellFormed, 0) << "no well-formed seed in " << Corpus;
}
