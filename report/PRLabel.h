// The single-line label item.
#pragma once

#include "report/PReport.h"

// Prints its caption as one line in its rectangle: left, right or centre aligned, optionally clipped,
// or justified so that the characters spread over the item's whole width.
class TPRLabel : public TPRCustomLabel {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ GetCaption WRITE SetCaption)
    Q_PROPERTY(bool Clipping READ GetClipping WRITE SetClipping)
    Q_PROPERTY(Controls::TAlignment Alignment READ GetAlignment WRITE SetAlignment)
    Q_PROPERTY(bool AlignJustified READ GetAlignJustified WRITE SetAlignJustified)

public:
    // Left aligned, not clipped, not justified; the text item defaults otherwise.
    using TPRCustomLabel::TPRCustomLabel;

    bool GetClipping() const { return FClipping; }
    // A plain field: no repaint.
    void SetClipping(bool Value) { FClipping = Value; }
    TAlignment GetAlignment() const { return FAlignment; }
    // Stores a changed value and repaints.
    void SetAlignment(TAlignment Value);
    bool GetAlignJustified() const { return FAlignJustified; }
    // Stores a changed value and repaints.
    void SetAlignJustified(bool Value);

    // Selects the label's font, colour and spacings on ACanvas; justified, the character spacing is the
    // one that makes the caption exactly Width wide (0 when it would not be positive).
    void SetCanvasProperties(TPdfCanvas& ACanvas);
    // The caption's width as the page's measuring canvas gives it with the label's settings.
    float GetTextWidth();

    // Prints the caption in ARect; an empty caption prints nothing.
    void Print(TPRCanvas& ACanvas, const TRect& ARect) override;
    // Design view: the caption placed character by character as the PDF places it; no frame.
    void Paint(TPaintCanvas& ACanvas) override;

private:
    TAlignment FAlignment = taLeftJustify;
    bool FClipping = false;
    bool FAlignJustified = false;
};
