/*
 * Opens a SetupAPI device information set and reads instance identifiers and interface paths out
 * of it by position. Initialize stores the handle and the class GUID that the two enumeration
 * methods use, so it has to succeed before either can. INVALID_HANDLE_VALUE in the handle marks a
 * closed set, and Destroy restores that mark. Text from the system passes through a zero-filled
 * heap buffer and reaches the caller's string only on success.
 */
#include "discovery/DSWinSetupApiDeviceInfoSet.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

#include "core/KXDebugTrace.h"

namespace {

// Text read from a buffer the system filled: up to the terminator, or up to
// the end of the buffer when there is none.
void BoundedTextAssign(std::wstring& textOut, const wchar_t* pBuffer, size_t cchBuffer)
{
    // std::find yields the end of the range when there is no terminator, so the copy stays within
    // cchBuffer characters. A buffer of A, B, 0, 0 gives the two characters AB.
    textOut.assign(pBuffer, std::find(pBuffer, pBuffer + cchBuffer, L'\0'));
}

} // namespace

DSWinSetupApiDeviceInfoSet::DSWinSetupApiDeviceInfoSet()
    : m_InterfaceClassGuid(), m_hDeviceInfoSet(KXOs::INVALID_HANDLE_VALUE)
{
}

DSWinSetupApiDeviceInfoSet::~DSWinSetupApiDeviceInfoSet()
{
    // Destroy traces an error for a closed set, so a set already closed by its owner is skipped
    // here.
    if (m_hDeviceInfoSet != KXOs::INVALID_HANDLE_VALUE)
        Destroy();
}

bool DSWinSetupApiDeviceInfoSet::Initialize(const KXOs::GUID* classGuid, const wchar_t* enumerator, KXOs::DWORD flags)
{
    // Overwriting an open handle would leak the set behind it.
    if (m_hDeviceInfoSet != KXOs::INVALID_HANDLE_VALUE)
        Destroy();
    m_hDeviceInfoSet = KXOs::SetupDiGetClassDevsW(classGuid, enumerator, nullptr, flags);
    if (m_hDeviceInfoSet == KXOs::INVALID_HANDLE_VALUE) {
        DebugTrace(TRACE_ERROR, "DSWinSetupApiDeviceInfoSet::Initialize SetupDiGetClassDevs failed!\n");
        return false;
    }
    // A null classGuid leaves the earlier GUID in place, and EnumInterface goes on asking for that
    // class.
    if (classGuid != nullptr)
        m_InterfaceClassGuid = *classGuid;
    return true;
}

bool DSWinSetupApiDeviceInfoSet::EnumDevice(KXOs::DWORD memberIndex, std::wstring& deviceInstanceIdOut)
{
    KXOs::SP_DEVINFO_DATA DeviceInfoData = {};
    // SetupAPI checks cbSize to recognise the structure and fails the call if it is not set.
    DeviceInfoData.cbSize = sizeof(DeviceInfoData);
    if (!KXOs::SetupDiEnumDeviceInfo(m_hDeviceInfoSet, memberIndex, &DeviceInfoData)) {
        DebugTrace(TRACE_ERROR, "DSWinSetupApiDeviceInfoSet::EnumDevice SetupDiEnumDeviceInfo failed!\n");
        return false;
    }
    KXOs::ULONG DeviceIdBufferLength = 0;
    if (KXOs::CM_Get_Device_ID_Size(&DeviceIdBufferLength, DeviceInfoData.DevInst, 0) != KXOs::CR_SUCCESS) {
        DebugTrace(TRACE_ERROR,
                   "DSWinSetupApiDeviceInfoSet::EnumDevice CM_Get_Device_ID_Size failed! CR_SUCCESS != ConfigRet\n");
        return false;
    }
    // A length at the top of the range leaves no room for the terminator.
    const KXOs::ULONG cchBuffer = DeviceIdBufferLength + 1;
    // The reported length excludes the terminator: 30 characters need a buffer of 31. A length of
    // 0xFFFFFFFF wraps cchBuffer to 0, which takes the same failure path as an allocation that
    // returns null.
    std::unique_ptr<wchar_t[]> pBufferDeviceIdString(cchBuffer == 0 ? nullptr : new (std::nothrow) wchar_t[cchBuffer]());
    if (pBufferDeviceIdString == nullptr) {
        DebugTrace(TRACE_ERROR, "DSWinSetupApiDeviceInfoSet::EnumDevice failed! NULL == pBufferDeviceIdString\n");
        return false;
    }
    if (KXOs::CM_Get_Device_IDW(DeviceInfoData.DevInst, pBufferDeviceIdString.get(), cchBuffer, 0) != KXOs::CR_SUCCESS) {
        DebugTrace(TRACE_ERROR,
                   "DSWinSetupApiDeviceInfoSet::EnumDevice CM_Get_Device_IDW failed! CR_SUCCESS != ConfigRet\n");
        return false;
    }
    BoundedTextAssign(deviceInstanceIdOut, pBufferDeviceIdString.get(), cchBuffer);
    return true;
}

bool DSWinSetupApiDeviceInfoSet::EnumInterface(KXOs::DWORD memberIndex, std::wstring& devicePathOut)
{
    if (m_hDeviceInfoSet == KXOs::INVALID_HANDLE_VALUE) {
        DebugTrace(TRACE_ERROR,
                   "DSWinSetupApiDeviceInfoSet::EnumInterface failed! INVALID_HANDLE_VALUE == m_hDeviceInfoSet\n");
        return false;
    }
    KXOs::SP_DEVICE_INTERFACE_DATA DeviceInterfaceData = {};
    DeviceInterfaceData.cbSize = sizeof(DeviceInterfaceData);
    if (!KXOs::SetupDiEnumDeviceInterfaces(m_hDeviceInfoSet, nullptr, &m_InterfaceClassGuid, memberIndex,
                                           &DeviceInterfaceData)) {
        // Running off the end of the list is how a walk normally finishes, so it returns false
        // without an error trace.
        if (KXOs::GetLastError() != KXOs::ERROR_NO_MORE_ITEMS)
            DebugTrace(TRACE_ERROR,
                       "DSWinSetupApiDeviceInfoSet::EnumInterface failed! ERROR_NO_MORE_ITEMS != ErrorCode\n");
        return false;
    }
    KXOs::DWORD ReqLen = 0;
    // This call asks for the size only. It is expected to fail for want of a buffer, so its result
    // is not tested; if it fails for another reason ReqLen stays 0 and the second call reports the
    // failure.
    KXOs::SetupDiGetDeviceInterfaceDetailW(m_hDeviceInfoSet, &DeviceInterfaceData, nullptr, 0, &ReqLen, nullptr);

    // The fixed part is written before the call, so the buffer holds at least
    // that much even when the size query reported less.
    constexpr size_t cbFixedPart = sizeof(KXOs::SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    const size_t cbBuffer = ReqLen < cbFixedPart ? cbFixedPart : ReqLen;
    std::unique_ptr<KXOs::BYTE[]> pBuffer(new (std::nothrow) KXOs::BYTE[cbBuffer]());
    if (pBuffer == nullptr) {
        DebugTrace(TRACE_ERROR, "DSWinSetupApiDeviceInfoSet::EnumInterface failed! pDeviceInterfaceDetail == NULL\n");
        return false;
    }
    auto* pDeviceInterfaceDetail = reinterpret_cast<KXOs::SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(pBuffer.get());
    // cbSize takes the size of the fixed structure, not of the whole buffer; the system rejects
    // other values.
    pDeviceInterfaceDetail->cbSize = static_cast<KXOs::DWORD>(cbFixedPart);
    if (!KXOs::SetupDiGetDeviceInterfaceDetailW(m_hDeviceInfoSet, &DeviceInterfaceData, pDeviceInterfaceDetail, ReqLen,
                                                nullptr, nullptr)) {
        DebugTrace(TRACE_ERROR, "DSWinSetupApiDeviceInfoSet::EnumInterface SetupDiGetDeviceInterfaceDetail failed!\n");
        return false;
    }
    // Only the bytes behind the header count as path text. With a buffer of 204 bytes, DevicePath
    // at offset 4 and 2-byte characters, the limit is (204 - 4) / 2 = 100 characters.
    const size_t cchPathMax = (cbBuffer - offsetof(KXOs::SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(wchar_t);
    BoundedTextAssign(devicePathOut, pDeviceInterfaceDetail->DevicePath, cchPathMax);
    return true;
}

void DSWinSetupApiDeviceInfoSet::Destroy()
{
    if (m_hDeviceInfoSet == KXOs::INVALID_HANDLE_VALUE) {
        DebugTrace(TRACE_ERROR, "DSWinSetupApiDeviceInfoSet::Destroy failed! INVALID_HANDLE_VALUE == m_hDeviceInfoSet\n");
        return;
    }
    if (!KXOs::SetupDiDestroyDeviceInfoList(m_hDeviceInfoSet))
        DebugTrace(TRACE_ERROR, "DSWinSetupApiDeviceInfoSet::Destroy SetupDiDestroyDeviceInfoList failed!\n");
    // The handle is forgotten even when closing failed, so it is not passed to the system a second
    // time.
    m_hDeviceInfoSet = KXOs::INVALID_HANDLE_VALUE;
}
