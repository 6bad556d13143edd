// SPDX-License-Identifier: Apache-2.0
// Names of the library's transponder type codes.
#include "tools/transponder_names.hpp"

namespace zemctl {

const char* iso14443a_type_name(uint32_t type) {
  switch (type) {
    case 176: return "Ultralight family, page 16 readable";
    case 177: return "NTAG213";
    case 178: return "NTAG215";
    case 179: return "NTAG216";
    case 180: return "NTAG, subtype 05, 888 bytes";
    case 181: return "NTAG, subtype 05, 1776 bytes";
    case 182: return "Ultralight EV1, 48 bytes";
    case 183: return "Ultralight EV1, 128 bytes";
    case 184: return "NTAG, subtype 04, 144 bytes";
    case 185: return "NTAG, subtype 04, 888 bytes";
    case 192: return "Ultralight family";
    case 193: return "Ultralight C";
    case 196: return "MIFARE Classic 1K";
    case 197: return "MIFARE Classic 4K";
    case 198: return "MIFARE Mini";
    case 199: return "MIFARE Plus 2K";
    case 200: return "MIFARE Plus 4K";
    case 201: return "ISO 14443-4";
    case 247: return "ISO 14443A";
    default: return "unknown";
  }
}

}  // namespace zemctl
