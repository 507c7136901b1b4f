// The Qt-free platform core: streams, dates, code-page conversion, the class table.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "platform/Classes.h"
#include "platform/CodePage.h"
#include "platform/DateUtils.h"
#include "tests/TestSupport.h"

TEST(MemoryStream, WritesSeeksAndReadsBack)
{
    TMemoryStream S;
    S.WriteBuffer("hello", 5);
    S.SetPosition(1);
    S.WriteBuffer("EL", 2);
    EXPECT_EQ(S.GetSize(), 5);
    EXPECT_EQ(S.DataString(), "hELlo");
    S.SetPosition(0);
    char Buf[8] = {};
    EXPECT_EQ(S.Read(Buf, 8), 5);
    EXPECT_THROW(S.ReadBuffer(Buf, 1), EReadError);
}

TEST(FileStream, BufferedWritesReachTheFileAndLargeBlocksBypassTheBuffer)
{
    testsupport::TTempDir Dir;
    const auto Path = (Dir / "out.bin").string();
    const std::string Big(600 * 1024, 'x');
    {
        TFileStream F(Path, fmCreate);
        for (int I = 0; I < 1000; ++I)
            F.WriteBuffer("ab", 2);
        EXPECT_EQ(F.GetPosition(), 2000);
        F.WriteBuffer(Big.data(), static_cast<int64_t>(Big.size()));
        EXPECT_EQ(F.GetPosition(), 2000 + static_cast<int64_t>(Big.size()));
    }
    const std::string Bytes = testsupport::ReadFileBytes(Path);
    ASSERT_EQ(Bytes.size(), 2000 + Big.size());
    EXPECT_EQ(Bytes.substr(0, 4), "abab");
    EXPECT_EQ(Bytes.back(), 'x');
}

// A create-mode open of a file under another program's read lease (as file servers take them) waits for
// the holder to let go, as a plain open does, and then empties and writes it (before, it failed at once
// with "Resource temporarily unavailable").
TEST(FileStream, CreateWaitsForALeaseToBeBroken)
{
    testsupport::TTempDir Dir;
    const auto Path = Dir / "leased.pdf";
    testsupport::WriteFileBytes(Path, "earlier content");
    const bool Leased = testsupport::UnderALease(Path, ::geteuid(), [&] {
        EXPECT_NO_THROW({
            TFileStream F(Path.string(), fmCreate);
            F.WriteBuffer("new", 3);
        });
    });
    if (!Leased) GTEST_SKIP() << "no leases here";
    EXPECT_EQ(testsupport::ReadFileBytes(Path), "new");
}

TEST(FileStream, MissingFolderRaisesCreateError)
{
    EXPECT_THROW(TFileStream("/nonexistent-folder/x.pdf", fmCreate), EFCreateError);
    EXPECT_THROW(TFileStream("/nonexistent-folder/x.pdf", fmOpenRead), EFOpenError);
}

// A refused write names the file and the system's reason, on every road to the file: buffered bytes on
// Flush, a full buffer, a block large enough to bypass the buffer, a seek. A stream without a file keeps
// the plain message.
TEST(FileStream, RefusedWritesNameTheFileAndTheReason)
{
    const std::string Small(1000, 'x'), Big(600 * 1024, 'x');
    const std::pair<const char*, std::function<void(TFileStream&)>> Cases[] = {
        {"flush",
         [&](TFileStream& F) {
             F.WriteBuffer(Small.data(), 10);
             F.Flush();
         }},
        {"full buffer",
         [&](TFileStream& F) {
             for (int I = 0; I < 300; ++I)
                 F.WriteBuffer(Small.data(), static_cast<int64_t>(Small.size()));
         }},
        {"large block", [&](TFileStream& F) { F.WriteBuffer(Big.data(), static_cast<int64_t>(Big.size())); }},
        {"seek",
         [&](TFileStream& F) {
             F.WriteBuffer(Small.data(), 10);
             F.SetPosition(0);
         }},
    };
    for (const auto& [Name, Write] : Cases) {
        SCOPED_TRACE(Name);
        TFileStream F("/dev/full", fmOpenWrite);
        testsupport::ExpectRaises<EWriteError>([&] { Write(F); },
                                               "Cannot write file \"/dev/full\". No space left on device");
    }

    // Takes one byte less than asked.
    struct TShortStream : TMemoryStream {
        int64_t Write(const void* ABuffer, int64_t ACount) override
        {
            return TMemoryStream::Write(ABuffer, ACount - 1);
        }
    } Short;
    testsupport::ExpectRaises<EWriteError>([&] { Short.WriteBuffer("ab", 2); }, "Stream write error");
}

TEST(DateTime, EncodesAndDecodesAroundTheEpoch)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(2007, 5, 14), 39216.0);
    int Y, M, D, H, N, S, MS;
    DecodeDate(39216.86259674768, Y, M, D);
    DecodeTime(39216.86259674768, H, N, S, MS);
    EXPECT_EQ((std::vector<int>{Y, M, D, H, N, S}), (std::vector<int>{2007, 5, 14, 20, 42, 8}));
    EXPECT_THROW(EncodeDate(2007, 2, 30), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    DecodeDate(EncodeDate(2000, 2, 29), Y, M, D);
    EXPECT_EQ((std::vector<int>{Y, M, D}), (std::vector<int>{2000, 2, 29}));
}

TEST(DateTime, DecodesTheTimeOfADayBeforeTheEpoch)
{
    // A date before 1899-12-30 is negative; its time is still the fraction added to the day.
    const TDateTime Moment = EncodeDate(1042, 7, 13) + EncodeTime(20, 42, 7, 0);
    int Y, M, D, H, N, S, MS;
    DecodeDate(Moment, Y, M, D);
    DecodeTime(Moment, H, N, S, MS);
    EXPECT_EQ((std::vector<int>{Y, M, D, H, N, S, MS}), (std::vector<int>{1042, 7, 13, 20, 42, 7, 0}));
    DecodeTime(-0.25, H, N, S, MS);
    EXPECT_EQ((std::vector<int>{H, N, S}), (std::vector<int>{18, 0, 0}));
}

TEST(CodePage, CzechLettersRoundTripAndUnknownsBecomeQuestionMarks)
{
    const std::string Czech = "Příliš žluťoučký kůň";
    const std::string Bytes = Utf8ToWin1250(Czech);
    EXPECT_EQ(Bytes.size(), 20u);
    EXPECT_EQ(static_cast<unsigned char>(Bytes[1]), 0xF8); // ř
    EXPECT_EQ(Win1250ToUtf8(Bytes), Czech);
    EXPECT_EQ(Utf8ToWin1250("日本"), "??");
    EXPECT_EQ(Win1250ToUtf8("\x81"), "\xEF\xBF\xBD");
    EXPECT_TRUE(IsValidUtf8(Czech));
    EXPECT_FALSE(IsValidUtf8("\xE8\x61"));
}

TEST(CodePage, Utf8SequenceLengthIsThatOfTheWellFormedSequenceAtTheStart)
{
    const struct {
        std::string_view Bytes;
        size_t Length;
    } Cases[] = {
        {"", 0},
        {"a\xC5", 1},
        {"\xC5\x99x", 2},        // ř
        {"\xE2\x82\xAC", 3},     // €
        {"\xEF\xBF\xBD", 3},     // the replacement character itself
        {"\xF0\x9F\x98\x80", 4}, // an emoji
        {"\xC5", 0},             // cut short
        {"\xE2\x82\x61", 0},     // cut short before a letter
        {"\x99", 0},             // a continuation byte alone
        {"\xC0\xAF", 0},         // overlong
        {"\xED\xA0\x80", 0},     // a surrogate
        {"\xF4\x90\x80\x80", 0}, // beyond U+10FFFF
        {"\xFF", 0},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(Utf8SequenceLength(Case.Bytes), Case.Length)
            << testing::PrintToString(std::string(Case.Bytes));
}

namespace {
struct TSample : TPersistent {};
} // namespace

TEST(ClassTable, FindsByNameIgnoringCaseAndForgetsOnUnregister)
{
    TPersistentClass C = ClassOf<TSample>("TSample");
    RegisterClass(C);
    RegisterClass(C);
    EXPECT_EQ(GetClass("tsample"), C);
    EXPECT_NE(dynamic_cast<TSample*>(GetClass("TSAMPLE")->Create().get()), nullptr);
    UnRegisterClass(C);
    EXPECT_EQ(GetClass("TSample"), nullptr);
}
