#include "platform/Classes.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <utility>

namespace {

std::vector<TPersistentClass>& ClassTable()
{
    static std::vector<TPersistentClass> Table;
    return Table;
}

constexpr size_t kFileBufferSize = 256 * 1024;
// File times come from a clock that ticks at least every 10 ms; a file unchanged for longer has settled.
constexpr int64_t kSettledNanoseconds = 100'000'000;

} // namespace

void RegisterClass(TPersistentClass AClass)
{
    if (AClass && !GetClass(AClass->Name)) ClassTable().push_back(AClass);
}

void UnRegisterClass(TPersistentClass AClass)
{
    auto& T = ClassTable();
    auto It = std::find(T.begin(), T.end(), AClass);
    if (It != T.end()) T.erase(It);
}

TPersistentClass GetClass(const std::string& AName)
{
    for (TPersistentClass C : ClassTable())
        if (SameText(C->Name, AName)) return C;
    return nullptr;
}

// ---- TStream

int64_t TStream::GetSize()
{
    const int64_t Pos = Seek(0, TSeekOrigin::soCurrent);
    const int64_t Result = Seek(0, TSeekOrigin::soEnd);
    Seek(Pos, TSeekOrigin::soBeginning);
    return Result;
}

void TStream::ReadBuffer(void* ABuffer, int64_t ACount)
{
    if (ACount != 0 && Read(ABuffer, ACount) != ACount) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* ABuffer, int64_t ACount)
{
    if (ACount != 0 && Write(ABuffer, ACount) != ACount) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& ASource, int64_t ACount)
{
    if (ACount == 0) {
        ASource.SetPosition(0);
        ACount = ASource.GetSize();
    }
    if (auto* Mem = dynamic_cast<TMemoryStream*>(&ASource)) {
        // Straight from the source's memory, no bounce buffer.
        const int64_t Pos = Mem->GetPosition();
        if (Pos + ACount > Mem->GetSize()) throw EReadError("Stream read error");
        WriteBuffer(static_cast<const TMemoryStream*>(Mem)->Memory() + Pos, ACount);
        Mem->SetPosition(Pos + ACount);
        return ACount;
    }
    std::vector<char> Buf(static_cast<size_t>(std::min<int64_t>(ACount, kFileBufferSize)));
    int64_t Left = ACount;
    while (Left > 0) {
        const int64_t N = std::min<int64_t>(Left, static_cast<int64_t>(Buf.size()));
        ASource.ReadBuffer(Buf.data(), N);
        WriteBuffer(Buf.data(), N);
        Left -= N;
    }
    return ACount;
}

// ---- TByteBlock

namespace {

class TStringBlock : public TByteBlock {
public:
    explicit TStringBlock(std::string AData) : FData(std::move(AData)) {}
    size_t Size() const override { return FData.size(); }
    std::string_view View() const override { return FData; }

private:
    std::string FData;
};

// What tells that a file still holds the bytes read from it.
struct TFileIdentity {
    dev_t Device;
    ino_t Inode;
    off_t Size;
    timespec Modified;

    explicit TFileIdentity(const struct stat& St)
        : Device(St.st_dev), Inode(St.st_ino), Size(St.st_size), Modified(St.st_mtim)
    {
    }
    bool operator==(const TFileIdentity& A) const
    {
        return Device == A.Device && Inode == A.Inode && Size == A.Size &&
               Modified.tv_sec == A.Modified.tv_sec && Modified.tv_nsec == A.Modified.tv_nsec;
    }
};

// AFileName copied to AName (PATH_MAX bytes): the system then reads it from the stack, since touching
// many scattered heap strings from the kernel costs far more on some virtual machines. False when the
// name is too long (errno ENAMETOOLONG).
bool CopyName(const std::string& AFileName, char* AName)
{
    if (AFileName.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(AName, AFileName.c_str(), AFileName.size() + 1);
    return true;
}

int OpenForReading(const std::string& AFileName)
{
    char Name[PATH_MAX];
    const int Handle = CopyName(AFileName, Name) ? ::open(Name, O_RDONLY | O_CLOEXEC) : -1;
    if (Handle < 0) throw EFOpenError("Cannot open file \"" + AFileName + "\". " + std::strerror(errno));
    return Handle;
}

// Reads up to ACount bytes at AOffset; fewer only at the end of the file.
size_t ReadFullyAt(int AHandle, char* ABuffer, size_t ACount, int64_t AOffset, const std::string& AFileName)
{
    size_t Done = 0;
    while (Done < ACount) {
        const ssize_t N = ::pread(AHandle, ABuffer + Done, ACount - Done, static_cast<off_t>(AOffset + Done));
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) throw EReadError("Cannot read file \"" + AFileName + "\". " + std::strerror(errno));
        if (N == 0) break;
        Done += static_cast<size_t>(N);
    }
    return Done;
}

// Whether the file changed so recently that a change in the same tick of the file system's clock could
// follow unseen: its identity then does not tell its content, so its bytes are kept instead.
bool JustChanged(const struct stat& St)
{
    timespec Now{};
    ::clock_gettime(CLOCK_REALTIME, &Now);
    const auto Nanoseconds = [](const timespec& T) { return int64_t{T.tv_sec} * 1000000000 + T.tv_nsec; };
    return Nanoseconds(Now) - Nanoseconds(St.st_ctim) < kSettledNanoseconds;
}

// An open descriptor, closed with the object unless Release takes it.
struct THandle {
    int Value;
    explicit THandle(int AValue) : Value(AValue) {}
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    ~THandle()
    {
        if (Value >= 0) ::close(Value);
    }
    int Release() { return std::exchange(Value, -1); }
};

// File blocks keep their file open from loading to writing, which spares opening it again by name (a
// path lookup costs more than the read on some machines), up to half the process's descriptor limit.
// The soft limit is raised to the hard one first, as thousands of pictures may wait in one document.
std::atomic<int> GHeldHandles{0};

int HeldHandleBudget()
{
    static const int Budget = [] {
        rlimit Limit{};
        if (::getrlimit(RLIMIT_NOFILE, &Limit) != 0) return 0;
        const rlim_t Wanted = std::min<rlim_t>(Limit.rlim_max, 1 << 16);
        if (Limit.rlim_cur < Wanted) {
            rlimit Raised = Limit;
            Raised.rlim_cur = Wanted;
            if (::setrlimit(RLIMIT_NOFILE, &Raised) == 0) Limit = Raised;
        }
        return static_cast<int>(Limit.rlim_cur / 2);
    }();
    return Budget;
}

// The descriptor for a block to keep, or -1 (AHandle then closes it) when the budget is spent.
int TakeForBlock(THandle& AHandle)
{
    if (GHeldHandles.fetch_add(1) < HeldHandleBudget()) return AHandle.Release();
    GHeldHandles.fetch_sub(1);
    return -1;
}

// A file's bytes, held as the file itself: read again whenever they are needed, from the descriptor
// kept open since loading or else from the file opened again by name.
class TFileBlock : public TByteBlock {
public:
    TFileBlock(std::string AFileName, const TFileIdentity& AIdentity, int AHeldHandle)
        : FFileName(std::move(AFileName)), FIdentity(AIdentity), FHeld(AHeldHandle)
    {
    }
    ~TFileBlock() override
    {
        if (FHeld >= 0) {
            ::close(FHeld);
            GHeldHandles.fetch_sub(1);
        }
    }
    TFileBlock(const TFileBlock&) = delete;
    TFileBlock& operator=(const TFileBlock&) = delete;

    size_t Size() const override { return static_cast<size_t>(FIdentity.Size); }
    const std::string& FileName() const { return FFileName; }
    const TFileIdentity& Identity() const { return FIdentity; }
    std::string_view View() const override
    {
        if (!FLoaded) {
            THandle Opened{-1};
            const int Handle = ReadableHandle(Opened);
            std::string Data(Size(), '\0');
            if (ReadFullyAt(Handle, Data.data(), Size(), 0, FFileName) != Size()) Changed();
            FCache = std::move(Data);
            FLoaded = true;
        }
        return FCache;
    }
    void WriteTo(TStream& AStream) const override
    {
        if (FLoaded) {
            AStream.WriteBuffer(FCache.data(), static_cast<int64_t>(FCache.size()));
            return;
        }
        THandle Opened{-1};
        const int Handle = ReadableHandle(Opened);
        const auto Count = static_cast<int64_t>(Size());
        // A file stream reads the bytes straight into its buffer: no copy but the system's.
        if (auto* File = dynamic_cast<TFileStream*>(&AStream)) {
            if (File->WriteFromHandle(Handle, 0, Count, FFileName) != Count) Changed();
            return;
        }
        thread_local std::vector<char> Piece(kFileBufferSize);
        for (size_t At = 0; At < Size();) {
            const size_t N = ReadFullyAt(Handle, Piece.data(), std::min(Piece.size(), Size() - At),
                                         static_cast<int64_t>(At), FFileName);
            if (N == 0) Changed();
            AStream.WriteBuffer(Piece.data(), static_cast<int64_t>(N));
            At += N;
        }
    }

private:
    [[noreturn]] void Changed() const
    {
        throw EReadError("Cannot read file \"" + FFileName + "\". It changed after it was loaded.");
    }

    // The descriptor to read from: the one kept since loading, or else the file opened again by name into
    // AOpened; checked to be the file loaded, with the size and time it had then.
    int ReadableHandle(THandle& AOpened) const
    {
        if (FHeld < 0) AOpened.Value = OpenForReading(FFileName);
        const int Handle = FHeld >= 0 ? FHeld : AOpened.Value;
        struct stat St {};
        if (::fstat(Handle, &St) != 0 || !(TFileIdentity(St) == FIdentity)) Changed();
        return Handle;
    }

    std::string FFileName;
    TFileIdentity FIdentity;
    int FHeld; // the descriptor kept since loading, or -1
    mutable std::string FCache;
    mutable bool FLoaded = false;
};

} // namespace

void TByteBlock::WriteTo(TStream& AStream) const
{
    const std::string_view Bytes = View();
    AStream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

TSharedBytes MakeSharedBytes(std::string AData)
{
    return std::make_shared<TStringBlock>(std::move(AData));
}

bool IsCurrentFileBlock(const TSharedBytes& ABlock, const std::string& AFileName)
{
    const auto* Block = dynamic_cast<const TFileBlock*>(ABlock.get());
    char Name[PATH_MAX];
    struct stat St {};
    return Block && Block->FileName() == AFileName && CopyName(AFileName, Name) && ::stat(Name, &St) == 0 &&
           TFileIdentity(St) == Block->Identity();
}

namespace {

// The status of an open file; a directory raises EFOpenError as opening it for reading would elsewhere.
struct stat StatOpened(const THandle& AHandle, const std::string& AFileName)
{
    struct stat St {};
    if (::fstat(AHandle.Value, &St) != 0)
        throw EFOpenError("Cannot open file \"" + AFileName + "\". " + std::strerror(errno));
    if (S_ISDIR(St.st_mode)) throw EFOpenError("Cannot open file \"" + AFileName + "\". Is a directory");
    return St;
}

// Reads ACount bytes at AOffset into AOut; false when the file ended sooner.
bool ReadAt(const THandle& AHandle, int64_t AOffset, size_t ACount, std::string& AOut,
            const std::string& AFileName)
{
    AOut.resize(ACount);
    return ReadFullyAt(AHandle.Value, AOut.data(), ACount, AOffset, AFileName) == ACount;
}

} // namespace

TSharedBytes ReadFileEnds(const std::string& AFileName, size_t AHeadSize, std::string& AHead,
                          size_t ATailSize, std::string& ATail)
{
    THandle Handle{OpenForReading(AFileName)};
    const struct stat St = StatOpened(Handle, AFileName);
    if (!S_ISREG(St.st_mode) || St.st_size <= 0 || JustChanged(St)) return nullptr;
    const auto Size = static_cast<size_t>(St.st_size);
    const size_t Head = std::min(AHeadSize, Size), Tail = std::min(ATailSize, Size);
    if (!ReadAt(Handle, 0, Head, AHead, AFileName)) return nullptr;
    if (Head == Size) {
        ATail.assign(AHead, Size - Tail, Tail);
    } else if (!ReadAt(Handle, static_cast<int64_t>(Size - Tail), Tail, ATail, AFileName)) {
        return nullptr;
    }
    return std::make_shared<TFileBlock>(AFileName, TFileIdentity(St), TakeForBlock(Handle));
}

TSharedBytes ReadFileBlock(const std::string& AFileName, std::string& ABuffer)
{
    THandle Handle{OpenForReading(AFileName)};
    const struct stat St = StatOpened(Handle, AFileName);

    // A plain file is read up to the size the system reports (a later change shows when the bytes are
    // read again); anything else up to its end.
    const bool Plain = S_ISREG(St.st_mode) && St.st_size > 0;
    size_t Size = 0;
    ABuffer.resize(Plain ? static_cast<size_t>(St.st_size) : 64 * 1024);
    for (;;) {
        Size += ReadFullyAt(Handle.Value, ABuffer.data() + Size, ABuffer.size() - Size,
                            static_cast<int64_t>(Size), AFileName);
        if (Plain || Size < ABuffer.size()) break;
        ABuffer.resize(ABuffer.size() * 2);
    }
    ABuffer.resize(Size);
    if (Plain && static_cast<off_t>(Size) == St.st_size && !JustChanged(St))
        return std::make_shared<TFileBlock>(AFileName, TFileIdentity(St), TakeForBlock(Handle));
    return MakeSharedBytes(ABuffer);
}

// ---- TMemoryStream

int64_t TMemoryStream::Read(void* ABuffer, int64_t ACount)
{
    if (ACount <= 0 || FPosition >= GetSize()) return 0;
    const int64_t N = std::min(ACount, GetSize() - FPosition);
    std::memcpy(ABuffer, Bytes().data() + FPosition, static_cast<size_t>(N));
    FPosition += N;
    return N;
}

int64_t TMemoryStream::Write(const void* ABuffer, int64_t ACount)
{
    if (ACount <= 0) return 0;
    Detach();
    const auto Pos = static_cast<size_t>(FPosition);
    const auto Count = static_cast<size_t>(ACount);
    if (Pos == FData.size())
        FData.append(static_cast<const char*>(ABuffer), Count);
    else {
        if (Pos + Count > FData.size()) FData.resize(Pos + Count);
        std::memcpy(FData.data() + Pos, ABuffer, Count);
    }
    FPosition += ACount;
    return ACount;
}

int64_t TMemoryStream::Seek(int64_t AOffset, TSeekOrigin AOrigin)
{
    int64_t Base = 0;
    if (AOrigin == TSeekOrigin::soCurrent) Base = FPosition;
    if (AOrigin == TSeekOrigin::soEnd) Base = GetSize();
    const int64_t NewPos = Base + AOffset;
    if (NewPos < 0) throw EStreamError("Stream seek error");
    if (NewPos > GetSize()) {
        Detach();
        FData.resize(static_cast<size_t>(NewPos));
    }
    FPosition = NewPos;
    return FPosition;
}

void TMemoryStream::SetSize(int64_t ANewSize)
{
    if (ANewSize < 0) throw EStreamError("Stream seek error");
    Detach();
    FData.resize(static_cast<size_t>(ANewSize));
    FPosition = std::min(FPosition, ANewSize);
}

char* TMemoryStream::Memory()
{
    Detach();
    return FData.data();
}

void TMemoryStream::Clear()
{
    FShared.reset();
    FData.clear();
    FPosition = 0;
}

void TMemoryStream::Reserve(int64_t ACapacity)
{
    Detach();
    FData.reserve(static_cast<size_t>(ACapacity));
}

void TMemoryStream::LoadFromFile(const std::string& AFileName)
{
    TFileStream F(AFileName, fmOpenRead);
    const int64_t Size = F.GetSize();
    std::string Data(static_cast<size_t>(Size), '\0');
    F.ReadBuffer(Data.data(), Size);
    FShared.reset();
    FData = std::move(Data);
    FPosition = 0;
}

void TMemoryStream::SaveToFile(const std::string& AFileName)
{
    TFileStream F(AFileName, fmCreate);
    F.WriteBuffer(Bytes().data(), GetSize());
    F.Flush();
}

void TMemoryStream::SaveToStream(TStream& AStream) const
{
    if (FShared)
        FShared->WriteTo(AStream);
    else
        AStream.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
}

void TMemoryStream::ShareBytes(TSharedBytes ABytes)
{
    FData.clear();
    FShared = std::move(ABytes);
    FPosition = 0;
}

TSharedBytes TMemoryStream::ShareContent()
{
    if (!FShared) {
        FShared = MakeSharedBytes(std::move(FData));
        FData.clear();
    }
    return FShared;
}

void TMemoryStream::Detach()
{
    if (!FShared) return;
    FData.assign(FShared->View());
    FShared.reset();
}

// ---- TFileStream

TFileStream::TFileStream(const std::string& AFileName, TFileMode AMode) : FFileName(AFileName)
{
    int Flags = O_RDONLY;
    if (AMode == fmCreate) Flags = O_RDWR | O_CREAT | O_TRUNC;
    if (AMode == fmOpenWrite) Flags = O_WRONLY;
    if (AMode == fmOpenReadWrite) Flags = O_RDWR;
    FHandle = ::open(AFileName.c_str(), Flags | O_CLOEXEC, 0666);
    if (FHandle < 0) {
        const std::string Why = std::strerror(errno);
        if (AMode == fmCreate) throw EFCreateError("Cannot create file \"" + AFileName + "\". " + Why);
        throw EFOpenError("Cannot open file \"" + AFileName + "\". " + Why);
    }
    struct stat St {};
    if (::fstat(FHandle, &St) == 0 && S_ISDIR(St.st_mode)) {
        ::close(FHandle);
        FHandle = -1;
        throw EFOpenError("Cannot open file \"" + AFileName + "\". Is a directory");
    }
    FBuffer.resize(kFileBufferSize);
}

TFileStream::~TFileStream()
{
    if (FHandle < 0) return;
    try {
        FlushWrites();
    } catch (...) {
        // A destructor cannot report; callers that care call Flush first.
    }
    ::close(FHandle);
}

namespace {

// Writes all ACount bytes of AData to AHandle, adding what is written to AFilePos. A refusal raises
// EWriteError with the file's name and the system's reason, taken at once before anything can change
// errno.
void WriteFully(int AHandle, const char* AData, size_t ACount, int64_t& AFilePos,
                const std::string& AFileName)
{
    while (ACount > 0) {
        const ssize_t N = ::write(AHandle, AData, ACount);
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) {
            const std::string Why = N < 0 ? std::strerror(errno) : "Nothing was written";
            throw EWriteError("Cannot write file \"" + AFileName + "\". " + Why);
        }
        AData += N;
        ACount -= static_cast<size_t>(N);
        AFilePos += N;
    }
}

} // namespace

void TFileStream::FlushWrites()
{
    const size_t Count = FWriteLen;
    FWriteLen = 0; // a failed write drops the buffered bytes, so the destructor does not try them again
    WriteFully(FHandle, FBuffer.data(), Count, FFilePos, FFileName);
}

void TFileStream::DropReads()
{
    if (FReadLen > FReadPos)
        FFilePos = ::lseek(FHandle, static_cast<off_t>(FFilePos - static_cast<int64_t>(FReadLen - FReadPos)),
                           SEEK_SET);
    FReadPos = FReadLen = 0;
}

void TFileStream::Flush()
{
    FlushWrites();
}

int64_t TFileStream::WriteFromHandle(int ASource, int64_t AOffset, int64_t ACount,
                                     const std::string& ASourceName)
{
    DropReads();
    int64_t Done = 0;
    while (Done < ACount) {
        if (FWriteLen == FBuffer.size()) FlushWrites();
        const size_t Want = std::min(FBuffer.size() - FWriteLen, static_cast<size_t>(ACount - Done));
        const size_t N = ReadFullyAt(ASource, FBuffer.data() + FWriteLen, Want, AOffset + Done, ASourceName);
        FWriteLen += N;
        Done += static_cast<int64_t>(N);
        if (N < Want) break; // the source ended
    }
    return Done;
}

int64_t TFileStream::Read(void* ABuffer, int64_t ACount)
{
    FlushWrites();
    auto* Out = static_cast<char*>(ABuffer);
    int64_t Done = 0;
    while (Done < ACount) {
        if (FReadPos == FReadLen) {
            const ssize_t N = ::read(FHandle, FBuffer.data(), FBuffer.size());
            if (N < 0 && errno == EINTR) continue;
            if (N <= 0) break;
            FFilePos += N;
            FReadPos = 0;
            FReadLen = static_cast<size_t>(N);
        }
        const size_t Take = std::min(static_cast<size_t>(ACount - Done), FReadLen - FReadPos);
        std::memcpy(Out + Done, FBuffer.data() + FReadPos, Take);
        FReadPos += Take;
        Done += static_cast<int64_t>(Take);
    }
    return Done;
}

int64_t TFileStream::Write(const void* ABuffer, int64_t ACount)
{
    if (ACount <= 0) return 0;
    DropReads();
    const auto* In = static_cast<const char*>(ABuffer);
    auto Count = static_cast<size_t>(ACount);
    if (FWriteLen + Count <= FBuffer.size()) {
        std::memcpy(FBuffer.data() + FWriteLen, In, Count);
        FWriteLen += Count;
        return ACount;
    }
    FlushWrites();
    if (Count >= FBuffer.size()) {
        // Large blocks go straight to the file.
        WriteFully(FHandle, In, Count, FFilePos, FFileName);
        return ACount;
    }
    std::memcpy(FBuffer.data(), In, Count);
    FWriteLen = Count;
    return ACount;
}

int64_t TFileStream::Seek(int64_t AOffset, TSeekOrigin AOrigin)
{
    if (AOrigin == TSeekOrigin::soCurrent && AOffset == 0)
        return FFilePos + static_cast<int64_t>(FWriteLen) - static_cast<int64_t>(FReadLen - FReadPos);
    FlushWrites();
    DropReads();
    const int Whence = AOrigin == TSeekOrigin::soBeginning ? SEEK_SET
                       : AOrigin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                           : SEEK_END;
    const off_t R = ::lseek(FHandle, static_cast<off_t>(AOffset), Whence);
    if (R < 0) throw EStreamError("Stream seek error");
    FFilePos = R;
    return R;
}

void TFileStream::SetSize(int64_t ANewSize)
{
    FlushWrites();
    DropReads();
    if (::ftruncate(FHandle, static_cast<off_t>(ANewSize)) != 0) throw EStreamError("Stream size error");
    if (FFilePos > ANewSize) Seek(ANewSize, TSeekOrigin::soBeginning);
}

int64_t TFileStream::GetSize()
{
    struct stat St {};
    if (::fstat(FHandle, &St) != 0) throw EStreamError("Stream size error");
    return std::max<int64_t>(St.st_size, FFilePos + static_cast<int64_t>(FWriteLen));
}
