/* zemdrv: driver library for the zemr family of RFID readers.
 *
 * Every function returns a result code (0 success, 1..62 the transponder's or
 * reader's outcome, 63 and above a driver or link failure) unless its comment says
 * otherwise. Port handles: -1 and 0 mean "no port". Output buffers are the caller's;
 * each comment gives the size an output needs. Length-prefixed strings carry their
 * count in the first byte. */
#ifndef ZEMDRV_H
#define ZEMDRV_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#if defined(_WIN32)
#define ZEM_API __declspec(dllexport)
#elif defined(__GNUC__)
#define ZEM_API __attribute__((visibility("default")))
#else
#define ZEM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* --- port and settings --- */

/* Opens the named serial device (null: the stored port name); returns the handle or -1. */
ZEM_API int32_t c_openinterface(const wchar_t *port_name);
/* Drops DTR, waits 100 ms and closes the port; 0 closed, 1 nothing to close or close failed. */
ZEM_API uint32_t c_closeinterface(int32_t handle);
/* Returns the handle when the port answers (or is not probed), -1 after a failed probe (port closed). */
ZEM_API int32_t c_get_port_state(int32_t handle);
/* Stores the port type (0..6) and a copy of the port name; returns the type's low 8 bits. */
ZEM_API uint32_t c_set_port_type(uint32_t port_type, const wchar_t *port_name);
/* Stores the radio band (125, 1356, 868, line modes 5, 16) and applies baud rate and DTR/RTS; 0 or 255. */
ZEM_API uint32_t c_set_interface_type(int32_t interface_type);
/* Returns the stored interface type. */
ZEM_API int32_t c_get_interface_type(void);
/* Stores the frame protocol (2, 3, 4, 4097, 4098, 4099, 4100, -1 automatic) and re-applies the interface type; 0 or 79. */
ZEM_API uint32_t c_set_protocol_type(int32_t protocol_type);
/* Returns the protocol type; automatic yields 4 under 868, else 3. */
ZEM_API int32_t c_get_protocol_type(void);
/* Opens the stored port name; 0, or 255 when the port cannot be opened. */
ZEM_API uint32_t c_initialize(void);
/* Closes the open port; 0 or the result of c_closeinterface. */
ZEM_API uint32_t c_terminate(void);
/* Returns the port handle after a liveness probe; -1 when there is none (a dead port is closed). */
ZEM_API int32_t c_get_handle(void);
/* Stores a handle opened by the host, unchecked; returns 0. */
ZEM_API uint32_t c_set_handle(int32_t handle);
/* Sets the retry time of identification and memory operations, 1..4999 ms; 0 or 63. */
ZEM_API uint32_t c_set_timeout(uint32_t milliseconds);
/* Returns the retry time in ms. */
ZEM_API uint32_t c_get_timeout(void);
/* Sets the families the HF identification may probe; 0 is refused with 63. */
ZEM_API uint32_t c_set_system_mask(uint32_t mask);
/* Returns the system mask. */
ZEM_API uint32_t c_get_system_mask(void);
/* Stores the transponder page or memory-bank selector; returns 0. */
ZEM_API uint32_t c_set_transponder_page(uint32_t page);
/* Returns the transponder page. */
ZEM_API uint32_t c_get_transponder_page(void);
/* Returns the extended status word (always 0). */
ZEM_API uint32_t c_get_extended_status_information(void);
/* Returns the EPC extended parameter byte (0..255). */
ZEM_API uint32_t c_get_EPC_extended_parameter(void);
/* Stores the low 8 bits of value as the EPC extended parameter. */
ZEM_API void c_set_EPC_extended_parameter(uint32_t value);
/* Stores the AFI filter (bank 1, bit pointer 24, 8 bits); returns 0. */
ZEM_API uint32_t c_set_AFI_mask(uint8_t afi);
/* Writes the AFI of a stored AFI filter to *afi (1 byte); 0, or 79 when no AFI filter is set. */
ZEM_API uint32_t c_get_AFI_mask(uint8_t *afi);
/* Reads the EPC select filter; mask needs 42 bytes (ceil(bits/8) are written); 0, or 79 when none. */
ZEM_API uint32_t c_get_EPC_filter(uint8_t *bank, uint32_t *bit_pointer, uint8_t *bit_length, uint8_t *mask);
/* Stores the EPC select filter; ceil(bit_length/8) mask bytes are read; 0, or 79 for more than 42 bytes or 255 bits. */
ZEM_API uint32_t c_set_EPC_filter(uint8_t bank, int32_t bit_pointer, int32_t bit_length, const uint8_t *mask);
/* Emulation mode on: identification and memory exports answer with fixed data; returns 0. */
ZEM_API uint32_t c_emul_on(void);
/* Emulation mode off; returns 0. */
ZEM_API uint32_t c_emul_off(void);
/* Emulation: a transponder is present; returns 0. */
ZEM_API uint32_t c_tag_appeared(void);
/* Emulation: no transponder is present; returns 0. */
ZEM_API uint32_t c_tag_disappeared(void);
/* Writes the driver version (16, 85); returns 0. */
ZEM_API uint32_t c_get_driver_version(uint32_t *major, uint32_t *minor);

/* --- reader control and LF identifiers --- */

/* --- pass-through and ISO 14443A --- */

/* --- transponder types, ISO 15693 and my-d --- */

/* --- UHF: EPC Gen 2, long-range reader settings, cn module --- */

/* --- zemd, I-CODE1, ICU, zemg, PicoTag --- */

/* --- zeml, tarnw and tarn/qdx sensors --- */

/* --- tarnq, GPS, I2C, SPI, zemp, UII --- */

/* --- extensions (zem_ prefix, ordinals from 2000) --- */

#ifdef __cplusplus
}
#endif

#endif /* ZEMDRV_H */
