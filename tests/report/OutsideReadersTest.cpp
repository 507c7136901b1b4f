// The files we write must satisfy readers that are not ours: qpdf checks them, pdftoppm, Ghostscript and
// MuPDF render them. Each reader must exit 0 and print nothing but the warnings of the allow-list below.
// The files: a report page with every component, the CID fonts, and the document builder's well-formed
// seed inputs (fuzz/corpus/builder, first byte odd).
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
#include "tests/TestSupport.h"
#if __has_include("report/PRLabel.h") && __has_include("report/PRShape.h") &&                                \
                                                       __has_include("report/PRGridPanel.h")
#include "report/PRGridPanel.h"
#include "report/PRLabel.h"
#include "report/PRShape.h"
#define VERDANTO_HAS_PERIPHERY 1
#endif

namespace fs = std::filesystem;
using namespace reporttest;
using testsupport::RunCommand;
using testsupport::TTempDir;

namespace {

// What a reader may print about a file of ours without that being a fault: the reader's name, a piece of
// the line, and why it is acceptable. Keep it short.
struct TAllowed {
    const char* Reader;
    const char* Piece;
    const char* Why;
};
const TAllowed AllowList[] = {
    // About the reader, not the file: Debian's MuPDF is built without colour management.
    {"mutool", "ICC support is not available", "a reader without colour management"},
    // MuPDF's count of a warning it gave on the line before.
    {"mutool", "... repeated ", "repeats the line before"},
    // The CID fonts name the Japanese and Chinese system fonts without embedding them; a reader without
    // such a font substitutes one and says so.
    {"pdftoppm", "Couldn't find a font for", "CID fonts are not embedded"},
    {"gs", "Loading a TT font from", "CID fonts are not embedded"},
    {"gs", "as CIDFont", "CID fonts are not embedded"},
    {"gs", "Can't find CID font", "CID fonts are not embedded"},
    {"gs", "Substituting CID font", "CID fonts are not embedded"},
    {"gs", "Attempting to substitute CID font", "CID fonts are not embedded"},
    {"gs", "CIDFontType 2", "CID fonts are not embedded"},
};

struct TReaderCommand {
    const char* Name;
    const char* Tool; // checked with "command -v"
    std::string (*Command)(const fs::path& APdf, const fs::path& AOut);
};

const TReaderCommand Readers[] = {
    {"qpdf", "qpdf", [](const fs::path& P, const fs::path&) { return "qpdf --check '" + P.string() + "'"; }},
    {"pdftoppm", "pdftoppm",
     [](const fs::path& P, const fs::path& O) {
         return "pdftoppm -r 20 -png '" + P.string() + "' '" + O.string() + "/p'";
     }},
    {"gs", "gs",
     [](const fs::path& P, const fs::path&) {
         return "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + P.string() + "'";
     }},
    {"mutool", "mutool",
     [](const fs::path& P, const fs::path& O) {
         return "mutool draw -q -r 20 -o '" + O.string() + "/m%d.png' '" + P.string() + "'";
     }},
};

// Lines that qpdf prints about every sound file.
bool QpdfRoutine(const std::string& ALine)
{
    static const char* const Routine[] = {"checking ",
                                          "PDF Version:",
                                          "File is not encrypted",
                                          "File is not linearized",
                                          "No syntax or stream encoding errors",
                                          "errors that qpdf cannot detect"};
    return std::any_of(std::begin(Routine), std::end(Routine),
                       [&](const char* R) { return ALine.find(R) != std::string::npos; });
}

bool Allowed(const char* AReader, const std::string& ALine)
{
    return std::any_of(std::begin(AllowList), std::end(AllowList), [&](const TAllowed& A) {
        return std::string(A.Reader) == AReader && ALine.find(A.Piece) != std::string::npos;
    });
}

bool Available(const char* ATool)
{
    int Status = 0;
    RunCommand(std::string("command -v ") + ATool + " >/dev/null 2>&1", &Status);
    return Status == 0;
}

// Every reader at hand reads APdf: exit status 0 and no line outside the allow-list.
void ExpectReadersAccept(const fs::path& APdf)
{
    ASSERT_TRUE(fs::exists(APdf)) << APdf;
    for (const TReaderCommand& Reader : Readers) {
        if (!Available(Reader.Tool)) continue; // mutool where Debian offers it
        TTempDir Out;
        int Status = 0;
        const std::string Output = RunCommand(Reader.Command(APdf, Out.Path()) + " 2>&1", &Status);
        EXPECT_EQ(Status, 0) << Reader.Name << " exited " << Status << " on " << APdf << ":\n" << Output;
        std::istringstream Lines(Output);
        for (std::string Line; std::getline(Lines, Line);) {
            if (Line.empty() || (std::string(Reader.Name) == "qpdf" && QpdfRoutine(Line))) continue;
            EXPECT_TRUE(Allowed(Reader.Name, Line)) << Reader.Name << " on " << APdf << ": " << Line;
        }
    }
}

} // namespace

TEST(OutsideReaders, EveryReaderIsInstalled)
{
    // mutool is optional; the others are part of the test set-up.
    for (const char* Tool : {"qpdf", "pdftoppm", "gs"})
        EXPECT_TRUE(Available(Tool)) << Tool;
}

TEST(OutsideReaders, ReportComponents)
{
    TTempDir Dir;
    TPageFixture First;
    auto* Title = First.AddItem<TPRText>("PRText1", Rect(20, 20, 560, 120));
    Title->SetFontName(fnTimesRoman);
    Title->SetFontSize(18);
    Title->SetFontBold(true);
    Title->SetWordWrap(true);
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
#ifdef VERDANTO_HAS_PERIPHERY
    auto* Label = First.AddItem<TPRLabel>("PRLabel1", Rect(20, 260, 400, 290));
    Label->SetFontSize(16);
    Label->SetCaption(QString::fromUtf8("Štítek (label)"));
    auto* Box = First.AddItem<TPRRect>("PRRect1", Rect(20, 300, 200, 360));
    Box->SetLineStyle(psDash);
    First.AddItem<TPREllipse>("PREllipse1", Rect(220, 300, 400, 360));
    auto* Grid = new TPRGridPanel(First.Page.get());
    Grid->SetName("PRGridPanel1");
    Grid->SetParent(First.Panel);
    Grid->SetBounds(20, 380, 400, 120);
    Grid->SetColCount(2);
    Grid->SetRowCount(2);
    auto* Cell = new TPRRect(First.Page.get());
    Cell->SetParent(Grid);
    Cell->SetBounds(2, 2, 50, 20);
#endif
    TPageFixture Second(300, 200);
    auto* Note = Second.AddItem<TPRText>("PRText2", Rect(10, 10, 290, 190));
    Note->SetLines({"A small second page."});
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
    std::sort(Seeds.begin(), Seeds.end());
    int WellFormed = 0;
    for (const fs::path& Seed : Seeds) {
        const std::string Bytes = testsupport::ReadFileBytes(Seed);
        if (Bytes.empty() || static_cast<uint8_t>(Bytes[0]) % 2 == 0) continue;
        SCOPED_TRACE(Seed.filename().string());
        ++WellFormed;
        const fs::path File = Dir / (Seed.filename().string() + ".pdf");
        const auto Result = docbuilder::Build(reinterpret_cast<const uint8_t*>(Bytes.data()) + 1,
                                              Bytes.size() - 1, true, File.string());
        ASSERT_TRUE(Result.Saved);
        ExpectReadersAccept(File);
    }
    EXPECT_GT(WellFormed, 0) << "no well-formed seed in " << Corpus;
}
