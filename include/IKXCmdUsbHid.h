/// @file
/// The device's HID channel: the only path from command objects to the hardware.
#pragma once

#include <cstdint>

#include "KXHidCommand.h"

/// The HID channel of one device (KX_INTERFACETYPE_USB_HID).
///
/// The device creates it when it is created and destroys it in its final
/// Release; every command object of the device sends through it. An
/// application may send its own reports through it, but must never call
/// Destroy. The primary collection is the device's own path; the extended
/// collection (wheel bases with three collections) is opened beside it.
///
/// Threads: HidSendCommand and Write may be called from any thread at once
/// (the channel locks only to pick a handle, never during device I/O). Read is
/// the input thread's: on a device whose tuning menu or HUD exists, another
/// reader would take the wheel's reports away from it.
///
/// After the device is unplugged, writes and reads fail (and are logged);
/// HidSendCommand still returns true, and the output thread drops each report.
class IKXCmdUsbHid {
public:
    /// Queues a copy of the record for the device's output thread, which
    /// writes the records of all command objects and threads in the order they
    /// were queued. Returns at once; the caller's record may be reused.
    /// @param pCommand  the record (not null); byte 0 picks the route.
    /// @return always true: a failed write is only logged by the output thread.
    virtual bool HidSendCommand(_KX_HID_COMMAND* pCommand) = 0;
    /// Writes one report at once, on the calling thread.
    ///
    /// Byte 0 of KX_HID_REPORT_EXTENDED writes cbLength bytes to the extended
    /// collection. Any other byte 0 is replaced in the caller's buffer by the
    /// channel's report id (1 on products with an extended collection, 0
    /// otherwise) and 8 bytes go to the primary collection, whatever cbLength
    /// says.
    /// @param pBuffer      the report (not null; 64 bytes for the extended
    ///                     collection, at least 8 otherwise).
    /// @param cbLength     bytes to write to the extended collection.
    /// @param pcbWritten   receives the bytes written; may be null.
    /// @param pOverlapped  must be null: the channel's I/O is synchronous.
    /// @return true when the device took the report; false when the collection
    ///         is not open (closed, never opened, or the product has no
    ///         extended collection) or the write failed.
    virtual bool Write(uint8_t* pBuffer, uint32_t cbLength, uint32_t* pcbWritten, void* pOverlapped) = 0;
    /// Reads one report from the extended collection, blocking until the
    /// device sends one or the read fails (for example when it is unplugged).
    /// @param pBuffer      receives the report (64 bytes).
    /// @param cbLength     size of pBuffer, 64.
    /// @param pcbRead      receives the bytes read; may be null.
    /// @param pOverlapped  must be null.
    /// @return true with a report; false when the collection is not open or
    ///         the read failed.
    virtual bool Read(uint8_t* pBuffer, uint32_t cbLength, uint32_t* pcbRead, void* pOverlapped) = 0;
    /// Reserved for the device's interface query: does nothing.
    /// @return always 0; *ppInterface is not written.
    virtual int32_t SubInterfaceQuery(int32_t interfaceType, void* pObject, void** ppInterface) = 0;
    /// Reserved for the device's interface release: does nothing.
    /// @return always 0.
    virtual int32_t SubInterfaceRelease(void* pObject) = 0;
    /// The device's own: its final Release calls it (stops the output thread,
    /// drops the reports still queued, closes the collections). Applications
    /// must not call it.
    virtual void Destroy() = 0;
};
