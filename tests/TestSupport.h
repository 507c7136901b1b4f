// Shared test helpers: golden files, temporary folders, the outside PDF readers, expected exceptions, JPEG
// test pictures and Qt's image allocation limit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include <sys/types.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QRgb>

#include "platform/SysUtils.h"
#include "platform/Types.h"

class TJPEGImage;
struct jpeg_compress_struct;

// Shows a rectangle in failure messages as "(Left, Top, Right, Bottom)".
void PrintTo(const TRect& R, std::ostream* AOut);

namespace testsupport {

// The whole file as bytes; fails the test when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& APath);
void WriteFileBytes(const std::filesystem::path& APath, const std::string& ABytes);
// Rewrites the file in place with ABytes and puts its modification time back, as a change within the
// file system's time resolution leaves it.
void RewriteKeepingTime(const std::filesystem::path& APath, const std::string& ABytes);

// Path of a golden file under tests/, e.g. GoldenPath("pdf/golden/bare.pdf").
std::filesystem::path GoldenPath(const std::string& ARelative);

// Compares AActual with the golden file byte for byte; on a difference the failure names the first
// differing line. With VERDANTO_UPDATE_GOLDEN=1 in the environment the golden file is rewritten.
::testing::AssertionResult MatchesGolden(const std::string& AActual, const std::string& AGoldenRelative);

// Names the first differing line of two texts, or returns an empty string when they are equal.
std::string FirstDifference(const std::string& AExpected, const std::string& AActual);

// Replaces the fourteen digits after every "(D:" by zeros, so dates do not break golden files.
std::string MaskPdfDates(std::string ABytes);

// Runs "qpdf --check" on a file; success when qpdf exits 0 and reports no problem.
::testing::AssertionResult QpdfCheck(const std::filesystem::path& APdf);

// Runs a shell command, returns its standard output; AStatus receives the exit status.
std::string RunCommand(const std::string& ACommand, int* AStatus = nullptr);

// Runs AFunc and expects it to raise exactly the class E (not a subclass) with exactly AMessage.
template <class E, class F> void ExpectRaises(F AFunc, const std::string& AMessage)
{
    try {
        AFunc();
        ADD_FAILURE() << "no exception, expected: " << AMessage;
    } catch (const Exception& Ex) {
        EXPECT_EQ(typeid(Ex), typeid(E)) << "raised " << typeid(Ex).name() << ": " << Ex.Message();
        EXPECT_EQ(Ex.Message(), AMessage);
    }
}

// JPEG data written by libjpeg at quality 95 with AComponents samples a pixel (1 grey, 3 RGB, 4 CMYK);
// APixel(X, Y, Samples) fills the samples of each pixel. AAdobeMarker writes the APP14 marker. AConfigure,
// when given, changes the compressor's settings last (progression, restarts, coding).
std::string JpegBytes(int AWidth, int AHeight, int AComponents, bool AAdobeMarker,
                      const std::function<void(int, int, uint8_t*)>& APixel,
                      const std::function<void(jpeg_compress_struct&)>& AConfigure = {});
// A JPEG picture loaded from AData.
std::unique_ptr<TJPEGImage> JpegOf(const std::string& AData);
// The BMP file of a 24-bit bitmap of AWidth x AHeight whose pixels, row by row from the top, are
// APixels (black where they run out).
std::string BmpBytes(int AWidth, int AHeight, std::initializer_list<QRgb> APixels);

// The fields of a BMP file, written byte by byte whatever they hold.
struct TBmpFields {
    uint32_t HeaderSize = 40;      // the header is never shorter than its fields
    bool Os2Fields = false;        // those of a 12-byte header, which always has them
    int32_t Width = 5, Height = 3; // the 12-byte header's fields keep their low 16 bits
    uint16_t Planes = 1, Bits = 24;
    uint32_t Compression = 0, ColoursUsed = 0; // not among the 12-byte header's fields
    std::vector<uint32_t> Masks{};             // inside a 108- or 124-byte header, else after the header
    int PaletteEntries = 0;                    // of 3 bytes after a 12-byte header, else of 4
    std::vector<QRgb> Palette{};               // the first entries' colours; made up where it ends
    std::string Pixels{};
    uint64_t PixelsAt = 0;                 // 0: right after the palette
    std::optional<uint32_t> PixelOffset{}; // the file header's, where it is not where the pixels stand
    uint64_t Trailing = 0;                 // zero bytes after the pixels
};
std::string BmpFile(const TBmpFields& AFields);
// ARows rows of uncompressed pixels, AWidth wide at ABits, of changing bytes.
std::string Rows(int AWidth, int ARows, int ABits);
// The picture Qt's own BMP reader reads from ABytes, pixels that it leaves unset palette index 0; null where
// it refuses them.
QImage ReadBmpByQt(std::string_view ABytes);
// AImage as Qt's painter draws it on white paper, in an RGB32 image. An indexed image is drawn as Qt's
// conversion gives its pixels: the painter would read past a short colour table.
QImage OnWhitePaper(const QImage& AImage);
// A picture as a stored layout holds it: {"kind": AKind, "data": "<ABytes in base64>"}.
std::string StoredPicture(const std::string& AKind, const std::string& ABytes);

// A fresh temporary folder, removed with the object.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::filesystem::path& Path() const { return FPath; }
    std::filesystem::path operator/(const std::string& AName) const { return FPath / AName; }

private:
    std::filesystem::path FPath;
};

// A full disk for the files the process writes while the object lives: a write that would make a file
// longer than ABytes fails with EFBIG ("File too large") instead of signalling the process. The
// process's file size limit and its handling of SIGXFSZ come back with the object.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(uint64_t ABytes);
    ~TFileSizeLimit();
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    uint64_t FOldSoft;
    void (*FOldHandler)(int);
};

// Qt's image allocation limit set to AMegabytes for the object's life; the old one comes back with it.
class TAllocationLimit {
public:
    explicit TAllocationLimit(int AMegabytes);
    ~TAllocationLimit();
    TAllocationLimit(const TAllocationLimit&) = delete;
    TAllocationLimit& operator=(const TAllocationLimit&) = delete;

private:
    int FOld;
};

// The ordinary user that tests run as when the process is root, and a group it can be put in.
constexpr uid_t kNobody = 65534;
constexpr gid_t kUsers = 100;

// Another ordinary user, for tests in which two users meet.
constexpr uid_t kOtherUser = 65533;

// Runs AWork in a child process after AEnter has changed the child (its user, its mounts); the child's
// failed checks are reported here. Returns false, running nothing, where AEnter failed. The child can
// reach only what AWork names: its current folder may be closed to it.
bool InChildProcess(const std::function<bool()>& AEnter, const std::function<void()>& AWork);
// As InChildProcess, but each call that AWork makes of the function it is given stops the child until
// AMeanwhile has run in this process.
bool InPausedChildProcess(const std::function<bool()>& AEnter,
                          const std::function<void(const std::function<void()>&)>& AWork,
                          const std::function<void()>& AMeanwhile);
// Moves this process into a new user namespace that maps ids as the lines AUidMap and AGidMap say
// ("inside outside count" each), written by a helper process left in this namespace, as a privileged
// parent writes them (needs root); false where the system refuses.
bool EnterUserNamespace(const std::string& AUidMap, const std::string& AGidMap);
// Makes this process the user AUser with the group AGroup and the supplementary groups AGroups (needs
// root); false where the system refuses.
bool BecomeUser(uid_t AUser, gid_t AGroup, const std::vector<gid_t>& AGroups = {});
// Runs AOpen while a process of AOwner, the owner of AFile, holds a read lease on it and lets go as soon as
// the system tells it to (SIGIO); false, running nothing, where no lease can be taken here. Fails the test
// where the holder was not told within ten seconds.
bool UnderALease(const std::filesystem::path& AFile, uid_t AOwner, const std::function<void()>& AOpen);

// Runs AWork as an ordinary user: when this process is root, in a child process as uid and gid kNobody
// with the supplementary groups AGroups (InChildProcess); else in this process.
void AsOrdinaryUser(const std::function<void()>& AWork, const std::vector<gid_t>& AGroups = {});

} // namespace testsupport
