/*
 * Opens a simulated device and records each write to its collections as a line of hex text, which
 * tests compare with expected lines built by the same formatter. Writes arrive through callbacks
 * on the writing thread and are collected under a mutex. Wire flushes the output queue with a
 * marker report and hands over what was recorded since its last call.
 */
#include "support/KXControlTestRig.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "IKXCmdUsbHid.h"
#include "KXDeviceEnumerator.h"
#include "KXInterfaceTypes.h"

namespace KXTest {
namespace {

// A report no command object builds: record bytes 1 to 7 all 0xEE.
constexpr uint8_t kMarker = 0xEE;

std::string Hex(char collection, const std::vector<uint8_t>& bytes)
{
    std::string text(1, collection);
    // Holds a space, two hex digits and the terminator; bytes 01 F8 on the primary collection
    // become "P 01 F8".
    char part[4];
    for (uint8_t b : bytes) {
        std::snprintf(part, sizeof(part), " %02X", b);
        text += part;
    }
    return text;
}

bool IsMarker(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() != 8)
        return false;
    // Byte 0 is skipped because it carries the report id, which differs between devices.
    for (size_t i = 1; i < bytes.size(); ++i) {
        if (bytes[i] != kMarker)
            return false;
    }
    return true;
}

} // namespace

void KXControlTest::TearDown()
{
    DeviceRelease();
    KXSimTest::TearDown();
}

void KXControlTest::DeviceRelease()
{
    if (m_pDevice != nullptr)
        m_pDevice->Release();
    // Both pointers name the same object, so one Release serves both, and clearing them makes a
    // second call harmless.
    m_pDevice = nullptr;
    m_pBase = nullptr;
}

void KXControlTest::PrivateRecord(bool bExtended, const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(m_mx);
    if (!bExtended && IsMarker(bytes))
        ++m_MarkersSeen;
    else
        m_Writes.push_back(Hex(bExtended ? 'X' : 'P', bytes));
    m_cv.notify_all();
}

void KXControlTest::PrivateOpened(const std::wstring& primaryPath, const std::wstring& extendedPath, uint8_t reportId)
{
    m_ReportId = reportId;
    // Registered before the enumeration, so that writes made while opening are recorded too and
    // the Wire call below can discard them.
    KXSim::OnWrite(primaryPath, [this](const std::vector<uint8_t>& bytes) { PrivateRecord(false, bytes); });
    if (!extendedPath.empty())
        KXSim::OnWrite(extendedPath, [this](const std::vector<uint8_t>& bytes) { PrivateRecord(true, bytes); });
    m_pDevice = KXDeviceEnumerator::EnumerateInstance(0, nullptr);
    ASSERT_NE(m_pDevice, nullptr);
    m_pBase = static_cast<KXDeviceBaseCommon*>(m_pDevice);
    Wire();
    KXSim::DebugOutputClear();
}

void KXControlTest::WheelOpen(uint16_t productId)
{
    const SimWheel wheel = AddWheel(productId);
    PrivateOpened(wheel.primaryPath, wheel.extendedPath, wheel.extendedPath.empty() ? 0 : 1);
}

void KXControlTest::AddOnOpen(uint16_t productId)
{
    PrivateOpened(AddAddOn(productId), L"", 0);
}

// The queue keeps its order, so once the marker is seen, the reports queued before it have been
// recorded. On a timeout the test fails but still gets the writes recorded so far.
std::vector<std::string> KXControlTest::Wire()
{
    IKXCmdUsbHid* pChannel = nullptr;
    if (m_pBase == nullptr ||
        m_pBase->QueryInterface(KX_INTERFACETYPE_USB_HID, reinterpret_cast<void**>(&pChannel)) != 0) {
        ADD_FAILURE() << "no device channel";
        return {};
    }
    _KX_HID_COMMAND marker;
    std::memset(&marker, 0, sizeof(marker));
    std::memset(marker.u.Raw, kMarker, 7);
    pChannel->HidSendCommand(&marker);
    // The counts run on across calls: a marker arriving late from a timed-out call cannot satisfy
    // the next one, which waits for a higher count.
    const uint32_t wanted = ++m_MarkersSent;

    std::unique_lock<std::mutex> lock(m_mx);
    if (!m_cv.wait_for(lock, std::chrono::seconds(5), [&] { return m_MarkersSeen >= wanted; }))
        ADD_FAILURE() << "the output queue did not drain";
    std::vector<std::string> writes;
    writes.swap(m_Writes);
    return writes;
}

std::vector<std::string> KXControlTest::Ps(const std::vector<std::vector<int>>& reports) const
{
    std::vector<std::string> texts;
    for (const std::vector<int>& report : reports)
        texts.push_back(P(report));
    return texts;
}

// With report id 1, {0xF8, 9} gives "P 01 F8 09 00 00 00 00 00"; more than seven values make at()
// throw.
std::string KXControlTest::P(const std::vector<int>& bytes1to7) const
{
    std::vector<uint8_t> bytes(8, 0);
    bytes[0] = m_ReportId;
    size_t i = 1;
    for (int b : bytes1to7)
        bytes.at(i++) = static_cast<uint8_t>(b);
    return Hex('P', bytes);
}

std::string KXControlTest::X(const std::vector<int>& bytes1on) const
{
    std::vector<uint8_t> bytes(64, 0);
    bytes[0] = 0xFF;
    size_t i = 1;
    for (int b : bytes1on)
        bytes.at(i++) = static_cast<uint8_t>(b);
    return Hex('X', bytes);
}

std::string KXControlTest::XAt(const std::vector<int>& header, const std::vector<std::pair<int, int>>& bytes) const
{
    std::vector<uint8_t> all(64, 0);
    all[0] = 0xFF;
    size_t i = 1;
    for (int b : header)
        all.at(i++) = static_cast<uint8_t>(b);
    // Positions count from the start of the report, byte 0 included, and overwrite header bytes
    // they meet: header {3} with {5, 16} gives "X FF 03 00 00 00 10", then zeros.
    for (const auto& at : bytes)
        all.at(static_cast<size_t>(at.first)) = static_cast<uint8_t>(at.second);
    return Hex('X', all);
}

} // namespace KXTest
