#include "ReportTestUtil.h"

#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

#include "platform/Classes.h"
#include "tests/TestSupport.h"

namespace reporttest {

std::vector<std::string> ContentStreams(const std::string& APdf)
{
    static const std::string Marker = "\r\nstream\r\n";
    std::vector<std::string> Result;
    for (size_t Pos = APdf.find(Marker); Pos != std::string::npos; Pos = APdf.find(Marker, Pos + 1)) {
        const size_t ObjStart = APdf.rfind(" obj\r\n", Pos);
        const std::string Dict = APdf.substr(ObjStart, Pos - ObjStart);
        if (Dict.find("/XObject") != std::string::npos) continue;
        const size_t LengthPos = Dict.find("/Length ");
        if (LengthPos == std::string::npos) throw std::runtime_error("stream without /Length");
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
    jpeg_compress_struct C{};
    jpeg_error_mgr Err;
    C.err = jpeg_std_error(&Err);
    jpeg_create_compress(&C);
    unsigned char* Buffer = nullptr;
    unsigned long Size = 0;
    jpeg_mem_dest(&C, &Buffer, &Size);
    C.image_width = static_cast<JDIMENSION>(AWidth);
    C.image_height = static_cast<JDIMENSION>(AHeight);
    C.input_components = 3;
    C.in_color_space = JCS_RGB;
    jpeg_set_defaults(&C);
    jpeg_set_quality(&C, 95, TRUE);
    jpeg_start_compress(&C, TRUE);
    std::vector<JSAMPLE> Row(static_cast<size_t>(AWidth) * 3);
    for (int X = 0; X < AWidth; ++X) {
        Row[X * 3] = static_cast<JSAMPLE>(qRed(AColor));
        Row[X * 3 + 1] = static_cast<JSAMPLE>(qGreen(AColor));
        Row[X * 3 + 2] = static_cast<JSAMPLE>(qBlue(AColor));
    }
    for (int Y = 0; Y < AHeight; ++Y) {
        JSAMPROW Rows[1] = {Row.data()};
        jpeg_write_scanlines(&C, Rows, 1);
    }
    jpeg_finish_compress(&C);
    jpeg_destroy_compress(&C);
    std::string Result(reinterpret_cast<const char*>(Buffer), Size);
    std::free(Buffer);
    return Result;
}

std::unique_ptr<TJPEGImage> MakeJpeg(int AWidth, int AHeight, QRgb AColor)
{
    TMemoryStream Stream;
    const std::string Bytes = JpegBytes(AWidth, AHeight, AColor);
    Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    Stream.SetPosition(0);
    auto Jpeg = std::make_unique<TJPEGImage>();
    Jpeg->LoadFromStream(Stream);
    return Jpeg;
}

std::unique_ptr<TBitmap> MakeBitmap(int AWidth, int AHeight, QRgb AColor)
{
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
    EXPECT_TRUE(testsupport::QpdfCheck(APath));
    return testsupport::ReadFileBytes(APath);
}

std::string Message(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const Exception& E) {
        return E.Message();
    }
    return "(nothing raised)";
}

} // namespace reporttest
