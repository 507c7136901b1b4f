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
#include <map>
#include <mutex>
#include <utility>

#include <xxhash.h>
#if defined(__x86_64__)
#include <xxh_x86dispatch.h> // the widest vector unit the processor has
#endif

namespace {

std::vector<TPersistentClass>& ClassTable()
{
    static std::vector<TPersistentClass> Table;
    return Table;
}

// A file stream's buffer, and the pieces in which a file's bytes are copied.
constexpr size_t kFileBufferSize = 256 * 1024;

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

// ---- TFileHandle

TFileHandle& TFileHandle::operator=(TFileHandle&& AOther) noexcept
{
    std::swap(Value, AOther.Value);
    return *this;
}

TFileHandle::~TFileHandle()
{
    if (Value >= 0) ::close(Value);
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

[[noreturn]] void CannotOpen(const std::string& AFileName, const char* AWhy)
{
    throw EFOpenError("Cannot open file \"" + AFileName + "\". " + AWhy);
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

// Opens the regular file AFileName for reading, without waiting: a FIFO would block an open for
// reading until a writer came, and a device might never end.
TFileHandle OpenRegular(const std::string& AFileName, struct stat& St)
{
    char Name[PATH_MAX];
    TFileHandle Handle{CopyName(AFileName, Name) ? ::open(Name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)
                                                 : -1};
    if (Handle.Value < 0 || ::fstat(Handle.Value, &St) != 0) CannotOpen(AFileName, std::strerror(errno));
    if (S_ISDIR(St.st_mode)) CannotOpen(AFileName, "Is a directory");
    if (!S_ISREG(St.st_mode)) CannotOpen(AFileName, "Not a regular file");
    return Handle;
}

// A 128-bit hash of bytes given piece by piece.
class THasher {
public:
    THasher() : FState(XXH3_createState())
    {
        if (!FState) throw std::bad_alloc();
        XXH3_128bits_reset(FState.get());
    }
    void Add(const char* AData, size_t ACount) { XXH3_128bits_update(FState.get(), AData, ACount); }
    XXH128_hash_t Digest() const { return XXH3_128bits_digest(FState.get()); }

private:
    struct TFree {
        void operator()(XXH3_state_t* AState) const { XXH3_freeState(AState); }
    };
    std::unique_ptr<XXH3_state_t, TFree> FState;
};

// File blocks keep their file open from loading to writing, which spares keeping the bytes in memory,
// up to half the process's descriptor limit; beyond it they keep the bytes. The soft limit is raised to
// the hard one first, as thousands of pictures may wait in one document.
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

// Takes one place in the budget, if one is left.
bool TakeHeldPlace()
{
    if (GHeldHandles.fetch_add(1) < HeldHandleBudget()) return true;
    GHeldHandles.fetch_sub(1);
    return false;
}

class TFileBlock;

// A file by device and inode: names and links lead to one.
using TFileId = std::pair<uint64_t, uint64_t>;

// The file blocks by the file they stand for, so that a file about to be emptied can have them keep
// their bytes first.
class THeldFiles {
public:
    void Add(TFileId AId, TFileBlock* ABlock)
    {
        std::lock_guard Lock(FMutex);
        FBlocks.emplace(AId, ABlock);
    }
    void Remove(TFileId AId, TFileBlock* ABlock)
    {
        std::lock_guard Lock(FMutex);
        auto [First, Last] = FBlocks.equal_range(AId);
        for (auto It = First; It != Last; ++It)
            if (It->second == ABlock) {
                FBlocks.erase(It);
                return;
            }
    }
    std::vector<TFileBlock*> Of(TFileId AId)
    {
        std::lock_guard Lock(FMutex);
        std::vector<TFileBlock*> Found;
        auto [First, Last] = FBlocks.equal_range(AId);
        for (auto It = First; It != Last; ++It)
            Found.push_back(It->second);
        return Found;
    }

private:
    std::mutex FMutex;
    std::multimap<TFileId, TFileBlock*> FBlocks;
};

THeldFiles& HeldFiles()
{
    static THeldFiles Files;
    return Files;
}

// The bytes a file held when it was loaded, standing as their count and hash: every use reads the file
// again through the descriptor kept since loading, and checks what it read. Whatever happened to the
// file meanwhile (a file removed or replaced by rename still reads through the descriptor), a use gets
// exactly the loaded bytes or raises.
class TFileBlock : public TByteBlock {
public:
    TFileBlock(std::string AFileName, size_t ASize, XXH128_hash_t AHash, int AHandle, TFileId AId)
        : FFileName(std::move(AFileName)), FSize(ASize), FHash(AHash), FHandle(AHandle), FId(AId)
    {
        HeldFiles().Add(FId, this);
    }
    ~TFileBlock() override
    {
        HeldFiles().Remove(FId, this);
        ::close(FHandle);
        GHeldHandles.fetch_sub(1);
    }
    TFileBlock(const TFileBlock&) = delete;
    TFileBlock& operator=(const TFileBlock&) = delete;

    size_t Size() const override { return FSize; }
    std::string_view View() const override
    {
        if (!FCache) {
            auto Data = std::make_shared<std::string>(FSize, '\0');
            Copy([&](const char* APiece, size_t ACount, size_t AAt) {
                std::memcpy(Data->data() + AAt, APiece, ACount);
            });
            FCache = std::move(Data);
        }
        return std::string_view(FCache->data(), FSize);
    }
    void WriteTo(TStream& AStream) const override
    {
        if (FCache) {
            AStream.WriteBuffer(FCache->data(), static_cast<int64_t>(FSize));
            return;
        }
        Copy([&](const char* APiece, size_t ACount,
                 size_t) { AStream.WriteBuffer(APiece, static_cast<int64_t>(ACount)); },
             dynamic_cast<TFileStream*>(&AStream));
    }

    bool HoldsBytes() const { return FCache != nullptr; }
    // As many of the file's first bytes as were loaded, as they are now (fewer where it is shorter).
    std::shared_ptr<const std::string> ReadNow() const
    {
        auto Data = std::make_shared<std::string>(FSize, '\0');
        Data->resize(ReadFullyAt(FHandle, Data->data(), FSize, 0, FFileName));
        return Data;
    }
    // Keeps the start of ACopy, read from the file, as the bytes when they are the loaded ones. AHashes
    // holds the hash of ACopy's first bytes by count, shared by the blocks of one file.
    void KeepFrom(const std::shared_ptr<const std::string>& ACopy,
                  std::map<size_t, XXH128_hash_t>& AHashes) const
    {
        if (FCache || FSize > ACopy->size()) return;
        auto [It, New] = AHashes.try_emplace(FSize);
        if (New) It->second = XXH3_128bits(ACopy->data(), FSize);
        if (XXH128_isEqual(It->second, FHash)) FCache = ACopy;
    }

private:
    [[noreturn]] void Changed() const
    {
        throw EReadError("Cannot read file \"" + FFileName + "\". It changed after it was loaded.");
    }

    // Reads the file's first FSize bytes piece by piece into AOnPiece(piece, count, offset), or straight
    // into AFile's buffer when given, and raises unless they are the loaded bytes.
    template <class F> void Copy(F&& AOnPiece, TFileStream* AFile = nullptr) const
    {
        THasher Hasher;
        size_t At = 0;
        if (AFile) {
            At = static_cast<size_t>(AFile->WriteFromHandle(
                FHandle, 0, static_cast<int64_t>(FSize), FFileName,
                [&](const char* APiece, size_t ACount) { Hasher.Add(APiece, ACount); }));
        } else {
            thread_local std::vector<char> Piece(kFileBufferSize);
            while (At < FSize) {
                const size_t N = ReadFullyAt(FHandle, Piece.data(), std::min(Piece.size(), FSize - At),
                                             static_cast<int64_t>(At), FFileName);
                if (N == 0) break;
                Hasher.Add(Piece.data(), N);
                AOnPiece(Piece.data(), N, At);
                At += N;
            }
        }
        if (At != FSize || !XXH128_isEqual(Hasher.Digest(), FHash)) Changed();
    }

    std::string FFileName;
    size_t FSize;
    XXH128_hash_t FHash;
    int FHandle; // kept since loading
    TFileId FId;
    // The bytes once read: the first FSize bytes of a copy that other blocks of the file may share.
    mutable std::shared_ptr<const std::string> FCache;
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

void KeepBlocksOfFile(int AHandle, const std::string& AFileName)
{
    struct stat St {};
    if (::fstat(AHandle, &St) != 0 || !S_ISREG(St.st_mode)) return;
    const std::vector<TFileBlock*> Blocks = HeldFiles().Of({St.st_dev, St.st_ino});
    const TFileBlock* Longest = nullptr;
    for (const TFileBlock* Block : Blocks)
        if (!Block->HoldsBytes() && (!Longest || Block->Size() > Longest->Size())) Longest = Block;
    if (!Longest || Longest->Size() == 0) return;
    // One copy of the file, read once, serves every picture loaded from it by any name or link. A block
    // whose file no longer starts with its loaded bytes stays as it is: it fails when used.
    try {
        const std::shared_ptr<const std::string> Copy = Longest->ReadNow();
        std::map<size_t, XXH128_hash_t> Hashes;
        for (const TFileBlock* Block : Blocks)
            Block->KeepFrom(Copy, Hashes);
    } catch (const EReadError&) {
        // Unreadable now: the blocks fail when used, emptied or not.
    } catch (const std::bad_alloc&) {
        throw EFCreateError("Cannot create file \"" + AFileName +
                            "\". Not enough memory to keep the pictures loaded from it");
    }
}

// ---- TFileReader

struct TFileReader::THashState {
    THasher Hasher;
};

TFileReader::TFileReader(std::string AFileName, TSizeCheck ACheck, bool AForBlock)
    : FFileName(std::move(AFileName)), FCheck(std::move(ACheck)), FHash(std::make_unique<THashState>())
{
    struct stat St {};
    TFileHandle Handle = OpenRegular(FFileName, St);
    FReportedSize = static_cast<uint64_t>(std::max<off_t>(St.st_size, 0));
    FDevice = St.st_dev;
    FInode = St.st_ino;
    if (FCheck) FCheck(FReportedSize);
    FHeld = AForBlock && TakeHeldPlace();
    FKeeps = AForBlock && !FHeld;
    FHandle = Handle.Release();
}

TFileReader::~TFileReader()
{
    if (FHandle < 0) return;
    ::close(FHandle);
    if (FHeld) GHeldHandles.fetch_sub(1);
}

size_t TFileReader::Read(char* ABuffer, size_t ACount)
{
    if (FReportedSize > 0) ACount = static_cast<size_t>(std::min<uint64_t>(ACount, FReportedSize - FDone));
    const size_t N = ReadFullyAt(FHandle, ABuffer, ACount, static_cast<int64_t>(FDone), FFileName);
    FDone += N;
    if (FReportedSize == 0 && FCheck) FCheck(FDone);
    FHash->Hasher.Add(ABuffer, N);
    if (FKeeps) {
        try {
            FKept.append(ABuffer, N);
        } catch (const std::bad_alloc&) {
            throw EReadError("Cannot read file \"" + FFileName + "\". Not enough memory to keep its bytes");
        }
    }
    return N;
}

void TFileReader::Skip(uint64_t ACount)
{
    if (FHeld || FKeeps) throw EInvalidOperation("TFileReader::Skip --a block must read every byte.");
    FDone += FReportedSize > 0 ? std::min(ACount, FReportedSize - FDone) : ACount;
}

TSharedBytes TFileReader::Finish()
{
    thread_local std::vector<char> Piece(kFileBufferSize);
    while (Read(Piece.data(), Piece.size()) == Piece.size()) {
    }
    if (!FHeld) return MakeSharedBytes(std::move(FKept));
    const int Handle = std::exchange(FHandle, -1); // the block closes it and gives its place back
    return std::make_shared<TFileBlock>(FFileName, static_cast<size_t>(FDone), FHash->Hasher.Digest(), Handle,
                                        TFileId{FDevice, FInode});
}

std::string_view TFileReader::ReadAll(std::string& ABuffer)
{
    const bool Sized = FReportedSize > 0;
    size_t Want = Sized ? static_cast<size_t>(FReportedSize - FDone) : 64 * 1024, Size = 0;
    for (;;) {
        if (ABuffer.size() < Want) ABuffer.resize(Want);
        Size += Read(ABuffer.data() + Size, Want - Size);
        if (Sized || Size < Want) break;
        Want *= 2;
    }
    return std::string_view(ABuffer.data(), Size);
}

// ---- Whole files

std::string_view ReadRegularFile(const std::string& AFileName, std::string& ABuffer, const TSizeCheck& ACheck)
{
    TFileReader Reader(AFileName, ACheck, false);
    return Reader.ReadAll(ABuffer);
}

TSharedBytes ReadFileBlock(const std::string& AFileName, std::string& ABuffer, const TSizeCheck& ACheck)
{
    TFileReader Reader(AFileName, ACheck);
    Reader.ReadAll(ABuffer);
    return Reader.Finish();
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
    // The bytes are had before the target is created, which empties it: a shared block whose file
    // changed fails with the target untouched.
    const std::string_view Content = Bytes();
    TFileStream F(AFileName, fmCreate);
    F.WriteBuffer(Content.data(), static_cast<int64_t>(Content.size()));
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

std::string ProcEntry(int AHandle)
{
    return Concatenated({"/proc/self/fd/", std::to_string(AHandle)});
}

TFileHandle ReopenFound(int AFound, int AFlags)
{
    return TFileHandle(::open(ProcEntry(AFound).c_str(), AFlags | O_CLOEXEC | O_NOCTTY));
}

namespace {

[[noreturn]] void CannotCreate(const std::string& AFileName, int AError)
{
    throw EFCreateError("Cannot create file \"" + AFileName + "\". " + std::strerror(AError));
}

// Opens the regular file under AFileName for reading and writing, waiting as a plain open waits for a
// lease holder to let go: reopened through the file found, so a FIFO put under the name is never opened.
TFileHandle OpenLeased(const std::string& AFileName)
{
    const TFileHandle Path{::open(AFileName.c_str(), O_PATH | O_CLOEXEC)};
    struct stat St {};
    if (Path.Value < 0 || ::fstat(Path.Value, &St) != 0 || !S_ISREG(St.st_mode)) {
        errno = EWOULDBLOCK;
        return TFileHandle();
    }
    TFileHandle Handle = ReopenFound(Path.Value, O_RDWR);
    if (Handle.Value < 0 && errno == ENOENT) errno = EWOULDBLOCK; // no /proc
    return Handle;
}

// Opens AFileName as a create-mode open: read-write, made when missing, emptied when a regular file.
// The file is emptied only after the blocks loaded from it kept their bytes. A FIFO is opened write-only
// and without waiting: read-write, the open would be its own reader and the bytes would be lost.
TFileHandle OpenCreated(const std::string& AFileName)
{
    constexpr int kCommon = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    struct stat St {};
    const bool Fifo = ::stat(AFileName.c_str(), &St) == 0 && S_ISFIFO(St.st_mode);
    TFileHandle Handle{::open(AFileName.c_str(), (Fifo ? O_WRONLY : O_RDWR | O_CREAT) | kCommon, 0666)};
    // Another program's lease: its holder has been told to let go.
    if (Handle.Value < 0 && errno == EWOULDBLOCK && !Fifo) Handle = OpenLeased(AFileName);
    if (Handle.Value < 0 || ::fstat(Handle.Value, &St) != 0) CannotCreate(AFileName, errno);
    if (!Fifo && S_ISFIFO(St.st_mode)) return OpenCreated(AFileName); // made a FIFO meanwhile
    // Writes wait for a slow reader or device, as a plain open's do.
    const int Flags = ::fcntl(Handle.Value, F_GETFL);
    if (Flags < 0 || ::fcntl(Handle.Value, F_SETFL, Flags & ~O_NONBLOCK) != 0) CannotCreate(AFileName, errno);
    if (S_ISREG(St.st_mode) && St.st_size > 0) {
        KeepBlocksOfFile(Handle.Value, AFileName);
        if (::ftruncate(Handle.Value, 0) != 0) CannotCreate(AFileName, errno);
    }
    return Handle;
}

} // namespace

TFileStream::TFileStream(const std::string& AFileName, TFileMode AMode) : FFileName(AFileName)
{
    if (AMode == fmCreate) {
        FHandle = OpenCreated(AFileName).Release();
    } else {
        int Flags = O_RDONLY;
        if (AMode == fmOpenWrite) Flags = O_WRONLY;
        if (AMode == fmOpenReadWrite) Flags = O_RDWR;
        FHandle = ::open(AFileName.c_str(), Flags | O_CLOEXEC, 0666);
        if (FHandle < 0) CannotOpen(AFileName, std::strerror(errno));
    }
    struct stat St {};
    if (::fstat(FHandle, &St) == 0 && S_ISDIR(St.st_mode)) {
        ::close(FHandle);
        FHandle = -1;
        throw EFOpenError("Cannot open file \"" + AFileName + "\". Is a directory");
    }
    FBuffer = std::make_unique_for_overwrite<char[]>(kFileBufferSize);
}

TFileStream::TFileStream(int AHandle, const std::string& AFileName)
    : FFileName(AFileName), FHandle(AHandle), FBuffer(std::make_unique_for_overwrite<char[]>(kFileBufferSize))
{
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
    WriteFully(FHandle, FBuffer.get(), Count, FFilePos, FFileName);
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

void TFileStream::Close()
{
    if (FHandle < 0) return;
    try {
        FlushWrites();
    } catch (...) {
        ::close(std::exchange(FHandle, -1));
        throw;
    }
    // The descriptor is gone whatever close answers.
    if (::close(std::exchange(FHandle, -1)) != 0 && errno != EINTR)
        throw EWriteError("Cannot write file \"" + FFileName + "\". " + std::strerror(errno));
}

int64_t TFileStream::WriteFromHandle(int ASource, int64_t AOffset, int64_t ACount,
                                     const std::string& ASourceName,
                                     const std::function<void(const char*, size_t)>& AOnPiece)
{
    DropReads();
    int64_t Done = 0;
    while (Done < ACount) {
        if (FWriteLen == kFileBufferSize) FlushWrites();
        const size_t Want = std::min(kFileBufferSize - FWriteLen, static_cast<size_t>(ACount - Done));
        const size_t N = ReadFullyAt(ASource, FBuffer.get() + FWriteLen, Want, AOffset + Done, ASourceName);
        AOnPiece(FBuffer.get() + FWriteLen, N);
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
            const ssize_t N = ::read(FHandle, FBuffer.get(), kFileBufferSize);
            if (N < 0 && errno == EINTR) continue;
            if (N <= 0) break;
            FFilePos += N;
            FReadPos = 0;
            FReadLen = static_cast<size_t>(N);
        }
        const size_t Take = std::min(static_cast<size_t>(ACount - Done), FReadLen - FReadPos);
        std::memcpy(Out + Done, FBuffer.get() + FReadPos, Take);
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
    if (FWriteLen + Count <= kFileBufferSize) {
        std::memcpy(FBuffer.get() + FWriteLen, In, Count);
        FWriteLen += Count;
        return ACount;
    }
    FlushWrites();
    if (Count >= kFileBufferSize) {
        // Large blocks go straight to the file.
        WriteFully(FHandle, In, Count, FFilePos, FFileName);
        return ACount;
    }
    std::memcpy(FBuffer.get(), In, Count);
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
