// Turns bytes into a sequence of canvas, font, image, page and report calls on one document and saves it.
// Used by the builder fuzzer and, for its well-formed seed inputs, by the outside-reader test; header-only
// so that the test build (g++) can use it without the fuzz build.
//
// Arbitrary sequences may call anything in any state with any value: a refused call must raise one of
// the system's exceptions (derived from Exception) and the sequence goes on. Well-formed sequences keep
// q/Q and BT/ET balanced and nested, put text operators only inside BT/ET and path operators only
// outside, start every path with a current point and end it before anything else, name resources with
// letters and digits, and pass only finite numbers; the file they save must be one that every reader
// accepts.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QString>

#include "pdf/PdfCanvas.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfImages.h"
#include "pdf/PdfInfo.h"
#include "pdf/PdfOutlines.h"
#include "pdf/PdfTypes.h"
#include "platform/CodePage.h"
#include "platform/Graphics.h"
#include "report/PRAnnotation.h"
#include "report/PRGridPanel.h"
#include "report/PRJpegImage.h"
#include "report/PRLabel.h"
#include "report/PRNavigation.h"
#include "report/PRShape.h"
#include "report/PReport.h"

namespace docbuilder {

// What one build did.
struct TBuildResult {
    int Calls = 0;      // calls made
    int Refused = 0;    // calls that raised
    bool Saved = false; // the file AFileName was written
};

namespace detail {

// Reads the input front to back; past its end every read gives zeros.
class TReader {
public:
    // Keeps only a pointer to the caller's bytes, so the input must stay alive for as long as the
    // reader is used.
    TReader(const uint8_t* AData, size_t ASize) : FData(AData), FSize(ASize) {}
    // Run's step loop stops here. Reads past the end still give zeros, so a step that has already
    // started can always finish.
    bool AtEnd() const { return FPos >= FSize; }
    // Past the end, the position is not advanced, so every later read also gives 0. A short input
    // therefore decodes as if it were padded with zero bytes.
    uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
    // Combines two reads into 16 bits. Past the end both reads are zero, so the word is 0.
    uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
    // Assembles four bytes with the first one lowest. For example, bytes 01 00 00 80 give
    // 0x80000001, which reads back as a negative int32.
    int32_t Int32()
    {
        uint32_t V = 0;
        for (int I = 0; I < 4; ++I)
            V |= static_cast<uint32_t>(Byte()) << (8 * I);
        return static_cast<int32_t>(V);
    }
    // A number in [ALow, AHigh].
    int Range(int ALow, int AHigh) { return ALow + static_cast<int>(Word() % (AHigh - ALow + 1)); }
    // Up to AMax bytes, the length first.
    std::string Bytes(size_t AMax)
    {
        // The length is the next byte modulo AMax + 1, capped at the bytes left. For example, with
        // AMax 40 and a byte of 100, the length is 100 % 41 = 18, or fewer if the input ends
        // sooner.
        const size_t Len = std::min<size_t>(Byte() % (AMax + 1), FSize - std::min(FPos, FSize));
        // Copies straight from the current position. The length was already capped, so the copy
        // never runs past FSize.
        std::string S(reinterpret_cast<const char*>(FData + FPos), Len);
        // Skips the copied bytes, so the next read starts right after the string.
        FPos += Len;
        return S;
    }

private:
    const uint8_t* FData;
    size_t FSize;
    // Only ever grows. Byte stops advancing it once it reaches FSize.
    size_t FPos = 0;
};

// Registered font names, plain and CID.
inline const char* const FontNames[] = {"FixedWidth",
                                        "FixedWidth-Bold",
                                        "FixedWidth-Italic",
                                        "FixedWidth-BoldItalic",
                                        "Arial",
                                        "Arial-Bold",
                                        "Arial-Italic",
                                        "Arial-BoldItalic",
                                        "Times-Roman",
                                        "Times-Bold",
                                        "Times-Italic",
                                        "Times-BoldItalic",
                                        "Symbol",
                                        "Mincyo",
                                        "Gothic",
                                        "PMincyo,Bold",
                                        "Chinese"};

// Builds one document; see the file comment.
class TBuilder {
public:
    // The constructor only records the input and the mode. No document exists until Run calls
    // BeginDoc or a step opens one.
    TBuilder(const uint8_t* AData, size_t ASize, bool AWellFormed, const std::string& AFileName)
        : In(AData, ASize), WellFormed(AWellFormed)
    {
        // The file name is given to the report in both modes. An arbitrary build only writes it if
        // some step reaches Report.EndDoc.
        Report.SetFileName(QString::fromStdString(AFileName));
    }

    TBuildResult Run()
    {
        if (WellFormed) {
            // The first input byte picks outlines on or off. It must come before BeginDoc, because
            // that setting takes effect when a document is begun.
            const bool Outlines = In.Byte() % 2;
            Call([&] { Report.SetUseOutlines(Outlines); });
            Call([&] { Report.BeginDoc(); });
            // Well-formed steps do nothing without a page, so the first page is added before any
            // step runs.
            Call([&] { Doc()->AddPage(); });
        }
        // The 400-step cap bounds the work on long inputs. Bytes left over after the cap are never
        // read.
        for (int Steps = 0; !In.AtEnd() && Steps < 400; ++Steps)
            Step(In.Byte());
        if (WellFormed) {
            // Closes text, path and saved states first, so the saved content has balanced BT/ET
            // and q/Q.
            CloseState();
            // Saved is true only when EndDoc returned without raising.
            Result.Saved = Call([&] { Report.EndDoc(); });
        } else {
            // Arbitrary builds run the writer into a memory stream that is then thrown away. This
            // runs whatever state the steps left, and is skipped when no document is open.
            Call([&] {
                if (Doc()->HasDoc()) {
                    TMemoryStream Out;
                    Doc()->SaveToStream(Out);
                }
            });
        }
        return Result;
    }

private:
    // Runs one call; a refusal must be one of the system's exceptions (anything else escapes).
    template <class F> bool Call(F&& AStep)
    {
        // Counted before the call runs, so a refused call adds to both Calls and Refused.
        ++Result.Calls;
        try {
            // Only Exception is caught. Anything else thrown propagates out of Run to the caller.
            AStep();
            return true;
        } catch (const Exception&) {
            ++Result.Refused;
            return false;
        }
    }

    // Uses the report's document while it has one, and the builder's own TPdfDoc otherwise. Steps
    // therefore always have a document object to call.
    TPdfDoc* Doc() { return Report.GetPdfDoc() ? Report.GetPdfDoc() : &Own; }
    TPdfCanvas* Canvas() { return Doc()->GetCanvas(); }
    // A page needs an open document, a canvas and a page the canvas can return. The last test is
    // made by HasPageBound.
    bool HasPage() { return Doc()->HasDoc() && Doc()->GetCanvas() && HasPageBound(); }
    bool HasPageBound()
    {
        try {
            // Called only as a probe. Its result is discarded, and a raise means no page is bound.
            Canvas()->GetPage();
            return true;
        } catch (const Exception&) {
            return false;
        }
    }

    // A coordinate: well-formed ones are finite quarters; arbitrary ones may be anything.
    float Num()
    {
        // The kind byte is read in both modes. A well-formed number therefore always uses three
        // bytes, while a special one uses only one.
        const uint8_t Kind = In.Byte();
        // Only kinds 0 to 11 of 256, and only in arbitrary builds, give the special values below.
        if (!WellFormed && Kind < 12) {
            static const float Special[] = {std::numeric_limits<float>::quiet_NaN(),
                                            std::numeric_limits<float>::infinity(),
                                            -std::numeric_limits<float>::infinity(),
                                            std::numeric_limits<float>::max(),
                                            -std::numeric_limits<float>::max(),
                                            std::numeric_limits<float>::denorm_min(),
                                            -0.0f,
                                            1e20f,
                                            -1e20f,
                                            0.005f,
                                            -0.005f,
                                            2147483648.0f};
            return Special[Kind];
        }
        // A signed word in quarters, covering -8192 to 8191.75. For example, the word 0xFFFE is -2
        // as int16, which gives -0.5.
        return static_cast<int16_t>(In.Word()) / 4.0f;
    }
    // N coordinates read in order (function arguments are evaluated in no fixed order).
    template <size_t N> std::array<float, N> Nums()
    {
        std::array<float, N> A;
        // The range-for visits the elements in order, so the first number read lands in A[0].
        for (float& V : A)
            V = Num();
        return A;
    }
    // A size or spacing: small and not negative when well-formed.
    float Small() { return WellFormed ? In.Range(0, 1200) / 4.0f : Num(); }
    // Well-formed values are held to 0 to 1000; arbitrary ones use the full 16 bits.
    uint16_t U16() { return WellFormed ? static_cast<uint16_t>(In.Range(0, 1000)) : In.Word(); }
    // Raw bytes of 0 to 40, with no encoding imposed.
    std::string Text() { return In.Bytes(40); }
    // A resource name: letters and digits when well-formed.
    std::string Name()
    {
        // Arbitrary names are 0 to 12 arbitrary bytes and may be empty.
        if (!WellFormed) return In.Bytes(12);
        // The prefix keeps even a zero-length suffix a non-empty name that starts with a letter.
        std::string S = "Im";
        const int Len = In.Range(0, 4);
        for (int I = 0; I < Len; ++I)
            S += "ABCxyz0123456789"[In.Byte() % 16];
        return S;
    }
    std::string ImageName()
    {
        // With names registered, three bytes in four pick an existing image, so most draws refer
        // to an XObject that was added. Either way, two bytes are read.
        if (WellFormed && !Images.empty() && In.Byte() % 4) return Images[In.Byte() % Images.size()];
        return Name();
    }
    std::string FontName()
    {
        // In one case in eight, an arbitrary build passes raw bytes that are not among the
        // registered names.
        if (!WellFormed && In.Byte() % 8 == 0) return In.Bytes(16);
        // Picks one of the 17 names. For example, a byte of 20 gives 20 % 17 = 3, which is
        // "FixedWidth-BoldItalic".
        return FontNames[In.Byte() % std::size(FontNames)];
    }
    // Passes the raw text bytes through Win1250ToUtf8 before they become a QString for the report
    // classes.
    QString QText() { return QString::fromStdString(Win1250ToUtf8(Text())); }
    // Nothing orders the corners, so the rectangle may be inverted or empty.
    TPdfRect PdfRect() { return TPdfRect{Num(), Num(), Num(), Num()}; } // braces read in order
    // Four integers: two in [ALow, AHigh], then two in [ASizeLow, ASizeHigh].
    TRect Box(int ALow, int AHigh, int ASizeLow, int ASizeHigh)
    {
        // Braced initialisation reads the two position values first, then the two size values. The
        // size values land in Right and Bottom, and callers pass them on as the third and fourth
        // SetBounds arguments.
        return TRect{In.Range(ALow, AHigh), In.Range(ALow, AHigh), In.Range(ASizeLow, ASizeHigh),
                     In.Range(ASizeLow, ASizeHigh)};
    }

    // Ends an open text object and every saved graphics state of the current page.
    void CloseState()
    {
        // Without a page there is no canvas state to close, and the counters are left as they are.
        if (!HasPage()) return;
        // The path is ended first, because path operators may not stay open across EndText or
        // GRestore.
        EndPath();
        if (InText) Call([&] { Canvas()->EndText(); });
        // Depth counts only GSave calls that succeeded, so exactly that many restores are issued.
        for (; Depth > 0; --Depth)
            Call([&] { Canvas()->GRestore(); });
        // Cleared even if EndText was refused, so the next page starts outside text.
        InText = false;
    }
    void PageStarted()
    {
        // Called only after AddPage or Print succeeded. A new page's content has no open path,
        // text object or saved state.
        PathOpen = false;
        InText = false;
        Depth = 0;
    }

    std::unique_ptr<TBitmap> MakeBitmap()
    {
        auto Bitmap = std::make_unique<TBitmap>();
        // Well-formed bitmaps are at least 1x1; arbitrary ones may have zero width or height. For
        // example, Range(1, 6) on the word 10 gives 1 + 10 % 6 = 5.
        const int W = In.Range(WellFormed ? 1 : 0, 6), H = In.Range(WellFormed ? 1 : 0, 6);
        QImage Image(W, H, QImage::Format_RGB32);
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X) {
                // Three bytes per pixel, so a 6x6 bitmap uses 108 bytes.
                const uint8_t R = In.Byte(), G = In.Byte(), B = In.Byte();
                Image.setPixel(X, Y, qRgb(R, G, B));
            }
        Bitmap->SetImage(Image);
        static const TPixelFormat Formats[] = {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit};
        // One of seven formats. For example, a byte of 9 gives 9 % 7 = 2, which is pf8bit. A
        // refused format leaves the bitmap as it was set.
        Call([&] { Bitmap->SetPixelFormat(Formats[In.Byte() % std::size(Formats)]); });
        return Bitmap;
    }
    std::unique_ptr<TJPEGImage> MakeJpeg()
    {
        // JPEGs are at least 1x1 in both modes and filled with one colour, so only three colour
        // bytes are read.
        const int W = In.Range(1, 8), H = In.Range(1, 8);
        QImage Image(W, H, QImage::Format_RGB32);
        const uint8_t R = In.Byte(), G = In.Byte(), B = In.Byte();
        Image.fill(QColor(R, G, B));
        // Half of them are converted to grayscale, so one-channel JPEGs are also produced.
        if (In.Byte() % 2) Image = Image.convertToFormat(QImage::Format_Grayscale8);
        QBuffer Buffer;
        Buffer.open(QIODevice::WriteOnly);
        // Encodes through Qt's JPEG writer into memory, then copies the bytes into the system's
        // own stream type.
        Image.save(&Buffer, "JPG");
        TMemoryStream Stream;
        Stream.WriteBuffer(Buffer.data().constData(), Buffer.data().size());
        // Rewinds after writing. Without it, LoadFromStream would start reading at the end of the
        // data.
        Stream.SetPosition(0);
        auto Jpeg = std::make_unique<TJPEGImage>();
        Jpeg->LoadFromStream(Stream);
        return Jpeg;
    }

    void AddImage()
    {
        const bool Jpeg = In.Byte() % 2;
        // The picture is owned here, and CreatePdfImage gets a raw pointer while the picture is
        // still alive.
        std::unique_ptr<TGraphic> Picture = Jpeg ? std::unique_ptr<TGraphic>(MakeJpeg()) : MakeBitmap();
        std::string Creator = Jpeg ? "Pdf-Jpeg" : "Pdf-Bitmap";
        // In one case in four, an arbitrary build overrides the creator with either the JPEG
        // creator, whatever the picture is, or up to 10 raw bytes.
        if (!WellFormed && In.Byte() % 4 == 0) Creator = In.Byte() % 2 ? "Pdf-Jpeg" : In.Bytes(10);
        const std::string ImgName = Name();
        Call([&] {
            Doc()->AddXObject(ImgName, CreatePdfImage(Picture.get(), Creator));
            // The name is recorded only when AddXObject returned. ImageName therefore reuses only
            // names that were accepted.
            Images.push_back(ImgName);
        });
    }

    // A report page with a layout panel and a few items, printed as the document's next page.
    void PrintReportPage()
    {
        // The page is owned by the builder, and its items are created with the page as their owner
        // argument.
        auto Page = std::make_unique<TPRPage>();
        // Well-formed pages are at least 50 units each way. For example, Range(50, 1500) on the
        // word 1500 gives 50 + 1500 % 1451 = 99.
        const int PW = In.Range(WellFormed ? 50 : 0, 1500), PH = In.Range(WellFormed ? 50 : 0, 1500);
        Page->SetBounds(0, 0, PW, PH);
        Page->SetMarginTop(In.Range(0, 60));
        Page->SetMarginLeft(In.Range(0, 60));
        // The panel is made with the page as owner and then parented to it. The items below are
        // parented to the panel.
        auto* Panel = new TPRLayoutPanel(Page.get());
        Panel->SetParent(Page.get());
        const TRect PB = Box(-20, 200, 0, 1200);
        Panel->SetBounds(PB.Left, PB.Top, PB.Right, PB.Bottom);
        // Up to five items. The selector byte below has no case 2, so values 2 and 7 both make a
        // JPEG image item.
        const int Items = In.Range(0, 5);
        for (int I = 0; I < Items; ++I) {
            TPRItem* Item = nullptr;
            switch (In.Byte() % 8) {
            case 0: {
                auto* T = new TPRText(Page.get());
                T->SetFontName(static_cast<TPRFontName>(In.Byte() % 3));
                Call([&] { T->SetFontSize(Small()); });
                // Well-formed colours keep the low 24 bits, for example 0x12ABCDEF becomes
                // 0xABCDEF; arbitrary ones keep all 32.
                Call([&] { T->SetFontColor(WellFormed ? In.Int32() & 0xFFFFFF : In.Int32()); });
                T->SetFontBold(In.Byte() % 2);
                T->SetFontItalic(In.Byte() % 2);
                Call([&] { T->SetCharSpace(WellFormed ? In.Range(-10, 40) : Num()); });
                Call([&] { T->SetWordSpace(Small()); });
                Call([&] { T->SetLeading(Small()); });
                T->SetWordWrap(In.Byte() % 2);
                QStringList Lines;
                // Zero to three lines, each up to 40 bytes of text.
                for (int L = In.Range(0, 3); L > 0; --L)
                    Lines << QText();
                T->SetLines(Lines);
                Item = T;
                break;
            }
            case 1: {
                auto* Im = new TPRImage(Page.get());
                TPicture Picture;
                Picture.SetGraphic(MakeBitmap());
                // The local Picture is destroyed at the end of this case, after SetPicture has
                // returned.
                Call([&] { Im->SetPicture(&Picture); });
                Im->SetStretch(In.Byte() % 2);
                Im->SetSharedImage(In.Byte() % 2);
                Item = Im;
                break;
            }
            case 3: {
                auto* L = new TPRLabel(Page.get());
                L->SetFontName(static_cast<TPRFontName>(In.Byte() % 3));
                Call([&] { L->SetFontSize(Small()); });
                Call([&] { L->SetCharSpace(WellFormed ? In.Range(-10, 40) : Num()); });
                L->SetCaption(QText());
                L->SetAlignment(static_cast<TAlignment>(In.Byte() % 3));
                L->SetAlignJustified(In.Byte() % 2);
                L->SetClipping(In.Byte() % 2);
                Item = L;
                break;
            }
            case 4:
            case 5: {
                // One byte chooses a rectangle or an ellipse. Both are then set up through the
                // shared TPRShape calls.
                TPRShape* Shape = In.Byte() % 2 ? static_cast<TPRShape*>(new TPRRect(Page.get()))
                                                : static_cast<TPRShape*>(new TPREllipse(Page.get()));
                Call([&] { Shape->SetLineWidth(Small()); });
                Call([&] { Shape->SetLineColor(In.Int32()); });
                // Pen styles 0 to 7 are passed whether or not the enumeration has that many
                // values; a refusal is counted.
                Call([&] { Shape->SetLineStyle(static_cast<TFPPenStyle>(In.Byte() % 8)); });
                Call([&] { Shape->SetFillColor(In.Int32()); });
                Item = Shape;
                break;
            }
            case 6: {
                auto* A = new TPRAnnotation(Page.get());
                QStringList Lines;
                for (int L = In.Range(0, 3); L > 0; --L)
                    Lines << QText();
                A->SetLines(Lines);
                A->SetOpened(In.Byte() % 2);
                Item = A;
                break;
            }
            default: {
                auto* Im = new TPRJpegImage(Page.get());
                TPicture Picture;
                Picture.SetGraphic(MakeJpeg());
                Call([&] { Im->SetPicture(&Picture); });
                Im->SetStretch(In.Byte() % 2);
                Im->SetSharedImage(In.Byte() % 2);
                Item = Im;
                break;
            }
            }
            // Picture items name their image resources after themselves.
            const QString ItemName = WellFormed ? QStringLiteral("Item%1").arg(I) : QText();
            // Arbitrary names come from raw text and may be refused.
            Call([&] { Item->SetName(ItemName); });
            // One item in eight, those whose byte is a multiple of 8, is made not printable.
            Item->SetPrintable(In.Byte() % 8 != 0);
            Call([&] { Item->SetParent(Panel); });
            const TRect IB = Box(-50, 800, 0, 800);
            // Bounds are set after parenting, with positions from -50 to 800 and sizes up to 800.
            Item->SetBounds(IB.Left, IB.Top, IB.Right, IB.Bottom);
        }
        // One page in four, when the byte is a multiple of 4, also gets a grid panel.
        if (In.Byte() % 4 == 0) AddGrid(*Page, Panel);
        // Closes the current PDF page's text and states before Print starts the report page.
        CloseState();
        // The page counters are reset only when Print succeeded. A refused print leaves the
        // previous page current.
        if (Call([&] { Report.Print(Page.get()); })) PageStarted();
        // Kept even when Print raised.
        Pages.push_back(std::move(Page)); // shared images stay named after items of this page
    }

    // Path construction (26 to 31) continues a path; any other call first ends an open one.
    static bool IsPathStep(int AOp) { return AOp >= 26 && AOp <= 31; }
    void EndPath()
    {
        // NewPath ends the path without painting it.
        if (PathOpen) Call([&] { Canvas()->NewPath(); });
        // Cleared even if NewPath was refused, so the next step does not try to end the same path
        // again.
        PathOpen = false;
    }

    // A grid panel whose template holds a shape and a label, repeated over its cells.
    void AddGrid(TPRPage& APage, TPRLayoutPanel* APanel)
    {
        // The grid is owned by the page and placed inside the layout panel like any other item.
        auto* Grid = new TPRGridPanel(&APage);
        Call([&] { Grid->SetParent(APanel); });
        const TRect B = Box(-20, 400, 0, 600);
        Grid->SetBounds(B.Left, B.Top, B.Right, B.Bottom);
        // Arbitrary column and row counts are any int32, including zero and negative values.
        const int32_t Cols = WellFormed ? In.Range(1, 6) : In.Int32();
        const int32_t Rows = WellFormed ? In.Range(1, 6) : In.Int32();
        Call([&] { Grid->SetColCount(Cols); });
        Call([&] { Grid->SetRowCount(Rows); });
        Grid->SetPrintDirection(static_cast<TPrintDirection>(In.Byte() % 2));
        // The rectangle and label below are the grid's template, repeated in each cell.
        auto* Cell = new TPRRect(&APage);
        Call([&] { Cell->SetParent(Grid); });
        const TRect CB = Box(-10, 60, 0, 60);
        Cell->SetBounds(CB.Left, CB.Top, CB.Right, CB.Bottom);
        auto* Caption = new TPRLabel(&APage);
        Call([&] { Caption->SetParent(Grid); });
        // The caption has fixed bounds; only its text comes from the input.
        Caption->SetBounds(2, 2, 60, 14);
        Caption->SetCaption(QText());
    }

    // Destinations, the open action, outline entries and annotations of the open document.
    void Navigate()
    {
        // Six actions. The last one only acts in arbitrary builds.
        switch (In.Byte() % 6) {
        case 0: {
            TPRDestination* Dest = nullptr;
            // When the report cannot create a destination, for example with no document open, the
            // rest of the case is skipped.
            if (!Call([&] { Dest = Report.CreateDestination(); })) break;
            Call([&] { Dest->SetType(static_cast<TPdfDestinationType>(In.Byte() % 8)); });
            for (int I = In.Range(0, 4); I > 0; --I) {
                // Arbitrary indexes run from -2 to 5, outside the well-formed 0 to 3.
                const int32_t Index = WellFormed ? In.Range(0, 3) : In.Range(-2, 5);
                const int32_t Value = WellFormed ? In.Range(-1, 2000) : In.Int32();
                Call([&] { Dest->SetElement(Index, Value); });
            }
            // A well-formed zoom is a quarter step from 0 to 10. For example, 10 gives 2.5.
            Call([&] { Dest->SetZoom(WellFormed ? In.Range(0, 40) / 4.0f : Num()); });
            // Kept as a target for the open action and outline entries until ForgetNavigation
            // clears the list.
            Dests.push_back(Dest);
            break;
        }
        case 1: {
            // Arbitrary builds may pass a null destination when none exists yet.
            TPRDestination* Dest = Dests.empty() ? nullptr : Dests[In.Byte() % Dests.size()];
            if (WellFormed && !Dest) break;
            // Passes the destination to SetOpenAction and counts a refusal like any other call.
            Call([&] { Report.SetOpenAction(Dest); });
            break;
        }
        case 2: {
            TPROutlineEntry* Parent = nullptr;
            // The root is used when there are no entries yet, or in one case in three. Otherwise
            // an earlier entry becomes the parent.
            if (Outlines.empty() || In.Byte() % 3 == 0) {
                if (!Call([&] { Parent = Report.GetOutlineRoot(); })) break;
            } else {
                Parent = Outlines[In.Byte() % Outlines.size()];
            }
            TPROutlineEntry* Entry = nullptr;
            if (!Call([&] { Entry = Parent->AddChild(); })) break;
            // Recorded only after AddChild succeeded, so later children hang under real entries.
            Outlines.push_back(Entry);
            Entry->SetTitle(QText());
            Entry->SetOpened(In.Byte() % 2);
            // When a destination exists, half the entries link to one of them.
            if (!Dests.empty() && In.Byte() % 2)
                Call([&] { Entry->SetDest(Dests[In.Byte() % Dests.size()]); });
            break;
        }
        case 3: {
            const TPdfRect R = PdfRect();
            // Only the first two annotation kinds are produced.
            const auto Kind = static_cast<TPdfAnnotationSubType>(In.Byte() % 2);
            Call([&] { Doc()->CreateAnnotation(Kind, R); });
            break;
        }
        case 4: { // PDF-side destination and open action
            TPdfDestination* Dest = nullptr;
            // A destination made on the PDF document directly rather than through the report. It
            // is not added to Dests.
            if (!Call([&] { Dest = Doc()->CreateDestination(); })) break;
            Call([&] { Dest->SetType(static_cast<TPdfDestinationType>(In.Byte() % 8)); });
            if (In.Byte() % 2) Call([&] { Doc()->GetRoot()->SetOpenAction(Dest); });
            break;
        }
        default: // takes effect at the next document
            if (!WellFormed) {
                const bool On = In.Byte() % 2;
                // A second byte picks whether the report's setting or the builder's own document's
                // setting is changed.
                Call([&] { In.Byte() % 2 ? Report.SetUseOutlines(On) : Own.SetUseOutlines(On); });
            }
            break;
        }
    }
    // The wrappers die with their document.
    void ForgetNavigation()
    {
        // Called before any document change. Pointers into a freed document are never used again.
        Dests.clear();
        Outlines.clear();
    }

    void Step(uint8_t AByte)
    {
        // Without a page a well-formed step does nothing, and only its op byte is used.
        if (WellFormed && !HasPage()) return;
        // 41 operations. For example, a byte of 200 gives 200 % 41 = 36, which sets the page size.
        const int AOp = AByte % 41;
        // In well-formed builds, any operation other than path construction first ends an open
        // path.
        if (WellFormed && !IsPathStep(AOp)) EndPath();
        switch (AOp) {
        case 0:
            if (WellFormed) {
                // The current page is closed before the next one is added, and the counters are
                // reset only on success.
                CloseState();
                if (Call([&] { Doc()->AddPage(); })) PageStarted();
            } else {
                // Arbitrary builds add a page without closing or resetting anything.
                Call([&] { Doc()->AddPage(); });
            }
            break;
        case 1:
            PrintReportPage();
            break;
        case 2: // document state changes, arbitrary use only
            // Document changes happen only in arbitrary builds.
            if (WellFormed) break;
            // Forgotten even when the call that follows is refused.
            ForgetNavigation();
            switch (In.Byte() % 6) {
            case 0:
                Call([&] { Own.NewDoc(); });
                break;
            case 1:
                Call([&] { Own.FreeDoc(); });
                break;
            case 2:
                Call([&] { Report.BeginDoc(); });
                break;
            case 3:
                Call([&] { Report.Abort(); });
                break;
            case 4:
                Call([&] { Report.EndDoc(); });
                break;
            default:
                Call([&] { Own.SetVirtualMode(); });
                break;
            }
            break;
        case 3:
            // Well-formed nesting stops at 8 saved states.
            if (!WellFormed || Depth < 8) {
                if (Call([&] { Canvas()->GSave(); })) ++Depth;
            }
            break;
        case 4:
            // Well-formed builds restore only a saved state, and never inside a text object. The
            // counter goes down only when it is above zero.
            if (!WellFormed || (Depth > 0 && !InText)) {
                if (Call([&] { Canvas()->GRestore(); }) && Depth > 0) --Depth;
            }
            break;
        case 5:
            if (!WellFormed || !InText) {
                // InText follows only successful BeginText calls.
                if (Call([&] { Canvas()->BeginText(); })) InText = true;
            }
            break;
        case 6:
            if (!WellFormed || InText) {
                if (Call([&] { Canvas()->EndText(); })) InText = false;
            }
            break;
        case 7: {
            // The name and size are read before the call, so their bytes are used whether the call
            // succeeds or not.
            const std::string Font = FontName();
            const float Size = Small();
            Call([&] { Canvas()->SetFont(Font, Size); });
            break;
        }
        case 8:
            if (!WellFormed || InText) Call([&] { Canvas()->ShowText(Text()); });
            break;
        case 9:
            if (!WellFormed || InText) {
                const auto P = Nums<2>();
                // Moves the text position by two numbers; well-formed builds do this only inside
                // BT/ET.
                Call([&] { Canvas()->MoveTextPoint(P[0], P[1]); });
            }
            break;
        case 10:
            if (!WellFormed || InText) Call([&] { Canvas()->ShowTextNextLine(Text()); });
            break;
        case 11:
            if (!WellFormed || InText) Call([&] { Canvas()->MoveToNextLine(); });
            break;
        case 12:
            if (!WellFormed || InText) {
                uint16_t M[6];
                // Six values, each 0 to 1000 when well-formed.
                for (uint16_t& V : M)
                    V = U16();
                Call([&] { Canvas()->SetTextMatrix(M[0], M[1], M[2], M[3], M[4], M[5]); });
            }
            break;
        case 13:
            if (!WellFormed || !InText) {
                const auto P = Nums<2>();
                const std::string S = Text();
                // Text placed by position, allowed only outside a text object in well-formed
                // builds.
                Call([&] { Canvas()->TextOut(P[0], P[1], S); });
            }
            break;
        case 14:
            if (!WellFormed || !InText) {
                const TPdfRect R = PdfRect();
                const std::string S = Text();
                // One byte picks the alignment from three values, and the next picks clipping.
                const auto Align = static_cast<TPdfAlignment>(In.Byte() % 3);
                const bool Clip = In.Byte() % 2;
                Call([&] { Canvas()->TextRect(R, S, Align, Clip); });
            }
            break;
        case 15:
            if (!WellFormed || !InText) {
                const TPdfRect R = PdfRect();
                const std::string S = Text();
                const bool Wrap = In.Byte() % 2;
                Call([&] { Canvas()->MultilineTextRect(R, S, Wrap); });
            }
            break;
        case 16:
            // For example, Range(-30, 300) on the word 400 gives -30 + 400 % 331 = 39.
            Call([&] { Canvas()->SetCharSpace(WellFormed ? In.Range(-30, 300) : Num()); });
            break;
        case 17:
            Call([&] { Canvas()->SetWordSpace(Small()); });
            break;
        case 18:
            // Well-formed scaling is 10 to 300; arbitrary is any 16-bit value.
            Call([&] { Canvas()->SetHorizontalScaling(WellFormed ? In.Range(10, 300) : In.Word()); });
            break;
        case 19:
            Call([&] { Canvas()->SetLeading(Small()); });
            break;
        case 20:
            // Modes 0 to 7.
            Call([&] { Canvas()->SetTextRenderingMode(static_cast<TTextRenderingMode>(In.Byte() % 8)); });
            break;
        case 21:
            // Well-formed rise is 0 to 1000.
            Call([&] { Canvas()->SetTextRise(U16()); });
            break;
        case 22:
            if (!WellFormed || !InText) {
                const auto P = Nums<6>();
                // The matrix is concatenated outside text objects, so q/Q can still undo it.
                Call([&] { Canvas()->Concat(P[0], P[1], P[2], P[3], P[4], P[5]); });
            }
            break;
        case 23:
            // Flatness is 0 to 100 when well-formed. Cap and join styles each take one of three
            // values.
            Call([&] { Canvas()->SetFlat(In.Byte() % (WellFormed ? 101 : 256)); });
            Call([&] { Canvas()->SetLineCap(static_cast<TLineCapStyle>(In.Byte() % 3)); });
            Call([&] { Canvas()->SetLineJoin(static_cast<TLineJoinStyle>(In.Byte() % 3)); });
            break;
        case 24: {
            std::vector<uint8_t> Dash;
            for (int I = In.Range(0, 4); I > 0; --I)
                Dash.push_back(WellFormed ? In.Range(1, 255) : In.Byte());
            const uint8_t Phase = In.Byte();
            Call([&] { Canvas()->SetDash(Dash, Phase); });
            break;
        }
        case 25:
            Call([&] { Canvas()->SetLineWidth(Small()); });
            // A well-formed miter limit is at least 1.
            Call([&] { Canvas()->SetMiterLimit(WellFormed ? In.Range(1, 255) : In.Byte()); });
            break;
        case 26:
            if (!WellFormed || !InText) {
                const auto P = Nums<2>();
                // A current point exists only once MoveTo succeeded.
                if (Call([&] { Canvas()->MoveTo(P[0], P[1]); })) PathOpen = true;
            }
            break;
        case 27:
            // Well-formed lines need an open path, that is, a current point.
            if (!WellFormed || (!InText && PathOpen)) {
                const auto P = Nums<2>();
                Call([&] { Canvas()->LineTo(P[0], P[1]); });
            }
            break;
        case 28:
            if (!WellFormed || (!InText && PathOpen)) {
                const uint8_t Kind = In.Byte() % 3;
                // Six numbers are read for every curve kind. V and Y use four of them, so the
                // bytes used do not depend on the kind.
                const auto P = Nums<6>();
                switch (Kind) {
                case 0:
                    Call([&] { Canvas()->CurveToC(P[0], P[1], P[2], P[3], P[4], P[5]); });
                    break;
                case 1:
                    Call([&] { Canvas()->CurveToV(P[0], P[1], P[2], P[3]); });
                    break;
                default:
                    Call([&] { Canvas()->CurveToY(P[0], P[1], P[2], P[3]); });
                    break;
                }
            }
            break;
        case 29:
            if (!WellFormed || !InText) {
                const auto P = Nums<4>();
                // A rectangle sets its own current point, so it can start a path.
                if (Call([&] { Canvas()->Rectangle(P[0], P[1], P[2], P[3]); })) PathOpen = true;
            }
            break;
        case 30:
            if (!WellFormed || !InText) {
                const auto P = Nums<4>();
                if (Call([&] { Canvas()->Ellipse(P[0], P[1], P[2], P[3]); })) PathOpen = true;
            }
            break;
        case 31:
            if (!WellFormed || (!InText && PathOpen)) {
                TPdfCanvas* C = nullptr;
                // Canvas is fetched inside Call, so a raise there is counted, and the case stops
                // when no canvas was returned.
                Call([&] { C = Canvas(); });
                if (!C) break;
                void (TPdfCanvas::*const Ops[])() = {
                    &TPdfCanvas::ClosePath,    &TPdfCanvas::NewPath,
                    &TPdfCanvas::Stroke,       &TPdfCanvas::ClosePathStroke,
                    &TPdfCanvas::Fill,         &TPdfCanvas::EOFill,
                    &TPdfCanvas::FillStroke,   &TPdfCanvas::ClosePathFillStroke,
                    &TPdfCanvas::EOFillStroke, &TPdfCanvas::ClosePathEOFillStroke,
                    &TPdfCanvas::Clip,         &TPdfCanvas::EOClip};
                // Picks one of the 12 operators. For example, a byte of 14 gives 14 % 12 = 2,
                // which is Stroke and ends the path. Index 0, ClosePath, leaves the path open, and
                // 10 or 11 keep it open for the painting that must follow the clip.
                const size_t Index = In.Byte() % std::size(Ops);
                const auto Op = Ops[Index];
                Call([&] { (C->*Op)(); });
                if (Index >= 1 && Index != 10 && Index != 11) PathOpen = false; // painted or dropped
                if (Index >= 10) PathOpen = true; // a clip applies with the next painting operator
            }
            break;
        case 32:
            // Fill and stroke colours are both raw int32 values.
            Call([&] { Canvas()->SetRGBFillColor(In.Int32()); });
            Call([&] { Canvas()->SetRGBStrokeColor(In.Int32()); });
            break;
        case 33:
            AddImage();
            break;
        case 34:
            if (!WellFormed || !InText) {
                const std::string Img = ImageName();
                const bool Plain = In.Byte() % 2;
                // Eight numbers are read even for the plain draw, which uses four, so both
                // variants use the same bytes.
                const auto P = Nums<8>();
                if (Plain)
                    Call([&] { Canvas()->DrawXObject(P[0], P[1], P[2], P[3], Img); });
                else
                    Call([&] {
                        Canvas()->DrawXObjectEx(P[0], P[1], P[2], P[3], P[4], P[5], P[6], P[7], Img);
                    });
            }
            break;
        case 35:
            // Only arbitrary builds run a named XObject directly; the name is read inside the
            // call.
            if (!WellFormed) Call([&] { Canvas()->ExecuteXObject(ImageName()); });
            break;
        case 36: { // the page size
            // A well-formed page side is 1 to 3000; an arbitrary one is any int32, including zero
            // and negative values.
            const int32_t Size = WellFormed ? In.Range(1, 3000) : In.Int32();
            const bool Width = In.Byte() % 2;
            Call([&] { Width ? Canvas()->SetPageWidth(Size) : Canvas()->SetPageHeight(Size); });
            break;
        }
        case 37: { // document information and viewer settings
            // Read before the choice. The layout, page mode and preference cases ignore it.
            const std::string Value = Text();
            switch (In.Byte() % 7) {
            case 0:
                Call([&] { Doc()->GetInfo()->SetTitle(Value); });
                break;
            case 1:
                Call([&] { Doc()->GetInfo()->SetAuthor(Value); });
                break;
            case 2:
                Call([&] { Doc()->GetInfo()->SetSubject(Value); });
                break;
            case 3:
                Call([&] { Doc()->GetInfo()->SetKeywords(Value); });
                break;
            case 4:
                Call([&] { Doc()->GetRoot()->SetPageLayout(static_cast<TPdfPageLayout>(In.Byte() % 4)); });
                break;
            case 5:
                Call([&] { Doc()->GetRoot()->SetPageMode(static_cast<TPdfPageMode>(In.Byte() % 4)); });
                break;
            default:
                Call([&] {
                    // The preferences come from the bits of one byte.
                    Doc()->GetRoot()->SetViewerPreference(TPdfViewerPreferences::FromBits(In.Byte()));
                });
                break;
            }
            break;
        }
        case 38: { // measuring needs a font, not a page
            const std::string S = Text();
            Call([&] { Canvas()->TextWidth(S); });
            const float Width = Num();
            Call([&] { Canvas()->MeasureText(S, Width); });
            // A well-formed start index is 1 to 50. Arbitrary ones also try -2 to 0.
            int32_t Index = In.Range(WellFormed ? 1 : -2, 50);
            Call([&] { TPdfCanvas::GetNextWord(S, Index); });
            break;
        }
        case 39:
            Navigate();
            break;
        default: // the report canvas on the current page
            if (!WellFormed || !InText) {
                // A fresh report canvas in each step, attached to the current PDF canvas.
                TPRCanvas PC;
                Call([&] { PC.SetPdfCanvas(Canvas()); });
                switch (In.Byte() % 3) {
                case 0: {
                    const std::string Font = FontName();
                    const float Size = Small();
                    Call([&] { PC.SetFont(Font, Size); });
                    break;
                }
                case 1: {
                    const auto P = Nums<2>();
                    const QString S = QText();
                    Call([&] { PC.TextOut(P[0], P[1], S); });
                    break;
                }
                default: {
                    // The rectangle's four values each run from -50 to 800, so it may be inverted.
                    const TRect R = Box(-50, 800, -50, 800);
                    const QString S = QText();
                    const auto Align = static_cast<TAlignment>(In.Byte() % 3);
                    const bool Clip = In.Byte() % 2;
                    Call([&] { PC.TextRect(R, S, Align, Clip); });
                    break;
                }
                }
            }
            break;
        }
    }

    TReader In;
    bool WellFormed;
    // Used whenever the report has no open document.
    TPdfDoc Own;
    TPReport Report;
    // Keeps every printed report page, with its items, alive until the builder is destroyed.
    std::vector<std::unique_ptr<TPRPage>> Pages;
    // Names that AddXObject accepted, in the order they were added.
    std::vector<std::string> Images;
    std::vector<TPRDestination*> Dests;     // owned by the open document
    std::vector<TPROutlineEntry*> Outlines; // owned by the open document
    // True only between a successful BeginText and EndText, or until the page changes.
    bool InText = false;
    bool PathOpen = false; // a current point exists (well-formed use tracks it)
    // Successful GSave calls not yet matched by a GRestore on the current page.
    int Depth = 0;
    TBuildResult Result;
};

} // namespace detail

// Interprets AData as calls on one document (see the file comment); a well-formed build saves into
// AFileName, an arbitrary one saves into memory and writes AFileName only when its bytes say so.
inline TBuildResult Build(const uint8_t* AData, size_t ASize, bool AWellFormed, const std::string& AFileName)
{
    // The builder is a temporary, and Run's counters are returned by value.
    return detail::TBuilder(AData, ASize, AWellFormed, AFileName).Run();
}

} // namespace docbuilder
