// Read-only byte blocks: memory streams that share them until they change, and blocks that stand for the
// bytes a file held when it was loaded: they read the file again and give exactly those bytes, or raise.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Classes.h"
#include "tests/TestSupport.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::RewriteKeepingTime;
using testsupport::TTempDir;
using testsupport::WriteFileBytes;

// Bytes of every value, longer than one piece of a file copy (256 KiB).
std::string Content(size_t ASize, int ASeed)
{
    std::string S(ASize, '\0');
    for (size_t I = 0; I < ASize; ++I)
        S[I] = static_cast<char>((I * 31 + I / 7 + static_cast<size_t>(ASeed)) & 0xFF);
    return S;
}

template <class E> std::string MessageOf(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const E& Error) {
        return Error.Message();
    }
    return "(nothing raised)";
}

TEST(SharedBytes, MemoryStreamSharesABlockUntilItChanges)
{
    const TSharedBytes Block = MakeSharedBytes("abcdef");
    TMemoryStream S;
    S.ShareBytes(Block);
    EXPECT_EQ(S.GetSize(), 6);
    EXPECT_EQ(std::as_const(S).Memory(), Block->View().data()); // no copy
    char Three[3];
    S.SetPosition(2);
    S.ReadBuffer(Three, 3);
    EXPECT_EQ(std::string(Three, 3), "cde");

    // Each kind of change works on an own copy and leaves the block as it was.
    const std::pair<std::string, std::function<void(TMemoryStream&)>> Changes[] = {
        {"abcdefgh", [](TMemoryStream& M) { M.Seek(0, TSeekOrigin::soEnd), M.WriteBuffer("gh", 2); }},
        {"Xbcdef", [](TMemoryStream& M) { M.SetPosition(0), M.WriteBuffer("X", 1); }},
        {"abc", [](TMemoryStream& M) { M.SetSize(3); }},
        {std::string("abcdef\0\0", 8), [](TMemoryStream& M) { M.Seek(8, TSeekOrigin::soBeginning); }},
        {"Zbcdef", [](TMemoryStream& M) { M.Memory()[0] = 'Z'; }},
        {"", [](TMemoryStream& M) { M.Clear(); }},
    };
    for (const auto& [Expected, Change] : Changes) {
        TMemoryStream M;
        M.ShareBytes(Block);
        Change(M);
        EXPECT_EQ(M.DataString(), Expected);
        EXPECT_EQ(Block->View(), "abcdef");
    }
}

TEST(SharedBytes, ShareContentKeepsTheBytesOfThatMoment)
{
    TMemoryStream S;
    S.WriteBuffer("xyz", 3);
    const TSharedBytes Block = S.ShareContent();
    EXPECT_EQ(Block->View(), "xyz");
    EXPECT_EQ(S.ShareContent(), Block); // sharing again gives the same block
    S.SetPosition(0);
    S.WriteBuffer("Q", 1);
    EXPECT_EQ(S.DataString(), "Qyz");
    EXPECT_EQ(Block->View(), "xyz");

    TMemoryStream Out;
    Out.WriteBuffer("<", 1);
    S.SaveToStream(Out);
    Block->WriteTo(Out);
    EXPECT_EQ(Out.DataString(), "<Qyzxyz");
}

TEST(SharedBytes, FileBlockReadsTheFileAgainWhenItsBytesAreNeeded)
{
    TTempDir Dir;
    const std::string Bytes = Content(600 * 1024 + 5, 1);
    WriteFileBytes(Dir / "a.bin", Bytes);
    std::string Buffer = "left over from an earlier file";
    const TSharedBytes Block = ReadFileBlock(Dir / "a.bin", Buffer);
    EXPECT_EQ(Block->Size(), Bytes.size());
    EXPECT_EQ(Buffer.substr(0, Block->Size()), Bytes);

    // A shorter file is read into the start of the same buffer, which keeps its length.
    WriteFileBytes(Dir / "short.bin", "short");
    EXPECT_EQ(ReadRegularFile(Dir / "short.bin", Buffer), "short");
    EXPECT_EQ(Buffer.size(), Bytes.size());

    // The block does not hold the buffer: the next file may reuse it.
    const TSharedBytes Other = ReadFileBlock(Dir / "a.bin", Buffer = "x");
    Buffer.assign(Buffer.size(), '?');
    TMemoryStream Out;
    TMemoryStream Holder;
    Holder.ShareBytes(Block);
    EXPECT_EQ(Holder.GetSize(), static_cast<int64_t>(Bytes.size()));
    Holder.SaveToStream(Out);
    EXPECT_EQ(Out.DataString(), Bytes);
    EXPECT_EQ(Other->View(), Bytes);
    EXPECT_EQ(Holder.DataString(), Bytes);
}

// What may happen to a loaded file before its bytes are used again, and whether the loaded bytes can
// still be had (from the descriptor kept since loading); otherwise every use raises.
struct TFileChange {
    const char* Name;
    std::function<void(const std::filesystem::path&)> Change;
    bool Keeps;
};

std::vector<TFileChange> FileChanges()
{
    using Path = const std::filesystem::path&;
    const auto Replace = [](Path P, const std::string& ABytes) {
        WriteFileBytes(P.string() + ".new", ABytes);
        std::filesystem::rename(P.string() + ".new", P);
    };
    return {
        {"unchanged", [](Path) {}, true},
        {"rewritten in place, same size, time put back",
         [](Path P) { RewriteKeepingTime(P, Content(1000, 2)); }, false},
        {"one byte changed in place, time put back",
         [](Path P) {
             std::string B = Content(1000, 1);
             B[500] ^= 1;
             RewriteKeepingTime(P, B);
         },
         false},
        {"cut short", [](Path P) { std::filesystem::resize_file(P, 10); }, false},
        {"appended to", [](Path P) { std::filesystem::resize_file(P, 2000); }, true},
        {"removed", [](Path P) { std::filesystem::remove(P); }, true},
        {"renamed away", [](Path P) { std::filesystem::rename(P, P.string() + ".old"); }, true},
        {"replaced by a copy", [=](Path P) { Replace(P, Content(1000, 1)); }, true},
        {"replaced by other bytes", [=](Path P) { Replace(P, Content(1000, 2)); }, true},
    };
}

TEST(SharedBytes, FileBlockGivesTheLoadedBytesOrRaises)
{
    for (const TFileChange& C : FileChanges()) {
        SCOPED_TRACE(C.Name);
        TTempDir Dir;
        const std::filesystem::path Path = Dir / "pic.jpg";
        const std::string Loaded = Content(1000, 1);
        WriteFileBytes(Path, Loaded);
        std::string Buffer;
        const TSharedBytes Block = ReadFileBlock(Path, Buffer);
        C.Change(Path);
        const std::string Refusal =
            "Cannot read file \"" + Path.string() + "\". It changed after it was loaded.";
        const std::string Expected = C.Keeps ? "(nothing raised)" : Refusal;
        TMemoryStream Out;
        EXPECT_EQ(MessageOf<EReadError>([&] { Block->WriteTo(Out); }), Expected);
        {
            TFileStream File((Dir / "out.bin").string(), fmCreate);
            EXPECT_EQ(MessageOf<EReadError>([&] { Block->WriteTo(File); }), Expected);
        }
        EXPECT_EQ(MessageOf<EReadError>([&] { Block->View(); }), Expected);
        if (C.Keeps) {
            EXPECT_EQ(Out.DataString(), Loaded);
            EXPECT_EQ(ReadFileBytes(Dir / "out.bin"), Loaded);
            EXPECT_EQ(Block->View(), Loaded);
        }
    }
}

// A stream that rewrites a file in place when its first bytes arrive, as another program might while
// a document is written.
class TRewritingStream : public TMemoryStream {
public:
    TRewritingStream(std::filesystem::path APath, std::string ABytes)
        : FPath(std::move(APath)), FBytes(std::move(ABytes))
    {
    }
    int64_t Write(const void* ABuffer, int64_t ACount) override
    {
        if (!FDone) RewriteKeepingTime(FPath, FBytes);
        FDone = true;
        return TMemoryStream::Write(ABuffer, ACount);
    }

private:
    std::filesystem::path FPath;
    std::string FBytes;
    bool FDone = false;
};

TEST(SharedBytes, FileBlockRefusesAFileRewrittenWhileItIsCopied)
{
    // Longer than one piece of the copy, so that the rewrite lands between two pieces.
    TTempDir Dir;
    const std::filesystem::path Path = Dir / "big.jpg";
    WriteFileBytes(Path, Content(600 * 1024, 1));
    std::string Buffer;
    const TSharedBytes Block = ReadFileBlock(Path, Buffer);
    TRewritingStream Out(Path, Content(600 * 1024, 2));
    EXPECT_EQ(MessageOf<EReadError>([&] { Block->WriteTo(Out); }),
              "Cannot read file \"" + Path.string() + "\". It changed after it was loaded.");
}

// Loads more files than a small descriptor limit lets blocks hold open (as with `prlimit --nofile=64:64`
// and 50 pictures), then removes or replaces by rename the first and the last file: every block, within
// the budget or beyond it, still gives its loaded bytes, read into memory and written into a file, and
// the process holds no more descriptors than the budget. Returns 0 when all went so, else the number of
// the first check that failed.
int LoadBeyondTheDescriptorBudget()
{
    const rlimit Limit{64, 64};
    if (::setrlimit(RLIMIT_NOFILE, &Limit) != 0) return 100;
    TTempDir Dir;
    const size_t Count = 50;
    const auto PathOf = [&Dir](size_t I) { return Dir / (std::to_string(I) + ".jpg"); };
    const auto Bytes = [](size_t I) { return Content(300 * 1024, static_cast<int>(I)); };
    for (size_t I = 0; I < Count; ++I)
        WriteFileBytes(PathOf(I), Bytes(I));
    const auto OpenNow = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    const auto OpenBefore = OpenNow();
    std::string Buffer;
    std::vector<TSharedBytes> Blocks;
    for (size_t I = 0; I < Count; ++I)
        Blocks.push_back(ReadFileBlock(PathOf(I), Buffer));
    if (OpenNow() > OpenBefore + 32) return 101; // half the limit
    const auto Remove = [&](size_t I) { std::filesystem::remove(PathOf(I)); };
    const auto Replace = [&](size_t I) {
        WriteFileBytes(Dir / "new.jpg", Content(300 * 1024, 99));
        std::filesystem::rename(Dir / "new.jpg", PathOf(I));
    };
    // The first block holds its file open, the last one is beyond the budget; each change comes on top
    // of the one before.
    const struct {
        size_t Index;
        std::function<void(size_t)> Change;
    } Cases[] = {{0, Remove}, {0, Replace}, {Count - 1, Remove}, {Count - 1, Replace}};
    int Check = 0;
    for (const auto& C : Cases) {
        C.Change(C.Index);
        {
            TFileStream Out((Dir / "out.pdf").string(), fmCreate);
            Blocks[C.Index]->WriteTo(Out);
        }
        if (ReadFileBytes(Dir / "out.pdf") != Bytes(C.Index)) return 1 + Check;
        if (Blocks[C.Index]->View() != Bytes(C.Index)) return 2 + Check;
        Check += 2;
    }
    for (size_t I = 1; I + 1 < Count; ++I)
        if (Blocks[I]->View() != Bytes(I)) return 50;
    return 0;
}

// The budget is fixed once per process, so this runs in a fresh one.
TEST(SharedBytesDeathTest, BlocksBeyondTheDescriptorBudgetKeepTheirBytes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(LoadBeyondTheDescriptorBudget()), ::testing::ExitedWithCode(0), "");
}

TEST(SharedBytes, FileBlockReadsStraightIntoAFileStreamAtItsPosition)
{
    // Buffered bytes before it, a source longer than the stream's buffer, more bytes after it.
    TTempDir Dir;
    const std::string Bytes = Content(600 * 1024 + 5, 3);
    WriteFileBytes(Dir / "a.jpg", Bytes);
    std::string Buffer;
    const TSharedBytes Block = ReadFileBlock(Dir / "a.jpg", Buffer);
    {
        TFileStream Out((Dir / "out.pdf").string(), fmCreate);
        Out.WriteBuffer("head", 4);
        Block->WriteTo(Out);
        EXPECT_EQ(Out.GetPosition(), static_cast<int64_t>(4 + Bytes.size()));
        Out.WriteBuffer("tail", 4);
        Block->WriteTo(Out);
    }
    EXPECT_EQ(ReadFileBytes(Dir / "out.pdf"), "head" + Bytes + "tail" + Bytes);
}

// A create-mode open empties its file: a block loaded from that file, by its name, a hard link or a
// symbolic link, keeps its bytes first, so that writing it into the emptied file gives the loaded bytes
// (before, the block found its file emptied and raised "changed after it was loaded"). Blocks of
// another file stay as they are.
TEST(SharedBytes, CreatingOverALoadedFileKeepsItsBlocks)
{
    const struct {
        const char* What;
        const char* Target; // the name created, beside "pic.jpg"
    } Cases[] = {{"its own name", "pic.jpg"}, {"a hard link", "hard.jpg"}, {"a symbolic link", "soft.jpg"}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TTempDir Dir;
        const std::string Loaded = Content(600 * 1024, 4), Other = Content(1000, 5);
        WriteFileBytes(Dir / "pic.jpg", Loaded);
        WriteFileBytes(Dir / "other.jpg", Other);
        std::filesystem::create_hard_link(Dir / "pic.jpg", Dir / "hard.jpg");
        std::filesystem::create_symlink("pic.jpg", Dir / "soft.jpg");
        std::string Buffer;
        const TSharedBytes Block = ReadFileBlock(Dir / "pic.jpg", Buffer);
        const TSharedBytes Again = ReadFileBlock(Dir / "hard.jpg", Buffer);
        const TSharedBytes Unrelated = ReadFileBlock(Dir / "other.jpg", Buffer);
        {
            TFileStream Out((Dir / Case.Target).string(), fmCreate);
            EXPECT_EQ(std::filesystem::file_size(Dir / "pic.jpg"), 0u);
            Out.WriteBuffer("head", 4);
            Block->WriteTo(Out);
        }
        EXPECT_EQ(ReadFileBytes(Dir / "pic.jpg"), "head" + Loaded);
        EXPECT_EQ(Block->View(), Loaded);
        EXPECT_EQ(Again->View(), Loaded);
        // The other file's block still stands for its file: it sees a change there.
        WriteFileBytes(Dir / "other.jpg", Content(1000, 6));
        EXPECT_EQ(MessageOf<EReadError>([&] { Unrelated->View(); }),
                  "Cannot read file \"" + (Dir / "other.jpg").string() +
                      "\". It changed after it was loaded.");
    }
}

// Before a file is emptied, the pictures loaded from it by many names keep one copy of it between them,
// not one each (before, 4,000 links of one picture kept 4,000 copies); a block loaded when the file held
// other bytes keeps none and fails when used.
TEST(SharedBytes, BlocksOfOneFileKeepOneCopy)
{
    TTempDir Dir;
    const std::string Loaded = Content(300 * 1024, 7);
    WriteFileBytes(Dir / "pic.jpg", Content(1000, 9));
    std::string Buffer;
    const TSharedBytes Shorter = ReadFileBlock(Dir / "pic.jpg", Buffer);
    WriteFileBytes(Dir / "pic.jpg", Loaded);
    std::vector<TSharedBytes> Blocks;
    for (int Link = 0; Link < 50; ++Link) {
        const auto Name = Dir / ("link" + std::to_string(Link) + ".jpg");
        std::filesystem::create_hard_link(Dir / "pic.jpg", Name);
        Blocks.push_back(ReadFileBlock(Name, Buffer));
    }
    TFileStream((Dir / "link7.jpg").string(), fmCreate).WriteBuffer("new", 3);
    for (const TSharedBytes& Block : Blocks) {
        EXPECT_EQ(Block->View(), Loaded);
        EXPECT_EQ(Block->View().data(), Blocks[0]->View().data());
    }
    EXPECT_EQ(MessageOf<EReadError>([&] { Shorter->View(); }),
              "Cannot read file \"" + (Dir / "pic.jpg").string() + "\". It changed after it was loaded.");
}

// A FIFO is written only where a process reads it: with no reader the create is refused naming it
// (before, the bytes went into the pipe's buffer and were lost at the close), with one the bytes reach it.
TEST(SharedBytes, SavingIntoAFifoNeedsAReader)
{
    TTempDir Dir;
    const std::string Fifo = (Dir / "out.jpg").string();
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    TMemoryStream Bytes;
    Bytes.WriteBuffer("picture", 7);
    EXPECT_EQ(MessageOf<EFCreateError>([&] { Bytes.SaveToFile(Fifo); }),
              "Cannot create file \"" + Fifo + "\". No such device or address");

    // A reader holds the FIFO open; the bytes, more than a pipe holds, all reach it.
    const std::string Long = Content(1 << 20, 7);
    TMemoryStream LongBytes;
    LongBytes.WriteBuffer(Long.data(), static_cast<int64_t>(Long.size()));
    const int Reader = ::open(Fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(Reader, 0);
    ::fcntl(Reader, F_SETFL, 0);
    // A writer of the test's own, so that the reader sees no end before the save has written.
    const int Holder = ::open(Fifo.c_str(), O_WRONLY);
    ASSERT_GE(Holder, 0);
    std::string Received;
    std::thread Drain([&] {
        char Piece[65536];
        for (ssize_t N; (N = ::read(Reader, Piece, sizeof Piece)) != 0;)
            if (N > 0) Received.append(Piece, static_cast<size_t>(N));
    });
    EXPECT_EQ(MessageOf<EFCreateError>([&] { LongBytes.SaveToFile(Fifo); }), "(nothing raised)");
    ::close(Holder);
    Drain.join();
    ::close(Reader);
    EXPECT_EQ(Received, Long);
}

TEST(SharedBytes, ReadingRefusesWhatIsNotARegularFile)
{
    TTempDir Dir;
    ASSERT_EQ(::mkfifo((Dir / "fifo.jpg").c_str(), 0600), 0);
    std::filesystem::create_directory(Dir / "folder.jpg");
    const auto Failure = [](const std::filesystem::path& APath, const char* AWhy) {
        return "Cannot open file \"" + APath.string() + "\". " + AWhy;
    };
    const std::pair<std::filesystem::path, std::string> Cases[] = {
        {Dir / "missing.jpg", Failure(Dir / "missing.jpg", "No such file or directory")},
        {Dir / "folder.jpg", Failure(Dir / "folder.jpg", "Is a directory")},
        {Dir / "fifo.jpg", Failure(Dir / "fifo.jpg", "Not a regular file")}, // would block an open
        {"/dev/zero", Failure("/dev/zero", "Not a regular file")},           // would never end
        {std::string(PATH_MAX, 'x'), Failure(std::string(PATH_MAX, 'x'), "File name too long")},
    };
    for (const auto& [Path, Expected] : Cases) {
        SCOPED_TRACE(Path.string().substr(0, 80));
        std::string Buffer;
        EXPECT_EQ(MessageOf<EFOpenError>([&] { ReadFileBlock(Path, Buffer); }), Expected);
        EXPECT_EQ(MessageOf<EFOpenError>([&] { ReadRegularFile(Path, Buffer); }), Expected);
    }
}

TEST(SharedBytes, ReadFileBlockTakesFilesWithoutAKnownSize)
{
    // The system reports no size for this file: it is read to its end.
    std::string Buffer;
    const TSharedBytes Version = ReadFileBlock("/proc/version", Buffer);
    EXPECT_NE(Version->Size(), 0u);
    EXPECT_EQ(Version->View(), Buffer.substr(0, Version->Size()));

    TTempDir Dir;
    WriteFileBytes(Dir / "empty", "");
    const TSharedBytes Empty = ReadFileBlock(Dir / "empty", Buffer);
    EXPECT_EQ(Empty->Size(), 0u);
    TMemoryStream Out;
    Empty->WriteTo(Out);
    EXPECT_EQ(Out.GetSize(), 0);
}

TEST(SharedBytes, AReaderThatMakesNoBlockPassesOverBytesItIsNotAsked)
{
    // One file with a reported size, one without: each gives the bytes asked for, from where it stands.
    TTempDir Dir;
    const std::string Bytes = Content(300 * 1024, 5);
    WriteFileBytes(Dir / "file", Bytes);
    std::string Version;
    Version.resize(ReadRegularFile("/proc/version", Version).size());
    const std::pair<std::string, const std::string*> Files[] = {{(Dir / "file").string(), &Bytes},
                                                                {"/proc/version", &Version}};
    for (const auto& [Path, Expected] : Files) {
        SCOPED_TRACE(Path);
        TFileReader Reader(Path, {}, false);
        std::string Read(30, '\0');
        EXPECT_EQ(Reader.Read(Read.data(), 10), 10u);
        Reader.Skip(5);
        EXPECT_EQ(Reader.Read(Read.data() + 10, 20), 20u);
        EXPECT_EQ(Read, Expected->substr(0, 10) + Expected->substr(15, 20));
        Reader.Skip(UINT32_MAX);
        EXPECT_EQ(Reader.Read(Read.data(), 1), 0u); // past the end
    }
    // A block stands for every byte from the file's start.
    TFileReader ForBlock((Dir / "file").string());
    EXPECT_EQ(MessageOf<EInvalidOperation>([&] { ForBlock.Skip(1); }),
              "TFileReader::Skip --a block must read every byte.");
}

} // namespace
