// SPDX-License-Identifier: Apache-2.0
// zemctl commands of the long-range UHF reader: get or set each of its settings by
// name (lr-get NAME [ARGS], lr-set NAME ARGS).
#include <string>
#include <vector>

#include "tools/commands.hpp"
#include "zemdrv.h"

namespace {

using zemctl::Context;

// Argument 0 is the setting's name in both commands, so the handlers below count their own
// arguments from 1.
uint8_t byte_arg(const Context& c, size_t i) { return static_cast<uint8_t>(c.number(i, 0, 255)); }
uint32_t address_arg(const Context& c, size_t i) {
  // Addresses have at most 24 bits: 0xFFFFFF is the highest one accepted.
  return static_cast<uint32_t>(c.number(i, 0, 0xFFFFFF));
}

// The one-byte settings that can be read.
using ByteGetter = uint32_t (*)(int32_t, uint32_t, uint32_t, uint8_t*);
// Shared by all settings that are read as one byte: the table supplies the driver function and the
// output key. Nothing is printed when the call fails.
uint32_t show_byte(Context& c, ByteGetter get, const char* key) {
  uint8_t v = 0;
  const uint32_t r = get(c.handle, 0, 0, &v);
  if (r == 0) c.out.number(key, v);
  return r;
}

uint32_t show_antenna(Context& c) {
  uint8_t antenna = 0;
  uint16_t value = 0;
  const uint32_t r = c_get_selected_antenna_intprotv4(c.handle, 0, 0, &antenna, &value);
  if (r == 0) {
    c.out.number("antenna", antenna);
    c.out.number("antenna_value", value);
  }
  return r;
}

uint32_t show_hardware(Context& c) {
  // f1, f2 and f3 are shown from their second byte on with fixed lengths of 2, 2 and 3, so each
  // array is one byte longer than what it shows. f6 and reply start with a count that is used, and
  // 256 bytes hold the largest one, 255.
  uint8_t f1[3] = {}, f2[3] = {}, f3[4] = {}, f4 = 0, f5 = 0, f6[256] = {}, reply[256] = {};
  const uint32_t r =
      c_get_hardware_information_intprotv4(c.handle, 0, 0, f1, f2, f3, &f4, &f5, f6, reply);
  if (r == 0) {
    c.out.hex("field1", f1 + 1, 2);
    c.out.hex("field2", f2 + 1, 2);
    c.out.hex("field3", f3 + 1, 3);
    c.out.number("field4", f4);
    c.out.number("field5", f5);
    // The length comes from f6[0], so the text needs no terminating zero.
    c.out.text("text", std::string(reinterpret_cast<const char*>(f6 + 1), f6[0]));
  }
  // Outside the success check on purpose of the count: the reply is shown after a failed call too,
  // as long as it holds at least one byte.
  if (reply[0] != 0) c.out.hex("reply", reply + 1, reply[0]);
  return r;
}

uint32_t show_data_memory(Context& c) {
  uint8_t data[256] = {};
  const uint32_t r =
      c_read_DataMemory_intprotv4(c.handle, 0, 0, address_arg(c, 1), byte_arg(c, 2), data);
  // COUNT is at most 255, and so is the count byte data[0]; together with that byte the answer
  // fits in 256.
  if (r == 0) c.out.hex("data", data + 1, data[0]);
  return r;
}

uint32_t show_date_time(Context& c) {
  uint8_t t[7] = {};
  int32_t offset = 0;
  const uint32_t r = c_get_DateTime_intprotv4(c.handle, 0, 0, &t[0], &t[1], &t[2], &t[3], &t[4],
                                              &t[5], &t[6], &offset);
  if (r == 0) {
    c.out.hex("date_time", t, sizeof t);
    c.out.quantity("utc_offset", offset, "min");
  }
  return r;
}

uint32_t show_battery(Context& c) {
  uint8_t state = 0;
  uint32_t v1 = 0, v2 = 0;
  const uint32_t r = c_get_batstate_intprotv4(c.handle, 0, 0, &state, &v1, &v2, nullptr);
  if (r == 0) {
    c.out.number("battery_state", state);
    c.out.number("battery_value1", v1);
    c.out.number("battery_value2", v2);
  }
  return r;
}

uint32_t show_trigger(Context& c) {
  uint8_t active = 0;
  const uint32_t r = c_get_trigger(c.handle, 0, 0, byte_arg(c, 1), &active);
  // Any value other than 0 counts as active.
  if (r == 0) c.out.boolean("trigger_active", active != 0);
  return r;
}

// Setters: their arguments follow the setting's name.
using ByteSetter = uint32_t (*)(int32_t, uint32_t, uint32_t, uint32_t);
using PairSetter = uint32_t (*)(int32_t, uint32_t, uint32_t, uint32_t, uint8_t);
uint32_t put_byte(Context& c, ByteSetter set) { return set(c.handle, 0, 0, byte_arg(c, 1)); }
// For setters with two byte values, taken from arguments 1 and 2. Both are parsed before the
// driver is called, so a bad second value sends nothing.
uint32_t put_pair(Context& c, PairSetter set) {
  return set(c.handle, 0, 0, byte_arg(c, 1), byte_arg(c, 2));
}

uint32_t put_display(Context& c) {
  const std::string& text = c.text(3);
  // The length is passed as one byte, so 256 would wrap to 0. Bytes are counted, not characters: a
  // letter that takes two bytes in UTF-8 counts twice.
  if (text.size() > 255) throw zemctl::UsageError("display text longer than 255 bytes");
  return c_set_display_intprotv4(c.handle, 0, 0, byte_arg(c, 1), byte_arg(c, 2),
                                 static_cast<uint8_t>(text.size()),
                                 reinterpret_cast<const uint8_t*>(text.data()));
}

uint32_t put_date_time(Context& c) {
  uint8_t t[7];
  // The shift by one skips the setting's name: t[0] comes from argument 1 and t[6] from argument
  // 7, which leaves argument 8 for the offset. The order is the one show_date_time prints.
  for (size_t i = 0; i < 7; ++i) t[i] = byte_arg(c, i + 1);
  // The offset is signed and may be negative, so it cannot go through byte_arg.
  const auto offset = static_cast<int32_t>(c.number(8, -15359, 15359));
  return c_set_DateTime_intprotv4(c.handle, 0, 0, t[0], t[1], t[2], t[3], t[4], t[5], t[6], offset);
}

uint32_t put_data_memory(Context& c) {
  const std::vector<uint8_t> data = c.hex(2);
  // Checked before the driver call; longer data has to be split by the user into several commands
  // with rising addresses.
  if (data.size() > 32) throw zemctl::UsageError("at most 32 data bytes");
  return c_update_DataMemory_intprotv4(c.handle, 0, 0, address_arg(c, 1),
                                       static_cast<uint8_t>(data.size()), data.data());
}

// One row of the settings table. Each function and its argument text must both be set or both be
// nullptr: names tests only the function and then reads the text. An empty text means that the
// setting takes no arguments.
struct Setting {
  const char* name;
  const char* get_args;  // nullptr: cannot be read
  const char* set_args;  // nullptr: cannot be set
  uint32_t (*get)(Context&);
  uint32_t (*set)(Context&);
};

// The rows' order is the order in the help texts and error messages. The lambdas bring driver
// functions of differing signatures to the one form that run calls. The table has to stay above
// the registrations at the end, because their help texts are built from it.
const Setting kSettings[] = {
    {"power", nullptr, "V1 V2", nullptr,
     [](Context& c) { return put_pair(c, c_set_power_intprotv4); }},
    {"rf-state", nullptr, "ACCESS STATE", nullptr,
     [](Context& c) {
       // The user's ACCESS value goes first and a fixed 0 second, whereas most calls here pass 0
       // for both.
       return c_set_RF_state_intprotv4(c.handle, byte_arg(c, 1), 0, byte_arg(c, 2));
     }},
    {"frequency", nullptr, "KHZ", nullptr,
     [](Context& c) {
       // A frequency in kHz does not fit in a byte, so the full 32-bit range is allowed: 865700 is
       // passed on unchanged.
       return c_set_RF_frequency_intprotv4(c.handle, 0, 0,
                                           static_cast<uint32_t>(c.number(1, 0, 0xFFFFFFFF)));
     }},
    {"q", "", "Q", [](Context& c) { return show_byte(c, c_get_Q_intprotv4, "q"); },
     [](Context& c) { return put_byte(c, c_set_Q_intprotv4); }},
    {"auto-hop", "", "V",
     [](Context& c) { return show_byte(c, c_get_AutoHop_intprotv4, "auto_hop"); },
     [](Context& c) { return put_byte(c, c_set_AutoHop_intprotv4); }},
    {"hopping-step", "", "V",
     [](Context& c) { return show_byte(c, c_get_HoppingStep_intprotv4, "hopping_step"); },
     [](Context& c) { return put_byte(c, c_set_HoppingStep_intprotv4); }},
    {"filter-profile", "", "V",
     [](Context& c) { return show_byte(c, c_get_FilterProfile_intprotv4, "filter_profile"); },
     [](Context& c) { return put_byte(c, c_set_FilterProfile_intprotv4); }},
    {"antenna", "", "ANTENNA", show_antenna,
     [](Context& c) { return c_set_selected_antenna_intprotv4(c.handle, 0, 0, byte_arg(c, 1)); }},
    {"hardware", "", nullptr, show_hardware, nullptr},
    {"data-memory", "ADDRESS COUNT", "ADDRESS HEXDATA", show_data_memory, put_data_memory},
    {"erase", nullptr, "ADDRESS COUNT", nullptr,
     [](Context& c) {
       // COUNT goes through byte_arg, so one command erases at most 255.
       return c_erase_DataMemory_intprotv4(c.handle, 0, 0, address_arg(c, 1), byte_arg(c, 2));
     }},
    {"output", nullptr, "V1 V2", nullptr,
     [](Context& c) { return put_pair(c, c_set_output_intprotv4); }},
    {"buzzer", nullptr, "V1 V2", nullptr,
     [](Context& c) { return put_pair(c, c_set_buzzer_intprotv4); }},
    {"led", nullptr, "V1 V2", nullptr, [](Context& c) { return put_pair(c, c_set_led_intprotv4); }},
    {"display", nullptr, "MODE PARAMETER TEXT", nullptr, put_display},
    {"date-time", "", "B1 B2 B3 B4 B5 B6 B7 OFFSET_MINUTES", show_date_time, put_date_time},
    {"soft-reset", nullptr, "", nullptr,
     [](Context& c) { return c_soft_reset_intprotv4(c.handle); }},
    {"stop-script", nullptr, "", nullptr,
     [](Context& c) { return c_stop_script_intprotv4(c.handle); }},
    {"bluetooth", nullptr, "V", nullptr,
     [](Context& c) { return put_byte(c, c_set_bluetooth_intprotv4); }},
    {"battery", "", nullptr, show_battery, nullptr},
    {"trigger", "SELECTOR", nullptr, show_trigger, nullptr},
    {"auto-off", nullptr, "FLAG V", nullptr,
     [](Context& c) {
       // As with rf-state, the first user value takes the place before the fixed 0, and the second
       // follows it.
       return c_set_AutoOffUhf_intprotv4(c.handle, byte_arg(c, 1), 0, byte_arg(c, 2));
     }},
};

std::string names(bool for_set) {
  std::string s;
  for (const Setting& setting : kSettings) {
    // Settings that lack the wanted direction are left out, so names(false) starts with "q,
    // auto-hop" and has no "power".
    if ((for_set ? setting.set : setting.get) == nullptr) continue;
    if (!s.empty()) s += ", ";
    s += setting.name;
    const char* args = for_set ? setting.set_args : setting.get_args;
    // Only a text that is not empty is added: "data-memory ADDRESS COUNT", but plain "battery".
    if (*args) s += std::string(" ") + args;
  }
  return s;
}

uint32_t run(Context& c, bool set) {
  const std::string& name = c.text(0);
  for (const Setting& setting : kSettings) {
    if (name != setting.name) continue;
    auto fn = set ? setting.set : setting.get;
    // A known name used in the wrong direction gets its own message, such as "power cannot be
    // read", and not the one for an unknown name.
    if (fn == nullptr) {
      throw zemctl::UsageError(name + (set ? " cannot be set" : " cannot be read"));
    }
    return fn(c);
  }
  // Reached only when no row matched exactly. The list holds just the names that work in the
  // direction asked for.
  throw zemctl::UsageError("unknown setting " + name + "; one of: " + names(set));
}

}  // namespace

ZEMCTL_COMMAND({.name = "lr-get", .usage = "SETTING [ARGS]",
                .help = "read a long-range reader setting (" + names(false) + ")",
                .run = [](Context& c) { return run(c, false); }, .demo = true,
                .demo_args = {"battery"}, .band = 868});
ZEMCTL_COMMAND({.name = "lr-set", .usage = "SETTING ARGS",
                .help = "set a long-range reader setting (" + names(true) + ")",
                .run = [](Context& c) { return run(c, true); }, .example = "zemctl lr-set q 4", .band = 868});
