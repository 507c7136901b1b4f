// The outside PDF readers: qpdf checks a file, pdftoppm, Ghostscript and MuPDF render it. Each must exit 0
// and print nothing but the warnings of the one allow-list below. Shared by the tests that write files,
// and by those that compare the pages the readers render.
#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/TestSupport.h"

namespace outsidereaders {

// What a reader may print about a file of ours without that being a fault: the reader's name, a piece of
// the line, and why it is acceptable. Keep it short.
struct TAllowed {
    const char* Reader;
    const char* Piece;
    const char* Why;
};
inline const TAllowed AllowList[] = {
    // About the reader, not the file: Debian's MuPDF is built without colour management.
    {"mutool", "ICC support is not available", "a reader without colour management"},
    // MuPDF's count of a warning it gave on the line before.
    {"mutool", "... repeated ", "repeats the line before"},
    // libjpeg's warning on a picture's own Adobe marker of a transform other than 0 and 1 for three
    // components, which libjpeg and every reader take as YCbCr.
    {"qpdf", "Unknown Adobe color transform code", "a picture's own marker"},
    {"pdftoppm", "Unknown Adobe color transform code", "a picture's own marker"},
    {"mutool", "Unknown Adobe color transform code", "a picture's own marker"},
    // The CID fonts name the Japanese and Chinese system fonts without embedding them; a reader without
    // such a font substitutes one and says so.
    {"pdftoppm", "Couldn't find a font for", "CID fonts are not embedded"},
    {"gs", "Loading a TT font from", "CID fonts are not embedded"},
    {"gs", "as CIDFont", "CID fonts are not embedded"},
    {"gs", "Can't find CID font", "CID fonts are not embedded"},
    {"gs", "Substituting CID font", "CID fonts are not embedded"},
    {"gs", "Attempting to substitute CID font", "CID fonts are not embedded"},
    {"gs", "CIDFontType 2", "CID fonts are not embedded"},
};

struct TReaderCommand {
    const char* Name;
    const char* Tool; // checked with "command -v"
    std::string (*Command)(const std::filesystem::path& APdf, const std::filesystem::path& AOut);
};

inline const TReaderCommand Readers[] = {
    {"qpdf", "qpdf",
     [](const std::filesystem::path& P, const std::filesystem::path&) {
         return "qpdf --check '" + P.string() + "'";
     }},
    {"pdftoppm", "pdftoppm",
     [](const std::filesystem::path& P, const std::filesystem::path& O) {
         return "pdftoppm -r 20 -png '" + P.string() + "' '" + O.string() + "/p'";
     }},
    {"gs", "gs",
     [](const std::filesystem::path& P, const std::filesystem::path&) {
         return "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + P.string() + "'";
     }},
    {"mutool", "mutool",
     [](const std::filesystem::path& P, const std::filesystem::path& O) {
         return "mutool draw -q -r 20 -o '" + O.string() + "/m%d.png' '" + P.string() + "'";
     }},
};

// Lines that qpdf prints about every sound file.
inline bool QpdfRoutine(const std::string& ALine)
{
    static const char* const Routine[] = {"checking ",
                                          "PDF Version:",
                                          "File is not encrypted",
                                          "File is not linearized",
                                          "No syntax or stream encoding errors",
                                          "errors that qpdf cannot detect"};
    return std::any_of(std::begin(Routine), std::end(Routine),
                       [&](const char* R) { return ALine.find(R) != std::string::npos; });
}

inline bool Allowed(const char* AReader, const std::string& ALine)
{
    return std::any_of(std::begin(AllowList), std::end(AllowList), [&](const TAllowed& A) {
        return std::string(A.Reader) == AReader && ALine.find(A.Piece) != std::string::npos;
    });
}

inline bool Available(const char* ATool)
{
    int Status = 0;
    testsupport::RunCommand(std::string("command -v ") + ATool + " >/dev/null 2>&1", &Status);
    return Status == 0;
}

// Every reader at hand reads APdf: exit status 0 and no line outside the allow-list.
inline void ExpectReadersAccept(const std::filesystem::path& APdf)
{
    ASSERT_TRUE(std::filesystem::exists(APdf)) << APdf;
    for (const TReaderCommand& Reader : Readers) {
        if (!Available(Reader.Tool)) continue; // mutool where Debian offers it
        testsupport::TTempDir Out;
        int Status = 0;
        const std::string Output =
            testsupport::RunCommand(Reader.Command(APdf, Out.Path()) + " 2>&1", &Status);
        EXPECT_EQ(Status, 0) << Reader.Name << " exited " << Status << " on " << APdf << ":\n" << Output;
        std::istringstream Lines(Output);
        for (std::string Line; std::getline(Lines, Line);) {
            if (Line.empty() || (std::string(Reader.Name) == "qpdf" && QpdfRoutine(Line))) continue;
            EXPECT_TRUE(Allowed(Reader.Name, Line)) << Reader.Name << " on " << APdf << ": " << Line;
        }
    }
}

// The readers that render a page: the command that renders APdf's first page at ADpi into the PNG file
// ARoot + ".png".
struct TRenderer {
    const char* Name;
    std::string (*Command)(const std::filesystem::path& APdf, const std::string& ARoot, int ADpi);
};

inline const TRenderer Renderers[] = {
    {"pdftoppm",
     [](const std::filesystem::path& P, const std::string& R, int D) {
         return "pdftoppm -r " + std::to_string(D) + " -png -singlefile -f 1 -l 1 '" + P.string() + "' '" +
                R + "'";
     }},
    {"gs",
     [](const std::filesystem::path& P, const std::string& R, int D) {
         return "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r" + std::to_string(D) +
                " -dFirstPage=1 -dLastPage=1 -sOutputFile='" + R + ".png' '" + P.string() + "'";
     }},
    {"mutool",
     [](const std::filesystem::path& P, const std::string& R, int D) {
         return "mutool draw -q -r " + std::to_string(D) + " -o '" + R + ".png' '" + P.string() + "' 1";
     }},
};

// APdf's first page as AReader renders it at ADpi; null where the reader is not at hand (or fails, which
// the test is told).
inline QImage RenderedPage(const TRenderer& AReader, const std::filesystem::path& APdf, int ADpi)
{
    if (!Available(AReader.Name)) return {};
    testsupport::TTempDir Out;
    const std::string Root = (Out / "page").string();
    int Status = 0;
    const std::string Output = testsupport::RunCommand(AReader.Command(APdf, Root, ADpi) + " 2>&1", &Status);
    EXPECT_EQ(Status, 0) << AReader.Name << " on " << APdf << ":\n" << Output;
    return QImage(QString::fromStdString(Root + ".png")).convertToFormat(QImage::Format_RGB32);
}

// The first page of APdf as each reader at hand renders it at ADpi, by the reader's name, in RGB888.
inline std::vector<std::pair<std::string, QImage>> RenderedFirstPages(const std::filesystem::path& APdf,
                                                                      int ADpi)
{
    std::vector<std::pair<std::string, QImage>> Pages;
    for (const TRenderer& R : Renderers) {
        if (!Available(R.Name)) continue;
        const QImage Page = RenderedPage(R, APdf, ADpi);
        EXPECT_FALSE(Page.isNull()) << R.Name << " drew nothing from " << APdf;
        if (!Page.isNull()) Pages.emplace_back(R.Name, Page.convertToFormat(QImage::Format_RGB888));
    }
    return Pages;
}

} // namespace outsidereaders
