// SPDX-License-Identifier: Apache-2.0
// Requests to a reader, as JSON on <prefix>/<reader>/request:
//
//   {"id": "r1", "op": "identify"}
//   {"id": "r2", "op": "reader_id"}
//   {"id": "r3", "op": "read", "address": 0, "count": 16}                  (optional "uid", "band")
//   {"id": "r4", "op": "write", "address": 0, "data": "01020304"}          (optional "uid", "band", "lock")
//   {"id": "r5", "op": "ndef_read"}                                         (optional "uid", "band")
//   {"id": "r6", "op": "ndef_write", "message": "D1010354..."}              (optional "uid", "band")
//
// The NDEF operations exist when the library has NDEF (zem_ndef_read, zem_ndef_write):
// an 8-byte UID is an ISO 15693 transponder (Type 5), another a Type 2 one; the reply
// carries "message" (the NDEF message's bytes), or "room" for one too large to write.
//
// The reply has the same id and op, the result code and its meaning, and the data:
//
//   {"id": "r3", "op": "read", "result": 0, "meaning": "success", "data": "00112233..."}
//
// A request that cannot be run gets {"id": ..., "error": {"kind": K, "message": ...}}:
// kind "malformed" (not a JSON object, no id, unknown op, bad fields) or "refused" (an
// operation that the reader's configuration does not list); the broker connection
// answers "busy" when 64 requests wait for the reader already. Without "uid" a read or
// write identifies the transponder in the field first; "band" (125, 1356, 868) is the
// band it runs at, by default the reader's first.
#pragma once

#include <string>

#include "tools/zemgate/config.hpp"
#include "zemdrv.hpp"

namespace zemgate {

// Runs one request on the reader's thread (between watch rounds); the reply's JSON.
std::string answer_request(zem::Reader& reader, const ReaderConfig& config, const std::string& payload);

}  // namespace zemgate
