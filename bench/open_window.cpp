// Opening the main window on a big chapter structure: open_window N writes data/struktura.txt with N
// chapters (names of Czech syllables in no order, five exercises each) into a scratch working folder,
// creates the main window there offscreen and prints how long creating it took and how long until it
// was shown. Exits non-zero on any failure.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "app/Dialogs.h"
#include "app/Unit1.h"
#include "app/Units.h"

namespace {

// Answers nothing: a message goes to standard error, so a benchmark run never waits for a click.
class TSilentDialogs : public TDialogs {
public:
    void MessageBox(const QString& AText, const QString& ACaption, QMessageBox::Icon) override
    {
        std::fprintf(stderr, "open_window: message %s: %s\n", qPrintable(ACaption), qPrintable(AText));
    }
    std::optional<QString> SelectDirectory(const QString&) override { return std::nullopt; }
    void OpenDocument(const QString&) override {}
};

// N lines "name=e1,...,e5" in UTF-8; names repeat now and then, as a real catalogue's may.
std::string StructureFile(int32_t N)
{
    static const char* const Syllables[] = {"ča", "ře", "ko", "lí", "mu", "ši", "ná", "de", "ží", "po",
                                            "Ka", "Lo", "Ří", "Ši", "ve", "tů", "ab", "zy", "Čo", "in"};
    std::mt19937 Random(20261214);
    std::uniform_int_distribution<int> Syllable(0, std::size(Syllables) - 1);
    std::uniform_int_distribution<int> Length(2, 5);
    std::string File;
    for (int32_t I = 0; I < N; ++I) {
        std::string Name;
        for (int K = Length(Random); K > 0; --K)
            Name += Syllables[Syllable(Random)];
        Name += ' ';
        Name += std::to_string(Random() % 1000); // appended: GCC 12 warns falsely of " " + a temporary
        File += Name + "=e1,e2,e3,e4,e5\n";
    }
    return File;
}

} // namespace

int main(int argc, char** argv)
{
    int32_t N = 0;
    const char* End = argc == 2 ? argv[1] + std::strlen(argv[1]) : nullptr;
    if (argc != 2 || std::from_chars(argv[1], End, N).ptr != End || N < 0) {
        std::fprintf(stderr, "usage: open_window N (chapters, 0 or more)\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    InitializeUnits();
    int Result = 0;
    try {
        QTemporaryDir Folder;
        if (!Folder.isValid() || !QDir::setCurrent(Folder.path()) || !QDir().mkdir("data"))
            throw std::runtime_error("no scratch working folder");
        std::ofstream("data/struktura.txt", std::ios::binary) << StructureFile(N);
        TSilentDialogs Dialogs;
        QElapsedTimer Timer;
        Timer.start();
        const auto Window = std::make_unique<TForm1>(&Dialogs);
        const double Created = Timer.nsecsElapsed() / 1e6;
        Window->show();
        QCoreApplication::processEvents();
        const double Shown = Timer.nsecsElapsed() / 1e6;
        std::printf("%d chapters: window created in %.1f ms, shown after %.1f ms\n", N, Created, Shown);
        if (SARRLAST != N || Window->ComboBox1->count() != N) throw std::runtime_error("chapters lost");
    } catch (const std::exception& E) {
        std::fprintf(stderr, "open_window: %s\n", E.what());
        Result = 1;
    }
    FinalizeUnits();
    return Result;
}
