/*
 * Opens devices one index after another, reads each one's name and compares it with a fixed list
 * of wheel names. The first match ends the walk with its interface still held; a null from the
 * enumerator ends it too.
 */
#include <cstring>
#include <cwchar>

#include "KXSdk.h"
#include "TestClient/KXTestClient.h"
#include "platform/KXPlatform.h"

namespace {

const wchar_t* const kWheelNames[] = {L"KXDeviceWheelValmont", L"KXDeviceWheelHKN", L"KXDeviceWheelTRX",
                                      L"KXDeviceWheelMVB", L"KXDeviceWheelQZ"};

bool IsWheelName(const wchar_t* name)
{
    for (const wchar_t* wheelName : kWheelNames) {
        if (std::wcscmp(name, wheelName) == 0)
            return true;
    }
    return false;
}

} // namespace

int TestClientMain()
{
    int32_t index = 0;
    for (;;) {
        IKXDevice* pDevice = KXDeviceEnumerator::EnumerateInstance(index, nullptr);
        ++index;
        if (pDevice == nullptr)
            break;
        KX_DEVICE_INFO DeviceInfo;
        std::memset(&DeviceInfo, 0, sizeof(DeviceInfo));
        pDevice->GetDeviceInfo(&DeviceInfo);
        // Forces a terminator into the last element, so that wcscmp stays inside the array even
        // when the name fills it.
        DeviceInfo.szDeviceName[KX_DEVICE_NAME_CHARS - 1] = L'\0';
        // The wheel stays open until the program ends.
        if (IsWheelName(DeviceInfo.szDeviceName))
            break;
        pDevice->Release();
    }
    KXOs::SystemCommand("pause");
    return 0;
}
