/*
 * Presents a seven-segment object as the OLED display by passing each call on to it. Items, change
 * detection and reports all live in that object, so its rules for indexes and characters apply
 * here. Release ends both objects; the destructor alone does not free the seven-segment one.
 */
#include "leds/KXCmdOLEDDisplay.h"

#include "KXInterfaceTypes.h"
#include "core/KXDebugTrace.h"
#include "device/KXDeviceBaseCommon.h"
#include "leds/KXCmdLedSevenSegmentDisplayThreeDigits.h"

KXCmdOLEDDisplay::KXCmdOLEDDisplay(KXDeviceBaseCommon* pDevice, KXCmdLedSevenSegmentDisplayThreeDigits* pTranslator)
    : m_pDevice(pDevice), m_pICmdSegmentOledTranslator(pTranslator)
{
    // This reference is separate from the one that the seven-segment object holds on its device.
    if (m_pDevice != nullptr)
        m_pDevice->AddRef();
}

KXCmdOLEDDisplay::~KXCmdOLEDDisplay()
{
    if (m_pDevice != nullptr)
        m_pDevice->InterfaceRelease(KX_INTERFACETYPE_OLED_DISPLAY);
    DebugTrace(TRACE_FLOW, "KXCmdOLEDDisplay::~KXCmdOLEDDisplay exited.\n");
}

int32_t KXCmdOLEDDisplay::ItemCountGet()
{
    return m_pICmdSegmentOledTranslator->ItemCountGet();
}

bool KXCmdOLEDDisplay::ItemSetOn(int32_t index)
{
    const bool bResult = m_pICmdSegmentOledTranslator->ItemSetOn(index);
    // The message also appears when the segment was already requested on.
    if (!bResult)
        DebugTrace(TRACE_ERROR, "KXCmdOLEDDisplay::ItemSetOn failed!\n");
    return bResult;
}

bool KXCmdOLEDDisplay::ItemSetOff(int32_t index)
{
    const bool bResult = m_pICmdSegmentOledTranslator->ItemSetOff(index);
    if (!bResult)
        DebugTrace(TRACE_ERROR, "KXCmdOLEDDisplay::ItemSetOff failed!\n");
    return bResult;
}

bool KXCmdOLEDDisplay::SubmitToDevice()
{
    const bool bResult = m_pICmdSegmentOledTranslator->SubmitToDevice();
    if (!bResult)
        DebugTrace(TRACE_ERROR, "KXCmdOLEDDisplay::SubmitToDevice failed!\n");
    return bResult;
}

bool KXCmdOLEDDisplay::DigitSetChar(int32_t position, wchar_t character)
{
    // A position outside 0 to 2 changes nothing, and the result is still true.
    m_pICmdSegmentOledTranslator->DigitSetChar(position, character);
    return true;
}

bool KXCmdOLEDDisplay::DisplaySetText(const wchar_t* text)
{
    m_pICmdSegmentOledTranslator->DisplaySetText(text);
    return true;
}

bool KXCmdOLEDDisplay::DisplaySetMode(bool mode)
{
    m_pICmdSegmentOledTranslator->DisplaySetMode(mode);
    return true;
}

void KXCmdOLEDDisplay::Release()
{
    // The seven-segment object clears the display and drops its own reference.
    m_pICmdSegmentOledTranslator->Release();
    m_pICmdSegmentOledTranslator = nullptr;
    // The destructor still uses the device, so this comes last.
    delete this;
}
