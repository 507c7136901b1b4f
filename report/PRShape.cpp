// The shape items.
#include "report/PRShape.h"

#include <algorithm>
#include <cmath>

TPRShape::TPRShape(QObject* AOwner) : TPRItem(AOwner) {}

// !(Value >= 0) refuses negatives and NaN alike, since every comparison with NaN is false; with
// the isinf test, only finite widths of 0 or more are stored.
void TPRShape::SetLineWidth(float Value)
{
    // A non-finite width would only fail half-way through a path when printing.
    if (Value == FLineWidth || !(Value >= 0) || std::isinf(Value)) return;
    FLineWidth = Value;
    Invalidate();
}

void TPRShape::SetLineColor(TGraphicsColor Value)
{
    if (Value == FLineColor) return;
    FLineColor = Value;
    Invalidate();
}

void TPRShape::SetLineStyle(TFPPenStyle Value)
{
    if (Value == FLineStyle) return;
    FLineStyle = Value;
    Invalidate();
}

void TPRShape::SetFillColor(TGraphicsColor Value)
{
    if (Value == FFillColor) return;
    FFillColor = Value;
    Invalidate();
}

void TPRShape::SetDash(TPdfCanvas& ACanvas, TFPPenStyle APattern)
{
    // psSolid and psinsideFrame share one pattern.
    switch (APattern) {
    case psSolid:
    case psinsideFrame:
        ACanvas.SetDash({0}, 0);
        break;
    case psDash:
        ACanvas.SetDash({16, 8}, 0);
        break;
    case psDot:
        ACanvas.SetDash({3}, 0);
        break;
    case psDashDot:
        ACanvas.SetDash({8, 7, 2, 7}, 0);
        break;
    case psDashDotDot:
        ACanvas.SetDash({8, 4, 2, 4, 2, 4}, 0);
        break;
    case psPattern:
    case psClear:
        break;
    }
}

void TPRShape::PrintPath(TPRCanvas& ACanvas, const TRect& ARect, TPathKind AKind)
{
    TPdfCanvas* PC = ACanvas.PdfCanvas();
    if (!PC) throw EPdfInvalidOperation("Print --the PDF canvas is null.");
    const int32_t W = GetWidth();
    const int32_t H = GetHeight();
    // Area means both sides exceed one pixel; otherwise the shape is a line.
    const bool Area = W > 1 && H > 1;
    const bool Line = HasVisibleLine();
    // Returns for a point (both sides 1 or less), and when nothing would show: no visible line and
    // either no area or no fill.
    if ((W <= 1 && H <= 1) || (!Line && (!Area || FFillColor == clNone))) return;

    // PDF coordinates: T above B; a full-size shape spans Width - 1 by Height - 1, like its outline.
    const int32_t PH = GetPage()->GetHeight();
    const float T = static_cast<float>(PH - ARect.Top);
    // With page height 842, top 100 and bottom 150: T = 742 and B = 693, a span of 49, that is
    // Height - 1.
    const float B = static_cast<float>(H > 1 ? PH - ARect.Bottom + 1 : PH - ARect.Bottom);
    // Left 10 and width 100 give R = 109 when the width exceeds 1.
    const float R = static_cast<float>(W > 1 ? ARect.Right - 1 : ARect.Right);
    const float L = static_cast<float>(ARect.Left);

    SetDash(*PC, FLineStyle);
    if (AKind == TPathKind::Rectangle) {
        PC->MoveTo(L, T);
        // Only the sides longer than one pixel are drawn: a vertical line (W <= 1) gets
        // MoveTo(L,T) and then LineTo(L,B).
        if (W > 1) {
            PC->LineTo(R, T);
            if (H > 1) PC->LineTo(R, B);
        }
        if (H > 1) PC->LineTo(L, B);
    } else {
        PC->Ellipse(L, T, R - L, B - T);
    }
    // The fill colour is set only when a fill is painted.
    if (FFillColor != clNone && Area) PC->SetRGBFillColor(FFillColor);
    if (FLineColor != clNone) {
        PC->SetRGBStrokeColor(FLineColor);
        PC->SetLineWidth(FLineWidth);
    }

    // A filled area is closed and filled, and also stroked when the line shows. An unfilled area
    // is closed and stroked. A line is stroked open, and NewPath ends its path; the earlier return
    // means this branch is reached only with a visible line.
    if (FFillColor != clNone && Area) {
        if (Line) {
            PC->ClosePathFillStroke();
        } else {
            PC->ClosePath();
            PC->Fill();
        }
    } else if (Area) {
        PC->ClosePathStroke();
    } else {
        PC->Stroke();
        PC->NewPath();
    }
}

TRect TPRShape::DesignRect() const
{
    TRect R = Rect(0, 0, GetWidth(), GetHeight());
    // A 100 by 30 item gives (0,0,99,29); a 1 by 30 item gives (0,0,1,29).
    if (GetHeight() > 1) R.Bottom = GetHeight() - 1;
    if (GetWidth() > 1) R.Right = GetWidth() - 1;
    return R;
}

void TPRShape::SelectBrush(TPaintCanvas& ACanvas) const
{
    if (FFillColor != clNone) {
        ACanvas.Brush().Color = FFillColor;
        ACanvas.Brush().Style = bsSolid;
    } else {
        ACanvas.Brush().Style = bsClear;
    }
}

void TPRShape::SelectPen(TPaintCanvas& ACanvas) const
{
    ACanvas.Pen().Style = FLineStyle;
    // Whole pixels, halves to the even neighbour; kept within what a pen can take.
    ACanvas.Pen().Width = static_cast<int>(std::nearbyint(std::min(FLineWidth, 1.0e6f)));
    ACanvas.Pen().Color = FLineColor;
}

// ---------------------------------------------------------------------------------------------------
// TPRRect

void TPRRect::Paint(TPaintCanvas& ACanvas)
{
    const TRect R = DesignRect();
    SelectBrush(ACanvas);
    if (GetFillColor() != clNone) ACanvas.FillRect(R);
    // With no line colour, only the fill is painted.
    if (GetLineColor() == clNone) return;
    SelectPen(ACanvas);
    ACanvas.Polygon(
        {Point(R.Left, R.Top), Point(R.Right, R.Top), Point(R.Right, R.Bottom), Point(R.Left, R.Bottom)});
}

void TPRRect::Print(TPRCanvas& ACanvas, const TRect& ARect)
{
    PrintPath(ACanvas, ARect, TPathKind::Rectangle);
}

// ---------------------------------------------------------------------------------------------------
// TPREllipse

void TPREllipse::Paint(TPaintCanvas& ACanvas)
{
    SelectBrush(ACanvas);
    // A hidden line clears the pen, so Ellipse paints the fill alone.
    if (HasVisibleLine())
        SelectPen(ACanvas);
    else
        ACanvas.Pen().Style = psClear;
    ACanvas.Ellipse(DesignRect());
}

void TPREllipse::Print(TPRCanvas& ACanvas, const TRect& ARect)
{
    PrintPath(ACanvas, ARect, TPathKind::Ellipse);
}
