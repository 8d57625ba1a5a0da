// A caller's optional 32-bit in/out value handed to Windows, whose DWORD is
// another type of the same width: the call gets a DWORD of its own, and the
// caller's value is written back when the argument goes out of scope, after
// the call has returned.
#pragma once

#include "platform/win32/KXWin32Api.h"

class KXWin32DwordArgument {
public:
    explicit KXWin32DwordArgument(KXOs::DWORD* pValue)
        : m_pValue(pValue), m_dwValue(pValue != nullptr ? *pValue : 0)
    {
    }
    ~KXWin32DwordArgument()
    {
        if (m_pValue != nullptr)
            *m_pValue = m_dwValue;
    }
    KXWin32DwordArgument(const KXWin32DwordArgument&) = delete;
    KXWin32DwordArgument& operator=(const KXWin32DwordArgument&) = delete;

    // Null when the caller passed none.
    ::DWORD* Get() { return m_pValue != nullptr ? &m_dwValue : nullptr; }

private:
    KXOs::DWORD* m_pValue;
    ::DWORD m_dwValue;
};
