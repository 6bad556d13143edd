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
    {"iso15693_myd_write_byte", 63, "general failure: no port, no reply, or a bad reply"},
    {"c_identify", 176, "driver failure"},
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
