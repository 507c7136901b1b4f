#include "app/ChapterTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <QStringBuilder>

#include "platform/CodePage.h"
#include "platform/SysUtils.h"

QString DecodeStructureText(const std::string& ABytes)
{
    std::string_view Bytes(ABytes);
    if (Bytes.starts_with("\xEF\xBB\xBF")) Bytes.remove_prefix(3);
    if (IsValidUtf8(Bytes)) return QString::fromUtf8(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
    // A teacher's file from Windows.
    return QString::fromStdString(Win1250ToUtf8(Bytes));
}

QStringList SplitStructureLines(const QString& AText)
{
    QStringList Lines;
    qsizetype Start = 0;
    const qsizetype Len = AText.size();
    for (qsizetype I = 0; I < Len; ++I) {
        const QChar C = AText[I];
        if (C != u'\r' && C != u'\n') continue;
        Lines.append(AText.mid(Start, I - Start));
        if (C == u'\r' && I + 1 < Len && AText[I + 1] == u'\n') ++I;
        Start = I + 1;
    }
    if (Start < Len) Lines.append(AText.mid(Start));
    return Lines;
}

Tsobj ParseChapterLine(const QString& ALine)
{
    Tsobj Row;
    const qsizetype Eq = ALine.indexOf(u'=');
    QString Rest = ALine;
    if (Eq >= 0) {
        Row.kap = ALine.left(Eq);
        Rest = ALine.mid(Eq + 1);
    }
    // Split in one pass: a long list costs no more than its length.
    Row.exarr = Rest.split(u',', Qt::SkipEmptyParts);
    Row.exnr = static_cast<int32_t>(Row.exarr.size());
    return Row;
}

QString ChooserEntry(const Tsobj& ARow)
{
    return ARow.kap % u" (" % QString::number(ARow.exnr) % u')';
}

QString ChapterOfChooserText(const QString& AText)
{
    // Teachers name chapters with blanks, so an entry's name is taken whole.
    const qsizetype Open = AText.lastIndexOf(u" (");
    if (Open >= 0 && AText.endsWith(u')')) {
        const QStringView Count = QStringView(AText).sliced(Open + 2, AText.size() - Open - 3);
        const auto IsDigit = [](QChar C) { return C >= u'0' && C <= u'9'; };
        if (!Count.isEmpty() && std::all_of(Count.begin(), Count.end(), IsDigit)) return AText.left(Open);
    }
    const qsizetype Blank = AText.indexOf(u' ');
    return Blank >= 0 ? AText.left(Blank) : QString();
}

bool ReadStructureFile(const std::string& AFileName, std::string& ABytes)
{
    const std::unique_ptr<FILE, int (*)(FILE*)> File(std::fopen(AFileName.c_str(), "rb"), &std::fclose);
    if (!File) return false;
    ABytes.clear();
    char Buffer[65536];
    size_t Got;
    while ((Got = std::fread(Buffer, 1, sizeof Buffer, File.get())) > 0)
        ABytes.append(Buffer, Got);
    if (std::ferror(File.get())) throw EReadError("Read error on " + AFileName + ": " + std::strerror(errno));
    return true;
}
