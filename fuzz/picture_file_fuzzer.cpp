// Loads a picture from a file, changes the file, then uses the picture. From the moment loading returns,
// a picture's bytes are fixed: every later use sees exactly the loaded bytes (a JPEG picture saves as
// the file's bytes at load, decodes to the image those bytes give, of exactly Width() x Height()) or
// fails with EReadError "Cannot read file ... It changed after it was loaded." or, but for decoding
// (a picture that loads decodes), EInvalidGraphic. Anything else, other bytes, a crash or a sanitizer
// report is a fault.
//
// Input: a header, then the picture's bytes, then other bytes for the change.
//   [0] loader: TJPEGImage, TBitmap, TPicture of a ".jpg", a ".JPEG" or a ".bmp" file (modulo 5)
//   [1] change after loading: none, truncate, overwrite in place with other bytes of the same size and
//       the modification time put back, append, delete, rename another file over it with the same
//       bytes, with other bytes (modulo 7)
//   [2] bits 1 to 7: the order of the four uses (modulo 24); bit 0 is not used
//   [3, 4] a number: the length to truncate to, the offset to overwrite at (modulo the file size + 1)
//   [5, 6] the count of the picture's bytes; the rest of the input are the other bytes
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include <QImage>

#include "fuzz/FuzzQt.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Graphics.h"

using fuzzsupport::Check;

namespace {

// Decoding bigger pictures only slows the search down.
constexpr int64_t MaxPixels = 1 << 18;

enum TLoader { ldJpeg, ldBitmap, ldPictureJpg, ldPictureJpeg, ldPictureBmp, ldCount };
enum TChange { chNone, chTruncate, chOverwrite, chAppend, chDelete, chRenameSame, chRenameOther, chCount };

struct TInput {
    TLoader Loader;
    TChange Change;
    int Order;
    size_t Number;
    std::string Picture, Other;
};

TInput Parse(const uint8_t* AData, size_t ASize)
{
    uint8_t Head[7] = {};
    std::copy_n(AData, std::min<size_t>(ASize, 7), Head);
    const size_t Rest = ASize > 7 ? ASize - 7 : 0;
    const char* Bytes = reinterpret_cast<const char*>(AData) + (ASize - Rest);
    const size_t Split = std::min<size_t>(Head[5] | Head[6] << 8, Rest);
    return TInput{static_cast<TLoader>(Head[0] % ldCount),
                  static_cast<TChange>(Head[1] % chCount),
                  (Head[2] >> 1) % 24,
                  static_cast<size_t>(Head[3] | Head[4] << 8),
                  std::string(Bytes, Split),
                  std::string(Bytes + Split, Rest - Split)};
}

bool IsJpeg(TLoader ALoader)
{
    return ALoader == ldJpeg || ALoader == ldPictureJpg || ALoader == ldPictureJpeg;
}

std::string Extension(TLoader ALoader)
{
    static const char* const Extensions[] = {".jpg", ".bmp", ".jpg", ".JPEG", ".bmp"};
    return Extensions[ALoader];
}

std::unique_ptr<TGraphic> NewGraphic(TLoader ALoader)
{
    if (IsJpeg(ALoader)) return std::make_unique<TJPEGImage>();
    return std::make_unique<TBitmap>();
}

// ---- the file, written and changed with the system's calls alone

void WriteFile(const std::string& APath, const std::string& ABytes)
{
    std::ofstream Out(APath, std::ios::binary | std::ios::trunc);
    Out.write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
    Check(Out.good(), "the scratch file could not be written");
}

std::string ReadFile(const std::string& APath)
{
    std::ifstream In(APath, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// Other bytes over the file from AOffset on, the size and the modification time kept.
void Overwrite(const std::string& APath, size_t AOffset, const std::string& AOther)
{
    struct stat St {};
    Check(::stat(APath.c_str(), &St) == 0, "the scratch file went away");
    const size_t Size = static_cast<size_t>(St.st_size);
    const size_t At = std::min(AOffset, Size);
    std::string Bytes = AOther.empty() ? std::string(1, '\xA5') : AOther;
    Bytes.resize(std::min(Bytes.size(), Size - At));
    const int Handle = ::open(APath.c_str(), O_WRONLY | O_CLOEXEC);
    Check(Handle >= 0, "the scratch file could not be opened");
    const bool Written = ::pwrite(Handle, Bytes.data(), Bytes.size(), static_cast<off_t>(At)) ==
                         static_cast<ssize_t>(Bytes.size());
    ::close(Handle);
    Check(Written, "the scratch file could not be overwritten");
    const timespec Times[2] = {St.st_atim, St.st_mtim};
    Check(::utimensat(AT_FDCWD, APath.c_str(), Times, 0) == 0, "the modification time could not be put back");
}

void Change(const TInput& AInput, const std::string& APath, const std::string& ASpare)
{
    switch (AInput.Change) {
    case chNone:
        break;
    case chTruncate:
        Check(::truncate(APath.c_str(), static_cast<off_t>(AInput.Number % (AInput.Picture.size() + 1))) == 0,
              "the scratch file could not be truncated");
        break;
    case chOverwrite:
        Overwrite(APath, AInput.Number % (AInput.Picture.size() + 1), AInput.Other);
        break;
    case chAppend: {
        std::ofstream Out(APath, std::ios::binary | std::ios::app);
        Out << (AInput.Other.empty() ? std::string(1, '\0') : AInput.Other);
        break;
    }
    case chDelete:
        std::filesystem::remove(APath);
        break;
    case chRenameSame:
    case chRenameOther:
        WriteFile(ASpare, AInput.Change == chRenameSame ? AInput.Picture : AInput.Other);
        std::filesystem::rename(ASpare, APath);
        break;
    case chCount:
        break;
    }
}

// ---- the oracle

// What a use may do instead of succeeding; anything else escapes and is a fault. A decode (ADecode) may
// not raise EInvalidGraphic.
template <class F> bool Try(const std::string& APath, F&& AUse, bool ADecode = false)
{
    try {
        AUse();
        return true;
    } catch (const EInvalidGraphic& E) {
        if (ADecode) std::fprintf(stderr, "unexpected EInvalidGraphic: %s\n", E.Message().c_str());
        Check(!ADecode, "a loaded picture did not decode");
        return false;
    } catch (const EReadError& E) {
        const std::string& M = E.Message();
        const std::string Changed = "It changed after it was loaded.";
        const bool Ok = M.rfind("Cannot read file ", 0) == 0 && M.size() >= Changed.size() &&
                        M.compare(M.size() - Changed.size(), Changed.size(), Changed) == 0 &&
                        M.find(APath) != std::string::npos;
        if (!Ok) std::fprintf(stderr, "unexpected EReadError: %s\n", M.c_str());
        Check(Ok, "a read failed other than as a changed file");
        return false;
    }
}

// Try for a decode, which a loaded picture passes.
template <class F> bool TryDecode(const std::string& APath, F&& ADecode)
{
    return Try(APath, std::forward<F>(ADecode), true);
}

// The picture as loaded from the same bytes in memory, where the file plays no part.
struct TExpected {
    std::string Saved;    // what saving must give
    bool Decodes = false; // whether decoding is tried at all (not too many pixels)
    QImage Image;         // their pixels
};

class TUses {
public:
    TUses(const TInput& AInput, const std::string& APath, const std::string& AOut, TGraphic& AGraphic)
        : FInput(AInput), FPath(APath), FOut(AOut), FGraphic(AGraphic), FWidth(AGraphic.Width()),
          FHeight(AGraphic.Height())
    {
        Expect();
    }

    void Run(int AOrder)
    {
        static constexpr std::array<void (TUses::*)(), 4> Uses = {&TUses::SaveToMemory, &TUses::SaveToFile,
                                                                  &TUses::Copy, &TUses::Decode};
        std::array<int, 4> Order = {0, 1, 2, 3};
        for (int I = 0; I < AOrder; ++I)
            std::next_permutation(Order.begin(), Order.end());
        for (int Use : Order)
            (this->*Uses[Use])();
    }

private:
    void Expect()
    {
        if (IsJpeg(FInput.Loader)) {
            FExpected.Saved = FInput.Picture; // a JPEG picture keeps its file's bytes
        } else {
            // A bitmap holds its pixels from loading on: it must save as the same bytes loaded from memory.
            TBitmap Reference;
            TMemoryStream Bytes;
            Bytes.WriteBuffer(FInput.Picture.data(), static_cast<int64_t>(FInput.Picture.size()));
            Bytes.SetPosition(0);
            Check(Try(FPath, [&] { Reference.LoadFromStream(Bytes); }), "a bitmap loads from its file only");
            TMemoryStream Saved;
            Reference.SaveToStream(Saved);
            FExpected.Saved = Saved.DataString();
        }
        if (static_cast<int64_t>(FWidth) * FHeight > MaxPixels) return;
        FExpected.Decodes = true;
        std::unique_ptr<TGraphic> Reference = NewGraphic(FInput.Loader);
        TMemoryStream Bytes;
        Bytes.WriteBuffer(FInput.Picture.data(), static_cast<int64_t>(FInput.Picture.size()));
        Bytes.SetPosition(0);
        // Memory and a file of any size give one verdict on the same bytes.
        Check(Try(FPath, [&] { Reference->LoadFromStream(Bytes); }), "a picture loads from its file only");
        const auto& Bitmap = dynamic_cast<const TBitmap&>(*Reference);
        TryDecode(FPath, [&] { FExpected.Image = Bitmap.Image(); });
    }

    // Saving gives the loaded bytes, into an empty stream (which may share them) or after other bytes.
    void SaveToMemory()
    {
        CheckSaves(FGraphic, "saving into memory gave other bytes");
        TMemoryStream Behind;
        Behind.WriteBuffer("x", 1);
        Try(FPath, [&] {
            FGraphic.SaveToStream(Behind);
            Check(Behind.DataString() == "x" + FExpected.Saved, "saving behind other bytes gave other bytes");
        });
    }

    void SaveToFile()
    {
        if (!Try(FPath, [&] {
                TFileStream Out(FOut, fmCreate);
                FGraphic.SaveToStream(Out);
            }))
            return;
        Check(ReadFile(FOut) == FExpected.Saved, "saving into a file gave other bytes");
    }

    // Copies, by Assign and by Clone, have the picture's size and bytes.
    void Copy()
    {
        std::unique_ptr<TGraphic> Assigned = NewGraphic(FInput.Loader);
        Assigned->Assign(FGraphic);
        std::unique_ptr<TGraphic> Cloned = FGraphic.Clone();
        for (const TGraphic* C : {Assigned.get(), Cloned.get()}) {
            Check(C->Width() == FWidth && C->Height() == FHeight, "a copy has another size");
            CheckSaves(*C, "a copy saved other bytes");
        }
        TPicture Holder, Copied;
        Holder.SetGraphic(FGraphic.Clone());
        Copied.Assign(&Holder);
        Check(Copied.Width() == FWidth && Copied.Height() == FHeight, "a copied holder has another size");
        CheckSaves(*Copied.Graphic(), "a copied holder saved other bytes");
    }

    // Decoding, as the design views draw the picture and as a bitmap copy takes it, gives the pixels of
    // the loaded bytes.
    void Decode()
    {
        if (!FExpected.Decodes) return;
        const auto& Bitmap = dynamic_cast<const TBitmap&>(FGraphic);
        TBitmap Copy;
        CheckImage([&] { return Bitmap.Image(); });
        CheckImage([&] {
            Copy.Assign(FGraphic);
            return Copy.Image();
        });
    }

    template <class F> void CheckImage(F&& ADecode)
    {
        QImage Image;
        if (!TryDecode(FPath, [&] { Image = ADecode(); })) return;
        Check(Image.width() == FWidth && Image.height() == FHeight, "the decoded image has another size");
        Check(Image == FExpected.Image, "the decoded image has other pixels");
    }

    void CheckSaves(const TGraphic& AGraphic, const char* AWhat)
    {
        Try(FPath, [&] {
            TMemoryStream Saved;
            AGraphic.SaveToStream(Saved);
            Check(Saved.DataString() == FExpected.Saved, AWhat);
        });
    }

    const TInput& FInput;
    const std::string& FPath;
    const std::string& FOut;
    TGraphic& FGraphic;
    const int FWidth, FHeight;
    TExpected FExpected;
};

// Loads the file as AInput says, into AOwn or AHolder; null when it is refused (nothing is then kept).
TGraphic* Load(const TInput& AInput, const std::string& APath, std::unique_ptr<TGraphic>& AOwn,
               TPicture& AHolder)
{
    const bool Own = AInput.Loader == ldJpeg || AInput.Loader == ldBitmap;
    if (Own) AOwn = NewGraphic(AInput.Loader);
    try {
        Own ? AOwn->LoadFromFile(APath) : AHolder.LoadFromFile(APath);
    } catch (const EInvalidGraphic&) {
        Check(Own ? AOwn->Empty() : !AHolder.Graphic(), "a refused picture was kept");
        return nullptr;
    }
    TGraphic* Graphic = Own ? AOwn.get() : AHolder.Graphic();
    Check(Graphic && !Graphic->Empty(), "a loaded picture is empty");
    return Graphic;
}

} // namespace

// Bitmaps beyond the size whose pixels are checked only slow the search down (the limit's refusal is
// tested).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::QuietQt(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const TInput Input = Parse(AData, ASize);
    // A new name for every input, so that no input meets the files of another.
    static unsigned Count = 0;
    const std::string Stem = fuzzsupport::ScratchFile("picture-" + std::to_string(Count++));
    const std::string Path = Stem + Extension(Input.Loader), Out = Stem + ".saved", Spare = Stem + ".new";
    WriteFile(Path, Input.Picture);
    {
        std::unique_ptr<TGraphic> Own;
        TPicture Holder;
        if (TGraphic* Graphic = Load(Input, Path, Own, Holder)) {
            Change(Input, Path, Spare);
            TUses(Input, Path, Out, *Graphic).Run(Input.Order);
        }
    }
    std::error_code Ec;
    for (const std::string& P : {Path, Out, Spare})
        std::filesystem::remove(P, Ec);
    return 0;
}
