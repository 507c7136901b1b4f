// The report layer: the report component that drives one PDF document, its canvas, and the page,
// panel and item components that print themselves into it and paint a design view of themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QFlags>
#include <QObject>
#include <QString>
#include <QStringList>

#include "pdf/PdfDoc.h"
#include "platform/Colors.h"
#include "platform/Components.h"
#include "platform/DateUtils.h"
#include "platform/Graphics.h"
#include "platform/PaintCanvas.h"
#include "platform/Types.h"
#include "report/ReplacingFile.h"

class TPRPage;
class TPROutlineRoot;
class TPRDestination;

// Enumerations of the report layer, and the forms of the document settings that stored layouts name by
// key ("plOneColumn"): the same keys and values as the PDF layer's own enumerations.
namespace Report {
Q_NAMESPACE
// Font family of a text item.
enum TPRFontName { fnFixedWidth, fnArial, fnTimesRoman };
Q_ENUM_NS(TPRFontName)

enum TPdfPageLayout { plSinglePage, plOneColumn, plTwoColumnLeft, plTwoColumnRight };
Q_ENUM_NS(TPdfPageLayout)
enum TPdfPageMode { pmUseNone, pmUseOutlines, pmUseThumbs, pmFullScreen };
Q_ENUM_NS(TPdfPageMode)
enum TPdfCompressionMethod { cmNone };
Q_ENUM_NS(TPdfCompressionMethod)
// Member i of the set is bit i, as in the PDF layer's TPdfViewerPreferences.
enum TPdfViewerPreference {
    vpHideToolbar = 1,
    vpHideMenubar = 2,
    vpHideWindowUI = 4,
    vpFitWindow = 8,
    vpCenterWindow = 16
};
Q_DECLARE_FLAGS(TPdfViewerPreferences, TPdfViewerPreference)
Q_FLAG_NS(TPdfViewerPreferences)
} // namespace Report
Q_DECLARE_OPERATORS_FOR_FLAGS(Report::TPdfViewerPreferences)
using Report::TPRFontName;
using enum Report::TPRFontName;

// Screen pixels in 10 cm at 96 pixels per inch: the design grid steps by a twentieth of it.
constexpr int32_t LINE_PITCH = 378;
// Colour of the design grid and of the ruler figures (silver).
constexpr TColor LINE_COLOR = 0xC0C0C0;

// Registered PDF font names by family: plain, bold, italic, bold italic.
inline constexpr const char* PDFFONT_CLASS_NAMES[3] = {"FixedWidth", "Arial", "Times-Roman"};
inline constexpr const char* PDFFONT_CLASS_BOLD_NAMES[3] = {"FixedWidth-Bold", "Arial-Bold", "Times-Bold"};
inline constexpr const char* PDFFONT_CLASS_ITALIC_NAMES[3] = {"FixedWidth-Italic", "Arial-Italic",
                                                              "Times-Italic"};
inline constexpr const char* PDFFONT_CLASS_BOLDITALIC_NAMES[3] = {"FixedWidth-BoldItalic", "Arial-BoldItalic",
                                                                  "Times-BoldItalic"};
// Screen font names and charsets by family (design views only).
inline constexpr const char* ITEM_FONT_NAMES[3] = {"Courier New", "Arial", "Times New Roman"};
inline constexpr int ITEM_FONT_CHARSETS[3] = {0, 0, 0};

// The Windows-1250 bytes that PDF text and measuring take for a text of the report layer.
std::string ToPdfText(const QString& AText);

// ---------------------------------------------------------------------------------------------------
// Report component and report canvas

// The drawing handle handed to pages, panels, items and print events. Its text operations take page
// pixels (y downwards from the top) and flip them with the current PDF page's height.
class TPRCanvas : public TPersistent {
public:
    TPRCanvas() = default;

    // The PDF canvas of the current page (not owned), or null before the first page.
    TPdfCanvas* PdfCanvas() const { return FCanvas; }
    void SetPdfCanvas(TPdfCanvas* ACanvas) { FCanvas = ACanvas; }

    // The current PDF page's media box size.
    int32_t GetPageHeight() const;
    int32_t GetPageWidth() const;

    // The PDF canvas's text-state operators, unchanged.
    void SetCharSpace(float CharSpace);
    void SetWordSpace(float WordSpace);
    void SetHorizontalScaling(uint16_t HScaling);
    void SetLeading(float Leading);
    void SetTextRenderingMode(TTextRenderingMode Mode);
    void SetTextRise(uint16_t Rise);
    // Selects a registered font at a size.
    void SetFont(const std::string& FontName, float Size);

    // Text with its top at page pixel Y; the baseline lies 0.85 font sizes lower.
    void TextOut(float X, float Y, const QString& Text);
    // One line of text in a page rectangle, aligned, optionally clipped.
    void TextRect(const TRect& ARect, const QString& Text, TAlignment Alignment, bool Clipping);
    // Width of the text in the current text state.
    float TextWidth(const QString& Text) const;

private:
    // The PDF canvas; EPdfInvalidOperation "<AOperation> --the PDF canvas is null." without one.
    TPdfCanvas& Canvas(const char* AOperation) const;

    TPdfCanvas* FCanvas = nullptr; // the document's canvas, not owned
};

// Common ancestor of the report components.
class TAbstractPReport : public TComponent {
    Q_OBJECT

public:
    explicit TAbstractPReport(QObject* AOwner = nullptr) : TComponent(AOwner) {}
};

// The report component: drives one PDF document at a time (BeginDoc, Print per page, EndDoc or Abort)
// and holds the file name, the document information and the viewer settings it is filled from.
class TPReport : public TAbstractPReport {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ GetFileName WRITE SetFileName)
    Q_PROPERTY(QString Author READ GetAuthor WRITE SetAuthor)
    Q_PROPERTY(double CreationDate READ GetCreationDate WRITE SetCreationDate)
    Q_PROPERTY(QString Creator READ GetCreator WRITE SetCreator)
    Q_PROPERTY(QString Keywords READ GetKeywords WRITE SetKeyWords)
    Q_PROPERTY(double ModDate READ GetModDate WRITE SetModDate)
    Q_PROPERTY(QString Subject READ GetSubject WRITE SetSubject)
    Q_PROPERTY(QString Title READ GetTitle WRITE SetTitle)
    Q_PROPERTY(Report::TPdfPageLayout PageLayout READ PageLayoutKey WRITE SetPageLayoutKey)
    Q_PROPERTY(Report::TPdfPageMode PageMode READ PageModeKey WRITE SetPageModeKey)
    Q_PROPERTY(Report::TPdfPageMode NonFullScreenPageMode READ NonFullScreenPageModeKey WRITE
                   SetNonFullScreenPageModeKey)
    Q_PROPERTY(Report::TPdfCompressionMethod CompressionMethod READ CompressionMethodKey WRITE
                   SetCompressionMethodKey)
    Q_PROPERTY(bool UseOutlines READ GetUseOutlines WRITE SetUseOutlines)
    Q_PROPERTY(
        Report::TPdfViewerPreferences ViewerPreference READ ViewerPreferenceKey WRITE SetViewerPreferenceKey)

public:
    // File "default.pdf", creation date now, everything else empty or default, no document open.
    explicit TPReport(QObject* AOwner = nullptr);
    // Drops an open document unwritten.
    ~TPReport() override;

    // Drops any open document and opens a new one filled from the report's properties.
    void BeginDoc();
    // Adds a page to the open document and lets APage print itself into it.
    void Print(TPRPage* APage);
    // Writes the open document to FileName (replacing the file only once all is written) and closes it.
    void EndDoc();
    // A file that the last EndDoc left incomplete: it failed after it had begun to write the file in
    // place. Name is the file written (a link's target where the name is a link).
    struct TIncompleteFile {
        std::string Name;
        TInPlaceReason Why;
        bool Made; // a new file, not an earlier one written over
    };
    const std::optional<TIncompleteFile>& IncompleteFile() const { return FIncompleteFile; }
    // Whether the last EndDoc left a file incomplete.
    bool FileLeftIncomplete() const { return FIncompleteFile.has_value(); }
    // Closes the open document without writing; nothing happens when none is open.
    void Abort();
    // The open document, or null.
    TPdfDoc* GetPdfDoc() const { return FDoc.get(); }
    // Pages printed since the last BeginDoc.
    int32_t PageCount() const { return FPage; }

    QString GetFileName() const { return FFileName; }
    // May change while a document is open: EndDoc uses the name it finds then.
    void SetFileName(const QString& Value) { FFileName = Value; }
    TPdfCompressionMethod GetCompressionMethod() const { return FCompressionMethod; }
    // Takes effect at the next BeginDoc.
    void SetCompressionMethod(TPdfCompressionMethod Value) { FCompressionMethod = Value; }

    QString GetAuthor() const { return FAuthor; }
    TDateTime GetCreationDate() const { return FCreationDate; }
    QString GetCreator() const { return FCreator; }
    QString GetKeywords() const { return FKeywords; }
    TDateTime GetModDate() const { return FModDate; }
    QString GetSubject() const { return FSubject; }
    QString GetTitle() const { return FTitle; }
    TPdfPageLayout GetPageLayout() const { return FPageLayout; }
    TPdfPageMode GetPageMode() const { return FPageMode; }
    TPdfPageMode GetNonFullScreenPageMode() const { return FNonFullScreenPageMode; }
    bool GetUseOutlines() const { return FUseOutlines; }
    TPdfViewerPreferences GetViewerPreference() const { return FViewerPreference; }

    // The twelve setters store their value while no document is open, and raise
    // EPdfInvalidOperation "<setter> --invalid operation." while one is.
    void SetAuthor(const QString& Value);
    void SetCreationDate(TDateTime Value);
    void SetCreator(const QString& Value);
    void SetKeyWords(const QString& Value);
    void SetModDate(TDateTime Value);
    void SetSubject(const QString& Value);
    void SetTitle(const QString& Value);
    void SetPageLayout(TPdfPageLayout Value);
    void SetPageMode(TPdfPageMode Value);
    // pmFullScreen is stored as pmUseNone.
    void SetNonFullScreenPageMode(TPdfPageMode Value);
    void SetUseOutlines(bool Value);
    void SetViewerPreference(TPdfViewerPreferences Value);

    // Destinations, the open action and the outline tree of the open document; built with the
    // report's destination and outline wrappers.
    TPRDestination* CreateDestination();
    void SetOpenAction(TPRDestination* ADest);
    TPRDestination* GetOpenAction();
    TPROutlineRoot* GetOutlineRoot();

private:
    // Raises "<AOperation> --invalid operation." while a document is open.
    void CheckClosed(const char* AOperation) const;
    // Sets AField to AValue, which only a closed report allows.
    template <class T> void SetWhileClosed(T& AField, const T& AValue, const char* AOperation)
    {
        CheckClosed(AOperation);
        AField = AValue;
    }
    // Forgets the open document and the wrappers that belong to it.
    void DropDoc();

    // The stored-layout forms of the enumerated properties.
    Report::TPdfPageLayout PageLayoutKey() const { return Report::TPdfPageLayout(FPageLayout); }
    void SetPageLayoutKey(Report::TPdfPageLayout V) { SetPageLayout(static_cast<TPdfPageLayout>(V)); }
    Report::TPdfPageMode PageModeKey() const { return Report::TPdfPageMode(FPageMode); }
    void SetPageModeKey(Report::TPdfPageMode V) { SetPageMode(static_cast<TPdfPageMode>(V)); }
    Report::TPdfPageMode NonFullScreenPageModeKey() const
    {
        return Report::TPdfPageMode(FNonFullScreenPageMode);
    }
    void SetNonFullScreenPageModeKey(Report::TPdfPageMode V)
    {
        SetNonFullScreenPageMode(static_cast<TPdfPageMode>(V));
    }
    Report::TPdfCompressionMethod CompressionMethodKey() const
    {
        return Report::TPdfCompressionMethod(FCompressionMethod);
    }
    void SetCompressionMethodKey(Report::TPdfCompressionMethod V)
    {
        SetCompressionMethod(static_cast<TPdfCompressionMethod>(V));
    }
    Report::TPdfViewerPreferences ViewerPreferenceKey() const
    {
        return Report::TPdfViewerPreferences::fromInt(static_cast<int>(FViewerPreference.Bits()));
    }
    void SetViewerPreferenceKey(Report::TPdfViewerPreferences V)
    {
        SetViewerPreference(TPdfViewerPreferences::FromBits(static_cast<uint32_t>(V.toInt())));
    }

    QString FFileName;
    int32_t FPage = 0;
    std::optional<TIncompleteFile> FIncompleteFile;
    QString FAuthor;
    TDateTime FCreationDate = 0;
    QString FCreator;
    QString FKeywords;
    TDateTime FModDate = 0;
    QString FSubject;
    QString FTitle;
    std::unique_ptr<TPRCanvas> FCanvas;
    std::unique_ptr<TPdfDoc> FDoc;
    TPdfPageMode FPageMode = pmUseNone;
    TPdfPageMode FNonFullScreenPageMode = pmUseNone;
    TPdfPageLayout FPageLayout = plSinglePage;
    TPdfCompressionMethod FCompressionMethod = cmNone;
    bool FUseOutlines = false;
    TPROutlineRoot* FOutlineRoot = nullptr; // wrapper of the open document's outline root; not owned
    TPRDestination* FOpenAction = nullptr;  // wrapper of the open action's destination; not owned
    TPdfViewerPreferences FViewerPreference;
};

// ---------------------------------------------------------------------------------------------------
// Page, panels and the item base

// Print event of a page: Sender is the page.
using TPRPrintPageEvent = std::function<void(TObject* Sender, TPRCanvas& ACanvas)>;
// Print event of a panel: Sender is the panel, Rect its rectangle on the page.
using TPRPrintPanelEvent = std::function<void(TObject* Sender, TPRCanvas& ACanvas, const TRect& Rect)>;

// Draws the half-centimetre design grid over AWidth x AHeight pixels, shifted so that a control at page
// position (OffsetX, OffsetY) shows the page's grid lines: whole centimetres solid, halves dotted.
void PaintGrid(TPaintCanvas& Canvas, int AWidth, int AHeight, int OffsetX, int OffsetY);
// Outlines a control of AWidth x AHeight pixels with a dotted line in AColor, as design views mark items.
void PaintDottedFrame(TPaintCanvas& Canvas, int AWidth, int AHeight, TColor AColor);

// One PDF page: its size is the page's size (a page pixel is a PDF point). Holds panels, which hold the
// items. Keeps a private one-page measuring document so that design views measure text as the PDF does.
class TPRPage : public TControl {
    Q_OBJECT
    Q_PROPERTY(int MarginTop READ GetMarginTop WRITE SetMarginTop)
    Q_PROPERTY(int MarginLeft READ GetMarginLeft WRITE SetMarginLeft)
    Q_PROPERTY(int MarginRight READ GetMarginRight WRITE SetMarginRight)
    Q_PROPERTY(int MarginBottom READ GetMarginBottom WRITE SetMarginBottom)

public:
    // 596 x 842 with margins of 32 and its measuring document.
    explicit TPRPage(QObject* AOwner = nullptr);
    ~TPRPage() override;

    // Sets the current PDF page's size from the page, fires OnPrintPage and prints the panels.
    void Print(TPRCanvas& ACanvas);

    int GetMarginTop() const { return FMarginTop; }
    int GetMarginLeft() const { return FMarginLeft; }
    int GetMarginRight() const { return FMarginRight; }
    int GetMarginBottom() const { return FMarginBottom; }
    // A value below 0, at or above Width div 2, or equal to the current one is ignored; an accepted one
    // re-aligns the children at once.
    void SetMarginTop(int Value);
    void SetMarginLeft(int Value);
    void SetMarginRight(int Value);
    void SetMarginBottom(int Value);

    // The measuring document (virtual mode: its canvas measures and writes nothing).
    TPdfDoc* GetInternalDoc() const { return FDoc.get(); }

    // Aligns the children inside the client rectangle narrowed by the margins.
    void AlignControls(TControl* AControl, TRect& ARect) override;
    // Design view: white sheet, grid, centimetre rulers and the page's name.
    void Paint(TPaintCanvas& ACanvas) override;

    // Called with the page before its panels print.
    TPRPrintPageEvent OnPrintPage;

private:
    void SetMargin(int& AMargin, int Value);

    std::unique_ptr<TPdfDoc> FDoc;
    int FMarginTop = 32;
    int FMarginLeft = 32;
    int FMarginRight = 32;
    int FMarginBottom = 32;
};

// Base of the report panels: a container on a page or on another panel whose children print at their
// bounds, moved by the panel's rectangle on the page.
class TPRPanel : public TControl {
    Q_OBJECT

public:
    // Height 100, window colour.
    explicit TPRPanel(QObject* AOwner = nullptr);

    // Prints the children: panels with their rectangles, printable items with theirs. ARect is the
    // panel's rectangle on the page; nothing is clipped to it.
    virtual void Print(TPRCanvas& ACanvas, const TRect& ARect);
    // The page holding the panel, directly or through panels; EPdfInvalidOperation when there is none.
    TPRPage* GetPage() const;
    // The panel's rectangle in page coordinates.
    TRect GetAbsoluteRect() const;
    // Design view: white, the page grid as it falls on the panel, the name and a green dotted frame.
    void Paint(TPaintCanvas& ACanvas) override;

protected:
    // Prints every child at its bounds moved by ARect's top-left corner.
    void PrintChildren(TPRCanvas& ACanvas, const TRect& ARect);
};

// A panel on a page or another panel that prints its children between its BeforePrint and AfterPrint
// events. Dropped on a container that places its children elsewhere (a grid panel), it goes there.
class TPRLayoutPanel : public TPRPanel {
    Q_OBJECT

public:
    using TPRPanel::TPRPanel;

    // Accepts no parent, a report panel or a report page; anything else raises Exception
    // "TPRPage can not set on <class name>" and keeps the old parent.
    void SetParent(TControl* AParent) override;
    void Print(TPRCanvas& ACanvas, const TRect& ARect) override;

    // Called with the panel's rectangle on the page before and after its children print.
    TPRPrintPanelEvent BeforePrint;
    TPRPrintPanelEvent AfterPrint;
};

// Base of every printable item: a leaf on a report panel.
class TPRItem : public TControl {
    Q_OBJECT
    Q_PROPERTY(bool Printable READ GetPrintable WRITE SetPrintable)

public:
    // 100 x 30, printable.
    explicit TPRItem(QObject* AOwner = nullptr);

    // Accepts no parent or a report panel (a container that places children elsewhere redirects it);
    // anything else raises Exception "this component must set on TPRPanel" and keeps the old parent.
    void SetParent(TControl* AParent) override;
    // Prints the item into ARect, its rectangle on the page in page pixels; the base prints nothing.
    virtual void Print(TPRCanvas& ACanvas, const TRect& ARect) {}

    bool GetPrintable() const { return FPrintable; }
    // A plain field: no repaint.
    void SetPrintable(bool Value) { FPrintable = Value; }

    // The page holding the item through its panel; EPdfInvalidOperation when there is none.
    TPRPage* GetPage() const;
    // That page's measuring document.
    TPdfDoc* GetInternalDoc() const;

private:
    bool FPrintable = true;
};

// ---------------------------------------------------------------------------------------------------
// Text items

// Base of the text items: font family, size, bold, italic, colour and spacings, the matching registered
// PDF font, and screen text placed character by character where the PDF places it.
class TPRCustomLabel : public TPRItem {
    Q_OBJECT
    Q_PROPERTY(int FontColor READ GetFontColor WRITE SetFontColor)
    Q_PROPERTY(Report::TPRFontName FontName READ GetFontName WRITE SetFontName)
    Q_PROPERTY(float FontSize READ GetFontSize WRITE SetFontSize)
    Q_PROPERTY(bool FontBold READ GetFontBold WRITE SetFontBold)
    Q_PROPERTY(bool FontItalic READ GetFontItalic WRITE SetFontItalic)
    Q_PROPERTY(float CharSpace READ GetCharSpace WRITE SetCharSpace)
    Q_PROPERTY(float WordSpace READ GetWordSpace WRITE SetWordSpace)

public:
    // Arial 12, black, no spacing; screen font Arial 9.
    explicit TPRCustomLabel(QObject* AOwner = nullptr);

    TGraphicsColor GetFontColor() const { return FFontColor; }
    TPRFontName GetFontName() const { return FFontName; }
    float GetFontSize() const { return FFontSize; }
    bool GetFontBold() const { return FFontBold; }
    bool GetFontItalic() const { return FFontItalic; }
    float GetCharSpace() const { return FCharSpace; }
    float GetWordSpace() const { return FWordSpace; }

    // Setters store a changed value and repaint. A colour above $0FFFFFFF raises EPdfInvalidValue
    // "the color you selected is not allowed."; a size of 0 or less, a negative word spacing and NaN
    // are ignored.
    void SetFontColor(TGraphicsColor Value);
    void SetFontName(TPRFontName Value);
    void SetFontSize(float Value);
    void SetFontBold(bool Value);
    void SetFontItalic(bool Value);
    void SetCharSpace(float Value);
    void SetWordSpace(float Value);

    // The registered PDF font name for the family, bold and italic ("Times-Bold").
    std::string GetFontClassName() const;
    // Draws S on ACanvas with its left edge at X and its top at Y, each character where the PDF canvas
    // APdfCanvas places it; a final CR LF is not drawn. Returns the position after the last character.
    float InternalTextOut(TPaintCanvas& ACanvas, TPdfCanvas& APdfCanvas, const QString& S, int X, int Y);
    // The same for the Windows-1250 bytes of a text.
    float InternalTextOut(TPaintCanvas& ACanvas, TPdfCanvas& APdfCanvas, const std::string& S, int X, int Y);
    // The caption changed: repaint.
    void CMTextChanged() { Invalidate(); }

protected:
    void TextChanged() override { CMTextChanged(); }

private:
    TGraphicsColor FFontColor = clBlack;
    TPRFontName FFontName = fnArial;
    float FFontSize = 12.0f;
    bool FFontBold = false;
    bool FFontItalic = false;
    float FCharSpace = 0;
    float FWordSpace = 0;
};

// The multi-line text item: its lines print in its rectangle through the PDF canvas's multi-line text
// layout, breaking at the line ends and, with WordWrap, between words.
class TPRText : public TPRCustomLabel {
    Q_OBJECT
    Q_PROPERTY(float Leading READ GetLeading WRITE SetLeading)
    Q_PROPERTY(QStringList Lines READ GetLines WRITE SetLines)
    Q_PROPERTY(bool WordWrap READ GetWordWrap WRITE SetWordWrap)

public:
    // Leading 14, no lines, no word wrap.
    explicit TPRText(QObject* AOwner = nullptr);

    float GetLeading() const { return FLeading; }
    // 0 or more; a changed value repaints, others (NaN included) are ignored.
    void SetLeading(float Value);
    bool GetWordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);

    // The owned lines themselves; changing them directly does not repaint.
    QStringList& Lines() { return FLines; }
    const QStringList& Lines() const { return FLines; }
    QStringList GetLines() const { return FLines; }
    // Copies the lines and repaints.
    void SetLines(const QStringList& Value);
    // The lines, each followed by CR LF, with characters of code 32 or below trimmed from both ends.
    QString GetText() const;
    // Replaces the lines by AText split at CR LF, CR or LF (no repaint).
    void SetText(const QString& AText);

    void Print(TPRCanvas& ACanvas, const TRect& ARect) override;
    // Design view: the lines laid out as the PDF lays them out, and a navy dotted frame.
    void Paint(TPaintCanvas& ACanvas) override;

private:
    bool FWordWrap = false;
    float FLeading = 14.0f;
    QStringList FLines;
};

// ---------------------------------------------------------------------------------------------------
// Picture items

// Prints a raster picture as an uncompressed image, stretched to the item or at its natural size and
// clipped to the item. A shared item makes its image once per document, named after the item.
class TPRImage : public TPRItem {
    Q_OBJECT
    Q_PROPERTY(TPicture* Picture READ Picture WRITE SetPicture)
    Q_PROPERTY(bool SharedImage READ GetSharedImage WRITE SetSharedImage)
    Q_PROPERTY(bool Stretch READ GetStretch WRITE SetStretch)

public:
    // An empty picture, shared, stretched.
    explicit TPRImage(QObject* AOwner = nullptr);
    ~TPRImage() override;

    // The owned picture itself; loading into it or clearing it does not go through SetPicture.
    TPicture* Picture() const { return FPicture.get(); }
    // Copies Value's picture (null or empty clears) and repaints; a picture that is not a bitmap raises
    // Exception "only bitmap image is allowed." and keeps the old one.
    virtual void SetPicture(const TPicture* Value);
    bool GetSharedImage() const { return FSharedImage; }
    // A plain field: no repaint.
    void SetSharedImage(bool Value) { FSharedImage = Value; }
    bool GetStretch() const { return FStretch; }
    void SetStretch(bool Value);

    void Print(TPRCanvas& ACanvas, const TRect& ARect) override;
    // Design view: the picture, or the name and a blue dotted outline when there is none.
    void Paint(TPaintCanvas& ACanvas) override;

protected:
    // Makes sure the document of APdfCanvas holds an image under the item's resource name and draws it.
    // ACreatorName names the image creator; AFreshTries picks a new random suffix on every try.
    void PrintGraphic(TPRCanvas& ACanvas, const TRect& ARect, const TGraphic& AGraphic,
                      const char* ACreatorName, bool AFreshTries);

private:
    std::unique_ptr<TPicture> FPicture;
    bool FSharedImage = true;
    bool FStretch = true;
};

// Unit start-up: enters the report component classes in the class table; shutdown takes them out.
void PReportInitialize();
void PReportFinalize();
