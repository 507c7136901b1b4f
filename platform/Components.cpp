/*
 * Implements component naming and ownership on the QObject tree, and the control tree of bounds,
 * alignment and painting. Names are checked by IsValidIdent and by FindOwned, which looks at the
 * owner's direct children and ignores letter case. Controls keep an unowned FControls list beside
 * the QObject ownership. SetBounds, SetParent, SetVisible and SetAlign lead to RequestParentAlign
 * and Realign, and the FAligning flag stops the SetBounds calls made during alignment from
 * starting it again. Invalidate climbs the parent chain, so a view on any ancestor repaints.
 */
#include "platform/Components.h"

#include <algorithm>

#include <QImage>
#include <QPainter>

namespace {

// Accepts ASCII letters, digits and underscores, with no digit first: "_x1" passes, while "1x" and
// "Page 1" fail. The empty string fails here; SetName allows it before calling this.
bool IsValidIdent(const QString& AName)
{
    if (AName.isEmpty()) return false;
    for (qsizetype I = 0; I < AName.size(); ++I) {
        const char16_t C = AName[I].unicode();
        const bool Letter = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
        const bool Digit = C >= '0' && C <= '9';
        if (!Letter && !(Digit && I > 0)) return false;
    }
    return true;
}

// The component of AOwner, other than ASelf, that bears AName (letter case ignored), or null.
TComponent* FindOwned(const QObject* AOwner, const QString& AName, const TComponent* ASelf)
{
    // Empty names never match, so any number of unnamed components can share an owner. Only the
    // direct children of AOwner are searched.
    if (!AOwner || AName.isEmpty()) return nullptr;
    for (QObject* Child : AOwner->children()) {
        auto* Component = qobject_cast<TComponent*>(Child);
        if (Component && Component != ASelf &&
            Component->objectName().compare(AName, Qt::CaseInsensitive) == 0)
            return Component;
    }
    return nullptr;
}

void CheckNameFree(const QObject* AOwner, const QString& AName, const TComponent* ASelf)
{
    if (FindOwned(AOwner, AName, ASelf))
        throw EComponentError("A component named " + AName.toStdString() + " already exists");
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// TComponent

TComponent::TComponent(QObject* AOwner) : QObject(AOwner) {}

// QObject's destructor deletes the components this one owns.
TComponent::~TComponent() = default;

void TComponent::SetOwner(QObject* AOwner)
{
    // The name is checked before setParent, so a clash leaves the component with its old owner.
    if (AOwner == parent()) return;
    CheckNameFree(AOwner, objectName(), this);
    setParent(AOwner);
}

void TComponent::SetName(const QString& AName)
{
    // The comparison is exact, so renaming "abc" to "ABC" goes ahead, and it passes the free check
    // because this component is excluded.
    if (AName == objectName()) return;
    if (!AName.isEmpty() && !IsValidIdent(AName))
        throw EComponentError("Component name \"" + AName.toStdString() + "\" is not valid");
    CheckNameFree(parent(), AName, this);
    setObjectName(AName);
}

QString TComponent::ClassName() const
{
    return QString::fromLatin1(metaObject()->className());
}

std::vector<TComponent*> TComponent::OwnedComponents() const
{
    std::vector<TComponent*> Result;
    // children() keeps insertion order, which gives the order in which components were given to
    // this owner.
    for (QObject* Child : children())
        if (auto* Component = qobject_cast<TComponent*>(Child)) Result.push_back(Component);
    return Result;
}

TComponent* TComponent::FindComponent(const QString& AName) const
{
    return FindOwned(this, AName, nullptr);
}

// ---------------------------------------------------------------------------------------------------
// TControl

TControl::TControl(QObject* AOwner) : TComponent(AOwner) {}

TControl::~TControl()
{
    // Memory belongs to the owners: only the links go.
    if (FParent) FParent->RemoveChild(this);
    // The children outlive this control, so each one drops its link instead of pointing at a
    // deleted parent.
    for (TControl* Child : FControls)
        Child->FParent = nullptr;
    FControls.clear();
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // Unchanged bounds do nothing, which also ends the chain when alignment sets a child to the
    // bounds it already has.
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
    const bool Resized = AWidth != FWidth || AHeight != FHeight;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    // The parent realigns first, and that may move or resize this control again through SetBounds.
    // The control's own children realign only after a resize, since a move alone leaves the client
    // rectangle as it was.
    RequestParentAlign();
    if (Resized) Realign();
    Invalidate();
}

void TControl::SetParent(TControl* AParent)
{
    if (AParent == FParent) return;
    // Walks up from AParent; meeting this control means AParent is this control or one of its
    // descendants.
    for (const TControl* P = AParent; P; P = P->FParent)
        if (P == this) throw EInvalidOperation("A control cannot have itself or a descendant as its parent");
    if (TControl* Old = FParent) {
        Old->RemoveChild(this);
        FParent = nullptr;
        // The old parent realigns only if this control took up an aligned strip in it.
        if (FVisible && FAlign != alNone) Old->Realign();
        Old->Invalidate();
    }
    FParent = AParent;
    if (AParent) {
        // The control is appended, so a new child comes last in both child order and alignment
        // order.
        AParent->FControls.push_back(this);
        RequestParentAlign();
    }
    Invalidate();
}

TControl* TControl::Controls(int AIndex) const
{
    CheckListIndex(AIndex, ControlCount());
    return FControls[static_cast<size_t>(AIndex)];
}

int TControl::IndexOfControl(const TControl* AControl) const
{
    const auto It = std::find(FControls.begin(), FControls.end(), AControl);
    return It == FControls.end() ? -1 : static_cast<int>(It - FControls.begin());
}

std::vector<TComponent*> TControl::GetChildren()
{
    return std::vector<TComponent*>(FControls.begin(), FControls.end());
}

void TControl::SetVisible(bool AValue)
{
    if (AValue == FVisible) return;
    FVisible = AValue;
    if (FParent && FAlign != alNone) FParent->Realign();
    Invalidate();
}

void TControl::SetAlign(TAlign AValue)
{
    if (AValue == FAlign) return;
    FAlign = AValue;
    if (FParent && FVisible) FParent->Realign();
    Invalidate();
}

void TControl::AlignControls(TControl* AControl, TRect& ARect)
{
    // The children's SetBounds must not start another alignment of this control meanwhile.
    const bool WasAligning = FAligning;
    // TRestore puts the previous flag back on any exit, including a throw, so a nested call leaves
    // the outer call's true in place.
    FAligning = true;
    struct TRestore {
        bool& Flag;
        bool Old;
        ~TRestore() { Flag = Old; }
    } Restore{FAligning, WasAligning};
    // Each side is handled in turn; within one side, children are handled in child order.
    static constexpr TAlign Order[] = {alTop, alBottom, alLeft, alRight, alClient};
    for (const TAlign Side : Order) {
        // The loop runs over a copy, so a change to the child list during SetBounds does not
        // disturb it.
        for (TControl* Child : std::vector<TControl*>(FControls)) {
            if (!Child->FVisible || Child->FAlign != Side) continue;
            // Negative space is clamped to 0. Example: a client rectangle (0, 0, 200, 100), an
            // alTop child of height 20 and an alLeft child of width 50 give (0, 0, 200, 20) and
            // then (0, 20, 50, 80), and an alClient child gets (50, 20, 150, 80).
            const int W = std::max(0, ARect.Width());
            const int H = std::max(0, ARect.Height());
            switch (Side) {
            case alTop:
                Child->SetBounds(ARect.Left, ARect.Top, W, Child->FHeight);
                ARect.Top += Child->FHeight;
                break;
            case alBottom:
                Child->SetBounds(ARect.Left, ARect.Bottom - Child->FHeight, W, Child->FHeight);
                ARect.Bottom -= Child->FHeight;
                break;
            case alLeft:
                Child->SetBounds(ARect.Left, ARect.Top, Child->FWidth, H);
                ARect.Left += Child->FWidth;
                break;
            case alRight:
                Child->SetBounds(ARect.Right - Child->FWidth, ARect.Top, Child->FWidth, H);
                ARect.Right -= Child->FWidth;
                break;
            default:
                Child->SetBounds(ARect.Left, ARect.Top, W, H);
                break;
            }
        }
    }
}

void TControl::Realign()
{
    // A request made while aligning is dropped, not queued; one made while alignment is disabled
    // is covered by the final EnableAlign.
    if (FAlignDisabled > 0 || FAligning) return;
    TRect R = GetClientRect();
    AlignControls(nullptr, R);
}

void TControl::DisableAlign()
{
    ++FAlignDisabled;
}

void TControl::EnableAlign()
{
    // An EnableAlign with no matching DisableAlign does nothing.
    if (FAlignDisabled > 0 && --FAlignDisabled == 0) Realign();
}

void TControl::SetColor(TColor AValue)
{
    if (AValue == FColor) return;
    FColor = AValue;
    Invalidate();
}

void TControl::SetCaption(const QString& AValue)
{
    if (AValue == FCaption) return;
    FCaption = AValue;
    TextChanged();
}

void TControl::Invalidate()
{
    // Emitting on every ancestor lets a view connected only to the top control see changes deep
    // inside it.
    for (TControl* C = this; C; C = C->FParent)
        emit C->Changed();
}

namespace {

// Balances a painter's save() even when a design view throws.
class TPainterStateGuard {
public:
    // save() in the constructor and restore() in the destructor; copies are deleted because a copy
    // would restore twice.
    explicit TPainterStateGuard(QPainter& APainter) : FPainter(APainter) { FPainter.save(); }
    ~TPainterStateGuard() { FPainter.restore(); }
    TPainterStateGuard(const TPainterStateGuard&) = delete;
    TPainterStateGuard& operator=(const TPainterStateGuard&) = delete;

private:
    QPainter& FPainter;
};

} // namespace

void TControl::PaintTo(QPainter& APainter)
{
    {
        // The control's own painting is scoped, so its painter changes are undone before the
        // children paint.
        TPainterStateGuard Guard(APainter);
        TPaintCanvas Canvas(&APainter);
        Canvas.Font() = FFont;
        Paint(Canvas);
    }
    for (TControl* Child : std::vector<TControl*>(FControls)) {
        if (!Child->FVisible) continue;
        TPainterStateGuard Guard(APainter);
        // Each child is drawn in its own pixels: the origin moves to its top-left corner, and the
        // clip is intersected with its size, inside the parent's clip.
        APainter.translate(Child->FLeft, Child->FTop);
        APainter.setClipRect(QRect(0, 0, Child->FWidth, Child->FHeight), Qt::IntersectClip);
        Child->PaintTo(APainter);
    }
}

void TControl::PaintTo(QImage& AImage)
{
    QPainter Painter(&AImage);
    // Clips to the control's own size; the painter ends when it goes out of scope.
    Painter.setClipRect(QRect(0, 0, FWidth, FHeight));
    PaintTo(Painter);
}

void TControl::RemoveChild(TControl* AChild)
{
    const auto It = std::find(FControls.begin(), FControls.end(), AChild);
    // Removes the first occurrence only; a control not in the list is ignored.
    if (It != FControls.end()) FControls.erase(It);
}

void TControl::RequestParentAlign()
{
    if (FParent && FVisible && FAlign != alNone) FParent->Realign();
}
