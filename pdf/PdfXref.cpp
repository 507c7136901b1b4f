/*
 * Builds and writes the cross-reference section of a PDF file, plus its header and trailer. Each
 * added direct object becomes an entry that owns it and is numbered by its index, with entry 0
 * always free. The trailer prints the xref section's position, which must be set with
 * SetXrefAddress before it writes.
 */
#include "pdf/PdfXref.h"

namespace {

// Decimal Value left-filled with "0" to ALen characters; a negative value counts as 0.
std::string FormatIntToStr(int64_t Value, size_t ALen)
{
    std::string S = Value < 0 ? "0" : std::to_string(Value);
    // Example: (42, 5) gives "00042"; a longer value is kept whole, not cut.
    if (S.size() < ALen) S.insert(0, ALen - S.size(), '0');
    return S;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TPdfXrefEntry

TPdfXrefEntry::TPdfXrefEntry(TPdfObject* AValue) : FEntryType(AValue != nullptr ? "n" : "f"), FValue(AValue)
{
    if (AValue != nullptr) FGenerationNumber = AValue->GetGenerationNumber();
}

TPdfXrefEntry::~TPdfXrefEntry() = default;

std::string TPdfXrefEntry::GetAsString() const
{
    // Offset 1234, generation 0, type "n" gives "0000001234 00000 n"; an unwritten offset of -1
    // prints as zeros.
    return FormatIntToStr(FByteOffset, 10) + " " + FormatIntToStr(FGenerationNumber, 5) + " " + FEntryType;
}

// ---------------------------------------------------------------------------------------------
// TPdfXref

TPdfXref::TPdfXref()
{
    // Entry 0 must exist first so that the first object added gets number 1.
    FXrefEntries.push_back(std::make_unique<TPdfXrefEntry>(nullptr));
    FXrefEntries.back()->SetGenerationNumber(65535);
}

TPdfXref::~TPdfXref() = default;

void TPdfXref::AddObject(TPdfObject* AObject)
{
    if (AObject == nullptr) throw EPdfInvalidValue("AddObject --object is null.");
    if (AObject->GetObjectType() != otDirectObject)
        throw EPdfInvalidOperation("AddObject --wrong object type.");
    // A container already frees it; registering it too would free it twice.
    if (AObject->IsHeld()) throw EPdfInvalidOperation("AddObject --object already held by a container.");
    FXrefEntries.push_back(std::make_unique<TPdfXrefEntry>(AObject)); // the table owns it from here on
    // The push comes first, so the count minus one is the new entry's index: the third object
    // added gets 3.
    AObject->SetObjectNumber(GetItemCount() - 1);
}

TPdfObject* TPdfXref::GetObject(int32_t ObjectID)
{
    // Entry 0 holds no object, so ID 0 yields null.
    return GetItem(ObjectID)->GetValue();
}

TPdfXrefEntry* TPdfXref::GetItem(int32_t ObjectID) const
{
    CheckListIndex(ObjectID, GetItemCount());
    return FXrefEntries[ObjectID].get();
}

void TPdfXref::WriteToStream(TStream& AStream) const
{
    std::string S = "xref\r\n0 " + std::to_string(GetItemCount()) + "\r\n";
    // Each entry line is 18 characters plus "\r\n", 20 bytes.
    S.reserve(S.size() + FXrefEntries.size() * 20);
    for (const auto& E : FXrefEntries)
        S += E->GetAsString() + "\r\n";
    WriteString(S, AStream);
}

// ---------------------------------------------------------------------------------------------
// TPdfHeader, TPdfTrailer

void TPdfHeader::WriteToStream(TStream& AStream) const
{
    WriteString("%PDF-1.2 \r\n", AStream);
}

TPdfTrailer::TPdfTrailer(TPdfObjectMgr* AObjectMgr)
    : FAttributes(std::make_unique<TPdfDictionary>(AObjectMgr))
{
    // The trailer owns this dictionary, so no container is recorded as holding it.
    FAttributes->SetHeldBy(nullptr);
    FAttributes->AddNumberItem("Size", 0);
}

TPdfTrailer::~TPdfTrailer() = default;

void TPdfTrailer::WriteToStream(TStream& AStream)
{
    WriteString("trailer\r\n", AStream);
    FAttributes->WriteToStream(AStream);
    WriteString("\r\nstartxref\r\n", AStream);
    // 0 if SetXrefAddress was never called.
    WriteString(std::to_string(FXrefAddress) + "\r\n", AStream);
    WriteString("%%EOF\r\n", AStream);
}
