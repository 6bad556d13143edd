// SPDX-License-Identifier: Apache-2.0
// The install function of each family of the virtual reader: it adds the family's
// handlers, codecs, demo set-ups, idle hooks and table entries to a registry.
// install_all (sim/install.cpp) calls them in one written order.
#pragma once

#include "sim/reader.hpp"

namespace zem::sim {

void install_identity(Registry& registry);
void install_reader_control(Registry& registry);
void install_generic(Registry& registry);
void install_hf_passthrough(Registry& registry);
void install_field_leave(Registry& registry);
void install_search_key(Registry& registry);
void install_classic_tags(Registry& registry);
void install_cn_module(Registry& registry);
void install_epc(Registry& registry);
void install_iso14443a(Registry& registry);
void install_iso15693(Registry& registry);
void install_legic_module(Registry& registry);
void install_legic_reads(Registry& registry);
void install_lf(Registry& registry);
void install_ndef_tags(Registry& registry);
void install_sensor_bus(Registry& registry);
void install_epc_custom(Registry& registry);
void install_lr_reader(Registry& registry);
void install_variosens(Registry& registry);
void install_zema(Registry& registry);
void install_zeml_tarn(Registry& registry);
void install_zeml_sensor(Registry& registry);
void install_zemk(Registry& registry);
void install_zemlog(Registry& registry);

}  // namespace zem::sim
