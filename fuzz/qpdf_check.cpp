// The builder fuzzer's outside checker. For every file named on standard input (one name a line) it
// checks what "qpdf --check" checks, through the QPDF class: the file's structure, every stream's data
// decoded, every page's content streams parsed; an error or any warning refuses the file. It answers
// "EXIT LENGTH\n" and LENGTH bytes of qpdf's report, EXIT as the qpdf program would exit: 0 accepted, 2
// an error, 3 only warnings.
//
// One process serves the whole run: starting qpdf for every file cost more than building the document,
// qpdf inside the fuzzer would allocate through the sanitizers, and qpdf's own job reads its input
// through a seek per token, a system call each; a file read whole and checked in memory costs a quarter.
#include <malloc.h>

#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include <qpdf/Pl_Discard.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

constexpr int ExitOk = 0, ExitError = 2, ExitWarning = 3;

// Parses content streams without keeping anything: only their syntax is checked.
class TDiscardContents : public QPDFObjectHandle::ParserCallbacks {
public:
    void handleObject(QPDFObjectHandle) override {}
    void handleEOF() override {}
};

// The exit code of "qpdf --check" for the PDF file ABytes, named APath in the report AReport.
int Check(const std::string& APath, const std::string& ABytes, std::string& AReport)
{
    auto Sink = std::make_shared<Pl_String>("qpdf report", nullptr, AReport);
    auto Logger = QPDFLogger::create();
    Logger->setInfo(Sink);
    Logger->setWarn(Sink);
    Logger->setError(Sink);
    QPDF Pdf;
    Pdf.setLogger(Logger);
    try {
        Pdf.processMemoryFile(APath.c_str(), ABytes.data(), ABytes.size());
        if (Pdf.isLinearized() && !Pdf.checkLinearization()) return ExitError;
        // Writing the file to nowhere with every stream decoded reads every object and stream.
        QPDFWriter Writer(Pdf);
        Pl_Discard Discard;
        Writer.setOutputPipeline(&Discard);
        Writer.setDecodeLevel(qpdf_dl_all);
        Writer.write();
        TDiscardContents Contents;
        for (QPDFPageObjectHelper& Page : QPDFPageDocumentHelper(Pdf).getAllPages())
            Page.parseContents(&Contents);
    } catch (const std::exception& E) {
        AReport += std::string("qpdf: ") + E.what() + "\n";
        return ExitError;
    }
    if (Pdf.anyWarnings()) return ExitWarning;
    AReport += "No syntax or stream encoding errors found\n"; // qpdf's words for a file it accepts
    return ExitOk;
}

int CheckFile(const std::string& APath, std::string& AReport)
{
    std::ifstream In(APath, std::ios::binary);
    if (!In) {
        AReport = "qpdf: open " + APath + ": cannot be read\n";
        return ExitError;
    }
    const std::string Bytes{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
    return Check(APath, Bytes, AReport);
}

} // namespace

int main()
{
    // Keep freed memory: giving it back and faulting it in again, for every file, cost more than the
    // check on our virtual machines.
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    std::string Path;
    while (std::getline(std::cin, Path)) {
        std::string Report;
        const int Exit = CheckFile(Path, Report);
        std::cout << Exit << ' ' << Report.size() << '\n' << Report << std::flush;
    }
    return 0;
}
