// SPDX-License-Identifier: Apache-2.0
// A stand-in for the PC-Card serial-driver library (libelSerial.so), for tests.
//
// It exports the library's two functions and a few setters through which a test
// steers it: the device name it reports for a slot (a pseudo-terminal, say), whether
// the name query fails, and whether the driver counts as just installed. The calls
// it received are counted so that a test can see what the driver asked.
//
// Initial behaviour comes from the environment, for tests that cannot reach the
// setters: FAKE_ELSERIAL_PORT (device name; unset: no card), FAKE_ELSERIAL_INSTALLED
// ("1": the first install call reports "just installed").
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

struct FakeState {
  bool configured = false;
  std::string port;            // empty: no card in the slot
  int32_t install_result = 0;  // what ELS_InstallElSerialDriver returns
  int32_t name_result = 0;     // non-zero: ELS_GetCOMPortName fails with it
  uint32_t report_size = 0;    // non-zero: the size reported instead of the name's length
  int32_t install_calls = 0;
  int32_t name_calls = 0;
  int32_t last_slot = -1;
  uint32_t last_size_in = 0;
};

std::mutex& lock() {
  static std::mutex m;
  return m;
}

FakeState& state() {
  static FakeState s;
  if (!s.configured) {
    s.configured = true;
    if (const char* port = std::getenv("FAKE_ELSERIAL_PORT")) s.port = port;
    if (const char* inst = std::getenv("FAKE_ELSERIAL_INSTALLED")) s.install_result = std::atoi(inst);
  }
  return s;
}

}  // namespace

extern "C" {

// Returns non-zero when the PC-Card driver was just installed.
__attribute__((visibility("default"))) int32_t ELS_InstallElSerialDriver(void) {
  std::lock_guard<std::mutex> g(lock());
  FakeState& s = state();
  ++s.install_calls;
  return s.install_result;
}

// Writes the slot's device name (zero-terminated) into name, *size bytes of room.
// 0 on success with *size the name's length; non-zero (and *size 0) with no card.
__attribute__((visibility("default"))) int32_t ELS_GetCOMPortName(uint16_t slot, char* name,
                                                                  uint32_t* size) {
  std::lock_guard<std::mutex> g(lock());
  FakeState& s = state();
  ++s.name_calls;
  s.last_slot = slot;
  s.last_size_in = size != nullptr ? *size : 0;
  if (name == nullptr || size == nullptr) return 1;
  if (s.name_result != 0 || s.port.empty()) {
    *size = 0;
    return s.name_result != 0 ? s.name_result : 1;
  }
  if (s.port.size() + 1 > *size) {
    *size = 0;
    return 2;
  }
  std::memcpy(name, s.port.c_str(), s.port.size() + 1);
  *size = s.report_size != 0 ? s.report_size : static_cast<uint32_t>(s.port.size());
  return 0;
}

// --- steering, for tests --------------------------------------------------------

// Sets the device name of the card (nullptr or "": no card), the install result and
// a forced failure result of the name query (0: none); resets the call counters.
__attribute__((visibility("default"))) void fake_elserial_configure(const char* port,
                                                                    int32_t install_result,
                                                                    int32_t name_result) {
  std::lock_guard<std::mutex> g(lock());
  FakeState& s = state();
  s.port = port != nullptr ? port : "";
  s.install_result = install_result;
  s.name_result = name_result;
  s.report_size = 0;
  s.install_calls = 0;
  s.name_calls = 0;
  s.last_slot = -1;
  s.last_size_in = 0;
}

// Makes the name query succeed but report this size (0: the name's length).
__attribute__((visibility("default"))) void fake_elserial_report_size(uint32_t size) {
  std::lock_guard<std::mutex> g(lock());
  state().report_size = size;
}

// What the driver asked: install calls, name calls, last slot and last room offered.
__attribute__((visibility("default"))) void fake_elserial_calls(int32_t* install_calls,
                                                                int32_t* name_calls,
                                                                int32_t* last_slot,
                                                                uint32_t* last_size_in) {
  std::lock_guard<std::mutex> g(lock());
  const FakeState& s = state();
  if (install_calls != nullptr) *install_calls = s.install_calls;
  if (name_calls != nullptr) *name_calls = s.name_calls;
  if (last_slot != nullptr) *last_slot = s.last_slot;
  if (last_size_in != nullptr) *last_size_in = s.last_size_in;
}

}  // extern "C"
