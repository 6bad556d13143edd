// SPDX-License-Identifier: Apache-2.0
// zem_result_meaning_of: what a result code means for one export, as the description of
// the exports states it; a neutral text for another status from 1 to 62; the general
// meaning for codes the export does not state, an unknown export and null.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "zemdrv.h"

namespace {

struct MeaningCase {
  const char* export_name;
  uint32_t code;
  const char* meaning;
};

const MeaningCase kMeanings[] = {
    // Status 1 is a failed close for one export and an empty field for the identification.
    {"c_closeinterface", 1, "nothing to close, or the close failed"},
    {"c_identify", 1, "no transponder answered (the status of the last family asked)"},
    {"c_identify", 62, "no transponder answered (the status of the last family asked)"},
    // The first line of an export that holds a code gives its meaning: 36 before 1..62.
    {"c_identify", 36,
     "no transponder answered (emulation mode: no transponder present; 868 MHz: the inventory found none)"},
    {"c_identify", 63, "no reply from the reader, a bad reply, or no port open"},
    {"iso15693_read_uid", 1, "the reader's status: no ISO 15693 transponder answered"},
    // The pass-through's status 0xB0 is passed on unchanged by the ISO 14443A selection:
    // above 62, and still no link failure.
    {"iso14443a_read_uid_sak", 176, "no transponder answered (the reader's pass-through status 0xB0)"},
    {"c_transparent_HF", 177, "the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)"},
    {"c_readbytes", 8, "the transponder in the field is not the one addressed"},
    // A status the export states no meaning of: neutral, not another export's meaning.
    {"iso15693_myd_write_byte", 1, "the transponder's or reader's status 1"},
    {"zemd_c_read_block", 62, "the transponder's or reader's status 62"},
    {"c_closeinterface", 36, "the transponder's or reader's status 36"},
    // 0 and link failures the export does not state: the general meaning.
    {"iso15693_myd_write_byte", 0, "success"},
    {"c_set_interface_type", 63, "general failure: no port, no reply, or a bad reply"},
    {"c_identify", 176, "driver failure"},
    // One status, a meaning per family: an empty field for an identifier read, the
    // answer to the second of two requests, the transponder's ISO 15693 error code.
    {"zemd_c_read_ro_code", 5, "the reader's status: no zemd transponder answered"},
    {"zeml_c_prog_protect_code", 5,
     "the reader's status for the programming of the new code (the status for the current code is not looked at)"},
    {"iso15693_myd_read_page", 15,
     "the transponder's error code (its answer had the error flag set), or the reader's status for the pass-through"},
    {"zemp_c_read_block", 5, "the transponder's or reader's status 5"},
    // 36 and 48 of the library: no transponder, no GPS sentence, a checksum or a CRC.
    {"legic_direct_search_txp", 36, "no transponder answered (the reader module's status 5)"},
    {"gps_c_read_data", 36, "no sentence of the kind selected arrived within 1250 ms"},
    {"c_zema_get_log_state", 36, "868 MHz: no transponder with the given EPC answered the inventory"},
    {"icu_c_write_data", 48, "the memory image read to keep the other user bytes has a checksum that does not match"},
    {"c_zema_get_temperature", 48, "the transponder's answer had a wrong CRC (the reader's pass-through status 0xB1)"},
    // 47 only where a block is read back after writing.
    {"ic1_set_access", 47, "block 2 read back after writing differs from the data written"},
    {"zemd_c_write_block", 47, "the transponder's or reader's status 47"},
    // 79: what each export refuses.
    {"zemk_c_read_zone", 79, "more than 32 bytes, or a password shorter than 3 bytes"},
    {"zemp_c_read_block", 79, "a block run that is empty, reversed or longer than four blocks"},
    {"c_variosens_countervalue_to_temp", 79,
     "T1 or T2 missing, or C1 equals C2 (no conversion of counter values to temperatures)"},
    // 63 names what the export checks: a length byte, a confirmation value.
    {"zemd_c_read_block", 63,
     "no port, no reply, a short reply, a bad start byte or CRC, or a length byte other than 16"},
    {"zemd_c_prog_read_protect_code", 63,
     "the confirmation value is 0, no port, no code, no reply to the second request, a short reply, or a bad start byte or CRC"},
    // An unknown export and null: the general meanings.
    {"no_such_export", 1, "nothing to close, or the close failed"},
    {"", 36, "no transponder"},
    {nullptr, 1, "nothing to close, or the close failed"},
    {nullptr, 255, "no port: the port could not be opened or the setting was refused"},
};

TEST(ResultMeanings, EachExportHasItsOwnMeaningOfACode) {
  for (const MeaningCase& c : kMeanings) {
    SCOPED_TRACE(std::string(c.export_name != nullptr ? c.export_name : "(null)") + " " + std::to_string(c.code));
    EXPECT_STREQ(zem_result_meaning_of(c.export_name, c.code), c.meaning);
  }
}

TEST(ResultMeanings, NeverNullAndTheSameStringEachTime) {
  for (uint32_t code : {0u, 1u, 17u, 62u, 63u, 79u, 176u, 255u, 0xFFFFFFFFu}) {
    const char* first = zem_result_meaning_of("c_writebytes", code);
    ASSERT_NE(first, nullptr) << code;
    EXPECT_NE(*first, '\0') << code;
    EXPECT_EQ(first, zem_result_meaning_of("c_writebytes", code)) << code;  // static, not made per call
  }
}

}  // namespace
