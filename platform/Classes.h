// The object roots, the class table (classes by name, letter case ignored) and byte streams.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/SysUtils.h"

// Root of the class families; polymorphic so that a found class can be checked with dynamic_cast.
class TObject {
public:
    virtual ~TObject() = default;
};

// Root of the classes that the class table can make by name.
class TPersistent : public TObject {};

// A class reference: its name and a factory for a plain instance.
struct TClassInfo {
    std::string Name;
    std::function<std::unique_ptr<TPersistent>()> Create;
};
using TPersistentClass = const TClassInfo*;

// The class reference of T (one per type, made on first use); T must be default-constructible.
template <class T>
TPersistentClass ClassOf(const char* AName)
{
    static const TClassInfo Info{AName, [] { return std::unique_ptr<TPersistent>(new T()); }};
    return &Info;
}

// Enters AClass under its name; a name already held (ignoring case) keeps its first class.
void RegisterClass(TPersistentClass AClass);
// Takes AClass out of the table; nothing happens when it is absent.
void UnRegisterClass(TPersistentClass AClass);
// The class registered under AName, ignoring letter case, or null.
TPersistentClass GetClass(const std::string& AName);

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A byte stream with a position and a size; 64-bit throughout.
class TStream : public TObject {
public:
    virtual int64_t Read(void* ABuffer, int64_t ACount) = 0;
    virtual int64_t Write(const void* ABuffer, int64_t ACount) = 0;
    virtual int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) = 0;
    virtual void SetSize(int64_t ANewSize) = 0;

    int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t APos) { Seek(APos, TSeekOrigin::soBeginning); }
    virtual int64_t GetSize();

    // Read or write exactly ACount bytes, else EReadError / EWriteError.
    void ReadBuffer(void* ABuffer, int64_t ACount);
    void WriteBuffer(const void* ABuffer, int64_t ACount);
    // Copies ACount bytes from ASource's position; ACount 0 copies all of ASource from its start.
    int64_t CopyFrom(TStream& ASource, int64_t ACount);
};

// A growable byte buffer in memory.
class TMemoryStream : public TStream {
public:
    int64_t Read(void* ABuffer, int64_t ACount) override;
    int64_t Write(const void* ABuffer, int64_t ACount) override;
    int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
    void SetSize(int64_t ANewSize) override;
    int64_t GetSize() override { return static_cast<int64_t>(FData.size()); }

    const char* Memory() const { return FData.data(); }
    char* Memory() { return FData.data(); }
    void Clear();
    void Reserve(int64_t ACapacity) { FData.reserve(static_cast<size_t>(ACapacity)); }
    void LoadFromFile(const std::string& AFileName);
    void SaveToFile(const std::string& AFileName);
    // The whole content as a byte string.
    std::string DataString() const { return FData; }

private:
    std::string FData;
    int64_t FPosition = 0;
};

enum TFileMode { fmCreate, fmOpenRead, fmOpenWrite, fmOpenReadWrite };

// A file stream with its own buffer, so many small writes make few system calls.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& AFileName, TFileMode AMode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* ABuffer, int64_t ACount) override;
    int64_t Write(const void* ABuffer, int64_t ACount) override;
    int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
    void SetSize(int64_t ANewSize) override;
    int64_t GetSize() override;

    // Writes the buffered bytes to the file; raises EWriteError when the system refuses them.
    void Flush();
    const std::string& FileName() const { return FFileName; }

private:
    void FlushWrites();
    void DropReads();

    std::string FFileName;
    int FHandle = -1;
    std::vector<char> FBuffer;
    size_t FWriteLen = 0;              // bytes waiting to be written
    size_t FReadPos = 0, FReadLen = 0; // read-ahead window
    int64_t FFilePos = 0;              // the descriptor's position
};
