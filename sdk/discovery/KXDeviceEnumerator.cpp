#include "KXDeviceEnumerator.h"

#include <string>

#include "KXStatus.h"
#include "core/KXDebugTrace.h"
#include "core/KXStringUtil.h"
#include "discovery/KXDeviceEnumeratorImpl.h"

namespace {

// A search result as logged: the position, or -1 when absent.
int SearchPositionGet(const std::wstring& text, const wchar_t* part)
{
    const size_t position = text.find(part);
    return position == std::wstring::npos ? -1 : static_cast<int>(position);
}

} // namespace

namespace KXDeviceEnumerator {

int32_t GetCountDevices()
{
    KXDeviceEnumeratorImpl DevEnumerator;
    DebugTrace(TRACE_FLOW, "[%s]\n", "KXDeviceEnumerator::GetCountDevices");
    return -1;
}

IKXDevice* EnumerateInstance(int32_t index, int32_t* pStatus)
{
    KXDeviceEnumeratorImpl DevEnumerator;
    DebugTrace(TRACE_FLOW, ">> [%s 1]\n", "KXDeviceEnumerator::EnumerateInstance");
    IKXDevice* pDevice = nullptr;
    const int32_t status = DevEnumerator.GetInstance(index, &pDevice);
    if (status != KX_SUCCESS)
        pDevice = nullptr;
    if (pStatus != nullptr)
        *pStatus = status;
    return pDevice;
}

IKXDevice* EnumerateInstance(const wchar_t* symbolicLink)
{
    KXDeviceEnumeratorImpl DevEnumerator;
    DebugTrace(TRACE_FLOW, ">> [%s 2]\n", "KXDeviceEnumerator::EnumerateInstance");
    if (symbolicLink == nullptr) {
        DebugTrace(TRACE_ERROR, "KXDeviceEnumerator::EnumerateInstance failed! NULL == SymbolicLink");
        return nullptr;
    }
    std::wstring tempSymbolicLinkName(symbolicLink);
    KXUtil::StringToLower(tempSymbolicLinkName);
    const int positionCol02 = SearchPositionGet(tempSymbolicLinkName, L"col02");
    const int positionCol03 = SearchPositionGet(tempSymbolicLinkName, L"col03");
    if (positionCol02 != -1 || positionCol03 != -1) {
        DebugTrace(TRACE_ERROR, "KXDeviceEnumerator::EnumerateInstance col02: %d  col03: %d", positionCol02,
                   positionCol03);
        return nullptr;
    }
    IKXDevice* pDevice = nullptr;
    if (!DevEnumerator.GetInstance(tempSymbolicLinkName.c_str(), &pDevice))
        return nullptr;
    return pDevice;
}

} // namespace KXDeviceEnumerator
