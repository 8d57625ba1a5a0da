// Finds the maker's devices in the HID interface set and creates the device
// object of the one asked for. Lives for one public enumerator call.
#pragma once

#include <cstdint>
#include <string>

#include "IKXDevice.h"
#include "discovery/DSWinSetupApiDeviceInfoSet.h"

class KXDeviceEnumeratorImpl : public DSWinSetupApiDeviceInfoSet {
public:
    KXDeviceEnumeratorImpl();
    ~KXDeviceEnumeratorImpl() override;

    // The index-th recognised device: 0, or KX_ERROR_FAILED with *ppDevice untouched.
    int32_t GetInstance(int32_t index, IKXDevice** ppDevice);
    // The recognised device whose interface path equals the link, any letter case.
    bool GetInstance(const wchar_t* symbolicLink, IKXDevice** ppDevice);

private:
    bool _GetInstance(int32_t index, std::wstring& devicePathOut, IKXDevice** ppDevice);
    bool _isKorvaneDevice(std::wstring deviceInstanceId, bool& bIsWheel);
};
