/* SPDX-License-Identifier: Apache-2.0 */
/* zemdrv: driver library for the zemr family of RFID readers.
 *
 * Every function returns a result code (ZEM_OK 0 success, 1..62 the transponder's or
 * reader's outcome, 63 and above a driver or link failure; the ZEM_ constants below)
 * unless its comment says otherwise. Port handles: -1 and 0 mean "no port". Output
 * buffers are the caller's; each comment gives the size an output needs.
 * Length-prefixed strings carry their count in the first byte.
 *
 * Opening a reader, identifying the transponder in the field, reading 16 of its bytes,
 * and closing the reader (the README opens a reader the same way):
 *
 *   c_set_port_type(0, L"/dev/ttyUSB0");   // COM port; "COM2:" (the default) is /dev/ttyS1
 *   c_set_interface_type(1356);            // 13.56 MHz; stored while no port is open
 *   int32_t handle = c_openinterface(L"/dev/ttyUSB0");  // 57600 8N1, applies the band
 *   if (handle == -1) {                    // the port cannot be opened
 *     char why[256];
 *     int32_t error_number = 0;
 *     zem_last_os_error(&error_number, why, sizeof why);  // "Permission denied", ...
 *     return 1;
 *   }
 *   uint8_t id[66];                        // c_identify: a length byte, then the identifier
 *   uint32_t r = c_identify(id);           // ZEM_NO_TRANSPONDER and others: nothing answered
 *   uint8_t data[17];                      // c_readbytes: the count's low 8 bits, then the bytes
 *   if (r == ZEM_OK)
 *     r = c_readbytes(id + 1, 0, 16, data);  // the identifier WITHOUT its length byte
 *   if (r != ZEM_OK) puts(zem_result_meaning(r));
 *   c_closeinterface(handle);              // drops DTR and closes the port
 *
 * c_identify writes the identifier length-prefixed; c_readbytes and c_writebytes take
 * the identifier's bytes alone (id + 1 above). Given the length byte as well, they
 * address another transponder and give ZEM_WRONG_TRANSPONDER (8).
 *
 * Threads: exports on different driver contexts (zem_context_create) run at the same
 * time and share nothing. Several threads may call exports on one context at once (the
 * process default, or a context each of them bound with zem_context_use): every call
 * holds that context's port lock from start to end, so the calls take turns, each with
 * all its exchanges on the line, and a sequence of calls that must not be interleaved
 * (set the band, then read) is the host's to serialise. zem_context_create, _destroy,
 * _use, _current and zem_result_meaning may be called from any thread; a context is
 * destroyed only while no thread has it bound.
 * The trace hook and the notifier run on the thread of the export that calls them,
 * inside its hold of the port lock: they may call exports of the same context (the lock
 * is re-entrant) but not zem_context_use, other threads on that context wait until they
 * return, and the bytes and texts they are given are valid during the call only.
 */
#ifndef ZEMDRV_H
#define ZEMDRV_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#if defined(_WIN32) && defined(ZEMDRV_BUILDING)
#define ZEM_API __declspec(dllexport) /* building zemdrv.dll */
#elif defined(_WIN32)
#define ZEM_API __declspec(dllimport) /* a host of zemdrv.dll */
#elif defined(__GNUC__)
#define ZEM_API __attribute__((visibility("default")))
#else
#define ZEM_API
#endif

/* Result codes of the library (any other code below 63 is the reader's status byte). */
#define ZEM_OK 0u                   /* success */
#define ZEM_CLOSE_FAILED 1u         /* nothing to close, or the close failed */
#define ZEM_WRONG_TRANSPONDER 8u    /* the transponder in the field is not the one addressed */
#define ZEM_OUT_OF_RANGE 17u        /* address or length out of range */
#define ZEM_NO_TRANSPONDER 36u      /* no transponder */
#define ZEM_VERIFY_FAILED 47u       /* a block read back after writing differs */
#define ZEM_CHECKSUM_MISMATCH 48u   /* a memory image's checksum does not match */
#define ZEM_TRANSPONDER_NAK 49u     /* the transponder refused a write (NAK) */
#define ZEM_FAILURE 63u             /* general failure: no port, no reply, a bad reply */
#define ZEM_NOT_SUPPORTED 79u       /* parameter or operation not supported */
#define ZEM_NO_PORT 255u            /* the port could not be opened, or the setting was refused */

#ifdef __cplusplus
extern "C" {
#endif

/* The exports. Generated from exports/exports.txt (edit there, then
 * cmake --build build --target zemdrv_header). Each declaration states its
 * ordinal and the size of each output in elements of its type. */

/* --- port and settings --- */

/* Opens the named serial device (null: the stored port name); returns the handle or -1. */
ZEM_API int32_t c_openinterface(const wchar_t *port_name); /* ordinal 1 */
/* Drops DTR, waits 100 ms and closes the port; 0 closed, 1 nothing to close or close failed.
 * Results:
 *   1 nothing to close, or the close failed */
ZEM_API uint32_t c_closeinterface(int32_t handle); /* ordinal 2 */
/* Returns the handle when the port answers (or is not probed), -1 after a failed probe (port closed). */
ZEM_API int32_t c_get_port_state(int32_t handle); /* ordinal 3 */
/* Stores the port type (0..6) and a copy of the port name; returns the type's low 8 bits. */
ZEM_API uint32_t c_set_port_type(uint32_t port_type, const wchar_t *port_name); /* ordinal 4 */
/* Stores the radio band (125, 1356, 868, line modes 5, 16) and applies baud rate and DTR/RTS; 0 or 255.
 * Results:
 *   255 the interface type is none of 125, 1356, 868, 5, 16, or the port refused its baud rate */
ZEM_API uint32_t c_set_interface_type(int32_t interface_type); /* ordinal 5 */
/* Returns the stored interface type. */
ZEM_API int32_t c_get_interface_type(void); /* ordinal 8 */
/* Stores the frame protocol (2, 3, 4, 4097, 4098, 4099, 4100, -1 automatic) and re-applies the interface type; 0 or 79.
 * Results:
 *   79 the protocol type was refused: it is one of 2, 3, 4, 4097, 4098, 4099, 4100, -1 */
ZEM_API uint32_t c_set_protocol_type(int32_t protocol_type); /* ordinal 20 */
/* Returns the protocol type; automatic yields 4 under 868, else 3. */
ZEM_API int32_t c_get_protocol_type(void); /* ordinal 21 */
/* Opens the stored port name; 0, or 255 when the port cannot be opened.
 * Results:
 *   255 the port could not be opened */
ZEM_API uint32_t c_initialize(void); /* ordinal 50 */
/* Closes the open port; 0 or the result of c_closeinterface.
 * Results:
 *   1 the close of the open port failed */
ZEM_API uint32_t c_terminate(void); /* ordinal 51 */
/* Returns the port handle after a liveness probe; -1 when there is none (a dead port is closed). */
ZEM_API int32_t c_get_handle(void); /* ordinal 55 */
/* Stores a handle opened by the host, unchecked; returns 0. */
ZEM_API uint32_t c_set_handle(int32_t handle); /* ordinal 65 */
/* Sets the retry time of identification and memory operations, 1..4999 ms; 0 or 63.
 * Results:
 *   63 the timeout was refused: it must be 1..4999 ms */
ZEM_API uint32_t c_set_timeout(uint32_t milliseconds); /* ordinal 58 */
/* Returns the retry time in ms. */
ZEM_API uint32_t c_get_timeout(void); /* ordinal 59 */
/* Sets the families the HF identification may probe; 0 is refused with 63.
 * Results:
 *   63 the mask was refused: it must not be 0 */
ZEM_API uint32_t c_set_system_mask(uint32_t mask); /* ordinal 60 */
/* Returns the system mask. */
ZEM_API uint32_t c_get_system_mask(void); /* ordinal 61 */
/* Stores the transponder page or memory-bank selector; returns 0. */
ZEM_API uint32_t c_set_transponder_page(uint32_t page); /* ordinal 70 */
/* Returns the transponder page. */
ZEM_API uint32_t c_get_transponder_page(void); /* ordinal 69 */
/* Returns the extended status word (always 0). */
ZEM_API uint32_t c_get_extended_status_information(void); /* ordinal 71 */
/* Returns the EPC extended parameter byte (0..255). */
ZEM_API uint32_t c_get_EPC_extended_parameter(void); /* ordinal 72 */
/* Stores the low 8 bits of value as the EPC extended parameter. */
ZEM_API void c_set_EPC_extended_parameter(uint32_t value); /* ordinal 73 */
/* Stores the AFI filter (bank 1, bit pointer 24, 8 bits); returns 0. */
ZEM_API uint32_t c_set_AFI_mask(uint8_t afi); /* ordinal 74 */
/* Writes the AFI of a stored AFI filter to *afi (1 byte); 0, or 79 when no AFI filter is set.
 * Results:
 *   79 no AFI filter is set (no filter, or one of another bank or bit pointer) */
ZEM_API uint32_t c_get_AFI_mask(uint8_t *afi); /* ordinal 75; out afi[1] */
/* Reads the EPC select filter; mask needs 42 bytes (ceil(bits/8) are written); 0, or 79 when none.
 * Results:
 *   79 no EPC filter is set */
ZEM_API uint32_t c_get_EPC_filter(uint8_t *bank, uint32_t *bit_pointer, uint8_t *bit_length, uint8_t *mask); /* ordinal 76; out bank[1], bit_pointer[1], bit_length[1], mask[42] */
/* Stores the EPC select filter; ceil(bit_length/8) mask bytes are read; 0, or 79 for more than 42 bytes or 255 bits. */
ZEM_API uint32_t c_set_EPC_filter(uint8_t bank, int32_t bit_pointer, int32_t bit_length, const uint8_t *mask); /* ordinal 77 */
/* Emulation mode on: identification and memory exports answer with fixed data; returns 0. */
ZEM_API uint32_t c_emul_on(void); /* ordinal 100 */
/* Emulation mode off; returns 0. */
ZEM_API uint32_t c_emul_off(void); /* ordinal 101 */
/* Emulation: a transponder is present; returns 0. */
ZEM_API uint32_t c_tag_appeared(void); /* ordinal 102 */
/* Emulation: no transponder is present; returns 0. */
ZEM_API uint32_t c_tag_disappeared(void); /* ordinal 103 */
/* Writes the driver version (16, 85); returns 0. */
ZEM_API uint32_t c_get_driver_version(uint32_t *major, uint32_t *minor); /* ordinal 104; out major[1], minor[1] */

/* --- reader control and LF identifiers --- */

/* 125 kHz mode of the reader (command 0x7B); handle 0 or a failed write gives 255.
 * Results:
 *   63 no reply, a short reply, or a bad start byte or CRC
 *   255 no port (handle 0), or the request could not be written */
ZEM_API uint32_t c_set_mode_125(int32_t handle, uint8_t mode); /* ordinal 6 */
/* Puts the reader to sleep: 868 gives 0 without traffic, 1356 c_reader_sleep_on_zemr (low 8 bits), others 79.
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC
 *   79 the interface type is neither 1356 nor 868 */
ZEM_API uint32_t c_sleep_on(int32_t handle); /* ordinal 7 */
/* Reads a Titan block; block_out needs 5 bytes (length byte 4 and the block); the low byte of block is sent.
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t titan_c_read_block(int32_t handle, uint32_t block, uint8_t *block_out); /* ordinal 10; out block_out[5] */
/* Writes the 4 bytes of data (no length byte) to a Titan block; null data gives 63.
 * Results:
 *   63 no port, no data, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t titan_c_write_block(int32_t handle, uint32_t block, const uint8_t *data); /* ordinal 11 */
/* Reads a Unique identifier; identifier needs 9 bytes (length byte 8 and 8 bytes).
 * Results:
 *   1..62 the reader's status: no Unique transponder answered
 *   63 no reply, or a bad reply */
ZEM_API uint32_t unique_c_read_identifier(int32_t handle, uint8_t *identifier); /* ordinal 12; out identifier[9] */
/* Reads an FDX-B identifier as received; identifier needs 9 bytes (length byte 8 and 8 bytes).
 * Results:
 *   1..62 the reader's status: no FDX-B transponder answered
 *   63 no reply, or a bad reply */
ZEM_API uint32_t fdxb_c_read_identifier(int32_t handle, uint8_t *identifier); /* ordinal 13; out identifier[9] */
/* Reads a PSK identifier (first variant); identifier needs 9 bytes (length byte 8 and 8 bytes).
 * Results:
 *   1..62 the reader's status: no PSK-1 transponder answered
 *   63 no reply, or a bad reply */
ZEM_API uint32_t psk_1_c_read_identifier(int32_t handle, uint8_t *identifier); /* ordinal 14; out identifier[9] */
/* Reads a PSK identifier (second variant); identifier needs 9 bytes (length byte 8 and 8 bytes).
 * Results:
 *   1..62 the reader's status: no PSK-2 transponder answered
 *   63 no reply, or a bad reply */
ZEM_API uint32_t psk_2_c_read_identifier(int32_t handle, uint8_t *identifier); /* ordinal 15; out identifier[9] */
/* Collects one frame the reader sent unasked (nothing is sent, any sequence value accepted); data (may be null) needs 256 bytes, length-prefixed.
 * Results:
 *   63 no port, nothing arrived within the port type's wait, a short or bad frame, or a frame without data */
ZEM_API uint32_t c_get_in_data(int32_t handle, uint8_t *data); /* ordinal 80; out data[256] */
/* Sleep command 0xF3: data [value], or no data when mode is 1.
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC
 *   79 the request cannot be framed */
ZEM_API uint32_t c_reader_set_sleep(int32_t handle, uint32_t mode, uint8_t value); /* ordinal 81 */
/* Writes the operation mode (EEPROM byte 30); with apply set the reader then takes it over (not when the write failed).
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t c_reader_set_operation_mode(int32_t handle, uint32_t ignored, uint8_t mode, uint32_t apply); /* ordinal 82 */
/* Reads the operation mode (EEPROM byte 30) into *mode (1 byte); low 8 bits of the result.
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t c_reader_get_operation_mode(int32_t handle, uint32_t ignored, uint8_t *mode); /* ordinal 83; out mode[1] */
/* c_read_reader_id_zemr, low 8 bits of the result; data (may be null) needs 256 bytes.
 * Results:
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request cannot be framed */
ZEM_API uint32_t zemr_c_read_reader_id(int32_t handle, uint32_t *reader_id, uint8_t *data); /* ordinal 250; out reader_id[1], data[256] */
/* Reads the reader identification: *reader_id (16 or 24 bits); data (may be null) needs 256 bytes, length-prefixed.
 * Results:
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request cannot be framed */
ZEM_API uint32_t c_read_reader_id_zemr(int32_t handle, uint32_t *reader_id, uint8_t *data); /* ordinal 611; out reader_id[1], data[256] */
/* Makes the reader send its test signal (command 0xF0, value).
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t c_reader_send_test_zemr(int32_t handle, uint8_t value); /* ordinal 612 */
/* Sends the 4 RF field setting bytes (command 0xFB) unchanged; null gives 63.
 * Results:
 *   63 no port, no setting bytes, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t c_reader_set_rfid_zemr(int32_t handle, const uint8_t *settings); /* ordinal 613 */
/* Reads one reader EEPROM byte into *value (1 byte); a bare status reply leaves it unchanged.
 * Results:
 *   63 no port, no reply, a reply of neither 5 nor 6 bytes, or a bad start byte or CRC */
ZEM_API uint32_t c_read_reader_e2prom_zemr(int32_t handle, uint8_t address, uint8_t *value); /* ordinal 614; out value[1] */
/* Writes one reader EEPROM byte.
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t c_write_reader_e2prom_zemr(int32_t handle, uint8_t address, uint8_t value); /* ordinal 615 */
/* LED on; 0 without traffic under 868 or a 1356 protocol type other than 3; 79 under other bands.
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC
 *   79 the interface type is neither 1356 nor 868 */
ZEM_API uint32_t c_led_on_zemr(int32_t handle); /* ordinal 616 */
/* LED off; gated as c_led_on_zemr.
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC
 *   79 the interface type is neither 1356 nor 868 */
ZEM_API uint32_t c_led_off_zemr(int32_t handle); /* ordinal 617 */
/* Automatic RF field-off value (command 0xF5) under the current protocol type; 868 gives 0, bands other than 1356 79.
 * Results:
 *   63 no port, no reply, or a bad reply
 *   79 the interface type is neither 1356 nor 868, or the request cannot be framed under the protocol type */
ZEM_API uint32_t c_reader_set_auto_off_zemr(int32_t handle, uint8_t value); /* ordinal 618 */
/* Sleep command 0xF3 without data.
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC
 *   79 the request cannot be framed */
ZEM_API uint32_t c_reader_sleep_on_zemr(int32_t handle); /* ordinal 619 */
/* Service mode (command 0xF3, 00); any mode other than 0 gives 79 without traffic.
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC
 *   79 a mode other than 0 */
ZEM_API uint32_t c_reader_set_service_zemr(int32_t handle, uint32_t mode); /* ordinal 620 */

/* --- pass-through and ISO 14443A --- */

/* Pass-through 0x7E behind the expected length (low 8 bits of *length) and option; *length gets the reply count, reply the reply string (256 bytes); 0xB0 gives 36, 0xB1 48.
 * Results:
 *   36 no transponder answered (the reader's pass-through status 0xB0)
 *   48 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   63 no reply, a bad reply, or a reply without data
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_send_transparent_data(int32_t handle, uint32_t request_length, uint8_t option, uint32_t reserved, const uint8_t *request, uint32_t *length, uint8_t *reply); /* ordinal 700; out reply[256]; inout length[1] */
/* As c_send_transparent_data with the expected length 0xFF; *length is only written; reply needs 256 bytes.
 * Results:
 *   36 no transponder answered (the reader's pass-through status 0xB0)
 *   48 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   63 no reply, a bad reply, or a reply without data
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_send_transparent_data_iso15693(int32_t handle, uint32_t request_length, uint8_t option, uint32_t reserved, const uint8_t *request, uint32_t *length, uint8_t *reply); /* ordinal 701; out length[1], reply[256] */
/* Sends request behind the option bytes a, b, c (command 0x7C); *length receives the reply count, reply the reply string (256 bytes).
 * Results:
 *   1..62 the reader's status for the pass-through
 *   63 no reply, a bad reply, or a reply without data
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t c_send_transparent_iso15693(int32_t handle, uint32_t request_length, uint8_t a, uint8_t b, uint8_t c, const uint8_t *request, uint32_t *length, uint8_t *reply); /* ordinal 703; out length[1], reply[256] */
/* Pass-through 0x7D of an ISO 14443A frame (up to 242 bytes) behind p1..p8, always as a classic frame; reply (may be null) gets the reply string (256 bytes).
 * Results:
 *   176 no transponder answered (the reader's pass-through status 0xB0)
 *   177 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   63 no reply, a bad reply, or a reply without data
 *   79 the request is longer than 242 bytes */
ZEM_API uint32_t c_transparent_HF(int32_t handle, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5, uint32_t p6, uint32_t p7, uint32_t p8, uint32_t request_length, const uint8_t *request, uint8_t *reply); /* ordinal 1200; out reply[256] */
/* Sends request to the reader's secure access module (command 0xE7); data receives the reply bytes without a length byte (255 bytes), *length their count.
 * Results:
 *   1..62 the reader's status for the secure access module's command
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request is too long for the frame under the protocol type */
ZEM_API uint32_t c_communicate_sam_data(int32_t handle, uint32_t request_length, const uint8_t *request, uint8_t *length, uint8_t *data); /* ordinal 702; out length[1], data[255] */
/* Selects the ISO 14443A transponder in the field: uid receives the UID string (11 bytes: 4, 7 or 10 and the UID), *sak its SAK.
 * Results:
 *   36 no transponder answered the anticollision (its answer was not 5 bytes)
 *   176 no transponder answered (the reader's pass-through status 0xB0)
 *   177 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   63 no reply, or a bad reply */
ZEM_API uint32_t iso14443a_read_uid_sak(int32_t handle, uint32_t reserved1, uint32_t reserved2, uint8_t *uid, uint8_t *sak); /* ordinal 1300; out uid[11], sak[1] */
/* READ from page: data receives 17 bytes (the answer's length, at most 16, then 16 bytes).
 * Results:
 *   176 the transponder did not answer the READ (the reader's pass-through status 0xB0)
 *   177 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   63 no reply, or a bad reply */
ZEM_API uint32_t iso14443a_read_transparent(int32_t handle, uint32_t reserved1, uint32_t reserved2, uint8_t page, uint8_t *data); /* ordinal 1301; out data[17] */
/* WRITE of the 4 bytes at data to page.
 * Results:
 *   49 the transponder refused the write (NAK)
 *   176 the transponder did not answer the WRITE (the reader's pass-through status 0xB0)
 *   177 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   63 no reply, or a bad reply */
ZEM_API uint32_t iso14443a_write_transparent(int32_t handle, uint32_t reserved1, uint32_t reserved2, uint8_t page, const uint8_t *data); /* ordinal 1302 */
/* PWD_AUTH with the 4 password bytes; *pack receives the 2-byte PACK (high byte first); an answer without PACK gives 36.
 * Results:
 *   36 the answer held no PACK (the password was not accepted)
 *   176 the transponder did not answer PWD_AUTH (the reader's pass-through status 0xB0)
 *   177 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   63 no reply, or a bad reply */
ZEM_API uint32_t ntag_password_auth(int32_t handle, uint32_t reserved1, uint32_t reserved2, const uint8_t *password, uint32_t *pack); /* ordinal 1350; out pack[1] */
/* GET_VERSION: the seven version bytes after the fixed header, one byte each; an answer of other than 8 bytes gives 36.
 * Results:
 *   36 the answer to GET_VERSION was not 8 bytes (no NTAG)
 *   176 the transponder did not answer GET_VERSION (the reader's pass-through status 0xB0)
 *   177 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   63 no reply, or a bad reply */
ZEM_API uint32_t ntag_get_version(int32_t handle, uint32_t reserved1, uint32_t reserved2, uint8_t *vendor_id, uint8_t *product_type, uint8_t *product_subtype, uint8_t *major_version, uint8_t *minor_version, uint8_t *storage_size, uint8_t *protocol_type); /* ordinal 1351; out vendor_id[1], product_type[1], product_subtype[1], major_version[1], minor_version[1], storage_size[1], protocol_type[1] */
/* Reader command 0xC8: uid receives the UID string (11 bytes); sets the current transponder type to 247.
 * Results:
 *   1..62 the reader's status: no ISO 14443A transponder answered
 *   63 no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t mifare_ul_c_read_uid(int32_t handle, uint8_t *uid); /* ordinal 800; out uid[11] */
/* Reader command 0xC9: 16 bytes from page (mode 0: page 0 is the first user page, 1: as given); data needs 17 bytes (16 and the bytes).
 * Results:
 *   1..62 the reader's status for the page read
 *   63 no reply, a short reply, or a bad start byte or CRC
 *   79 the numbering mode is neither 0 nor 1 */
ZEM_API uint32_t mifare_ul_c_read_block_16(int32_t handle, uint8_t page, uint32_t mode, uint8_t *data); /* ordinal 801; out data[17] */
/* Reader command 0xCA: writes the 4 bytes at data to page (mode as for the read).
 * Results:
 *   1..62 the reader's status for the page write
 *   63 no reply, a short reply, or a bad CRC
 *   79 the numbering mode is neither 0 nor 1 */
ZEM_API uint32_t mifare_ul_c_write_block_4(int32_t handle, uint8_t page, uint32_t mode, const uint8_t *data); /* ordinal 802 */

/* --- transponder types, ISO 15693 and my-d --- */

/* Current transponder type, its memory size in bytes and family bit; reserved gets 0. Type 247 under protocol type 3 reports the ISO 14443A sub-type of the transponder in the field. Always 0. */
ZEM_API uint32_t c_get_transponder_parameters(uint32_t *type, uint32_t *memory_size, uint32_t *family_bit, uint32_t *reserved); /* ordinal 62; out type[1], memory_size[1], family_bit[1], reserved[1] */
/* Reads one ISO 15693 UID; uid needs 9 bytes (8, then the UID); sets the transponder type and sends its option flag.
 * Results:
 *   1..62 the reader's status: no ISO 15693 transponder answered
 *   63 no reply, a bad reply, a reply without a UID, or the option flag that follows failed
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t iso15693_read_uid(int32_t handle, uint8_t *uid); /* ordinal 350; out uid[9] */
/* Reads a block (number shifted by the transponder type); data needs 256 bytes, length-prefixed.
 * Results:
 *   36 no transponder answered (the reader module's status 5)
 *   1..62 the reader's status for the block read
 *   63 no reply, a bad reply, or a reply without data
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t iso15693_read_block(int32_t handle, uint32_t block, uint8_t *data); /* ordinal 351; out data[256] */
/* Writes a block: 8 bytes of data for types 5, 8 and 22, else 4 (no length byte).
 * Results:
 *   36 no transponder answered (the reader module's status 5)
 *   1..62 the reader's status for the block write
 *   63 no reply, or a bad reply
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t iso15693_write_block(int32_t handle, uint32_t block, const uint8_t *data); /* ordinal 352 */
/* Locks a block (type 5: by the my-d byte write).
 * Results:
 *   36 no transponder answered (the reader module's status 5)
 *   1..62 the reader's status for the lock
 *   63 no reply, or a bad reply
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t iso15693_lock_block(int32_t handle, uint32_t block); /* ordinal 353 */
/* Sends the option-flag byte; 255 chooses it from the transponder type, any other value sets the type.
 * Results:
 *   1..62 the reader's status for the option flag
 *   63 no reply, or a bad reply
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t iso15693_set_optionflag(int32_t handle, uint32_t flag); /* ordinal 354 */
/* Sets the my-d custom mode (non-zero: 1); returns 0. */
ZEM_API uint32_t iso15693_set_myd_custom_mode(uint32_t mode); /* ordinal 355 */
/* Returns the my-d custom mode (0 or 1). */
ZEM_API uint32_t iso15693_get_myd_custom_mode(void); /* ordinal 356 */
/* my-d byte write (page, byte index, value).
 * Results:
 *   63 no port, no reply, or a bad reply
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t iso15693_myd_write_byte(int32_t handle, uint8_t page, uint8_t index, uint8_t value); /* ordinal 357 */
/* Reads the UIDs of all transponders: *count (1 byte); list needs 249 bytes (length byte raised by 8 per UID, at most 31 UIDs). 0, 36 none, 63, 79 or the stop's result.
 * Results:
 *   36 no ISO 15693 transponder answered
 *   1..62 the status of the stop command after a broken series
 *   63 no reply, or a reply header missing in the series
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t iso15693_read_uid_all(int32_t handle, uint8_t *count, uint8_t *list); /* ordinal 358; out count[1], list[249] */
/* Stops a running read-all series.
 * Results:
 *   1..62 the reader's status for the stop
 *   63 no reply, or a bad reply
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t iso15693_stop_read_uid_all(int32_t handle); /* ordinal 359 */
/* Reads a block of the transponder with the 8-byte uid; data needs 256 bytes, length-prefixed.
 * Results:
 *   36 no transponder answered (the reader module's status 5)
 *   1..62 the reader's status for the block read
 *   63 no reply, a bad reply, or a reply without data
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t iso15693_read_block_addressed(int32_t handle, const uint8_t *uid, uint32_t block, uint8_t *data); /* ordinal 360; out data[256] */
/* Writes a block (4 or 8 bytes as iso15693_write_block) of the transponder with the 8-byte uid.
 * Results:
 *   36 no transponder answered (the reader module's status 5)
 *   1..62 the reader's status for the block write
 *   63 no reply, or a bad reply
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t iso15693_write_block_addressed(int32_t handle, const uint8_t *uid, uint32_t block, const uint8_t *data); /* ordinal 361 */
/* Get multiple block security status (uid may be null); block_count 64 or more gives 79; reply needs 256 bytes.
 * Results:
 *   36 no transponder answered (the reader's pass-through status 0xB0)
 *   48 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   1..62 the reader's status for the pass-through
 *   63 no reply, a bad reply, or a reply without data
 *   79 64 blocks or more, or the request cannot be framed */
ZEM_API uint32_t iso15693_get_multiple_block_security_information(int32_t handle, const uint8_t *uid, uint8_t option, uint8_t flags, uint8_t first_block, uint8_t block_count, uint8_t *reply); /* ordinal 362; out reply[256] */
/* my-d authentication, first step (uid may be null); r1 and r2 need 8 bytes each.
 * Results:
 *   63 no port, no reply, a bad reply, or a reply without the two answers
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t iso15693_myd_authenticate_a(int32_t handle, const uint8_t *uid, uint32_t reserved1, uint32_t reserved2, uint8_t a, uint8_t b, uint8_t c, uint8_t *r1, uint8_t *r2); /* ordinal 363; out r1[8], r2[8] */
/* my-d authentication, second step: x 4, y 8, z 4 bytes; r1 and r2 need 8 bytes each.
 * Results:
 *   63 no port, no reply, a bad reply, or a reply without the two answers
 *   79 X, Y or Z missing, or the request cannot be framed under the protocol type */
ZEM_API uint32_t iso15693_myd_authenticate_b(int32_t handle, const uint8_t *uid, uint8_t p, uint32_t reserved1, uint32_t reserved2, const uint8_t *x, const uint8_t *y, const uint8_t *z, uint8_t *r1, uint8_t *r2); /* ordinal 364; out r1[8], r2[8] */
/* Reads a my-d page (uid, extra may be null; extra: 4 bytes in, the page's last 4 out); page_data needs 18 bytes, length-prefixed.
 * Results:
 *   36 no transponder answered (the reader's pass-through status 0xB0)
 *   48 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   1..62 the transponder's error code (its answer had the error flag set), or the reader's status for the pass-through
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the answer is longer than a page or shorter than an error answer, or the request is too long for the frame */
ZEM_API uint32_t iso15693_myd_read_page(int32_t handle, const uint8_t *uid, uint8_t flags, uint32_t reserved1, uint32_t reserved2, uint8_t page, uint8_t *extra, uint8_t *page_data); /* ordinal 365; out extra[4], page_data[18] */
/* Writes a my-d page: 10 data bytes, or the first 8 and the 4 extra bytes when extra is given.
 * Results:
 *   36 no transponder answered (the reader's pass-through status 0xB0)
 *   48 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   1..62 the transponder's error code (its answer had the error flag set), or the reader's status for the pass-through
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 no data, an answer without the error code, or the request is too long for the frame */
ZEM_API uint32_t iso15693_myd_write_page(int32_t handle, const uint8_t *uid, uint8_t flags, uint32_t reserved1, uint32_t reserved2, uint8_t page, const uint8_t *extra, const uint8_t *data); /* ordinal 366 */
/* Restricted my-d page write of 10 data bytes.
 * Results:
 *   36 no transponder answered (the reader's pass-through status 0xB0)
 *   48 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   1..62 the transponder's error code (its answer had the error flag set), or the reader's status for the pass-through
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 no data, an answer without the error code, or the request is too long for the frame */
ZEM_API uint32_t iso15693_myd_restricted_write_page(int32_t handle, const uint8_t *uid, uint8_t flags, uint32_t reserved1, uint32_t reserved2, uint8_t page, uint32_t reserved3, const uint8_t *data); /* ordinal 367 */
/* Writes 10 bytes to a my-d page and reads it back; extra (may be null) gets 4 bytes, page_data needs 18 bytes.
 * Results:
 *   36 no transponder answered (the reader's pass-through status 0xB0)
 *   48 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   1..62 the transponder's error code (its answer had the error flag set), or the reader's status for the pass-through
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 no data, the answer is longer than a page or shorter than an error answer, or the request is too long for the frame */
ZEM_API uint32_t iso15693_myd_write_and_reread_page(int32_t handle, const uint8_t *uid, uint8_t flags, uint32_t reserved1, uint32_t reserved2, uint8_t page, uint8_t *extra, const uint8_t *data, uint8_t *page_data); /* ordinal 368; out extra[4], page_data[18] */
/* Restricted write and read back; as iso15693_myd_write_and_reread_page.
 * Results:
 *   36 no transponder answered (the reader's pass-through status 0xB0)
 *   48 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   1..62 the transponder's error code (its answer had the error flag set), or the reader's status for the pass-through
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 no data, the answer is longer than a page or shorter than an error answer, or the request is too long for the frame */
ZEM_API uint32_t iso15693_myd_restricted_write_and_reread_page(int32_t handle, const uint8_t *uid, uint8_t flags, uint32_t reserved1, uint32_t reserved2, uint8_t page, uint8_t *extra, const uint8_t *data, uint8_t *page_data); /* ordinal 369; out extra[4], page_data[18] */
/* Reads the AFI (get system information; uid may be null) into *afi (1 byte); reply needs 256 bytes; 79 when not reported.
 * Results:
 *   1..62 the reader's status for the pass-through
 *   63 no reply, a bad reply, or a reply without data
 *   79 the transponder reported no value or set its error flag, or the request cannot be framed */
ZEM_API uint32_t iso15693_get_AFI(int32_t handle, const uint8_t *uid, uint8_t *afi, uint8_t *reply); /* ordinal 380; out afi[1], reply[256] */
/* Reads the DSFID into *dsfid (1 byte); reply needs 256 bytes; 79 when not reported.
 * Results:
 *   1..62 the reader's status for the pass-through
 *   63 no reply, a bad reply, or a reply without data
 *   79 the transponder reported no value or set its error flag, or the request cannot be framed */
ZEM_API uint32_t iso15693_get_DSFID(int32_t handle, const uint8_t *uid, uint8_t *dsfid, uint8_t *reply); /* ordinal 381; out dsfid[1], reply[256] */
/* Writes the AFI (uid may be null); reply needs 256 bytes; 79 when the transponder reports an error.
 * Results:
 *   1..62 the reader's status for the pass-through
 *   63 no reply, a bad reply, or a reply without data
 *   79 the transponder reported no value or set its error flag, or the request cannot be framed */
ZEM_API uint32_t iso15693_write_AFI(int32_t handle, const uint8_t *uid, uint8_t afi, uint8_t *reply); /* ordinal 382; out reply[256] */
/* Writes the DSFID; reply needs 256 bytes; 79 when the transponder reports an error.
 * Results:
 *   1..62 the reader's status for the pass-through
 *   63 no reply, a bad reply, or a reply without data
 *   79 the transponder reported no value or set its error flag, or the request cannot be framed */
ZEM_API uint32_t iso15693_write_DSFID(int32_t handle, const uint8_t *uid, uint8_t dsfid, uint8_t *reply); /* ordinal 383; out reply[256] */

/* --- UHF: EPC Gen 2, long-range reader settings, cn module --- */

/* EPC Gen 2 (protocol type 4: intprotv4 command 0x30; 4097: the cn module; any other
 * protocol type gives 79). Inventory outputs: count 1 byte, class bytes 32, lengths 32,
 * identifiers back to back, 1440 bytes. Target identifiers: up to 31 bytes are sent. */
/* Inventory under the current protocol type (the cn module's under 4097); the integer is ignored.
 * Results:
 *   63 no port, no reply, a bad reply, a reply without data, or entries that run past the reply
 *   79 the protocol type is neither 4 nor 4097 */
ZEM_API uint32_t iso18000_6_c_read_epc_gen2(int32_t handle, uint32_t reserved, uint8_t *count, uint8_t *classes, uint8_t *lengths, uint8_t *identifiers); /* ordinal 958; out count[1], classes[32], lengths[32], identifiers[1440] */
/* Inventory of the long-range reader whatever the protocol type, with the EPC filter and extended parameter; class bytes are 3.
 * Results:
 *   63 no port, the request too long for the frame, no reply, a bad reply, a reply without data, or entries that run past the reply */
ZEM_API uint32_t iso18000_6_c_read_epc_code_intprotv4(int32_t handle, uint32_t reserved, uint8_t *count, uint8_t *classes, uint8_t *lengths, uint8_t *identifiers); /* ordinal 950; out count[1], classes[32], lengths[32], identifiers[1440] */
/* Reads (length + 1) / 2 words (at most 127) of a bank from word start / 2; reply: length-prefixed, 256 bytes.
 * Results:
 *   17 the address does not fit the request
 *   63 no port, the request too long for the frame, no reply, a bad reply, or a reply without data
 *   79 the protocol type is neither 4 nor 4097, or a length of 0 or of more than 127 words */
ZEM_API uint32_t iso18000_6_c_read_words(int32_t handle, uint32_t reserved1, uint32_t reserved2, uint32_t bank, uint32_t start, uint32_t length, const uint8_t *target, uint8_t target_length, uint8_t *reply); /* ordinal 954; out reply[256] */
/* Writes length bytes (two per word, one request per word) to a bank from word start / 2.
 * Results:
 *   17 the address does not fit the request
 *   63 no port, the request too long for the frame, no reply, or a bad reply
 *   79 the protocol type is neither 4 nor 4097, a length of 0, or no data */
ZEM_API uint32_t iso18000_6_c_write_words(int32_t handle, uint32_t reserved1, uint32_t reserved2, uint32_t bank, uint32_t start, uint32_t length, const uint8_t *target, uint8_t target_length, const uint8_t *data); /* ordinal 955 */
/* Locks with the 20-bit lock mask and action field in the low bits of payload (protocol type 4 only).
 * Results:
 *   63 no port, the request too long for the frame, no reply, or a bad reply
 *   79 the protocol type is not 4 */
ZEM_API uint32_t iso18000_6_c_lock(int32_t handle, uint32_t reserved1, uint32_t reserved2, uint32_t payload, const uint8_t *target, uint8_t target_length); /* ordinal 957 */
/* Kills with the 4-byte password (null gives 79) and the option byte (protocol type 4 only).
 * Results:
 *   63 no port, the request too long for the frame, no reply, or a bad reply
 *   79 the protocol type is not 4, or no password */
ZEM_API uint32_t iso18000_6_c_kill(int32_t handle, uint32_t reserved1, uint32_t reserved2, const uint8_t *password, uint8_t option, const uint8_t *target, uint8_t target_length); /* ordinal 959 */

/* cn module (its own messages; a message beyond 255 bytes gives 79 without sending) */
/* Module identity: *identity from two digit characters; text: 9 bytes (8 and the identity text).
 * Results:
 *   1..62 the cn module's result code (the value of its reply's result AVP)
 *   63 no port, no reply, or a short reply or one that does not match the request
 *   79 the request does not fit a message */
ZEM_API uint32_t cn_c_read_reader_id(int32_t handle, uint32_t *identity, uint8_t *text); /* ordinal 920; out identity[1], text[9] */
/* Gets the Q value.
 * Results:
 *   1..62 the cn module's result code (the value of its reply's result AVP)
 *   63 no port, no reply, or a short reply or one that does not match the request
 *   79 the request does not fit a message */
ZEM_API uint32_t cn_c_get_Q(int32_t handle, uint32_t *q); /* ordinal 921; out q[1] */
/* Sets the Q value.
 * Results:
 *   1..62 the cn module's result code (the value of its reply's result AVP)
 *   63 no port, no reply, or a short reply or one that does not match the request
 *   79 the request does not fit a message */
ZEM_API uint32_t cn_c_set_Q(int32_t handle, uint8_t q); /* ordinal 922 */
/* Gets the transmit power.
 * Results:
 *   1..62 the cn module's result code (the value of its reply's result AVP)
 *   63 no port, no reply, or a short reply or one that does not match the request
 *   79 the request does not fit a message */
ZEM_API uint32_t cn_c_get_power(int32_t handle, uint32_t *power); /* ordinal 923; out power[1] */
/* Sets the transmit power.
 * Results:
 *   1..62 the cn module's result code (the value of its reply's result AVP)
 *   63 no port, no reply, or a short reply or one that does not match the request
 *   79 the request does not fit a message */
ZEM_API uint32_t cn_c_set_power(int32_t handle, uint8_t power); /* ordinal 924 */
/* Switches the RF field on (any non-zero value) or off.
 * Results:
 *   1..62 the cn module's result code (the value of its reply's result AVP)
 *   63 no port, no reply, or a short reply or one that does not match the request
 *   79 the request does not fit a message */
ZEM_API uint32_t cn_c_rf_onoff(int32_t handle, uint32_t on); /* ordinal 925 */
/* EPC inventory of up to 16 transponders: count 1 byte, classes and lengths 16 bytes, identifiers 1440 bytes.
 * Results:
 *   1..62 the cn module's result code (the value of its reply's result AVP)
 *   63 no port, no reply, a short reply or one that does not match the request, a transponder record out of form, or an identifier longer than 90 bytes
 *   79 the request does not fit a message */
ZEM_API uint32_t cn_c_read_IDs(int32_t handle, uint8_t *count, uint8_t *classes, uint8_t *lengths, uint8_t *identifiers); /* ordinal 926; out count[1], classes[16], lengths[16], identifiers[1440] */
/* Reads length bytes (at most 128, else 17) of a bank; out: length-prefixed, length + 1 bytes (129).
 * Results:
 *   17 the length is above the module's longest
 *   1..62 the cn module's result code (the value of its reply's result AVP)
 *   63 no port, no reply, or a short reply or one that does not match the request
 *   79 the request does not fit a message */
ZEM_API uint32_t cn_c_read_data(int32_t handle, const uint8_t *identifier, uint8_t identifier_length, uint8_t bank, uint16_t address, uint8_t length, uint8_t *out); /* ordinal 927; out out[129] */
/* Writes length bytes (at most 128, else 17) to a bank.
 * Results:
 *   17 the length is above the module's longest
 *   1..62 the cn module's result code (the value of its reply's result AVP)
 *   63 no port, no reply, or a short reply or one that does not match the request
 *   79 no data, or the request does not fit a message */
ZEM_API uint32_t cn_c_write_data(int32_t handle, const uint8_t *identifier, uint8_t identifier_length, uint8_t bank, uint16_t address, uint8_t length, const uint8_t *data); /* ordinal 928 */

/* long-range reader settings (intprotv4 frame whatever the protocol type; the
 * ignored arguments stay in the signatures) */
/* Power: value1 (low byte) and value2.
 * Results:
 *   63 no port, no reply, or a bad reply
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_set_power_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint32_t value1, uint8_t value2); /* ordinal 1101 */
/* RF state: access (low byte) is sent as the access byte, then the state's low byte.
 * Results:
 *   63 no port, no reply, or a bad reply
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_set_RF_state_intprotv4(int32_t handle, uint32_t access, uint32_t ignored, uint32_t state); /* ordinal 1103 */
/* Carrier frequency in kHz (synthesiser values and channel computed here); 79 without traffic when it cannot be set.
 * Results:
 *   63 no port, no reply, or a bad reply
 *   79 the frequency cannot be set (no synthesiser values for it), or the request is too long for the frame */
ZEM_API uint32_t c_set_RF_frequency_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint32_t frequency_khz); /* ordinal 1105 */
/* Reads Q into *q (1 byte).
 * Results:
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_get_Q_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint8_t *q); /* ordinal 1106; out q[1] */
/* Sets Q (low byte).
 * Results:
 *   63 no port, no reply, or a bad reply
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_set_Q_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint32_t q); /* ordinal 1107 */
/* Reads the automatic hopping setting into *value (1 byte).
 * Results:
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_get_AutoHop_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint8_t *value); /* ordinal 1108; out value[1] */
/* Sets the automatic hopping setting (low byte).
 * Results:
 *   63 no port, no reply, or a bad reply
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_set_AutoHop_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint32_t value); /* ordinal 1109 */
/* Reads the hopping step into *value (1 byte).
 * Results:
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_get_HoppingStep_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint8_t *value); /* ordinal 1110; out value[1] */
/* Sets the hopping step (low byte).
 * Results:
 *   63 no port, no reply, or a bad reply
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_set_HoppingStep_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint32_t value); /* ordinal 1111 */
/* Reads the filter profile into *value (1 byte).
 * Results:
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_get_FilterProfile_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint8_t *value); /* ordinal 1112; out value[1] */
/* Sets the filter profile (low byte).
 * Results:
 *   63 no port, no reply, or a bad reply
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_set_FilterProfile_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint32_t value); /* ordinal 1113 */
/* Reads the selected antenna (*antenna, 1 byte) and its 16-bit value (*value).
 * Results:
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_get_selected_antenna_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint8_t *antenna, uint16_t *value); /* ordinal 1114; out antenna[1], value[1] */
/* Selects an antenna (low byte; bit 7 set adds a byte 01).
 * Results:
 *   63 no port, no reply, or a bad reply
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_set_selected_antenna_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint32_t antenna); /* ordinal 1115 */
/* Restarts the reader.
 * Results:
 *   63 no port, no reply, or a bad reply
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_soft_reset_intprotv4(int32_t handle); /* ordinal 1116 */
/* Hardware information: info1 and info2 need 3 bytes, info3 4, info4 and info5 1, info6 and reply 256 (length-prefixed).
 * Results:
 *   63 no port, no reply, a bad reply, or a reply too short for the information
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_get_hardware_information_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint8_t *info1, uint8_t *info2, uint8_t *info3, uint8_t *info4, uint8_t *info5, uint8_t *info6, uint8_t *reply); /* ordinal 1117; out info1[3], info2[3], info3[4], info4[1], info5[1], info6[256], reply[256] */
/* Reads count bytes of data memory at a 24-bit address; data needs 256 bytes (length-prefixed).
 * Results:
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_read_DataMemory_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint32_t address, uint8_t count, uint8_t *data); /* ordinal 1118; out data[256] */
/* Erases count bytes of data memory at a 24-bit address.
 * Results:
 *   63 no port, no reply, or a bad reply
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_erase_DataMemory_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint32_t address, uint8_t count); /* ordinal 1119 */
/* Writes count data bytes (no length byte, at most 32, else 79) to data memory at a 24-bit address.
 * Results:
 *   63 no port, no reply, or a bad reply
 *   79 more than 32 bytes, no data, or the request is too long for the frame */
ZEM_API uint32_t c_update_DataMemory_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint32_t address, uint8_t count, const uint8_t *data); /* ordinal 1120 */
/* Outputs: value1 (low byte) and value2.
 * Results:
 *   63 no port, no reply, or a bad reply
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_set_output_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint32_t value1, uint8_t value2); /* ordinal 1122 */
/* Buzzer: value1 (low byte) and value2.
 * Results:
 *   63 no port, no reply, or a bad reply
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_set_buzzer_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint32_t value1, uint8_t value2); /* ordinal 1123 */
/* LED: value1 (low byte) and value2.
 * Results:
 *   63 no port, no reply, or a bad reply
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_set_led_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint32_t value1, uint8_t value2); /* ordinal 1125 */
/* Display: mode (low byte), parameter, and length text bytes (modes 4: at most 28; 1, 3, 5, 6: at most 29; longer gives 79).
 * Results:
 *   63 no port, no reply, or a bad reply
 *   79 a text longer than the mode takes, no text, or the request is too long for the frame */
ZEM_API uint32_t c_set_display_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint32_t mode, uint8_t parameter, uint8_t length, const uint8_t *text); /* ordinal 1127 */
/* Reads the clock: seven bytes in the reader's order (1 byte each) and the offset in minutes.
 * Results:
 *   63 no port, no reply, a bad reply, or a reply too short for the clock
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_get_DateTime_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint8_t *t1, uint8_t *t2, uint8_t *t3, uint8_t *t4, uint8_t *t5, uint8_t *t6, uint8_t *t7, int32_t *offset_minutes); /* ordinal 1128; out t1[1], t2[1], t3[1], t4[1], t5[1], t6[1], t7[1], offset_minutes[1] */
/* Sets the clock: seven bytes in the reader's order and an offset in minutes (0: none sent).
 * Results:
 *   63 no port, no reply, or a bad reply
 *   79 an offset of more than 255 hours, or the request is too long for the frame */
ZEM_API uint32_t c_set_DateTime_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint8_t t1, uint8_t t2, uint8_t t3, uint8_t t4, uint8_t t5, uint8_t t6, uint8_t t7, int32_t offset_minutes); /* ordinal 1129 */
/* Stops the reader's script.
 * Results:
 *   63 no port, no reply, or a bad reply
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_stop_script_intprotv4(int32_t handle); /* ordinal 1130 */
/* Bluetooth setting (low byte).
 * Results:
 *   63 no port, no reply, or a bad reply
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_set_bluetooth_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint32_t value); /* ordinal 1132 */
/* Battery: *state (1 byte), two 16-bit values widened to 32 bits; reply needs 256 bytes (length-prefixed).
 * Results:
 *   63 no port, no reply, a bad reply, or a reply too short for the battery state
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_get_batstate_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint8_t *state, uint32_t *value1, uint32_t *value2, uint8_t *reply); /* ordinal 1133; out state[1], value1[1], value2[1], reply[256] */
/* Trigger input by selector: *active (1 byte) is 1 when the reader answers 0, else 0.
 * Results:
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_get_trigger(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint8_t selector, uint8_t *active); /* ordinal 1134; out active[1] */
/* Automatic power-off value (low byte); flag 0 sends access byte 10, any other 00.
 * Results:
 *   63 no port, no reply, or a bad reply
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_set_AutoOffUhf_intprotv4(int32_t handle, uint32_t flag, uint32_t ignored, uint32_t value); /* ordinal 1136 */

/* end of long-range reader settings */

/* --- zemd, I-CODE1, ICU, zemg, PicoTag --- */

/* zemd: read-only code 0x88; code needs 9 bytes (length byte 8 and the code); sets the transponder type to 240.
 * Results:
 *   1..62 the reader's status: no zemd transponder answered
 *   63 no reply, or a bad reply */
ZEM_API uint32_t zemd_c_read_ro_code(int32_t handle, uint8_t *code); /* ordinal 200; out code[9] */
/* zemd: writes the 8 code bytes as the read-only code (block 0x80, followed by 8 bytes of 0).
 * Results:
 *   63 no port, no code, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zemd_c_write_ro_code(int32_t handle, const uint8_t *code); /* ordinal 201 */
/* zemd: sets the lock bit (command 0x06).
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zemd_c_set_lockbit(int32_t handle); /* ordinal 202 */
/* zemd: reads a 16-byte block (low byte of block sent); block_out needs 17 bytes (length byte 16 and the block).
 * Results:
 *   63 no port, no reply, a short reply, a bad start byte or CRC, or a length byte other than 16 */
ZEM_API uint32_t zemd_c_read_block(int32_t handle, uint32_t block, uint8_t *block_out); /* ordinal 203; out block_out[17] */
/* zemd: writes the 16 data bytes (no length byte) to a block (low byte sent); null data gives 63.
 * Results:
 *   63 no port, no data, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zemd_c_write_block(int32_t handle, uint32_t block, const uint8_t *data); /* ordinal 204 */
/* zemd: sends the 8-byte read protect code.
 * Results:
 *   63 no port, no code, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zemd_c_send_read_protect_code(int32_t handle, const uint8_t *code); /* ordinal 205 */
/* zemd: programs the read protect code from the 8-byte code_a and the 16-byte code_b; confirmation 0 gives 63.
 * Results:
 *   63 the confirmation value is 0, no port, no code, no reply to the second request, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zemd_c_prog_read_protect_code(int32_t handle, uint32_t confirmation, const uint8_t *code_a, const uint8_t *code_b); /* ordinal 206 */
/* zemd: sends the 8-byte write protect code.
 * Results:
 *   63 no port, no code, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zemd_c_send_write_protect_code(int32_t handle, const uint8_t *code); /* ordinal 207 */
/* zemd: programs the write protect code from the 8-byte code_a and the 16-byte code_b; confirmation 0 gives 63.
 * Results:
 *   63 the confirmation value is 0, no port, no code, no reply to the second request, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zemd_c_prog_write_protect_code(int32_t handle, uint32_t confirmation, const uint8_t *code_a, const uint8_t *code_b); /* ordinal 208 */
/* zemd: temperature in degrees Celsius; raw needs 2 bytes (length byte 1 and the raw byte).
 * Results:
 *   63 no port, no output, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zemd_c_get_temperature(int32_t handle, double *temperature, uint8_t *raw); /* ordinal 209; out temperature[1], raw[2] */
/* zemd: read-only code 0x8C; code needs 9 bytes (length byte 8 and the code); sets the transponder type to 242.
 * Results:
 *   1..62 the reader's status: no zemd transponder answered
 *   63 no reply, or a bad reply */
ZEM_API uint32_t zemd_c_read_ro_readonly(int32_t handle, uint8_t *code); /* ordinal 210; out code[9] */
/* zemg: UID; uid needs 9 bytes (length byte 8, the first 6 UID bytes, two bytes 0); sets the transponder type to 243.
 * Results:
 *   1..62 the reader's status: no zemg transponder answered
 *   63 no reply, or a bad reply */
ZEM_API uint32_t zemg_c_read_uid(int32_t handle, uint8_t *uid); /* ordinal 300; out uid[9] */
/* zemg: reads a 16-byte block behind the mode byte (low byte of block sent); block_out needs 17 bytes (length byte 16 and the block).
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zemg_c_read_block_16(int32_t handle, uint32_t block, uint8_t mode, uint8_t *block_out); /* ordinal 301; out block_out[17] */
/* zemg: writes the 16 data bytes to a block behind the mode byte (low byte of block sent).
 * Results:
 *   63 no port, no data, no reply, a short reply, or a bad CRC */
ZEM_API uint32_t zemg_c_write_block_16(int32_t handle, uint32_t block, uint8_t mode, const uint8_t *data); /* ordinal 302 */
/* zemg: read-only code; code needs 9 bytes (length byte 8 and the code).
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zemg_c_read_ro(int32_t handle, uint8_t *code); /* ordinal 303; out code[9] */
/* zemg: sets the lock bit (command 0x94).
 * Results:
 *   63 no port, no reply, a short reply, or a bad CRC */
ZEM_API uint32_t zemg_c_set_lockbit(int32_t handle); /* ordinal 304 */
/* zemg: complete UID; uid needs 9 bytes (length byte 8 and the 8 UID bytes).
 * Results:
 *   1..62 the reader's status: no zemg or PicoTag transponder answered
 *   63 no reply, or a bad reply */
ZEM_API uint32_t zemg_c_read_complete_uid(int32_t handle, uint8_t *uid); /* ordinal 305; out uid[9] */
/* zemg: locks (release 0) or releases 16-byte block 0 or 1 in the configuration block; an index above 1 gives 79.
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC (reading or writing the configuration block)
 *   79 a block index above 1 */
ZEM_API uint32_t zemg_c_lock_block_16(int32_t handle, uint32_t index, uint32_t release); /* ordinal 306 */
/* I-CODE1: serial number (blocks 0 and 1); serial needs 9 bytes (length byte 8 and the serial); sets the transponder type to 241.
 * Results:
 *   1..62 the reader's status: no I-CODE1 transponder answered
 *   63 no reply, or a bad reply */
ZEM_API uint32_t ic1_c_read_serial(int32_t handle, uint8_t *serial); /* ordinal 400; out serial[9] */
/* I-CODE1: reads a 4-byte block (low byte sent); block_out needs 5 bytes (length byte 4 and the block).
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t ic1_c_read_block(int32_t handle, uint32_t block, uint8_t *block_out); /* ordinal 401; out block_out[5] */
/* I-CODE1: writes the 4 data bytes to a block and reads it back; 47 when it differs.
 * Results:
 *   47 the block read back after writing differs from the data written */
ZEM_API uint32_t ic1_c_write_block(int32_t handle, uint32_t block, const uint8_t *data); /* ordinal 402 */
/* I-CODE1: sets family and application code (low bytes) in block 4, verified.
 * Results:
 *   47 block 4 read back after writing differs from the data written
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t ic1_set_familycode(int32_t handle, uint32_t family, uint32_t application); /* ordinal 403 */
/* I-CODE1: reads family and application code from block 4 (one byte each, widened).
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t ic1_read_familycode(int32_t handle, uint32_t *family, uint32_t *application); /* ordinal 404; out family[1], application[1] */
/* I-CODE1: clears the access bits of block 2..15 in block 2, verified; below 2 gives 63, above 15 gives 79.
 * Results:
 *   47 block 2 read back after writing differs from the data written
 *   63 a block below 2, no port, no reply, a short reply, or a bad start byte or CRC
 *   79 a block above 15 */
ZEM_API uint32_t ic1_set_access(int32_t handle, uint32_t block); /* ordinal 405 */
/* I-CODE1: access bits; access needs 5 bytes (length byte 4 and block 2 masked with 0x55).
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t ic1_read_access(int32_t handle, uint8_t *access); /* ordinal 406; out access[5] */
/* ICU: UID; uid needs 6 bytes (length byte 5 and the UID); sets the transponder type to 65.
 * Results:
 *   1..62 the reader's status: no ICU transponder answered
 *   63 no reply, or a bad reply */
ZEM_API uint32_t icu_c_read_uid(int32_t handle, uint8_t *uid); /* ordinal 410; out uid[6] */
/* ICU: count user bytes from offset (offset + count at most 12, negatives give 17); data needs count + 1 bytes (at most 13); check 1 tests the checksum (48).
 * Results:
 *   17 offset or count outside the user area
 *   48 the memory image's checksum does not match */
ZEM_API uint32_t icu_c_read_data(int32_t handle, int32_t offset, int32_t count, uint8_t *data, uint32_t check); /* ordinal 411; out data[count + 1] */
/* ICU: writes the byte at value to address (low byte sent).
 * Results:
 *   63 no port, no value, no reply, a short reply, or a bad CRC */
ZEM_API uint32_t icu_c_write_byte(int32_t handle, uint32_t address, const uint8_t *value); /* ordinal 412 */
/* ICU: writes count data bytes from offset byte by byte (offset + count at most 12, negatives give 17); checksum 1 writes a new checksum.
 * Results:
 *   17 offset or count outside the user area
 *   48 the memory image read to keep the other user bytes has a checksum that does not match
 *   63 no port, no data, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t icu_c_write_data(int32_t handle, int32_t offset, int32_t count, const uint8_t *data, uint32_t checksum); /* ordinal 413 */
/* PicoTag: UID; uid needs 9 bytes (length byte 8 and the UID); sets the transponder type to 18.
 * Results:
 *   1..62 the reader's status: no PicoTag transponder answered
 *   63 no reply, or a bad reply */
ZEM_API uint32_t picotag_c_read_uid(int32_t handle, uint8_t *uid); /* ordinal 850; out uid[9] */
/* PicoTag: writes the 8 data bytes to a block (low byte sent) behind the option byte.
 * Results:
 *   63 no port, no data, no reply, a short reply, or a bad CRC */
ZEM_API uint32_t picotag_c_write_block_8(int32_t handle, uint32_t block, uint8_t option, const uint8_t *data); /* ordinal 851 */
/* PicoTag: reads an 8-byte block behind the option byte; block_out needs 9 bytes (length byte 8 and the block).
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t picotag_c_read_block_8(int32_t handle, uint8_t block, uint8_t option, uint8_t *block_out); /* ordinal 852; out block_out[9] */
/* PicoTag: locks (lock non-zero) or unlocks block 6..12 in the configuration block; other blocks give 79.
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC (reading or writing the configuration block)
 *   79 a block outside 6..12 */
ZEM_API uint32_t picotag_c_lock_block_8(int32_t handle, uint32_t block, uint32_t lock); /* ordinal 853 */

/* --- zeml, tarnw and tarn/qdx sensors --- */

/* Reads a 4-byte block (low byte of block sent); buffer needs 5 bytes (length byte 4 and the block).
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zeml_c_read_block(int32_t handle, uint32_t block, uint8_t *buffer); /* ordinal 621; out buffer[5] */
/* Writes 4 bytes to a block (7 bits sent); lock_flag 1 locks it; null data gives 63.
 * Results:
 *   63 no port, no data, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zeml_c_write_block(int32_t handle, uint32_t block, const uint8_t *data, uint32_t lock_flag); /* ordinal 622 */
/* Writes the 3 configuration bytes.
 * Results:
 *   63 no port, no data, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zeml_c_write_configuration(int32_t handle, const uint8_t *data); /* ordinal 623 */
/* Reads the 8-byte read-only code; buffer needs 9 bytes (length byte 8 and the code); sets transponder type 246.
 * Results:
 *   1..62 the reader's status: no zeml transponder answered
 *   63 no reply, or a bad reply */
ZEM_API uint32_t zeml_c_read_ro_code(int32_t handle, uint8_t *buffer); /* ordinal 624; out buffer[9] */
/* Writes 4 bytes to block 1; lock_flag 1 locks it; null data gives 63.
 * Results:
 *   63 no port, no data, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zeml_c_write_ro_code(int32_t handle, const uint8_t *data, uint32_t lock_flag); /* ordinal 625 */
/* Sets the protection (low byte of value sent).
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zeml_c_set_protection(int32_t handle, uint32_t value); /* ordinal 626 */
/* Sends the 4-byte protect code.
 * Results:
 *   63 no port, no code, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zeml_c_send_protect_code(int32_t handle, const uint8_t *code); /* ordinal 627 */
/* Sends the current 4-byte code, then programs the new 4-byte code; the second reply decides.
 * Results:
 *   1..62 the reader's status for the programming of the new code (the status for the current code is not looked at)
 *   63 no port, a code missing, no reply to the programming, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zeml_c_prog_protect_code(int32_t handle, const uint8_t *current_code, const uint8_t *new_code); /* ordinal 628 */
/* Reads 16 EEPROM bytes at a 16-bit address; buffer needs 17 bytes (length byte 16 and the data).
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zeml_c_read_block_ee(int32_t handle, uint32_t address, uint8_t *buffer); /* ordinal 629; out buffer[17] */
/* Writes 16 EEPROM bytes at a 16-bit address.
 * Results:
 *   63 no port, no data, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zeml_c_write_block_ee(int32_t handle, uint32_t address, const uint8_t *data); /* ordinal 630 */
/* Reads the zeml input byte into *input (1 byte).
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zeml_c_read_in2(int32_t handle, uint8_t *input); /* ordinal 631; out input[1] */
/* Sets the zeml outputs (low byte of value sent).
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zeml_c_set_out2(int32_t handle, uint32_t value); /* ordinal 632 */
/* Reads the tarnw input byte into *input (1 byte).
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t tarnw_c_read_in(int32_t handle, uint8_t *input); /* ordinal 641; out input[1] */
/* Sets the tarnw outputs (low byte of value sent).
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t tarnw_c_set_out(int32_t handle, uint32_t value); /* ordinal 642 */
/* Reads 128 EEPROM bytes at a 16-bit address; buffer needs 129 bytes (length byte 128 and the data).
 * Results:
 *   63 no port, no reply, a short reply, a bad start byte or CRC, or a length byte other than 128 */
ZEM_API uint32_t zeml_c_read_block_ee_128(int32_t handle, uint32_t address, uint8_t *buffer); /* ordinal 651; out buffer[129] */
/* Writes 128 EEPROM bytes at a 16-bit address.
 * Results:
 *   63 no port, no data, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zeml_c_write_block_ee_128(int32_t handle, uint32_t address, const uint8_t *data); /* ordinal 652 */
/* Reads 64 EEPROM bytes at a 16- or 24-bit address; buffer needs 65 bytes (length byte 64 and the data).
 * Results:
 *   63 no port, no reply, a short reply, a bad start byte or CRC, or a length byte other than 64 */
ZEM_API uint32_t zeml_c_read_block_ee_64(int32_t handle, uint32_t address, uint8_t *buffer); /* ordinal 653; out buffer[65] */
/* Writes 64 EEPROM bytes at a 16- or 24-bit address.
 * Results:
 *   63 no port, no data, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zeml_c_write_block_ee_64(int32_t handle, uint32_t address, const uint8_t *data); /* ordinal 654 */
/* tarnv temperature in degrees; raw (not null) receives the 2 raw bytes.
 * Results:
 *   63 no port, no raw output, no reply, a short reply, a bad start byte or CRC, or an unexpected data count */
ZEM_API uint32_t c_get_temperature_tarnv(int32_t handle, double *temperature, uint8_t *raw); /* ordinal 681; out temperature[1], raw[2] */
/* qdx value (raw x 2000); raw (not null) receives the raw byte.
 * Results:
 *   63 no port, no raw output, no reply, a short reply, a bad start byte or CRC, or an unexpected data count */
ZEM_API uint32_t c_get_data_qdx(int32_t handle, double *value, uint8_t *raw); /* ordinal 682; out value[1], raw[1] */
/* tarnp pressure with the record of tarnp_c_get_calibration and a tarnp temperature; raw needs 4 bytes (count 2 or 3, data), identifier 9 (length 8, blocks 0 and 1). flags: 1 no power-up, 2 no power-down, 4 no identifier.
 * Results:
 *   63 no port, an output or the calibration record missing, no reply, a short reply, a bad start byte or CRC, or an unexpected data count (a measurement and a power-down that both failed give their codes OR-ed)
 *   79 block 2 does not mark a tarnp sensor (0x24), the sensor kind has no pressure formula (0 or 3), calibration coefficients out of the formula's range, or a temperature out of range */
ZEM_API uint32_t tarnp_c_get_pressure(int32_t handle, uint32_t flags, const uint32_t *calibration, double temperature, double *pressure, uint8_t *raw, uint8_t *identifier); /* ordinal 683; out pressure[1], raw[4], identifier[9] */
/* tarnp status bytes; raw needs 3 bytes (count 1 or 2, data), identifier 9 bytes; flags as for the pressure.
 * Results:
 *   63 no port, no raw output, no reply, a short reply, a bad start byte or CRC, or an unexpected data count (a measurement and a power-down that both failed give their codes OR-ed)
 *   79 block 2 does not mark a tarnp sensor (0x24), or a sensor kind above 3 */
ZEM_API uint32_t tarnp_c_get_status(int32_t handle, uint32_t flags, uint8_t *raw, uint8_t *identifier); /* ordinal 684; out raw[3], identifier[9] */
/* tarnp temperature in degrees with the calibration record; raw needs 4 bytes, identifier 9 bytes; flags as for the pressure.
 * Results:
 *   63 no port, an output or the calibration record missing, no reply, a short reply, a bad start byte or CRC, or an unexpected data count (a measurement and a power-down that both failed give their codes OR-ed)
 *   79 block 2 does not mark a tarnp sensor (0x24), the sensor kind has no temperature formula (0 or 3), or calibration coefficients out of the formula's range */
ZEM_API uint32_t tarnp_c_get_temperature(int32_t handle, uint32_t flags, const uint32_t *calibration, double *temperature, uint8_t *raw, uint8_t *identifier); /* ordinal 685; out temperature[1], raw[4], identifier[9] */
/* tarnp calibration: the record needs 7 words (count 6, C1..C6), raw 9 bytes (length 8, data), identifier 9 bytes; flags as for the pressure.
 * Results:
 *   63 no port, no reply, a short reply, a bad start byte or CRC, or an unexpected data count (a measurement and a power-down that both failed give their codes OR-ed)
 *   79 block 2 does not mark a tarnp sensor (0x24), or the sensor kind has no calibration (0 or 3) */
ZEM_API uint32_t tarnp_c_get_calibration(int32_t handle, uint32_t flags, uint32_t *calibration, uint8_t *raw, uint8_t *identifier); /* ordinal 686; out calibration[7], raw[9], identifier[9] */

/* --- tarnq, GPS, I2C, SPI, zemp, UII --- */

/* tarnq measurement (up to 1.7 s): calibration needs 7 words (1..6 written), raw 20 bytes (length 19, data, CRC, 3 zero bytes); raw null gives 79.
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC
 *   79 no raw reply buffer */
ZEM_API uint32_t tarnq_c_get_data(int32_t handle, uint32_t *calibration, uint8_t *raw_reply, uint8_t *status_nibble, uint32_t *value_12bit, double *temperature, double *pressure); /* ordinal 16; out calibration[7], raw_reply[20], status_nibble[1], value_12bit[1], temperature[1], pressure[1] */
/* Reads blocks first..last (1 to 4, else 79); result needs 17 bytes (length byte, 4 bytes per block).
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC
 *   79 a block run that is empty, reversed or longer than four blocks */
ZEM_API uint32_t zemp_c_read_block(int32_t handle, int32_t first_block, int32_t last_block, uint8_t *result); /* ordinal 370; out result[17] */
/* Writes the 4 data bytes to a block (its low byte is sent).
 * Results:
 *   63 no port, no reply, a short reply, or a bad CRC
 *   79 no data */
ZEM_API uint32_t zemp_c_write_block(int32_t handle, uint32_t block, const uint8_t *data); /* ordinal 371 */
/* Locks a block (its low byte is sent).
 * Results:
 *   63 no port, no reply, a short reply, or a bad CRC */
ZEM_API uint32_t zemp_c_lock_block(int32_t handle, uint32_t block); /* ordinal 372 */
/* Waits up to 1250 ms for an NMEA sentence (selector 0: fourth character 'G', 1: 'T'); sentence needs 84 bytes (count, "$", up to 82 characters); 36 when none.
 * Results:
 *   36 no sentence of the kind selected arrived within 1250 ms
 *   63 no port, or the link failed while reading
 *   79 no sentence buffer */
ZEM_API uint32_t gps_c_read_data(int32_t handle, uint32_t selector, uint8_t *sentence); /* ordinal 500; out sentence[84] */
/* Sends n bytes on the zeml transponder's I2C bus and reads its answer; reply needs 251 bytes (length byte and up to 250 bytes); n above 250 gives 79.
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC
 *   79 more than 250 bytes, or no data */
ZEM_API uint32_t zeml_c_read_i2c_1(int32_t handle, uint8_t n, const uint8_t *data, uint8_t *reply); /* ordinal 661; out reply[251] */
/* Writes n bytes on the zeml transponder's I2C bus; n above 250 gives 79.
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC
 *   79 more than 250 bytes, or no data */
ZEM_API uint32_t zeml_c_write_i2c_1(int32_t handle, uint8_t n, const uint8_t *data); /* ordinal 662 */
/* Sets the reader's two I2C timing bytes (command 0xEF).
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t c_reader_set_i2c_timing(int32_t handle, uint8_t first, uint8_t second); /* ordinal 663 */
/* Reads from the zeml transponder's SPI bus; result needs 256 bytes (length byte and count bytes, twice count for mode 0x81).
 * Results:
 *   63 no port, no result buffer, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zeml_c_get_spi_0(int32_t handle, uint8_t mode, uint8_t count, uint8_t *result); /* ordinal 671; out result[256] */
/* Unpacks n (< 256) six-bit packed bytes at base + offset (scheme 1); chars needs 4 x ceil(n/3) bytes; *count = 4 x groups + 1, less one per zero byte appended to fill the last group.
 * Results:
 *   79 a scheme other than 1, 256 bytes or more, or a buffer missing */
ZEM_API uint32_t c_uii_decode(uint32_t reserved, uint32_t scheme, const uint8_t *base, uint32_t offset, uint32_t n, uint8_t *chars, uint32_t *count); /* ordinal 1360; out chars[4 * ((n + 2) / 3)], count[1] */
/* Packs n (< 256) characters at base + offset as six-bit codes (scheme 1); bytes needs 3 x ceil(n/4) bytes; *length = bytes written + 1 - (pad characters - 1 when pad bits remain, else pad characters).
 * Results:
 *   79 a scheme other than 1, 256 characters or more, or a buffer missing */
ZEM_API uint32_t c_uii_encode(uint32_t reserved, uint32_t scheme, const uint8_t *base, uint32_t offset, uint32_t n, uint8_t *bytes, uint32_t *length); /* ordinal 1361; out bytes[3 * ((n + 3) / 4)], length[1] */

/* --- search mode, device information, reader key --- */

/* Starts search mode (options bit 0: use mask, else the system mask); 79 when the reader searches but a notification was asked for.
 * Results:
 *   63 no port, no reply, a short reply, a bad start byte or CRC, or a length byte other than 0
 *   79 the reader searches, but a notification was asked for (not supported) */
ZEM_API uint32_t c_search_on(int32_t handle, uint32_t options, uint32_t mask, uint32_t notification); /* ordinal 105 */
/* Ends search mode: *type_bits (family bit, 0 none found), identifier needs 254 bytes (length-prefixed); sets the current type; the reader's status.
 * Results:
 *   63 no port, no reply, a short reply, a bad start byte or CRC, or data too short for type bits and an identifier */
ZEM_API uint32_t c_search_off(int32_t handle, uint32_t unused, uint32_t *type_bits, uint8_t *identifier); /* ordinal 106; out type_bits[1], identifier[254] */
/* Search state from DSR: 1 off (nothing found), 0 on, 79 when the modem lines cannot be read.
 * Results:
 *   1 the reader has found nothing yet (DSR off)
 *   79 the port's modem lines cannot be read */
ZEM_API uint32_t c_search_get_state(int32_t handle); /* ordinal 107 */
/* Agrees a new scrambling word with the reader (use_given 0: a random value is drawn); 0, the reader's status or 63.
 * Results:
 *   63 no port, no reply, a short reply, a bad start byte or CRC, a length byte other than 0, or the version read that follows failed */
ZEM_API uint32_t c_reader_set_random(int32_t handle, uint32_t use_given, uint32_t value); /* ordinal 150 */
/* Loads a key (length-prefixed, 1..249 bytes) scrambled into the reader; 79 for a missing, empty or too long key.
 * Results:
 *   63 no port, no reply, a short reply, a bad start byte or CRC, or a length byte other than 0
 *   79 a missing, empty or too long key */
ZEM_API uint32_t c_reader_load_key(int32_t handle, uint8_t key_number, const uint8_t *key); /* ordinal 151 */
/* Reads the reader's *version (may be null) and device_data (may be null, 9 bytes: length byte 8 and 8 bytes); 0 or 63.
 * Results:
 *   63 no port, no reply, a short reply, a bad start byte or CRC, a status other than 0, or a length byte other than 8 */
ZEM_API uint32_t c_get_device_information(int32_t handle, uint32_t *version, uint8_t *device_data); /* ordinal 251; out version[1], device_data[9] */

/* --- EPC custom and transparent UHF, RSSI, UHF temperature --- */

/* Dialogues with one transponder through the long-range reader (intprotv4 command 0x30;
 * the two integers after the handle are ignored). Target identifiers: up to 31 bytes are
 * sent, none when null or of length 0. Every reply output is length-prefixed, 256 bytes. */
/* One custom step: 0 open (reply: the transponder handle and what follows), 1 close, 2 send custom_data (length-prefixed, at most 32 bytes, else 79); other steps give 79.
 * Results:
 *   63 no port, the request too long for the frame, no reply, a bad reply, or a reply without data (open and send)
 *   79 a step other than 0, 1 and 2, or custom data missing or longer than 32 bytes */
ZEM_API uint32_t epc_c_direct_custom_command(int32_t handle, uint32_t ignored1, uint32_t ignored2, const uint8_t *target, uint8_t target_length, uint8_t step, const uint8_t *custom_data, uint8_t *reply); /* ordinal 951; out reply[256] */
/* Open, send the handle and command (length-prefixed, at most 30 bytes, else 79), close; reply needs 256 bytes: the transponder's answer without the echoed handle.
 * Results:
 *   63 no port, the request too long for the frame, no reply, a bad reply, or an open or send reply without data
 *   79 the command missing or longer than 30 bytes */
ZEM_API uint32_t epc_c_custom(int32_t handle, uint32_t ignored1, uint32_t ignored2, const uint8_t *target, uint8_t target_length, const uint8_t *command, uint8_t *reply); /* ordinal 952; out reply[256] */
/* Opens a transparent dialogue; reply needs 256 bytes (the transponder handle first).
 * Results:
 *   63 no port, the request too long for the frame, no reply, a bad reply, or a reply without data */
ZEM_API uint32_t c_transparent_UHF_open(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint32_t target_length, const uint8_t *target, uint8_t *reply); /* ordinal 960; out reply[256] */
/* Closes the transparent dialogue.
 * Results:
 *   63 no port, no reply, or a bad reply */
ZEM_API uint32_t c_transparent_UHF_close(int32_t handle, uint32_t ignored1, uint32_t ignored2); /* ordinal 961 */
/* Sends count command bytes (bits_in_last valid bits in the last, 0 = 8), the 2 handle bytes joined after the last valid bit when append_handle is set; reply needs 256 bytes; 63 when the request exceeds one frame, 79 for null bytes or handle.
 * Results:
 *   63 no port, the request too long for the frame, no reply, a bad reply, or a reply without data
 *   79 command bytes missing, or (with the handle appended) no handle, more than 8 valid bits in the last byte, or valid bits without bytes */
ZEM_API uint32_t c_transparent_UHF_execute(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint8_t mode, uint32_t reply_length, uint8_t bits_in_last, uint8_t count, const uint8_t *command, uint8_t append_handle, const uint8_t *transponder_handle, uint8_t *reply); /* ordinal 962; out reply[256] */
/* Open, execute with the handle appended (mode 2 when mode_flag is not 0, else 1), close; reply needs 256 bytes.
 * Results:
 *   63 no port, the request too long for the frame, no reply, a bad reply, or an open or execute reply without data
 *   79 command bytes missing, more than 8 valid bits in the last byte, or valid bits without bytes */
ZEM_API uint32_t epc_c_custom_ext(int32_t handle, uint32_t ignored1, uint32_t ignored2, const uint8_t *target, uint8_t target_length, uint8_t count, const uint8_t *command, uint8_t bits_in_last, uint32_t reply_length, uint8_t mode_flag, uint8_t *reply); /* ordinal 963; out reply[256] */
/* The reader's signal strength of the last transponder reply into *rssi (1 byte).
 * Results:
 *   63 no port, no reply, a bad reply, or a reply without data */
ZEM_API uint32_t c_get_last_RSSI(int32_t handle, uint8_t *rssi); /* ordinal 956; out rssi[1] */
/* UHF sensor temperature in degrees (999.0: not decodable); mode 0 automatic or 1 to 4 (above 4 gives 79 on an older reader); reply needs 9 bytes (length-prefixed; not written on a newer reader).
 * Results:
 *   63 no port, no reply, a bad reply, or reply data of a length the sensor modes do not have
 *   79 a mode above 4 on an older reader */
ZEM_API uint32_t c_get_temperature_intprotv4(int32_t handle, uint32_t ignored1, uint32_t ignored2, uint8_t mode, uint8_t parameter, const uint8_t *target, uint8_t target_length, double *temperature, uint8_t *reply); /* ordinal 953; out temperature[1], reply[9] */

/* --- zemlog logging device and zeml sensor data --- */

/* The zemlog logging parameters as zemlog_c_get_parameters fills them (28 bytes, the
 * offsets below are fixed). */
typedef struct zemlog_parameter_record {
  uint32_t device_value;  /* reader EEPROM 208-210 */
  uint32_t parameter_1;   /* 224-226 */
  uint32_t parameter_2;   /* 227-230 */
  uint16_t parameter_3;   /* 231-232 */
  uint8_t reserved[2];    /* not written */
  uint32_t parameter_4;   /* 233-234 */
  uint32_t parameter_5;   /* 235-238 */
  uint8_t rollover_flag;  /* device EEPROM address 6 */
  uint8_t parameter_6;    /* 239 */
  uint8_t ee_byte_14;     /* device EEPROM byte 14 */
  uint8_t ee_byte_15;     /* device EEPROM byte 15 */
} zemlog_parameter_record;

#ifdef __cplusplus
#define ZEM_LAYOUT_ASSERT(condition, text) static_assert(condition, text)
#else
#define ZEM_LAYOUT_ASSERT(condition, text) _Static_assert(condition, text)
#endif
ZEM_LAYOUT_ASSERT(sizeof(zemlog_parameter_record) == 28, "zemlog_parameter_record is 28 bytes");
ZEM_LAYOUT_ASSERT(offsetof(zemlog_parameter_record, device_value) == 0, "device_value at 0");
ZEM_LAYOUT_ASSERT(offsetof(zemlog_parameter_record, parameter_1) == 4, "parameter_1 at 4");
ZEM_LAYOUT_ASSERT(offsetof(zemlog_parameter_record, parameter_2) == 8, "parameter_2 at 8");
ZEM_LAYOUT_ASSERT(offsetof(zemlog_parameter_record, parameter_3) == 12, "parameter_3 at 12");
ZEM_LAYOUT_ASSERT(offsetof(zemlog_parameter_record, parameter_4) == 16, "parameter_4 at 16");
ZEM_LAYOUT_ASSERT(offsetof(zemlog_parameter_record, parameter_5) == 20, "parameter_5 at 20");
ZEM_LAYOUT_ASSERT(offsetof(zemlog_parameter_record, rollover_flag) == 24, "rollover_flag at 24");
ZEM_LAYOUT_ASSERT(offsetof(zemlog_parameter_record, parameter_6) == 25, "parameter_6 at 25");
ZEM_LAYOUT_ASSERT(offsetof(zemlog_parameter_record, ee_byte_14) == 26, "ee_byte_14 at 26");
ZEM_LAYOUT_ASSERT(offsetof(zemlog_parameter_record, ee_byte_15) == 27, "ee_byte_15 at 27");
#undef ZEM_LAYOUT_ASSERT
/* The 7-bit BCD byte of a value (0..79; larger values give the greedy sum of the weights 40, 20, 10, 8, 4, 2, 1). */
ZEM_API uint8_t pouch_makenibble(uint32_t value); /* ordinal 550 */
/* The number a 7-bit BCD byte stands for (bit 7 ignored). */
ZEM_API uint8_t pouch_makefromnibble(uint8_t bcd); /* ordinal 551 */
/* Reads the zemlog clock: *year (2000 + BCD of byte 0) and the five further fields; *spare is set to 0 (each output 1 word, null skipped).
 * Results:
 *   63 no port, no reply, a short reply, a bad start byte or CRC, or a length byte other than 6 */
ZEM_API uint32_t zemlog_c_get_time(int32_t handle, uint32_t *year, uint32_t *field_1, uint32_t *field_2, uint32_t *field_3, uint32_t *field_4, uint32_t *field_5, uint32_t *spare); /* ordinal 552; out year[1], field_1[1], field_2[1], field_3[1], field_4[1], field_5[1], spare[1] */
/* Sets the zemlog clock: the year (2000..2207) and five fields (0..79), sent in BCD.
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zemlog_c_set_time(int32_t handle, uint32_t year, uint32_t field_1, uint32_t field_2, uint32_t field_3, uint32_t field_4, uint32_t field_5); /* ordinal 553 */
/* Reads count (0..64, else 79) device EEPROM bytes at a 24-bit address; out needs count + 1 bytes (length byte and the data; 65 at most).
 * Results:
 *   63 no port, no reply, a short reply, a bad start byte or CRC, or a length byte other than the count
 *   79 a count above 64 */
ZEM_API uint32_t zemlog_c_read_block_ee(int32_t handle, uint32_t address, uint32_t count, uint8_t *out); /* ordinal 554; out out[count + 1] */
/* Writes count (0..64, else 79) data bytes to the device EEPROM at a 24-bit address; null data gives 63.
 * Results:
 *   63 no port, no data, no reply, a short reply, or a bad start byte or CRC
 *   79 a count above 64 */
ZEM_API uint32_t zemlog_c_write_block_ee(int32_t handle, uint32_t address, uint32_t count, const uint8_t *data); /* ordinal 555 */
/* Resets the dataset counters of layout 32, 33, 34 or 65 (others 79).
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC
 *   79 a layout code other than 32, 33, 34 and 65 */
ZEM_API uint32_t zemlog_c_reset_datasetcount(int32_t handle, uint32_t layout); /* ordinal 556 */
/* Sets the dataset number (pointer P2) of layout 32, 33, 34 or 65 (others 79).
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC
 *   79 a layout code other than 32, 33, 34 and 65 */
ZEM_API uint32_t zemlog_c_set_datasetnumber(int32_t handle, uint32_t layout, uint32_t number); /* ordinal 557 */
/* Reads the dataset count and number (1 word each); 63 for pointers below the first record.
 * Results:
 *   63 no port, no reply, a bad reply, or a counter pointer below the first record
 *   79 a layout code other than 32, 33, 34 and 65 */
ZEM_API uint32_t zemlog_c_get_datacount(int32_t handle, uint32_t layout, uint32_t *count, uint32_t *number); /* ordinal 558; out count[1], number[1] */
/* Reads record_count records from record_number (1..4 for layouts 32 and 33, 1 for 34 and 65); out needs 129 bytes (length byte 16 x count, 128 or 32, then the records, time stamps decoded).
 * Results:
 *   63 no port, no reply, a short reply, a bad start byte or CRC, or a length byte other than the count
 *   79 a layout code other than 32, 33, 34 and 65, or a record count out of range for the layout */
ZEM_API uint32_t zemlog_c_get_dataset(int32_t handle, uint32_t layout, uint32_t record_number, uint32_t record_count, uint8_t *out); /* ordinal 559; out out[129] */
/* Writes the six logging parameters to reader EEPROM 224-239, then sends the service command (mode 0) and returns its result.
 * Results:
 *   63 no port, no reply, or a bad reply (a reader EEPROM byte failed five times, or the service command failed) */
ZEM_API uint32_t zemlog_c_set_parameters(int32_t handle, uint32_t parameter_1, uint32_t parameter_2, uint32_t parameter_3, uint32_t parameter_4, uint32_t parameter_5, uint8_t parameter_6); /* ordinal 560 */
/* Reads the logging parameters into *record (28 bytes); raw needs 20 bytes (length byte 19 and the bytes read).
 * Results:
 *   63 no port, no reply, or a bad reply (a reader EEPROM byte failed five times, or the device gave no reader id) */
ZEM_API uint32_t zemlog_c_get_parameters(int32_t handle, zemlog_parameter_record *record, uint8_t *raw); /* ordinal 561; out record[1], raw[20] */
/* Reads the device state for a parameter: three values (1 double each), *flag (1 byte), raw needs 5 bytes (length byte 4 and the data).
 * Results:
 *   63 no port, no reply, a short reply, a bad start byte or CRC, or a length byte other than 4 */
ZEM_API uint32_t zemlog_c_get_state(int32_t handle, uint8_t parameter, double *value_1, double *value_2, double *value_3, uint8_t *flag, uint8_t *raw); /* ordinal 562; out value_1[1], value_2[1], value_3[1], flag[1], raw[5] */
/* Writes the rollover flag (0 or 1) on a zemlog device; 79 for other flags or a reader that is no zemlog device.
 * Results:
 *   63 no port, no reply, or a bad reply (on the fifth try)
 *   79 a flag other than 0 and 1, or the reader is no zemlog device */
ZEM_API uint32_t zemlog_c_set_rollover_flag(int32_t handle, uint32_t flag); /* ordinal 563 */
/* Identifies the sensor of a zeml transponder: *sensor_id (1 word), *type, *sub_type, *channel_count (1 byte each), channel_codes up to 3 bytes, calibration 256 bytes (length-prefixed; length 0 for types other than 0x24); reader_id_flag 0 reads the reader id first (type 0x24 only).
 * Results:
 *   63 no port, no reply, a short or bad reply, or a reply without data
 *   79 the sensor's measurement time is 255 (the sensor cannot be read), or the request cannot be framed */
ZEM_API uint32_t zeml_c_get_sensor_information(int32_t handle, uint32_t ignored, uint32_t reader_id_flag, uint32_t *sensor_id, uint8_t *type, uint8_t *sub_type, uint8_t *channel_count, uint8_t *channel_codes, uint8_t *calibration); /* ordinal 1210; out sensor_id[1], type[1], sub_type[1], channel_count[1], channel_codes[3], calibration[256] */
/* zeml_c_get_sensor_data_extended with sub-command 0xFC, parameter 0 and no extra bytes.
 * Results:
 *   8 the sensor is not the one expected (identifier, type or sub-type)
 *   63 no port, no reply, a short or bad reply, a reply without data, or sensor data that cannot be converted
 *   79 the sensor's measurement time is 255 (the sensor cannot be read) */
ZEM_API uint32_t zeml_c_get_sensor_data(int32_t handle, uint32_t ignored, uint32_t reader_id_flag, uint32_t expected_id, uint8_t expected_type, uint8_t expected_sub_type, uint8_t *channel_count, uint8_t *channel_codes, const uint8_t *calibration, uint8_t *value_count, float *values); /* ordinal 1211; out channel_count[1], channel_codes[3], value_count[1], values[5] */
/* Measures with a zeml sensor (up to 31 extra bytes, else 79) and converts the reading: *channel_count and *value_count 1 byte each, channel_codes up to 3 bytes, values up to 5 floats; 8 when another sensor answers. Format 1 mode 1 keeps an 8-bit magnitude for negative readings.
 * Results:
 *   8 the sensor is not the one expected (identifier, type or sub-type)
 *   63 no port, no reply, a short or bad reply, a reply without data, or sensor data that cannot be converted
 *   79 more than 31 extra bytes, or the sensor's measurement time is 255 (the sensor cannot be read) */
ZEM_API uint32_t zeml_c_get_sensor_data_extended(int32_t handle, uint32_t reader_id_flag, uint8_t sub_command, uint8_t parameter, uint32_t extra_count, const uint8_t *extra, uint32_t expected_id, uint8_t expected_type, uint8_t expected_sub_type, uint8_t *channel_count, uint8_t *channel_codes, const uint8_t *calibration, uint8_t *value_count, float *values); /* ordinal 1212; out channel_count[1], channel_codes[3], value_count[1], values[5] */

/* --- zemk and the LEGIC reader module --- */

/* zemk: flags bit 0 clear sets the automatic power-off to 37 first; then activates the transponder (0xCC).
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zemk_c_activate(int32_t handle, uint32_t flags); /* ordinal 750 */
/* zemk: makes the zone (low 8 bits) the active one (0xCD); flags bit 0 as for the activation; the library remembers it.
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zemk_c_set_active_zone(int32_t handle, uint32_t zone, uint32_t flags); /* ordinal 751 */
/* zemk: count (at most 32, more gives 79) bytes of a zone at a 16-bit address; out needs count + 1 bytes (count and the data). flags: bit 0 no power-off, bit 1 no activation, bit 2 no zone change; password: length-prefixed, at least 3 bytes, or null.
 * Results:
 *   63 no port, no output, no reply, a short reply, or a bad start byte or CRC
 *   79 more than 32 bytes, or a password shorter than 3 bytes */
ZEM_API uint32_t zemk_c_read_zone(int32_t handle, uint32_t zone, uint16_t address, uint32_t count, uint32_t flags, uint8_t mode, uint8_t *out, uint8_t option, const uint8_t *password); /* ordinal 752; out out[count + 1] */
/* zemk: count (at most 32) system zone bytes at address high/low; out needs count + 1 bytes; a failed activation is returned.
 * Results:
 *   63 no port, no output, no reply, a short reply, or a bad start byte or CRC
 *   79 more than 32 bytes, or a password shorter than 3 bytes */
ZEM_API uint32_t zemk_c_read_system_zone(int32_t handle, uint32_t address_high, uint32_t address_low, uint32_t count, uint32_t flags, uint8_t mode, uint8_t *out, uint8_t option, const uint8_t *password); /* ordinal 753; out out[count + 1] */
/* zemk: linear block 0..239 (zone L / 15, block L mod 15); out needs 33 bytes (32 and the block).
 * Results:
 *   63 no port, no output, no reply, a short reply, or a bad start byte or CRC
 *   79 a linear block above 239, or a password shorter than 3 bytes */
ZEM_API uint32_t zemk_c_read_linear(int32_t handle, uint32_t linear, uint32_t flags, uint8_t mode, uint8_t *out, uint8_t option, const uint8_t *password); /* ordinal 754; out out[33] */
/* zemk: writes count (at most 32) data bytes to a zone at a 16-bit address.
 * Results:
 *   63 no port, no reply, a short reply, or a bad CRC
 *   79 more than 32 bytes, no data, or a password shorter than 3 bytes */
ZEM_API uint32_t zemk_c_write_zone(int32_t handle, uint32_t zone, uint16_t address, uint32_t count, uint32_t flags, uint8_t mode, const uint8_t *data, uint8_t option, const uint8_t *password); /* ordinal 755 */
/* zemk: writes the 32 data bytes to linear block 0..239.
 * Results:
 *   63 no port, no reply, a short reply, or a bad CRC
 *   79 a linear block above 239, no data, or a password shorter than 3 bytes */
ZEM_API uint32_t zemk_c_write_linear(int32_t handle, uint32_t linear, uint32_t flags, uint8_t mode, const uint8_t *data, uint8_t option, const uint8_t *password); /* ordinal 756 */
/* zemk: block 0..15 of a zone; out needs 33 bytes (32 and the block).
 * Results:
 *   63 no port, no output, no reply, a short reply, or a bad start byte or CRC
 *   79 a block above 15, or a password shorter than 3 bytes */
ZEM_API uint32_t zemk_c_read_block_32(int32_t handle, uint32_t zone, uint32_t block, uint32_t flags, uint8_t mode, uint8_t *out, uint8_t option, const uint8_t *password); /* ordinal 757; out out[33] */
/* zemk: writes the 32 data bytes to block 0..15 of a zone.
 * Results:
 *   63 no port, no reply, a short reply, or a bad CRC
 *   79 a block above 15, no data, or a password shorter than 3 bytes */
ZEM_API uint32_t zemk_c_write_block_32(int32_t handle, uint32_t zone, uint32_t block, uint32_t flags, uint8_t mode, const uint8_t *data, uint8_t option, const uint8_t *password); /* ordinal 758 */
/* zemk: UID (0xCB with the option byte); uid needs 9 bytes (8 and the UID); flags bits 0 and 1; sets the transponder type to 250.
 * Results:
 *   1..62 the reader's status: no zemk transponder answered
 *   63 no reply, or a bad reply */
ZEM_API uint32_t zemk_c_read_uid(int32_t handle, uint32_t flags, uint8_t option, uint8_t *uid); /* ordinal 759; out uid[9] */
/* zemk: checks a password (0xC6 b2 b1 and the scrambled password, at least 3 bytes; null gives 79); flags bits 0 and 1.
 * Results:
 *   63 no port, no reply, a short reply, or a bad CRC
 *   79 no password, or a password shorter than 3 bytes */
ZEM_API uint32_t zemk_c_check_password(int32_t handle, uint8_t b1, uint32_t flags, uint8_t b2, const uint8_t *password); /* ordinal 760 */
/* zemk: writes count (at most 32) data bytes to the system zone at address high/low.
 * Results:
 *   63 no port, no reply, a short reply, or a bad CRC
 *   79 more than 32 bytes, no data, or a password shorter than 3 bytes */
ZEM_API uint32_t zemk_c_write_system_zone(int32_t handle, uint32_t address_high, uint32_t address_low, uint32_t count, uint32_t flags, uint8_t mode, const uint8_t *data, uint8_t option, const uint8_t *password); /* ordinal 761 */
/* zemk: the AFI (system zone byte 9) into *afi (1 byte).
 * Results:
 *   63 no port, no output, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t zemk_c_read_afi(int32_t handle, uint32_t flags, uint8_t mode, uint8_t *afi); /* ordinal 762; out afi[1] */
/* zemk: writes the AFI after checking the password (required, at least 3 bytes); the reserved arguments are ignored.
 * Results:
 *   63 no port, no reply, a short reply, or a bad CRC
 *   79 no password, or a password shorter than 3 bytes */
ZEM_API uint32_t zemk_c_write_afi(int32_t handle, uint32_t reserved1, uint32_t reserved2, uint8_t afi, uint32_t reserved3, const uint8_t *password); /* ordinal 763 */
/* LEGIC module 0x00: sends the state byte; out (null: skipped) gets d0 (1 byte).
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_appl_state(int32_t handle, uint32_t state, uint8_t *out); /* ordinal 1000; out out[1] */
/* LEGIC module 0x01: transponders of a technology (0 LEGIC, 1 ISO 15693, 2 ISO 14443A, 3 zemk, 4 PicoTag); count 1 byte (at most 8, more gives 63), lengths 8 bytes, identifiers 249 bytes (all identifiers in a row).
 * Results:
 *   36 no transponder answered (the reader module's status 5)
 *   63 no port, no reply, a bad reply, a reply without data, or more than 8 transponders reported
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_search_txp(int32_t handle, uint32_t technology, uint8_t *count, uint8_t *lengths, uint8_t *identifiers); /* ordinal 1001; out count[1], lengths[8], identifiers[249] */
/* LEGIC module: reader identifier from information block 2 (16 or 24 bits); out needs 9 bytes (8 and the block's first 8 bytes); a null identifier gives 79 after the exchange.
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, a bad reply, a reply without data, or an information block too short for an identifier
 *   79 no identifier output (after the exchange), or the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_reader_id(int32_t handle, uint32_t *identifier, uint8_t *out); /* ordinal 1002; out identifier[1], out[9] */
/* LEGIC module 0x02: selects with b1..b4; out gets d0 (1 byte).
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_select_txp(int32_t handle, uint32_t b1, uint32_t b2, uint32_t b3, uint32_t b4, uint8_t *out); /* ordinal 1003; out out[1] */
/* LEGIC module 0x03: b1 b2 n and the n bytes; out (null: skipped) needs 256 bytes (data length and all reply data).
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_search_segment(int32_t handle, uint32_t b1, uint32_t b2, uint8_t n, const uint8_t *bytes, uint8_t *out); /* ordinal 1004; out out[256] */
/* LEGIC module 0x05: n bytes at a segment address; out needs 256 bytes (the reply's counted string).
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_read(int32_t handle, uint16_t address, uint8_t n, uint8_t *out); /* ordinal 1005; out out[256] */
/* LEGIC module 0x04: writes n bytes at a segment address (at most 248 on a direct link, 238 tunnelled; more gives 79).
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, or a bad reply
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_write(int32_t handle, uint16_t address, uint8_t n, const uint8_t *bytes); /* ordinal 1006 */
/* LEGIC module 0x08: n raw transponder bytes; out needs 256 bytes (the reply's counted string).
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_envelope(int32_t handle, uint32_t n, const uint8_t *bytes, uint8_t *out); /* ordinal 1007; out out[256] */
/* LEGIC module 0x0A: information block; out needs 256 bytes (the counted string after the reply's first byte).
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_get_idb(int32_t handle, uint32_t block, uint8_t *out); /* ordinal 1008; out out[256] */
/* LEGIC module 0x09: writes n bytes to an information block.
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, or a bad reply
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_set_idb(int32_t handle, uint32_t block, uint32_t n, const uint8_t *bytes); /* ordinal 1009 */
/* LEGIC module 0x0B: sets a port (b1 b2).
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, or a bad reply
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_set_port(int32_t handle, uint32_t b1, uint32_t b2); /* ordinal 1010 */
/* LEGIC module 0xF0: first authentication step; out needs 17 bytes (16 and 16 bytes); a shorter reply gives 63.
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_auth_a(int32_t handle, uint8_t *out); /* ordinal 1011; out out[17] */
/* LEGIC module 0xF1: second step with 32 request bytes; out needs 113 bytes (112 and 112 bytes); a shorter reply gives 63.
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_auth_b(int32_t handle, const uint8_t *request, uint8_t *out); /* ordinal 1012; out out[113] */
/* LEGIC module 0xF2: n and the n bytes; out needs 256 bytes (the reply's counted string).
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_encrypted(int32_t handle, uint8_t n, const uint8_t *bytes, uint8_t *out); /* ordinal 1013; out out[256] */
/* LEGIC module 0x1C: selects a user key.
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, or a bad reply
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_select_user_key(int32_t handle, uint32_t b); /* ordinal 1014 */
/* LEGIC module 0x22: switches the file system (byte b).
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, or a bad reply
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_switch_fs(int32_t handle, uint32_t b); /* ordinal 1015 */
/* LEGIC module 0x0C: out1 and out2 (1 byte each, null: skipped) get d0 and d1.
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_get_port(int32_t handle, uint8_t *out1, uint8_t *out2); /* ordinal 1016; out out1[1], out2[1] */
/* LEGIC module 0x1A: b1 b2 b3 and the 32 key bytes.
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, or a bad reply
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_set_user_key(int32_t handle, uint32_t b1, uint32_t b2, uint32_t b3, const uint8_t *key); /* ordinal 1017 */
/* LEGIC module 0x1B: out1, out2 get d0, d1 (1 byte each); out needs 5 bytes (4 and d2..d5); a shorter reply gives 63.
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_get_user_key(int32_t handle, uint32_t b, uint8_t *out1, uint8_t *out2, uint8_t *out); /* ordinal 1018; out out1[1], out2[1], out[5] */
/* LEGIC module 0x20: sends the n bytes to authenticate the transponder.
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, or a bad reply
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_authenticate_txp(int32_t handle, const uint8_t *bytes, uint32_t n); /* ordinal 1019 */
/* LEGIC module 0x23: n MIFARE command bytes; out needs 256 bytes (the reply's counted string).
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_mifare(int32_t handle, const uint8_t *bytes, uint32_t n, uint8_t *out); /* ordinal 1020; out out[256] */
/* LEGIC module 0x21: n raw transponder bytes; out needs 256 bytes (the reply's counted string).
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_envelope2(int32_t handle, const uint8_t *bytes, uint32_t n, uint8_t *out); /* ordinal 1021; out out[256] */
/* LEGIC module 0x14: out1, out2 get d0, d1 (1 byte each); out needs 256 bytes (the counted string from d2).
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_get_info(int32_t handle, uint32_t b1, uint32_t b2, uint8_t *out1, uint8_t *out2, uint8_t *out); /* ordinal 1022; out out1[1], out2[1], out[256] */
/* LEGIC module 0x0E: master data time-out byte.
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, or a bad reply
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_set_master_data_timeout(int32_t handle, uint32_t b); /* ordinal 1023 */
/* LEGIC module 0x0F: kind 1 sends 01 03 and the value's low 24 bits high byte first; another kind sends kind 00.
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, or a bad reply
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_add_master_data(int32_t handle, uint32_t kind, uint32_t value); /* ordinal 1024 */
/* LEGIC module 0x10: o1..o5, o7, o9 get d0..d4, d6, d19, o6 1 when d5 is not 0 (1 byte each); identifier needs 13 bytes (12 and d7..d18); value gets d21..d23 (24 bits) when d20 is 3; any output may be null.
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_get_master_data(int32_t handle, uint32_t b1, uint32_t b2, uint8_t *o1, uint8_t *o2, uint8_t *o3, uint8_t *o4, uint8_t *o5, uint8_t *o6, uint8_t *o7, uint8_t *identifier, uint8_t *o9, uint32_t *value); /* ordinal 1025; out o1[1], o2[1], o3[1], o4[1], o5[1], o6[1], o7[1], identifier[13], o9[1], value[1] */
/* LEGIC module 0x11: clears master data (byte b).
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, or a bad reply
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_clear_master_data(int32_t handle, uint32_t b); /* ordinal 1026 */
/* LEGIC module 0x15: b and the n bytes.
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, or a bad reply
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_add_segment(int32_t handle, uint32_t b, const uint8_t *bytes, uint32_t n); /* ordinal 1027 */
/* LEGIC module 0x16: removes a segment (byte b).
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, or a bad reply
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_remove_segment(int32_t handle, uint32_t b); /* ordinal 1028 */
/* LEGIC module 0x12: value = d2 * 65537 + d1 * 256 (d2 in bits 16-23 and 0-7, d1 in bits 8-15); 36 when d0 or d1 is 0 (value untouched).
 * Results:
 *   36 no transponder (the reader module's status 5), or the answer holds no amplifier value (a zero byte)
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_read_amp_data(int32_t handle, uint32_t *value); /* ordinal 1029; out value[1] */
/* LEGIC module 0x13: flag not 0 sends b1 b2 03 and the value's low 24 bits high byte first; flag 0 sends b1 b2 00.
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, or a bad reply
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_write_amp_data(int32_t handle, uint32_t b1, uint32_t b2, uint32_t flag, uint32_t value); /* ordinal 1030 */
/* LEGIC module 0x1D: configures the transponder (data 00 00).
 * Results:
 *   36 no transponder (the reader module's status 5)
 *   63 no port, no reply, or a bad reply
 *   79 the request cannot be framed under the protocol type */
ZEM_API uint32_t legic_direct_config_txp(int32_t handle); /* ordinal 1031 */

/* --- generic identification and memory access, LEGIC reads --- */

/* Identifies one transponder on the current band, retried until the timeout; identifier needs 66 bytes (length-prefixed).
 * Results:
 *   36 no transponder answered (emulation mode: no transponder present; 868 MHz: the inventory found none)
 *   1..62 no transponder answered (the status of the last family asked)
 *   63 no reply from the reader, a bad reply, or no port open
 *   79 the band, protocol type or option is not supported
 *   255 no port is open, or no family is selected (system mask) */
ZEM_API uint32_t c_identify(uint8_t *identifier); /* ordinal 52; out identifier[66] */
/* ISO 15693 inventory; uid_list needs 249 bytes: the count, then 8 bytes per UID (at most 31); a, b unused.
 * Results:
 *   1 no transponder answered (the reader's status 1, of the inventory)
 *   36 no ISO 15693 transponder answered (or emulation mode without a transponder present)
 *   1..62 the status of the stop command after a broken series
 *   63 no reply from the reader, a bad reply, or ISO 15693 is not selected (system mask)
 *   79 the request cannot be framed under the protocol type
 *   255 no port is open */
ZEM_API uint32_t c_identify_all(uint8_t *uid_list, uint32_t a, uint32_t b); /* ordinal 66; out uid_list[249] */
/* Inventory at 13.56 or 868 MHz: *count; identifiers needs 1472 bytes (length-prefixed records); types needs 32 bytes (in: class bytes at 868 MHz).
 * Results:
 *   1 no transponder answered (the reader's status 1, of the inventory)
 *   36 no transponder answered (or emulation mode without a transponder present)
 *   1..62 the reader's status for the inventory
 *   63 no reply from the reader, a bad reply, or no inventory on this band
 *   79 the request cannot be framed under the protocol type
 *   255 no port is open */
ZEM_API uint32_t c_identify_all2(uint8_t *count, uint8_t *identifiers, uint8_t *types, uint32_t a, uint32_t b); /* ordinal 68; out count[1], identifiers[1472], types[32] */
/* The reader's identifier (*reader_id) and its data; data needs 256 bytes (length-prefixed).
 * Results:
 *   1..62 the reader's status for its identification
 *   63 no reply from the reader, or a bad reply
 *   79 the band or protocol type has no reader identification
 *   255 no port is open */
ZEM_API uint32_t c_read_reader_id(uint32_t *reader_id, uint8_t *data); /* ordinal 53; out reader_id[1], data[256] */
/* Temperature in degrees Celsius of a sensor transponder or the reader; data needs 256 bytes.
 * Results:
 *   1 no transponder answered (the reader's status 1, no sensor transponder, and no temperature of the reader)
 *   36 no transponder present (emulation mode)
 *   1..62 the status of the sensor transponder or of the reader's temperature command
 *   63 no reply from the reader, or a bad reply
 *   79 the band or protocol type has no temperature
 *   255 no port is open */
ZEM_API uint32_t c_get_temperature(double *temperature, uint8_t *data); /* ordinal 54; out temperature[1], data[256] */
/* Reads count (1..4095) bytes from start of the transponder with this UID or EPC (without the length byte that c_identify writes before it); data needs 4096 bytes for the longest range (count + 1: the count's low 8 bits, then the bytes).
 * Results:
 *   1 no transponder answered (the reader's status 1, at the identification before the read, or at a block read)
 *   8 the transponder in the field is not the one addressed
 *   17 address or length out of range: count 0 or above 4095, or beyond the memory
 *   36 no transponder answered (emulation mode: none present; 868 MHz: no transponder with this EPC)
 *   1..62 no transponder answered the identification before the read (the status of the last family asked), or the reader's status for a block read
 *   63 no reply from the reader, a bad reply, or no port open
 *   79 the band, protocol type or transponder type is not supported
 *   255 no port is open */
ZEM_API uint32_t c_readbytes(const uint8_t *uid, int32_t start, int32_t count, uint8_t *data); /* ordinal 56; out data[count + 1] */
/* Writes count (1..4095) bytes of data from start of the transponder with this UID or EPC (without its length byte); lock non-zero locks the written blocks (13.56 MHz).
 * Results:
 *   1 no transponder answered (the reader's status 1, at the identification before the write, or at a block write)
 *   8 the transponder in the field is not the one addressed
 *   17 address or length out of range: count 0 or above 4095, or beyond the memory
 *   36 no transponder answered (emulation mode: none present; 868 MHz: no transponder with this EPC)
 *   1..62 no transponder answered the identification before the write (the status of the last family asked), or the reader's status for a block write
 *   63 no reply from the reader, a bad reply, or no port open
 *   79 the band, protocol type or transponder type is not supported
 *   255 no port is open */
ZEM_API uint32_t c_writebytes(const uint8_t *uid, int32_t start, int32_t count, const uint8_t *data, uint8_t lock); /* ordinal 57 */
/* LEGIC UID: uid needs 33 bytes (5 by the reader: 4 and the UID; through the module the whole identifier); *kind the reader's kind byte (255 through the module).
 * Results:
 *   1..62 the reader's status: no LEGIC transponder answered
 *   63 no reply, or a bad reply */
ZEM_API uint32_t legic_c_read_uid(int32_t handle, uint8_t *kind, uint8_t *uid); /* ordinal 820; out kind[1], uid[33] */
/* 8 bytes of a LEGIC transponder at a byte address; data needs 9 bytes (8, then the bytes).
 * Results:
 *   63 no port, no reply, a short reply, or a bad start byte or CRC */
ZEM_API uint32_t legic_c_read_block_8(int32_t handle, uint16_t address, uint8_t *data); /* ordinal 821; out data[9] */
/* The LEGIC application segment, mode 0 unmasked, 255 as stored; data needs 256 bytes (length L, then L bytes); *kind = 255.
 * Results:
 *   63 no port, no reply, a short reply, a bad start byte or CRC, or an 8-byte read that returned another length
 *   79 a mode other than 0 or 255, no segment marker (0x11 at address 12), or a segment of length 0 */
ZEM_API uint32_t legic_c_read_segment(int32_t handle, uint32_t mode, uint8_t *kind, uint8_t *data); /* ordinal 823; out kind[1], data[256] */

/* --- LEGIC record read and variosens labels --- */

/* Reads a LEGIC record (kind 32: 4 bytes; 33: a packed-BCD number and 3 bytes); data needs 9 bytes (length byte, up to 8 bytes); *kind_out = 255; 79 for another kind or no record marker.
 * Results:
 *   63 no port, no reply, a short reply, a bad start byte or CRC, or an 8-byte read that returned another length
 *   79 a kind other than 32 or 33, or no record marker (60 EA 9F FF at address 4) */
ZEM_API uint32_t legic_c_read_data(int32_t handle, uint32_t kind, uint8_t *kind_out, uint8_t *data); /* ordinal 822; out kind_out[1], data[9] */
/* Initialises a variosens label (0xB0 with the value); uid: 8 bytes or null (the caller sets the address flag in flags).
 * Results:
 *   36 no transponder answered (the reader's pass-through status 0xB0)
 *   48 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   1..62 the reader's status for the pass-through
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_variosens_init(int32_t handle, const uint8_t *uid, uint8_t flags, uint8_t value); /* ordinal 710 */
/* Sets the log mode (0xB1); the limits become counter values on the calibration (T1, T2, C1, C2), 0 or 1023 beyond the counter's range; null or non-finite temperatures give 79.
 * Results:
 *   36 no transponder answered (the reader's pass-through status 0xB0)
 *   48 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   1..62 the reader's status for the pass-through
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 a limit missing or not a finite number, or the request is too long for the frame */
ZEM_API uint32_t c_variosens_set_log_mode(int32_t handle, const uint8_t *uid, uint8_t flags, uint8_t mode, uint8_t flag_a, uint8_t parameter, uint8_t flag_b, const double *limit1, const double *limit2, const double *t1, const double *t2, uint32_t c1, uint32_t c2); /* ordinal 711 */
/* Sets the log timer (0xB2): field A's low 18 bits, field B's low 14 bits.
 * Results:
 *   36 no transponder answered (the reader's pass-through status 0xB0)
 *   48 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   1..62 the reader's status for the pass-through
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_variosens_set_log_timer(int32_t handle, const uint8_t *uid, uint8_t flags, uint32_t field_a, uint32_t field_b); /* ordinal 712 */
/* Sets the custom value and word (0xB3).
 * Results:
 *   36 no transponder answered (the reader's pass-through status 0xB0)
 *   48 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   1..62 the reader's status for the pass-through
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_variosens_set_custom(int32_t handle, const uint8_t *uid, uint8_t flags, uint8_t value, uint16_t word); /* ordinal 713 */
/* Does nothing; returns 0. */
ZEM_API uint32_t c_variosens_start_log(void); /* ordinal 714 */
/* Reads the logger state block (0xB5) and keeps it; state needs 33 bytes (length byte, 32 data bytes); a reply of more than 32 data bytes gives 63 and changes nothing.
 * Results:
 *   36 no transponder answered (the reader's pass-through status 0xB0)
 *   48 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   1..62 the reader's status for the pass-through
 *   63 no port, no reply, a bad reply, or an answer shorter than the data asked for
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_variosens_get_log_state(int32_t handle, const uint8_t *uid, uint8_t flags, uint8_t *state); /* ordinal 715; out state[33] */
/* Calibration points from the kept state block: *t1, *t2 in degrees, *c1, *c2 counters; returns 0. */
ZEM_API uint32_t c_variosens_get_calibration_data(double *t1, double *t2, uint32_t *c1, uint32_t *c2); /* ordinal 716; out t1[1], t2[1], c1[1], c2[1] */
/* Start time and the log timer fields from the kept state block; returns 0. */
ZEM_API uint32_t c_variosens_get_log_timer(uint32_t *start_time, uint32_t *field_a, uint32_t *field_b); /* ordinal 717; out start_time[1], field_a[1], field_b[1] */
/* Log mode fields from the kept state block: *mode, *flag_a, *parameter, *flag_b, and *limit1, *limit2 in degrees on the calibration given; 79 (nothing written) when C1 equals C2 or t1 or t2 is null.
 * Results:
 *   79 T1 or T2 missing, or C1 equals C2 (no conversion of counter values to temperatures) */
ZEM_API uint32_t c_variosens_get_log_mode(uint8_t *mode, uint8_t *flag_a, uint8_t *parameter, uint8_t *flag_b, double *limit1, double *limit2, const double *t1, const double *t2, uint32_t c1, uint32_t c2); /* ordinal 718; out mode[1], flag_a[1], parameter[1], flag_b[1], limit1[1], limit2[1] */
/* Log counter fields from the kept state block: *counter_byte, the 7-bit *field, *flag1, *flag2 and the 14-bit *value; returns 0. */
ZEM_API uint32_t c_variosens_get_log_counter(uint8_t *counter_byte, uint8_t *field, uint8_t *flag1, uint8_t *flag2, uint32_t *value); /* ordinal 719; out counter_byte[1], field[1], flag1[1], flag2[1], value[1] */
/* Starts passive operation (0xB6).
 * Results:
 *   36 no transponder answered (the reader's pass-through status 0xB0)
 *   48 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   1..62 the reader's status for the pass-through
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_variosens_set_passive(int32_t handle, const uint8_t *uid, uint8_t flags); /* ordinal 720 */
/* Counter value to degrees on the line through (C1, T1) and (C2, T2); 79 (nothing written) when C1 equals C2 or t1 or t2 is null.
 * Results:
 *   79 T1 or T2 missing, or C1 equals C2 (no conversion of counter values to temperatures) */
ZEM_API uint32_t c_variosens_countervalue_to_temp(double *temperature, uint32_t counter, const double *t1, const double *t2, uint32_t c1, uint32_t c2); /* ordinal 721; out temperature[1] */
/* Reads the label state (0xB8): *first = d0, *second = d4; reply needs 9 bytes (length byte, up to 8 data bytes); fewer than 5 data bytes give 63.
 * Results:
 *   36 no transponder answered (the reader's pass-through status 0xB0)
 *   48 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   1..62 the reader's status for the pass-through
 *   63 no port, no reply, a bad reply, or an answer shorter than the data asked for
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_variosens_get_state(int32_t handle, const uint8_t *uid, uint8_t flags, uint8_t *first, uint32_t reserved1, uint32_t reserved2, uint32_t reserved3, uint8_t *second, uint8_t *reply); /* ordinal 722; out first[1], second[1], reply[9] */
/* Reads count_value + 1 blocks from first_block (0x23); reply needs 253 bytes (1 + 4 x (count_value + 1) suffice); a count value above 62 gives 79.
 * Results:
 *   36 no transponder answered (the reader's pass-through status 0xB0)
 *   48 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   1..62 the reader's status for the pass-through
 *   63 no port, no reply, a bad reply, or an answer shorter than the data asked for
 *   79 a count value above 62, or the request is too long for the frame */
ZEM_API uint32_t c_variosens_read_multiple_blocks(int32_t handle, const uint8_t *uid, uint8_t flags, uint8_t first_block, uint8_t count_value, uint8_t *reply); /* ordinal 723; out reply[253] */
/* Start time from the kept state block (written when start_time is not null); returns 0. */
ZEM_API uint32_t c_variosens_get_start_time(uint32_t reserved1, uint32_t reserved2, uint32_t reserved3, uint32_t reserved4, uint32_t reserved5, uint32_t reserved6, uint32_t *start_time); /* ordinal 724; out start_time[1] */
/* Writes 4 data bytes to a block (0x21); null data gives 79.
 * Results:
 *   36 no transponder answered (the reader's pass-through status 0xB0)
 *   48 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   1..62 the reader's status for the pass-through
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 no data, or the request is too long for the frame */
ZEM_API uint32_t c_variosens_write_single_block(int32_t handle, const uint8_t *uid, uint8_t flags, uint8_t block, const uint8_t *data); /* ordinal 725 */
/* Reads the timer state (0xB7): 25-bit *value, 6-bit *field, *flag; reply needs 5 bytes (length byte, 4 data bytes); fewer than 4 data bytes give 63.
 * Results:
 *   36 no transponder answered (the reader's pass-through status 0xB0)
 *   48 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   1..62 the reader's status for the pass-through
 *   63 no port, no reply, a bad reply, or an answer shorter than the data asked for
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_variosens_get_timer_state(int32_t handle, const uint8_t *uid, uint8_t flags, uint32_t *value, uint8_t *field, uint8_t *flag, uint8_t *reply); /* ordinal 726; out value[1], field[1], flag[1], reply[5] */

/* --- zema data logger --- */

/* The zema commands take the path of the interface type (1356: ISO 15693 pass-through,
 * identifier = 8 UID bytes or null, flags = the request flags; 868: EPC custom dialogue,
 * identifier = length-prefixed EPC or null, flags unused; other types: 79). HF refusals
 * return the transponder's flags or error code. */
/* Word 11 (delays d0, d1, d3; d2 written as 0).
 * Results:
 *   176 13.56 MHz: no transponder answered (the reader's pass-through status 0xB0)
 *   1..62 13.56 MHz: the transponder's response flags or its error code, or the reader's status for the pass-through; 868 MHz: the reader's status
 *   63 no port, no reply, or a bad reply
 *   79 the interface type is neither 1356 nor 868, or the request cannot be framed */
ZEM_API uint32_t c_zema_init(int32_t handle, const uint8_t *identifier, uint8_t flags, uint32_t d0, uint32_t d1, uint32_t d3); /* ordinal 220 */
/* Word 10: limit 4 (HF, needed there) and m0..m6; 868 sends m0, m3, m4, m5 only.
 * Results:
 *   176 13.56 MHz: no transponder answered (the reader's pass-through status 0xB0)
 *   1..62 13.56 MHz: the transponder's response flags or its error code, or the reader's status for the pass-through; 868 MHz: the reader's status
 *   63 no port, no reply, or a bad reply
 *   79 the interface type is neither 1356 nor 868, limit 4 missing on 13.56 MHz, or the request cannot be framed */
ZEM_API uint32_t c_zema_set_log_mode(int32_t handle, const uint8_t *identifier, uint8_t flags, const double *limit4, uint32_t m0, uint32_t m1, uint32_t m2, uint32_t m3, uint32_t m4, uint32_t m5, uint32_t m6); /* ordinal 221 */
/* Word 9: limits 1 to 3 (degrees Celsius, all needed) and L (HF); 868 adds limit 4 as 80 degrees.
 * Results:
 *   176 13.56 MHz: no transponder answered (the reader's pass-through status 0xB0)
 *   1..62 13.56 MHz: the transponder's response flags or its error code, or the reader's status for the pass-through; 868 MHz: the reader's status
 *   63 no port, no reply, or a bad reply
 *   79 the interface type is neither 1356 nor 868, a limit missing, or the request cannot be framed */
ZEM_API uint32_t c_zema_set_log_limits(int32_t handle, const uint8_t *identifier, uint8_t flags, const double *limit1, const double *limit2, const double *limit3, uint32_t limit_l); /* ordinal 222 */
/* Switches the logger to passive mode.
 * Results:
 *   176 13.56 MHz: no transponder answered (the reader's pass-through status 0xB0)
 *   1..62 13.56 MHz: the transponder's response flags or its error code, or the reader's status for the pass-through; 868 MHz: the reader's status
 *   63 no port, no reply, or a bad reply
 *   79 the interface type is neither 1356 nor 868, or the request cannot be framed */
ZEM_API uint32_t c_zema_set_passive(int32_t handle, const uint8_t *identifier, uint8_t flags); /* ordinal 223 */
/* Starts logging with word 8: the raw start time when raw_start is not null, else the date fields.
 * Results:
 *   176 13.56 MHz: no transponder answered (the reader's pass-through status 0xB0)
 *   1..62 13.56 MHz: the transponder's response flags or its error code, or the reader's status for the pass-through; 868 MHz: the reader's status
 *   63 no port, no reply, or a bad reply
 *   79 the interface type is neither 1356 nor 868, or the request cannot be framed */
ZEM_API uint32_t c_zema_start_log(int32_t handle, const uint8_t *identifier, uint8_t flags, const uint32_t *raw_start, uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute, uint32_t second); /* ordinal 224 */
/* Verifies the password of the selector (13.56 MHz only; 868 gives 79).
 * Results:
 *   176 no transponder answered (the reader's pass-through status 0xB0)
 *   1..62 the transponder's response flags or its error code, or the reader's status for the pass-through
 *   63 no port, no reply, or a bad reply
 *   79 the interface type is not 1356 (868 has no password check), or the request cannot be framed */
ZEM_API uint32_t c_zema_verify_password(int32_t handle, const uint8_t *identifier, uint8_t flags, uint32_t selector); /* ordinal 225 */
/* Sends the selector (868: always 3) and the 4 password bytes.
 * Results:
 *   176 13.56 MHz: no transponder answered (the reader's pass-through status 0xB0)
 *   1..62 13.56 MHz: the transponder's response flags or its error code, or the reader's status for the pass-through; 868 MHz: the reader's status
 *   63 no port, no reply, or a bad reply
 *   79 the interface type is neither 1356 nor 868, no password, or the request cannot be framed */
ZEM_API uint32_t c_zema_set_password(int32_t handle, const uint8_t *identifier, uint8_t flags, uint32_t selector, const uint8_t *password); /* ordinal 226 */
/* *voltage: HF millivolts (range 0 or 1, else 79), 868 volts.
 * Results:
 *   176 13.56 MHz: no transponder answered (the reader's pass-through status 0xB0)
 *   1..62 13.56 MHz: the transponder's response flags or its error code, or the reader's status for the pass-through; 868 MHz: the reader's status
 *   63 no port, no reply, a bad reply, or an answer too short for a voltage
 *   79 the interface type is neither 1356 nor 868, a 13.56 MHz range other than 0 and 1, or the request cannot be framed */
ZEM_API uint32_t c_zema_get_battery_level(int32_t handle, const uint8_t *identifier, uint8_t flags, uint32_t range, double *voltage); /* ordinal 227; out voltage[1] */
/* s0..s8 one 32-bit value each; raw the length-prefixed response (256 bytes). 868: identifier is a plain EPC (up to 20 bytes), 36 when it is not in the field.
 * Results:
 *   36 868 MHz: no transponder with the given EPC answered the inventory
 *   176 13.56 MHz: no transponder answered (the reader's pass-through status 0xB0)
 *   1..62 13.56 MHz: the transponder's response flags or its error code, or the reader's status for the pass-through; 868 MHz: the reader's status
 *   63 no port, no reply, a bad reply, or an answer too short for the log state
 *   79 the interface type is neither 1356 nor 868, or the request cannot be framed */
ZEM_API uint32_t c_zema_get_log_state(int32_t handle, const uint8_t *identifier, uint8_t flags, uint32_t *s0, uint32_t *s1, uint32_t *s2, uint32_t *s3, uint32_t *s4, uint32_t *s5, uint32_t *s6, uint32_t *s7, uint32_t *s8, uint8_t *raw); /* ordinal 228; out s0[1], s1[1], s2[1], s3[1], s4[1], s5[1], s6[1], s7[1], s8[1], raw[256] */
/* raw: the measurement setup readout, length-prefixed (256 bytes), for the four decoders below.
 * Results:
 *   176 13.56 MHz: no transponder answered (the reader's pass-through status 0xB0)
 *   1..62 13.56 MHz: the transponder's response flags or its error code, or the reader's status for the pass-through; 868 MHz: the reader's status
 *   63 no port, no reply, or a bad reply
 *   79 the interface type is neither 1356 nor 868, or the request cannot be framed */
ZEM_API uint32_t c_zema_get_measurement_setup(int32_t handle, const uint8_t *identifier, uint8_t flags, uint8_t *raw); /* ordinal 229; out raw[256] */
/* Decodes the start time from a readout, one 32-bit value each; 0 without writing under other interface types; 63 for a short readout.
 * Results:
 *   63 the readout is too short for the field
 *   79 no readout */
ZEM_API uint32_t c_zema_get_start_time(uint32_t *raw_start, uint32_t *year, uint32_t *month, uint32_t *day, uint32_t *hour, uint32_t *minute, uint32_t *second, const uint8_t *readout); /* ordinal 230; out raw_start[1], year[1], month[1], day[1], hour[1], minute[1], second[1] */
/* Decodes limits 1 to 4 (degrees Celsius, one double each) from a readout; 63 for a short readout.
 * Results:
 *   63 the readout is too short for the field
 *   79 the interface type is neither 1356 nor 868, or no readout */
ZEM_API uint32_t c_zema_get_log_limits(double *limit1, double *limit2, double *limit3, double *limit4, const uint8_t *readout); /* ordinal 231; out limit1[1], limit2[1], limit3[1], limit4[1] */
/* Decodes m0..m6 (one 32-bit value each; 868 leaves m1, m2 unwritten); 63 for a short readout.
 * Results:
 *   63 the readout is too short for the field
 *   79 the interface type is neither 1356 nor 868, or no readout */
ZEM_API uint32_t c_zema_get_log_mode(uint32_t *m0, uint32_t *m1, uint32_t *m2, uint32_t *m3, uint32_t *m4, uint32_t *m5, uint32_t *m6, const uint8_t *readout); /* ordinal 232; out m0[1], m1[1], m2[1], m3[1], m4[1], m5[1], m6[1] */
/* Decodes d0..d3 (one 32-bit value each; 868 leaves d2, d3 unwritten); 63 for a short readout.
 * Results:
 *   63 the readout is too short for the field
 *   79 the interface type is neither 1356 nor 868, or no readout */
ZEM_API uint32_t c_zema_get_delay_time(uint32_t *d0, uint32_t *d1, uint32_t *d2, uint32_t *d3, const uint8_t *readout); /* ordinal 233; out d0[1], d1[1], d2[1], d3[1] */
/* Reads the log (13.56 MHz: count + 1 blocks, count 0..7; 868: count bytes, up to 80): temperature needs 64 doubles, battery needs 8 doubles, extra needs 8 values, raw needs 256 bytes; battery mode 0 fills 3 x (count + 1) temperatures (868: one per whole 10 bits), another count + 1 of each (868: none); other interface types: 0, nothing done.
 * Results:
 *   176 13.56 MHz: no transponder answered (the reader's pass-through status 0xB0)
 *   1..62 13.56 MHz: the transponder's response flags or its error code, or the reader's status for the pass-through; 868 MHz: the result of the identification or of the byte read
 *   63 no port, no reply, a bad reply, or an answer shorter than the blocks asked for
 *   79 a 13.56 MHz count of 8 or more, an 868 MHz count above 80, or the request cannot be framed */
ZEM_API uint32_t c_zema_get_temperature_log(int32_t handle, const uint8_t *identifier, uint8_t flags, uint32_t start, uint8_t count, uint8_t battery_range, uint32_t offset, uint32_t battery_mode, uint32_t absolute_a, uint32_t absolute_b, uint32_t range, uint32_t *extra, double *battery, double *temperature, uint8_t *raw); /* ordinal 234; out extra[8], battery[8], temperature[64], raw[256] */
/* HF request 0xA9 through c_send_transparent_data (expected length 4 with a UID, 8 without); reply the reply string (256 bytes). Any interface type.
 * Results:
 *   36 no transponder answered (the reader's pass-through status 0xB0)
 *   48 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_zema_get_internal_calibration(int32_t handle, const uint8_t *identifier, uint8_t flags, uint8_t *reply); /* ordinal 900; out reply[256] */
/* HF request 0xA5 with the 4 calibration bytes (option byte 16); the reply is dropped. Any interface type.
 * Results:
 *   36 no transponder answered (the reader's pass-through status 0xB0)
 *   48 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   63 no port, no reply, a bad reply, or a reply without data
 *   79 no calibration bytes, or the request is too long for the frame */
ZEM_API uint32_t c_zema_set_internal_calibration(int32_t handle, const uint8_t *identifier, uint8_t flags, const uint8_t *calibration); /* ordinal 901 */
/* One temperature (0xAD): raw the reply string (256 bytes), *temperature in degrees Celsius; options 1 raise the power-off time, 2 refresh the calibration first.
 * Results:
 *   36 no transponder answered (the reader's pass-through status 0xB0)
 *   48 the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)
 *   63 no port, no reply, a bad reply, a reply without data, or an answer too short for a calibration or a temperature
 *   79 the request is too long for the frame */
ZEM_API uint32_t c_zema_get_temperature(int32_t handle, const uint8_t *identifier, uint8_t flags, uint32_t options, uint8_t *raw, double *temperature); /* ordinal 902; out raw[256], temperature[1] */

/* --- extensions (zem_ prefix, ordinals from 2000) --- */

/* Called with every frame written (direction 0) and every piece read (direction 1),
 * with the tick count in ms; bytes are valid during the call only. */
typedef void (*zem_trace_hook_t)(uint32_t direction, uint32_t ticks_ms, const uint8_t *bytes, uint32_t count, void *context);
/* Sets the trace hook (null: tracing off, the default) and its context; returns 0. */
ZEM_API uint32_t zem_set_trace_hook(zem_trace_hook_t hook, void *context); /* ordinal 2000 */
/* A short English text for a result code (a static string, never null). */
ZEM_API const char *zem_result_meaning(uint32_t result); /* ordinal 2001 */

/* Shows a message of the library to the user (the PC-Card driver's "Installation" and
 * "elSerial" messages); kind 0 information, 1 warning; the texts are valid during the call only. */
typedef void (*zem_notifier_t)(const char *title, const char *text, uint32_t kind, void *context);
/* Sets the notifier (null: messages go to standard error, the default) and its context; returns 0. */
ZEM_API uint32_t zem_set_notifier(zem_notifier_t notifier, void *context); /* ordinal 2002 */

/* driver contexts */

/* A driver context: a whole driver state of its own (settings, port and port lock,
 * queues, family state, trace hook, notifier), for one reader of several in one
 * process. Every export works on the calling thread's context; a thread that never
 * called zem_context_use works on the process default. */
typedef struct zem_context zem_context;
/* zem_context_destroy: the context is bound to a thread; zem_context_use: called from a
 * trace hook or notifier, whose export goes on with its context (nothing changed). */
#define ZEM_CONTEXT_IN_USE 256u
/* zem_context_destroy, zem_context_use: no such context (never created, or destroyed). */
#define ZEM_NO_CONTEXT 257u
/* A new context with load-time defaults, bound to no thread; null when out of memory. */
ZEM_API zem_context *zem_context_create(void); /* ordinal 2003 */
/* Closes the context's port if open and frees it; 0, ZEM_CONTEXT_IN_USE or ZEM_NO_CONTEXT. */
ZEM_API uint32_t zem_context_destroy(zem_context *context); /* ordinal 2004 */
/* Binds the calling thread to the context (null: the process default); 0, ZEM_NO_CONTEXT or ZEM_CONTEXT_IN_USE (binding unchanged). */
ZEM_API uint32_t zem_context_use(zem_context *context); /* ordinal 2005 */
/* The calling thread's context; null for the process default. */
ZEM_API zem_context *zem_context_current(void); /* ordinal 2006 */

/* operating-system errors */
/* The operating system's reason for the last failed open or port call of this driver state
 * (an open clears it first): *error_number its errno (0: none known), text the zero-terminated
 * text, cut to text_size bytes (256 hold every text); either may be null; returns 0. */
ZEM_API uint32_t zem_last_os_error(int32_t *error_number, char *text, uint32_t text_size); /* ordinal 2007; out error_number[1], text[256] */

/* tag events (watch) */

/* A watch scans the field in rounds and reports transponders arriving and departing.
 * It runs only inside zem_watch_next (the library starts no thread): each call returns
 * a waiting event at once, or runs rounds (one per period, sleeping between them) until
 * one produces an event or its time-out passes. A round asks each band of the watch in
 * turn, switching the interface type before it: 125 kHz the identification, 13.56 MHz
 * the ISO 15693 inventory (protocol type 3) and the identification of the other families
 * of the system mask, 868 MHz the EPC inventory and, under protocol type 4, the signal strength of its
 * last reply (given to the last transponder the inventory lists). A transponder is one
 * key per band and identifier. One not seen for the hold-off has departed. A round that
 * fails with 63 or above (except 79) reports ZEM_EVENT_READER_LOST once, never an empty
 * field; the next round that succeeds reports ZEM_EVENT_READER_BACK, and no departure is
 * decided in between. Events wait in a bounded queue; when it is full the dropped events
 * are counted and a ZEM_EVENT_OVERFLOW event takes their place. A watch belongs to the
 * driver context that opened it and works on its open port; between calls the interface
 * type is the band of the last round. The port lock is held per round only, so other
 * threads of the context run between rounds; zem_watch_end and zem_watch_close from
 * another thread take effect between rounds of a running zem_watch_next.
 *
 *   zem_watch_config config = {sizeof config, 1, {1356}, 100};  // 100 ms period
 *   uint32_t watch = 0;
 *   if (zem_watch_open(&config, &watch) == ZEM_OK) {
 *     zem_watch_event event = {sizeof event};
 *     while (zem_watch_next(watch, 1000, &event) != ZEM_WATCH_ENDED) ...;
 *     zem_watch_close(watch);
 *   }
 */
#define ZEM_WATCH_TIMEOUT 258u  /* zem_watch_next: no event within the time-out */
#define ZEM_NO_WATCH 259u       /* no such watch in this driver context (never opened, or closed) */
#define ZEM_WATCH_ENDED 260u    /* zem_watch_next: the watch has ended and every event is taken */

#define ZEM_EVENT_ARRIVED 1u      /* first sighting */
#define ZEM_EVENT_DEPARTED 2u     /* not seen for the hold-off, or present when the watch ended */
#define ZEM_EVENT_SEEN 3u         /* every later sighting (ZEM_WATCH_REPORT_SEEN) */
#define ZEM_EVENT_READER_LOST 4u  /* a round failed with a link or reader failure (result) */
#define ZEM_EVENT_READER_BACK 5u  /* the first round that succeeded after the loss */
#define ZEM_EVENT_OVERFLOW 6u     /* count events were dropped because the queue was full */

#define ZEM_WATCH_REPORT_SEEN 0x1u  /* flag: report every sighting after the arrival */
#define ZEM_WATCH_NO_RSSI 0x2u      /* flag: do not ask the signal strength at 868 MHz */

/* What a watch scans. size: sizeof(zem_watch_config); fields beyond size take their
 * defaults (a smaller struct of an older header), so the struct can grow. */
typedef struct zem_watch_config {
  uint32_t size;
  uint32_t band_count;   /* 1..3 */
  int32_t bands[3];      /* 125, 1356, 868, each at most once, scanned in this order */
  uint32_t period_ms;    /* a round starts every period_ms (0..3600000; 0: back to back) */
  uint32_t hold_off_ms;  /* departed after this long unseen (0: 1000; at most 3600000) */
  uint32_t queue_size;   /* events kept between calls (0: 256; at most 65536) */
  uint32_t flags;        /* ZEM_WATCH_REPORT_SEEN, ZEM_WATCH_NO_RSSI */
} zem_watch_config;

/* One event. Times: wall clock in ms since 1970-01-01 UTC, and the driver's tick count
 * in ms (monotonic, wraps at 2^32). arrived: first = last = the sighting; seen and
 * departed: the arrival and the last sighting; reader_lost: the failed round;
 * reader_back: the loss and the return; overflow: the first and the last drop. */
typedef struct zem_watch_event {
  uint32_t size;         /* in: sizeof(zem_watch_event), at least 120; out: the bytes filled */
  uint32_t kind;         /* ZEM_EVENT_* */
  int32_t band;          /* 125, 1356, 868; reader_lost/back: the band of the failed round; overflow: 0 */
  uint32_t type;         /* transponder type code (c_get_transponder_type's), 0 unknown */
  uint32_t id_length;    /* bytes of id used, 0..64 */
  uint8_t id[64];        /* the identifier as the band's identification reports it */
  uint32_t count;        /* sightings so far; overflow: events dropped */
  int32_t rssi;          /* signal strength 0..255 of this sighting (departed: the last known), -1 unknown */
  uint32_t result;       /* reader_lost: the result code of the failed round, else 0 */
  uint64_t first_seen_ms;
  uint64_t last_seen_ms;
  uint32_t first_seen_ticks;
  uint32_t last_seen_ticks;
} zem_watch_event;
/* Opens a watch on the calling thread's driver context; *watch receives its number
 * (0 on failure). 0, or 79 for a bad config (bands, limits, unknown flags, size below 20), a null pointer,
 * or a band without identification under the protocol type it would run with (13.56 MHz: 3, 4098, 4100;
 * 868 MHz: 4, 4097; automatic: each band its own). */
ZEM_API uint32_t zem_watch_open(const zem_watch_config *config, uint32_t *watch); /* ordinal 2010; out watch[1] */
/* Hands out one event into *event (size set by the caller), running rounds for at most
 * timeout_ms; 0, ZEM_WATCH_TIMEOUT, ZEM_WATCH_ENDED, ZEM_NO_WATCH, or 79 (event null or its size below 120). */
ZEM_API uint32_t zem_watch_next(uint32_t watch, uint32_t timeout_ms, zem_watch_event *event); /* ordinal 2011; inout event[1] */
/* Ends the watch: no more rounds; with report_departures not 0 each transponder still
 * present is queued as departed. zem_watch_next hands out what waits, then ZEM_WATCH_ENDED. 0 or ZEM_NO_WATCH. */
ZEM_API uint32_t zem_watch_end(uint32_t watch, uint32_t report_departures); /* ordinal 2012 */
/* Frees the watch (waiting events are dropped) and restores the interface type of its opening; 0 or ZEM_NO_WATCH. */
ZEM_API uint32_t zem_watch_close(uint32_t watch); /* ordinal 2013 */
/* A short English name of a transponder type code as the band (125, 1356, 868) reports it ("ISO 15693 NXP", "NTAG213", "EPC Gen 2", "Unique"; else "unknown"); a static string. */
ZEM_API const char *zem_transponder_type_name(uint32_t type, int32_t band); /* ordinal 2015 */
/* The name of an event kind ("arrived", "departed", "seen", "reader_lost", "reader_back", "overflow"; else "unknown"); a static string. */
ZEM_API const char *zem_watch_event_name(uint32_t kind); /* ordinal 2014 */

/* low-latency mode */
/* Whether c_openinterface asks the serial driver of a port it opens by name for low-latency
 * mode (on Linux ASYNC_LOW_LATENCY, which USB serial adapters take as a 1 ms latency timer
 * instead of 16 ms; a driver without it, such as a pseudo-terminal's, is passed over): 1 on
 * (the default; ZEMDRV_LOW_LATENCY=0 in the environment makes it off at load), 0 off. Applies
 * to the next open; the port's mode is put back when the library closes it. Returns 0, or 63
 * for another value. */
ZEM_API uint32_t zem_set_low_latency(uint32_t on); /* ordinal 2030 */
/* *on the setting (1 on, 0 off); *port_low_latency 1 when the port opened last is in
 * low-latency mode, 0 when its driver has no such mode or the setting was off; either may be
 * null; returns 0. */
ZEM_API uint32_t zem_get_low_latency(uint32_t *on, uint32_t *port_low_latency); /* ordinal 2031; out on[1], port_low_latency[1] */

/* --- NDEF messages on transponders (ordinals 2020-2025) --- */

/* tag_type: ZEM_NDEF_TYPE2 (MIFARE Ultralight, NTAG21x: the transponder in the field,
 * uid unused and may be null) or ZEM_NDEF_TYPE5 (ISO 15693, addressed by uid: 8 bytes in
 * the reader's order); other types, or a null uid for Type 5, give ZEM_NOT_SUPPORTED,
 * no Type 5 transponder with that uid in the field ZEM_NO_TRANSPONDER.
 * Messages are the NDEF message's bytes without the TLV header. Writes keep a readable
 * message whenever they stop: the old one, then the empty message (the TLV's length
 * written as 0 first), then the new one (its length written last). */

#define ZEM_NDEF_TYPE2 2u                 /* tag_type: MIFARE Ultralight, NTAG21x */
#define ZEM_NDEF_TYPE5 5u                 /* tag_type: ISO 15693, addressed by uid */
#define ZEM_NDEF_NOT_FORMATTED 50u        /* no NDEF capability container */
#define ZEM_NDEF_READ_ONLY 51u            /* the capability container says read-only */
#define ZEM_NDEF_TOO_LARGE 52u            /* the message does not fit (the room or the buffer) */
#define ZEM_NDEF_NO_MESSAGE 53u           /* no readable NDEF message TLV */
#define ZEM_NDEF_FORMATTED_OTHERWISE 54u  /* formatted with another container */
#define ZEM_NDEF_NOT_CONFIRMED 55u        /* a one-time container write without ZEM_NDEF_FORMAT_ONE_TIME */
#define ZEM_NDEF_MALFORMED 56u            /* the message bytes are no well-formed NDEF message */
#define ZEM_NDEF_FORMAT_ONE_TIME 1u       /* format: the one-way (OTP) container write of Type 2 is wanted */
#define ZEM_NDEF_FORMAT_FORCE 2u          /* format: a transponder formatted otherwise is formatted anew */
/* Reads the message: message needs message_size bytes, *message_length its length (also
 * with ZEM_NDEF_TOO_LARGE when message_size is too small). Reads only the container, the
 * TLV headers and the message. 0, 50, 52, 53, 63, 79 or the first failing command's result.
 * Results:
 *   50 the transponder carries no NDEF capability container
 *   52 the NDEF message does not fit the buffer given (message_size)
 *   53 no readable NDEF message TLV
 *   36 no transponder answered
 *   1..49 the status of the first command that failed
 *   63 no reply from the reader, or a bad reply
 *   79 the tag type or the transponder is not supported */
ZEM_API uint32_t zem_ndef_read(uint32_t tag_type, const uint8_t *uid, uint8_t *message, uint32_t message_size, uint32_t *message_length); /* ordinal 2020; out message[message_size], message_length[1] */
/* Writes the message of message_length bytes; one that does not fit gives ZEM_NDEF_TOO_LARGE
 * before any write, *room the longest that fits (room may be null). 0, 50, 51, 52, 53, 63, 79.
 * Results:
 *   50 the transponder carries no NDEF capability container
 *   51 the NDEF capability container says read-only
 *   52 the NDEF message does not fit the room
 *   53 no readable NDEF message TLV
 *   56 the bytes are no well-formed NDEF message
 *   36 no transponder answered
 *   1..49 the status of the first command that failed
 *   63 no reply from the reader, or a bad reply
 *   79 the tag type or the transponder is not supported */
ZEM_API uint32_t zem_ndef_write(uint32_t tag_type, const uint8_t *uid, const uint8_t *message, uint32_t message_length, uint32_t *room); /* ordinal 2021; out room[1] */
/* Writes a capability container for the memory and an empty NDEF message TLV (03 00 FE).
 * flags: ZEM_NDEF_FORMAT_ONE_TIME (needed where the container is one-way, Type 2; else 55),
 * ZEM_NDEF_FORMAT_FORCE (a container that differs: else 54; on Type 2 the one-time bits
 * keep a container they cannot reach). 0, 51, 54, 55, 63, 79.
 * Results:
 *   51 the NDEF capability container says read-only
 *   54 the transponder is formatted otherwise
 *   55 a one-time container write needs its confirming flag
 *   36 no transponder answered
 *   1..49 the status of the first command that failed
 *   63 no reply from the reader, or a bad reply
 *   79 the tag type or the transponder is not supported */
ZEM_API uint32_t zem_ndef_format(uint32_t tag_type, const uint8_t *uid, uint32_t flags); /* ordinal 2022 */
/* Makes the transponder read-only for good: the container's access, then the lock bits
 * (Type 2: static and dynamic lock bytes; Type 5: every block of the container and the
 * data area, each by the transponder's lock command addressed to uid). 0, 50, 53, 63, 79.
 * Results:
 *   50 the transponder carries no NDEF capability container
 *   53 no readable NDEF message TLV
 *   36 no transponder answered
 *   1..49 the status of the first command that failed
 *   63 no reply from the reader, or a bad reply
 *   79 the tag type or the transponder is not supported */
ZEM_API uint32_t zem_ndef_lock(uint32_t tag_type, const uint8_t *uid); /* ordinal 2023 */
/* What the container and the TLV area say; info needs 8 values: version byte, data area
 * bytes, flags (1 read-only, 2 multiple-block read, 4 a message TLV found), message length,
 * room, bytes per page or block, container bytes, read commands sent. 0, 50, 53 (info filled
 * but for the message), 63, 79.
 * Results:
 *   50 the transponder carries no NDEF capability container
 *   53 no readable NDEF message TLV
 *   36 no transponder answered
 *   1..49 the status of the first command that failed
 *   63 no reply from the reader, or a bad reply
 *   79 the tag type or the transponder is not supported */
ZEM_API uint32_t zem_ndef_info(uint32_t tag_type, const uint8_t *uid, uint32_t *info); /* ordinal 2024; out info[8] */
/* Decodes record `index` of a message (no traffic; chunked records come joined): *count the
 * records, *tnf its type name format, type and id need 256 bytes each (a length byte, then
 * the bytes), payload needs payload_size bytes, *payload_length its length (with
 * ZEM_NDEF_TOO_LARGE when payload_size is too small). ZEM_NDEF_MALFORMED: *count 0 and
 * *payload_length the offset of the fault; ZEM_OUT_OF_RANGE: no record `index`.
 * Results:
 *   52 the payload does not fit payload_size
 *   56 the bytes are no well-formed NDEF message
 *   17 the message has no record of this index */
ZEM_API uint32_t zem_ndef_record(const uint8_t *message, uint32_t message_length, uint32_t index, uint32_t *count, uint8_t *tnf, uint8_t *type, uint8_t *id, uint8_t *payload, uint32_t payload_size, uint32_t *payload_length); /* ordinal 2025; out count[1], tnf[1], type[256], id[256], payload[payload_size], payload_length[1] */

/* --- trace decoding (ordinals 2016-2019) --- */

/* What the frames of a trace hook mean, decoded with the library's own frame and
 * command tables. A frame kind is named by the protocol type that selects it: 2
 * (protocol 2), 3 (classic), 4 (intprotv4), 4098 (LEN), 4100 (tunnelled). */
/* Decodes what the trace hook gave (direction 0: a request written; 1: the first piece of its
 * reply) as the calling thread's driver state frames it now (a sequenced port's link sequence
 * byte and its echo); request_kind: for a reply the kind of its request (fields[0]), else 0. fields
 * needs 7 values: the frame kind (0: the bytes fit none), the command (a request; tunnelled: the
 * inner one) or status (a reply), the data bytes and the frame bytes the length fields announce,
 * the checksum (1 right, 0 wrong, -1 not all here), the link sequence byte or its echo, the
 * intprotv4 sequence byte; -1 where the bytes say nothing. Reads count bytes at most. 0, or 79
 * (fields null, bytes null with count above 0, direction above 1). */
ZEM_API uint32_t zem_trace_decode(uint32_t direction, const uint8_t *bytes, uint32_t count, int32_t request_kind, int32_t *fields); /* ordinal 2016; out fields[7] */
/* The name ("ReadBlock") of the index-th command (from 0) with this code that the library sends
 * on the band (125, 1356, 868; another value: any band) in frames of the kind (0: any); several
 * families may use one code. "" past the last one; a static string. */
ZEM_API const char *zem_command_name(uint32_t command, int32_t band, int32_t kind, uint32_t index); /* ordinal 2017 */
/* The family ("ISO 15693", "reader") of the same command as zem_command_name; "" past the last one; a static string. */
ZEM_API const char *zem_command_family(uint32_t command, int32_t band, int32_t kind, uint32_t index); /* ordinal 2018 */
/* The name of a frame kind ("classic", "protocol 2", "intprotv4", "LEN", "tunnelled"; else "unknown"); a static string. */
ZEM_API const char *zem_frame_kind_name(int32_t kind); /* ordinal 2019 */

/* --- meanings of result codes --- */

/* A short English text of what the result code means for this export (a static string,
 * never null): its own meaning where its description states one, the transponder's or
 * reader's status for another code from 1 to 62, else the general meaning of
 * zem_result_meaning (also for an unknown export name or null). */
ZEM_API const char *zem_result_meaning_of(const char *export_name, uint32_t result); /* ordinal 2008 */

/* End of the exports. */

#ifdef __cplusplus
}
#endif

#endif /* ZEMDRV_H */
