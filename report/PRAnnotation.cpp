// The text-note item.
#include "report/PRAnnotation.h"

#include "report/PRTextLines.h"

TPRAnnotation::TPRAnnotation(QObject* AOwner) : TPRItem(AOwner) {}

// Stores the lines and invalidates so the design view repaints. SetText, by contrast, replaces
// FLines without calling Invalidate.
void TPRAnnotation::SetLines(const QStringList& Value)
{
    FLines = Value;
    Invalidate();
}

QString TPRAnnotation::GetText() const
{
    return LinesText(FLines);
}

void TPRAnnotation::SetText(const QString& AText)
{
    FLines = SplitLines(AText);
}

void TPRAnnotation::Print(TPRCanvas& ACanvas, const TRect& ARect)
{
    TPdfCanvas* PC = ACanvas.PdfCanvas();
    if (!PC) throw EPdfInvalidOperation("Print --the PDF canvas is null.");
    QString S = GetText();
    // Every CR LF pair becomes a single CR, so each line break in the note's Contents is one
    // character.
    S.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));

    // Flipped with the page's height in 64 bits: far-off bounds must not overflow.
    const int64_t CH = GetPage()->GetClientRect().Height();
    // PDF y grows upward from the page bottom, so the item's bottom edge becomes the lower y and
    // its top edge the upper y. For example, with client height 800, Top 100 and Bottom 150, the
    // note spans y 650 to 700.
    const TPdfRect Rect = PdfRect(static_cast<float>(ARect.Left), static_cast<float>(CH - ARect.Bottom),
                                  static_cast<float>(ARect.Right), static_cast<float>(CH - ARect.Top));
    // Nothing is drawn through PC. The note exists only as this annotation dictionary with the
    // flipped rectangle.
    TPdfDictionary* Annot = PC->GetDoc()->CreateAnnotation(asTextNotes, Rect);
    Annot->AddItem("Contents", std::make_unique<TPdfText>(ToPdfText(S)));
    Annot->AddItem("S", std::make_unique<TPdfText>(ToPdfText(GetCaption())));
    // Open is written only when true. Without it, a PDF viewer shows the note closed by default.
    if (FOpened) Annot->AddItem("Open", std::make_unique<TPdfBoolean>(true));
}

void TPRAnnotation::Paint(TPaintCanvas& ACanvas)
{
    const int W = GetWidth();
    const int H = GetHeight();
    const TRect T = Rect(5, 16, W - 29, H - 1);

    ACanvas.Brush().Color = clWindow;
    ACanvas.Brush().Style = bsSolid;
    TFont& F = ACanvas.Font();
    F.Size = 10;
    F.Bold = F.Italic = F.Underline = F.StrikeOut = false;
    // The body starts at y 15 and the title bar spans 0 to 16. The bar is painted afterwards, so
    // it covers the body's top border.
    ACanvas.Rectangle(0, 15, W - 1, H - 1);
    ACanvas.DrawText(GetText(), T, DT_WORDBREAK);

    ACanvas.Brush().Color = clYellow;
    ACanvas.Rectangle(0, 0, W - 1, 16);
    F.Size = 8;
    F.Bold = true;
    // The caption width is measured after the 8-pt bold font is set, so centring uses that font.
    // For example, width 100 and caption width 40 give x 30.
    ACanvas.TextOut((W - ACanvas.TextWidth(GetCaption())) / 2, 4, GetCaption());
}

void PRAnnotationInitialize()
{
    RegisterClass(ClassOf<TPRAnnotation>("TPRAnnotation"));
}

void PRAnnotationFinalize()
{
    UnRegisterClass(ClassOf<TPRAnnotation>("TPRAnnotation"));
}
