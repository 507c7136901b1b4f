/*
 * Converts between a text item's list of lines and its text. Joining puts CRLF after every line.
 * The text form trims blanks and control characters from both ends. Splitting breaks on CR, LF or
 * CRLF.
 */
#include "report/PRTextLines.h"

QString JoinLines(const QStringList& ALines)
{
    QString Joined;
    for (const QString& Line : ALines)
        Joined += Line + QStringLiteral("\r\n");
    return Joined;
}

QString LinesText(const QStringList& ALines)
{
    const QString Joined = JoinLines(ALines);
    qsizetype First = 0;
    qsizetype Last = Joined.size();
    // Every character with code 32 or less counts as blank, so ["  a", "b"] joins to "
    // a\r\nb\r\n" and reads back as "a\r\nb".
    while (First < Last && Joined[First].unicode() <= 32)
        ++First;
    while (Last > First && Joined[Last - 1].unicode() <= 32)
        --Last;
    return Joined.mid(First, Last - First);
}

QStringList SplitLines(const QString& AText)
{
    QStringList Lines;
    qsizetype Start = 0;
    for (qsizetype I = 0; I < AText.size(); ++I) {
        const QChar C = AText[I];
        if (C != QLatin1Char('\r') && C != QLatin1Char('\n')) continue;
        Lines << AText.mid(Start, I - Start);
        // CRLF counts as one break, while a lone CR or LF counts as one break each, so "a\n\nb"
        // gives "a", "", "b".
        if (C == QLatin1Char('\r') && I + 1 < AText.size() && AText[I + 1] == QLatin1Char('\n')) ++I;
        Start = I + 1;
    }
    // A final line break ends the last line; it does not start another.
    if (Start < AText.size()) Lines << AText.mid(Start);
    return Lines;
}
