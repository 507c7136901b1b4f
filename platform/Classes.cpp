#include "platform/Classes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

std::vector<TPersistentClass>& ClassTable()
{
    static std::vector<TPersistentClass> Table;
    return Table;
}

constexpr size_t kFileBufferSize = 256 * 1024;

}  // namespace

void RegisterClass(TPersistentClass AClass)
{
    if (AClass && !GetClass(AClass->Name))
        ClassTable().push_back(AClass);
}

void UnRegisterClass(TPersistentClass AClass)
{
    auto& T = ClassTable();
    auto It = std::find(T.begin(), T.end(), AClass);
    if (It != T.end())
        T.erase(It);
}

TPersistentClass GetClass(const std::string& AName)
{
    for (TPersistentClass C : ClassTable())
        if (SameText(C->Name, AName))
            return C;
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
    if (ACount != 0 && Read(ABuffer, ACount) != ACount)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* ABuffer, int64_t ACount)
{
    if (ACount != 0 && Write(ABuffer, ACount) != ACount)
        throw EWriteError("Stream write error");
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
        if (Pos + ACount > Mem->GetSize())
            throw EReadError("Stream read error");
        WriteBuffer(Mem->Memory() + Pos, ACount);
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

// ---- TMemoryStream

int64_t TMemoryStream::Read(void* ABuffer, int64_t ACount)
{
    if (ACount <= 0 || FPosition >= GetSize())
        return 0;
    const int64_t N = std::min(ACount, GetSize() - FPosition);
    std::memcpy(ABuffer, FData.data() + FPosition, static_cast<size_t>(N));
    FPosition += N;
    return N;
}

int64_t TMemoryStream::Write(const void* ABuffer, int64_t ACount)
{
    if (ACount <= 0)
        return 0;
    const auto Pos = static_cast<size_t>(FPosition);
    const auto Count = static_cast<size_t>(ACount);
    if (Pos == FData.size())
        FData.append(static_cast<const char*>(ABuffer), Count);
    else {
        if (Pos + Count > FData.size())
            FData.resize(Pos + Count);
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
    if (NewPos < 0)
        throw EStreamError("Stream seek error");
    if (NewPos > GetSize())
        FData.resize(static_cast<size_t>(NewPos));
    FPosition = NewPos;
    return FPosition;
}

void TMemoryStream::SetSize(int64_t ANewSize)
{
    if (ANewSize < 0)
        throw EStreamError("Stream seek error");
    FData.resize(static_cast<size_t>(ANewSize));
    FPosition = std::min(FPosition, ANewSize);
}

void TMemoryStream::Clear()
{
    FData.clear();
    FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& AFileName)
{
    TFileStream F(AFileName, fmOpenRead);
    const int64_t Size = F.GetSize();
    FData.resize(static_cast<size_t>(Size));
    F.ReadBuffer(FData.data(), Size);
    FPosition = 0;
}

void TMemoryStream::SaveToFile(const std::string& AFileName)
{
    TFileStream F(AFileName, fmCreate);
    F.WriteBuffer(FData.data(), GetSize());
    F.Flush();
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
        if (AMode == fmCreate)
            throw EFCreateError("Cannot create file \"" + AFileName + "\". " + Why);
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
    if (FHandle < 0)
        return;
    try {
        FlushWrites();
    } catch (...) {
        // A destructor cannot report; callers that care call Flush first.
    }
    ::close(FHandle);
}

void TFileStream::FlushWrites()
{
    size_t Done = 0;
    while (Done < FWriteLen) {
        const ssize_t N = ::write(FHandle, FBuffer.data() + Done, FWriteLen - Done);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0) {
            FWriteLen = 0;
            throw EWriteError("Stream write error");
        }
        Done += static_cast<size_t>(N);
        FFilePos += N;
    }
    FWriteLen = 0;
}

void TFileStream::DropReads()
{
    if (FReadLen > FReadPos)
        FFilePos = ::lseek(FHandle, static_cast<off_t>(FFilePos - static_cast<int64_t>(FReadLen - FReadPos)), SEEK_SET);
    FReadPos = FReadLen = 0;
}

void TFileStream::Flush() { FlushWrites(); }

int64_t TFileStream::Read(void* ABuffer, int64_t ACount)
{
    FlushWrites();
    auto* Out = static_cast<char*>(ABuffer);
    int64_t Done = 0;
    while (Done < ACount) {
        if (FReadPos == FReadLen) {
            const ssize_t N = ::read(FHandle, FBuffer.data(), FBuffer.size());
            if (N < 0 && errno == EINTR)
                continue;
            if (N <= 0)
                break;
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
    if (ACount <= 0)
        return 0;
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
        while (Count > 0) {
            const ssize_t N = ::write(FHandle, In, Count);
            if (N < 0 && errno == EINTR)
                continue;
            if (N <= 0)
                throw EWriteError("Stream write error");
            In += N;
            Count -= static_cast<size_t>(N);
            FFilePos += N;
        }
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
    if (R < 0)
        throw EStreamError("Stream seek error");
    FFilePos = R;
    return R;
}

void TFileStream::SetSize(int64_t ANewSize)
{
    FlushWrites();
    DropReads();
    if (::ftruncate(FHandle, static_cast<off_t>(ANewSize)) != 0)
        throw EStreamError("Stream size error");
    if (FFilePos > ANewSize)
        Seek(ANewSize, TSeekOrigin::soBeginning);
}

int64_t TFileStream::GetSize()
{
    struct stat St {};
    if (::fstat(FHandle, &St) != 0)
        throw EStreamError("Stream size error");
    return std::max<int64_t>(St.st_size, FFilePos + static_cast<int64_t>(FWriteLen));
}
