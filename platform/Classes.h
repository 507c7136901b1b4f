// The object roots, the class table (classes by name, letter case ignored) and byte streams.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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
template <class T> TPersistentClass ClassOf(const char* AName)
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

// An open file descriptor, closed with the object unless Release takes it; -1 holds none.
struct TFileHandle {
    int Value;
    explicit TFileHandle(int AValue = -1) : Value(AValue) {}
    TFileHandle(TFileHandle&& AOther) noexcept : Value(AOther.Release()) {}
    TFileHandle& operator=(TFileHandle&& AOther) noexcept;
    ~TFileHandle();
    int Release() { return std::exchange(Value, -1); }
};

// The entry of an open descriptor in /proc, through which its file can be opened again or linked.
std::string ProcEntry(int AHandle);
// Opens again with AFlags (O_CLOEXEC and O_NOCTTY added) the file that AFound, an O_PATH descriptor,
// found: as a plain open of it, waiting for a lease holder to let go, and never of anything swapped in
// under its name since. -1 in the handle with errno set where it cannot (ENOENT without /proc).
TFileHandle ReopenFound(int AFound, int AFlags);

// Read-only bytes that several owners keep without copying them. Not for use from several threads.
class TByteBlock {
public:
    virtual ~TByteBlock() = default;
    virtual size_t Size() const = 0;
    // The bytes; a block that stands for a file reads and checks them on first use and keeps them.
    virtual std::string_view View() const = 0;
    // Writes the bytes to AStream; a block that stands for a file copies them from it, checking them on
    // the way, without keeping them.
    virtual void WriteTo(TStream& AStream) const;
};
using TSharedBytes = std::shared_ptr<const TByteBlock>;

// A PDF 1.2 cross-reference table gives each object's offset in ten digits: no object can start past
// this offset, and no file that a PDF embeds can be longer.
constexpr int64_t kPdfLargestOffset = 9'999'999'999;
// The longest stream a document writes: its /Length is a 32-bit signed integer.
constexpr int64_t kPdfLargestStream = 2'147'483'647;

// A block that owns AData.
TSharedBytes MakeSharedBytes(std::string AData);

// Checks a file's size before its bytes are read (for a file of no reported size, the count read so far
// after each piece) and raises to refuse it.
using TSizeCheck = std::function<void(uint64_t ASize)>;

// Reads a regular file once from its start, in pieces of the caller's size, hashing them on the way, and
// then stands for what it read as a block. The file is opened without waiting on it; a file that cannot
// be opened or is not a regular file raises EFOpenError naming it, a failing read EReadError.
class TFileReader {
public:
    // Opens AFileName and passes its reported size to ACheck (if given) before anything is read. A
    // reader made with AForBlock false only reads: Finish may not be called.
    TFileReader(std::string AFileName, TSizeCheck ACheck = {}, bool AForBlock = true);
    ~TFileReader();
    TFileReader(const TFileReader&) = delete;
    TFileReader& operator=(const TFileReader&) = delete;

    // The size the system reports; 0 when it reports none (files of the proc file system).
    uint64_t ReportedSize() const { return FReportedSize; }
    // Reads up to ACount further bytes into ABuffer; fewer only at the end of the file, which is the
    // reported size when there is one.
    size_t Read(char* ABuffer, size_t ACount);
    // Passes over ACount bytes without reading them, no further than the reported size. Only for a reader
    // made with AForBlock false (else EInvalidOperation): a block stands for every byte from the start.
    void Skip(uint64_t ACount);
    // Reads what is left into the start of ABuffer, which is reused from call to call (growing it clears
    // the new space, so it is kept between files), and returns those bytes.
    std::string_view ReadAll(std::string& ABuffer);
    // Reads what is left and returns a block for every byte read. Within the budget of descriptors held
    // (half the process's limit) the block keeps only the open file and a 128-bit hash of the bytes:
    // whenever they are needed it reads the file again and checks them, raising EReadError "Cannot read
    // file ... It changed after it was loaded." when they differ. Beyond the budget the block keeps the
    // bytes themselves. Either way a block is always the bytes of its load, or fails.
    TSharedBytes Finish();

private:
    std::string FFileName;
    TSizeCheck FCheck;
    int FHandle = -1;
    bool FHeld = false;  // the block keeps the descriptor
    bool FKeeps = false; // a block past the budget keeps the bytes, gathered as they are read
    uint64_t FReportedSize = 0, FDone = 0; // FDone: bytes read so far
    uint64_t FDevice = 0, FInode = 0;
    std::string FKept;
    struct THashState;
    std::unique_ptr<THashState> FHash;
};

// Before the file open as AHandle is emptied: every block that stands for that file (the same device and
// inode, whatever name it was loaded by) reads its bytes and keeps them, so that emptying the file
// destroys no loaded picture. A block whose file already changed stays as it is: it fails when used.
// Memory too short to keep them raises EFCreateError naming AFileName, the name being created.
void KeepBlocksOfFile(int AHandle, const std::string& AFileName);

// Reads the whole regular file AFileName into the start of ABuffer and returns those bytes. ABuffer is
// reused from call to call, so that reading many small files touches no fresh memory. ACheck sees the
// size first, as in TFileReader; errors as in TFileReader.
std::string_view ReadRegularFile(const std::string& AFileName, std::string& ABuffer,
                                 const TSizeCheck& ACheck = {});
// Reads the file as ReadRegularFile does (its bytes are ABuffer's first Size() bytes) and returns
// TFileReader::Finish's block for them.
TSharedBytes ReadFileBlock(const std::string& AFileName, std::string& ABuffer, const TSizeCheck& ACheck = {});

// A growable byte buffer in memory. It can also share a read-only block as its content (ShareBytes,
// ShareContent); the first change then copies the block, so sharing is never visible.
class TMemoryStream : public TStream {
public:
    int64_t Read(void* ABuffer, int64_t ACount) override;
    int64_t Write(const void* ABuffer, int64_t ACount) override;
    int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
    void SetSize(int64_t ANewSize) override;
    int64_t GetSize() override { return static_cast<int64_t>(FShared ? FShared->Size() : FData.size()); }

    const char* Memory() const { return Bytes().data(); }
    // Writable memory: a shared block is copied first.
    char* Memory();
    void Clear();
    void Reserve(int64_t ACapacity);
    void LoadFromFile(const std::string& AFileName);
    void SaveToFile(const std::string& AFileName);
    // The whole content as a byte string.
    std::string DataString() const { return std::string(Bytes()); }
    // Writes the whole content to AStream (a shared block of a file straight from the file).
    void SaveToStream(TStream& AStream) const;

    // Makes ABytes the whole content without copying it; the position becomes 0.
    void ShareBytes(TSharedBytes ABytes);
    // The whole content as a block that another owner can keep without copying; the stream goes on
    // reading the same bytes.
    TSharedBytes ShareContent();

private:
    std::string_view Bytes() const { return FShared ? FShared->View() : std::string_view(FData); }
    // Turns a shared content into an own copy before a change.
    void Detach();

    std::string FData;
    TSharedBytes FShared; // when set, the content (read-only); FData is then empty
    int64_t FPosition = 0;
};

enum TFileMode { fmCreate, fmOpenRead, fmOpenWrite, fmOpenReadWrite };

// A file stream with its own buffer, so many small writes make few system calls. fmCreate opens
// read-write, makes a missing file and empties an existing regular file after the blocks loaded from it
// kept their bytes (KeepBlocksOfFile); a FIFO is opened write-only without waiting, so one that no
// process reads is refused ("No such device or address") instead of swallowing the bytes.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& AFileName, TFileMode AMode);
    // Takes the open descriptor AHandle (closed with the stream); AFileName names it in messages.
    TFileStream(int AHandle, const std::string& AFileName);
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
    // Writes the buffered bytes and closes the file. Raises EWriteError naming the file when the system
    // refuses either: network and quota file systems may report a failed write only at the close.
    void Close();
    // The open descriptor, or -1 once closed.
    int Handle() const { return FHandle; }
    // Appends up to ACount bytes of the open file ASource from AOffset, read straight into the stream's
    // buffer, and shows each piece to AOnPiece as it is appended; returns the count appended, less when
    // ASource ends first. A failing read raises EReadError naming ASourceName.
    int64_t WriteFromHandle(int ASource, int64_t AOffset, int64_t ACount, const std::string& ASourceName,
                            const std::function<void(const char*, size_t)>& AOnPiece);
    const std::string& FileName() const { return FFileName; }

private:
    void FlushWrites();
    void DropReads();

    std::string FFileName;
    int FHandle = -1;
    std::unique_ptr<char[]> FBuffer;   // 256 KiB, not cleared: every byte is written before it is read
    size_t FWriteLen = 0;              // bytes waiting to be written
    size_t FReadPos = 0, FReadLen = 0; // read-ahead window
    int64_t FFilePos = 0;              // the descriptor's position
};
