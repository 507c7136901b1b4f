/*
 * Test helpers for comparing output with golden files, running shell commands, building JPEG and
 * BMP test data field by field, and reading BMP data with Qt's own reader. Three guard classes
 * each set something for their lifetime and put the old setting back in their destructor: a
 * temporary folder, the process's file size limit with SIGXFSZ ignored, and Qt's image allocation
 * limit. The process helpers fork a child and use pipes to order their steps with it.
 * InPausedChildProcess also lets the child stop until this process has run a callback, and it
 * reports the child's failed checks through the child's exit status and standard error.
 */
#include "tests/TestSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include <jpeglib.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include "platform/BmpFormat.h"
#include "platform/Graphics.h"

void PrintTo(const TRect& R, std::ostream* AOut)
{
    *AOut << "(" << R.Left << ", " << R.Top << ", " << R.Right << ", " << R.Bottom << ")";
}

namespace testsupport {

std::string ReadFileBytes(const std::filesystem::path& APath)
{
    // A stream that cannot be opened reads as an empty string, so the caller gets an empty result
    // along with the failure.
    std::ifstream In(APath, std::ios::binary);
    EXPECT_TRUE(In.good()) << "cannot read " << APath;
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& APath, const std::string& ABytes)
{
    std::ofstream Out(APath, std::ios::binary);
    Out << ABytes;
}

void RewriteKeepingTime(const std::filesystem::path& APath, const std::string& ABytes)
{
    // The times are read before the write, because the write itself moves the modification time.
    struct stat St {};
    ASSERT_EQ(::stat(APath.c_str(), &St), 0) << APath;
    WriteFileBytes(APath, ABytes);
    // Both the access and the modification time go back with full nanosecond precision; ASSERT_EQ
    // leaves this void function early on failure.
    const timespec Times[2] = {St.st_atim, St.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, APath.c_str(), Times, 0), 0) << APath;
}

std::filesystem::path GoldenPath(const std::string& ARelative)
{
    // VERDANTO_TESTS_DIR is fixed at build time, so golden files are found whatever the current
    // folder is.
    return std::filesystem::path(VERDANTO_TESTS_DIR) / ARelative;
}

std::string FirstDifference(const std::string& AExpected, const std::string& AActual)
{
    if (AExpected == AActual) return {};
    size_t Line = 1, Start = 0, I = 0;
    // Counts lines over the common prefix. For "ab\ncd" against "ab\nce" it stops at I = 4 with
    // Line = 2 and Start = 3, so both "cd" and "ce" are shown. When one text is a prefix of the
    // other, it stops at the shorter one's end.
    while (I < AExpected.size() && I < AActual.size() && AExpected[I] == AActual[I]) {
        if (AExpected[I] == '\n') {
            ++Line;
            Start = I + 1;
        }
        ++I;
    }
    // Shows the line from Start up to its newline, with \r and bytes outside 32..126 written as
    // \xHH so that invisible differences show. An 8-byte buffer holds "\xFF" and its terminator.
    auto LineAt = [Start](const std::string& S) {
        const size_t End = S.find('\n', Start);
        std::string L = S.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
        std::string Shown;
        for (char C : L) {
            if (C == '\r')
                Shown += "\\r";
            else if (static_cast<unsigned char>(C) < 32 || static_cast<unsigned char>(C) > 126) {
                char Buf[8];
                std::snprintf(Buf, sizeof Buf, "\\x%02X", static_cast<unsigned char>(C));
                Shown += Buf;
            } else
                Shown += C;
        }
        return Shown;
    };
    std::ostringstream Msg;
    Msg << "first difference in line " << Line << " (byte " << I << "):\n  expected: " << LineAt(AExpected)
        << "\n  actual:   " << LineAt(AActual) << "\n  sizes: expected " << AExpected.size() << ", actual "
        << AActual.size();
    return Msg.str();
}

::testing::AssertionResult MatchesGolden(const std::string& AActual, const std::string& AGoldenRelative)
{
    const auto Path = GoldenPath(AGoldenRelative);
    // Only the exact value "1" rewrites. The directories are created first, so a golden file can
    // be added in a new folder.
    if (const char* U = std::getenv("VERDANTO_UPDATE_GOLDEN"); U && std::string(U) == "1") {
        std::filesystem::create_directories(Path.parent_path());
        WriteFileBytes(Path, AActual);
        return ::testing::AssertionSuccess() << "golden file rewritten";
    }
    // Without this check a missing file would read as empty and fail with a misleading difference.
    if (!std::filesystem::exists(Path))
        return ::testing::AssertionFailure() << "golden file missing: " << Path;
    const std::string Diff = FirstDifference(ReadFileBytes(Path), AActual);
    if (Diff.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << AGoldenRelative << ": " << Diff;
}

std::string MaskPdfDates(std::string ABytes)
{
    // After each "(D:" the next fourteen bytes are visited, and only digits among them become '0';
    // "(D:99)" becomes "(D:00)". The next search starts past the "(D:" just handled.
    for (size_t P = ABytes.find("(D:"); P != std::string::npos; P = ABytes.find("(D:", P + 3))
        for (size_t K = P + 3; K < ABytes.size() && K < P + 17; ++K)
            if (ABytes[K] >= '0' && ABytes[K] <= '9') ABytes[K] = '0';
    return ABytes;
}

std::string RunCommand(const std::string& ACommand, int* AStatus)
{
    std::string Out;
    // popen runs the command through /bin/sh and captures standard output only, so callers append
    // 2>&1 to see errors.
    FILE* P = ::popen(ACommand.c_str(), "r");
    if (!P) {
        if (AStatus) *AStatus = -1;
        return Out;
    }
    std::array<char, 4096> Buf{};
    size_t N;
    while ((N = std::fread(Buf.data(), 1, Buf.size(), P)) > 0)
        Out.append(Buf.data(), N);
    const int St = ::pclose(P);
    // The status is -1 when popen fails or the command did not exit normally, for example when it
    // was killed by a signal.
    if (AStatus) *AStatus = WIFEXITED(St) ? WEXITSTATUS(St) : -1;
    return Out;
}

::testing::AssertionResult QpdfCheck(const std::filesystem::path& APdf)
{
    int Status = 0;
    const std::string Out = RunCommand("qpdf --check '" + APdf.string() + "' 2>&1", &Status);
    // Both are required: exit status 0 and qpdf's sentence for a file without errors.
    if (Status == 0 && Out.find("No syntax or stream encoding errors found") != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "qpdf --check " << APdf << " exited " << Status << ":\n" << Out;
}

std::string JpegBytes(int AWidth, int AHeight, int AComponents, bool AAdobeMarker,
                      const std::function<void(int, int, uint8_t*)>& APixel,
                      const std::function<void(jpeg_compress_struct&)>& AConfigure)
{
    jpeg_compress_struct Info{};
    jpeg_error_mgr Err{};
    // With libjpeg's standard error manager, an error in the calls below ends the process rather
    // than returning.
    Info.err = jpeg_std_error(&Err);
    jpeg_create_compress(&Info);
    unsigned char* Buffer = nullptr;
    unsigned long Size = 0;
    // libjpeg allocates Buffer as it writes, and it is released with std::free once copied.
    jpeg_mem_dest(&Info, &Buffer, &Size);
    Info.image_width = static_cast<JDIMENSION>(AWidth);
    Info.image_height = static_cast<JDIMENSION>(AHeight);
    Info.input_components = AComponents;
    // Any count other than 1 or 3 is taken as CMYK, so 4 is the only other count that fits.
    Info.in_color_space = AComponents == 1 ? JCS_GRAYSCALE : AComponents == 3 ? JCS_RGB : JCS_CMYK;
    // jpeg_set_defaults reads in_color_space, so the colour space is set before it, and the
    // quality and the marker are set after it so that the defaults do not override them.
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, 95, TRUE);
    Info.write_Adobe_marker = AAdobeMarker ? TRUE : FALSE;
    if (AConfigure) AConfigure(Info);
    jpeg_start_compress(&Info, TRUE);
    // One row buffer is reused for every scanline; APixel fills AComponents samples at offset X *
    // AComponents.
    std::vector<uint8_t> Row(static_cast<size_t>(AWidth) * AComponents);
    for (int Y = 0; Y < AHeight; ++Y) {
        for (int X = 0; X < AWidth; ++X)
            APixel(X, Y, &Row[static_cast<size_t>(X) * AComponents]);
        JSAMPROW RowPtr = Row.data();
        jpeg_write_scanlines(&Info, &RowPtr, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    std::string Result(reinterpret_cast<const char*>(Buffer), Size);
    std::free(Buffer);
    return Result;
}

std::unique_ptr<TJPEGImage> JpegOf(const std::string& AData)
{
    TMemoryStream Stream;
    Stream.WriteBuffer(AData.data(), static_cast<int64_t>(AData.size()));
    // Writing leaves the position at the end, so the stream is rewound before loading.
    Stream.SetPosition(0);
    auto Jpeg = std::make_unique<TJPEGImage>();
    Jpeg->LoadFromStream(Stream);
    return Jpeg;
}

std::string BmpBytes(int AWidth, int AHeight, std::initializer_list<QRgb> APixels)
{
    QImage Pixels(AWidth, AHeight, QImage::Format_RGB888);
    // Pixels beyond the list stay black, and values beyond AWidth * AHeight are never read.
    Pixels.fill(Qt::black);
    auto Next = APixels.begin();
    for (int Y = 0; Y < AHeight; ++Y)
        for (int X = 0; X < AWidth && Next != APixels.end(); ++X)
            Pixels.setPixel(X, Y, *Next++);
    TBitmap Bitmap;
    Bitmap.SetImage(Pixels);
    TMemoryStream Stream;
    Bitmap.SaveToStream(Stream);
    return Stream.DataString();
}

std::string BmpFile(const TBmpFields& F)
{
    std::string Header;
    Put32(Header, F.HeaderSize);
    // Here each of the four fields takes 16 bits, so a Width of 70000 is written as 4464.
    if (F.HeaderSize == 12 || F.Os2Fields) {
        for (uint32_t V : {static_cast<uint32_t>(F.Width), static_cast<uint32_t>(F.Height),
                           uint32_t{F.Planes}, uint32_t{F.Bits}})
            Put16(Header, V & 0xFFFF);
    } else {
        Put32(Header, static_cast<uint32_t>(F.Width));
        Put32(Header, static_cast<uint32_t>(F.Height));
        Put16(Header, F.Planes);
        Put16(Header, F.Bits);
        // The image size and the important-colours field are written as 0.
        for (uint32_t V : {F.Compression, 0u, 2835u, 2835u, F.ColoursUsed, 0u})
            Put32(Header, V);
    }
    // In a 108-byte or longer header the masks count towards HeaderSize. Otherwise they follow the
    // padded header, as bit-field masks follow a 40-byte one.
    const bool MasksInside = F.HeaderSize >= 108 && !F.Os2Fields;
    for (uint32_t M : MasksInside ? F.Masks : std::vector<uint32_t>())
        Put32(Header, M);
    // A size of 2^31 or more is negative to Qt's reader: no longer than the fields.
    Header.resize(
        std::max<size_t>(Header.size(), static_cast<size_t>(std::max(static_cast<int32_t>(F.HeaderSize), 0))),
        '\0');
    for (uint32_t M : MasksInside ? std::vector<uint32_t>() : F.Masks)
        Put32(Header, M);
    for (int I = 0; I < F.PaletteEntries; ++I) { // blue, green, red and, but in a 12-byte header, 0
        const auto Entry = static_cast<size_t>(I);
        // Colours keep only their low 24 bits, so the fourth byte is zero. Entries past Palette
        // get colours made up from their index.
        const uint32_t Colour =
            Entry < F.Palette.size() ? F.Palette[Entry] & 0xFFFFFFu : static_cast<uint32_t>(I) * 0x0B1D37u;
        Put32(Header, Colour);
        // Drops the last of the four bytes just written, giving 3-byte entries.
        if (F.HeaderSize == 12) Header.pop_back();
    }
    // By default the pixels follow the 14-byte file header; with a 40-byte header and no masks or
    // palette, that is offset 54.
    const uint64_t Offset = F.PixelsAt ? F.PixelsAt : 14 + Header.size();
    std::string File = "BM";
    // The stated size covers the pixels but not the Trailing bytes.
    Put32(File, static_cast<uint32_t>(Offset + F.Pixels.size()));
    Put32(File, 0);
    Put32(File, F.PixelOffset.value_or(static_cast<uint32_t>(Offset)));
    File += Header;
    // Pads with zeros up to Offset, or cuts the header when PixelsAt points inside it.
    File.resize(Offset, '\0');
    File += F.Pixels;
    File.resize(File.size() + F.Trailing, '\0');
    return File;
}

std::string Rows(int AWidth, int ARows, int ABits)
{
    // Rows are padded to whole 4-byte words: 5 pixels at 24 bits gives (120 + 31) / 32 * 4 = 16
    // bytes a row.
    std::string Pixels(static_cast<size_t>((AWidth * ABits + 31) / 32 * 4 * ARows), '\0');
    for (size_t I = 0; I < Pixels.size(); ++I)
        Pixels[I] = static_cast<char>(I * 37 + 11);
    return Pixels;
}

QImage ReadBmpByQt(std::string_view ABytes)
{
    // fromRawData does not copy, and ABytes outlives the reader within this function.
    QByteArray Raw = QByteArray::fromRawData(ABytes.data(), static_cast<qsizetype>(ABytes.size()));
    QBuffer Device(&Raw);
    Device.open(QIODevice::ReadOnly);
    QImageReader Reader(&Device, "BMP");
    // Turning off detection makes Qt use its BMP handler whatever the data's first bytes say.
    Reader.setAutoDetectImageFormat(false);
    // Run-length data may leave pixels unset, which Qt's reader leaves as it finds them: palette index 0,
    // as in a fresh bitmap. It decodes other pictures into images of their own. Not over Qt's limit,
    // which it refuses.
    const QSize Size = Reader.size();
    // The height is taken as its absolute value, since a negative height is read as a picture
    // stored top to bottom.
    const int64_t Pixels = int64_t{Size.width()} * std::abs(Size.height());
    QImage Image;
    // The limit is in megabytes, and each pixel is counted at 4 bytes. With a limit of 256 that
    // allows up to 67,108,864 pixels; above it Image stays null and Qt decides by itself.
    if (Pixels > 0 && Pixels * 4 <= int64_t{QImageReader::allocationLimit()} << 20) {
        Image = QImage(Size.width(), std::abs(Size.height()), QImage::Format_Indexed8);
        Image.fill(0);
    }
    return Reader.read(&Image) ? Image : QImage();
}

QImage OnWhitePaper(const QImage& AImage)
{
    // Transparent parts of AImage come out white, because it is painted over white rather than
    // copied.
    QImage Paper(AImage.size(), QImage::Format_RGB32);
    Paper.fill(Qt::white);
    QPainter Painter(&Paper);
    Painter.drawImage(0, 0, AImage.colorCount() > 0 ? AImage.convertToFormat(QImage::Format_ARGB32) : AImage);
    return Paper;
}

std::string StoredPicture(const std::string& AKind, const std::string& ABytes)
{
    // Base64 text needs no escaping inside a JSON string, and AKind is inserted as it is.
    return R"({"kind": ")" + AKind + R"(", "data": ")" +
           QByteArray::fromStdString(ABytes).toBase64().toStdString() + R"("})";
}

TTempDir::TTempDir()
{
    // mkdtemp replaces the XXXXXX in place in the writable string. Throwing on failure means no
    // object exists without a folder.
    std::string Templ = (std::filesystem::temp_directory_path() / "verdanto-test-XXXXXX").string();
    if (!::mkdtemp(Templ.data())) throw std::runtime_error("mkdtemp failed");
    FPath = Templ;
}

TTempDir::~TTempDir()
{
    std::error_code Ec;
    // The error_code overload keeps the destructor from throwing; leftovers are ignored.
    std::filesystem::remove_all(FPath, Ec);
}

TFileSizeLimit::TFileSizeLimit(uint64_t ABytes)
{
    rlimit Limit{};
    if (::getrlimit(RLIMIT_FSIZE, &Limit) != 0) throw std::runtime_error("getrlimit failed");
    FOldSoft = Limit.rlim_cur;
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
    // The handler is changed before the limit is lowered.
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes, so an ABytes above the hard limit makes setrlimit fail, the
    // handler goes back, and the constructor throws.
    Limit.rlim_cur = ABytes;
    if (::setrlimit(RLIMIT_FSIZE, &Limit) != 0) {
        std::signal(SIGXFSZ, FOldHandler);
        throw std::runtime_error("setrlimit failed");
    }
}

TFileSizeLimit::~TFileSizeLimit()
{
    // Limits are read again so that the hard limit is kept and only the soft one is restored
    // before the handler.
    rlimit Limit{};
    ::getrlimit(RLIMIT_FSIZE, &Limit);
    Limit.rlim_cur = FOldSoft;
    ::setrlimit(RLIMIT_FSIZE, &Limit);
    std::signal(SIGXFSZ, FOldHandler);
}

TAllocationLimit::TAllocationLimit(int AMegabytes) : FOld(QImageReader::allocationLimit())
{
    QImageReader::setAllocationLimit(AMegabytes);
}

TAllocationLimit::~TAllocationLimit()
{
    QImageReader::setAllocationLimit(FOld);
}

namespace {

// In a child process: runs AEnter, then AWork, and exits with 0, with 1 printing them when checks in
// AWork failed, or with 2 when AEnter failed.
[[noreturn]] void RunInChild(const std::function<bool()>& AEnter, const std::function<void()>& AWork)
{
    // Exit status 2 tells the parent that AEnter failed and AWork never ran.
    if (!AEnter()) std::_Exit(2);
    const ::testing::TestResult& Result = *::testing::UnitTest::GetInstance()->current_test_info()->result();
    // Only results recorded after this point, that is AWork's, are examined. They go to stderr
    // because the parent's test framework never sees the child's results.
    const int Earlier = Result.total_part_count();
    AWork();
    bool Failed = false;
    for (int Part = Earlier; Part < Result.total_part_count(); ++Part)
        if (const auto& Got = Result.GetTestPartResult(Part); Got.failed()) {
            std::fprintf(stderr, "%s:%d: %s\n", Got.file_name(), Got.line_number(), Got.message());
            Failed = true;
        }
    // std::_Exit skips destructors and exit handlers, so the child's copy of the test framework
    // reports nothing of its own.
    std::_Exit(Failed ? 1 : 0);
}

// One byte through a pipe end; false where the other end is closed.
bool Send(int AHandle)
{
    const char Byte = 1;
    return ::write(AHandle, &Byte, 1) == 1;
}

bool Receive(int AHandle)
{
    char Byte = 0;
    ssize_t Got;
    // Retries on interruption; end of file or an error gives false.
    while ((Got = ::read(AHandle, &Byte, 1)) < 0 && errno == EINTR) {
    }
    return Got == 1;
}

bool WriteText(const std::string& APath, const std::string& AText)
{
    // Without O_CREAT the file must already exist. A short write counts as failure.
    const TFileHandle Handle(::open(APath.c_str(), O_WRONLY | O_CLOEXEC));
    return Handle.Value >= 0 &&
           ::write(Handle.Value, AText.data(), AText.size()) == static_cast<ssize_t>(AText.size());
}

} // namespace

bool InChildProcess(const std::function<bool()>& AEnter, const std::function<void()>& AWork)
{
    // The pause function AWork receives is never used, and the parent has nothing to run
    // meanwhile.
    return InPausedChildProcess(
        AEnter, [&](const std::function<void()>&) { AWork(); }, [] {});
}

bool InPausedChildProcess(const std::function<bool()>& AEnter,
                          const std::function<void(const std::function<void()>&)>& AWork,
                          const std::function<void()>& AMeanwhile)
{
    int ToParent[2], ToChild[2];
    // O_CLOEXEC keeps programs started by the child from inheriting pipe ends, which would hold a
    // pipe open after the child exits.
    if (::pipe2(ToParent, O_CLOEXEC) != 0 || ::pipe2(ToChild, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return false;
    }
    // Flushing before the fork keeps buffered output from being written twice, once by each
    // process.
    std::fflush(nullptr);
    const pid_t Child = ::fork();
    if (Child < 0) {
        ADD_FAILURE() << "fork failed";
        return false;
    }
    if (Child == 0) {
        ::close(ToParent[0]);
        ::close(ToChild[1]);
        RunInChild(AEnter, [&] {
            // Pausing sends a byte and waits for the parent's reply; if either fails, the parent
            // is gone.
            AWork([&] { EXPECT_TRUE(Send(ToParent[1]) && Receive(ToChild[0])) << "the parent is gone"; });
        });
    }
    ::close(ToParent[1]);
    ::close(ToChild[0]);
    // Read returns end of file only when the child's last write end closes, which is why the
    // parent closed its own copy first.
    while (Receive(ToParent[0])) { // until the child exits
        AMeanwhile();
        Send(ToChild[1]);
    }
    ::close(ToParent[0]);
    ::close(ToChild[1]);
    int Status = 0;
    while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
    }
    // Status 1 means the child's checks failed. Status 2 only makes the function return false, and
    // a child ended by a signal does both.
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) != 1)
        << "the child's checks failed (above), status " << Status;
    return WIFEXITED(Status) && WEXITSTATUS(Status) != 2;
}

bool EnterUserNamespace(const std::string& AUidMap, const std::string& AGidMap)
{
    int Ready[2];
    if (::pipe2(Ready, O_CLOEXEC) != 0) return false;
    // The pid is taken before the fork so that the helper can address this process's /proc entry.
    const pid_t Entering = ::getpid();
    const pid_t Mapper = ::fork();
    if (Mapper < 0) return false;
    if (Mapper == 0) {
        ::close(Ready[1]);
        const std::string Proc = "/proc/" + std::to_string(Entering) + "/";
        // The helper writes only after the byte, that is after unshare, and from outside the new
        // namespace. If unshare fails, the closed pipe gives end of file and the helper exits 1
        // without writing.
        std::_Exit(Receive(Ready[0]) && WriteText(Proc + "uid_map", AUidMap) &&
                           WriteText(Proc + "gid_map", AGidMap)
                       ? 0
                       : 1);
    }
    ::close(Ready[0]);
    const bool Entered = ::unshare(CLONE_NEWUSER) == 0 && Send(Ready[1]);
    ::close(Ready[1]);
    int Status = 0;
    while (::waitpid(Mapper, &Status, 0) < 0 && errno == EINTR) {
    }
    return Entered && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

bool BecomeUser(uid_t AUser, gid_t AGroup, const std::vector<gid_t>& AGroups)
{
    // Groups and the group id change before the user id, because after setresuid drops root the
    // process can no longer change them.
    return ::setgroups(AGroups.size(), AGroups.data()) == 0 && ::setresgid(AGroup, AGroup, AGroup) == 0 &&
           ::setresuid(AUser, AUser, AUser) == 0;
}

void AsOrdinaryUser(const std::function<void()>& AWork, const std::vector<gid_t>& AGroups)
{
    if (::geteuid() != 0) return AWork();
    // kNobody serves as both the uid and the gid.
    EXPECT_TRUE(InChildProcess([&] { return BecomeUser(kNobody, kNobody, AGroups); }, AWork));
}

bool UnderALease(const std::filesystem::path& AFile, uid_t AOwner, const std::function<void()>& AOpen)
{
    int Ready[2];
    if (::pipe2(Ready, O_CLOEXEC) != 0) return false;
    std::fflush(nullptr);
    const pid_t Holder = ::fork();
    if (Holder < 0) return false;
    if (Holder == 0) {
        sigset_t Told;
        sigemptyset(&Told);
        // SIGIO is blocked before the lease is taken, so the lease-break signal waits for
        // sigtimedwait instead of taking its default action of ending the process.
        sigaddset(&Told, SIGIO);
        ::sigprocmask(SIG_BLOCK, &Told, nullptr);
        // The holder becomes AOwner because a lease is granted to the file's owner.
        const int Handle = BecomeUser(AOwner, AOwner) ? ::open(AFile.c_str(), O_RDONLY) : -1;
        if (Handle < 0 || ::fcntl(Handle, F_SETLEASE, F_RDLCK) != 0) std::_Exit(2);
        // The byte is sent only once the lease is held, so AOpen always runs under it.
        if (::write(Ready[1], "1", 1) != 1) std::_Exit(2);
        const timespec Wait{10, 0};
        const bool WasTold = ::sigtimedwait(&Told, nullptr, &Wait) == SIGIO;
        ::fcntl(Handle, F_SETLEASE, F_UNLCK);
        std::_Exit(WasTold ? 0 : 1);
    }
    ::close(Ready[1]);
    char Byte = 0;
    // A holder that exits with 2 writes nothing, and the parent's closed write end turns that into
    // end of file.
    const bool Leased = ::read(Ready[0], &Byte, 1) == 1;
    ::close(Ready[0]);
    if (Leased) AOpen();
    int Status = 0;
    ::waitpid(Holder, &Status, 0);
    if (Leased) {
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "the holder was not told";
    }
    return Leased;
}

} // namespace testsupport
