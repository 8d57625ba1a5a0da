// A SetupAPI device information set opened for one device interface class.
#pragma once

#include <cstdint>
#include <string>

#include "platform/KXPlatform.h"

class DSWinSetupApiDeviceInfoSet {
public:
    DSWinSetupApiDeviceInfoSet();
    DSWinSetupApiDeviceInfoSet(const DSWinSetupApiDeviceInfoSet&) = delete;
    DSWinSetupApiDeviceInfoSet& operator=(const DSWinSetupApiDeviceInfoSet&) = delete;
    // Closes the set if its owner has not.
    virtual ~DSWinSetupApiDeviceInfoSet();

    // Opens the set (SetupDiGetClassDevsW); a set still open is closed first.
    bool Initialize(const KXOs::GUID* classGuid, const wchar_t* enumerator, KXOs::DWORD flags);
    // The device instance identifier of the set's member at memberIndex. Fails
    // at the end of the list too.
    bool EnumDevice(KXOs::DWORD memberIndex, std::wstring& deviceInstanceIdOut);
    // The device interface path of the class interface at memberIndex.
    bool EnumInterface(KXOs::DWORD memberIndex, std::wstring& devicePathOut);
    void Destroy();

protected:
    KXOs::GUID m_InterfaceClassGuid;
    KXOs::HDEVINFO m_hDeviceInfoSet;
};
