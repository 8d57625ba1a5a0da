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
    /// @return true when the record was queued (a write that fails later is
    ///         only logged by the output thread); false for a null record,
    ///         when 4096 records are already waiting (the device takes no
    ///         reports any more), or when the device's output thread is not
    ///         running (it could not be started), since nothing would ever
    ///         write the record.
    virtual bool HidSendCommand(_KX_HID_COMMAND* pCommand) = 0;
    /// Writes one report at once, on the calling thread.
    ///
    /// Byte 0 of KX_HID_REPORT_EXTENDED writes cbLength bytes to the extended
    /// collection. Any other byte 0 is replaced in the caller's buffer by the
    /// channel's report id (1 on products with an extended collection, 0
    /// otherwise) and an 8-byte report goes to the primary collection: the
    /// buffer's first 8 bytes, or its cbLength bytes padded with zeros when
    /// cbLength is smaller (the padding is done in a copy).
    /// @param pBuffer      the report (not null; 64 bytes for the extended
    ///                     collection).
    /// @param cbLength     bytes in pBuffer: written as they are to the
    ///                     extended collection; not 0.
    /// @param pcbWritten   receives the bytes written (not null).
    /// @param pOverlapped  must be null: the channel's I/O is synchronous.
    /// @return true when the device took the report; false for a null
    ///         pBuffer or pcbWritten or a cbLength of 0 (nothing written),
    ///         when the collection is not open (closed, never opened, or the
    ///         product has no extended collection) or the write failed.
    virtual bool Write(uint8_t* pBuffer, uint32_t cbLength, uint32_t* pcbWritten, void* pOverlapped) = 0;
    /// Reads one report from the extended collection, blocking until the
    /// device sends one or the read fails (for example when it is unplugged).
    /// @param pBuffer      receives the report (64 bytes).
    /// @param cbLength     size of pBuffer, 64.
    /// @param pcbRead      receives the bytes read (not null).
    /// @param pOverlapped  must be null.
    /// @return true with a report; false for a null pBuffer or pcbRead
    ///         (nothing read), when the collection is not open or the read
    ///         failed.
    virtual bool Read(uint8_t* pBuffer, uint32_t cbLength, uint32_t* pcbRead, void* pOverlapped) = 0;
    /// Reserved for the device's interface query: does nothing.
    /// @return always 0; *ppInterface is not written.
    virtual int32_t SubInterfaceQuery(int32_t interfaceType, void* pObject, void** ppInterface) = 0;
    /// Reserved for the device's interface release: does nothing.
    /// @return always 0.
    virtual int32_t SubInterfaceRelease(void* pObject) = 0;
    /// The device's own: its final Release calls it (stops the output thread,
    /// which first writes every report still queued, in order, for at most
    /// 1 s, then closes the collections). Applications must not call it.
    virtual void Destroy() = 0;
};
