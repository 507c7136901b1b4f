// The bitmap: pixels in a QImage, with the declared pixel format beside them.
#include <algorithm>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include "platform/BmpFormat.h"
#include "platform/Graphics.h"

namespace {

bool IsIndexed(QImage::Format AFormat)
{
    return AFormat == QImage::Format_Mono || AFormat == QImage::Format_MonoLSB ||
           AFormat == QImage::Format_Indexed8;
}

// The sixteen standard colours of a 4-bit picture that came from more colours.
QList<QRgb> Standard16()
{
    static const QRgb Colours[16] = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                                     0xFF008080, 0xFF808080, 0xFFC0C0C0, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                                     0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
    return QList<QRgb>(std::begin(Colours), std::end(Colours));
}

// The palette that a new indexed bitmap starts with.
QList<QRgb> DefaultPalette(TPixelFormat AFormat)
{
    if (AFormat == pf1bit) return {0xFF000000, 0xFFFFFFFF};
    if (AFormat == pf4bit) return Standard16();
    QList<QRgb> Grey;
    for (int I = 0; I < 256; ++I)
        Grey.append(qRgb(I, I, I));
    return Grey;
}

QImage::Format DirectFormat(const QImage& AImage, TPixelFormat AFormat)
{
    switch (AFormat) {
    case pf15bit:
        return QImage::Format_RGB555;
    case pf16bit:
        return QImage::Format_RGB16;
    case pf24bit:
        return QImage::Format_RGB888;
    default:
        return AImage.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    }
}

// AImage in the QImage format that stands for AFormat.
QImage Converted(const QImage& AImage, TPixelFormat AFormat)
{
    if (AImage.isNull() || AFormat == pfCustom) return AImage;
    switch (AFormat) {
    case pf1bit:
        return AImage.format() == QImage::Format_Mono ? AImage : AImage.convertToFormat(QImage::Format_Mono);
    case pf4bit: {
        QImage Result = AImage.format() == QImage::Format_Indexed8
                            ? AImage
                            : AImage.convertToFormat(QImage::Format_Indexed8);
        if (Result.colorCount() > 16)
            Result = AImage.convertToFormat(QImage::Format_ARGB32)
                         .convertToFormat(QImage::Format_Indexed8, Standard16());
        return Result;
    }
    case pf8bit:
        return AImage.format() == QImage::Format_Indexed8 ? AImage
                                                          : AImage.convertToFormat(QImage::Format_Indexed8);
    default: {
        const QImage::Format Target = DirectFormat(AImage, AFormat);
        return AImage.format() == Target ? AImage : AImage.convertToFormat(Target);
    }
    }
}

TPixelFormat FormatOf(QImage::Format AFormat)
{
    switch (AFormat) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return pf1bit;
    case QImage::Format_Indexed8:
        return pf8bit;
    case QImage::Format_RGB555:
        return pf15bit;
    case QImage::Format_RGB16:
        return pf16bit;
    case QImage::Format_RGB888:
        return pf24bit;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return pf32bit;
    default:
        return pfCustom;
    }
}

// Gives every index that a pixel uses a palette entry, as Qt shows the pixel on white paper: its
// conversions give a 1-bit image's missing entries as black, then white, and an 8-bit image's as
// transparent, white on the paper. (Qt's painter would read past the short colour table.)
void PadPalette(QImage& AImage)
{
    if (!IsIndexed(AImage.format())) return;
    const bool Mono = AImage.format() != QImage::Format_Indexed8;
    int Highest = Mono ? 1 : 0;
    if (!Mono)
        for (int Y = 0; Y < AImage.height(); ++Y) {
            const uchar* Row = AImage.constScanLine(Y);
            Highest = std::max<int>(Highest, *std::max_element(Row, Row + AImage.width()));
        }
    QList<QRgb> Table = AImage.colorTable();
    if (Highest < Table.size()) return;
    while (Table.size() <= Highest)
        Table.append(Mono && Table.empty() ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    AImage.setColorTable(Table);
}

int NearestIndex(const QList<QRgb>& APalette, QRgb AColour)
{
    int Best = 0;
    long BestDistance = -1;
    for (int I = 0; I < APalette.size(); ++I) {
        const long R = qRed(APalette[I]) - qRed(AColour), G = qGreen(APalette[I]) - qGreen(AColour),
                   B = qBlue(APalette[I]) - qBlue(AColour);
        const long Distance = R * R + G * G + B * B;
        if (BestDistance < 0 || Distance < BestDistance) {
            Best = I;
            BestDistance = Distance;
        }
    }
    return Best;
}

// Run-length data may leave pixels unset (an early end of the bitmap, a jump): Qt's reader then leaves
// them as it finds them. It decodes into an image of the right size and format when given one, so it is
// given one in which every pixel is palette index 0, as in a fresh bitmap. Null for other data. Its size
// comes from the headers, which held it to Qt's limit: the reader's own size keeps the sign of a top-down
// picture's height.
QImage RunLengthTarget(const TBmpInfo& AInfo)
{
    if (!IsRunLength(AInfo)) return {};
    QImage Target(static_cast<int>(AInfo.Width), static_cast<int>(AInfo.Height), QImage::Format_Indexed8);
    if (Target.isNull()) throw EInvalidGraphic("not enough memory for the bitmap");
    Target.fill(0);
    return Target;
}

// Reads up to ACount further bytes of the file onto the end of ABytes, taking memory for no more than the
// file holds: at once where it reports its size, else in growing pieces.
void AppendFromFile(TFileReader& AReader, std::string& ABytes, uint64_t ACount)
{
    const uint64_t Reported = AReader.ReportedSize();
    for (uint64_t Piece = Reported > 0 ? std::min(ACount, Reported) : 64 * 1024; ACount > 0; Piece *= 2) {
        const size_t Want = static_cast<size_t>(std::min(ACount, Piece)), At = ABytes.size();
        ABytes.resize(At + Want);
        const size_t N = AReader.Read(ABytes.data() + At, Want);
        ABytes.resize(At + N);
        if (N < Want || Reported > 0) return;
        ACount -= N;
    }
}

} // namespace

int TBitmap::Width() const
{
    return FImage.width();
}

int TBitmap::Height() const
{
    return FImage.height();
}

bool TBitmap::Empty() const
{
    return Width() == 0 || Height() == 0;
}

void TBitmap::SetSize(int AWidth, int AHeight)
{
    if (AWidth < 0 || AHeight < 0) throw EInvalidGraphic("SetSize --invalid size.");
    if (AWidth == FImage.width() && AHeight == FImage.height()) return;
    BeforeChange("SetSize");
    if (AWidth == 0 || AHeight == 0) {
        FImage = QImage();
        return;
    }
    if (!FImage.isNull()) {
        QImage Resized = FImage.copy(0, 0, AWidth, AHeight); // the part outside the old image is 0
        if (Resized.isNull()) throw EInvalidGraphic("SetSize --not enough memory.");
        FImage = Resized;
        return;
    }
    QImage Fresh;
    if (FPixelFormat == pf1bit || FPixelFormat == pf4bit || FPixelFormat == pf8bit) {
        Fresh =
            QImage(AWidth, AHeight, FPixelFormat == pf1bit ? QImage::Format_Mono : QImage::Format_Indexed8);
        Fresh.setColorTable(DefaultPalette(FPixelFormat));
    } else {
        Fresh = QImage(AWidth, AHeight, DirectFormat(QImage(), FPixelFormat));
    }
    if (Fresh.isNull()) throw EInvalidGraphic("SetSize --not enough memory.");
    Fresh.fill(0);
    FImage = Fresh;
}

void TBitmap::SetPixelFormat(TPixelFormat AFormat)
{
    if (AFormat < pfDevice || AFormat >= pfCustom)
        throw EInvalidGraphic("SetPixelFormat --invalid pixel format.");
    if (AFormat == FPixelFormat) return;
    BeforeChange("SetPixelFormat");
    QImage Result = Converted(FImage, AFormat);
    if (Result.isNull() != FImage.isNull()) throw EInvalidGraphic("SetPixelFormat --not enough memory.");
    FImage = Result;
    FPixelFormat = AFormat;
}

int TBitmap::GetPaletteEntries(int AStart, int ACount, TPaletteEntry* AEntries) const
{
    if (!IsIndexed(FImage.format()) || AStart < 0 || ACount <= 0 || !AEntries) return 0;
    const QList<QRgb> Table = FImage.colorTable();
    const int Count = std::min<qsizetype>(ACount, std::max<qsizetype>(Table.size() - AStart, 0));
    for (int I = 0; I < Count; ++I) {
        const QRgb C = Table[AStart + I];
        AEntries[I] = {static_cast<uint8_t>(qRed(C)), static_cast<uint8_t>(qGreen(C)),
                       static_cast<uint8_t>(qBlue(C)), 0};
    }
    return Count;
}

void TBitmap::CheckPixel(const char* AOperation, int X, int Y) const
{
    NeedPixels();
    if (X < 0 || Y < 0 || X >= FImage.width() || Y >= FImage.height())
        throw EInvalidGraphic(std::string(AOperation) + " --pixel out of range.");
}

TGraphicsColor TBitmap::Pixel(int X, int Y) const
{
    CheckPixel("Pixel", X, Y);
    const QRgb C = FImage.pixel(X, Y);
    return qRed(C) | qGreen(C) << 8 | qBlue(C) << 16;
}

void TBitmap::SetPixel(int X, int Y, TGraphicsColor AColor)
{
    CheckPixel("SetPixel", X, Y);
    BeforeChange("SetPixel");
    const QRgb C = qRgb(AColor & 0xFF, AColor >> 8 & 0xFF, AColor >> 16 & 0xFF);
    if (IsIndexed(FImage.format()))
        FImage.setPixel(X, Y, static_cast<uint>(NearestIndex(FImage.colorTable(), C)));
    else
        FImage.setPixel(X, Y, C);
}

TFPColor TBitmap::Colors(int X, int Y) const
{
    CheckPixel("Colors", X, Y);
    const QRgba64 C = FImage.pixelColor(X, Y).rgba64();
    return {C.red(), C.green(), C.blue(), C.alpha()};
}

const uint8_t* TBitmap::ScanLine(int ARow) const
{
    NeedPixels();
    if (ARow < 0 || ARow >= FImage.height()) throw EInvalidGraphic("ScanLine --row out of range.");
    return FImage.constScanLine(ARow);
}

const QImage& TBitmap::Image() const
{
    NeedPixels();
    return FImage;
}

void TBitmap::SetImage(const QImage& AImage)
{
    BeforeChange("SetImage");
    QImage Taken = AImage;
    if (Taken.format() == QImage::Format_MonoLSB) Taken = Taken.convertToFormat(QImage::Format_Mono);
    if (Taken.format() == QImage::Format_ARGB32_Premultiplied)
        Taken = Taken.convertToFormat(QImage::Format_ARGB32);
    PadPalette(Taken);
    if (!Taken.isNull()) FPixelFormat = FormatOf(Taken.format());
    FImage = Taken;
}

std::string TBitmap::ReadFileBytes(TFileReader& AReader) const
{
    std::string Head;
    AppendFromFile(AReader, Head, kBmpHeadersSize);
    const TBmpInfo Info = ReadBmpHeaders(Head);
    std::string Bytes;
    uint64_t Done = Head.size(); // how far the file is read
    // Appends the file's bytes from AFrom on, ACount of them: those in Head, the rest from the file,
    // passing over the bytes before them. False where the file ends first.
    const auto Take = [&](uint64_t AFrom, uint64_t ACount) {
        if (AFrom < Head.size()) {
            const auto InHead = static_cast<size_t>(std::min<uint64_t>(ACount, Head.size() - AFrom));
            Bytes.append(Head, static_cast<size_t>(AFrom), InHead);
            AFrom += InHead;
            ACount -= InHead;
        }
        if (ACount == 0) return true;
        if (AFrom > Done) AReader.Skip(AFrom - Done);
        const size_t Before = Bytes.size();
        AppendFromFile(AReader, Bytes, ACount);
        Done = AFrom + (Bytes.size() - Before);
        return Bytes.size() - Before == ACount;
    };
    // The fields and the palette, which a header size may put elsewhere: it then moves to follow them.
    const uint64_t PaletteAt = KeptPaletteOffset(Info);
    const bool Moved = PaletteAt != Info.PaletteOffset;
    const bool Whole =
        Moved ? Take(0, PaletteAt) && Take(Info.PaletteOffset, Info.PaletteEnd - Info.PaletteOffset)
              : Take(0, std::max(Info.PaletteEnd, Info.FieldsEnd));
    const auto SetU32 = [&](size_t At, uint64_t V) {
        for (int I = 0; I < 4; ++I)
            Bytes[At + I] = static_cast<char>(V >> (8 * I));
    };
    if (Moved) SetU32(14, kMovedHeaderSize);
    if (!Whole) return Bytes; // cut short: refused as truncated
    const size_t Start = Bytes.size();
    SetU32(10, Start); // where the pixels now stand
    if (!IsRunLength(Info)) {
        Take(Info.PixelOffset, Info.PixelBytes);
        return Bytes;
    }
    // Run-length data in growing pieces, up to where Qt's reader stops reading it.
    for (uint64_t Read = 0, Piece = 64 * 1024; Read < Info.PixelBytes; Piece *= 2) {
        const uint64_t Count = std::min(Piece, Info.PixelBytes - Read);
        const bool Full = Take(Info.PixelOffset + Read, Count);
        Read += Count;
        if (const uint64_t End = RunLengthEnd(std::string_view(Bytes).substr(Start), Info); End > 0) {
            Bytes.resize(Start + End);
            break;
        }
        if (!Full) break;
    }
    return Bytes;
}

void TBitmap::LoadFromStream(TStream& AStream)
{
    const TSharedBytes Bytes = ReadRest(AStream); // decoded in place
    const std::string_view Data = Bytes->View();
    const TBmpInfo Info = CheckBmpData(Data);
    QByteArray Raw = QByteArray::fromRawData(Data.data(), static_cast<qsizetype>(Data.size()));
    QBuffer Device(&Raw);
    Device.open(QIODevice::ReadOnly);
    QImageReader Reader(&Device, "BMP");
    // Qt's own BMP reader, without loading every image plugin to ask whether it reads BMP better.
    Reader.setAutoDetectImageFormat(false);
    QImage Loaded = RunLengthTarget(Info);
    const uchar* Target = Loaded.constBits();
    if (!Reader.read(&Loaded)) throw EInvalidGraphic("the bitmap data cannot be decoded");
    if (Target && Loaded.constBits() != Target)
        throw EInvalidGraphic("the bitmap's run-length data cannot be decoded"); // pixels left undefined
    const TPixelFormat Format = BmpPixelFormat(Info);
    // A 4-bit picture's pixels index 16 entries of a longer palette at the most.
    if (Info.BitCount == 4 && Loaded.colorCount() > 16) Loaded.setColorCount(16);
    // Other pixels keep the reader's image, every channel at its mask's precision.
    if (BmpFormatHoldsPixels(Info) && !(Info.BitCount == 16 && Loaded.hasAlphaChannel()))
        Loaded = Converted(Loaded, Format);
    RestoreMonoPalette(Loaded, Data, Info);
    PadPalette(Loaded);
    if (Loaded.isNull()) throw EInvalidGraphic("not enough memory for the bitmap");
    BeforeChange("LoadFromStream");
    FImage = Loaded;
    FPixelFormat = Format;
}

void TBitmap::SaveToStream(TStream& AStream) const
{
    if (Empty()) throw EInvalidGraphic("SaveToStream --the picture is empty.");
    const std::string Data = EncodeBmp(Image(), FPixelFormat);
    AStream.WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
}

void TBitmap::Assign(const TGraphic& ASource)
{
    if (&ASource == this) return;
    const auto* Source = dynamic_cast<const TBitmap*>(&ASource);
    if (!Source) throw EInvalidGraphic("Assign --the picture cannot be copied into a bitmap.");
    const QImage& Pixels = Source->Image(); // a JPEG picture decodes here
    BeforeChange("Assign");
    FImage = Pixels;
    FPixelFormat = Source->FPixelFormat;
}

std::unique_ptr<TGraphic> TBitmap::Clone() const
{
    auto Copy = std::make_unique<TBitmap>();
    Copy->FImage = Image();
    Copy->FPixelFormat = FPixelFormat;
    return Copy;
}

void TBitmap::Draw(QPainter& APainter, const QRect& ARect) const
{
    if (Empty()) return;
    APainter.drawImage(ARect, Image());
}
