// The destination and outline wrappers.
#include "report/PRNavigation.h"

#include <memory>

#include "platform/CodePage.h"
#include "report/PReport.h"

// ---------------------------------------------------------------------------------------------------
// TPRDestination

TPRDestination* TPRDestination::Create(TPdfDestination* AData)
{
    // Checks run before anything is allocated, so a refused destination leaves no wrapper behind.
    if (AData == nullptr) throw EPdfInvalidValue("Create --destination is null.");
    // A second wrapper would free the first, which its holders still use.
    if (AData->GetReference() != nullptr)
        throw EPdfInvalidOperation("Create --the destination is already wrapped.");
    // The pointer is taken before the move because the unique_ptr is empty afterwards. It stays
    // valid as long as the destination keeps the wrapper.
    std::unique_ptr<TPRDestination> Wrapper(new TPRDestination(AData));
    TPRDestination* Result = Wrapper.get();
    AData->SetReference(std::move(Wrapper));
    return Result;
}

void TPRDestination::SetElement(int32_t Index, int32_t Value)
{
    // Indexes outside 0..3 are dropped silently, without raising.
    if (Index < 0 || Index > 3) return;
    int64_t Stored = Value;
    // Top (1) and Bottom (3) are flipped: with page height 842 and Value 100, 742 is stored. The
    // subtraction runs in 64 bits, so Value -2147483648 gives 2147484490 instead of wrapping, and
    // that value exceeds INT32_MAX and raises.
    if (Index == 1 || Index == 3) Stored = int64_t(FData->GetPageHeight()) - Value;
    if (Stored > INT32_MAX) throw EPdfInvalidValue("SetElement --value out of range.");
    FData->SetElement(Index, static_cast<int32_t>(Stored));
}

int32_t TPRDestination::GetElement(int32_t Index) const
{
    // Any index outside 0..2 reads element 3, so GetElement(-1) and GetElement(7) both return
    // Bottom.
    return FData->GetElement(Index >= 0 && Index <= 2 ? Index : 3);
}

// ---------------------------------------------------------------------------------------------------
// TPROutlineEntry

TPROutlineEntry* TPROutlineEntry::Wrapper(TPdfOutlineEntry* AEntry)
{
    // An entry that was never wrapped, or that holds a reference of another type, gives null
    // through dynamic_cast; the tree navigators return that null as is.
    return AEntry != nullptr ? dynamic_cast<TPROutlineEntry*>(AEntry->GetReference()) : nullptr;
}

TPRDestination* TPROutlineEntry::GetDest() const
{
    TPdfDestination* Dest = FData->GetDest();
    return Dest != nullptr ? dynamic_cast<TPRDestination*>(Dest->GetReference()) : nullptr;
}

void TPROutlineEntry::SetDest(TPRDestination* Value)
{
    if (Value == nullptr) throw EPdfInvalidValue("SetDest --destination is null.");
    FData->SetDest(Value->GetData()); // refuses a destination of another document
}

QString TPROutlineEntry::GetTitle() const
{
    // Titles are held as Windows-1250 bytes and are turned into UTF-8 before reaching QString.
    return QString::fromStdString(Win1250ToUtf8(FData->GetTitle()));
}

void TPROutlineEntry::SetTitle(const QString& Value)
{
    FData->SetTitle(ToPdfText(Value));
}

TPROutlineEntry* TPROutlineEntry::AddChild()
{
    TPdfOutlineEntry* Child = FData->AddChild();
    // The wrapper is handed over as in Create: the new child owns it, and the returned pointer
    // lives as long as the child.
    std::unique_ptr<TPROutlineEntry> Wrapper(new TPROutlineEntry(Child));
    TPROutlineEntry* Result = Wrapper.get();
    Child->SetReference(std::move(Wrapper));
    return Result;
}

// ---------------------------------------------------------------------------------------------------
// TPROutlineRoot

TPROutlineRoot* TPROutlineRoot::CreateRoot(TPdfDoc* ADoc)
{
    if (ADoc == nullptr) throw EPdfInvalidOperation("CreateRoot --document is null.");
    TPdfOutlineRoot* Root = ADoc->GetOutlineRoot();
    // GetOutlineRoot is called before this check, so a document without outlines raises there
    // first.
    if (Root->GetReference() != nullptr)
        throw EPdfInvalidOperation("CreateRoot --the outline root is already wrapped.");
    std::unique_ptr<TPROutlineRoot> Wrapper(new TPROutlineRoot(Root));
    TPROutlineRoot* Result = Wrapper.get();
    Root->SetReference(std::move(Wrapper));
    return Result;
}
