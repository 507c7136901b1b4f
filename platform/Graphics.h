// Pictures: the bitmap over QImage, the JPEG picture that keeps its file's bytes, and the picture holder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <QImage>

#include "platform/Classes.h"
#include "platform/Colors.h"
#include "platform/SysUtils.h"

class QPainter;
class QRect;

// A picture that cannot be read or decoded, or a picture operation with a bad argument.
VD_DECLARE_EXCEPTION(EInvalidGraphic, Exception);

// A colour with four 16-bit channels; an 8-bit channel v reads as v * 257, so its high byte is v.
struct TFPColor {
    uint16_t red = 0, green = 0, blue = 0, alpha = 0;
};

// One palette entry, as the system's palettes hold them (the flags byte is always 0 here).
struct TPaletteEntry {
    uint8_t peRed = 0, peGreen = 0, peBlue = 0, peFlags = 0;
};

// Bits per pixel of a bitmap; 1, 4 and 8 are indexed (with a palette), the others direct colour.
enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

// Base of the picture kinds: size, emptiness, loading, saving, copying and drawing on screen.
class TGraphic : public TPersistent {
public:
    TGraphic() = default;
    TGraphic(const TGraphic&) = delete;
    TGraphic& operator=(const TGraphic&) = delete;

    // Size in pixels; 0 x 0 when empty.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Whether the picture holds no pixels.
    virtual bool Empty() const = 0;

    // Reads the picture from AStream's position to its end; on failure raises and keeps the old picture.
    virtual void LoadFromStream(TStream& AStream) = 0;
    // Writes the picture in its own file format.
    virtual void SaveToStream(TStream& AStream) const = 0;
    // Loads a file; a file that cannot be read raises EFOpenError, one that cannot be decoded
    // EInvalidGraphic, both naming the file.
    virtual void LoadFromFile(const std::string& AFileName);
    void SaveToFile(const std::string& AFileName) const;

    // Copies ASource into this picture; raises EInvalidGraphic when this kind cannot take it.
    virtual void Assign(const TGraphic& ASource) = 0;
    // A new picture of the same kind with the same content.
    virtual std::unique_ptr<TGraphic> Clone() const = 0;

    // Draws the picture scaled into ARect (design views); an empty picture draws nothing.
    virtual void Draw(QPainter& APainter, const QRect& ARect) const = 0;

protected:
    // The bytes from AStream's position to its end; a memory stream read from its start shares them
    // instead of copying them.
    static TSharedBytes ReadRest(TStream& AStream);

    // The largest file of this kind that can be used, and what sets that size (for the refusal); by
    // default no size is too large.
    struct TFileLimit {
        uint64_t Bytes;
        const char* What;
    };
    virtual TFileLimit FileLimit() const { return {UINT64_MAX, ""}; }
    // Raises EInvalidGraphic, before anything is read, for a file of ASize bytes over FileLimit().
    void CheckFileSize(uint64_t ASize) const;
    // The bytes of the file that LoadFromFile loads, read from AReader: by default all of them. A kind
    // whose headers tell what its picture needs reads those first, refuses from them a picture that
    // cannot be loaded, and reads no more than the rest of what they point at.
    virtual std::string ReadFileBytes(TFileReader& AReader) const;
    // Runs ALoad and names AFileName in the EInvalidGraphic it raises.
    static void NamingFile(const std::string& AFileName, const std::function<void()>& ALoad);
};

// A raster picture over QImage. The pixel format is kept beside the image, because QImage has no
// 4-bit format: a 4-bit bitmap holds an 8-bit indexed image whose indexes stay below 16.
// Image formats by pixel format: pf1bit Mono, pf4bit/pf8bit Indexed8, pf15bit RGB555, pf16bit RGB16,
// pf24bit RGB888, pf32bit RGB32 or ARGB32, pfDevice RGB32, pfCustom whatever SetImage was given.
class TBitmap : public TGraphic {
public:
    TBitmap() = default;

    int Width() const override;
    int Height() const override;
    bool Empty() const override;
    // Resizes, keeping the pixels that still fit; new pixels are 0 (black or palette index 0).
    void SetSize(int AWidth, int AHeight);

    // The declared bits per pixel; for a loaded BMP file the one its header gives.
    TPixelFormat PixelFormat() const { return FPixelFormat; }
    // Converts the pixels to AFormat (to 8 bits: the palette and indexes stay; to 4 bits from more than
    // 16 colours: the nearest of 16 standard colours). pfCustom raises EInvalidGraphic.
    void SetPixelFormat(TPixelFormat AFormat);

    // Copies up to ACount palette entries from index AStart into AEntries and returns how many it
    // copied: 0 for a bitmap without a palette, never more than the palette holds.
    int GetPaletteEntries(int AStart, int ACount, TPaletteEntry* AEntries) const;

    // The colour of pixel (X, Y); out of range raises EInvalidGraphic.
    TGraphicsColor Pixel(int X, int Y) const;
    // Sets pixel (X, Y); an indexed bitmap takes the nearest palette entry.
    void SetPixel(int X, int Y, TGraphicsColor AColor);
    // The colour of pixel (X, Y) with 16-bit channels (opaque pixels have alpha $FFFF).
    TFPColor Colors(int X, int Y) const;
    // The bytes of row ARow in Image()'s layout; for pf8bit one palette index per pixel.
    const uint8_t* ScanLine(int ARow) const;

    // The pixels (decoded first where the picture is compressed).
    const QImage& Image() const;
    // Takes AImage; the pixel format follows its format (Mono/MonoLSB 1, Indexed8 8, RGB555 15,
    // RGB16 16, RGB888 24, RGB32/ARGB32 32, anything else pfCustom). Indexes past its palette get entries
    // of the colour Qt shows them in on white paper: white (a 1-bit image's index 0 black).
    void SetImage(const QImage& AImage);

    // Reads a BMP file (1, 4, 8, 16, 24 or 32 bits per pixel) where Qt's reader reads it. A picture over
    // Qt's allocation limit, which counts every pixel as 32 bits, raises "the bitmap is too big to load";
    // headers it refuses, a message that says what in them is not supported (from a file, before its
    // pixels are read). The pixels are the reader's in the image of their pixel format, but 16-bit ones of
    // other masks than 5-5-5 and 5-6-5 keep its 32-bit image, each channel at its mask's precision; a 4-bit
    // picture's palette holds the 16 entries its pixels can index, and indexes past a short palette get
    // white entries, as SetImage gives them.
    void LoadFromStream(TStream& AStream) override;
    // Writes a BMP file at the bitmap's pixel format (pfDevice and pfCustom as 32 bits).
    void SaveToStream(TStream& AStream) const override;
    // Takes the pixels, palette and pixel format of any bitmap; a JPEG picture is decoded.
    void Assign(const TGraphic& ASource) override;
    std::unique_ptr<TGraphic> Clone() const override;
    void Draw(QPainter& APainter, const QRect& ARect) const override;

protected:
    // The headers, masks and palette, then the pixel data from its offset on, moved up to follow them:
    // what Qt's reader reads (run-length data up to where it stops, 8 bytes a pixel or 1 MiB at the most,
    // whichever is more). A file's length does not count, nor do any bytes between or after those.
    std::string ReadFileBytes(TFileReader& AReader) const override;
    // Makes FImage hold the pixels; a compressed picture decodes here.
    virtual void NeedPixels() const {}
    // Called before the pixels change; a picture whose pixels derive from other data refuses.
    virtual void BeforeChange(const char* AOperation) {}
    void CheckPixel(const char* AOperation, int X, int Y) const;

    mutable QImage FImage;
    TPixelFormat FPixelFormat = pfDevice;
};

// A JPEG picture: keeps the file's bytes unchanged, knows its size and colour components from the
// header, and decodes the pixels (as pf24bit RGB) only when they are needed. Its pixels are read-only:
// SetSize, SetPixelFormat, SetPixel and SetImage raise EInvalidGraphic; copy it into a TBitmap to change.
class TJPEGImage : public TBitmap {
public:
    TJPEGImage();

    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    bool Empty() const override { return !FData || FData->Size() == 0; }

    // The JPEG data exactly as loaded.
    std::string_view Data() const { return FData ? FData->View() : std::string_view(); }
    // Colour components: 1 greyscale, 3 YCbCr or RGB, 4 CMYK or YCCK; 0 when empty.
    int ColorComponents() const { return FComponents; }
    // Whether the data carries Adobe's APP14 marker (its CMYK samples are then stored inverted).
    bool HasAdobeMarker() const { return FAdobeMarker; }

    // Reads the header with libjpeg and walks the markers up to the end-of-image marker, as libjpeg reads
    // them when it decodes (JpegMarkerFault): the data loads when libjpeg can decode it. Raises
    // EInvalidGraphic with libjpeg's reason for data that it refuses, and for data that is not JPEG, is
    // truncated (ends before its end-of-image marker, where libjpeg would end the picture), holds no image
    // in its first 16 MiB or has other than 1, 3 or 4 components, for arithmetic coding, which a PDF
    // cannot carry, and for three components whose colour transform PDF readers take otherwise than
    // libjpeg. Bytes after the end-of-image marker are kept but not judged. Does not decode. A memory
    // stream read from its start is shared, not copied.
    void LoadFromStream(TStream& AStream) override;
    // Reads the file once and judges it as LoadFromStream judges the same bytes, with the same message,
    // but keeps only the file and a hash of its bytes: they are read again when needed, and a file that no
    // longer holds them raises EReadError then. A file longer than one PDF stream can hold is refused
    // before it is read; one over 4 MiB passes through a 1 MiB window and is walked whole on the way.
    void LoadFromFile(const std::string& AFileName) override;
    // Writes the JPEG data unchanged; an empty memory stream shares them instead of copying.
    void SaveToStream(TStream& AStream) const override;
    // Takes another JPEG picture's data; any other picture raises EInvalidGraphic.
    void Assign(const TGraphic& ASource) override;
    std::unique_ptr<TGraphic> Clone() const override;

protected:
    TFileLimit FileLimit() const override;
    // Decodes the loaded bytes as libjpeg decodes them, damaged compressed data too; a file that no longer
    // holds the loaded bytes raises EReadError. Decoding takes at most 256 MiB, the pixels and libjpeg's
    // buffers counted: a picture that would take more raises EInvalidGraphic before that memory is taken,
    // naming the file it was loaded from ("Cannot decode picture \"<file>\": ...").
    void NeedPixels() const override;
    void BeforeChange(const char* AOperation) override;

private:
    // Checks AData (the bytes of ABytes), reads its header and takes ABytes.
    void Load(std::string_view AData, TSharedBytes ABytes);
    // Reads the header from AHead (every byte that the header reader may read: up to its end-of-image
    // marker, or a few hundred bytes past the start of its first scan's header), then refuses the data
    // for AFault, the walk's, if any, and takes ABytes.
    void TakeHeader(std::string_view AHead, const std::string& AFault, TSharedBytes ABytes);
    // Loads a file too big to hold in memory: read once in pieces and walked on the way, as Load walks
    // the same bytes.
    void LoadPieces(TFileReader& AReader);
    // Raises EInvalidGraphic for a decoding refused for AReason, naming the picture's file.
    [[noreturn]] void CannotDecode(const std::string& AReason) const;

    TSharedBytes FData; // immutable, so copies of the picture share it
    int FWidth = 0, FHeight = 0, FComponents = 0;
    bool FAdobeMarker = false;
    std::string FFileName; // the file the picture was loaded from; empty for one loaded from a stream
    mutable bool FDecoded = false;
};

// A new empty picture of the kind named by its class name, ignoring letter case ("TBitmap",
// "TJPEGImage"), or null for a name that is no picture kind.
std::unique_ptr<TGraphic> NewGraphic(std::string_view AClassName);

// The holder of one picture of any kind, as the picture items keep it.
class TPicture : public TPersistent {
public:
    TPicture() = default;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // The picture held, or null.
    TGraphic* Graphic() const { return FGraphic.get(); }
    // Takes AGraphic (null clears) and reports the change.
    void SetGraphic(std::unique_ptr<TGraphic> AGraphic);
    // The picture as a bitmap (a JPEG picture is one), or null.
    TBitmap* Bitmap() const;
    // Size of the picture held; 0 without one.
    int Width() const;
    int Height() const;

    // Loads a file by its extension, ignoring letter case: ".bmp" as TBitmap, ".jpg" and ".jpeg" as
    // TJPEGImage; another extension raises EInvalidGraphic. On any failure the old picture stays.
    void LoadFromFile(const std::string& AFileName);
    // Copies ASource's picture; null or a holder without a picture clears.
    void Assign(const TPicture* ASource);
    // Drops the picture held.
    void Clear();

    // Called after every change of the picture held.
    std::function<void()> OnChange;

private:
    void Changed();

    std::unique_ptr<TGraphic> FGraphic;
};
