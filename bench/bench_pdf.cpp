// Micro-benchmarks of the PDF layer's hot paths: writing a document's objects, many pages of wrapped
// text, text measuring and layout, the bitmap image creator and the image lookup by name.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>

#include <QImage>

#include "bench/GenerateReport.h"
#include "pdf/PdfCanvas.h"
#include "pdf/PdfDoc.h"
#include "pdf/PdfImages.h"
#include "pdf/PdfXref.h"
#include "platform/Graphics.h"

namespace {

// About 4 KB of prose: words of ordinary lengths, blanks between them, a paragraph break now and then.
std::string Prose()
{
    static const char* const Words[] = {"the",     "exercise", "shows", "a",    "triangle",    "whose",
                                        "sides",   "are",      "given", "in",   "centimetres", "and",
                                        "pupils",  "compute",  "its",   "area", "perimeter",   "then",
                                        "compare", "results",  "with",  "a",    "neighbour",   "quietly"};
    std::string S;
    for (size_t I = 0; S.size() < 4000; ++I) {
        S += Words[(I * 7 + I / 3) % std::size(Words)];
        S += (I % 97 == 96) ? "\r\n" : " ";
    }
    return S;
}

const std::string& Text()
{
    static const std::string S = Prose();
    return S;
}

// The content stream of the canvas's page.
TPdfStream& Contents(TPdfCanvas& ACanvas)
{
    return *dynamic_cast<TPdfStream*>(ACanvas.GetPage()->ValueByName("Contents"));
}

// One page of wrapped text on the default page size.
void WriteTextPage(TPdfDoc& ADoc)
{
    ADoc.AddPage();
    TPdfCanvas& C = *ADoc.GetCanvas();
    C.SetFont("Times-Roman", 11);
    C.SetLeading(13);
    C.MultilineTextRect(PdfRect(50, 800, 546, 40), Text(), true);
}

// A whole document of pages of wrapped text, from NewDoc to its saved bytes.
void BM_WrappedTextDocument(benchmark::State& State)
{
    const auto Pages = static_cast<int>(State.range(0));
    int64_t Bytes = 0;
    for (auto _ : State) {
        TPdfDoc Doc;
        Doc.NewDoc();
        for (int P = 0; P < Pages; ++P)
            WriteTextPage(Doc);
        TMemoryStream Out;
        Doc.SaveToStream(Out);
        Bytes += Out.GetSize();
    }
    State.SetBytesProcessed(Bytes);
    State.counters["pages"] =
        benchmark::Counter(static_cast<double>(State.iterations()) * Pages, benchmark::Counter::kIsRate);
    State.SetComplexityN(Pages);
}
BENCHMARK(BM_WrappedTextDocument)
    ->RangeMultiplier(4)
    ->Range(16, 1024)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Writing a built document's objects again (SaveToStream alone).
void BM_SaveDocument(benchmark::State& State)
{
    const auto Pages = static_cast<int>(State.range(0));
    TPdfDoc Doc;
    Doc.NewDoc();
    for (int P = 0; P < Pages; ++P)
        WriteTextPage(Doc);
    TMemoryStream Out;
    for (auto _ : State) {
        Out.Clear();
        Doc.SaveToStream(Out);
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * Out.GetSize());
    State.counters["objects"] = Doc.GetXref()->GetItemCount() - 1;
    State.SetComplexityN(Pages);
}
BENCHMARK(BM_SaveDocument)
    ->RangeMultiplier(4)
    ->Range(16, 4096)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Width of a long text in the current font.
void BM_TextWidth(benchmark::State& State)
{
    TPdfDoc Doc;
    Doc.SetVirtualMode();
    TPdfCanvas& C = *Doc.GetCanvas();
    C.SetFont("Times-Roman", 11);
    for (auto _ : State)
        benchmark::DoNotOptimize(C.TextWidth(Text()));
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Text().size()));
}
BENCHMARK(BM_TextWidth);

// How much of a long text fits a width wider than the text.
void BM_MeasureText(benchmark::State& State)
{
    TPdfDoc Doc;
    Doc.SetVirtualMode();
    TPdfCanvas& C = *Doc.GetCanvas();
    C.SetFont("Times-Roman", 11);
    for (auto _ : State)
        benchmark::DoNotOptimize(C.MeasureText(Text(), 1e7f));
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Text().size()));
}
BENCHMARK(BM_MeasureText);

// Laying out and writing one page of wrapped text into a content stream.
void BM_MultilineTextRect(benchmark::State& State)
{
    TPdfDoc Doc;
    Doc.NewDoc();
    Doc.AddPage();
    TPdfCanvas& C = *Doc.GetCanvas();
    C.SetFont("Times-Roman", 11);
    C.SetLeading(13);
    TMemoryStream& Stream = Contents(C).Stream();
    for (auto _ : State) {
        Stream.Clear();
        C.MultilineTextRect(PdfRect(50, 800, 546, 40), Text(), true);
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Text().size()));
}
BENCHMARK(BM_MultilineTextRect);

// A bitmap of the header picture's size: 24-bit colour, or 8-bit with a 256-colour palette.
std::unique_ptr<TBitmap> MakeBitmap(bool AIndexed)
{
    QImage Image(1096, 100, AIndexed ? QImage::Format_Indexed8 : QImage::Format_RGB888);
    if (AIndexed) {
        QList<QRgb> Palette;
        for (int I = 0; I < 256; ++I)
            Palette.append(qRgb(I, 255 - I, (I * 3) & 255));
        Image.setColorTable(Palette);
    }
    for (int Y = 0; Y < Image.height(); ++Y) {
        uchar* Row = Image.scanLine(Y);
        for (int X = 0; X < Image.bytesPerLine(); ++X)
            Row[X] = static_cast<uchar>(X * 7 + Y * 3);
    }
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->SetImage(Image);
    return Bitmap;
}

void BM_BitmapImage(benchmark::State& State)
{
    const bool Indexed = State.range(0) != 0;
    const auto Bitmap = MakeBitmap(Indexed);
    for (auto _ : State)
        benchmark::DoNotOptimize(CreatePdfImage(Bitmap.get(), "Pdf-Bitmap"));
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * Bitmap->Width() * Bitmap->Height() *
                            (Indexed ? 1 : 3));
    State.SetLabel(Indexed ? "8-bit indexed" : "24-bit RGB");
}
BENCHMARK(BM_BitmapImage)->Arg(0)->Arg(1);

// Adding many named images and finding each again: linear in the number of images.
void BM_AddAndFindImages(benchmark::State& State)
{
    const auto Count = static_cast<int>(State.range(0));
    for (auto _ : State) {
        TPdfDoc Doc;
        Doc.NewDoc();
        for (int I = 0; I < Count; ++I) {
            auto Image = std::make_unique<TPdfImage>(nullptr);
            Image->Attributes().AddNameItem("Type", "XObject");
            Image->Attributes().AddNameItem("Subtype", "Image");
            Doc.AddXObject("PRImage" + std::to_string(I), std::move(Image));
        }
        for (int I = 0; I < Count; ++I)
            benchmark::DoNotOptimize(Doc.GetXObject("PRImage" + std::to_string(I)));
    }
    State.SetItemsProcessed(static_cast<int64_t>(State.iterations()) * Count);
    State.SetComplexityN(Count);
}
BENCHMARK(BM_AddAndFindImages)
    ->RangeMultiplier(4)
    ->Range(256, 65536)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Freed memory stays with the process, so that repetitions measure the code, not the system's cost of
    // handing out fresh pages (high on some virtual machines).
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    GenerateUnitsInitialize();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    GenerateUnitsFinalize();
    return 0;
}
