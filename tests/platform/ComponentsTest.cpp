// Components and controls: names and owners, the child list, parent moves, alignment, repaint requests,
// destruction order and painting a tree into an image.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include <QImage>
#include <QPainter>

#include "platform/Components.h"
#include "tests/TestSupport.h"

// Readable rectangles in failure messages.
namespace {

// A container that fills itself with its colour, so a painted tree shows where each control lies.
class TFillControl : public TControl {
    Q_OBJECT
public:
    using TControl::TControl;
    // Fills only the client rectangle with the control's own colour, so each control's area in the
    // painted image shows one colour.
    void Paint(TPaintCanvas& ACanvas) override
    {
        ACanvas.Brush().Color = GetColor();
        ACanvas.FillRect(GetClientRect());
    }
};

// Narrows its alignment area by a margin on every side, as a page with margins does.
class TMarginControl : public TControl {
    Q_OBJECT
public:
    using TControl::TControl;
    int Margin = 0;
    // Narrows ARect before the base class places the children. With Margin 8, a 200 x 100 area
    // becomes (8, 8, 192, 92), and a top child 10 high lands at (8, 8, 192, 18).
    void AlignControls(TControl* AControl, TRect& ARect) override
    {
        ARect = Rect(ARect.Left + Margin, ARect.Top + Margin, ARect.Right - Margin, ARect.Bottom - Margin);
        TControl::AlignControls(AControl, ARect);
    }
};

// Holds a template child and redirects children placed on it there, as a grid panel does.
class TTemplateHolder : public TControl {
    Q_OBJECT
public:
    // The template is owned by the holder and is also its first child control, so the holder's
    // control count is already 1 before anything is placed on it.
    TTemplateHolder() : Template(new TControl(this)) { Template->SetParent(this); }
    TControl* GetChildParent() override { return Template; }
    TControl* Template;
};

// Accepts only template holders' templates or no parent, redirecting a holder to its template.
class TRedirectedItem : public TControl {
    Q_OBJECT
public:
    using TControl::TControl;
    // Only a TTemplateHolder parent is swapped for the control its GetChildParent returns. Any
    // other parent, and null, reach the base unchanged, since qobject_cast yields null for them.
    void SetParent(TControl* AParent) override
    {
        if (auto* Holder = qobject_cast<TTemplateHolder*>(AParent)) AParent = Holder->GetChildParent();
        TControl::SetParent(AParent);
    }
};

// The owner frees the control while the parent only lists it; the name is set before the control
// joins the parent.
TControl* MakeChild(QObject* AOwner, TControl* AParent, const char* AName)
{
    auto* C = new TControl(AOwner);
    C->SetName(AName);
    C->SetParent(AParent);
    return C;
}

// A 10-pixel-high top-aligned child of AParent, then a client-aligned one; AOwner owns both.
std::pair<TControl*, TControl*> AddTopAndClient(QObject& AOwner, TControl& AParent)
{
    auto* Top = new TControl(&AOwner);
    // The size is set before the parent and the alignment, so alTop keeps the height 10 and takes
    // left, top and width from the parent.
    Top->SetBounds(0, 0, 10, 10);
    Top->SetParent(&AParent);
    Top->SetAlign(alTop);
    auto* Client = new TControl(&AOwner);
    Client->SetParent(&AParent);
    Client->SetAlign(alClient);
    return {Top, Client};
}

std::vector<TControl*> ChildrenOf(const TControl& AParent)
{
    std::vector<TControl*> Result;
    for (int I = 0; I < AParent.ControlCount(); ++I)
        Result.push_back(AParent.Controls(I));
    return Result;
}

} // namespace

TEST(Component, NamesAreIdentifiersUniqueWithinTheOwnerIgnoringCase)
{
    QObject Owner;
    auto* A = new TComponent(&Owner);
    A->SetName("Panel1");
    auto* B = new TComponent(&Owner);
    // Names clash regardless of case, and a refused name leaves the old one in place, here the
    // empty name.
    EXPECT_THROW(B->SetName("PANEL1"), EComponentError);
    EXPECT_EQ(B->GetName(), "");
    for (const char* Bad : {"1Panel", "Panel 1", "Pa-nel", "Panelč"})
        EXPECT_THROW(B->SetName(Bad), EComponentError) << Bad;
    B->SetName("Panel2");
    A->SetName("panel1"); // renaming itself is no clash
    EXPECT_EQ(A->GetName(), "panel1");

    TComponent Free;
    Free.SetName("Panel2");
    // A free component whose name clashes cannot join the owner, and the refused SetOwner leaves
    // it without an owner.
    EXPECT_THROW(Free.SetOwner(&Owner), EComponentError);
    EXPECT_EQ(Free.Owner(), nullptr);

    TComponent Holder;
    auto* C = new TComponent(&Holder);
    C->SetName("Item");
    // Lookup ignores case just as the clash check does, and an unknown name gives null instead of
    // raising.
    EXPECT_EQ(Holder.FindComponent("ITEM"), C);
    EXPECT_EQ(Holder.FindComponent("Other"), nullptr);
    EXPECT_EQ(Holder.OwnedComponents(), std::vector<TComponent*>{C});
    EXPECT_EQ(TFillControl().ClassName(), "TFillControl");
}

TEST(Control, ChildListKeepsOrderAndSetParentMovesToTheEnd)
{
    QObject Owner;
    TControl P, Q;
    TControl* A = MakeChild(&Owner, &P, "A");
    TControl* B = MakeChild(&Owner, &P, "B");
    TControl* C = MakeChild(&Owner, &P, "C");
    EXPECT_EQ(ChildrenOf(P), (std::vector<TControl*>{A, B, C}));

    B->SetParent(&P); // same parent: order unchanged
    EXPECT_EQ(ChildrenOf(P), (std::vector<TControl*>{A, B, C}));
    B->SetParent(&Q);
    EXPECT_EQ(ChildrenOf(P), (std::vector<TControl*>{A, C}));
    EXPECT_EQ(B->Parent(), &Q);
    // Coming back appends B at the end rather than at its old index 1, giving A, C, B.
    B->SetParent(&P);
    EXPECT_EQ(ChildrenOf(P), (std::vector<TControl*>{A, C, B}));
    EXPECT_EQ(P.IndexOfControl(B), 2);
    EXPECT_EQ(P.GetChildren(), (std::vector<TComponent*>{A, C, B}));
    // Valid indexes run from 0 to ControlCount - 1; an index outside that range on either side
    // raises.
    EXPECT_THROW(P.Controls(3), EListError);
    EXPECT_THROW(P.Controls(-1), EListError);

    C->SetParent(nullptr);
    EXPECT_EQ(ChildrenOf(P), (std::vector<TControl*>{A, B}));
    EXPECT_EQ(C->Parent(), nullptr);
}

TEST(Control, RefusesItselfOrADescendantAsParent)
{
    QObject Owner;
    TControl Root;
    TControl* Child = MakeChild(&Owner, &Root, "Child");
    TControl* Grandchild = MakeChild(&Owner, Child, "Grandchild");
    EXPECT_THROW(Root.SetParent(&Root), EInvalidOperation);
    // Taking a descendant as parent would make a cycle, and the refused calls change no link.
    EXPECT_THROW(Root.SetParent(Grandchild), EInvalidOperation);
    EXPECT_EQ(Root.Parent(), nullptr);
    EXPECT_EQ(Grandchild->Parent(), Child);
}

TEST(Control, ParentOverrideRedirectsThroughTheChildPlacementHook)
{
    TTemplateHolder Holder;
    TRedirectedItem Item;
    // The item asks for the holder but lands on the template, which the holder's unchanged count
    // of 1 confirms.
    Item.SetParent(&Holder);
    EXPECT_EQ(Item.Parent(), Holder.Template);
    EXPECT_EQ(Holder.ControlCount(), 1);
    EXPECT_EQ(Holder.Template->ControlCount(), 1);
}

TEST(Control, DestructionUnlinksWithoutFreeingWhatOthersOwn)
{
    auto Owner = std::make_unique<QObject>();
    auto* Parent = new TControl(Owner.get());
    auto* A = new TControl(Owner.get());
    auto* B = new TControl(Owner.get());
    A->SetParent(Parent);
    B->SetParent(Parent);
    delete A;
    EXPECT_EQ(ChildrenOf(*Parent), std::vector<TControl*>{B});
    // Deleting the parent only unlinks B, which the owner still holds. Of Parent, A and B only B
    // remains, hence the count of 1.
    delete Parent;
    EXPECT_EQ(B->Parent(), nullptr);
    EXPECT_EQ(Owner->children().size(), 1);

    // The owner frees parents and children in any order: a child made first, a child of a child.
    auto* Late = new TControl(Owner.get());
    auto* Inner = new TControl(Owner.get());
    Inner->SetParent(Late);
    B->SetParent(Inner);
    // QObject deletes its children in the order they were added: first B while it is still Inner's
    // child, then Late while Inner is still its child, then Inner. The test needs only that this
    // completes.
    Owner.reset();
}

struct TAlignCase {
    const char* Title;
    std::vector<std::pair<TAlign, int>> Children; // alignment and the side's size (height or width)
    int Margin;
    std::vector<TRect> Expected; // BoundsRect of each child
};

class ControlAlign : public ::testing::TestWithParam<TAlignCase> {};

TEST_P(ControlAlign, StacksChildrenInChildOrderSideBySide)
{
    const TAlignCase& Case = GetParam();
    QObject Owner;
    TMarginControl Parent;
    Parent.Margin = Case.Margin;
    Parent.SetBounds(0, 0, 200, 100);
    std::vector<TControl*> Children;
    for (const auto& [Align, Size] : Case.Children) {
        auto* C = new TControl(&Owner);
        // Each child starts at (5, 5) with width and height Size. An aligned child keeps only the
        // size across its side, while an unaligned one keeps all four values.
        C->SetBounds(5, 5, Size, Size);
        C->SetParent(&Parent);
        C->SetAlign(Align);
        Children.push_back(C);
    }
    for (size_t I = 0; I < Children.size(); ++I)
        EXPECT_EQ(Children[I]->BoundsRect(), Case.Expected[I]) << Case.Title << ", child " << I;
}

// In the second case the client is first in child order, yet it gets only what the sides leave.
// Top takes (0, 0, 200, 10) and bottom takes (0, 80, 200, 100). Left and right share rows 10 to
// 80, leaving the client (30, 10, 160, 80).
INSTANTIATE_TEST_SUITE_P(
    Sides, ControlAlign,
    ::testing::Values(TAlignCase{"two tops stack in child order",
                                 {{alTop, 10}, {alTop, 20}},
                                 0,
                                 {Rect(0, 0, 200, 10), Rect(0, 10, 200, 30)}},
                      TAlignCase{"every side, then the client takes the rest",
                                 {{alClient, 1}, {alRight, 40}, {alLeft, 30}, {alBottom, 20}, {alTop, 10}},
                                 0,
                                 {Rect(30, 10, 160, 80), Rect(160, 10, 200, 80), Rect(0, 10, 30, 80),
                                  Rect(0, 80, 200, 100), Rect(0, 0, 200, 10)}},
                      TAlignCase{"the margins narrow the area",
                                 {{alTop, 10}, {alClient, 1}},
                                 8,
                                 {Rect(8, 8, 192, 18), Rect(8, 18, 192, 92)}},
                      TAlignCase{"unaligned children keep their bounds",
                                 {{alNone, 7}, {alClient, 1}},
                                 0,
                                 {Rect(5, 5, 12, 12), Rect(0, 0, 200, 100)}}));

TEST(Control, RealignsOnResizeVisibilityAndAlignChanges)
{
    QObject Owner;
    TControl Parent;
    Parent.SetBounds(0, 0, 100, 50);
    auto [Top, Client] = AddTopAndClient(Owner, Parent);
    EXPECT_EQ(Client->BoundsRect(), Rect(0, 10, 100, 50));

    // Resizing the parent realigns both children to the new 120 x 60.
    Parent.SetBounds(0, 0, 120, 60);
    EXPECT_EQ(Top->BoundsRect(), Rect(0, 0, 120, 10));
    EXPECT_EQ(Client->BoundsRect(), Rect(0, 10, 120, 60));

    // A hidden aligned child gives up its strip until it is shown again.
    Top->SetVisible(false);
    EXPECT_EQ(Client->BoundsRect(), Rect(0, 0, 120, 60));
    Top->SetVisible(true);
    Top->SetHeight(25); // an aligned child's own change re-aligns its siblings
    EXPECT_EQ(Client->BoundsRect(), Rect(0, 25, 120, 60));
    Client->SetWidth(3); // a client-aligned child cannot leave its place
    EXPECT_EQ(Client->BoundsRect(), Rect(0, 25, 120, 60));

    // While alignment is disabled, removing Top's alignment moves nothing. EnableAlign then
    // catches up, and with no top strip the client fills all 120 x 60.
    Parent.DisableAlign();
    Top->SetAlign(alNone);
    EXPECT_EQ(Client->BoundsRect(), Rect(0, 25, 120, 60));
    Parent.EnableAlign();
    EXPECT_EQ(Client->BoundsRect(), Rect(0, 0, 120, 60));

    Client->SetParent(nullptr);
    Client->SetAlign(alNone);
    Client->SetBounds(1, 2, 3, 4);
    // SetBounds takes left, top, width and height, while BoundsRect gives right and bottom: 1 + 3
    // = 4 and 2 + 4 = 6.
    EXPECT_EQ(Client->BoundsRect(), Rect(1, 2, 4, 6));
}

TEST(Control, ADirectAlignControlsCallPlacesTheChildrenAtOnce)
{
    // As a margin setter does: store the margin, then align inside the client rectangle.
    QObject Owner;
    TMarginControl Parent;
    Parent.SetBounds(0, 0, 100, 50);
    auto [Top, Client] = AddTopAndClient(Owner, Parent);
    Parent.Margin = 5;
    // The client rectangle (0, 0, 100, 50) narrows by 5 to (5, 5, 95, 45). The top child takes 10
    // rows of it, and R comes back as what is left.
    TRect R = Parent.GetClientRect();
    Parent.AlignControls(nullptr, R);
    EXPECT_EQ(Top->BoundsRect(), Rect(5, 5, 95, 15));
    EXPECT_EQ(Client->BoundsRect(), Rect(5, 15, 95, 45));
    EXPECT_EQ(R, Rect(5, 15, 95, 45));
}

TEST(Control, InvalidateNotifiesTheControlAndEveryAncestor)
{
    QObject Owner;
    TControl Root;
    TControl* Child = MakeChild(&Owner, &Root, "Child");
    TControl* Leaf = MakeChild(&Owner, Child, "Leaf");
    int RootCount = 0, ChildCount = 0, LeafCount = 0;
    QObject::connect(&Root, &TControl::Changed, [&] { ++RootCount; });
    QObject::connect(Child, &TControl::Changed, [&] { ++ChildCount; });
    QObject::connect(Leaf, &TControl::Changed, [&] { ++LeafCount; });
    // A repaint request on the leaf signals the leaf and each of its ancestors once.
    Leaf->Invalidate();
    EXPECT_EQ(RootCount, 1);
    EXPECT_EQ(ChildCount, 1);
    EXPECT_EQ(LeafCount, 1);
    // A colour change signals the control and its ancestors but not its children, so the leaf's
    // count stays at 1.
    Child->SetColor(clRed);
    EXPECT_EQ(RootCount, 2);
    EXPECT_EQ(LeafCount, 1);
    Child->SetColor(clRed); // unchanged: no repaint
    Leaf->SetCaption("x");
    // A count of 3 rather than 4 shows that the repeated colour sent nothing while the caption
    // change did.
    EXPECT_EQ(RootCount, 3);
}

TEST(Control, PaintToDrawsChildrenAtTheirBoundsClippedAndSkipsHiddenOnes)
{
    QObject Owner;
    TFillControl Root;
    Root.SetBounds(0, 0, 40, 30);
    Root.SetColor(clWhite);
    auto* Child = new TFillControl(&Owner);
    Child->SetColor(clRed);
    // The child spans x 10 to 60 inside a root 40 wide, so it must be cut off at x 40.
    Child->SetBounds(10, 5, 50, 10); // runs past the root's right edge
    Child->SetParent(&Root);
    auto* Inner = new TFillControl(&Owner);
    Inner->SetColor(clBlue);
    // Bounds are relative to the parent. The inner control starts at (12, 7) in the root and is
    // cut off where the child ends, at y 15.
    Inner->SetBounds(2, 2, 4, 100); // clipped to its parent
    Inner->SetParent(Child);
    auto* Hidden = new TFillControl(&Owner);
    Hidden->SetColor(clLime);
    Hidden->SetBounds(0, 20, 40, 10);
    Hidden->SetVisible(false);
    Hidden->SetParent(&Root);

    // The image is larger than the root's 40 x 30 and starts black, so anything drawn outside the
    // root would show.
    QImage Image(50, 40, QImage::Format_RGB32);
    Image.fill(Qt::black);
    Root.PaintTo(Image);
    EXPECT_EQ(Image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(Image.pixel(10, 5), qRgb(255, 0, 0));
    // (39, 14) is both the root's last column and the child's last row (5 + 10 - 1).
    EXPECT_EQ(Image.pixel(39, 14), qRgb(255, 0, 0));
    EXPECT_EQ(Image.pixel(40, 5), qRgb(0, 0, 0)); // outside the root
    EXPECT_EQ(Image.pixel(12, 7), qRgb(0, 0, 255));
    EXPECT_EQ(Image.pixel(12, 15), qRgb(255, 255, 255)); // the inner control stops with its parent
    EXPECT_EQ(Image.pixel(5, 25), qRgb(255, 255, 255));  // hidden
}

namespace {
// A design view that fails halfway, as one with a value the canvas refuses does.
class TThrowingControl : public TControl {
public:
    using TControl::TControl;
    // Moves the painter's origin and then raises, so the painter stays moved unless PaintTo
    // restores it.
    void Paint(TPaintCanvas& ACanvas) override
    {
        ACanvas.Painter()->translate(7, 7);
        throw Exception("Paint --refused.");
    }
};
} // namespace

TEST(Control, PaintToLeavesThePainterAsItWasWhenAViewThrows)
{
    QObject Owner;
    TControl Root;
    Root.SetBounds(0, 0, 20, 20);
    auto* Child = new TThrowingControl(&Owner);
    Child->SetBounds(3, 4, 10, 10);
    Child->SetParent(&Root);
    QImage Image(20, 20, QImage::Format_RGB32);
    QPainter Painter(&Image);
    EXPECT_THROW(Root.PaintTo(Painter), Exception);
    // Before the call the painter had an identity transform and no clipping, and both must hold
    // again after the throw.
    EXPECT_TRUE(Painter.transform().isIdentity());
    EXPECT_FALSE(Painter.hasClipping());
}

#include "ComponentsTest.moc"
