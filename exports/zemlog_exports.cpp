// SPDX-License-Identifier: Apache-2.0
// Exports of the zemlog logging device and the zeml sensor data.
#include "exports/guard.hpp"
#include "families/sensors/zemlog.hpp"
#include "families/zema/zeml_sensor.hpp"

using zem::default_driver;
using zem::guarded;
using zem::kFailure;

// Every wrapper: the family function on the process default driver, exceptions kept inside.
#define ZEM_WRAP(call) return guarded(kFailure, [&] { return call; })

extern "C" {

ZEM_API uint8_t pouch_makenibble(uint32_t value) { return zem::zemlog::make_nibble(value); }
ZEM_API uint8_t pouch_makefromnibble(uint8_t bcd) { return zem::zemlog::make_from_nibble(bcd); }

ZEM_API uint32_t zemlog_c_get_time(int32_t handle, uint32_t* year, uint32_t* field_1, uint32_t* field_2,
                                   uint32_t* field_3, uint32_t* field_4, uint32_t* field_5,
                                   uint32_t* spare) {
  ZEM_WRAP(zem::zemlog::get_time(default_driver(), handle, year, field_1, field_2, field_3, field_4,
                                 field_5, spare));
}
ZEM_API uint32_t zemlog_c_set_time(int32_t handle, uint32_t year, uint32_t field_1, uint32_t field_2,
                                   uint32_t field_3, uint32_t field_4, uint32_t field_5) {
  ZEM_WRAP(zem::zemlog::set_time(default_driver(), handle, year, field_1, field_2, field_3, field_4,
                                 field_5));
}
ZEM_API uint32_t zemlog_c_read_block_ee(int32_t handle, uint32_t address, uint32_t count, uint8_t* out) {
  ZEM_WRAP(zem::zemlog::read_block_ee(default_driver(), handle, address, count, out));
}
ZEM_API uint32_t zemlog_c_write_block_ee(int32_t handle, uint32_t address, uint32_t count,
                                         const uint8_t* data) {
  ZEM_WRAP(zem::zemlog::write_block_ee(default_driver(), handle, address, count, data));
}
ZEM_API uint32_t zemlog_c_reset_datasetcount(int32_t handle, uint32_t layout) {
  ZEM_WRAP(zem::zemlog::reset_datasetcount(default_driver(), handle, layout));
}
ZEM_API uint32_t zemlog_c_set_datasetnumber(int32_t handle, uint32_t layout, uint32_t number) {
  ZEM_WRAP(zem::zemlog::set_datasetnumber(default_driver(), handle, layout, number));
}
ZEM_API uint32_t zemlog_c_get_datacount(int32_t handle, uint32_t layout, uint32_t* count, uint32_t* number) {
  ZEM_WRAP(zem::zemlog::get_datacount(default_driver(), handle, layout, count, number));
}
ZEM_API uint32_t zemlog_c_get_dataset(int32_t handle, uint32_t layout, uint32_t record_number,
                                      uint32_t record_count, uint8_t* out) {
  ZEM_WRAP(zem::zemlog::get_dataset(default_driver(), handle, layout, record_number, record_count, out));
}
ZEM_API uint32_t zemlog_c_set_parameters(int32_t handle, uint32_t parameter_1, uint32_t parameter_2,
                                         uint32_t parameter_3, uint32_t parameter_4, uint32_t parameter_5,
                                         uint8_t parameter_6) {
  ZEM_WRAP(zem::zemlog::set_parameters(default_driver(), handle, parameter_1, parameter_2, parameter_3,
                                       parameter_4, parameter_5, parameter_6));
}
ZEM_API uint32_t zemlog_c_get_parameters(int32_t handle, zemlog_parameter_record* record, uint8_t* raw) {
  ZEM_WRAP(zem::zemlog::get_parameters(default_driver(), handle, record, raw));
}
ZEM_API uint32_t zemlog_c_get_state(int32_t handle, uint8_t parameter, double* value_1, double* value_2,
                                    double* value_3, uint8_t* flag, uint8_t* raw) {
  ZEM_WRAP(zem::zemlog::get_state(default_driver(), handle, parameter, value_1, value_2, value_3, flag, raw));
}
ZEM_API uint32_t zemlog_c_set_rollover_flag(int32_t handle, uint32_t flag) {
  ZEM_WRAP(zem::zemlog::set_rollover_flag(default_driver(), handle, flag));
}

ZEM_API uint32_t zeml_c_get_sensor_information(int32_t handle, uint32_t /*ignored*/, uint32_t reader_id_flag,
                                               uint32_t* sensor_id, uint8_t* type, uint8_t* sub_type,
                                               uint8_t* channel_count, uint8_t* channel_codes,
                                               uint8_t* calibration) {
  ZEM_WRAP(zem::zeml_sensor::get_information(default_driver(), handle, reader_id_flag, sensor_id, type,
                                             sub_type, channel_count, channel_codes, calibration));
}
ZEM_API uint32_t zeml_c_get_sensor_data(int32_t handle, uint32_t /*ignored*/, uint32_t reader_id_flag,
                                        uint32_t expected_id, uint8_t expected_type,
                                        uint8_t expected_sub_type, uint8_t* channel_count,
                                        uint8_t* channel_codes, const uint8_t* calibration,
                                        uint8_t* value_count, float* values) {
  const zem::zeml_sensor::Measurement m{.reader_id_flag = reader_id_flag,
                                        .expected_id = expected_id,
                                        .expected_type = expected_type,
                                        .expected_sub_type = expected_sub_type};
  ZEM_WRAP(zem::zeml_sensor::get_data(default_driver(), handle, m, channel_count, channel_codes,
                                      calibration, value_count, values));
}
ZEM_API uint32_t zeml_c_get_sensor_data_extended(int32_t handle, uint32_t reader_id_flag, uint8_t sub_command,
                                                 uint8_t parameter, uint32_t extra_count,
                                                 const uint8_t* extra, uint32_t expected_id,
                                                 uint8_t expected_type, uint8_t expected_sub_type,
                                                 uint8_t* channel_count, uint8_t* channel_codes,
                                                 const uint8_t* calibration, uint8_t* value_count,
                                                 float* values) {
  const zem::zeml_sensor::Measurement m{.reader_id_flag = reader_id_flag,
                                        .sub_command = sub_command,
                                        .parameter = parameter,
                                        .extra_count = extra_count,
                                        .extra = extra,
                                        .expected_id = expected_id,
                                        .expected_type = expected_type,
                                        .expected_sub_type = expected_sub_type};
  ZEM_WRAP(zem::zeml_sensor::get_data(default_driver(), handle, m, channel_count, channel_codes,
                                      calibration, value_count, values));
}

}  // extern "C"
