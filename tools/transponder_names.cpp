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

const char* type_name(uint32_t type, int32_t band) {
  if (band == 125) {
    switch (type) {
      case 224: return "Unique";
      case 225: return "FDX-B";
      case 226: return "Titan";
      case 228: return "PSK-1";
      case 229: return "PSK-2";
      default: return "unknown";
    }
  }
  if (band == 868) {
    switch (type) {
      case 128: return "EPC class 0";
      case 129: return "EPC class 1";
      case 130: return "EPC class 2";
      case 131: return "EPC Gen 2";
      case 132: return "EPC class 4";
      default: return "unknown";
    }
  }
  switch (type) {
    case 4: return "ISO 15693 NXP";
    case 5: return "my-d (custom mode)";
    case 7: return "ISO 15693";
    case 8: return "ISO 15693 Fujitsu";
    case 18: return "PicoTag";
    case 22:
    case 54: return "ISO 15693 EM";
    case 65: return "ICU";
    case 212:
    case 213:
    case 214:
    case 215:
    case 216: return "ISO 15693 NXP";
    case 240: return "zemd (code)";
    case 241: return "I-CODE1";
    case 242: return "zemd (read-only)";
    case 243: return "zemg";
    case 244: return "LEGIC";
    case 245: return "my-d";
    case 246: return "zeml";
    case 248: return "zemg (flagged)";
    case 249: return "PicoTag (flagged)";
    case 250: return "zemk";
    case 251:
    case 252: return "ISO 15693 EM";
    default: return iso14443a_type_name(type);
  }
}

}  // namespace zemctl
