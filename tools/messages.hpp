// SPDX-License-Identifier: Apache-2.0
// What zemctl says about a result, in one place: which export gave it, what it means
// for that export (zem_result_meaning_of), whether it says that no transponder answered
// (an empty field) or that the link failed, the exit code, and what the link did (no
// reply from the port within how long).
//
// Commands pass the results they return through from() (the generic commands do so
// through result_of(ec), whose error_code names the export); a result whose export was
// not named is taken with the library's general meaning.
//
//   empty field:  zemctl: identify: no transponder answered (c_identify result 1)        exit 1
//   dead reader:  zemctl: identify: no reply from /dev/ttyUSB0 within 1000 ms (result 63) exit 3
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

namespace zemctl {

// Notes that result is the result of export_name and passes it on (null: zemctl's own
// finding, such as ZEM_NO_TRANSPONDER for an answer without an identifier). A result of
// 0 forgets the export noted before.
uint32_t from(const char* export_name, uint32_t result);
// An export called with its result noted: ZEMCTL_CALL(iso15693_read_uid, c.handle, uid).
#define ZEMCTL_CALL(export_function, ...) ::zemctl::from(#export_function, export_function(__VA_ARGS__))
// The result an error_code of zem::Reader holds (0 for none), its export noted.
uint32_t from(const std::error_code& ec);
// The export of the result noted last ("" when none was).
const std::string& noted_export();
// A new command (or probe): nothing noted, no request of the link seen.
void start_of_command();

// What the result means for the export ("" or unknown: the general meaning).
std::string meaning_of(const std::string& export_name, uint32_t result);
// Whether the result says that no transponder answered (the description's "empty"
// codes of the export; without an export, the library's 36).
bool is_empty_field(const std::string& export_name, uint32_t result);
// A driver or link failure: 63 and above, but for a code that says the field was empty
// (the pass-through's 176).
bool is_link_failure(const std::string& export_name, uint32_t result);
// The exit code: 0, 1 for the transponder's or reader's outcome and an empty field,
// 3 for a link failure.
int exit_code_of(const std::string& export_name, uint32_t result);
// "transponder" or "link": the kind of a failed command's JSON error object.
const char* error_kind_of(const std::string& export_name, uint32_t result);

// The message of a failed command (without "zemctl: "):
//   "identify: no transponder answered (c_identify result 1)"
//   "scan: no reply from /dev/pts/3 within 212 ms (iso15693_read_uid_all result 63)"
//   "read: the transponder in the field is not the one addressed (c_readbytes result 8)"
std::string failure_message(const std::string& command, const std::string& export_name, uint32_t result);
// What a link failure was, as the link saw it: "no reply from PORT within N ms", "a bad
// reply from PORT", or the meaning when no request went out. PORT: zemctl's port, or
// the one given.
std::string link_failure_text(const std::string& export_name, uint32_t result, const std::string& port = "");

// The link as zemctl's trace hook sees it: every frame written (direction 0) and every
// piece read (1). The port is the name shown in messages.
void observe_link(uint32_t direction, uint32_t count);
void set_link_port(const std::string& port);

}  // namespace zemctl
