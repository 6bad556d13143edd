// SPDX-License-Identifier: Apache-2.0
// Exported wrappers of the long-range reader settings.
#include "exports/guard.hpp"
#include "families/uhf/lr_settings.hpp"

namespace {

template <class F>
uint32_t run(F&& f) {
  return zem::guarded(zem::kFailure, [&] { return f(zem::default_driver()); });
}

}  // namespace

using zem::Driver;
namespace uhf = zem::uhf;

extern "C" {

ZEM_API uint32_t c_set_power_intprotv4(int32_t handle, uint32_t, uint32_t, uint32_t value1,
                                       uint8_t value2) {
  return run([&](Driver& d) { return uhf::set_power(d, handle, value1, value2); });
}

ZEM_API uint32_t c_set_RF_state_intprotv4(int32_t handle, uint32_t access, uint32_t,
                                          uint32_t state) {
  return run([&](Driver& d) { return uhf::set_rf_state(d, handle, access, state); });
}

ZEM_API uint32_t c_set_RF_frequency_intprotv4(int32_t handle, uint32_t, uint32_t,
                                              uint32_t frequency_khz) {
  return run([&](Driver& d) { return uhf::set_rf_frequency(d, handle, frequency_khz); });
}

ZEM_API uint32_t c_get_Q_intprotv4(int32_t handle, uint32_t, uint32_t, uint8_t* q) {
  return run([&](Driver& d) { return uhf::get_byte_setting(d, handle, uhf::kSubQ, q); });
}

ZEM_API uint32_t c_set_Q_intprotv4(int32_t handle, uint32_t, uint32_t, uint32_t q) {
  return run([&](Driver& d) { return uhf::set_byte_setting(d, handle, uhf::kSubQ, q); });
}

ZEM_API uint32_t c_get_AutoHop_intprotv4(int32_t handle, uint32_t, uint32_t, uint8_t* value) {
  return run([&](Driver& d) { return uhf::get_byte_setting(d, handle, uhf::kSubAutoHop, value); });
}

ZEM_API uint32_t c_set_AutoHop_intprotv4(int32_t handle, uint32_t, uint32_t, uint32_t value) {
  return run([&](Driver& d) { return uhf::set_byte_setting(d, handle, uhf::kSubAutoHop, value); });
}

ZEM_API uint32_t c_get_HoppingStep_intprotv4(int32_t handle, uint32_t, uint32_t, uint8_t* value) {
  return run(
      [&](Driver& d) { return uhf::get_byte_setting(d, handle, uhf::kSubHoppingStep, value); });
}

ZEM_API uint32_t c_set_HoppingStep_intprotv4(int32_t handle, uint32_t, uint32_t, uint32_t value) {
  return run(
      [&](Driver& d) { return uhf::set_byte_setting(d, handle, uhf::kSubHoppingStep, value); });
}

ZEM_API uint32_t c_get_FilterProfile_intprotv4(int32_t handle, uint32_t, uint32_t, uint8_t* value) {
  return run(
      [&](Driver& d) { return uhf::get_byte_setting(d, handle, uhf::kSubFilterProfile, value); });
}

ZEM_API uint32_t c_set_FilterProfile_intprotv4(int32_t handle, uint32_t, uint32_t, uint32_t value) {
  return run(
      [&](Driver& d) { return uhf::set_byte_setting(d, handle, uhf::kSubFilterProfile, value); });
}

ZEM_API uint32_t c_get_selected_antenna_intprotv4(int32_t handle, uint32_t, uint32_t,
                                                  uint8_t* antenna, uint16_t* value) {
  return run([&](Driver& d) { return uhf::get_selected_antenna(d, handle, antenna, value); });
}

ZEM_API uint32_t c_set_selected_antenna_intprotv4(int32_t handle, uint32_t, uint32_t,
                                                  uint32_t antenna) {
  return run([&](Driver& d) { return uhf::set_selected_antenna(d, handle, antenna); });
}

ZEM_API uint32_t c_soft_reset_intprotv4(int32_t handle) {
  return run([&](Driver& d) { return uhf::soft_reset(d, handle); });
}

ZEM_API uint32_t c_get_hardware_information_intprotv4(int32_t handle, uint32_t, uint32_t,
                                                      uint8_t* info1, uint8_t* info2,
                                                      uint8_t* info3, uint8_t* info4,
                                                      uint8_t* info5, uint8_t* info6,
                                                      uint8_t* reply) {
  return run([&](Driver& d) {
    return uhf::get_hardware_information(d, handle, info1, info2, info3, info4, info5, info6,
                                         reply);
  });
}

ZEM_API uint32_t c_read_DataMemory_intprotv4(int32_t handle, uint32_t, uint32_t, uint32_t address,
                                             uint8_t count, uint8_t* data) {
  return run([&](Driver& d) { return uhf::read_data_memory(d, handle, address, count, data); });
}

ZEM_API uint32_t c_erase_DataMemory_intprotv4(int32_t handle, uint32_t, uint32_t, uint32_t address,
                                              uint8_t count) {
  return run([&](Driver& d) { return uhf::erase_data_memory(d, handle, address, count); });
}

ZEM_API uint32_t c_update_DataMemory_intprotv4(int32_t handle, uint32_t, uint32_t, uint32_t address,
                                               uint8_t count, const uint8_t* data) {
  return run([&](Driver& d) { return uhf::update_data_memory(d, handle, address, count, data); });
}

ZEM_API uint32_t c_set_output_intprotv4(int32_t handle, uint32_t, uint32_t, uint32_t value1,
                                        uint8_t value2) {
  return run([&](Driver& d) { return uhf::set_output(d, handle, value1, value2); });
}

ZEM_API uint32_t c_set_buzzer_intprotv4(int32_t handle, uint32_t, uint32_t, uint32_t value1,
                                        uint8_t value2) {
  return run([&](Driver& d) { return uhf::set_buzzer(d, handle, value1, value2); });
}

ZEM_API uint32_t c_set_led_intprotv4(int32_t handle, uint32_t, uint32_t, uint32_t value1,
                                     uint8_t value2) {
  return run([&](Driver& d) { return uhf::set_led(d, handle, value1, value2); });
}

ZEM_API uint32_t c_set_display_intprotv4(int32_t handle, uint32_t, uint32_t, uint32_t mode,
                                         uint8_t parameter, uint8_t length, const uint8_t* text) {
  return run([&](Driver& d) { return uhf::set_display(d, handle, mode, parameter, length, text); });
}

ZEM_API uint32_t c_get_DateTime_intprotv4(int32_t handle, uint32_t, uint32_t, uint8_t* t1,
                                          uint8_t* t2, uint8_t* t3, uint8_t* t4, uint8_t* t5,
                                          uint8_t* t6, uint8_t* t7, int32_t* offset_minutes) {
  return run([&](Driver& d) {
    uhf::DateTime value;
    const uint32_t result = uhf::get_date_time(d, handle, &value, offset_minutes);
    if (result != zem::kOk) return result;
    uint8_t* outs[7] = {t1, t2, t3, t4, t5, t6, t7};
    for (int i = 0; i < 7; ++i) {
      if (outs[i] != nullptr) *outs[i] = value.bytes[i];
    }
    return result;
  });
}

ZEM_API uint32_t c_set_DateTime_intprotv4(int32_t handle, uint32_t, uint32_t, uint8_t t1,
                                          uint8_t t2, uint8_t t3, uint8_t t4, uint8_t t5,
                                          uint8_t t6, uint8_t t7, int32_t offset_minutes) {
  return run([&](Driver& d) {
    const uhf::DateTime value{{t1, t2, t3, t4, t5, t6, t7}};
    return uhf::set_date_time(d, handle, value, offset_minutes);
  });
}

ZEM_API uint32_t c_stop_script_intprotv4(int32_t handle) {
  return run([&](Driver& d) { return uhf::stop_script(d, handle); });
}

ZEM_API uint32_t c_set_bluetooth_intprotv4(int32_t handle, uint32_t, uint32_t, uint32_t value) {
  return run(
      [&](Driver& d) { return uhf::set_byte_setting(d, handle, uhf::kSubBluetooth, value); });
}

ZEM_API uint32_t c_get_batstate_intprotv4(int32_t handle, uint32_t, uint32_t, uint8_t* state,
                                          uint32_t* value1, uint32_t* value2, uint8_t* reply) {
  return run(
      [&](Driver& d) { return uhf::get_battery_state(d, handle, state, value1, value2, reply); });
}

ZEM_API uint32_t c_get_trigger(int32_t handle, uint32_t, uint32_t, uint8_t selector,
                               uint8_t* active) {
  return run([&](Driver& d) { return uhf::get_trigger(d, handle, selector, active); });
}

ZEM_API uint32_t c_set_AutoOffUhf_intprotv4(int32_t handle, uint32_t flag, uint32_t,
                                            uint32_t value) {
  return run([&](Driver& d) { return uhf::set_auto_off(d, handle, flag, value); });
}

}  // extern "C"
