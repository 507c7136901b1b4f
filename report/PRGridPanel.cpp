// The grid panel and its template panel.
#include "report/PRGridPanel.h"

#include <cmath>

#include "report/PRLabel.h"
#include "report/PRShape.h"

namespace {

// The offset of line or cell AIndex of ACount over AExtent pixels, in floating point, truncated.
int32_t CellOffset(int32_t AExtent, int32_t AIndex, int32_t ACount)
{
    // Multiplying before dividing keeps offsets from drifting. For extent 100 and 3 cells, indexes
    // 0 to 3 give 0, 33, 66 and 100, so the last offset always equals the full extent.
    return static_cast<int32_t>(std::trunc(static_cast<double>(AExtent) * AIndex / ACount));
}

} // namespace

TPRGridPanel::TPRGridPanel(QObject* AOwner) : TPRPanel(AOwner), FChildPanel(new TPRChildPanel(this))
{
    FChildPanel->SetAlign(alClient);
    FChildPanel->SetParent(this);
}

TPRGridPanel::~TPRGridPanel()
{
    delete FChildPanel;
}

void TPRGridPanel::SetCount(int32_t& ACount, int32_t Value, int32_t AExtent, const char* AMessage)
{
    if (Value == ACount) return;
    // Value < 1 is tested first, so the division never sees zero. For example, with width 95, a
    // count of 10 is refused (95 / 10 = 9), while 9 is accepted (95 / 9 = 10).
    if (Value < 1 || AExtent / Value < 10) throw Exception(AMessage);
    ACount = Value;
    TRect R = GetClientRect();
    // Aligning from the full client rectangle lets AlignControls shrink it to the new first cell.
    // The alClient template panel is then resized at once.
    AlignControls(nullptr, R);
    Invalidate();
}

void TPRGridPanel::SetColCount(int32_t Value)
{
    SetCount(FColCount, Value, GetWidth(), "invalid colcount");
}

void TPRGridPanel::SetRowCount(int32_t Value)
{
    SetCount(FRowCount, Value, GetHeight(), "invalid rowcount");
}

TControl* TPRGridPanel::GetChildParent()
{
    return FChildPanel;
}

std::vector<TComponent*> TPRGridPanel::GetChildren()
{
    return FChildPanel->GetChildren();
}

void TPRGridPanel::SetParent(TControl* AParent)
{
    // A null parent passes, so the panel can still be detached.
    if (AParent && !dynamic_cast<TPRPanel*>(AParent) && !dynamic_cast<TPRPage*>(AParent))
        throw Exception("TPRPage can not set on " + AParent->ClassName().toStdString());
    TPRPanel::SetParent(AParent);
}

void TPRGridPanel::AlignControls(TControl* AControl, TRect& ARect)
{
    // Integer division gives the same first-cell edge as CellOffset(W, 1, Count) for non-negative
    // sizes. For example, width 300 with 3 columns gives Right = Left + 100.
    if (FColCount > 1) ARect.Right = ARect.Left + (ARect.Right - ARect.Left) / FColCount;
    if (FRowCount > 1) ARect.Bottom = ARect.Top + (ARect.Bottom - ARect.Top) / FRowCount;
    TPRPanel::AlignControls(AControl, ARect);
}

void TPRGridPanel::Paint(TPaintCanvas& ACanvas)
{
    const int32_t W = GetWidth();
    const int32_t H = GetHeight();
    ACanvas.Brush().Style = bsSolid;
    if (FColCount > 1 || FRowCount > 1) {
        ACanvas.Brush().Color = PROTECT_AREA_COLOR;
        // The whole client area turns grey only when there is more than one cell. The first cell
        // is then painted white over it.
        ACanvas.FillRect(GetClientRect());
    }
    ACanvas.Brush().Color = clWhite;
    ACanvas.FillRect(Rect(0, 0, CellOffset(W, 1, FColCount), CellOffset(H, 1, FRowCount)));
    const TRect A = GetAbsoluteRect();
    PaintGrid(ACanvas, W, H, A.Left, A.Top);

    ACanvas.Pen().Color = clBlue;
    ACanvas.Pen().Style = psDot;
    // The loop runs Count + 1 times, so both outer edges are drawn along with the inner lines.
    for (int32_t I = 0; I <= FRowCount; ++I) {
        int32_t Y = CellOffset(H, I, FRowCount);
        // The last offset equals H, one pixel past the panel's last row (H - 1). It is pulled back
        // one pixel so the edge stays visible.
        if (Y == H) --Y;
        ACanvas.MoveTo(0, Y);
        ACanvas.LineTo(W, Y);
    }
    for (int32_t I = 0; I <= FColCount; ++I) {
        int32_t X = CellOffset(W, I, FColCount);
        // Same pull-back for the right edge at X == W.
        if (X == W) --X;
        ACanvas.MoveTo(X, 0);
        ACanvas.LineTo(X, H);
    }
}

void TPRGridPanel::PrintSubPanel(TPRCanvas& ACanvas, const TRect& ARect, int32_t ACol, int32_t ARow)
{
    // The offset comes from the grid's size, but the rectangle's size comes from the template
    // panel. For example, width 300 with 3 columns puts column 2 at DX 200.
    const int32_t DX = CellOffset(GetWidth(), ACol, FColCount);
    const int32_t DY = CellOffset(GetHeight(), ARow, FRowCount);
    const TRect R =
        Bounds(ARect.Left + DX, ARect.Top + DY, FChildPanel->GetWidth(), FChildPanel->GetHeight());
    if (BeforePrintChild) BeforePrintChild(this, ACanvas, ACol, ARow, R);
    FChildPanel->Print(ACanvas, R);
    if (AfterPrintChild) AfterPrintChild(this, ACanvas, ACol, ARow, R);
}

void TPRGridPanel::Print(TPRCanvas& ACanvas, const TRect& ARect)
{
    if (BeforePrint) BeforePrint(this, ACanvas, ARect);
    // With 2 x 2 cells, listed as (col, row), pdHorz prints (0,0), (1,0), (0,1), (1,1). Any other
    // direction prints (0,0), (0,1), (1,0), (1,1).
    if (FPrintDirection == pdHorz) {
        for (int32_t Row = 0; Row < FRowCount; ++Row)
            for (int32_t Col = 0; Col < FColCount; ++Col)
                PrintSubPanel(ACanvas, ARect, Col, Row);
    } else {
        for (int32_t Col = 0; Col < FColCount; ++Col)
            for (int32_t Row = 0; Row < FRowCount; ++Row)
                PrintSubPanel(ACanvas, ARect, Col, Row);
    }
    if (AfterPrint) AfterPrint(this, ACanvas, ARect);
}

// ---------------------------------------------------------------------------------------------------
// Unit start-up

void PRPeripheryInitialize()
{
    RegisterClass(ClassOf<TPRLabel>("TPRLabel"));
    RegisterClass(ClassOf<TPRRect>("TPRRect"));
    RegisterClass(ClassOf<TPREllipse>("TPREllipse"));
    RegisterClass(ClassOf<TPRGridPanel>("TPRGridPanel"));
}

void PRPeripheryFinalize()
{
    // Classes are taken out in the reverse of their registration order.
    UnRegisterClass(ClassOf<TPRGridPanel>("TPRGridPanel"));
    UnRegisterClass(ClassOf<TPREllipse>("TPREllipse"));
    UnRegisterClass(ClassOf<TPRRect>("TPRRect"));
    UnRegisterClass(ClassOf<TPRLabel>("TPRLabel"));
}
