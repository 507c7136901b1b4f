// The single-line label item.
#include "report/PRLabel.h"

#include <cmath>

void TPRLabel::SetAlignment(TAlignment Value)
{
    if (Value == FAlignment) return;
    FAlignment = Value;
    Invalidate();
}

void TPRLabel::SetAlignJustified(bool Value)
{
    if (Value == FAlignJustified) return;
    FAlignJustified = Value;
    Invalidate();
}

void TPRLabel::SetCanvasProperties(TPdfCanvas& ACanvas)
{
    ACanvas.SetFont(GetFontClassName(), GetFontSize());
    ACanvas.SetRGBFillColor(GetFontColor());
    ACanvas.SetWordSpace(GetWordSpace());
    // Without justification, the item's own character spacing applies.
    if (!FAlignJustified) {
        ACanvas.SetCharSpace(GetCharSpace());
        return;
    }
    // Measured without character spacing; the remaining width is shared by the gaps between characters.
    ACanvas.SetCharSpace(0);
    const std::string Text = ToPdfText(GetCaption());
    const double W = ACanvas.TextWidth(Text);
    const size_t N = Text.size();
    // N counts the bytes of the PDF text. For example, item width 100, text width 70 and 4
    // characters give 3 gaps of 10. With fewer than 2 characters, or text at least as wide as the
    // item, spacing stays 0.
    const double S = N >= 2 ? (GetWidth() - W) / static_cast<double>(N - 1) : 0;
    if (S > 0) ACanvas.SetCharSpace(static_cast<float>(S));
}

float TPRLabel::GetTextWidth()
{
    // Measures on the internal document's canvas, so that canvas keeps the label's font and
    // spacing afterwards.
    TPdfCanvas& MC = *GetInternalDoc()->GetCanvas();
    SetCanvasProperties(MC);
    return MC.TextWidth(ToPdfText(GetCaption()));
}

void TPRLabel::Print(TPRCanvas& ACanvas, const TRect& ARect)
{
    // An empty caption returns before the canvas check, so it never throws.
    if (GetCaption().isEmpty()) return;
    TPdfCanvas* PC = ACanvas.PdfCanvas();
    if (!PC) throw EPdfInvalidOperation("Print --the PDF canvas is null.");
    SetCanvasProperties(*PC);
    ACanvas.TextRect(ARect, GetCaption(), FAlignment, FClipping);
}

void TPRLabel::Paint(TPaintCanvas& ACanvas)
{
    if (GetCaption().isEmpty()) return;
    TPdfCanvas& MC = *GetInternalDoc()->GetCanvas();
    SetCanvasProperties(MC);
    ACanvas.Font() = Font();
    ACanvas.Brush().Style = bsClear;

    // The width comes from the PDF metrics, so the design view places text as it will print. For
    // example, width 100 and text width 41 give x 59 when right-aligned, and 29.5 rounds to 30
    // when centred.
    const double W = MC.TextWidth(ToPdfText(GetCaption()));
    const int CW = GetWidth();
    int X = 0;
    // Whole pixels, halves to the even neighbour.
    if (FAlignment == taRightJustify)
        X = static_cast<int>(std::nearbyint(CW - W));
    else if (FAlignment == taCenter)
        X = static_cast<int>(std::nearbyint((CW - W) / 2));
    InternalTextOut(ACanvas, MC, GetCaption(), X, 0);
}
