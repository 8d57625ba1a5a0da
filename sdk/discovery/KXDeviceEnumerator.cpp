#include "KXDeviceEnumerator.h"

#include <new>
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

// Memory ran out inside an entry point: the call ends with its failure result.
void NoMemoryTrace(const char* entryPoint)
{
    DebugTrace(TRACE_ERROR, "%s failed! No Memory\n", entryPoint);
}

// A device created before the call failed goes with it.
void DeviceDrop(IKXDevice*& pDevice)
{
    if (pDevice != nullptr)
        pDevice->Release();
    pDevice = nullptr;
}

// The search by symbolic link; *ppDevice holds the device being looked at.
IKXDevice* DeviceBySymbolicLinkGet(const wchar_t* symbolicLink, IKXDevice** ppDevice)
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
    if (!DevEnumerator.GetInstance(tempSymbolicLinkName.c_str(), ppDevice))
        return nullptr;
    return *ppDevice;
}

} // namespace

namespace KXDeviceEnumerator {

int32_t GetCountDevices()
{
    try {
        KXDeviceEnumeratorImpl DevEnumerator;
        DebugTrace(TRACE_FLOW, "[%s]\n", "KXDeviceEnumerator::GetCountDevices");
    } catch (const std::bad_alloc&) {
        NoMemoryTrace("KXDeviceEnumerator::GetCountDevices");
    }
    return -1;
}

IKXDevice* EnumerateInstance(int32_t index, int32_t* pStatus)
{
    IKXDevice* pDevice = nullptr;
    int32_t status = KX_ERROR_FAILED;
    try {
        KXDeviceEnumeratorImpl DevEnumerator;
        DebugTrace(TRACE_FLOW, ">> [%s 1]\n", "KXDeviceEnumerator::EnumerateInstance");
        status = DevEnumerator.GetInstance(index, &pDevice);
    } catch (const std::bad_alloc&) {
        NoMemoryTrace("KXDeviceEnumerator::EnumerateInstance");
        DeviceDrop(pDevice);
        status = KX_ERROR_FAILED;
    }
    if (status != KX_SUCCESS)
        pDevice = nullptr;
    if (pStatus != nullptr)
        *pStatus = status;
    return pDevice;
}

IKXDevice* EnumerateInstance(const wchar_t* symbolicLink)
{
    IKXDevice* pDevice = nullptr;
    try {
        return DeviceBySymbolicLinkGet(symbolicLink, &pDevice);
    } catch (const std::bad_alloc&) {
        NoMemoryTrace("KXDeviceEnumerator::EnumerateInstance");
        DeviceDrop(pDevice);
        return nullptr;
    }
}

} // namespace KXDeviceEnumerator

// The C entry points give the same results as the functions above and let
// nothing escape: whatever a call throws ends it with the failure result.
extern "C" {

int32_t KXDeviceEnumerator_GetCountDevices(void)
{
    try {
        return KXDeviceEnumerator::GetCountDevices();
    } catch (...) {
        return -1;
    }
}

IKXDevice* KXDeviceEnumerator_EnumerateInstance(int32_t index, int32_t* pStatus)
{
    try {
        return KXDeviceEnumerator::EnumerateInstance(index, pStatus);
    } catch (...) {
        if (pStatus != nullptr)
            *pStatus = KX_ERROR_FAILED;
        return nullptr;
    }
}

IKXDevice* KXDeviceEnumerator_EnumerateInstanceByLink(const wchar_t* symbolicLink)
{
    try {
        return KXDeviceEnumerator::EnumerateInstance(symbolicLink);
    } catch (...) {
        return nullptr;
    }
}

} // extern "C"
