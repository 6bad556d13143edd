// SPDX-License-Identifier: Apache-2.0
// The serial link: opening and closing the port, band and baud selection, and the
// handful of link functions through which every exchange passes.
//
// Port types: 0 COM port, 1 PC-Card port, 2 sequenced port (adds a sequence byte to
// each request under protocol types 2 and 3 and checks its echo), 3 external port,
// 4 no port, 5 stream port (the input queue is never seen), 6 unchecked port.
#pragma once

#include <cstdint>

#include "core/driver.hpp"

namespace zem {

inline constexpr uint32_t kPortCom = 0;
inline constexpr uint32_t kPortPcCard = 1;
inline constexpr uint32_t kPortSequenced = 2;
inline constexpr uint32_t kPortExternal = 3;
inline constexpr uint32_t kPortNone = 4;
inline constexpr uint32_t kPortStream = 5;
inline constexpr uint32_t kPortUnchecked = 6;

using platform::LineFunction;

// Whether the port adds its link sequence byte to each request and its echo before each
// reply: a sequenced port, under a protocol type whose frames carry it.
bool sequenced_frames(const Driver& d);

// The largest piece link_read takes in one call (a whole reply buffer).
inline constexpr uint32_t kLinkPieceMax = 1024;

// Exports.
uint32_t set_port_type(Driver& d, uint32_t type, const wchar_t* name);
int32_t open_interface(Driver& d, const wchar_t* name);
uint32_t close_interface(Driver& d, int32_t handle);
int32_t get_port_state(Driver& d, int32_t handle);
uint32_t set_interface_type(Driver& d, int32_t type);
uint32_t initialize(Driver& d);
uint32_t terminate(Driver& d);

// Link functions. The handle is the caller's; -1 and 0 make the port calls fail.
// Writes n bytes; on a sequenced port under protocol types 2 and 3 the buffer must
// have room for n + 1 bytes (the sequence byte goes to buffer[n]). 1 written, 0 failed.
uint32_t link_write(Driver& d, int32_t handle, uint8_t* buffer, uint32_t n, uint32_t* written);
// Reads up to n bytes after the port type's own wait; 1 done (the count may be short),
// 0 failed. first_piece marks the read that begins a reply (sequence echo check).
uint32_t link_read(Driver& d, int32_t handle, uint8_t* buffer, uint32_t n, uint32_t* read,
                   bool first_piece);
// Returns when n bytes are waiting or wait_ms have passed.
void link_wait_for(Driver& d, int32_t handle, uint32_t wait_ms, uint32_t n);
void link_flush_input(Driver& d, int32_t handle);
uint32_t link_bytes_waiting(Driver& d, int32_t handle);
uint32_t link_line_control(Driver& d, int32_t handle, LineFunction function);
// 0 done (also when the rate was already set), 255 refused or failed.
uint32_t link_set_baud(Driver& d, int32_t handle, uint32_t baud);
uint32_t link_modem_status(Driver& d, int32_t handle, uint32_t* bits);
// A handle of the PC-Card serial port in the slot, or 0.
int32_t link_open_pccard(Driver& d, uint16_t slot);
// Keeps the platform's reason for the port call that has just failed as the driver's
// last OS error (call it right after the failure, under the port lock).
void note_os_error(Driver& d);

// The PC-Card serial-driver library ("libelSerial.so" here, "elSerial.dll" on the
// handheld) and its two functions. ELS_InstallElSerialDriver returns non-zero when it
// has just installed the driver. ELS_GetCOMPortName writes the zero-terminated device
// name of the slot's serial port into name (*size bytes of room, 20) and returns 0
// on success, with *size the name's length.
#if defined(_WIN32)
inline constexpr const char* kElSerialLibrary = "elSerial.dll";
#else
inline constexpr const char* kElSerialLibrary = "libelSerial.so";
#endif
extern "C" {
typedef int32_t (*ElsInstallElSerialDriverFn)(void);
typedef int32_t (*ElsGetComPortNameFn)(uint16_t slot, char* name, uint32_t* size);
}

// The control request sent to the PC-Card serial driver after opening it.
inline constexpr uint32_t kPcCardControlCode = platform::kPcCardControlCode;

}  // namespace zem
