/*
 * Backs TPdfInfo and TPdfCatalog with the dictionary attached to their wrapper. Every accessor
 * first goes through Data, so an unattached wrapper raises EPdfInvalidOperation before anything is
 * read or written. Text and date setters add text items, and getters turn absent or unreadable
 * values into "" or 0. Layout and mode names come from the name tables by enumeration value and
 * are read back by searching those tables, so tables and enumerations must keep the same order.
 */
#include "pdf/PdfInfo.h"

#include "pdf/PdfOutlines.h"

#include <iterator>

namespace {

// Sets AKey of ADict to the name AValue: in place when it holds a name, else as a new entry.
void SetNameInPlace(TPdfDictionary& ADict, const std::string& AKey, const char* AValue)
{
    // The existing TPdfName object is kept and only its value changes; any other kind of value
    // under AKey, or none, goes to AddNameItem.
    if (TPdfName* Name = ADict.PdfNameByName(AKey))
        Name->SetValue(AValue);
    else
        ADict.AddNameItem(AKey, AValue);
}

// The index of the name under AKey in ATable, or 0 when absent, not a name or unknown.
template <size_t N>
int FindNameIndex(const TPdfDictionary* ADict, const std::string& AKey, const char* const (&ATable)[N])
{
    // A null dictionary is allowed and reads as absent, so GetNonFullScreenPageMode can pass a
    // missing ViewerPreferences straight in and get 0, read as pmUseNone.
    const TPdfName* Name = ADict != nullptr ? ADict->PdfNameByName(AKey) : nullptr;
    if (Name == nullptr) return 0;
    for (size_t I = 0; I < N; ++I)
        if (Name->Value() == ATable[I]) return static_cast<int>(I);
    // An unknown name falls back to index 0 just as an absent one does; for the page layout both
    // read back as SinglePage.
    return 0;
}

// Rejects an enumeration value that is not below the table size N before it indexes the table; the
// cast to size_t also turns a negative value into a huge one, so that fails too. With four layout
// names, value 4 raises "<operation> --invalid value.".
template <class TEnum, size_t N>
void CheckRange(TEnum AValue, const char* const (&)[N], const char* AOperation)
{
    if (static_cast<size_t>(AValue) >= N)
        throw EPdfInvalidValue(std::string(AOperation) + " --invalid value.");
}

// The catalog's viewer-preferences dictionary, made first when AMake is set.
TPdfDictionary* ViewerPreferences(TPdfDictionary& ACatalog, bool AMake)
{
    TPdfDictionary* Result = ACatalog.PdfDictionaryByName("ViewerPreferences");
    // With AMake false a missing dictionary stays missing and null is returned, so readers and an
    // empty preference set never add one.
    if (Result == nullptr && AMake) {
        auto Made = std::make_unique<TPdfDictionary>(ACatalog.ObjectMgr());
        Result = Made.get();
        ACatalog.AddItem("ViewerPreferences", std::move(Made));
    }
    return Result;
}

std::string TextOf(const TPdfDictionary& ADict, const std::string& AKey)
{
    const TPdfText* Text = ADict.PdfTextByName(AKey);
    return Text != nullptr ? Text->Value() : std::string();
}

TDateTime DateOf(const TPdfDictionary& ADict, const std::string& AKey)
{
    // A stored date string that PdfDateToDateTime cannot parse raises an Exception, which is
    // caught here so the getters return 0 instead of failing.
    try {
        const TPdfText* Text = ADict.PdfTextByName(AKey);
        return Text != nullptr ? PdfDateToDateTime(Text->Value()) : 0;
    } catch (const Exception&) {
        return 0;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TPdfDictionaryWrapper

TPdfDictionary& TPdfDictionaryWrapper::Data(const char* AOperation) const
{
    if (FData == nullptr) throw EPdfInvalidOperation(std::string(AOperation) + " --data is null.");
    return *FData;
}

// ---------------------------------------------------------------------------------------------
// TPdfInfo

void TPdfInfo::SetAuthor(const std::string& Value)
{
    Data("SetAuthor").AddItem("Author", std::make_unique<TPdfText>(Value));
}

void TPdfInfo::SetCreator(const std::string& Value)
{
    Data("SetCreator").AddItem("Creator", std::make_unique<TPdfText>(Value));
}

void TPdfInfo::SetTitle(const std::string& Value)
{
    Data("SetTitle").AddItem("Title", std::make_unique<TPdfText>(Value));
}

void TPdfInfo::SetSubject(const std::string& Value)
{
    Data("SetSubject").AddItem("Subject", std::make_unique<TPdfText>(Value));
}

void TPdfInfo::SetKeywords(const std::string& Value)
{
    Data("SetKeywords").AddItem("Keywords", std::make_unique<TPdfText>(Value));
}

void TPdfInfo::SetCreationDate(TDateTime Value)
{
    // DateTimeToPdfDate turns the value into PDF date text; DateOf reverses this with
    // PdfDateToDateTime.
    Data("SetCreationDate").AddItem("CreationDate", std::make_unique<TPdfText>(DateTimeToPdfDate(Value)));
}

void TPdfInfo::SetModDate(TDateTime Value)
{
    Data("SetModDate").AddItem("ModDate", std::make_unique<TPdfText>(DateTimeToPdfDate(Value)));
}

std::string TPdfInfo::GetAuthor() const
{
    return TextOf(Data("GetAuthor"), "Author");
}

std::string TPdfInfo::GetCreator() const
{
    return TextOf(Data("GetCreator"), "Creator");
}

std::string TPdfInfo::GetTitle() const
{
    return TextOf(Data("GetTitle"), "Title");
}

std::string TPdfInfo::GetSubject() const
{
    return TextOf(Data("GetSubject"), "Subject");
}

std::string TPdfInfo::GetKeywords() const
{
    return TextOf(Data("GetKeywords"), "Keywords");
}

TDateTime TPdfInfo::GetCreationDate() const
{
    return DateOf(Data("GetCreationDate"), "CreationDate");
}

TDateTime TPdfInfo::GetModDate() const
{
    return DateOf(Data("GetModDate"), "ModDate");
}

// ---------------------------------------------------------------------------------------------
// TPdfCatalog

void TPdfCatalog::SetPageLayout(TPdfPageLayout Value)
{
    CheckRange(Value, PDF_PAGE_LAYOUT_NAMES, "SetPageLayout");
    SetNameInPlace(Data("SetPageLayout"), "PageLayout", PDF_PAGE_LAYOUT_NAMES[Value]);
}

void TPdfCatalog::SetPageMode(TPdfPageMode Value)
{
    CheckRange(Value, PDF_PAGE_MODE_NAMES, "SetPageMode");
    SetNameInPlace(Data("SetPageMode"), "PageMode", PDF_PAGE_MODE_NAMES[Value]);
}

void TPdfCatalog::SetNonFullScreenPageMode(TPdfPageMode Value)
{
    CheckRange(Value, PDF_PAGE_MODE_NAMES, "SetNonFullScreenPageMode");
    // The preferences dictionary is made before the mode is tested, so removing the entry still
    // leaves an empty ViewerPreferences dictionary in the catalog.
    TPdfDictionary* Prefs = ViewerPreferences(Data("SetNonFullScreenPageMode"), true);
    if (Value == pmUseNone || Value == pmFullScreen)
        Prefs->RemoveItem("NonFullScreenPageMode");
    else
        SetNameInPlace(*Prefs, "NonFullScreenPageMode", PDF_PAGE_MODE_NAMES[Value]);
}

void TPdfCatalog::SetViewerPreference(TPdfViewerPreferences Value)
{
    // An empty set does not create the dictionary; if none exists either, there is nothing to
    // remove and the call returns.
    TPdfDictionary* Prefs = ViewerPreferences(Data("SetViewerPreference"), !Value.Empty());
    if (Prefs == nullptr) return;
    // Every known flag is written or removed, so the stored set ends up equal to Value rather than
    // merged with the old one.
    for (size_t I = 0; I < std::size(PDF_VIEWER_PREFERENCE_NAMES); ++I) {
        const auto Member = static_cast<TPdfViewerPreference>(I);
        if (Value.Contains(Member))
            Prefs->AddItem(PDF_VIEWER_PREFERENCE_NAMES[I], std::make_unique<TPdfBoolean>(true));
        else
            Prefs->RemoveItem(PDF_VIEWER_PREFERENCE_NAMES[I]);
    }
}

void TPdfCatalog::SetPages(TPdfDictionary* APage)
{
    TPdfDictionary& Catalog = Data("SetPages");
    if (APage == nullptr) throw EPdfInvalidValue("SetPages --page object is null.");
    // A dictionary whose Type is not Pages is dropped without error, and any earlier entry stays.
    if (GetTypeOf(APage) == "Pages") Catalog.AddItem("Pages", APage);
}

TPdfPageLayout TPdfCatalog::GetPageLayout() const
{
    return static_cast<TPdfPageLayout>(
        FindNameIndex(&Data("GetPageLayout"), "PageLayout", PDF_PAGE_LAYOUT_NAMES));
}

TPdfPageMode TPdfCatalog::GetPageMode() const
{
    return static_cast<TPdfPageMode>(FindNameIndex(&Data("GetPageMode"), "PageMode", PDF_PAGE_MODE_NAMES));
}

TPdfPageMode TPdfCatalog::GetNonFullScreenPageMode() const
{
    const TPdfDictionary* Prefs = Data("GetNonFullScreenPageMode").PdfDictionaryByName("ViewerPreferences");
    return static_cast<TPdfPageMode>(FindNameIndex(Prefs, "NonFullScreenPageMode", PDF_PAGE_MODE_NAMES));
}

TPdfViewerPreferences TPdfCatalog::GetViewerPreference() const
{
    TPdfViewerPreferences Result;
    const TPdfDictionary* Prefs = Data("GetViewerPreference").PdfDictionaryByName("ViewerPreferences");
    if (Prefs == nullptr) return Result;
    for (size_t I = 0; I < std::size(PDF_VIEWER_PREFERENCE_NAMES); ++I) {
        const TPdfBoolean* Flag = Prefs->PdfBooleanByName(PDF_VIEWER_PREFERENCE_NAMES[I]);
        // Only a boolean holding true counts; a false flag or a value of another type leaves the
        // member out.
        if (Flag != nullptr && Flag->Value()) Result.Include(static_cast<TPdfViewerPreference>(I));
    }
    return Result;
}

TPdfDictionary* TPdfCatalog::GetPages() const
{
    TPdfDictionary* Pages = Data("GetPages").PdfDictionaryByName("Pages");
    if (Pages == nullptr) throw EPdfInvalidOperation("GetPages --page object is null..");
    return Pages;
}

void TPdfCatalog::SaveOpenAction()
{
    TPdfDictionary& Catalog = Data("SaveOpenAction");
    // GetValue builds a fresh array on each save, so the entry matches the destination as it is
    // now; a cleared open action removes an entry from an earlier save.
    if (FOpenAction == nullptr)
        Catalog.RemoveItem("OpenAction");
    else
        Catalog.AddItem("OpenAction", FOpenAction->GetValue());
}
