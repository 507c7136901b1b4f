// Feeds arbitrary bytes to the bitmap and the JPEG picture. A picture that loads must also copy into a
// bitmap (a JPEG picture decodes there), convert, save and load again; a refusal must be EInvalidGraphic.
// A JPEG picture loads exactly when libjpeg decodes the bytes, but for the refusals that are the
// picture's own; a bitmap's run-length data ends where Qt's reader stops reading it. Anything else is a
// fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>

#include <QBuffer>
#include <QImageReader>

#include "fuzz/FuzzQt.h"
#include "fuzz/FuzzSupport.h"
#include "platform/BmpFormat.h"
#include "platform/Graphics.h"
#include "tests/LibjpegVerdict.h"

namespace {

// Bigger pictures only slow the search down; their loading is checked, their decoding is not.
constexpr int64_t MaxPixels = 1 << 18;

void Check(bool ACondition)
{
    if (!ACondition) std::abort();
}

// What the PDF image writer does with a picture: copy, read pixels and palette, convert, save.
void Exercise(const TBitmap& APicture)
{
    TBitmap Copy;
    Copy.Assign(APicture);
    Check(Copy.Width() == APicture.Width() && Copy.Height() == APicture.Height());
    TPaletteEntry Entries[256];
    const int Count = Copy.GetPaletteEntries(0, 256, Entries);
    Check(Count >= 0 && Count <= 256);
    const bool Indexed =
        Copy.PixelFormat() == pf1bit || Copy.PixelFormat() == pf4bit || Copy.PixelFormat() == pf8bit;
    Copy.SetPixelFormat(Indexed ? pf8bit : pf24bit);
    const int Colours = std::max(Copy.GetPaletteEntries(0, 256, Entries), 1);
    for (int Y = 0; Y < Copy.Height(); ++Y) {
        const uint8_t* Row = Copy.ScanLine(Y);
        for (int X = 0; X < Copy.Width(); ++X) {
            const TFPColor C = Copy.Colors(X, Y);
            Check((Copy.Pixel(X, Y) & 0xFF) == C.red >> 8);
            if (Indexed) Check(Row[X] < Colours);
        }
    }
    TMemoryStream Saved;
    Copy.SaveToStream(Saved);
    Saved.SetPosition(0);
    TBitmap Back;
    Back.LoadFromStream(Saved); // what the bitmap writes it must read
    Check(Back.PixelFormat() == Copy.PixelFormat() && Back.Width() == Copy.Width() &&
          Back.Height() == Copy.Height());
}

constexpr std::string_view kArithmetic = "unsupported JPEG with arithmetic coding";
// A piece of the refusal of colours that PDF readers would take otherwise than libjpeg.
constexpr std::string_view kColours = "PDF readers as ";

// Checks the JPEG picture's verdict on AData (ARefusal's message, or null when it loaded) against
// libjpeg's. Data cut short (which libjpeg would end where it ends), colour components other than 1, 3
// or 4, arithmetic coding (which a PDF cannot carry) and then three components whose colour transform
// PDF readers take otherwise than libjpeg (RGB where an Adobe marker says so) are the picture's own
// refusals.
void CheckAsLibjpeg(const uint8_t* AData, size_t ASize, const std::string* ARefusal)
{
    if (ARefusal &&
        (ARefusal->starts_with("the JPEG data is truncated") || ARefusal->ends_with(" colour components")))
        return;
    libjpeg::TDecoded Decoded;
    const std::optional<std::string> Error =
        libjpeg::Verdict(std::string_view(reinterpret_cast<const char*>(AData), ASize), MaxPixels, &Decoded);
    const bool Arithmetic = ARefusal && *ARefusal == kArithmetic;
    const bool Colours = ARefusal && ARefusal->find(kColours) != std::string::npos;
    const bool OtherColours = Decoded.Components == 3 && Decoded.Rgb != Decoded.AdobeRgb;
    // What the picture makes of data that libjpeg decodes.
    const bool AsDecoded = Decoded.Arithmetic ? Arithmetic : OtherColours ? Colours : ARefusal == nullptr;
    const bool LibjpegsReason = ARefusal && !Arithmetic && !Colours;
    bool Agrees;
    if (!Error) // not decoded (too many pixels): libjpeg might refuse it when it decodes it
        Agrees = AsDecoded || LibjpegsReason;
    else
        Agrees = Error->empty() ? AsDecoded : LibjpegsReason;
    if (Agrees) return;
    std::fprintf(stderr, "libjpeg: %s%s; the picture: %s\n",
                 !Error           ? "not decoded"
                 : Error->empty() ? "decodes"
                                  : Error->c_str(),
                 Decoded.Arithmetic ? " (arithmetic coding)" : "", ARefusal ? ARefusal->c_str() : "loads");
    fuzzsupport::Check(false, "a JPEG verdict differs from libjpeg's");
}

// Where a bitmap of run-length data loaded, Qt's reader reads exactly the bytes of it that the bitmap's
// model says it reads: a file keeps no more of it.
void CheckRunLengthAsQt(const uint8_t* AData, size_t ASize)
{
    const std::string_view Data(reinterpret_cast<const char*>(AData), ASize);
    const TBmpInfo Info = CheckBmpData(Data);
    if (!IsRunLength(Info)) return;
    QByteArray Raw = QByteArray::fromRawData(Data.data(), static_cast<qsizetype>(Data.size()));
    QBuffer Device(&Raw);
    Device.open(QIODevice::ReadOnly);
    QImageReader Reader(&Device, "BMP");
    Reader.setAutoDetectImageFormat(false);
    QImage Image;
    const bool Read = Reader.read(&Image);
    const uint64_t End =
        Info.PixelOffset + RunLengthEnd(Data.substr(Info.PixelOffset, Info.PixelBytes), Info);
    if (Read && static_cast<uint64_t>(Device.pos()) == End) return;
    std::fprintf(stderr, "Qt's reader %s at %lld; the bitmap's model stops at %llu\n",
                 Read ? "stops" : "fails", static_cast<long long>(Device.pos()),
                 static_cast<unsigned long long>(End));
    fuzzsupport::Check(false, "run-length data ends elsewhere than where Qt's reader stops");
}

template <class T> void LoadAndExercise(const uint8_t* AData, size_t ASize)
{
    TMemoryStream Stream;
    Stream.WriteBuffer(AData, static_cast<int64_t>(ASize));
    Stream.SetPosition(0);
    T Picture;
    try {
        Picture.LoadFromStream(Stream);
    } catch (const EInvalidGraphic& E) {
        Check(Picture.Empty());
        if constexpr (std::is_same_v<T, TJPEGImage>) CheckAsLibjpeg(AData, ASize, &E.Message());
        return;
    }
    Check(!Picture.Empty());
    if constexpr (std::is_same_v<T, TJPEGImage>)
        CheckAsLibjpeg(AData, ASize, nullptr);
    else
        CheckRunLengthAsQt(AData, ASize);
    if (static_cast<int64_t>(Picture.Width()) * Picture.Height() > MaxPixels) return;
    try {
        Exercise(Picture);
    } catch (const EInvalidGraphic& E) {
        // A JPEG picture decodes as libjpeg does, damaged compressed data too.
        std::fprintf(stderr, "%s\n", E.Message().c_str());
        fuzzsupport::Check(false, "a loaded picture failed in use");
    }
}

} // namespace

// Bitmaps beyond the size whose pixels are checked only slow the search down (the limit's refusal is
// tested).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::QuietQt(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    LoadAndExercise<TBitmap>(AData, ASize);
    LoadAndExercise<TJPEGImage>(AData, ASize);
    return 0;
}
