// Wrappers of the document's information dictionary and catalog, and the catalog's name tables.
#pragma once

#include <string>

#include "pdf/PdfTypes.h"
#include "platform/Classes.h"
#include "platform/DateUtils.h"

class TPdfDestination;

// PDF names of the page layouts and page modes, indexed by the enumeration value.
inline constexpr const char* PDF_PAGE_LAYOUT_NAMES[4] = {"SinglePage", "OneColumn", "TwoColumnLeft",
                                                         "TwoColumnRight"};
inline constexpr const char* PDF_PAGE_MODE_NAMES[4] = {"UseNone", "UseOutlines", "UseThumbs", "FullScreen"};
// Keys of the viewer-preference flags, indexed by TPdfViewerPreference.
inline constexpr const char* PDF_VIEWER_PREFERENCE_NAMES[5] = {"HideToolbar", "HideMenubar", "HideWindowUI",
                                                               "FitWindow", "CenterWindow"};

// Holds one document dictionary without owning it (the cross-reference table does).
class TPdfDictionaryWrapper : public TPersistent {
public:
    // Attaches the dictionary; the other operations of the wrappers need it attached.
    virtual void SetData(TPdfDictionary* AData) { FData = AData; }
    TPdfDictionary* GetData() const { return FData; }
    bool HasData() const { return FData != nullptr; }

protected:
    // The attached dictionary; raises EPdfInvalidOperation "<AOperation> --data is null." without one.
    TPdfDictionary& Data(const char* AOperation) const;

private:
    TPdfDictionary* FData = nullptr;
};

// The information dictionary: text entries and dates.
class TPdfInfo : public TPdfDictionaryWrapper {
public:
    void SetAuthor(const std::string& Value);
    void SetCreator(const std::string& Value);
    void SetTitle(const std::string& Value);
    void SetSubject(const std::string& Value);
    void SetKeywords(const std::string& Value);
    // Stores the moment of the call, whatever Value holds.
    void SetCreationDate(TDateTime Value);
    // Stores the moment of the call, whatever Value holds.
    void SetModDate(TDateTime Value);

    // The text of the key, or "" when absent.
    std::string GetAuthor() const;
    std::string GetCreator() const;
    std::string GetTitle() const;
    std::string GetSubject() const;
    std::string GetKeywords() const;
    // The stored date, or 0 when absent or unreadable.
    TDateTime GetCreationDate() const;
    TDateTime GetModDate() const;
};

// The document catalog: page tree, page mode and layout, viewer preferences, open action.
class TPdfCatalog : public TPdfDictionaryWrapper {
public:
    void SetPageLayout(TPdfPageLayout Value);
    void SetPageMode(TPdfPageMode Value);
    // Makes "ViewerPreferences" if needed; pmUseNone and pmFullScreen remove the entry.
    void SetNonFullScreenPageMode(TPdfPageMode Value);
    // Adds true for each member and removes the other flags.
    void SetViewerPreference(TPdfViewerPreferences Value);
    // Stores APage under "Pages" when its "Type" is Pages (a reference when it is registered, as it
    // should be; a direct one passes to the catalog); else ignored. Null raises EPdfInvalidValue.
    void SetPages(TPdfDictionary* APage);

    TPdfPageLayout GetPageLayout() const;
    TPdfPageMode GetPageMode() const;
    TPdfPageMode GetNonFullScreenPageMode() const;
    TPdfViewerPreferences GetViewerPreference() const;
    // The page tree root; EPdfInvalidOperation "GetPages --page object is null.." when absent.
    TPdfDictionary* GetPages() const;

    // The destination opened first (not owned), or null.
    TPdfDestination* GetOpenAction() const { return FOpenAction; }
    void SetOpenAction(TPdfDestination* AValue) { FOpenAction = AValue; }
    // Turns the open action into the catalog's "OpenAction" entry at save time.
    void SaveOpenAction();

private:
    TPdfDestination* FOpenAction = nullptr;
};
