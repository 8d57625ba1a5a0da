// What the benchmarks share: the simulated wheel base they run on and the
// access to the command thread's internals that lets a benchmark run one of
// its passes on the benchmark's own thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "IKXCmdUsbHid.h"
#include "KXDeviceEnumerator.h"
#include "KXFfbTypes.h"
#include "KXInterfaceTypes.h"
#include "KXSim.h"
#include "device/KXDeviceBaseCommon.h"
#include "ffb/KXFFB.h"
#include "ffb/KXThreadFFBCommand.h"
#include "platform/KXPlatform.h"

struct KXFFBTestAccess {
    static void Pass(KXThreadFFBCommand* pThread, uint32_t dwGain, bool* pbAllStopped, bool* pbSent)
    {
        pThread->PrivateCalculateAndSend(dwGain, pbAllStopped, pbSent);
    }
    static KXThreadFFBCommand* Thread(KXFFB* pFFB) { return pFFB->m_pThreadFFBCommandSend; }
    // The thread said it stopped sending and no pass is requested.
    static bool IsIdle(KXThreadFFBCommand* pThread)
    {
        return KXOs::WaitForSingleObject(pThread->m_hEventSendingStopped, 0) == KXOs::WAIT_OBJECT_0 &&
               KXOs::WaitForSingleObject(pThread->m_hEventSend, 0) == KXOs::WAIT_TIMEOUT;
    }
};

namespace KXBench {

// An effect record at full gain along the wheel's axis, pointing at the
// parameter record.
inline KX_FFB_EFFECT EffectRecord(void* pParams, uint32_t dwSize, uint32_t dwDuration = KX_FFB_INFINITE,
                                  KX_FFB_ENVELOPE* pEnvelope = nullptr)
{
    KX_FFB_EFFECT effect{};
    effect.dwDuration = dwDuration;
    effect.dwGain = 10000;
    effect.lDirection[0] = 9000;
    effect.pEnvelope = pEnvelope;
    effect.TypeSpecificParamsSize = dwSize;
    effect.pTypeSpecificParams = pParams;
    return effect;
}

// The default rig's wheel base (product 0006), opened by path, on the manual
// clock or the real one.
class BenchWheel {
public:
    explicit BenchWheel(bool bManualClock = true)
    {
        KXSim::Reset();
        KXSim::LoadDefaultRig();
        if (bManualClock)
            KXSim::ClockSetManual(1000);
        m_path = KXSim::DefaultRigWheelPath();
        m_pDevice = static_cast<KXDeviceBaseCommon*>(KXDeviceEnumerator::EnumerateInstance(m_path.c_str()));
        if (m_pDevice != nullptr)
            m_pDevice->QueryInterface(KX_INTERFACETYPE_USB_HID, reinterpret_cast<void**>(&m_pChannel));
        KXSim::WaitForWrites(m_path, 3, 2000);
        KXSim::WritesClear();
    }
    ~BenchWheel()
    {
        if (m_pDevice != nullptr)
            m_pDevice->Release();
        KXSim::Reset();
    }
    BenchWheel(const BenchWheel&) = delete;
    BenchWheel& operator=(const BenchWheel&) = delete;

    bool Ok() const { return m_pDevice != nullptr && m_pChannel != nullptr; }

    // Waits until everything queued so far is written (a marker report goes
    // through the same queue), then forgets every write.
    bool Flush()
    {
        _KX_HID_COMMAND marker{};
        marker.u.Raw[0] = 0xEE;
        marker.u.Raw[1] = 0xEE;
        marker.u.Raw[2] = ++m_ucMarker;
        m_pChannel->HidSendCommand(&marker);
        const std::vector<uint8_t> markerReport{1, 0xEE, 0xEE, m_ucMarker, 0, 0, 0, 0};
        for (int i = 0; i < 10000; ++i) {
            const std::vector<std::vector<uint8_t>> writes = KXSim::Writes(m_path);
            if (!writes.empty() && writes.back() == markerReport) {
                KXSim::WritesClear();
                return true;
            }
            KXOs::Sleep(1);
        }
        return false;
    }

    std::wstring m_path;
    KXDeviceBaseCommon* m_pDevice = nullptr;
    IKXCmdUsbHid* m_pChannel = nullptr;
    uint8_t m_ucMarker = 0;
};

} // namespace KXBench
