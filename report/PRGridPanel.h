// The grid panel: one template panel printed once in every cell of a grid.
#pragma once

#include <cstdint>
#include <functional>

#include "report/PReport.h"

// Enumerations that stored layouts name by key ("pdVert").
namespace GridPanel {
Q_NAMESPACE
// Order in which the cells print: row by row, or column by column.
enum TPrintDirection : uint8_t { pdHorz, pdVert };
Q_ENUM_NS(TPrintDirection)
} // namespace GridPanel
using GridPanel::TPrintDirection;
using enum GridPanel::TPrintDirection;

// Design-view colour of the cells beyond the first (light grey).
constexpr TColor PROTECT_AREA_COLOR = 0xEFEFEF;

// Print event of one cell: ACol and ARow count from 0, Rect is the cell's rectangle on the page.
using TPRPrintChildPanelEvent =
    std::function<void(TObject* Sender, TPRCanvas& ACanvas, int32_t ACol, int32_t ARow, const TRect& Rect)>;

// The grid panel's template panel: an ordinary report panel that fills the grid's first cell.
class TPRChildPanel : public TPRPanel {
    Q_OBJECT

public:
    using TPRPanel::TPRPanel;
};

// Repeats its template panel in each of ColCount x RowCount cells. Panels and items dropped on it go
// onto the template panel; stored layouts list them under the grid panel and never store the template.
class TPRGridPanel : public TPRPanel {
    Q_OBJECT
    Q_PROPERTY(int ColCount READ GetColCount WRITE SetColCount)
    Q_PROPERTY(int RowCount READ GetRowCount WRITE SetRowCount)
    Q_PROPERTY(GridPanel::TPrintDirection PrintDirection READ GetPrintDirection WRITE SetPrintDirection)

public:
    // One cell, row by row, no handlers; makes the client-aligned template panel.
    explicit TPRGridPanel(QObject* AOwner = nullptr);
    ~TPRGridPanel() override;

    int32_t GetColCount() const { return FColCount; }
    int32_t GetRowCount() const { return FRowCount; }
    // A changed count must be at least 1 and leave cells of 10 pixels or more at the present size, else
    // Exception "invalid colcount" / "invalid rowcount" and nothing changes; the template panel is
    // re-sized to the new first cell at once.
    void SetColCount(int32_t Value);
    void SetRowCount(int32_t Value);
    TPrintDirection GetPrintDirection() const { return FPrintDirection; }
    void SetPrintDirection(TPrintDirection Value) { FPrintDirection = Value; }
    // The template panel, owned by the grid panel.
    TPRChildPanel* ChildPanel() const { return FChildPanel; }

    // Stored layouts put the children listed under the grid panel on the template panel.
    TControl* GetChildParent() override;
    // What a stored layout lists under the grid panel: the template panel's children.
    std::vector<TComponent*> GetChildren() override;
    // Accepts no parent, a report panel or a report page, else raises Exception
    // "TPRPage can not set on <class name>" and keeps the old parent. Never redirected to a template.
    void SetParent(TControl* AParent) override;
    // Aligns the children within the first cell of ARect.
    void AlignControls(TControl* AControl, TRect& ARect) override;
    // Design view: grey beyond the first cell, the page grid and blue dotted cell lines; the template
    // panel paints itself over the first cell afterwards.
    void Paint(TPaintCanvas& ACanvas) override;
    // Prints the template panel once per cell, between BeforePrint and AfterPrint; nothing else.
    void Print(TPRCanvas& ACanvas, const TRect& ARect) override;

    // Called with the grid panel's rectangle on the page before the first and after the last cell.
    TPRPrintPanelEvent BeforePrint;
    TPRPrintPanelEvent AfterPrint;
    // Called with the cell's column, row and rectangle before and after each cell.
    TPRPrintChildPanelEvent BeforePrintChild;
    TPRPrintChildPanelEvent AfterPrintChild;

private:
    // Stores a changed count after checking it against the size AExtent, then re-aligns.
    void SetCount(int32_t& ACount, int32_t Value, int32_t AExtent, const char* AMessage);
    // Prints the template panel at cell (ACol, ARow) of the grid at ARect.
    void PrintSubPanel(TPRCanvas& ACanvas, const TRect& ARect, int32_t ACol, int32_t ARow);

    int32_t FColCount = 1;
    int32_t FRowCount = 1;
    TPRChildPanel* FChildPanel = nullptr; // owned through the object tree (the grid panel is its owner)
    TPrintDirection FPrintDirection = pdHorz;
};

// Unit start-up: enters the label, shape and grid panel classes in the class table; shutdown takes
// them out.
void PRPeripheryInitialize();
void PRPeripheryFinalize();
