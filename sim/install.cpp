// SPDX-License-Identifier: Apache-2.0
// The families of the virtual reader, installed in the order written here. The order

#include "sim/install.hpp"
// is what the reader does with it:
//   - demo set-ups: "all" places each family's demo transponders in this order, so
//     the field's order, and with it which transponder answers an unaddressed
//     request first, is this list's;
//   - idle hooks run in this order;
//   - handlers of one key are tried in this order (they take disjoint requests, which
//     builds with assertions check).
// A new family adds its install function to sim/install.hpp and one line here.

namespace zem::sim {

void install_all(Registry& registry) {
  // The reader itself.
  install_identity(registry);        // 0xF6 reader identification, 0x17 device information
  install_reader_control(registry);  // field, LED, EEPROM, modes
  install_generic(registry);         // the reader's temperature, protocol-2 identification
  install_hf_passthrough(registry);  // 0x7E, 0x7C, 0x7D, 0xE7 (ISO 15693 responders)
  install_field_leave(registry);     // idle: the field empties itself
  install_search_key(registry);      // search mode, reader key; idle: search
  // The transponder families, each with its demo (in brackets).
  install_classic_tags(registry);  // [classic-tags]
  install_cn_module(registry);     // the cn module's codec and messages
  install_epc(registry);           // [epc]
  install_iso14443a(registry);     // [iso14443a]
  install_iso15693(registry);      // [iso15693]
  install_legic_module(registry);  // [legic]
  install_legic_reads(registry);   // [legic-reader]
  install_lf(registry);            // [lf]
  install_ndef_tags(registry);     // [ntag216]
  install_sensor_bus(registry);    // [sensors]; idle: GPS sentences
  install_epc_custom(registry);    // [uhf-sensor]
  install_lr_reader(registry);     // the long-range reader's settings
  install_variosens(registry);     // [variosens]
  install_zema(registry);          // [zema]
  install_zeml_tarn(registry);     // [zeml]
  install_zeml_sensor(registry);   // [zeml-sensor]
  install_zemk(registry);          // [zemk]
  install_zemlog(registry);        // [zemlog]
}

}  // namespace zem::sim
