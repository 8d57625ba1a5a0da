/*
 * Lower-cases wide text one character at a time, following the C locale.
 */
#include "core/KXStringUtil.h"

#include <cwctype>

namespace KXUtil {

void StringToLower(std::wstring& text)
{
    for (wchar_t& character : text)
        character = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(character)));
}

} // namespace KXUtil
