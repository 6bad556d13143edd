// SPDX-License-Identifier: Apache-2.0
// The zeml sensor data exports: the measurement's arguments gathered for the family.
#include "core/driver.hpp"
#include "families/zema/zeml_sensor.hpp"

namespace zem::exports {

uint32_t zeml_get_sensor_data(Driver& d, int32_t handle, uint32_t /*ignored*/, uint32_t reader_id_flag,
                              uint32_t expected_id, uint8_t expected_type, uint8_t expected_sub_type,
                              uint8_t* channel_count, uint8_t* channel_codes, const uint8_t* calibration,
                              uint8_t* value_count, float* values) {
  const zeml_sensor::Measurement m{.reader_id_flag = reader_id_flag,
                                   .expected_id = expected_id,
                                   .expected_type = expected_type,
                                   .expected_sub_type = expected_sub_type};
  return zeml_sensor::get_data(d, handle, m, channel_count, channel_codes, calibration, value_count, values);
}

uint32_t zeml_get_sensor_data_extended(Driver& d, int32_t handle, uint32_t reader_id_flag, uint8_t sub_command,
                                       uint8_t parameter, uint32_t extra_count, const uint8_t* extra,
                                       uint32_t expected_id, uint8_t expected_type, uint8_t expected_sub_type,
                                       uint8_t* channel_count, uint8_t* channel_codes, const uint8_t* calibration,
                                       uint8_t* value_count, float* values) {
  const zeml_sensor::Measurement m{.reader_id_flag = reader_id_flag,
                                   .sub_command = sub_command,
                                   .parameter = parameter,
                                   .extra_count = extra_count,
                                   .extra = extra,
                                   .expected_id = expected_id,
                                   .expected_type = expected_type,
                                   .expected_sub_type = expected_sub_type};
  return zeml_sensor::get_data(d, handle, m, channel_count, channel_codes, calibration, value_count, values);
}

}  // namespace zem::exports
