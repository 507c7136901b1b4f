// The report page, the panels, the item base and the design grid.
#include <cmath>

#include "report/PReport.h"

namespace {

// Pen of the design grid: solid on whole centimetres, dotted on the halves.
void SetPen(TPaintCanvas& Canvas, bool Flg)
{
    Canvas.Pen().Color = LINE_COLOR;
    Canvas.Pen().Style = Flg ? psSolid : psDot;
}

// Position of grid line ACount on the page: a twentieth of LINE_PITCH per line, truncated.
int GridPos(int ACount)
{
    // Each position is computed from the count in double precision and then truncated, so rounding
    // never accumulates from line to line.
    return static_cast<int>(std::trunc(ACount * static_cast<double>(LINE_PITCH) / 20));
}

// Position of ruler figure ACount: a tenth of LINE_PITCH per figure, truncated.
int RulerPos(int ACount)
{
    return static_cast<int>(std::trunc(ACount * static_cast<double>(LINE_PITCH) / 10));
}

} // namespace

void PaintGrid(TPaintCanvas& Canvas, int AWidth, int AHeight, int OffsetX, int OffsetY)
{
    int Count = 0;
    bool Flag = true;
    // Starting at -OffsetX lays the lines on the page's grid: a panel at absolute left 130 starts
    // at -130 and draws only the lines that fall inside it. Lines at 0 or less are skipped but
    // still counted and toggled, so the solid and dotted alternation stays in step with the page.
    for (int Pos = -OffsetX; Pos < AWidth; Pos = GridPos(Count) - OffsetX) {
        if (Pos > 0) {
            Canvas.MoveTo(Pos, 0);
            SetPen(Canvas, Flag);
            Canvas.LineTo(Pos, AHeight - 1);
        }
        ++Count;
        Flag = !Flag;
    }
    Count = 0;
    Flag = true;
    for (int Pos = -OffsetY; Pos < AHeight; Pos = GridPos(Count) - OffsetY) {
        if (Pos > 0) {
            Canvas.MoveTo(0, Pos);
            SetPen(Canvas, Flag);
            Canvas.LineTo(AWidth - 1, Pos);
        }
        ++Count;
        Flag = !Flag;
    }
}

// The four lines run from 0 to width - 1 and height - 1, so the frame stays inside the control and
// closes at its start point.
void PaintDottedFrame(TPaintCanvas& Canvas, int AWidth, int AHeight, TColor AColor)
{
    Canvas.Pen().Color = AColor;
    Canvas.Pen().Style = psDot;
    Canvas.MoveTo(0, 0);
    Canvas.LineTo(AWidth - 1, 0);
    Canvas.LineTo(AWidth - 1, AHeight - 1);
    Canvas.LineTo(0, AHeight - 1);
    Canvas.LineTo(0, 0);
}

// ---------------------------------------------------------------------------------------------------
// TPRPage

TPRPage::TPRPage(QObject* AOwner) : TControl(AOwner), FDoc(std::make_unique<TPdfDoc>())
{
    // The page's own document supplies the canvas that items measure text with in the design view.
    FDoc->SetVirtualMode();
    // These are the default width and height in page pixels; Print hands them to the PDF canvas as
    // the page size.
    SetBounds(GetLeft(), GetTop(), 596, 842);
}

TPRPage::~TPRPage() = default;

void TPRPage::Print(TPRCanvas& ACanvas)
{
    TPdfCanvas* PC = ACanvas.PdfCanvas();
    if (!PC) throw EPdfInvalidOperation("Print --the PDF canvas is null.");
    // The size is set before OnPrintPage and the panels run, and items flip their Y coordinates
    // with this same page height.
    PC->SetPageHeight(GetHeight());
    PC->SetPageWidth(GetWidth());
    if (OnPrintPage) OnPrintPage(this, ACanvas);
    // Only direct TPRPanel children print, each at its bounds on the page; other controls are
    // skipped.
    for (int I = 0; I < ControlCount(); ++I)
        if (auto* Panel = dynamic_cast<TPRPanel*>(Controls(I))) Panel->Print(ACanvas, Panel->BoundsRect());
}

void TPRPage::SetMargin(int& AMargin, int Value)
{
    // Unchanged values, negative values and values of half the width or more are ignored. With
    // width 596, 298 is refused and 297 accepted; the top and bottom margins share this width
    // limit.
    if (Value == AMargin || Value < 0 || Value >= GetWidth() / 2) return;
    // The client rectangle is read first; AlignControls then shrinks it by all four margins and
    // realigns the panels.
    TRect R = GetClientRect();
    AMargin = Value;
    AlignControls(nullptr, R);
}

void TPRPage::SetMarginTop(int Value)
{
    SetMargin(FMarginTop, Value);
}

void TPRPage::SetMarginLeft(int Value)
{
    SetMargin(FMarginLeft, Value);
}

void TPRPage::SetMarginRight(int Value)
{
    SetMargin(FMarginRight, Value);
}

void TPRPage::SetMarginBottom(int Value)
{
    SetMargin(FMarginBottom, Value);
}

void TPRPage::AlignControls(TControl* AControl, TRect& ARect)
{
    // The margins are removed before the base alignment, so aligned panels fill only the area
    // inside them.
    ARect = Rect(ARect.Left + FMarginLeft, ARect.Top + FMarginTop, ARect.Right - FMarginRight,
                 ARect.Bottom - FMarginBottom);
    TControl::AlignControls(AControl, ARect);
}

void TPRPage::Paint(TPaintCanvas& ACanvas)
{
    const int W = GetWidth();
    const int H = GetHeight();
    ACanvas.Brush().Color = clWhite;
    ACanvas.Brush().Style = bsSolid;
    ACanvas.FillRect(GetClientRect());
    // W - 1 and H - 1 keep the last grid line inside the client area.
    PaintGrid(ACanvas, W - 1, H - 1, 0, 0);

    ACanvas.Font().Size = 8;
    ACanvas.Font().Color = LINE_COLOR;
    for (int I = 0, X = 0; X < W; X = RulerPos(++I))
        ACanvas.TextOut(X + 1, 1, QString::number(I));
    for (int I = 0, Y = 0; Y < H; Y = RulerPos(++I))
        ACanvas.TextOut(1, Y + 1, QString::number(I));

    // The canvas font was changed for the ruler, so the control's font is restored before the name
    // is drawn.
    ACanvas.Font() = Font();
    ACanvas.TextOut(4, 4, GetName());
}

// ---------------------------------------------------------------------------------------------------
// TPRPanel

TPRPanel::TPRPanel(QObject* AOwner) : TControl(AOwner)
{
    SetHeight(100);
    SetColor(clWindow);
}

void TPRPanel::Print(TPRCanvas& ACanvas, const TRect& ARect)
{
    PrintChildren(ACanvas, ARect);
}

void TPRPanel::PrintChildren(TPRCanvas& ACanvas, const TRect& ARect)
{
    for (int I = 0; I < ControlCount(); ++I) {
        TControl* Child = Controls(I);
        // The child's bounds are offset by ARect's top-left corner, so nested panels add up: a
        // child at (10,20) in a panel printed at (30,40) prints at (40,60).
        const TRect R = Bounds(Child->GetLeft() + ARect.Left, Child->GetTop() + ARect.Top, Child->GetWidth(),
                               Child->GetHeight());
        if (auto* Panel = dynamic_cast<TPRPanel*>(Child))
            Panel->Print(ACanvas, R);
        else if (auto* Item = dynamic_cast<TPRItem*>(Child); Item && Item->GetPrintable())
            Item->Print(ACanvas, R);
    }
}

TPRPage* TPRPanel::GetPage() const
{
    TControl* P = Parent();
    if (auto* Page = dynamic_cast<TPRPage*>(P)) return Page;
    if (auto* Panel = dynamic_cast<TPRPanel*>(P)) return Panel->GetPage();
    // Nested panels are walked up to the page; a chain that ends anywhere else raises.
    throw EPdfInvalidOperation("GetPage --the panel is not on a report page.");
}

TRect TPRPanel::GetAbsoluteRect() const
{
    // The offsets of every enclosing panel are summed; an outermost panel's bounds are already
    // relative to the page.
    if (auto* Panel = dynamic_cast<TPRPanel*>(Parent())) {
        const TRect A = Panel->GetAbsoluteRect();
        return Bounds(A.Left + GetLeft(), A.Top + GetTop(), GetWidth(), GetHeight());
    }
    return BoundsRect();
}

void TPRPanel::Paint(TPaintCanvas& ACanvas)
{
    const int W = GetWidth();
    const int H = GetHeight();
    ACanvas.Brush().Color = clWhite;
    ACanvas.Brush().Style = bsSolid;
    ACanvas.FillRect(Rect(0, 0, W, H));
    const TRect A = GetAbsoluteRect();
    // The absolute position is passed as the offset so the panel's grid lines coincide with the
    // page's.
    PaintGrid(ACanvas, W - 1, H - 1, A.Left, A.Top);
    ACanvas.TextOut(2, 2, GetName());
    PaintDottedFrame(ACanvas, W, H, clGreen);
}

// ---------------------------------------------------------------------------------------------------
// TPRLayoutPanel

void TPRLayoutPanel::SetParent(TControl* AParent)
{
    // Only a panel, the page, or null to detach is accepted.
    if (AParent && !dynamic_cast<TPRPanel*>(AParent) && !dynamic_cast<TPRPage*>(AParent))
        throw Exception("TPRPage can not set on " + AParent->ClassName().toStdString());
    // A panel that places its children elsewhere (a grid panel) names the place.
    if (auto* Panel = dynamic_cast<TPRPanel*>(AParent)) AParent = Panel->GetChildParent();
    TPRPanel::SetParent(AParent);
}

void TPRLayoutPanel::Print(TPRCanvas& ACanvas, const TRect& ARect)
{
    // Both hooks, when set, receive the same rectangle the children print in.
    if (BeforePrint) BeforePrint(this, ACanvas, ARect);
    PrintChildren(ACanvas, ARect);
    if (AfterPrint) AfterPrint(this, ACanvas, ARect);
}

// ---------------------------------------------------------------------------------------------------
// TPRItem

TPRItem::TPRItem(QObject* AOwner) : TControl(AOwner)
{
    SetBounds(GetLeft(), GetTop(), 100, 30);
}

void TPRItem::SetParent(TControl* AParent)
{
    if (AParent && !dynamic_cast<TPRPanel*>(AParent)) throw Exception("this component must set on TPRPanel");
    // GetChildParent may name a control other than the panel itself, and the item is placed there.
    if (AParent) AParent = AParent->GetChildParent();
    TControl::SetParent(AParent);
}

TPRPage* TPRItem::GetPage() const
{
    auto* Panel = dynamic_cast<TPRPanel*>(Parent());
    // An item with no panel parent, a detached one for instance, raises here.
    if (!Panel) throw EPdfInvalidOperation("GetPage --the item is not on a report panel.");
    return Panel->GetPage();
}

TPdfDoc* TPRItem::GetInternalDoc() const
{
    return GetPage()->GetInternalDoc();
}
