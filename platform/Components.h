// Components and controls: named objects owned through Qt's object tree, and the controls that report
// pages, panels and items are made of. Controls are not widgets: they print without any GUI.
#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QString>

#include "platform/Classes.h"
#include "platform/Colors.h"
#include "platform/PaintCanvas.h"
#include "platform/SysUtils.h"
#include "platform/Types.h"

class QImage;
class QPainter;

// A component name that is not an identifier or is taken by another component of the same owner.
VD_DECLARE_EXCEPTION(EComponentError, Exception);

// Enumerations that stored layouts name by key ("alClient", "taCenter").
namespace Controls {
Q_NAMESPACE
// Where a control sits in its parent: stacked on a side, filling the rest, or at its own bounds.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
Q_ENUM_NS(TAlign)
// Horizontal placement of a text.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
Q_ENUM_NS(TAlignment)
} // namespace Controls
using Controls::TAlign;
using enum Controls::TAlign;
using Controls::TAlignment;
using enum Controls::TAlignment;

// A named object with an owner. The owner is the QObject parent and frees the component with itself;
// the name is the objectName. Plain construction (no owner) is what the class table does.
class TComponent : public QObject, public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ GetName WRITE SetName)

public:
    explicit TComponent(QObject* AOwner = nullptr);
    ~TComponent() override;

    // The owner, or null.
    QObject* Owner() const { return parent(); }
    // Moves the component to AOwner (null: no owner); the name must be free there (EComponentError).
    void SetOwner(QObject* AOwner);

    QString GetName() const { return objectName(); }
    // Renames; an empty name, or an identifier that no other component of the owner bears (letter case
    // ignored), else EComponentError "Component name "X" is not valid" / "A component named X already
    // exists".
    void SetName(const QString& AName);

    // The name of the most derived class that declares Q_OBJECT ("TPRPage").
    QString ClassName() const;

    // The components that this one owns, in the order they were given to it.
    std::vector<TComponent*> OwnedComponents() const;
    // The owned component named AName (letter case ignored), or null.
    TComponent* FindComponent(const QString& AName) const;

    // Called by the component reader on every component it made, once the whole tree is read.
    virtual void Loaded() {}
};

// A rectangle on a parent control: bounds, an ordered list of child controls, alignment, visibility,
// a screen font and colour for the design view, and painting. The child list does not own the
// children: memory belongs to the owners. A destroyed control leaves its parent's list and its
// children are left without a parent.
class TControl : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Left READ GetLeft WRITE SetLeft)
    Q_PROPERTY(int Top READ GetTop WRITE SetTop)
    Q_PROPERTY(int Width READ GetWidth WRITE SetWidth)
    Q_PROPERTY(int Height READ GetHeight WRITE SetHeight)
    Q_PROPERTY(bool Visible READ GetVisible WRITE SetVisible)
    Q_PROPERTY(Controls::TAlign Align READ GetAlign WRITE SetAlign)

public:
    explicit TControl(QObject* AOwner = nullptr);
    ~TControl() override;

    // --- bounds, in the parent's pixels ---
    int GetLeft() const { return FLeft; }
    int GetTop() const { return FTop; }
    int GetWidth() const { return FWidth; }
    int GetHeight() const { return FHeight; }
    void SetLeft(int AValue) { SetBounds(AValue, FTop, FWidth, FHeight); }
    void SetTop(int AValue) { SetBounds(FLeft, AValue, FWidth, FHeight); }
    void SetWidth(int AValue) { SetBounds(FLeft, FTop, AValue, FHeight); }
    void SetHeight(int AValue) { SetBounds(FLeft, FTop, FWidth, AValue); }
    // Moves and sizes the control; a change re-aligns the parent (when this control is aligned) and,
    // after a resize, this control's aligned children; then repaints.
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    // (Left, Top, Left + Width, Top + Height).
    TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
    // The area the children live in, in the control's own pixels: (0, 0, Width, Height).
    virtual TRect GetClientRect() const { return Rect(0, 0, FWidth, FHeight); }

    // --- parent and children ---
    TControl* Parent() const { return FParent; }
    // Takes the control out of its parent's child list and appends it to AParent's (null: no parent).
    // Descendants override it to check or redirect the parent, then call this. A control cannot become
    // its own ancestor (EInvalidOperation "A control cannot have itself or a descendant as its parent").
    virtual void SetParent(TControl* AParent);
    int ControlCount() const { return static_cast<int>(FControls.size()); }
    // The child at AIndex in child order; out of range raises EListError.
    TControl* Controls(int AIndex) const;
    // The position of AControl in the child list, or -1.
    int IndexOfControl(const TControl* AControl) const;
    // Where a stored layout puts the children listed under this control (default: this control).
    virtual TControl* GetChildParent() { return this; }
    // What a stored layout lists under this control (default: its child controls in child order).
    virtual std::vector<TComponent*> GetChildren();

    // --- visibility, alignment ---
    bool GetVisible() const { return FVisible; }
    // Shows or hides; an aligned control re-aligns its parent.
    void SetVisible(bool AValue);
    TAlign GetAlign() const { return FAlign; }
    // Changes the alignment and re-aligns the parent.
    void SetAlign(TAlign AValue);
    // Places the visible aligned children inside ARect: alTop, alBottom, alLeft, alRight, alClient, each
    // in child order, each taking its strip off ARect. Descendants narrow ARect first (margins, a first
    // cell) and then call this. AControl is the child whose change asked for the alignment, or null.
    virtual void AlignControls(TControl* AControl, TRect& ARect);
    // Aligns the children inside the client rectangle now (unless disabled or already aligning); the
    // way for descendants to re-align at once.
    void Realign();
    // Suspend and resume alignment (counted); the last EnableAlign realigns.
    void DisableAlign();
    void EnableAlign();

    // --- design-view look ---
    // The screen font the control's canvas starts with; plain data (QFont appears only while painting).
    TFont& Font() { return FFont; }
    const TFont& Font() const { return FFont; }
    TColor GetColor() const { return FColor; }
    void SetColor(TColor AValue);
    // The control text (a caption); descendants publish it where they have one.
    QString GetCaption() const { return FCaption; }
    // Stores a changed caption and calls TextChanged.
    void SetCaption(const QString& AValue);

    // --- painting ---
    // Draws the control's design view in its own pixels (origin at its top-left corner).
    virtual void Paint(TPaintCanvas& ACanvas) {}
    // Asks whatever shows the control to repaint it: emits Changed on it and on each ancestor.
    void Invalidate();
    // Paints this control at the painter's origin, then its visible children (each moved to its bounds
    // and clipped to them), recursively, each with a fresh canvas that starts with the control's font.
    void PaintTo(QPainter& APainter);
    // Paints the control into AImage at its top-left corner.
    void PaintTo(QImage& AImage);

signals:
    // The control's look changed (Invalidate).
    void Changed();

protected:
    // Called after the caption changed; default repaints.
    virtual void TextChanged() { Invalidate(); }

private:
    void RemoveChild(TControl* AChild);
    // The parent realigns when this control takes part in its alignment.
    void RequestParentAlign();

    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TControl* FParent = nullptr;
    std::vector<TControl*> FControls; // not owned
    bool FVisible = true;
    TAlign FAlign = alNone;
    int FAlignDisabled = 0;
    bool FAligning = false;
    TFont FFont;
    TColor FColor = clBtnFace;
    QString FCaption;
};
