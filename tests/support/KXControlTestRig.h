// A simulated device for the LED, display and motor tests, with every report
// it receives recorded in wire order across its collections.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "IKXDevice.h"
#include "device/KXDeviceBaseCommon.h"
#include "support/KXTestRig.h"

namespace KXTest {

class KXControlTest : public KXSimTest {
protected:
    void TearDown() override;

    // A wheel base of the product, enumerated, with its start-up reports
    // written and forgotten.
    void WheelOpen(uint16_t productId);
    // An add-on of the product, the same way.
    void AddOnOpen(uint16_t productId);

    // Waits until everything queued so far is written, then returns the
    // reports written since the last call, in order: "P ..." for the primary
    // collection, "X ..." for the extended one, every byte in hex.
    std::vector<std::string> Wire();

    // A primary-collection report as written: the report id, then bytes 1 to
    // 7 of the record (missing bytes are 0).
    std::string P(const std::vector<int>& bytes1to7) const;
    // Several primary-collection reports.
    std::vector<std::string> Ps(const std::vector<std::vector<int>>& reports) const;
    // An extended-collection report: 0xFF, then bytes 1 on (to 64 bytes).
    std::string X(const std::vector<int>& bytes1on) const;
    // An extended report given as pairs (record byte, value) on the header.
    std::string XAt(const std::vector<int>& header, const std::vector<std::pair<int, int>>& bytes) const;

    int32_t RefCount() const { return m_pBase->RefCountGet(); }
    // Releases the device (the fixture does it otherwise at the end).
    void DeviceRelease();

    IKXDevice* m_pDevice = nullptr;
    KXDeviceBaseCommon* m_pBase = nullptr;

private:
    void PrivateRecord(bool bExtended, const std::vector<uint8_t>& bytes);
    void PrivateOpened(const std::wstring& primaryPath, const std::wstring& extendedPath, uint8_t reportId);

    std::mutex m_mx;
    std::condition_variable m_cv;
    std::vector<std::string> m_Writes;
    uint32_t m_MarkersSeen = 0;
    uint32_t m_MarkersSent = 0;
    uint8_t m_ReportId = 0;
};

} // namespace KXTest
