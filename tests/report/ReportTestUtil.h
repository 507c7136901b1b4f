// Helpers of the report tests: pages to print, pictures to print, the content streams of a PDF file,
// raised messages and repaint counts.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "platform/Graphics.h"
#include "report/PReport.h"

namespace reporttest {

// The content streams of a PDF file written by our writer, in object order (image streams left out).
std::vector<std::string> ContentStreams(const std::string& APdf);

// The content stream of every page as printed: the default font selection that each page starts with
// cut off, so a test sees only what the page's components wrote.
std::vector<std::string> PrintedContents(const std::string& APdf);

// A JPEG picture of AWidth x AHeight in one colour, encoded by libjpeg.
std::string JpegBytes(int AWidth, int AHeight, QRgb AColor);
std::unique_ptr<TJPEGImage> MakeJpeg(int AWidth, int AHeight, QRgb AColor = qRgb(200, 30, 30));
// A 24-bit bitmap of AWidth x AHeight in one colour.
std::unique_ptr<TBitmap> MakeBitmap(int AWidth, int AHeight, QRgb AColor = qRgb(30, 30, 200));

// A report page with one layout panel: the page owns the panel and every item made by AddItem.
struct TPageFixture {
    explicit TPageFixture(int AWidth = 596, int AHeight = 842);

    template <class T> T* AddItem(const QString& AName, const TRect& ABounds)
    {
        auto* Item = new T(Page.get());
        Item->SetName(AName);
        Item->SetParent(Panel);
        Item->SetBounds(ABounds.Left, ABounds.Top, ABounds.Width(), ABounds.Height());
        return Item;
    }

    std::unique_ptr<TPRPage> Page;
    TPRLayoutPanel* Panel;
};

// Prints APages once each (one PDF page per entry) through a report into APath and returns the file.
std::string PrintToFile(const std::filesystem::path& APath, const std::vector<TPRPage*>& APages);

// Whether the rectangle ALeft..ARight - 1 x ATop..ABottom - 1 of AImage holds a dark (text) pixel;
// AFirstX receives the column of the first one found, scanning column by column from the left.
bool HasInk(const QImage& AImage, int ALeft, int ATop, int ARight, int ABottom, int* AFirstX = nullptr);

// The names of a folder's entries, sorted.
std::vector<std::string> FolderFiles(const std::filesystem::path& ADir);

// What a folder holds below it, by relative name: each regular file's bytes (their count and hash when
// long), each link's target, the other kinds by kind. Links are not followed.
std::map<std::string, std::string> FolderState(const std::filesystem::path& ADir);

// The message of the Exception that AAction raises, or "(nothing raised)".
std::string Message(const std::function<void()>& AAction);

// Counts the repaint requests of a control.
struct TRepaints {
    explicit TRepaints(TControl& AControl)
    {
        QObject::connect(&AControl, &TControl::Changed, [this] { ++Count; });
    }
    int Count = 0;
};

} // namespace reporttest
