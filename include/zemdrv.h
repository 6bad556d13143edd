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

/* 125 kHz mode of the reader (command 0x7B); handle 0 or a failed write gives 255. */
ZEM_API uint32_t c_set_mode_125(int32_t handle, uint8_t mode);
/* Puts the reader to sleep: 868 gives 0 without traffic, 1356 c_reader_sleep_on_zemr (low 8 bits), others 79. */
ZEM_API uint32_t c_sleep_on(int32_t handle);
/* Reads a Titan block; block_out needs 5 bytes (length byte 4 and the block); the low byte of block is sent. */
ZEM_API uint32_t titan_c_read_block(int32_t handle, uint32_t block, uint8_t *block_out);
/* Writes the 4 bytes of data (no length byte) to a Titan block; null data gives 63. */
ZEM_API uint32_t titan_c_write_block(int32_t handle, uint32_t block, const uint8_t *data);
/* Reads a Unique identifier; identifier needs 9 bytes (length byte 8 and 8 bytes). */
ZEM_API uint32_t unique_c_read_identifier(int32_t handle, uint8_t *identifier);
/* Reads an FDX-B identifier as received; identifier needs 9 bytes (length byte 8 and 8 bytes). */
ZEM_API uint32_t fdxb_c_read_identifier(int32_t handle, uint8_t *identifier);
/* Reads a PSK identifier (first variant); identifier needs 9 bytes (length byte 8 and 8 bytes). */
ZEM_API uint32_t psk_1_c_read_identifier(int32_t handle, uint8_t *identifier);
/* Reads a PSK identifier (second variant); identifier needs 9 bytes (length byte 8 and 8 bytes). */
ZEM_API uint32_t psk_2_c_read_identifier(int32_t handle, uint8_t *identifier);
/* Collects one frame the reader sent unasked (nothing is sent); data (may be null) needs 256 bytes, length-prefixed. */
ZEM_API uint32_t c_get_in_data(int32_t handle, uint8_t *data);
/* Sleep command 0xF3: data [value], or no data when mode is 1. */
ZEM_API uint32_t c_reader_set_sleep(int32_t handle, uint32_t mode, uint8_t value);
/* Writes the operation mode (EEPROM byte 30); with apply set the reader takes it over at once. */
ZEM_API uint32_t c_reader_set_operation_mode(int32_t handle, uint32_t ignored, uint8_t mode, uint32_t apply);
/* Reads the operation mode (EEPROM byte 30) into *mode (1 byte); low 8 bits of the result. */
ZEM_API uint32_t c_reader_get_operation_mode(int32_t handle, uint32_t ignored, uint8_t *mode);
/* c_read_reader_id_zemr, low 8 bits of the result; data (may be null) needs 256 bytes. */
ZEM_API uint32_t zemr_c_read_reader_id(int32_t handle, uint32_t *reader_id, uint8_t *data);
/* Reads the reader identification: *reader_id (16 or 24 bits); data (may be null) needs 256 bytes, length-prefixed. */
ZEM_API uint32_t c_read_reader_id_zemr(int32_t handle, uint32_t *reader_id, uint8_t *data);
/* Makes the reader send its test signal (command 0xF0, value). */
ZEM_API uint32_t c_reader_send_test_zemr(int32_t handle, uint8_t value);
/* Sends the 4 RF field setting bytes (command 0xFB) unchanged; null gives 63. */
ZEM_API uint32_t c_reader_set_rfid_zemr(int32_t handle, const uint8_t *settings);
/* Reads one reader EEPROM byte into *value (1 byte); a bare status reply leaves it unchanged. */
ZEM_API uint32_t c_read_reader_e2prom_zemr(int32_t handle, uint8_t address, uint8_t *value);
/* Writes one reader EEPROM byte. */
ZEM_API uint32_t c_write_reader_e2prom_zemr(int32_t handle, uint8_t address, uint8_t value);
/* LED on; 0 without traffic under 868 or a 1356 protocol type other than 3; 79 under other bands. */
ZEM_API uint32_t c_led_on_zemr(int32_t handle);
/* LED off; gated as c_led_on_zemr. */
ZEM_API uint32_t c_led_off_zemr(int32_t handle);
/* Automatic RF field-off value (command 0xF5) under the current protocol type; 868 gives 0, bands other than 1356 79. */
ZEM_API uint32_t c_reader_set_auto_off_zemr(int32_t handle, uint8_t value);
/* Sleep command 0xF3 without data. */
ZEM_API uint32_t c_reader_sleep_on_zemr(int32_t handle);
/* Service mode (command 0xF3, 00); any mode other than 0 gives 79 without traffic. */
ZEM_API uint32_t c_reader_set_service_zemr(int32_t handle, uint32_t mode);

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
