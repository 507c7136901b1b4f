/*
 * Serializes the PDF object tree to a byte stream and converts values to their PDF text forms.
 * Each object writes itself through WriteToStream, which emits its value inline when direct and an
 * "N G R" reference otherwise, while WriteValueToStream emits the full body of a numbered object.
 * Arrays and dictionaries own their direct items and store a new numbered proxy for each indirect
 * one, resolving proxies through the object manager on lookup. Each direct item inserted into an
 * array or dictionary is checked through a held flag and an owner pointer, so it cannot have two
 * owners or end up inside itself. The free functions turn strings, names, reals and dates into the
 * text each writer emits.
 */
#include "pdf/PdfTypes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/CodePage.h"

namespace {

// Plain decimal text with a leading minus for negatives, e.g. -5 writes "-5".
void WriteInt(int64_t AValue, TStream& AStream)
{
    WriteString(std::to_string(AValue), AStream);
}

// Writes "N G R".
void WriteReference(const TPdfObject& AObject, TStream& AStream)
{
    // Object 12 with generation 0 writes "12 0 R"; a proxy is written the same way, from the
    // number it copied and generation 0.
    WriteString(std::to_string(AObject.GetObjectNumber()) + " " +
                    std::to_string(AObject.GetGenerationNumber()) + " R",
                AStream);
}

// Upper-case digits indexed by a nibble; shared by EscapeName, StrToHex and StrToUnicodeHex.
const char HexDigits[] = "0123456789ABCDEF";

} // namespace

// ---------------------------------------------------------------------------------------------
// TPdfObject

void TPdfObject::SetObjectNumber(int32_t Value)
{
    FObjectNumber = Value;
    // Zero and negative numbers make the object direct again, so SetObjectNumber(-1) undoes a
    // numbering.
    FObjectType = Value > 0 ? otIndirectObject : otDirectObject;
}

void TPdfObject::WriteToStream(TStream& AStream)
{
    // Indirect objects and proxies both take the reference branch, so a numbered object's body is
    // only ever written through WriteValueToStream.
    if (FObjectType == otDirectObject)
        InternalWriteStream(AStream);
    else
        WriteReference(*this, AStream);
}

void TPdfObject::WriteValueToStream(TStream& AStream)
{
    // Raises for direct objects and proxies alike, since only a numbered object has a body. E.g.
    // object 7 writes "7 0 obj\r\n", then its value, then "\r\nendobj\r\n".
    if (FObjectType != otIndirectObject) throw EPdfInvalidOperation("internal error wrong object type");
    WriteString(std::to_string(FObjectNumber) + " " + std::to_string(FGenerationNumber) + " obj\r\n",
                AStream);
    InternalWriteStream(AStream);
    WriteString("\r\nendobj\r\n", AStream);
}

// A plain TPdfObject written as a direct object produces no bytes.
void TPdfObject::InternalWriteStream(TStream&) {}

void TPdfObject::SetHeldBy(const TPdfObject* AOwner)
{
    // FOwner links a held object to its container, forming the chain that CheckCanHold walks
    // upward; a null AOwner marks the object held without adding a link.
    FHeld = true;
    FOwner = AOwner;
}

void TPdfObject::CheckCanHold(const TPdfObject* AContainer, const TPdfObject* AItem, const char* AOperation)
{
    // Indirect objects and proxies are never stored themselves, only new proxies of their number,
    // so neither double ownership nor cycles can arise from them.
    if (AItem->FObjectType != otDirectObject) return;
    // The held test comes first, so an item already in any container is refused, even by that same
    // container. The walk then starts at the container itself, so adding an array to itself
    // raises; with dictionary A holding array B, adding A to B finds A one step up.
    if (AItem->FHeld)
        throw EPdfInvalidValue(std::string(AOperation) + " --object already held by a container.");
    // A direct container must not end up inside its own tree: that would free and write forever.
    for (const TPdfObject* P = AContainer; P != nullptr; P = P->FOwner)
        if (P == AItem) throw EPdfInvalidValue(std::string(AOperation) + " --object would contain itself.");
}

// ---------------------------------------------------------------------------------------------
// Scalars

std::unique_ptr<TPdfVirtualObject> TPdfVirtualObject::CreateVirtual(int32_t AObjectID)
{
    // Built with new because the constructor is private, which make_unique could not reach.
    std::unique_ptr<TPdfVirtualObject> Result(new TPdfVirtualObject());
    // The fields are assigned directly, because SetObjectNumber would turn a positive number into
    // otIndirectObject.
    Result->FObjectType = otVirtualObject;
    Result->FObjectNumber = AObjectID;
    Result->FGenerationNumber = 0;
    return Result;
}

void TPdfNull::InternalWriteStream(TStream& AStream)
{
    WriteString("null", AStream);
}

void TPdfBoolean::InternalWriteStream(TStream& AStream)
{
    WriteString(FValue ? "true" : "false", AStream);
}

void TPdfNumber::InternalWriteStream(TStream& AStream)
{
    WriteInt(FValue, AStream);
}

void TPdfReal::InternalWriteStream(TStream& AStream)
{
    // A NaN or an infinity raises only when the object is written, not when the value is set.
    WriteString(FloatToPdfReal(FValue), AStream);
}

void TPdfString::InternalWriteStream(TStream& AStream)
{
    // The literal form is parenthesized with EscapeText, e.g. a(b) becomes (a\(b\)); the
    // hexadecimal form writes two digits per byte between < and >.
    if (HasMultiByteString(FValue))
        WriteString(Concatenated({"<", StrToHex(FValue), ">"}), AStream);
    else
        WriteString(Concatenated({"(", EscapeText(FValue), ")"}), AStream);
}

void TPdfText::InternalWriteStream(TStream& AStream)
{
    // The hexadecimal form opens with GetUnicodeHeader and gives four digits per character; the
    // literal form is the same as TPdfString's.
    if (HasMultiByteString(FValue))
        WriteString(Concatenated({"<", GetUnicodeHeader(), StrToUnicodeHex(FValue), ">"}), AStream);
    else
        WriteString(Concatenated({"(", EscapeText(FValue), ")"}), AStream);
}

std::string TPdfName::EscapeName(const std::string& Value)
{
    // These bytes would end a name or start another token; '#' is included because it introduces
    // the escape itself.
    static const std::string Delimiters = "#%()/<>[]{}";
    std::string Result;
    Result.reserve(Value.size());
    for (char C : Value) {
        // The byte is cast to unsigned so that bytes above 127 compare and index as 128 to 255
        // rather than as negatives.
        const auto B = static_cast<unsigned char>(C);
        // E.g. "A B/C" becomes "A#20B#2FC": the space is below 33 and '/' is a delimiter.
        if (B < 33 || B > 126 || Delimiters.find(C) != std::string::npos) {
            Result += '#';
            Result += HexDigits[B >> 4];
            Result += HexDigits[B & 15];
        } else {
            Result += C;
        }
    }
    return Result;
}

void TPdfName::InternalWriteStream(TStream& AStream)
{
    WriteString(Concatenated({"/", EscapeName(FValue)}), AStream);
}

// ---------------------------------------------------------------------------------------------
// TPdfArray

TPdfArray::TPdfArray(TPdfObjectMgr* AObjectMgr) : FObjectMgr(AObjectMgr) {}

TPdfArray::~TPdfArray() = default;

std::unique_ptr<TPdfArray> TPdfArray::CreateNumArray(TPdfObjectMgr* AObjectMgr,
                                                     std::span<const int32_t> AArray)
{
    auto Result = std::make_unique<TPdfArray>(AObjectMgr);
    for (int32_t V : AArray)
        Result->AddItem(std::make_unique<TPdfNumber>(V));
    return Result;
}

std::unique_ptr<TPdfArray> TPdfArray::CreateNumArray(TPdfObjectMgr* AObjectMgr,
                                                     std::initializer_list<int32_t> AArray)
{
    // The list's contiguous storage is viewed as a span, so both overloads share one loop.
    return CreateNumArray(AObjectMgr, std::span<const int32_t>(AArray.begin(), AArray.size()));
}

void TPdfArray::AddItem(TPdfObject* AItem)
{
    if (AItem == nullptr) throw EPdfInvalidValue("AddItem --item is null.");
    // Whatever this array stores (a direct item or a proxy it made) is held with this array as its
    // owner, so a stored item is recognised without scanning the items.
    if (AItem->FHeld && AItem->FOwner == this) return;
    // A direct item is taken over. Anything else (an indirect object or a proxy) gets a fresh
    // proxy, so the array never stores or frees an object that the manager owns.
    if (AItem->GetObjectType() == otDirectObject) {
        // Raises before anything is stored, so a refused item stays unheld and remains the
        // caller's.
        CheckCanHold(this, AItem, "AddItem");
        FArray.emplace_back(AItem); // the array owns the direct item from here on
        AItem->SetHeldBy(this);
    } else {
        // Only the number is copied; e.g. indirect object 9 is written inside the array as "9 0
        // R".
        FArray.push_back(TPdfVirtualObject::CreateVirtual(AItem->GetObjectNumber()));
        FArray.back()->SetHeldBy(this);
    }
}

void TPdfArray::AddItem(std::unique_ptr<TPdfObject> AItem)
{
    // If AddItem raises, AItem still owns the object and frees it on unwinding; release runs only
    // after success.
    AddItem(AItem.get());
    // Stored (or a reference to it stored) without raising: the array or the manager owns it now.
    AItem.release();
}

TPdfObject* TPdfArray::Resolve(TPdfObject* AItem) const
{
    // A direct item comes back as stored; a proxy is looked up by its number, so callers see the
    // registered object rather than the proxy.
    if (AItem->GetObjectType() != otVirtualObject) return AItem;
    return FObjectMgr != nullptr ? FObjectMgr->GetObject(AItem->GetObjectNumber()) : nullptr;
}

TPdfObject* TPdfArray::GetItems(int32_t Index) const
{
    // The index is checked against the item count before the vector is indexed.
    CheckListIndex(Index, GetItemCount());
    return Resolve(FArray[Index].get());
}

TPdfName* TPdfArray::FindName(const std::string& AName) const
{
    for (const auto& P : FArray) {
        // Proxies are resolved first, so a registered indirect name matches too.
        auto* Name = dynamic_cast<TPdfName*>(Resolve(P.get()));
        if (Name != nullptr && Name->Value() == AName) return Name;
    }
    return nullptr;
}

bool TPdfArray::RemoveName(const std::string& AName)
{
    // The entry is removed where the name was found, so a proxy of a registered name goes too
    // (the registered name itself stays with its manager).
    for (auto It = FArray.begin(); It != FArray.end(); ++It) {
        auto* Name = dynamic_cast<TPdfName*>(Resolve(It->get()));
        if (Name != nullptr && Name->Value() == AName) {
            // Erasing the unique_ptr frees the stored direct name or proxy. Only the first match
            // goes, and the loop returns at once because It is no longer valid after the erase.
            FArray.erase(It);
            return true;
        }
    }
    return false;
}

void TPdfArray::InternalWriteStream(TStream& AStream)
{
    WriteString("[", AStream);
    // Each item is followed by a space, so the numbers 1 and 2 are written as "[1 2 ]" and an
    // empty array as "[]".
    for (const auto& P : FArray) {
        P->WriteToStream(AStream);
        WriteString(" ", AStream);
    }
    WriteString("]", AStream);
}

// ---------------------------------------------------------------------------------------------
// TPdfDictionaryElement, TPdfDictionary

TPdfDictionaryElement::TPdfDictionaryElement(const std::string& AKey, TPdfObject* AValue, bool AIsInternal)
{
    // The check comes before reset, so no element ever holds a null value.
    if (AValue == nullptr) throw EPdfInvalidValue("internal error. wrong object.");
    FValue.reset(AValue);
    // The key is its own TPdfName so that it is written with name escaping.
    FKey = std::make_unique<TPdfName>(AKey);
    FIsInternal = AIsInternal;
}

TPdfDictionaryElement::~TPdfDictionaryElement() = default;

const std::string& TPdfDictionaryElement::GetKey() const
{
    return FKey->Value();
}

TPdfDictionary::TPdfDictionary(TPdfObjectMgr* AObjectMgr) : FObjectMgr(AObjectMgr) {}

TPdfDictionary::~TPdfDictionary() = default;

void TPdfDictionary::AddElement(const std::string& AKey, TPdfObject* AValue, bool AIsInternal)
{
    const char* Operation = AIsInternal ? "AddInternalItem" : "AddItem";
    // This check runs before RemoveItem. Re-adding the current direct value of the same key is
    // therefore refused as already held, rather than RemoveItem freeing it and the new element
    // keeping a freed pointer.
    if (AValue != nullptr) CheckCanHold(this, AValue, Operation);
    // Every element is appended here only after its key has been removed, so a key appears at most
    // once.
    RemoveItem(AKey);
    if (AValue == nullptr) throw EPdfInvalidValue("internal error. wrong object.");

    // A direct value is owned by the new element. An indirect value or a proxy is replaced by a
    // new proxy of its number, and the original stays with its owner.
    if (AValue->GetObjectType() == otDirectObject) {
        FArray.push_back(std::make_unique<TPdfDictionaryElement>(AKey, AValue, AIsInternal));
        AValue->SetHeldBy(this); // the element owns the direct value from here on
    } else {
        auto Proxy = TPdfVirtualObject::CreateVirtual(AValue->GetObjectNumber());
        Proxy->SetHeldBy(this);
        // The element takes the proxy's pointer; if building the element raises, Proxy still frees
        // it, and release runs only once the element owns it.
        FArray.push_back(std::make_unique<TPdfDictionaryElement>(AKey, Proxy.get(), AIsInternal));
        Proxy.release();
    }
    // Marking the key as held makes CheckCanHold refuse it if the key is ever passed to another
    // container.
    static_cast<TPdfObject*>(FArray.back()->Key())->SetHeldBy(this);
}

void TPdfDictionary::AddItem(const std::string& AKey, TPdfObject* AValue)
{
    AddElement(AKey, AValue, false);
}

void TPdfDictionary::AddItem(const std::string& AKey, std::unique_ptr<TPdfObject> AValue)
{
    // Released only after AddElement returns, so an error leaves the value with AValue, which
    // frees it.
    AddElement(AKey, AValue.get(), false);
    AValue.release();
}

void TPdfDictionary::AddInternalItem(const std::string& AKey, TPdfObject* AValue)
{
    AddElement(AKey, AValue, true);
}

void TPdfDictionary::AddInternalItem(const std::string& AKey, std::unique_ptr<TPdfObject> AValue)
{
    AddElement(AKey, AValue.get(), true);
    AValue.release();
}

void TPdfDictionary::AddNumberItem(const std::string& AKey, int32_t AValue)
{
    // The dictionary owns the new number, and any existing value under AKey is replaced.
    AddItem(AKey, std::make_unique<TPdfNumber>(AValue));
}

void TPdfDictionary::AddNameItem(const std::string& AKey, const std::string& AValue)
{
    AddItem(AKey, std::make_unique<TPdfName>(AValue));
}

void TPdfDictionary::RemoveItem(const std::string& AKey)
{
    // The key comparison is exact and case-sensitive; erasing frees the element together with its
    // key and its value or proxy.
    auto It = std::find_if(FArray.begin(), FArray.end(), [&](const auto& E) { return E->GetKey() == AKey; });
    if (It != FArray.end()) FArray.erase(It);
}

TPdfObject* TPdfDictionary::ValueByName(const std::string& AKey) const
{
    for (const auto& E : FArray) {
        if (E->GetKey() != AKey) continue;
        TPdfObject* V = E->GetValue();
        // A proxy is never returned as such: e.g. a value stored for object 5 yields whatever the
        // manager holds under number 5.
        if (V->GetObjectType() != otVirtualObject) return V;
        return FObjectMgr != nullptr ? FObjectMgr->GetObject(V->GetObjectNumber()) : nullptr;
    }
    return nullptr;
}

TPdfBoolean* TPdfDictionary::PdfBooleanByName(const std::string& AKey) const
{
    // dynamic_cast gives null for a value of another class, e.g. a TPdfReal stored under AKey
    // gives null here.
    return dynamic_cast<TPdfBoolean*>(ValueByName(AKey));
}

TPdfNumber* TPdfDictionary::PdfNumberByName(const std::string& AKey) const
{
    return dynamic_cast<TPdfNumber*>(ValueByName(AKey));
}

TPdfText* TPdfDictionary::PdfTextByName(const std::string& AKey) const
{
    return dynamic_cast<TPdfText*>(ValueByName(AKey));
}

TPdfReal* TPdfDictionary::PdfRealByName(const std::string& AKey) const
{
    return dynamic_cast<TPdfReal*>(ValueByName(AKey));
}

TPdfString* TPdfDictionary::PdfStringByName(const std::string& AKey) const
{
    return dynamic_cast<TPdfString*>(ValueByName(AKey));
}

TPdfName* TPdfDictionary::PdfNameByName(const std::string& AKey) const
{
    return dynamic_cast<TPdfName*>(ValueByName(AKey));
}

TPdfDictionary* TPdfDictionary::PdfDictionaryByName(const std::string& AKey) const
{
    // TPdfStream does not derive from TPdfDictionary, so a stream stored under AKey gives null
    // here.
    return dynamic_cast<TPdfDictionary*>(ValueByName(AKey));
}

TPdfArray* TPdfDictionary::PdfArrayByName(const std::string& AKey) const
{
    return dynamic_cast<TPdfArray*>(ValueByName(AKey));
}

TPdfDictionaryElement* TPdfDictionary::GetItems(int32_t Index) const
{
    CheckListIndex(Index, GetItemCount());
    return FArray[Index].get();
}

void TPdfDictionary::InternalWriteStream(TStream& AStream)
{
    // Each element is written as key, space, value and CRLF, e.g. "<<\r\n/Length 5\r\n>>"; a proxy
    // value appears as "N 0 R".
    WriteString("<<\r\n", AStream);
    for (const auto& E : FArray) {
        if (E->IsInternal()) continue;
        E->Key()->WriteToStream(AStream);
        WriteString(" ", AStream);
        E->GetValue()->WriteToStream(AStream);
        WriteString("\r\n", AStream);
    }
    WriteString(">>", AStream);
}

// ---------------------------------------------------------------------------------------------
// TPdfStream, TPdfBinary

TPdfStream::TPdfStream(TPdfObjectMgr* AObjectMgr)
    : FAttributes(std::make_unique<TPdfDictionary>(AObjectMgr)), FStream(std::make_unique<TMemoryStream>())
{
    // The attribute dictionary is held by the stream, so it cannot also be added to another
    // container.
    FAttributes->SetHeldBy(this);
    // Length starts at 0 and Filter as an empty array; each write replaces Length with the real
    // byte count.
    FAttributes->AddItem("Length", std::make_unique<TPdfNumber>(0));
    FAttributes->AddItem("Filter", std::make_unique<TPdfArray>(AObjectMgr));
}

TPdfStream::~TPdfStream() = default;

void TPdfStream::InternalWriteStream(TStream& AStream)
{
    // Looked up by name on every write, so a Length replaced by a non-number raises instead of
    // writing a wrong length.
    TPdfNumber* Length = FAttributes->PdfNumberByName("Length");
    if (Length == nullptr) throw EPdfInvalidOperation("WriteToStream --stream has no Length.");
    const int64_t Size = FStream->GetSize();
    // The size is checked against kPdfLargestStream before it is narrowed to int32_t below.
    if (Size > kPdfLargestStream) throw EPdfInvalidValue("WriteToStream --stream too large.");

    // Nothing is compressed, so the stream must never be announced as compressed.
    if (TPdfArray* Filter = FAttributes->PdfArrayByName("Filter")) Filter->RemoveName("FlateDecode");
    // Length is set before the attributes are written, so the written length matches the bytes
    // that follow; e.g. 5 bytes give "/Length 5".
    Length->SetValue(static_cast<int32_t>(Size));

    FAttributes->WriteToStream(AStream);
    WriteString("\r\nstream\r\n", AStream);
    // An empty stream writes nothing between the keywords: "\r\nstream\r\n" followed directly by
    // "\nendstream".
    if (Size > 0) FStream->SaveToStream(AStream);
    WriteString("\nendstream", AStream);
}

TPdfBinary::TPdfBinary() : FStream(std::make_unique<TMemoryStream>()) {}

TPdfBinary::~TPdfBinary() = default;

void TPdfBinary::InternalWriteStream(TStream& AStream)
{
    const int64_t Size = FStream->GetSize();
    // Only the bytes are written, with no dictionary or keywords around them.
    if (Size > 0) FStream->SaveToStream(AStream);
}

// ---------------------------------------------------------------------------------------------
// Value encodings

TMbcsByteType ByteType(const std::string&, size_t)
{
    return mbSingleByte;
}

std::string EscapeText(const std::string& Value)
{
    // Parallel tables: the character at index i of EscapeChars is written as a backslash plus
    // ReplaceChars[i], so a newline becomes \n and ( becomes \(.
    static const char EscapeChars[] = {'(', ')', '\\', '\r', '\n', '\t', '\b', '\f'};
    static const char ReplaceChars[] = {'(', ')', '\\', 'r', 'n', 't', 'b', 'f'};
    std::string Result;
    Result.reserve(Value.size());
    for (char C : Value) {
        const auto* P = std::find(std::begin(EscapeChars), std::end(EscapeChars), C);
        if (P != std::end(EscapeChars)) {
            Result += '\\';
            Result += ReplaceChars[P - std::begin(EscapeChars)];
        } else {
            Result += C;
        }
    }
    return Result;
}

std::string StrToHex(const std::string& Value)
{
    std::string Result;
    Result.reserve(Value.size() * 2);
    for (char C : Value) {
        const auto B = static_cast<unsigned char>(C);
        // High nibble first, e.g. "AB" gives "4142".
        Result += HexDigits[B >> 4];
        Result += HexDigits[B & 15];
    }
    return Result;
}

std::string StrToUnicodeHex(const std::string& Value)
{
    // Windows-1250 holds only characters of the basic plane: one UTF-16 unit per character.
    const std::string Utf8 = Win1250ToUtf8(Value);
    std::string Result;
    for (size_t I = 0; I < Utf8.size();) {
        const auto B = static_cast<unsigned char>(Utf8[I]);
        uint32_t Cp;
        int Extra;
        // UTF-8 is decoded by the lead byte: below 0x80 a single byte, below 0xE0 a two-byte
        // sequence keeping 5 bits, otherwise a three-byte sequence keeping 4 bits.
        if (B < 0x80) {
            Cp = B;
            Extra = 0;
        } else if (B < 0xE0) {
            Cp = B & 0x1F;
            Extra = 1;
        } else {
            Cp = B & 0x0F;
            Extra = 2;
        }
        ++I;
        // Each continuation byte adds 6 bits, e.g. C5 A0 gives (0x05 << 6) | 0x20 = 0x160. The
        // size test stops decoding at the end of a cut-off sequence.
        for (int K = 0; K < Extra && I < Utf8.size(); ++K, ++I)
            Cp = (Cp << 6) | (static_cast<unsigned char>(Utf8[I]) & 0x3F);
        // Four digits per code point, high nibble first, so 'A' gives "0041" and 0x160 gives
        // "0160".
        for (int Shift = 12; Shift >= 0; Shift -= 4)
            Result += HexDigits[(Cp >> Shift) & 15];
    }
    return Result;
}

std::string GetUnicodeHeader()
{
    return "FEFF001B" + StrToHex("en") + "001B";
}

bool HasMultiByteString(const std::string& Value)
{
    for (size_t I = 0; I < Value.size(); ++I)
        if (ByteType(Value, I) != mbSingleByte) return true;
    return false;
}

int32_t GetCharCount(const std::string& Text)
{
    int32_t Result = 0;
    for (size_t I = 0; I < Text.size(); ++I) {
        const TMbcsByteType T = ByteType(Text, I);
        // Lead bytes count and trail bytes do not, so each character counts once whatever its byte
        // length.
        if (T == mbSingleByte || T == mbLeadByte) ++Result;
    }
    return Result;
}

std::string DateTimeToPdfDate(TDateTime)
{
    int Y, Mo, D, H, Mi, S, Ms;
    const TDateTime Moment = Now();
    DecodeDate(Moment, Y, Mo, D);
    DecodeTime(Moment, H, Mi, S, Ms);
    char Buf[32];
    // Produces exactly 16 characters, "D:" plus 14 digits, which is the layout PdfDateToDateTime
    // reads back.
    std::snprintf(Buf, sizeof Buf, "D:%04d%02d%02d%02d%02d%02d", Y, Mo, D, H, Mi, S);
    return Buf;
}

namespace {

// A field of a PDF date: decimal digits only.
int DateField(const std::string& AText, size_t APos, size_t ALen)
{
    const std::string Field = AText.substr(APos, ALen);
    int Value = 0;
    const auto [Ptr, Ec] = std::from_chars(Field.data(), Field.data() + Field.size(), Value);
    // from_chars accepts a leading minus for int, so a minus is refused separately; a field such
    // as "1a" fails the end-pointer test, and " 1" fails to parse at all.
    if (Ec != std::errc() || Ptr != Field.data() + Field.size() || Field[0] == '-')
        throw EConvertError("'" + Field + "' is not a valid integer value");
    return Value;
}

} // namespace

TDateTime PdfDateToDateTime(const std::string& AText)
{
    // Fields start at index 2, so the first two characters are skipped unchecked; the year takes 4
    // digits and every other field takes 2.
    if (AText.size() != 16) throw EConvertError("");
    const int Year = DateField(AText, 2, 4);
    const int Month = DateField(AText, 6, 2);
    const int Day = DateField(AText, 8, 2);
    const int Hour = DateField(AText, 10, 2);
    const int Minute = DateField(AText, 12, 2);
    const int Second = DateField(AText, 14, 2);
    return EncodeDate(Year, Month, Day) + EncodeTime(Hour, Minute, Second, 0);
}

std::string FloatToStrR(double Value)
{
    if (!std::isfinite(Value)) throw EPdfInvalidValue("FloatToStrR --invalid value.");
    // Hundredths, cut toward zero after adding a half; the extended type keeps Value * 100 exact.
    const long double T = std::trunc(static_cast<long double>(Value) * 100.0L + 0.5L);
    char Buf[8192];
    // Whole numbers below 2^53 print as integers: the extended type would go through printf.
    const auto [End, Ec] =
        std::fabs(T) < 0x1p53L
            ? std::to_chars(Buf, Buf + sizeof Buf, static_cast<int64_t>(std::fabs(T)))
            : std::to_chars(Buf, Buf + sizeof Buf, std::fabs(T), std::chars_format::fixed, 0);
    std::string Digits(Buf, End);
    // Digits is padded to at least three, so there is always one integer digit and two fraction
    // digits to split; e.g. 0.05 gives T = 5, then "005", then "0" and "05", giving "0.05".
    if (Digits.size() < 3) Digits.insert(0, 3 - Digits.size(), '0');
    std::string Result = T < 0 ? "-" : "";
    Result += Digits.substr(0, Digits.size() - 2);
    std::string Fraction = Digits.substr(Digits.size() - 2);
    // Trailing zeros go, and the point too when no fraction digit is left: 3.14159 gives T = 314
    // and "3.14", 2.5 gives 250 and "2.5", 7 gives 700 and "7".
    while (!Fraction.empty() && Fraction.back() == '0')
        Fraction.pop_back();
    if (!Fraction.empty()) Result += "." + Fraction;
    return Result;
}

std::string FloatToPdfReal(double Value)
{
    if (!std::isfinite(Value)) throw EPdfInvalidValue("WriteToStream --invalid value.");
    // The exact decimal expansion of the double: 1074 fraction digits hold every one.
    char Buf[1600];
    const auto [End, Ec] =
        std::to_chars(Buf, Buf + sizeof Buf, std::fabs(Value), std::chars_format::fixed, 1074);
    const std::string Text(Buf, End);
    const size_t Point = Text.find('.');
    // Digits holds the integer and fraction digits without the point, and IntLen marks where the
    // point was; e.g. 0.1 gives "0100…" with IntLen 1.
    std::string Digits = Text.substr(0, Point) + Text.substr(Point + 1);
    size_t IntLen = Point;

    // Keep at most 15 fraction digits and at most 16 significant digits.
    const size_t FirstSig = std::min(Digits.find_first_not_of('0'), Digits.size());
    // For 0.1, FirstSig is 1, so Cut = min(16, 17) = 16. For 1e20, FirstSig is 0, which limits Cut
    // to 16 while IntLen is 21.
    const size_t Cut = std::min(IntLen + 15, FirstSig + 16);
    // Only the first dropped digit decides the rounding, applied to the magnitude; the sign is
    // added afterwards. For 0.1 that digit is '0', so the result is "0.1".
    const bool RoundUp = Cut < Digits.size() && Digits[Cut] >= '5';
    Digits.resize(Cut);
    if (RoundUp) {
        size_t I = Cut;
        // The carry turns trailing 9s into 0s; if every kept digit was 9, a leading 1 is added and
        // the integer part grows, e.g. kept "99" with IntLen 2 becomes "100" with IntLen 3.
        while (I > 0 && Digits[I - 1] == '9')
            Digits[--I] = '0';
        if (I > 0) {
            ++Digits[I - 1];
        } else {
            Digits.insert(0, 1, '1');
            ++IntLen;
        }
    }
    // When Cut fell inside the integer part, zeros restore its length: 1e20 keeps 16 digits and
    // gets 5 zeros back.
    if (Digits.size() < IntLen) Digits.append(IntLen - Digits.size(), '0');

    std::string Int = Digits.substr(0, IntLen);
    Int.erase(0, std::min(Int.find_first_not_of('0'), Int.size()));
    std::string Fraction = Digits.substr(IntLen);
    while (!Fraction.empty() && Fraction.back() == '0')
        Fraction.pop_back();
    if (Int.empty()) Int.push_back('0');
    // No minus sign is written when the text is zero, so -1e-20, whose digits are all cut, prints
    // "0" and not "-0".
    std::string Result = (Value < 0 && (Int != "0" || !Fraction.empty())) ? "-" : "";
    Result += Int;
    if (!Fraction.empty()) Result += "." + Fraction;
    return Result;
}

void WriteString(const std::string& Value, TStream& AStream)
{
    // An empty value makes no WriteBuffer call at all.
    if (!Value.empty()) AStream.WriteBuffer(Value.data(), static_cast<int64_t>(Value.size()));
}

std::string GetTypeOf(const TPdfDictionary* ADictionary)
{
    if (ADictionary == nullptr) throw EPdfInvalidValue("GetTypeOf --dictionary is null.");
    // A missing Type key and a Type holding another class both give the empty string.
    const TPdfName* Name = ADictionary->PdfNameByName("Type");
    return Name != nullptr ? Name->Value() : std::string();
}

TPdfRect PdfRect(float Left, float Top, float Right, float Bottom)
{
    return TPdfRect{Left, Top, Right, Bottom};
}
