// SPDX-License-Identifier: Apache-2.0
// Settings and status values through the exports: load-time defaults, validation of
// every setter (a refused value leaves the old one), the EPC filter store byte by
// byte, and the liveness probe of c_get_handle.
#include <gtest/gtest.h>

#include <array>

#include "core/driver.hpp"
#include "core/link.hpp"
#include "core/settings.hpp"
#include "platform/scripted.hpp"
#include "zemdrv.h"

namespace zem {
namespace {

using platform::to_hex;

class SettingsTest : public ::testing::Test {
 protected:
  // The exports work on one default driver shared by the whole process, so each test resets it
  // onto its own scripted platform. The platform member is declared before the device reference
  // because add_device needs it already built.
  SettingsTest() : device(platform.add_device(L"COM2:")) { reset_default_driver(&platform); }
  // The destructor body runs before the members are destroyed, so the default driver is taken off
  // this platform while the platform still exists.
  ~SettingsTest() override { reset_default_driver(nullptr); }

  Driver& d() { return default_driver(); }
  // Each byte prints as two digits with a space between, so byte n starts at character 3 * n and
  // the first n bytes are substr(0, 3 * n - 1). The tests below cut the dump that way.
  std::string filter_store() {
    std::array<uint8_t, kEpcFilterSize> store{};
    drv_copy_epc_filter(d(), store.data());
    return to_hex(store.data(), store.size());
  }

  platform::ScriptedPlatform platform;
  platform::ScriptedDevice& device;
};

TEST_F(SettingsTest, LoadTimeDefaults) {
  EXPECT_EQ(c_get_interface_type(), 1356);
  // The stored value is -1, automatic; the getter resolves it to 3 under the default interface
  // type 1356. The field and the getter therefore differ on purpose.
  EXPECT_EQ(d().settings.protocol_type, -1);
  EXPECT_EQ(c_get_protocol_type(), 3);
  EXPECT_EQ(c_get_timeout(), 1000u);
  EXPECT_EQ(c_get_system_mask(), 0xFFFFu);
  EXPECT_EQ(c_get_transponder_page(), 3u);
  EXPECT_EQ(c_get_EPC_extended_parameter(), 0u);
  EXPECT_EQ(c_get_extended_status_information(), 0u);
  EXPECT_EQ(c_get_handle(), -1);
  EXPECT_EQ(d().settings.handle, -1);
  EXPECT_EQ(drv_get_transponder_type(d()), 1);
  EXPECT_EQ(drv_get_access_state(d()), 0xFF);
  EXPECT_EQ(drv_get_memory_size(d()), 992u);
  EXPECT_FALSE(drv_is_emulation(d()));
  EXPECT_FALSE(drv_is_tag_present(d()));
  EXPECT_FALSE(drv_is_identify_all(d()));
  EXPECT_EQ(d().settings.last_uid, (std::array<uint8_t, 8>{}));
  EXPECT_EQ(d().link.port_type, 0u);
  EXPECT_EQ(d().link.port_name, L"COM2:");
  EXPECT_EQ(d().link.sequence, 0);
  EXPECT_EQ(filter_store(), to_hex(std::vector<uint8_t>(48, 0)));
  uint32_t major = 0, minor = 0;
  EXPECT_EQ(c_get_driver_version(&major, &minor), 0u);
  EXPECT_EQ(major, 16u);
  EXPECT_EQ(minor, 85u);
}

TEST_F(SettingsTest, TimeoutAccepts1To4999) {
  // Both edges are outside the range: 0 and 5000 are refused. The old value is checked after every
  // refusal, not just after the last.
  for (uint32_t refused : {0u, 5000u, 5001u, 0xFFFFFFFFu}) {
    EXPECT_EQ(c_set_timeout(refused), 63u) << refused;
    EXPECT_EQ(c_get_timeout(), 1000u);
  }
  EXPECT_EQ(c_set_timeout(4999), 0u);
  EXPECT_EQ(c_get_timeout(), 4999u);
  EXPECT_EQ(c_set_timeout(1), 0u);
  EXPECT_EQ(c_get_timeout(), 1u);
}

TEST_F(SettingsTest, SystemMaskRefusesZero) {
  EXPECT_EQ(c_set_system_mask(0), 63u);
  EXPECT_EQ(c_get_system_mask(), 0xFFFFu);
  // The top bit is set to show that the mask is kept as a full unsigned 32-bit value.
  EXPECT_EQ(c_set_system_mask(0x80000001u), 0u);
  EXPECT_EQ(c_get_system_mask(), 0x80000001u);
}

TEST_F(SettingsTest, ProtocolTypeValidation) {
  for (int32_t good : {2, 3, 4, 4097, 4098, 4099, 4100, -1}) {
    EXPECT_EQ(c_set_protocol_type(good), 0u) << good;
    // The field is compared rather than the getter, because the getter would turn the last case,
    // -1, into 3.
    EXPECT_EQ(d().settings.protocol_type, good);
  }
  // Starts from an explicit 4098, so that a refused value which fell back to automatic would show
  // up as 3.
  ASSERT_EQ(c_set_protocol_type(4098), 0u);
  for (int32_t bad : {5, 0, 1, -2, 4096, 4101, 868}) {
    EXPECT_EQ(c_set_protocol_type(bad), 79u) << bad;
    EXPECT_EQ(c_get_protocol_type(), 4098);
  }
}

TEST_F(SettingsTest, AutomaticProtocolFollowsTheBand) {
  // The automatic type is resolved on each read, not when it is set: -1 is stored once, and the
  // getter then goes 3, 4, 3 as the interface type changes.
  ASSERT_EQ(c_set_protocol_type(-1), 0u);
  EXPECT_EQ(c_get_protocol_type(), 3);
  ASSERT_EQ(c_set_interface_type(868), 0u);
  EXPECT_EQ(c_get_protocol_type(), 4);
  ASSERT_EQ(c_set_interface_type(125), 0u);
  EXPECT_EQ(c_get_protocol_type(), 3);
  // An explicit type is returned as it is, also under 868.
  ASSERT_EQ(c_set_interface_type(868), 0u);
  ASSERT_EQ(c_set_protocol_type(2), 0u);
  EXPECT_EQ(c_get_protocol_type(), 2);
}

TEST_F(SettingsTest, UncheckedSetters) {
  EXPECT_EQ(c_set_handle(0x12345678), 0u);
  EXPECT_EQ(d().settings.handle, 0x12345678);
  EXPECT_EQ(c_set_transponder_page(0xFFFFFFFFu), 0u);
  EXPECT_EQ(c_get_transponder_page(), 0xFFFFFFFFu);
  c_set_EPC_extended_parameter(0x1234);
  EXPECT_EQ(c_get_EPC_extended_parameter(), 0x34u);  // low 8 bits only
}

TEST_F(SettingsTest, EmulationAndTagPresentFlags) {
  EXPECT_EQ(c_emul_on(), 0u);
  EXPECT_TRUE(drv_is_emulation(d()));
  EXPECT_EQ(c_tag_appeared(), 0u);
  EXPECT_TRUE(drv_is_tag_present(d()));
  EXPECT_EQ(c_tag_disappeared(), 0u);
  EXPECT_FALSE(drv_is_tag_present(d()));
  EXPECT_EQ(c_emul_off(), 0u);
  EXPECT_FALSE(drv_is_emulation(d()));
}

// Every first value set here differs from its load-time default (1, 0xFF, 992, false), so a setter
// that did nothing would fail.
TEST_F(SettingsTest, InternalAccessors) {
  drv_set_transponder_type(d(), 0xF5);
  EXPECT_EQ(drv_get_transponder_type(d()), 0xF5);
  drv_set_access_state(d(), 0x00);
  EXPECT_EQ(drv_get_access_state(d()), 0x00);
  drv_set_memory_size(d(), 2048);
  EXPECT_EQ(drv_get_memory_size(d()), 2048u);
  drv_set_identify_all(d(), true);
  EXPECT_TRUE(drv_is_identify_all(d()));
  drv_set_identify_all(d(), false);
  EXPECT_FALSE(drv_is_identify_all(d()));
}

TEST_F(SettingsTest, EpcFilterBeforeAnyIsSet) {
  // The 0xEE fill shows that a refused read leaves the caller's variables untouched.
  uint8_t bank = 0xEE, bits = 0xEE, mask[42] = {0xEE};
  uint32_t pointer = 0xEEEE;
  EXPECT_EQ(c_get_EPC_filter(&bank, &pointer, &bits, mask), 79u);
  EXPECT_EQ(bank, 0xEE);
  EXPECT_EQ(pointer, 0xEEEEu);
  uint8_t afi = 0xEE;
  EXPECT_EQ(c_get_AFI_mask(&afi), 79u);
  EXPECT_EQ(afi, 0xEE);
}

TEST_F(SettingsTest, EpcFilterStoreLayout) {
  const uint8_t mask[] = {0xAB, 0xC0};
  ASSERT_EQ(c_set_EPC_filter(1, 200, 12, mask), 0u);
  // The length 07 counts what follows it: bank 01, three pointer bytes, the bit count 0C and two
  // mask bytes. Pointer 200 is 1 * 128 + 72, stored as 81 48 and padded with 00.
  EXPECT_EQ(filter_store().substr(0, 8 * 3 - 1), "07 01 81 48 00 0C AB C0");
  uint8_t bank = 0, bits = 0, out[42] = {};
  uint32_t pointer = 0;
  ASSERT_EQ(c_get_EPC_filter(&bank, &pointer, &bits, out), 0u);
  EXPECT_EQ(bank, 1);
  EXPECT_EQ(pointer, 200u);
  EXPECT_EQ(bits, 12);
  EXPECT_EQ(to_hex(out, 3), "AB C0 00");  // ceil(12 / 8) = 2 mask bytes copied
}

// The bit pointer's EBV form at each size boundary, and how it reads back.
TEST_F(SettingsTest, EpcFilterPointerEbv) {
  // Each EBV byte carries seven bits, and its high bit says that another byte follows. Three bytes
  // hold 21 bits, so 0x1FFFFF is the largest pointer; a larger or negative one is still accepted
  // but stored as 0.
  const struct {
    int32_t pointer;
    const char* ebv;
    uint32_t read_back;
  } cases[] = {
      {0, "00 00 00", 0},           {127, "7F 00 00", 127},         {128, "81 00 00", 128},
      {16383, "FF 7F 00", 16383},   {16384, "81 80 00", 16384},     {0x1FFFFF, "FF FF 7F", 0x1FFFFF},
      {0x200000, "00 00 00", 0},    {-1, "00 00 00", 0},
  };
  const uint8_t mask[] = {0x5A};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pointer);
    ASSERT_EQ(c_set_EPC_filter(2, c.pointer, 8, mask), 0u);
    // Skips the length and bank bytes, three characters each, and takes the three pointer bytes.
    EXPECT_EQ(filter_store().substr(6, 8), c.ebv);
    uint8_t bank = 0, bits = 0, out[42] = {};
    // Preset to a value no case expects, so a read back of 0 must have been written by the call.
    uint32_t pointer = 0xFFFF;
    ASSERT_EQ(c_get_EPC_filter(&bank, &pointer, &bits, out), 0u);
    EXPECT_EQ(pointer, c.read_back);
  }
}

TEST_F(SettingsTest, EpcFilterMaskLengths) {
  uint8_t mask[48];
  // Every mask byte is different, so out[31] can only be the 32nd one: 0xA0 + 31 = 0xBF. The zero
  // in out[32] shows that copying stopped there.
  for (int i = 0; i < 48; ++i) mask[i] = static_cast<uint8_t>(0xA0 + i);
  // 255 bits: 32 mask bytes, the longest a bit-length byte can describe.
  ASSERT_EQ(c_set_EPC_filter(3, 32, 255, mask), 0u);
  uint8_t bank = 0, bits = 0, out[42] = {};
  uint32_t pointer = 0;
  ASSERT_EQ(c_get_EPC_filter(&bank, &pointer, &bits, out), 0u);
  EXPECT_EQ(bits, 255);
  EXPECT_EQ(filter_store().substr(0, 2), "25");  // 32 + 5
  EXPECT_EQ(out[31], 0xBF);
  EXPECT_EQ(out[32], 0x00);

  // 256 bits and more would read back wrong (the length byte holds 0..255), and
  // more than 42 mask bytes do not fit the store: refused, the filter unchanged.
  const std::string before = filter_store();
  // 336 bits are 42 bytes, which would still fill the 48-byte store exactly (6 + 42), but the bit
  // count does not fit its byte. 337 bits need a 43rd mask byte as well.
  for (int32_t refused : {256, 336, 337, 1000, -1, -8}) {
    EXPECT_EQ(c_set_EPC_filter(1, 0, refused, mask), 79u) << refused;
    EXPECT_EQ(filter_store(), before);
  }
  // A missing mask is refused too.
  EXPECT_EQ(c_set_EPC_filter(1, 0, 8, nullptr), 79u);
  EXPECT_EQ(filter_store(), before);

  // Zero bits store a length of 5: no filter.
  ASSERT_EQ(c_set_EPC_filter(1, 0, 0, mask), 0u);
  EXPECT_EQ(c_get_EPC_filter(&bank, &pointer, &bits, out), 79u);
}

TEST_F(SettingsTest, AfiMaskIsBankOnePointer24) {
  ASSERT_EQ(c_set_AFI_mask(0x33), 0u);
  // The AFI is an ordinary one-byte filter: length 06 (5 + 1), bank 01, pointer 24 as 18 00 00, 08
  // bits. It shares the store with the EPC filter, so setting one replaces the other.
  EXPECT_EQ(filter_store().substr(0, 7 * 3 - 1), "06 01 18 00 00 08 33");
  uint8_t afi = 0;
  EXPECT_EQ(c_get_AFI_mask(&afi), 0u);
  EXPECT_EQ(afi, 0x33);
  // Set through the EPC filter with bank 1 and pointer 24, the AFI reads back too.
  const uint8_t mask[] = {0x44, 0x55};
  // With a 16-bit mask the AFI is the first mask byte.
  ASSERT_EQ(c_set_EPC_filter(1, 24, 16, mask), 0u);
  EXPECT_EQ(c_get_AFI_mask(&afi), 0u);
  EXPECT_EQ(afi, 0x44);
  // Bank and pointer must both match: first the bank is wrong, then at 25 the pointer, and each
  // alone is enough for a refusal.
  ASSERT_EQ(c_set_EPC_filter(3, 24, 8, mask), 0u);
  afi = 0xEE;
  EXPECT_EQ(c_get_AFI_mask(&afi), 79u);
  EXPECT_EQ(afi, 0xEE);
  ASSERT_EQ(c_set_EPC_filter(1, 25, 8, mask), 0u);
  EXPECT_EQ(c_get_AFI_mask(&afi), 79u);
}

TEST_F(SettingsTest, GetHandleWithoutAPort) {
  ASSERT_EQ(c_set_handle(0), 0u);
  EXPECT_EQ(c_get_handle(), -1);  // port type 0: 0 means no port
  // Changing the port type keeps the stored handle: the 0 set above comes back here, and 4321
  // later survives the change from type 5 to 4.
  c_set_port_type(6, nullptr);
  EXPECT_EQ(c_get_handle(), 0);   // types 4, 5 and 6 return the stored value unprobed
  c_set_port_type(5, nullptr);
  ASSERT_EQ(c_set_handle(4321), 0u);
  EXPECT_EQ(c_get_handle(), 4321);
  c_set_port_type(4, nullptr);
  EXPECT_EQ(c_get_handle(), 4321);
  c_set_port_type(3, nullptr);
  EXPECT_EQ(c_get_handle(), -1);  // probed: 4321 is no port the platform knows
}

TEST_F(SettingsTest, GetHandleProbesAndClosesAVanishedPort) {
  const int32_t h = c_openinterface(nullptr);
  ASSERT_GT(h, 0);
  EXPECT_EQ(c_get_handle(), h);
  EXPECT_TRUE(device.is_open());
  // Drops what opening the port recorded, so the checks below see only what the probe and the
  // close do.
  device.clear_records();
  const uint32_t before = platform.now();
  // c_get_handle itself notices the loss: its probe fails, it closes the port and returns -1
  // instead of the stored handle.
  device.vanished = true;
  EXPECT_EQ(c_get_handle(), -1);
  // The close was tried: 100 ms pause after the (refused) DTR drop.
  EXPECT_EQ(platform.now() - before, 100u);
  EXPECT_TRUE(device.line_calls().empty());
}

TEST_F(SettingsTest, GetHandleOfALivePortCostsNoTime) {
  const int32_t h = c_openinterface(nullptr);
  ASSERT_GT(h, 0);
  device.clear_records();
  const uint32_t before = platform.now();
  // The probe must have no effect a caller could notice: the clock stands still, no line changes
  // and nothing is written. Three calls show that it can be repeated and leaves the handle valid.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c_get_handle(), h);
  EXPECT_EQ(platform.now(), before);
  EXPECT_TRUE(device.line_calls().empty());
  EXPECT_TRUE(device.writes().empty());
}

}  // namespace
}  // namespace zem
