// The cross-reference table (the document's object manager) and the writers of the file header
// and trailer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/PdfTypes.h"

// One line of the cross-reference section. An "n" entry owns its object.
class TPdfXrefEntry : public TObject {
public:
    // With an object: type "n", generation copied, owns AValue. With null: type "f", generation 0.
    explicit TPdfXrefEntry(TPdfObject* AValue);
    ~TPdfXrefEntry() override;
    TPdfXrefEntry(const TPdfXrefEntry&) = delete;
    TPdfXrefEntry& operator=(const TPdfXrefEntry&) = delete;

    // The 18 characters "oooooooooo ggggg t" of the entry line, without its line end.
    std::string GetAsString() const;

    const std::string& GetEntryType() const { return FEntryType; }
    // Position of the object's "N 0 obj" line in the output; -1 until it is written.
    int64_t GetByteOffset() const { return FByteOffset; }
    void SetByteOffset(int64_t AValue) { FByteOffset = AValue; }
    int32_t GetGenerationNumber() const { return FGenerationNumber; }
    void SetGenerationNumber(int32_t AValue) { FGenerationNumber = AValue; }
    TPdfObject* GetValue() const { return FValue.get(); }

private:
    std::string FEntryType;
    int64_t FByteOffset = -1;
    int32_t FGenerationNumber = 0;
    std::unique_ptr<TPdfObject> FValue;
};

// Numbers the indirect objects of a document and owns them; entry 0 is the free entry.
class TPdfXref : public TPdfObjectMgr {
public:
    TPdfXref();
    ~TPdfXref() override;
    TPdfXref(const TPdfXref&) = delete;
    TPdfXref& operator=(const TPdfXref&) = delete;

    // Registers a direct object under the next number and takes ownership of it. Raises
    // EPdfInvalidOperation "AddObject --wrong object type." for an indirect object or proxy, and
    // EPdfInvalidOperation/EPdfInvalidValue for an object a container holds or null; the caller
    // then keeps it.
    void AddObject(TPdfObject* AObject) override;
    // The object of entry ObjectID; null for 0; EListError outside 0 .. GetItemCount() - 1.
    TPdfObject* GetObject(int32_t ObjectID) override;
    // The entry itself; EListError outside 0 .. GetItemCount() - 1.
    TPdfXrefEntry* GetItem(int32_t ObjectID) const;
    // Number of entries, the free entry included.
    int32_t GetItemCount() const { return static_cast<int32_t>(FXrefEntries.size()); }
    // Writes "xref", the one subsection and an entry line of 20 bytes per entry.
    void WriteToStream(TStream& AStream) const;

private:
    std::vector<std::unique_ptr<TPdfXrefEntry>> FXrefEntries;
};

// Writes "%PDF-1.2 \r\n".
class TPdfHeader : public TObject {
public:
    void WriteToStream(TStream& AStream) const;
};

// The trailer dictionary (owned, direct, "Size" first) and the position of the xref section.
class TPdfTrailer : public TObject {
public:
    // Makes the dictionary with AObjectMgr and adds "Size" 0.
    explicit TPdfTrailer(TPdfObjectMgr* AObjectMgr);
    ~TPdfTrailer() override;
    TPdfTrailer(const TPdfTrailer&) = delete;
    TPdfTrailer& operator=(const TPdfTrailer&) = delete;

    TPdfDictionary& Attributes() { return *FAttributes; }
    int64_t GetXrefAddress() const { return FXrefAddress; }
    void SetXrefAddress(int64_t AValue) { FXrefAddress = AValue; }
    // Writes "trailer", the dictionary, "startxref", the address and "%%EOF".
    void WriteToStream(TStream& AStream);

private:
    std::unique_ptr<TPdfDictionary> FAttributes;
    int64_t FXrefAddress = 0;
};
