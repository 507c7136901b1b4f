// The picture base and the picture holder.
#include "platform/Graphics.h"

#include <filesystem>

TSharedBytes TGraphic::ReadRest(TStream& AStream)
{
    auto* Memory = dynamic_cast<TMemoryStream*>(&AStream);
    // A memory stream read from its start hands over its content shared, and its position moves to
    // the end as if the content had been read.
    if (Memory && Memory->GetPosition() == 0) {
        TSharedBytes Bytes = Memory->ShareContent();
        Memory->SetPosition(Memory->GetSize());
        return Bytes;
    }
    // A position past the end gives a negative count, which reads as no bytes.
    const int64_t Count = AStream.GetSize() - AStream.GetPosition();
    std::string Data(static_cast<size_t>(std::max<int64_t>(Count, 0)), '\0');
    AStream.ReadBuffer(Data.data(), static_cast<int64_t>(Data.size()));
    return MakeSharedBytes(std::move(Data));
}

void TGraphic::CheckFileSize(uint64_t ASize) const
{
    const TFileLimit Limit = FileLimit();
    // With a limit of 100 bytes, a 101-byte file raises and a 100-byte one passes.
    if (ASize > Limit.Bytes)
        throw EInvalidGraphic("the file is " + std::to_string(ASize) + " bytes long, more than " +
                              Limit.What + " (" + std::to_string(Limit.Bytes) + " bytes)");
}

void TGraphic::NamingFile(const std::string& AFileName, const std::function<void()>& ALoad)
{
    try {
        ALoad();
    } catch (const EInvalidGraphic& E) {
        throw EInvalidGraphic("Cannot load picture \"" + AFileName + "\": " + E.Message());
    }
}

std::string TGraphic::ReadFileBytes(TFileReader& AReader) const
{
    std::string Bytes;
    // ReadAll runs before resize, and Bytes is cut to the length of what ReadAll returns.
    Bytes.resize(AReader.ReadAll(Bytes).size());
    return Bytes;
}

void TGraphic::LoadFromFile(const std::string& AFileName)
{
    NamingFile(AFileName, [&] {
        // A missing file raises EFOpenError naming it, and one too big is refused before it is read.
        TFileReader Reader(
            AFileName, [this](uint64_t ASize) { CheckFileSize(ASize); }, false);
        TMemoryStream Stream;
        // The stream shares the bytes at position 0, so ReadRest in LoadFromStream shares them
        // again instead of copying them.
        Stream.ShareBytes(MakeSharedBytes(ReadFileBytes(Reader)));
        LoadFromStream(Stream);
    });
}

void TGraphic::SaveToFile(const std::string& AFileName) const
{
    TMemoryStream Stream;
    SaveToStream(Stream);
    Stream.SaveToFile(AFileName);
}

std::unique_ptr<TGraphic> NewGraphic(std::string_view AClassName)
{
    if (SameText(AClassName, "TBitmap")) return std::make_unique<TBitmap>();
    if (SameText(AClassName, "TJPEGImage")) return std::make_unique<TJPEGImage>();
    return nullptr;
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> AGraphic)
{
    // The old picture is destroyed here, and Changed runs even when AGraphic is null.
    FGraphic = std::move(AGraphic);
    Changed();
}

TBitmap* TPicture::Bitmap() const
{
    // TJPEGImage derives from TBitmap, so a JPEG picture is returned here too.
    return dynamic_cast<TBitmap*>(FGraphic.get());
}

int TPicture::Width() const
{
    return FGraphic ? FGraphic->Width() : 0;
}

int TPicture::Height() const
{
    return FGraphic ? FGraphic->Height() : 0;
}

void TPicture::LoadFromFile(const std::string& AFileName)
{
    // The extension keeps its dot and letter case: "a.JPG" gives ".JPG", which matches ".jpg"; a
    // name without an extension gives an empty one and raises.
    const std::string Extension = std::filesystem::path(AFileName).extension().string();
    std::unique_ptr<TGraphic> Loaded;
    if (SameText(Extension, ".bmp"))
        Loaded = std::make_unique<TBitmap>();
    else if (SameText(Extension, ".jpg") || SameText(Extension, ".jpeg"))
        Loaded = std::make_unique<TJPEGImage>();
    else
        throw EInvalidGraphic("Cannot load picture \"" + AFileName + "\": unknown picture file extension \"" +
                              Extension + "\"");
    // Loading into a new picture before SetGraphic leaves the old picture in place when loading
    // raises.
    Loaded->LoadFromFile(AFileName);
    SetGraphic(std::move(Loaded));
}

void TPicture::Assign(const TPicture* ASource)
{
    // Assigning a holder to itself changes nothing and reports no change.
    if (ASource == this) return;
    SetGraphic(ASource && ASource->FGraphic ? ASource->FGraphic->Clone() : nullptr);
}

void TPicture::Clear()
{
    SetGraphic(nullptr);
}

void TPicture::Changed()
{
    if (OnChange) OnChange();
}
