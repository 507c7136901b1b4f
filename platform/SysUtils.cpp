/*
 * Bounds checks for list indexes, and ASCII-only case helpers that change only the bytes a to z.
 */
#include "platform/SysUtils.h"

void CheckListIndex(long long AIndex, long long ACount)
{
    // Negative indexes fail too, and any index fails when ACount is zero.
    if (AIndex < 0 || AIndex >= ACount)
        throw EListError("List index (" + std::to_string(AIndex) + ") out of bounds");
}

std::string UpperCase(std::string_view S)
{
    std::string R(S);
    for (char& C : R)
        if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
    return R;
}

bool SameText(std::string_view A, std::string_view B)
{
    // "abc" and "ABC" match. Bytes outside a to z must be equal as they stand.
    if (A.size() != B.size()) return false;
    for (size_t I = 0; I < A.size(); ++I) {
        char X = A[I], Y = B[I];
        if (X >= 'a' && X <= 'z') X = static_cast<char>(X - 'a' + 'A');
        if (Y >= 'a' && Y <= 'z') Y = static_cast<char>(Y - 'a' + 'A');
        if (X != Y) return false;
    }
    return true;
}
