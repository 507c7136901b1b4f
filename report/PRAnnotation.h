// The text-note item: a PDF text annotation on the page instead of drawn content.
#pragma once

#include <QString>
#include <QStringList>

#include "report/PReport.h"

// Its rectangle becomes the note's rectangle, its lines the note's contents and its caption the
// note's title; Opened makes a viewer show the note open. Design view: a small note window.
class TPRAnnotation : public TPRItem {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ GetCaption WRITE SetCaption)
    Q_PROPERTY(QStringList Lines READ GetLines WRITE SetLines)
    Q_PROPERTY(bool Opened READ GetOpened WRITE SetOpened)

public:
    // 100 x 30, printable, no lines, closed, empty caption.
    explicit TPRAnnotation(QObject* AOwner = nullptr);

    // The owned lines themselves; changing them directly does not repaint.
    QStringList& Lines() { return FLines; }
    QStringList GetLines() const { return FLines; }
    // Copies the lines and repaints.
    void SetLines(const QStringList& Value);
    // The lines, each followed by CR LF, with characters of code 32 or below trimmed from both ends.
    QString GetText() const;
    // Replaces the lines by AText split at CR LF, CR or LF (no repaint).
    void SetText(const QString& AText);

    bool GetOpened() const { return FOpened; }
    // A plain field: no repaint.
    void SetOpened(bool Value) { FOpened = Value; }

    // Adds a text annotation with the item's rectangle to the current page: Contents (the text with CR
    // line ends), S (the caption) and, when opened, Open. Draws nothing into the page's content.
    void Print(TPRCanvas& ACanvas, const TRect& ARect) override;
    // Design view: a white body with the text under a yellow title bar with the caption.
    void Paint(TPaintCanvas& ACanvas) override;
    // The caption changed: repaint.
    void CMTextChanged() { Invalidate(); }

protected:
    void TextChanged() override { CMTextChanged(); }

private:
    QStringList FLines;
    bool FOpened = false;
};

// Unit start-up: enters TPRAnnotation in the class table; shutdown takes it out.
void PRAnnotationInitialize();
void PRAnnotationFinalize();
