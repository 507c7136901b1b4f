/*
 * Test helpers that turn report output into values a test can compare. Folder contents become
 * sorted name lists or maps keyed by relative path, and a written PDF is cut into its content
 * streams without the image streams. Pictures and page fixtures are built in one colour.
 * PrintToFile drives a report through BeginDoc, Print for each page and EndDoc, passes the file to
 * testsupport::QpdfCheck and hands back its bytes, which ContentStreams and PrintedContents then
 * split. Message and HasInk turn raised exceptions and rendered pixels into plain values.
 */
#include "ReportTestUtil.h"

#include <functional>
#include <algorithm>
#include <stdexcept>

#include "platform/Classes.h"
#include "tests/TestSupport.h"

namespace reporttest {

namespace {

namespace fs = std::filesystem;

// Files of up to 64 bytes are shown in full, so a difference appears in the failure text. Longer
// ones collapse to size and std::hash: a 100-byte file becomes "file of 100 bytes, hash N", where
// N is only comparable within one run.
std::string FileSummary(const std::string& ABytes)
{
    if (ABytes.size() <= 64) return "file " + ABytes;
    return "file of " + std::to_string(ABytes.size()) + " bytes, hash " +
           std::to_string(std::hash<std::string>{}(ABytes));
}

void AddFolderState(const fs::path& ARoot, const fs::path& ADir, std::map<std::string, std::string>& AState)
{
    for (const auto& Entry : fs::directory_iterator(ADir)) {
        // The reference is taken before recursing, and std::map insertions made by the recursive
        // call leave it valid. Keys stay relative to the top folder, so an entry inside a
        // subfolder gets a key starting with that subfolder's name.
        std::string& What = AState[Entry.path().lexically_relative(ARoot).string()];
        // symlink_status looks at the entry itself, so a link to a folder is recorded as a link
        // and never descended into.
        switch (Entry.symlink_status().type()) {
        case fs::file_type::symlink:
            What = "link to " + fs::read_symlink(Entry.path()).string();
            break;
        case fs::file_type::regular:
            What = FileSummary(testsupport::ReadFileBytes(Entry.path()));
            break;
        case fs::file_type::directory:
            What = "folder";
            AddFolderState(ARoot, Entry.path(), AState);
            break;
        default:
            What = "other";
        }
    }
}

} // namespace

std::vector<std::string> FolderFiles(const fs::path& ADir)
{
    std::vector<std::string> Names;
    // Only the folder's own entries are listed, not those below it.
    for (const auto& Entry : fs::directory_iterator(ADir))
        Names.push_back(Entry.path().filename().string());
    // directory_iterator gives no defined order, so the names are sorted to compare stably.
    std::sort(Names.begin(), Names.end());
    return Names;
}

std::map<std::string, std::string> FolderState(const fs::path& ADir)
{
    std::map<std::string, std::string> State;
    AddFolderState(ADir, ADir, State);
    return State;
}

std::vector<std::string> ContentStreams(const std::string& APdf)
{
    // The marker must have CRLF on both sides. Pos + 1 moves each new search past the current
    // marker.
    static const std::string Marker = "\r\nstream\r\n";
    std::vector<std::string> Result;
    for (size_t Pos = APdf.find(Marker); Pos != std::string::npos; Pos = APdf.find(Marker, Pos + 1)) {
        // The dictionary is the text from the last " obj\r\n" before the marker up to the marker.
        const size_t ObjStart = APdf.rfind(" obj\r\n", Pos);
        const std::string Dict = APdf.substr(ObjStart, Pos - ObjStart);
        // Streams whose dictionary names /XObject are images and are skipped.
        if (Dict.find("/XObject") != std::string::npos) continue;
        const size_t LengthPos = Dict.find("/Length ");
        if (LengthPos == std::string::npos) throw std::runtime_error("stream without /Length");
        // stoul reads the digits after "/Length " and stops at the first non-digit, so "/Length
        // 42\r\n>>" gives 42. Exactly that many bytes after the marker are then taken.
        const size_t Length = std::stoul(Dict.substr(LengthPos + 8));
        Result.push_back(APdf.substr(Pos + Marker.size(), Length));
    }
    return Result;
}

std::vector<std::string> PrintedContents(const std::string& APdf)
{
    static const std::string DefaultFont = "/F0 10 Tf\n";
    std::vector<std::string> Result = ContentStreams(APdf);
    for (std::string& S : Result)
        if (S.rfind(DefaultFont, 0) == 0) S.erase(0, DefaultFont.size());
    return Result;
}

std::string JpegBytes(int AWidth, int AHeight, QRgb AColor)
{
    // Every pixel gets the same three samples; the callback ignores its two position arguments.
    return testsupport::JpegBytes(AWidth, AHeight, 3, false, [AColor](int, int, uint8_t* ASamples) {
        ASamples[0] = static_cast<uint8_t>(qRed(AColor));
        ASamples[1] = static_cast<uint8_t>(qGreen(AColor));
        ASamples[2] = static_cast<uint8_t>(qBlue(AColor));
    });
}

std::unique_ptr<TJPEGImage> MakeJpeg(int AWidth, int AHeight, QRgb AColor)
{
    return testsupport::JpegOf(JpegBytes(AWidth, AHeight, AColor));
}

std::unique_ptr<TBitmap> MakeBitmap(int AWidth, int AHeight, QRgb AColor)
{
    // Format_RGB888 holds 24 bits per pixel, and fill sets every pixel to AColor.
    QImage Image(AWidth, AHeight, QImage::Format_RGB888);
    Image.fill(AColor);
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->SetImage(Image);
    return Bitmap;
}

TPageFixture::TPageFixture(int AWidth, int AHeight) : Page(std::make_unique<TPRPage>())
{
    Page->SetName("PRPage1");
    Page->SetBounds(0, 0, AWidth, AHeight);
    // The page is passed as the panel's owner and also set as its parent. The panel takes the
    // page's full size.
    Panel = new TPRLayoutPanel(Page.get());
    Panel->SetName("PRLayoutPanel1");
    Panel->SetParent(Page.get());
    Panel->SetBounds(0, 0, AWidth, AHeight);
}

std::string PrintToFile(const std::filesystem::path& APath, const std::vector<TPRPage*>& APages)
{
    TPReport Report;
    Report.SetFileName(QString::fromStdString(APath.string()));
    Report.BeginDoc();
    for (TPRPage* Page : APages)
        Report.Print(Page);
    Report.EndDoc();
    // EXPECT_TRUE records a failure but does not stop, so the bytes are still returned when the
    // check fails.
    EXPECT_TRUE(testsupport::QpdfCheck(APath));
    return testsupport::ReadFileBytes(APath);
}

bool HasInk(const QImage& AImage, int ALeft, int ATop, int ARight, int ABottom, int* AFirstX)
{
    // X is the outer loop, so the first dark pixel found lies in the leftmost dark column. ARight
    // and ABottom are exclusive.
    for (int X = ALeft; X < ARight; ++X)
        for (int Y = ATop; Y < ABottom; ++Y)
            if (qGray(AImage.pixel(X, Y)) < 100) {
                if (AFirstX) *AFirstX = X;
                return true;
            }
    return false;
}

std::string Message(const std::function<void()>& AAction)
{
    // Only Exception is caught; any other exception leaves this function and reaches the test.
    try {
        AAction();
    } catch (const Exception& E) {
        return E.Message();
    }
    return "(nothing raised)";
}

} // namespace reporttest
