/// @file
/// The wheel's tuning menu: the active user setup's parameters, read and
/// written in the application's units, with a callback when the wheel reports
/// changed data on its own.
#pragma once

#include <cstdint>

/// Bytes of a tuning-menu record.
constexpr uint32_t KX_TM_DATA_SIZE = 64;

// Bytes of the record with a fixed meaning (the others are the parameters).
/// Byte 0 of the record: the report id (the kit writes 0xFF).
constexpr uint32_t KX_TM_BYTE_REPORT_ID = 0;
/// Byte 1 of the record: the report kind (the kit writes 3).
constexpr uint32_t KX_TM_BYTE_REPORT_KIND = 1;
/// Byte 2 of the record: the user setup, 1 to 5.
constexpr uint32_t KX_TM_BYTE_USER_SETUP = 2;
/// Byte 3 of the record: the rotation angle in tens of degrees.
constexpr uint32_t KX_TM_BYTE_ROTATION_ANGLE = 3; // tens of degrees

/// The first user setup.
constexpr int32_t KX_TM_USER_SETUP_FIRST = 1;
/// The last user setup.
constexpr int32_t KX_TM_USER_SETUP_LAST = 5;

/// DataSet: the record's user setup (byte 2) is outside 1 to 5.
constexpr int32_t KX_ERROR_TM_INVALID_USER_SETUP = -100;
/// The active user setup could not be read (used inside the kit; no exported
/// operation returns it).
constexpr int32_t KX_ERROR_TM_DATA_READ_FAILED = -102;

/// One tuning-menu record: the same 64-byte layout in the wheel's data reports
/// and in the records the application reads and writes.
///
/// In application units (what DataReportRead gives and DataSet takes; DataSet
/// limits each value to its range): byte 2 the user setup 1 to 5; byte 3 the
/// rotation angle in tens of degrees, 9 to 109 (9 to 91 on wheel type 13);
/// byte 4 0 to 100; byte 5 0 to 100 in steps of 10; byte 6 0 to 101; byte 7
/// 0 or 1; byte 8 0 to 10; byte 9 signed, -5 to 5; bytes 10 to 12 0 to 120 in
/// steps of 10; bytes 13, 15, 16, 17 and 21 0 to 100; byte 20 0 to 20; bytes
/// 14, 18, 19 and 22 to 63 as they are. The wheel keeps the bytes in steps of
/// 10 as counts of steps, and on newer firmware of some bases byte 3 as the
/// angle minus 127 (modulo 256, not limited); the kit converts both ways.
struct tm_data {
    /// The record's bytes, as laid out above.
    uint8_t Raw[KX_TM_DATA_SIZE];
};

static_assert(sizeof(tm_data) == KX_TM_DATA_SIZE, "a tuning-menu record is 64 bytes");

/// Called on the device's input thread when the wheel reports changed data on
/// its own (and for an answer that arrived after its request had stopped
/// waiting). The next report is read only after it returns, so keep it short:
/// set a flag or signal a thread of the application, which then calls
/// DataReportRead. It must not call DataReportRead, DataSet or UserSetupSet
/// (they wait for answers that only this thread delivers). Better not Destroy
/// the tuning menu or Release the device here either; if that gives back the
/// device's last reference, the call returns at once and the device is torn
/// down on the input thread when the callback has returned.
using cfnTmDataChanged = void (*)();

/// The wheel's tuning menu (KX_INTERFACETYPE_WHEEL_TUNING_MENU), on wheel
/// bases with an extended HID collection.
///
/// The wheel keeps its tuning parameters in five user setups, one of them
/// active. Every command is written to the wheel at once on the calling
/// thread; the wheel's data reports arrive on the device's input thread, which
/// the first query of the tuning menu starts. Each read asks the wheel for a
/// data report and waits 5 ms for it, so DataReportRead and UserSetupSet take
/// at least 5 ms and DataSet at least 20 ms.
///
/// Obtained with IKXDevice::QueryInterface; every query returns the same
/// object; end it once with Destroy (the input thread runs on until the
/// device's final Release).
///
/// Threads: use the object from one application thread at a time; the
/// callback runs on the input thread. After the device is unplugged the
/// commands fail (false, KX_ERROR_FAILED), DataReportRead gives the last data
/// received and no callback runs any more.
class IKXCmdWheelTuningMenu {
public:
    /// Reads the active user setup's data.
    ///
    /// It asks the wheel for a data report and waits 5 ms; the record is the
    /// latest report received by then (this answer, or an earlier report when
    /// the answer is late), in application units. Before any report arrived it
    /// is all zeros.
    /// @param pOutMenuData  receives the record.
    /// @return KX_SUCCESS, also when the request could not be written;
    ///         KX_ERROR_INVALID_PARAMETER for a null pointer.
    virtual int32_t DataReportRead(tm_data* pOutMenuData) = 0;
    /// Sends new data for a user setup.
    ///
    /// The record is converted in place to the wheel's units, with each value
    /// limited to its range (the caller sees the converted bytes afterwards).
    /// To compare, it selects the record's setup, reads it and selects the
    /// previous one again. When the setup already holds that data nothing is
    /// written and the record's setup becomes the active one.
    /// @param pMenuData  the record in application units; byte 2 names the
    ///                   user setup, 1 to 5.
    /// @return KX_SUCCESS when sent or when nothing had changed;
    ///         KX_ERROR_INVALID_PARAMETER for a null pointer;
    ///         KX_ERROR_TM_INVALID_USER_SETUP for a user setup outside 1 to 5
    ///         (nothing is converted or written); KX_ERROR_FAILED when the
    ///         report could not be written.
    virtual int32_t DataSet(tm_data* pMenuData) = 0;
    /// Saves the active user setup in the wheel.
    /// @return true when the command was written; false otherwise.
    virtual bool DataSave() = 0;
    /// Resets the active user setup in the wheel.
    /// @return true when the command was written; false otherwise.
    virtual bool DataReset() = 0;
    /// Makes a user setup the active one.
    /// @param userSetupIndex  1 to 5; smaller values select 1, larger ones 5.
    /// @return true when selected, or when it already was the active one
    ///         (nothing written); false when the command could not be written.
    virtual bool UserSetupSet(int32_t userSetupIndex) = 0;
    /// Sets the callback for data the wheel reports on its own; it replaces
    /// the previous one.
    /// @param pfnTmDataChanged  the callback (not null).
    /// @return true; false for a null callback (the previous one stays).
    virtual bool DataChangeEventSubscribe(cfnTmDataChanged pfnTmDataChanged) = 0;
    /// Ends the object and gives back its reference on the device; the callback
    /// is not called any more once Destroy has returned. Nothing is sent.
    /// Better not called from the callback (see cfnTmDataChanged).
    virtual void Destroy() = 0;
};
