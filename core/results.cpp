// SPDX-License-Identifier: Apache-2.0
#include "core/results.hpp"

#include "core/context.hpp"

namespace zem {

// Turns a result code into fixed English text for a caller or a log. Each named code has its own
// case, and the default branch sorts the remaining codes by number alone, so every input yields a
// string and the result is never null. The strings are literals: they live as long as the program,
// belong to nobody and must not be freed. A new constant in results.hpp needs a case here too, or
// it is described only by the range it falls in.
const char* result_meaning(uint32_t result) {
  switch (result) {
    case kOk:
      return "success";
    case kCloseFailed:
      return "nothing to close, or the close failed";
    case kWrongTransponder:
      return "the transponder in the field is not the one addressed";
    case kOutOfRange:
      return "address or length out of range";
    case kNoTransponder:
      return "no transponder";
    case kVerifyFailed:
      return "the block read back after writing differs from the data written";
    case kChecksumMismatch:
      return "the memory image's checksum does not match";
    case kTransponderNak:
      return "the transponder refused the write (NAK)";
    case kNdefNotFormatted:
      return "the transponder carries no NDEF capability container";
    case kNdefReadOnly:
      return "the NDEF capability container says read-only";
    case kNdefTooLarge:
      return "the NDEF message does not fit the room";
    case kNdefNoMessage:
      return "no readable NDEF message TLV";
    case kNdefFormattedOtherwise:
      return "the transponder is formatted otherwise";
    case kNdefNotConfirmed:
      return "a one-time write needs its confirming flag";
    case kNdefMalformed:
      return "the bytes are no well-formed NDEF message";
    case kFailure:
      return "general failure: no port, no reply, or a bad reply";
    case kNotSupported:
      return "parameter or operation not supported";
    case kNoPort:
      return "no port: the port could not be opened or the setting was refused";
    case kContextInUse:
      return "the driver context is in use: bound to a thread, or inside its export's callback";
    case kNoContext:
      return "no such driver context (never created, or destroyed)";
    case kWatchTimeout:
      return "no event within the time-out";
    case kNoWatch:
      return "no such watch in this driver context (never opened, or closed)";
    case kWatchEnded:
      return "the watch has ended and has no more events";
    default:
      // Codes without a case split at kFailure (63), the same bound that is_driver_failure uses.
      // An unlisted 40 is reported as a status from the reader, while an unlisted 70 is reported
      // as a driver failure.
      return result < kFailure ? "status reported by the reader" : "driver failure";
  }
}

}  // namespace zem
