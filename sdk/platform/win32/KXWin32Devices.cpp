// HID, SetupAPI, the configuration manager, files and device control: the
// Windows calls, with the kit's records copied to and from the Windows ones.
#include "platform/win32/KXWin32Api.h"
#include "platform/win32/KXWin32DwordArgument.h"

#include <cfgmgr32.h>
#include <setupapi.h>
#include <cstddef>
#include <cstring>

// This header of the toolchain declares its functions without C linkage.
extern "C" {
#include <hidsdi.h>
}

namespace {

// Forwards the kit's device, file and control calls to the Windows functions of the same name.
// Handles, strings and data buffers pass straight through, while GUIDs and SetupAPI records are
// copied into Windows types before the call and back after it. The argument classes do the copying
// back in their destructors, which run once the return value has been computed. No further Windows
// call follows the forwarded one, so the last error it set is still there for the caller. The
// assertions below guard the layouts that the copies and casts depend on.
static_assert(sizeof(KXOs::GUID) == sizeof(::GUID), "a GUID is 16 bytes on both sides");
static_assert(sizeof(KXOs::SP_DEVINFO_DATA) == sizeof(::SP_DEVINFO_DATA),
              "the kit's device record has the Windows size, which SetupAPI checks through cbSize");
static_assert(sizeof(KXOs::SP_DEVICE_INTERFACE_DATA) == sizeof(::SP_DEVICE_INTERFACE_DATA),
              "the kit's interface record has the Windows size, which SetupAPI checks through cbSize");
// The detail record is variable-sized and the caller's buffer goes to SetupAPI
// as it is, so both layouts must agree exactly.
static_assert(sizeof(KXOs::SP_DEVICE_INTERFACE_DETAIL_DATA_W) == sizeof(::SP_DEVICE_INTERFACE_DETAIL_DATA_W),
              "the fixed part of the detail record has the Windows size");
static_assert(offsetof(KXOs::SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) ==
                  offsetof(::SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath),
              "the device path starts where Windows writes it");
static_assert(sizeof(KXOs::DEVINST) == sizeof(::DEVINST), "a device instance handle is 32 bits");

::GUID GuidToWindows(const KXOs::GUID& guid)
{
    ::GUID result;
    // Copies bytes instead of casting the pointer, since the two GUIDs are unrelated types to the
    // compiler. The size assertion above keeps the copy within both.
    std::memcpy(&result, &guid, sizeof(result));
    return result;
}

KXOs::GUID GuidFromWindows(const ::GUID& guid)
{
    KXOs::GUID result;
    std::memcpy(&result, &guid, sizeof(result));
    return result;
}

// A caller's optional device record, passed to SetupAPI through a Windows
// record and copied back after the call. The caller's cbSize goes through
// unchanged, so SetupAPI judges it as it would judge the caller's own.
class DevInfoArgument {
public:
    // A null record leaves m_Data zeroed, and Get then passes null on, so Windows sees that the
    // caller gave none.
    explicit DevInfoArgument(KXOs::SP_DEVINFO_DATA* pData) : m_pData(pData), m_Data()
    {
        if (m_pData == nullptr)
            return;
        m_Data.cbSize = m_pData->cbSize;
        m_Data.ClassGuid = GuidToWindows(m_pData->ClassGuid);
        m_Data.DevInst = m_pData->DevInst;
        m_Data.Reserved = m_pData->Reserved;
    }
    // Copies back whether or not the call succeeded. Fields that Windows left alone return with
    // the values they came in with, so a failed call does not disturb the caller's record. cbSize
    // is input only and is not written.
    ~DevInfoArgument()
    {
        if (m_pData == nullptr)
            return;
        m_pData->ClassGuid = GuidFromWindows(m_Data.ClassGuid);
        m_pData->DevInst = m_Data.DevInst;
        m_pData->Reserved = m_Data.Reserved;
    }
    // A copy would write to the caller's record a second time, possibly with older values.
    DevInfoArgument(const DevInfoArgument&) = delete;
    DevInfoArgument& operator=(const DevInfoArgument&) = delete;

    ::SP_DEVINFO_DATA* Get() { return m_pData != nullptr ? &m_Data : nullptr; }

private:
    // Not owned; the caller's record must outlive this object, because the destructor writes to
    // it.
    KXOs::SP_DEVINFO_DATA* m_pData;
    ::SP_DEVINFO_DATA m_Data;
};

// The same for a device interface record.
class InterfaceArgument {
public:
    explicit InterfaceArgument(KXOs::SP_DEVICE_INTERFACE_DATA* pData) : m_pData(pData), m_Data()
    {
        if (m_pData == nullptr)
            return;
        m_Data.cbSize = m_pData->cbSize;
        m_Data.InterfaceClassGuid = GuidToWindows(m_pData->InterfaceClassGuid);
        m_Data.Flags = m_pData->Flags;
        // Reserved has to survive the round trip: SetupAPI keeps its own data there, and a record
        // filled by SetupDiEnumDeviceInterfaces is later handed to
        // SetupDiGetDeviceInterfaceDetailW.
        m_Data.Reserved = m_pData->Reserved;
    }
    ~InterfaceArgument()
    {
        if (m_pData == nullptr)
            return;
        m_pData->InterfaceClassGuid = GuidFromWindows(m_Data.InterfaceClassGuid);
        m_pData->Flags = m_Data.Flags;
        m_pData->Reserved = m_Data.Reserved;
    }
    InterfaceArgument(const InterfaceArgument&) = delete;
    InterfaceArgument& operator=(const InterfaceArgument&) = delete;

    ::SP_DEVICE_INTERFACE_DATA* Get() { return m_pData != nullptr ? &m_Data : nullptr; }

private:
    KXOs::SP_DEVICE_INTERFACE_DATA* m_pData;
    ::SP_DEVICE_INTERFACE_DATA m_Data;
};

} // namespace

namespace KXOs {

void HidD_GetHidGuid(GUID* guid)
{
    if (guid == nullptr)
        return;
    ::GUID hidGuid;
    ::HidD_GetHidGuid(&hidGuid);
    *guid = GuidFromWindows(hidGuid);
}

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, const wchar_t* enumerator, void* hwndParent, DWORD flags)
{
    ::GUID windowsGuid;
    // The GUID stays uninitialised without a class; the same null test in the call below keeps its
    // address from being passed then.
    if (classGuid != nullptr)
        windowsGuid = GuidToWindows(*classGuid);
    return ::SetupDiGetClassDevsW(classGuid != nullptr ? &windowsGuid : nullptr, enumerator,
                                  static_cast<HWND>(hwndParent), flags);
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD memberIndex, SP_DEVINFO_DATA* deviceInfoData)
{
    // Must be a named local: it has to live until Windows has filled the record, and its
    // destructor then delivers the result to deviceInfoData.
    DevInfoArgument devInfo(deviceInfoData);
    return ::SetupDiEnumDeviceInfo(set, memberIndex, devInfo.Get());
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, SP_DEVINFO_DATA* deviceInfoData, const GUID* interfaceClassGuid,
                                 DWORD memberIndex, SP_DEVICE_INTERFACE_DATA* deviceInterfaceData)
{
    // The device record is an optional filter here and the interface record receives the result,
    // yet both take the same copy in and out.
    DevInfoArgument devInfo(deviceInfoData);
    InterfaceArgument interfaceData(deviceInterfaceData);
    ::GUID windowsGuid;
    if (interfaceClassGuid != nullptr)
        windowsGuid = GuidToWindows(*interfaceClassGuid);
    return ::SetupDiEnumDeviceInterfaces(set, devInfo.Get(), interfaceClassGuid != nullptr ? &windowsGuid : nullptr,
                                         memberIndex, interfaceData.Get());
}

// The detail buffer is cast, not copied, because its path has a variable length; Windows writes
// directly into the caller's memory, up to detailSize bytes.
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* deviceInterfaceData,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD detailSize,
                                      DWORD* requiredSize, SP_DEVINFO_DATA* deviceInfoData)
{
    InterfaceArgument interfaceData(deviceInterfaceData);
    // Written back even when the call fails, which the usual two-step use needs: a first call with
    // no buffer and size 0 fails but reports the size to allocate for the second.
    KXWin32DwordArgument cbRequired(requiredSize);
    DevInfoArgument devInfo(deviceInfoData);
    return ::SetupDiGetDeviceInterfaceDetailW(set, interfaceData.Get(),
                                              reinterpret_cast<::SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(detail),
                                              detailSize, cbRequired.Get(), devInfo.Get());
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set)
{
    return ::SetupDiDestroyDeviceInfoList(set);
}

CONFIGRET CM_Get_Device_ID_Size(ULONG* length, DEVINST devInst, ULONG flags)
{
    ::ULONG ulLength = 0;
    const ::CONFIGRET result = ::CM_Get_Device_ID_Size(length != nullptr ? &ulLength : nullptr, devInst, flags);
    // A null length makes Windows return an error, so the pointer is only dereferenced when it is
    // set. On failure the caller's value stays as it was.
    if (result == CR_SUCCESS)
        *length = ulLength;
    return result;
}

// bufferLength counts characters, not bytes. The size from CM_Get_Device_ID_Size leaves out the
// terminating null, so an id of 20 characters needs a buffer of 21.
CONFIGRET CM_Get_Device_IDW(DEVINST devInst, wchar_t* buffer, ULONG bufferLength, ULONG flags)
{
    return ::CM_Get_Device_IDW(devInst, buffer, bufferLength, flags);
}

// Failure is reported as INVALID_HANDLE_VALUE, not null, just as Windows returns it.
HANDLE CreateFileW(const wchar_t* fileName, DWORD desiredAccess, DWORD shareMode, void* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile)
{
    return ::CreateFileW(fileName, desiredAccess, shareMode, static_cast<LPSECURITY_ATTRIBUTES>(securityAttributes),
                         creationDisposition, flagsAndAttributes, templateFile);
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped)
{
    // Windows needs the count whenever the read is synchronous.
    ::DWORD cbRead = 0;
    const ::BOOL bResult = ::ReadFile(file, buffer, bytesToRead, &cbRead, static_cast<LPOVERLAPPED>(overlapped));
    // Stored on failure too. For an overlapped read that is still pending this is not the final
    // count, which comes with the completion.
    if (bytesRead != nullptr)
        *bytesRead = cbRead;
    return bResult;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, void* overlapped)
{
    ::DWORD cbWritten = 0;
    // The overlapped pointer is only cast, so it must point to a real Windows OVERLAPPED, which
    // has to stay in place until the operation completes.
    const ::BOOL bResult =
        ::WriteFile(file, buffer, bytesToWrite, &cbWritten, static_cast<LPOVERLAPPED>(overlapped));
    if (bytesWritten != nullptr)
        *bytesWritten = cbWritten;
    return bResult;
}

// Acts on a thread blocked in synchronous I/O, such as a ReadFile without an overlapped record; if
// there is nothing to cancel, it returns FALSE.
BOOL CancelSynchronousIo(HANDLE thread)
{
    return ::CancelSynchronousIo(thread);
}

BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, void* inBuffer, DWORD inBufferSize, void* outBuffer,
                     DWORD outBufferSize, DWORD* bytesReturned, void* overlapped)
{
    ::DWORD cbReturned = 0;
    // Always passes a local count, since Windows requires one when there is no overlapped record;
    // the caller may still leave bytesReturned null.
    const ::BOOL bResult = ::DeviceIoControl(device, ioControlCode, inBuffer, inBufferSize, outBuffer, outBufferSize,
                                             &cbReturned, static_cast<LPOVERLAPPED>(overlapped));
    if (bytesReturned != nullptr)
        *bytesReturned = cbReturned;
    return bResult;
}

} // namespace KXOs
