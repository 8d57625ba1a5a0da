// Lists the maker's devices, then turns the first wheel base to 540 degrees
// and back. Built against an installed copy of the kit.
#include <cstdio>
#include <cstring>

#include "KXSdk.h"

int main()
{
    IKXDevice* pWheel = nullptr;
    for (int32_t index = 0;; ++index) {
        int32_t status = 0;
        IKXDevice* pDevice = KXDeviceEnumerator::EnumerateInstance(index, &status);
        if (pDevice == nullptr)
            break;
        KX_DEVICE_INFO info;
        std::memset(&info, 0, sizeof(info));
        uint32_t caps = 0;
        pDevice->GetDeviceInfo(&info);
        pDevice->GetDeviceCaps(&caps);
        std::printf("device %d: %ls product 0x%04x type %d caps 0x%02x\n", static_cast<int>(index), info.szDeviceName,
                    info.wProductId, static_cast<int>(info.dwDeviceType), static_cast<unsigned>(caps));
        if (pWheel == nullptr && info.dwDeviceType == KX_DEVTYPE_WHEEL)
            pWheel = pDevice;
        else
            pDevice->Release();
    }
    if (pWheel == nullptr) {
        std::printf("no wheel base found\n");
        return 0;
    }
    IKXCmdWheel* pCmdWheel = nullptr;
    if (pWheel->QueryInterface(KX_INTERFACETYPE_WHEEL, reinterpret_cast<void**>(&pCmdWheel)) == KX_SUCCESS) {
        pCmdWheel->SetWheelAngle(540);
        std::printf("wheel angle set to 540; autocenter %s; MPS function %u\n", pCmdWheel->IsAutocenter() ? "on" : "off",
                    static_cast<unsigned>(pCmdWheel->MpsFunctionGet()));
        pCmdWheel->Destroy(); // puts the wheel back to its start-up rotation
    }
    pWheel->Release();
    return 0;
}
