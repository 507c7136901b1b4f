/*
 * Keeps a list of name aliases beside the platform class table, so a class can be found by its own
 * name or by any alias registered for it.
 */
#include "pdf/PdfRegistry.h"

#include <memory>
#include <utility>
#include <vector>

#include "pdf/PdfTypes.h"

namespace {

using TAliasList = std::vector<std::pair<std::string, TPersistentClass>>;

// Absent until the first registration; kept in registration order, duplicates allowed.
std::unique_ptr<TAliasList> AliasList;

} // namespace

void PdfLazRegisterClassAlias(TPersistentClass AClass, const std::string& Alias)
{
    if (!AClass) throw EPdfInvalidValue("PdfLazRegisterClassAlias --class is null.");
    // The class is entered under its own name first, so GetClass finds it by that name as well as
    // by any alias.
    RegisterClass(AClass);
    if (!AliasList) AliasList = std::make_unique<TAliasList>();
    AliasList->emplace_back(Alias, AClass);
}

TPersistentClass PdfLazFindClass(const std::string& AClassName)
{
    // The class table is asked first, so an alias never hides a class registered under the same
    // name.
    if (TPersistentClass Found = GetClass(AClassName)) return Found;
    if (AliasList)
        for (const auto& [Alias, Class] : *AliasList)
            if (SameText(Alias, AClassName)) return Class;
    throw EClassNotFound("No class was found");
}

void PdfRegistryFinalize()
{
    AliasList.reset();
}
