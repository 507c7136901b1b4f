// The shape items: rectangles (and lines) and ellipses.
#pragma once

#include "report/PReport.h"

// The line and fill settings shared by the shapes. Line styles are the platform's eight-value
// TFPPenStyle; a bare shape prints and paints nothing.
class TPRShape : public TPRItem {
    Q_OBJECT
    Q_PROPERTY(float LineWidth READ GetLineWidth WRITE SetLineWidth)
    Q_PROPERTY(int LineColor READ GetLineColor WRITE SetLineColor)
    Q_PROPERTY(Graphics::TFPPenStyle LineStyle READ GetLineStyle WRITE SetLineStyle)
    Q_PROPERTY(int FillColor READ GetFillColor WRITE SetFillColor)

public:
    // Line width 0, black solid line, no fill.
    explicit TPRShape(QObject* AOwner = nullptr);

    float GetLineWidth() const { return FLineWidth; }
    TGraphicsColor GetLineColor() const { return FLineColor; }
    TFPPenStyle GetLineStyle() const { return FLineStyle; }
    TGraphicsColor GetFillColor() const { return FFillColor; }
    // Stores a changed width of 0 or more and repaints; negative and non-finite widths are ignored.
    void SetLineWidth(float Value);
    // Setters store a changed value and repaint; clNone means no line or no fill.
    void SetLineColor(TGraphicsColor Value);
    void SetLineStyle(TFPPenStyle Value);
    void SetFillColor(TGraphicsColor Value);

    // Writes the dash operator of APattern into ACanvas; psPattern and psClear write nothing, so the
    // pattern in force stays.
    static void SetDash(TPdfCanvas& ACanvas, TFPPenStyle APattern);

protected:
    enum class TPathKind { Rectangle, Ellipse };

    // The line shows: a colour and a style other than psClear.
    bool HasVisibleLine() const { return FLineColor != clNone && FLineStyle != psClear; }
    // Prints the shape's path of AKind into ARect (its rectangle on the page) with its colours, dash and
    // width, and paints it. Nothing is saved or restored: the settings stay in force on the page.
    void PrintPath(TPRCanvas& ACanvas, const TRect& ARect, TPathKind AKind);
    // The design-view rectangle: right and bottom pulled in by one where the side is longer than 1.
    TRect DesignRect() const;
    // The design-view brush (solid in the fill colour, else clear) and pen (style, whole width, colour).
    void SelectBrush(TPaintCanvas& ACanvas) const;
    void SelectPen(TPaintCanvas& ACanvas) const;

private:
    float FLineWidth = 0;
    TGraphicsColor FLineColor = clBlack;
    TFPPenStyle FLineStyle = psSolid;
    TGraphicsColor FFillColor = clNone;
};

// A rectangle; with a side of one pixel or less it is a horizontal or vertical line.
class TPRRect : public TPRShape {
    Q_OBJECT

public:
    using TPRShape::TPRShape;

    // Design view: the fill and the outline polygon.
    void Paint(TPaintCanvas& ACanvas) override;
    void Print(TPRCanvas& ACanvas, const TRect& ARect) override;
};

// The ellipse inscribed in the item's bounds.
class TPREllipse : public TPRShape {
    Q_OBJECT

public:
    using TPRShape::TPRShape;

    // Design view: the ellipse with the shape's pen and brush.
    void Paint(TPaintCanvas& ACanvas) override;
    void Print(TPRCanvas& ACanvas, const TRect& ARect) override;
};
