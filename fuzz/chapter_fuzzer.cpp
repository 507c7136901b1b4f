// Feeds arbitrary bytes to the chapter structure file reader: read back from a file, split into lines,
// decoded (UTF-8 with the lines of invalid bytes left out, else Windows-1250) and parsed into chapter
// rows. Decoding must lose nothing but the byte-order mark, the left-out lines and the code page's five
// undefined bytes; lines hold no line ends; a row's pieces are non-empty, hold no comma and number exnr;
// a row's chooser entry names its chapter.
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

// The bytes of ALine as its decoded text must give them back: UTF-8 whole, Windows-1250 but for the
// undefined bytes.
void CheckLine(std::string_view ALine, const QString& AText, bool AUtf8)
{
    if (AUtf8) {
        const QByteArray Back = AText.toUtf8();
        Check(std::string_view(Back.constData(), static_cast<size_t>(Back.size())) == ALine,
              "a UTF-8 line did not decode losslessly");
    } else {
        Check(Utf8ToWin1250(AText.toStdString()) == WithoutUndefined(std::string(ALine)),
              "a Windows-1250 line did not decode losslessly");
    }
}

void CheckDecoding(std::string_view ABytes, const TStructureLines& ADecoded)
{
    std::string_view Body(ABytes);
    if (Body.starts_with("\xEF\xBB\xBF")) Body.remove_prefix(3);
    const std::vector<std::string_view> Lines = SplitStructureLines(Body);
    const bool Utf8 = IsUtf8Structure(Body);
    Check(Utf8 || ADecoded.LeftOut.empty(), "a Windows-1250 file left lines out");
    Check(static_cast<size_t>(ADecoded.Lines.size()) + ADecoded.LeftOut.size() == Lines.size(),
          "lines lost or gained");
    // Kept and left-out lines together, in file order: a left-out line holds invalid UTF-8, a kept one not.
    size_t Kept = 0;
    size_t Out = 0;
    for (size_t I = 0; I < Lines.size(); ++I) {
        const bool LeftOut =
            Out < ADecoded.LeftOut.size() && ADecoded.LeftOut[Out] == static_cast<int>(I + 1);
        if (LeftOut) {
            Check(!IsValidUtf8(Lines[I]), "a valid UTF-8 line was left out");
            ++Out;
        } else {
            Check(Kept < static_cast<size_t>(ADecoded.Lines.size()), "too few lines kept");
            CheckLine(Lines[I], ADecoded.Lines[static_cast<qsizetype>(Kept++)], Utf8);
        }
    }
    Check(Out == ADecoded.LeftOut.size(), "left-out line numbers out of order or range");
    // Every line end but a final one opens a line.
    size_t Ends = 0;
    for (size_t I = 0; I < Body.size(); ++I) {
        if (Body[I] == '\r' && I + 1 < Body.size() && Body[I + 1] == '\n') ++I;
        if (Body[I] == '\r' || Body[I] == '\n') ++Ends;
    }
    const bool OpenLast = !Body.empty() && Body.back() != '\r' && Body.back() != '\n';
    Check(Lines.size() == Ends + (OpenLast ? 1 : 0), "wrong number of lines");
}

void CheckRows(const QStringList& ALines)
{
    for (const QString& Line : ALines) {
        Check(!Line.contains(u'\r') && !Line.contains(u'\n'), "a line holds a line end");
        const Tsobj Row = ParseChapterLine(Line);
        Check(Row.exnr == Row.exarr.size(), "exnr differs from the piece count");
        Check(!Row.kap.contains(u'='), "a chapter name holds '='");
        for (const QString& Piece : Row.exarr)
            Check(!Piece.isEmpty() && !Piece.contains(u','), "an empty piece or one with a comma");
        Check(ChapterOfChooserText(ChooserEntry(Row)) == Row.kap, "a chooser entry names another chapter");
    }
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
    const TStructureLines Decoded = DecodeStructureLines(Read);
    CheckDecoding(Bytes, Decoded);
    CheckRows(Decoded.Lines);
    return 0;
}
