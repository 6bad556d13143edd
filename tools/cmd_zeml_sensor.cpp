// SPDX-License-Identifier: Apache-2.0
// zemctl commands of the zeml transponder's digital sensors: which sensor is attached,
// and its reading in physical units.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tools/commands.hpp"
#include "zemdrv.h"

namespace {

using zemctl::Context;

struct Sensor {
  uint32_t id = 0;
  uint8_t type = 0, sub_type = 0, channel_count = 0, codes[3] = {};
  uint8_t calibration[256] = {};
};

uint32_t identify(Context& c, Sensor* s) {
  return zeml_c_get_sensor_information(c.handle, 0, 1, &s->id, &s->type, &s->sub_type, &s->channel_count,
                                       s->codes, s->calibration);
}

struct Quantity {
  const char* key;
  const char* unit;  // "" for a value of no known unit
};

// What a channel of each format code measures, and its unit.
Quantity quantity(uint8_t code) {
  switch (code) {
    case 0:
    case 1:
    case 6: return {"temperature", zemctl::kCelsius};
    case 3: return {"humidity", "%RH"};
    case 4: return {"pressure", "mbar"};
    case 8: return {"acceleration", "g"};
    default: return {"value", ""};
  }
}

void report_sensor(Context& c, const Sensor& s) {
  c.out.hex_number("sensor_id", s.id, 6);
  c.out.number("type", s.type);
  c.out.number("sub_type", s.sub_type);
  c.out.number("channels", s.channel_count);
  if (s.channel_count <= 3) c.out.hex("channel_codes", s.codes, s.channel_count);
}

uint32_t information(Context& c) {
  Sensor s;
  const uint32_t r = identify(c, &s);
  if (r == 0) {
    report_sensor(c, s);
    if (s.calibration[0] > 0) c.out.hex("calibration", s.calibration + 1, s.calibration[0]);
  }
  return r;
}

uint32_t sensor_read(Context& c) {
  Sensor s;
  uint32_t r = identify(c, &s);
  if (r != 0) return r;
  report_sensor(c, s);
  uint8_t count = 0;
  float values[5] = {};
  r = zeml_c_get_sensor_data(c.handle, 0, 1, s.id, s.type, s.sub_type, &s.channel_count, s.codes,
                             s.calibration, &count, values);
  if (r != 0) return r;
  // Values beyond the channels (a four-channel temperature sensor and its mean) take the
  // last channel's quantity; repeated quantities are numbered.
  std::vector<Quantity> quantities;
  std::map<std::string, int> seen;
  for (uint8_t i = 0; i < count && i < 5; ++i) {
    const uint8_t channel = s.channel_count == 0 ? 0 : (i < s.channel_count ? i : s.channel_count - 1);
    quantities.push_back(s.channel_count == 0 ? Quantity{"value", ""} : quantity(s.codes[channel]));
    ++seen[quantities.back().key];
  }
  for (size_t i = 0; i < quantities.size(); ++i) {
    const std::string name = quantities[i].key;
    const std::string key = seen[name] > 1 ? name + "_" + std::to_string(i) : name;
    if (*quantities[i].unit != '\0') c.out.quantity(key, values[i], quantities[i].unit);
    else c.out.real(key, values[i]);
  }
  return 0;
}

}  // namespace

ZEMCTL_COMMAND({.name = "zeml-sensor-info", .help = "identify the sensor of a zeml transponder",
                .run = information, .demo = true, .band = 1356});
ZEMCTL_COMMAND({.name = "zeml-sensor-read", .help = "read a zeml sensor's values in physical units",
                .run = sensor_read, .demo = true, .band = 1356});
