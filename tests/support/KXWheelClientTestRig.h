// Shared by the tuning-menu and HUD tests: an opened multi-collection wheel,
// a scriptable tuning-menu firmware and a few waiting helpers.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "IKXCmdWheelConfig.h"
#include "KXDeviceEnumerator.h"
#include "KXInterfaceTypes.h"
#include "KXSim.h"
#include "device/KXDeviceBaseCommon.h"
#include "support/KXTestRig.h"
#include "transport/KXInputTargets.h"

namespace KXTest {

using Report = std::vector<uint8_t>;

// The wheel firmware's tuning menu, as a test scripts it: five setups in the
// wheel's units, the active one answered on request. The answer goes to the
// target at once on the writing thread (inside the requester's wait) when one
// is given, through the extended collection otherwise, or nowhere when muted.
class KXTuningFirmwareFake {
public:
    explicit KXTuningFirmwareFake(std::wstring extendedPath) : m_path(std::move(extendedPath))
    {
        for (auto& setup : m_setups)
            setup.fill(0);
    }

    void Install()
    {
        KXSim::OnWrite(m_path, [this](const Report& report) { Written(report); });
    }

    void AnswerDirect(IKXTuningMenuReportTarget* pTarget)
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_pDirect = pTarget;
    }

    void Mute(bool bMute)
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_bMute = bMute;
    }

    // Bytes 3 and on of a setup, in the wheel's units.
    void SetupSet(uint8_t setup, const std::vector<std::pair<int, int>>& bytes)
    {
        std::lock_guard<std::mutex> lock(m_mx);
        for (const auto& entry : bytes)
            m_setups[setup][entry.first] = static_cast<uint8_t>(entry.second);
    }

    void ActiveSet(uint8_t setup)
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_active = setup;
    }

    uint8_t Active()
    {
        std::lock_guard<std::mutex> lock(m_mx);
        return m_active;
    }

    Report DataReport()
    {
        std::lock_guard<std::mutex> lock(m_mx);
        return PrivateDataReport();
    }

private:
    Report PrivateDataReport() const
    {
        Report report(m_setups[m_active].begin(), m_setups[m_active].end());
        report[0] = 0xFF;
        report[1] = 0x03;
        report[2] = m_active;
        return report;
    }

    void Written(const Report& report)
    {
        if (report.size() != 64 || report[0] != 0xFF || report[1] != 0x03)
            return;
        IKXTuningMenuReportTarget* pDirect = nullptr;
        Report answer;
        {
            std::lock_guard<std::mutex> lock(m_mx);
            const uint8_t setup = report[3];
            if (report[2] == 0 && setup >= 1 && setup <= 5) {
                for (size_t i = 2; i < 63; ++i)
                    m_setups[setup][i] = report[i + 1];
            } else if (report[2] == 1 && setup >= 1 && setup <= 5) {
                m_active = setup;
            } else if (report[2] == 2 && !m_bMute) {
                answer = PrivateDataReport();
                pDirect = m_pDirect;
            }
        }
        if (answer.empty())
            return;
        if (pDirect)
            pDirect->DataReportArrived(answer.data());
        else
            KXSim::InputPush(m_path, answer);
    }

    const std::wstring m_path;
    std::mutex m_mx;
    std::array<std::array<uint8_t, 64>, 6> m_setups;
    uint8_t m_active = 1;
    bool m_bMute = false;
    IKXTuningMenuReportTarget* m_pDirect = nullptr;
};

// A simulated wheel base of product 0006 (three collections) opened by index.
// Every test ends with Close before the machine is reset.
class KXWheelClientTest : public KXSimTest {
protected:
    void Open(const WheelSettings& settings = WheelSettings())
    {
        m_wheel = AddWheel(0x0006, true, settings);
        m_firmware = std::make_unique<KXTuningFirmwareFake>(m_wheel.extendedPath);
        m_firmware->Install();
        m_pDevice = KXDeviceEnumerator::EnumerateInstance(0, nullptr);
        ASSERT_NE(m_pDevice, nullptr);
        m_pBase = static_cast<KXDeviceBaseCommon*>(m_pDevice);
    }

    // The built-in rig, whose firmware keeps setups of its own.
    void OpenDefaultRig()
    {
        KXSim::LoadDefaultRig();
        m_wheel.primaryPath = KXSim::DefaultRigWheelPath();
        m_wheel.extendedPath = KXSim::DefaultRigWheelExtendedPath();
        m_pDevice = KXDeviceEnumerator::EnumerateInstance(m_wheel.primaryPath.c_str());
        ASSERT_NE(m_pDevice, nullptr);
        m_pBase = static_cast<KXDeviceBaseCommon*>(m_pDevice);
    }

    void Close()
    {
        if (m_firmware)
            m_firmware->AnswerDirect(nullptr);
        if (m_pDevice)
            m_pDevice->Release();
        m_pDevice = nullptr;
        m_pBase = nullptr;
    }

    void TearDown() override
    {
        Close();
        KXSimTest::TearDown();
    }

    IKXCmdWheelConfig* Config()
    {
        void* pConfig = nullptr;
        EXPECT_EQ(m_pBase->QueryInterface(KX_INTERFACETYPE_WHEEL_CONFIG, &pConfig), 0);
        return static_cast<IKXCmdWheelConfig*>(pConfig);
    }

    std::vector<Report> ExtendedWrites() { return KXSim::Writes(m_wheel.extendedPath); }

    SimWheel m_wheel;
    std::unique_ptr<KXTuningFirmwareFake> m_firmware;
    IKXDevice* m_pDevice = nullptr;
    KXDeviceBaseCommon* m_pBase = nullptr;
};

} // namespace KXTest
