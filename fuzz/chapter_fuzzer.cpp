// Feeds arbitrary bytes to the chapter structure file reader: read back from a file, decoded (UTF-8, else
// Windows-1250), split into lines and parsed into chapter rows. Decoding must lose nothing but the
// byte-order mark and the code page's five undefined bytes; lines hold no line ends; a row's pieces are
// non-empty, hold no comma and number exnr.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/ChapterTable.h"
#include "fuzz/FuzzSupport.h"
#include "platform/CodePage.h"

using fuzzsupport::Check;

namespace {

// What Windows-1250 text becomes after a round trip through UTF-8: undefined bytes turn into '?'.
std::string WithoutUndefined(std::string ABytes)
{
    for (char& C : ABytes)
        if (std::string_view("\x81\x83\x88\x90\x98").find(C) != std::string_view::npos) C = '?';
    return ABytes;
}

void CheckDecoding(const std::string& ABytes, const QString& AText)
{
    std::string_view Body(ABytes);
    if (Body.starts_with("\xEF\xBB\xBF")) Body.remove_prefix(3);
    if (IsValidUtf8(Body)) {
        // Qt drops a byte-order mark at the start of UTF-8 as well, so a second one goes too.
        if (Body.starts_with("\xEF\xBB\xBF")) Body.remove_prefix(3);
        const QByteArray Back = AText.toUtf8();
        Check(std::string_view(Back.constData(), static_cast<size_t>(Back.size())) == Body,
              "valid UTF-8 did not decode losslessly");
    } else {
        Check(Utf8ToWin1250(AText.toStdString()) == WithoutUndefined(std::string(Body)),
              "Windows-1250 text did not decode losslessly");
    }
}

void CheckRows(const QString& AText)
{
    const QStringList Lines = SplitStructureLines(AText);
    for (const QString& Line : Lines) {
        Check(!Line.contains(u'\r') && !Line.contains(u'\n'), "a line holds a line end");
        const Tsobj Row = ParseChapterLine(Line);
        Check(Row.exnr == Row.exarr.size(), "exnr differs from the piece count");
        Check(!Row.kap.contains(u'='), "a chapter name holds '='");
        for (const QString& Piece : Row.exarr)
            Check(!Piece.isEmpty() && !Piece.contains(u','), "an empty piece or one with a comma");
    }
    // Every line end but a final one opens a line.
    qsizetype Ends = 0;
    for (qsizetype I = 0; I < AText.size(); ++I) {
        if (AText[I] == u'\r' && I + 1 < AText.size() && AText[I + 1] == u'\n') ++I;
        if (AText[I] == u'\r' || AText[I] == u'\n') ++Ends;
    }
    const bool OpenLast = !AText.isEmpty() && AText.back() != u'\r' && AText.back() != u'\n';
    Check(Lines.size() == Ends + (OpenLast ? 1 : 0), "wrong number of lines");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const std::string Bytes(reinterpret_cast<const char*>(AData), ASize);
    static const std::string File = fuzzsupport::ScratchFile("struktura.txt");
    {
        FILE* Out = std::fopen(File.c_str(), "wb");
        Check(Out && std::fwrite(Bytes.data(), 1, Bytes.size(), Out) == Bytes.size() && std::fclose(Out) == 0,
              "scratch file not written");
    }
    std::string Read;
    Check(ReadStructureFile(File, Read) && Read == Bytes, "the file did not read back whole");
    const QString Text = DecodeStructureText(Read);
    CheckDecoding(Bytes, Text);
    CheckRows(Text);
    return 0;
}
