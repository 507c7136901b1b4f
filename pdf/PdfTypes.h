// The PDF object tree (scalars, arrays, dictionaries, streams), the object manager interface,
// the value encodings every writer uses, and the small value types shared by the PDF layer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/DateUtils.h"
#include "platform/SysUtils.h"

// ---------------------------------------------------------------------------------------------
// Exceptions of the PDF layer.

VD_DECLARE_EXCEPTION(EPdfInvalidValue, Exception);     // a bad argument value
VD_DECLARE_EXCEPTION(EPdfInvalidOperation, Exception); // a call in the wrong state

// ---------------------------------------------------------------------------------------------
// Small value types shared by the PDF layer and the report layer.

// 32-bit colour, red in the low byte, then green, then blue; zero and negatives mean black.
using TPdfColor = int32_t;

enum TPdfAlignment : uint8_t { paLeftJustify, paRightJustify, paCenter };

enum TTextRenderingMode : uint8_t {
    trFill,
    trStroke,
    trFillThenStroke,
    trInvisible,
    trFillClipping,
    trStrokeClipping,
    trFillStrokeClipping,
    trClipping
};

enum TLineCapStyle : uint8_t { lcButt_End, lcRound_End, lcProjectingSquareEnd };

enum TLineJoinStyle : uint8_t { ljMiterJoin, ljRoundJoin, ljBevelJoin };

enum TPdfPageLayout : uint8_t { plSinglePage, plOneColumn, plTwoColumnLeft, plTwoColumnRight };

enum TPdfPageMode : uint8_t { pmUseNone, pmUseOutlines, pmUseThumbs, pmFullScreen };

enum TPdfViewerPreference : uint8_t {
    vpHideToolbar,
    vpHideMenubar,
    vpHideWindowUI,
    vpFitWindow,
    vpCenterWindow
};

// A set of viewer preferences, member i at bit i.
class TPdfViewerPreferences {
public:
    constexpr TPdfViewerPreferences() = default;
    constexpr TPdfViewerPreferences(std::initializer_list<TPdfViewerPreference> AMembers)
    {
        for (auto M : AMembers)
            Include(M);
    }
    // The set whose members are the set bits of ABits (bits above the last member are dropped).
    static constexpr TPdfViewerPreferences FromBits(uint32_t ABits)
    {
        TPdfViewerPreferences R;
        R.FBits = ABits & 0x1Fu;
        return R;
    }

    constexpr bool Contains(TPdfViewerPreference AMember) const { return (FBits >> AMember) & 1u; }
    constexpr void Include(TPdfViewerPreference AMember) { FBits |= 1u << AMember; }
    constexpr void Exclude(TPdfViewerPreference AMember) { FBits &= ~(1u << AMember); }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr uint32_t Bits() const { return FBits; }
    constexpr bool operator==(const TPdfViewerPreferences&) const = default;

private:
    uint32_t FBits = 0;
};

enum TPdfAnnotationSubType : uint8_t { asTextNotes, asLink };

enum TPdfDestinationType : uint8_t { dtXYZ, dtFit, dtFitH, dtFitV, dtFitR, dtFitB, dtFitBH, dtFitBV };

enum TPdfCompressionMethod : uint8_t { cmNone };

// A rectangle in PDF points.
struct TPdfRect {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;
};

// ---------------------------------------------------------------------------------------------
// The object family.

enum TPdfObjectType : uint8_t { otDirectObject = 0, otIndirectObject = 1, otVirtualObject = 2 };

class TPdfObject;
class TPdfArray;
class TPdfDictionary;

// Registers and numbers indirect objects; implemented by the cross-reference table.
class TPdfObjectMgr : public TObject {
public:
    // Registers a direct object, numbers it and takes ownership of it.
    virtual void AddObject(TPdfObject* AObject) = 0;
    // The registered object with that number.
    virtual TPdfObject* GetObject(int32_t ObjectID) = 0;
};

// Base of every PDF value. New objects are direct with number -1 and generation 0.
class TPdfObject : public TObject {
public:
    TPdfObject() = default;
    TPdfObject(const TPdfObject&) = delete;
    TPdfObject& operator=(const TPdfObject&) = delete;

    TPdfObjectType GetObjectType() const { return FObjectType; }
    int32_t GetObjectNumber() const { return FObjectNumber; }
    int32_t GetGenerationNumber() const { return FGenerationNumber; }
    // Sets the number; the object becomes indirect when Value > 0, else direct.
    void SetObjectNumber(int32_t Value);
    // True while an array, dictionary or stream owns this object (it must not be registered then).
    bool IsHeld() const { return FHeld; }

    // Writes the object where it is used: its value when direct, else "N G R".
    void WriteToStream(TStream& AStream);
    // Writes an indirect object's body: "N G obj\r\n", value, "\r\nendobj\r\n".
    void WriteValueToStream(TStream& AStream);

protected:
    // Writes the value's text form; the base writes nothing.
    virtual void InternalWriteStream(TStream& AStream);

private:
    friend class TPdfVirtualObject;
    friend class TPdfArray;
    friend class TPdfDictionary;
    friend class TPdfStream;
    friend class TPdfTrailer;

    // Marks this object as owned by AOwner (a container, or null for a non-object owner).
    void SetHeldBy(const TPdfObject* AOwner);
    // Raises EPdfInvalidValue when AItem is a direct object some owner already holds, or when
    // storing it in AContainer would make a container hold itself.
    static void CheckCanHold(const TPdfObject* AContainer, const TPdfObject* AItem, const char* AOperation);

    TPdfObjectType FObjectType = otDirectObject;
    int32_t FObjectNumber = -1;
    int32_t FGenerationNumber = 0;
    bool FHeld = false;
    const TPdfObject* FOwner = nullptr; // the container holding this object, when it is one
};

// Stands inside an array or dictionary for an indirect object; holds only its number.
class TPdfVirtualObject : public TPdfObject {
public:
    // The only way to make a proxy: kind otVirtualObject, number AObjectID, generation 0.
    static std::unique_ptr<TPdfVirtualObject> CreateVirtual(int32_t AObjectID);

private:
    TPdfVirtualObject() = default;
};

class TPdfNull : public TPdfObject {
protected:
    void InternalWriteStream(TStream& AStream) override;
};

class TPdfBoolean : public TPdfObject {
public:
    explicit TPdfBoolean(bool AValue) : FValue(AValue) {}
    bool Value() const { return FValue; }
    void SetValue(bool AValue) { FValue = AValue; }

protected:
    void InternalWriteStream(TStream& AStream) override;

private:
    bool FValue;
};

class TPdfNumber : public TPdfObject {
public:
    explicit TPdfNumber(int32_t AValue) : FValue(AValue) {}
    int32_t Value() const { return FValue; }
    void SetValue(int32_t AValue) { FValue = AValue; }

protected:
    void InternalWriteStream(TStream& AStream) override;

private:
    int32_t FValue;
};

// A real; writing a NaN or an infinity raises EPdfInvalidValue.
class TPdfReal : public TPdfObject {
public:
    explicit TPdfReal(double AValue) : FValue(AValue) {}
    double Value() const { return FValue; }
    void SetValue(double AValue) { FValue = AValue; }

protected:
    void InternalWriteStream(TStream& AStream) override;

private:
    double FValue;
};

// A byte string.
class TPdfString : public TPdfObject {
public:
    explicit TPdfString(std::string AValue) : FValue(std::move(AValue)) {}
    const std::string& Value() const { return FValue; }
    void SetValue(std::string AValue) { FValue = std::move(AValue); }

protected:
    void InternalWriteStream(TStream& AStream) override;

private:
    std::string FValue;
};

// A text string in the ANSI code page (Windows-1250).
class TPdfText : public TPdfObject {
public:
    explicit TPdfText(std::string AValue) : FValue(std::move(AValue)) {}
    const std::string& Value() const { return FValue; }
    void SetValue(std::string AValue) { FValue = std::move(AValue); }

protected:
    void InternalWriteStream(TStream& AStream) override;

private:
    std::string FValue;
};

// A name; the value is held without its slash and unescaped.
class TPdfName : public TPdfObject {
public:
    explicit TPdfName(std::string AValue) : FValue(std::move(AValue)) {}
    const std::string& Value() const { return FValue; }
    void SetValue(std::string AValue) { FValue = std::move(AValue); }
    // The name's bytes with "#XX" for blanks, controls, bytes above 126 and the delimiters.
    static std::string EscapeName(const std::string& Value);

protected:
    void InternalWriteStream(TStream& AStream) override;

private:
    std::string FValue;
};

// An ordered list of objects. Owns every stored item: the direct items added and the proxies it
// makes for indirect ones (the indirect objects themselves stay with their manager).
class TPdfArray : public TPdfObject {
public:
    explicit TPdfArray(TPdfObjectMgr* AObjectMgr);
    ~TPdfArray() override;
    // An array holding one new number per integer, in order.
    static std::unique_ptr<TPdfArray> CreateNumArray(TPdfObjectMgr* AObjectMgr,
                                                     std::span<const int32_t> AArray);
    static std::unique_ptr<TPdfArray> CreateNumArray(TPdfObjectMgr* AObjectMgr,
                                                     std::initializer_list<int32_t> AArray);

    // Appends AItem: a direct item passes to the array (ignored when already stored here); an
    // indirect item or proxy is stored as a new proxy of its number and stays with its owner.
    // Raises EPdfInvalidValue for null or a direct item another container holds.
    void AddItem(TPdfObject* AItem);
    // The same for a direct item handed over as unique_ptr.
    void AddItem(std::unique_ptr<TPdfObject> AItem);
    // The item at Index (0-based); a proxy resolved through the manager (null without one).
    TPdfObject* GetItems(int32_t Index) const;
    int32_t GetItemCount() const { return static_cast<int32_t>(FArray.size()); }
    // The first item that is a name equal to AName byte for byte, or null.
    TPdfName* FindName(const std::string& AName) const;
    // Removes that name (freeing it when direct); false when absent.
    bool RemoveName(const std::string& AName);
    TPdfObjectMgr* ObjectMgr() const { return FObjectMgr; }

protected:
    void InternalWriteStream(TStream& AStream) override;

private:
    TPdfObject* Resolve(TPdfObject* AItem) const;

    std::vector<std::unique_ptr<TPdfObject>> FArray;
    TPdfObjectMgr* FObjectMgr;
};

// One key and value of a dictionary; owns its key and value (a direct value or a proxy).
class TPdfDictionaryElement : public TObject {
public:
    // Takes ownership of AValue; raises EPdfInvalidValue "internal error. wrong object." for null.
    TPdfDictionaryElement(const std::string& AKey, TPdfObject* AValue, bool AIsInternal = false);
    ~TPdfDictionaryElement() override;
    TPdfDictionaryElement(const TPdfDictionaryElement&) = delete;
    TPdfDictionaryElement& operator=(const TPdfDictionaryElement&) = delete;

    const std::string& GetKey() const;
    TPdfName* Key() const { return FKey.get(); }
    // The stored value (a proxy stays a proxy here).
    TPdfObject* GetValue() const { return FValue.get(); }
    bool IsInternal() const { return FIsInternal; }

private:
    std::unique_ptr<TPdfName> FKey;
    std::unique_ptr<TPdfObject> FValue;
    bool FIsInternal = false;
};

// Keys with values, in insertion order. Owns its elements, which own their keys and values.
class TPdfDictionary : public TPdfObject {
public:
    explicit TPdfDictionary(TPdfObjectMgr* AObjectMgr);
    ~TPdfDictionary() override;

    // Removes AKey, then appends it with AValue: a direct value passes to the dictionary, an
    // indirect one is stored as a proxy. Null raises EPdfInvalidValue "internal error. wrong
    // object." after the removal; a direct value some container already holds raises before it.
    void AddItem(const std::string& AKey, TPdfObject* AValue);
    void AddItem(const std::string& AKey, std::unique_ptr<TPdfObject> AValue);
    // The same, marked internal: found by lookups, never written.
    void AddInternalItem(const std::string& AKey, TPdfObject* AValue);
    void AddInternalItem(const std::string& AKey, std::unique_ptr<TPdfObject> AValue);
    void AddNumberItem(const std::string& AKey, int32_t AValue);
    void AddNameItem(const std::string& AKey, const std::string& AValue);
    // Removes and frees the first element with that key; nothing when absent.
    void RemoveItem(const std::string& AKey);
    // The value of AKey, a proxy resolved (null without a manager); null when absent.
    TPdfObject* ValueByName(const std::string& AKey) const;

    // Typed lookups: null when absent or of another class.
    TPdfBoolean* PdfBooleanByName(const std::string& AKey) const;
    TPdfNumber* PdfNumberByName(const std::string& AKey) const;
    TPdfText* PdfTextByName(const std::string& AKey) const;
    TPdfReal* PdfRealByName(const std::string& AKey) const;
    TPdfString* PdfStringByName(const std::string& AKey) const;
    TPdfName* PdfNameByName(const std::string& AKey) const;
    TPdfDictionary* PdfDictionaryByName(const std::string& AKey) const;
    TPdfArray* PdfArrayByName(const std::string& AKey) const;

    // The elements in order, internal ones included; an index outside raises EListError.
    TPdfDictionaryElement* GetItems(int32_t Index) const;
    int32_t GetItemCount() const { return static_cast<int32_t>(FArray.size()); }
    TPdfObjectMgr* ObjectMgr() const { return FObjectMgr; }

protected:
    void InternalWriteStream(TStream& AStream) override;

private:
    void AddElement(const std::string& AKey, TPdfObject* AValue, bool AIsInternal);

    std::vector<std::unique_ptr<TPdfDictionaryElement>> FArray;
    TPdfObjectMgr* FObjectMgr;
};

// A stream: an attribute dictionary (holding "Length" and "Filter" from the start) and bytes.
class TPdfStream : public TPdfObject {
public:
    explicit TPdfStream(TPdfObjectMgr* AObjectMgr);
    ~TPdfStream() override;

    TPdfDictionary& Attributes() { return *FAttributes; }
    const TPdfDictionary& Attributes() const { return *FAttributes; }
    TMemoryStream& Stream() { return *FStream; }

protected:
    // Sets "Length" to the byte count, drops "FlateDecode" from "Filter", writes the stream.
    void InternalWriteStream(TStream& AStream) override;

private:
    std::unique_ptr<TPdfDictionary> FAttributes;
    std::unique_ptr<TMemoryStream> FStream;
};

// Raw bytes written unchanged.
class TPdfBinary : public TPdfObject {
public:
    TPdfBinary();
    ~TPdfBinary() override;
    TMemoryStream& Stream() { return *FStream; }

protected:
    void InternalWriteStream(TStream& AStream) override;

private:
    std::unique_ptr<TMemoryStream> FStream;
};

// An external object.
class TPdfXObject : public TPdfStream {
public:
    using TPdfStream::TPdfStream;
};

// An image external object.
class TPdfImage : public TPdfXObject {
public:
    using TPdfXObject::TPdfXObject;
};

// ---------------------------------------------------------------------------------------------
// Value encodings.

enum TMbcsByteType : uint8_t { mbSingleByte = 0, mbLeadByte = 1, mbTrailByte = 2 };

// Byte classification: every byte of every string is a single-byte character here.
TMbcsByteType ByteType(const std::string& S, size_t Index);

// Value with backslash escapes for ( ) \ CR LF TAB BS FF.
std::string EscapeText(const std::string& Value);
// Two upper-case hexadecimal digits per byte.
std::string StrToHex(const std::string& Value);
// The Windows-1250 bytes as UTF-16 code units, four upper-case hexadecimal digits each.
std::string StrToUnicodeHex(const std::string& Value);
// "FEFF001B656E001B": the marker that opens a hexadecimal text string.
std::string GetUnicodeHeader();
// Whether Value holds a byte that is not a single-byte character (never, here).
bool HasMultiByteString(const std::string& Value);
// The number of characters of Text (its byte count, here).
int32_t GetCharCount(const std::string& Text);
// "D:yyyymmddhhnnss" of the moment of the call; ADate does not enter the text.
std::string DateTimeToPdfDate(TDateTime ADate);
// The date-time of a 16-character PDF date; raises EConvertError for any other text.
TDateTime PdfDateToDateTime(const std::string& AText);
// Value with at most two decimals and a period; raises EPdfInvalidValue for NaN and infinities.
std::string FloatToStrR(double Value);
// Value in plain decimals, at most 15 after the point and 16 significant digits, half away from
// zero, no exponent; raises EPdfInvalidValue for NaN and infinities.
std::string FloatToPdfReal(double Value);
// Writes Value's bytes to AStream at its position.
void WriteString(const std::string& Value, TStream& AStream);
// The dictionary's "Type" name, or the empty string.
std::string GetTypeOf(const TPdfDictionary* ADictionary);
// The rectangle of the four values, in this order.
TPdfRect PdfRect(float Left, float Top, float Right, float Bottom);
