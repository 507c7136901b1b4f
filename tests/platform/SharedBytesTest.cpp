// Read-only byte blocks: memory streams that share them until they change, and blocks that stand for a
// file's bytes and read the file again, refusing a file that changed.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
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

// Waits until files written just now count as settled: only then does a block stand for the file.
void Settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

// Moves the file's modification time one second on, so that a rewrite is visible whatever the clock.
void Touch(const std::filesystem::path& APath)
{
    struct stat St {};
    ASSERT_EQ(::stat(APath.c_str(), &St), 0);
    timespec Times[2] = {St.st_atim, St.st_mtim};
    Times[1].tv_sec += 1;
    ASSERT_EQ(::utimensat(AT_FDCWD, APath.c_str(), Times, 0), 0);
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
    Settle();
    std::string Buffer = "left over from an earlier file";
    const TSharedBytes Block = ReadFileBlock(Dir / "a.bin", Buffer);
    EXPECT_EQ(Buffer, Bytes);
    EXPECT_EQ(Block->Size(), Bytes.size());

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

TEST(SharedBytes, FileBlockRefusesAFileChangedInPlace)
{
    struct TCase {
        const char* Name;
        std::function<void(const std::filesystem::path&)> Change;
    };
    const TCase Cases[] = {
        {"rewritten with other bytes of the same size",
         [](const std::filesystem::path& P) {
             WriteFileBytes(P, Content(1000, 2));
             Touch(P);
         }},
        {"cut short", [](const std::filesystem::path& P) { std::filesystem::resize_file(P, 10); }},
        {"grown", [](const std::filesystem::path& P) { std::filesystem::resize_file(P, 2000); }},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TTempDir Dir;
        const std::filesystem::path Path = Dir / "pic.jpg";
        WriteFileBytes(Path, Content(1000, 1));
        Settle();
        std::string Buffer;
        const TSharedBytes Block = ReadFileBlock(Path, Buffer);
        EXPECT_TRUE(IsCurrentFileBlock(Block, Path));
        C.Change(Path);
        EXPECT_FALSE(IsCurrentFileBlock(Block, Path));
        TMemoryStream Out;
        const std::string Expected =
            "Cannot read file \"" + Path.string() + "\". It changed after it was loaded.";
        EXPECT_EQ(MessageOf<EReadError>([&] { Block->WriteTo(Out); }), Expected);
        EXPECT_EQ(MessageOf<EReadError>([&] { Block->View(); }), Expected);
        TFileStream File((Dir / "out.bin").string(), fmCreate);
        EXPECT_EQ(MessageOf<EReadError>([&] { Block->WriteTo(File); }), Expected);
    }
}

TEST(SharedBytes, FileBlockKeepsTheFileItLoadedWhenAnotherTakesItsName)
{
    // The block holds the loaded file open, so replacing or removing the name leaves its bytes.
    TTempDir Dir;
    const std::string Loaded = Content(1000, 1);
    WriteFileBytes(Dir / "replaced.jpg", Loaded);
    WriteFileBytes(Dir / "removed.jpg", Loaded);
    Settle();
    std::string Buffer;
    const TSharedBytes Replaced = ReadFileBlock(Dir / "replaced.jpg", Buffer);
    const TSharedBytes Removed = ReadFileBlock(Dir / "removed.jpg", Buffer);
    WriteFileBytes(Dir / "new.jpg", Content(1000, 2));
    std::filesystem::rename(Dir / "new.jpg", Dir / "replaced.jpg");
    std::filesystem::remove(Dir / "removed.jpg");
    EXPECT_FALSE(IsCurrentFileBlock(Replaced, Dir / "replaced.jpg"));
    for (const TSharedBytes& Block : {Replaced, Removed}) {
        {
            TFileStream File((Dir / "out.bin").string(), fmCreate);
            Block->WriteTo(File);
        }
        EXPECT_EQ(ReadFileBytes(Dir / "out.bin"), Loaded);
        EXPECT_EQ(Block->View(), Loaded);
    }
}

// Loads more files than a small descriptor limit lets blocks hold open, then replaces the last one:
// its block opens the name again and refuses the other file, while the first still reads its own.
// Returns 0 when all went so.
int LoadBeyondTheDescriptorBudget()
{
    const auto Open = static_cast<rlim_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                        std::filesystem::directory_iterator()));
    const rlimit Limit{2 * (Open + 10), 2 * (Open + 10)}; // a budget of Open + 10 held files
    if (::setrlimit(RLIMIT_NOFILE, &Limit) != 0) return 2;
    TTempDir Dir;
    const size_t Count = Open + 13;
    const auto PathOf = [&Dir](size_t I) { return Dir / (std::to_string(I) + ".jpg"); };
    for (size_t I = 0; I < Count; ++I)
        WriteFileBytes(PathOf(I), Content(100, static_cast<int>(I)));
    Settle();
    std::string Buffer;
    std::vector<TSharedBytes> Blocks;
    for (size_t I = 0; I < Count; ++I)
        Blocks.push_back(ReadFileBlock(PathOf(I), Buffer));
    WriteFileBytes(Dir / "new.jpg", Content(100, 99));
    std::filesystem::rename(Dir / "new.jpg", PathOf(Count - 1));
    const std::string Refusal =
        "Cannot read file \"" + PathOf(Count - 1).string() + "\". It changed after it was loaded.";
    const bool Sound = Blocks[0]->View() == Content(100, 0) &&
                       MessageOf<EReadError>([&] { Blocks.back()->View(); }) == Refusal;
    return Sound ? 0 : 1;
}

// The budget is fixed once per process, so this runs in a fresh one.
TEST(SharedBytesDeathTest, BlocksBeyondTheDescriptorBudgetOpenTheirFileAgain)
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
    Settle();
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

TEST(SharedBytes, ReadFileEndsReadsHeadAndTailOnly)
{
    TTempDir Dir;
    const std::string Bytes = Content(100 * 1024, 4);
    WriteFileBytes(Dir / "big.jpg", Bytes);
    WriteFileBytes(Dir / "small.jpg", "abcdef");
    WriteFileBytes(Dir / "empty.jpg", "");
    Settle();
    std::string Head = "left over", Tail;
    const TSharedBytes Big = ReadFileEnds(Dir / "big.jpg", 8192, Head, 2, Tail);
    ASSERT_TRUE(Big);
    EXPECT_EQ(Head, Bytes.substr(0, 8192));
    EXPECT_EQ(Tail, Bytes.substr(Bytes.size() - 2));
    EXPECT_EQ(Big->View(), Bytes);
    EXPECT_TRUE(IsCurrentFileBlock(Big, Dir / "big.jpg"));

    // A file shorter than the head is read once; its tail comes from the head.
    const TSharedBytes Small = ReadFileEnds(Dir / "small.jpg", 8192, Head, 4, Tail);
    ASSERT_TRUE(Small);
    EXPECT_EQ(Head, "abcdef");
    EXPECT_EQ(Tail, "cdef");

    // Files that would be kept as a copy are left to ReadFileBlock.
    EXPECT_FALSE(ReadFileEnds(Dir / "empty.jpg", 8192, Head, 2, Tail));
    EXPECT_FALSE(ReadFileEnds("/proc/version", 8192, Head, 2, Tail));
    WriteFileBytes(Dir / "new.jpg", "fresh");
    EXPECT_FALSE(ReadFileEnds(Dir / "new.jpg", 8192, Head, 2, Tail));
    EXPECT_EQ(MessageOf<EFOpenError>([&] { ReadFileEnds(Dir / "missing.jpg", 8192, Head, 2, Tail); }),
              "Cannot open file \"" + (Dir / "missing.jpg").string() + "\". No such file or directory");
    EXPECT_EQ(MessageOf<EFOpenError>([&] { ReadFileEnds(Dir.Path(), 8192, Head, 2, Tail); }),
              "Cannot open file \"" + Dir.Path().string() + "\". Is a directory");
}

TEST(SharedBytes, FileChangedJustNowIsKeptAsACopy)
{
    // Its identity could stay the same through another change in the same tick of the file clock.
    TTempDir Dir;
    WriteFileBytes(Dir / "new.jpg", "fresh");
    std::string Buffer;
    const TSharedBytes Block = ReadFileBlock(Dir / "new.jpg", Buffer);
    EXPECT_FALSE(IsCurrentFileBlock(Block, Dir / "new.jpg"));
    WriteFileBytes(Dir / "new.jpg", "other");
    std::filesystem::remove(Dir / "new.jpg");
    TMemoryStream Out;
    Block->WriteTo(Out);
    EXPECT_EQ(Out.DataString(), "fresh");
}

TEST(SharedBytes, ReadFileBlockFailuresAndFilesWithoutAKnownSize)
{
    TTempDir Dir;
    std::string Buffer;
    EXPECT_EQ(MessageOf<EFOpenError>([&] { ReadFileBlock(Dir / "missing.jpg", Buffer); }),
              "Cannot open file \"" + (Dir / "missing.jpg").string() + "\". No such file or directory");
    EXPECT_EQ(MessageOf<EFOpenError>([&] { ReadFileBlock(Dir.Path(), Buffer); }),
              "Cannot open file \"" + Dir.Path().string() + "\". Is a directory");

    // A file whose size the system does not report is read whole and kept as a copy.
    const TSharedBytes Version = ReadFileBlock("/proc/version", Buffer);
    EXPECT_FALSE(Buffer.empty());
    EXPECT_EQ(Version->View(), Buffer);

    WriteFileBytes(Dir / "empty", "");
    const TSharedBytes Empty = ReadFileBlock(Dir / "empty", Buffer);
    EXPECT_EQ(Empty->Size(), 0u);
    EXPECT_TRUE(Buffer.empty());
}

} // namespace
