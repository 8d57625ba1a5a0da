// The wheel's tuning menu: the active user setup's parameters, read and
// written in the application's units, with a callback when the wheel reports
// changed data on its own.
#pragma once

#include <cstdint>

constexpr uint32_t KX_TM_DATA_SIZE = 64;

// Bytes of the record with a fixed meaning (the others are the parameters).
constexpr uint32_t KX_TM_BYTE_REPORT_ID = 0;
constexpr uint32_t KX_TM_BYTE_REPORT_KIND = 1;
constexpr uint32_t KX_TM_BYTE_USER_SETUP = 2;
constexpr uint32_t KX_TM_BYTE_ROTATION_ANGLE = 3; // tens of degrees

constexpr int32_t KX_TM_USER_SETUP_FIRST = 1;
constexpr int32_t KX_TM_USER_SETUP_LAST = 5;

// DataSet: the record's user setup (byte 2) is outside 1 to 5.
constexpr int32_t KX_ERROR_TM_INVALID_USER_SETUP = -100;
// The active user setup could not be read.
constexpr int32_t KX_ERROR_TM_DATA_READ_FAILED = -102;

// One tuning-menu record: the same 64-byte layout in the wheel's data reports
// and in the records the application reads and writes.
struct tm_data {
    uint8_t Raw[KX_TM_DATA_SIZE];
};

static_assert(sizeof(tm_data) == KX_TM_DATA_SIZE, "a tuning-menu record is 64 bytes");

// Called on the device's input thread when the wheel reports changed data.
// It must not destroy the tuning menu nor wait for the wheel's answers.
using cfnTmDataChanged = void (*)();

class IKXCmdWheelTuningMenu {
public:
    // Fills the record with the active setup's data in application units.
    virtual int32_t DataReportRead(tm_data* pOutMenuData) = 0;
    // Converts the record in place to the wheel's units and sends it.
    virtual int32_t DataSet(tm_data* pMenuData) = 0;
    virtual bool DataSave() = 0;
    virtual bool DataReset() = 0;
    // Selects a user setup (clamped to 1 to 5).
    virtual bool UserSetupSet(int32_t userSetupIndex) = 0;
    virtual bool DataChangeEventSubscribe(cfnTmDataChanged pfnTmDataChanged) = 0;
    virtual void Destroy() = 0;
};
