// SPDX-License-Identifier: Apache-2.0
// zemdrv.hpp: the C++ face of the zemdrv driver library (header-only, C++17).
//
// A thin layer over the C exports of zemdrv.h and nothing else: it works with any build
// of the library, and the library's ABI stays the C one. zem::Reader owns a driver
// context and the port opened in it, and closes both in its destructor:
//
//   #include <zemdrv.hpp>
//   zem::Reader reader("/dev/ttyUSB0", zem::band::hf);
//   std::vector<std::uint8_t> id = reader.identify();
//   std::vector<std::uint8_t> data = reader.read(0, 16);
//   reader.write(0, {0x01, 0x02, 0x03, 0x04});
//   std::error_code ec;
//   reader.identify(ec);
//   if (ec == zem::errc::no_transponder) { /* empty field */ }
//
// Results. Every operation comes twice, as std::filesystem's do: one throws zem::error
// (a std::system_error that names the export that failed), the other takes a
// std::error_code& and throws no zem::error. A code's value is the export's result code
// as the library returned it, and its category is the export's own
// (zem::category("c_identify"): name() is the export's name, message() the meaning of
// the code for that export). zem::errc names the library's result codes as error
// conditions, so `ec == zem::errc::no_transponder` holds for whatever each export answers
// when the field is empty (36, or a code its description marks so: the reader's
// "nothing there" status 1 that the generic identification, memory and temperature
// exports pass on at 125 kHz and 13.56 MHz, the last probe's status of c_identify, the
// pass-through's 176 of iso14443a_read_uid_sak).
// zem::category() is the library's own category, that of the conditions. As with any
// header-only category, the categories belong to the program image that includes this
// header: a plugin built with its own copy has categories of its own.
//
// Identifiers. read() and write() with an identifier reach that transponder even when
// others are in the field (an ISO 15693 UID at 13.56 MHz and an EPC at 868 MHz are
// addressed directly; see read()). Identifiers come and go in the library's order, ISO
// 15693 UIDs least significant byte first (E0 last); display_order(), library_order()
// and identifier_text() turn them into the order people write them (E0 04 ...) and back.
//
// Threads. The rules of the C interface carry over. A Reader is used by one thread at a
// time, or under the caller's own lock (its own state, such as the identifier it
// addresses, is not guarded; the exports it calls are, so the lock only has to keep the
// Reader's calls apart). Readers on different ports, each with a context of its own,
// run in parallel and share nothing. A Reader may move to another thread between
// calls. Each call binds the Reader's context to the calling thread for its duration
// and restores the thread's binding afterwards, so the thread's plain C calls keep
// working on the context they had.
// A Watch or an NdefTag works through its Reader and is bound by the same rules (for a
// Watch's end() see Watch); zem::ndef_decode runs in the calling thread's own context.
//
// Family commands: handle() is the first argument of the family exports; call() runs
// any export in the Reader's context and returns what it returns, run() (ZEM_RUN, which
// names the export itself) does the same and reports a result other than 0 as an error:
//
//   std::uint8_t uid[9] = {};
//   ZEM_RUN(reader, iso15693_read_uid, reader.handle(), uid);  // throws zem::error
//   std::uint32_t r = reader.call(iso15693_read_uid, reader.handle(), uid);  // the code
//
// Tag events: zem::Watch runs the library's watch (zem_watch_*) in a Reader's context:
//
//   zem::Watch watch = reader.watch({{zem::band::hf}, 100, 1000});  // bands, period, hold-off
//   zem::WatchEvent event;
//   while (watch.next(event, 500) || !watch.ended()) ...     // false: nothing within 500 ms
//
// NDEF messages: reader.ndef() is the message of the transponder in the field (Type 2:
// NTAG, Ultralight; Type 5: ISO 15693), its records zem::NdefRecord values:
//
//   reader.ndef().write({zem::NdefRecord::uri("https://example.com"), zem::NdefRecord::text("hello")});
//   for (const zem::NdefRecord& record : reader.ndef().read())
//     if (std::optional<std::string> uri = record.as_uri()) ...
//   reader.ndef({zem::NdefTarget::type5, uid}).format();  // the ISO 15693 transponder with uid
#ifndef ZEMDRV_HPP
#define ZEMDRV_HPP

#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "zemdrv.hpp needs C++17 or later"
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "zemdrv.h"

namespace zem {

// The radio band (the interface type of c_set_interface_type). The line modes 5 and 16
// are interface types too: static_cast<zem::band>(5).
enum class band : std::int32_t { lf = 125, hf = 1356, uhf = 868 };

// How the port is reached (c_set_port_type). A Reader opens its port by name, so the
// types that take a host's handle (3, 5, 6) come through Reader::borrow.
enum class port_type : std::uint32_t { com = 0, pc_card = 1, sequenced = 2 };

// The frame protocol chosen from the band (3 classic at 125 kHz and 13.56 MHz, 4 at
// 868 MHz); any type of c_set_protocol_type may be given instead.
inline constexpr std::int32_t protocol_automatic = -1;

// The library's named result codes, as error conditions.
enum class errc : int {
  close_failed = static_cast<int>(ZEM_CLOSE_FAILED),
  wrong_transponder = static_cast<int>(ZEM_WRONG_TRANSPONDER),
  out_of_range = static_cast<int>(ZEM_OUT_OF_RANGE),
  no_transponder = static_cast<int>(ZEM_NO_TRANSPONDER),
  verify_failed = static_cast<int>(ZEM_VERIFY_FAILED),
  checksum_mismatch = static_cast<int>(ZEM_CHECKSUM_MISMATCH),
  transponder_nak = static_cast<int>(ZEM_TRANSPONDER_NAK),
  ndef_not_formatted = static_cast<int>(ZEM_NDEF_NOT_FORMATTED),
  ndef_read_only = static_cast<int>(ZEM_NDEF_READ_ONLY),
  ndef_too_large = static_cast<int>(ZEM_NDEF_TOO_LARGE),
  ndef_no_message = static_cast<int>(ZEM_NDEF_NO_MESSAGE),
  ndef_formatted_otherwise = static_cast<int>(ZEM_NDEF_FORMATTED_OTHERWISE),
  ndef_not_confirmed = static_cast<int>(ZEM_NDEF_NOT_CONFIRMED),
  ndef_malformed = static_cast<int>(ZEM_NDEF_MALFORMED),
  failure = static_cast<int>(ZEM_FAILURE),
  not_supported = static_cast<int>(ZEM_NOT_SUPPORTED),
  no_port = static_cast<int>(ZEM_NO_PORT),
  context_in_use = static_cast<int>(ZEM_CONTEXT_IN_USE),
  no_context = static_cast<int>(ZEM_NO_CONTEXT),
};

}  // namespace zem

namespace std {
template <>
struct is_error_condition_enum<zem::errc> : true_type {};
}  // namespace std

namespace zem {

const std::error_category& category() noexcept;

namespace detail {

// The codes other than 36 by which an export says that no transponder answered: the
// reader's status 1 that the generic exports pass on at 125 kHz and 13.56 MHz, the last
// probe's status of c_identify, the pass-through's 0xB0 (176) of the ISO 14443A selection.
struct EmptyFieldCodes {
  const char* export_name;
  int low, high;
};
// Generated from exports/exports.txt (its empty lines; edit there, then
// cmake --build build --target zemdrv_header): export, lowest and highest code.
inline constexpr EmptyFieldCodes kEmptyFieldCodes[] = {
    {"c_get_temperature", 1, 1},
    {"c_identify", 1, 62},
    {"c_identify_all", 1, 1},
    {"c_identify_all2", 1, 1},
    {"c_readbytes", 1, 1},
    {"c_transparent_HF", 176, 176},
    {"c_writebytes", 1, 1},
    {"c_zema_get_battery_level", 176, 176},
    {"c_zema_get_log_state", 176, 176},
    {"c_zema_get_measurement_setup", 176, 176},
    {"c_zema_get_temperature_log", 176, 176},
    {"c_zema_init", 176, 176},
    {"c_zema_set_log_limits", 176, 176},
    {"c_zema_set_log_mode", 176, 176},
    {"c_zema_set_passive", 176, 176},
    {"c_zema_set_password", 176, 176},
    {"c_zema_start_log", 176, 176},
    {"c_zema_verify_password", 176, 176},
    {"fdxb_c_read_identifier", 1, 62},
    {"ic1_c_read_serial", 1, 62},
    {"icu_c_read_uid", 1, 62},
    {"iso14443a_read_uid_sak", 176, 176},
    {"iso15693_read_uid", 1, 62},
    {"legic_c_read_uid", 1, 62},
    {"mifare_ul_c_read_uid", 1, 62},
    {"picotag_c_read_uid", 1, 62},
    {"psk_1_c_read_identifier", 1, 62},
    {"psk_2_c_read_identifier", 1, 62},
    {"unique_c_read_identifier", 1, 62},
    {"zemd_c_read_ro_code", 1, 62},
    {"zemd_c_read_ro_readonly", 1, 62},
    {"zemg_c_read_complete_uid", 1, 62},
    {"zemg_c_read_uid", 1, 62},
    {"zemk_c_read_uid", 1, 62},
    {"zeml_c_read_ro_code", 1, 62},
};
// End of the generated codes.

inline bool says_empty_field(const char* export_name, int code) noexcept {
  if (export_name == nullptr) return false;
  for (const EmptyFieldCodes& c : kEmptyFieldCodes)
    if (code >= c.low && code <= c.high && std::strcmp(c.export_name, export_name) == 0) return true;
  return false;
}

// The library's named code that a result of this export stands for.
inline int condition_of(const char* export_name, int code) noexcept {
  return says_empty_field(export_name, code) ? static_cast<int>(ZEM_NO_TRANSPONDER) : code;
}

// What a result code of an export means (export_name null: of no export in particular).
// The one place that turns a result into text: the library's text of what the code means
// for that export (zem_result_meaning_of).
inline std::string meaning(const char* export_name, int code) {
  if (code < 0) return "unknown result " + std::to_string(code);
  return zem_result_meaning_of(export_name, static_cast<std::uint32_t>(code));
}

class LibraryCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "zemdrv"; }
  std::string message(int code) const override { return meaning(nullptr, code); }
};

// The category of one export's results; name() is the export's name.
class ExportCategory final : public std::error_category {
 public:
  explicit ExportCategory(std::string export_name) : export_name_(std::move(export_name)) {}
  const char* name() const noexcept override { return export_name_.c_str(); }
  std::string message(int code) const override { return meaning(export_name_.c_str(), code); }
  std::error_condition default_error_condition(int code) const noexcept override {
    return {condition_of(export_name_.c_str(), code), zem::category()};
  }

 private:
  std::string export_name_;
};

// One category per export name for the whole program, in a list that only grows (no
// lock, so that hosts on any thread model can use it); they are never freed, so an
// error_code stays valid as long as the program runs.
struct CategoryNode {
  CategoryNode(const std::string& name, CategoryNode* after) : category(name), next(after) {}
  ExportCategory category;
  CategoryNode* next;
};

inline const ExportCategory& export_category(const char* export_name) {
  static std::atomic<CategoryNode*> head{nullptr};
  const char* const name = export_name != nullptr ? export_name : "";
  CategoryNode* first = head.load(std::memory_order_acquire);
  for (;;) {
    for (CategoryNode* node = first; node != nullptr; node = node->next)
      if (std::strcmp(name, node->category.name()) == 0) return node->category;
    auto* fresh = new CategoryNode(name, first);
    if (head.compare_exchange_strong(first, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
      return fresh->category;
    delete fresh;  // another thread added one meanwhile: look again from the new head
  }
}

}  // namespace detail

// The library's category: the category of the errc conditions.
inline const std::error_category& category() noexcept {
  static const detail::LibraryCategory library;
  return library;
}

// The category of one export's result codes.
inline const std::error_category& category(const char* export_name) { return detail::export_category(export_name); }

inline std::error_condition make_error_condition(errc e) noexcept { return {static_cast<int>(e), category()}; }

// The error_code of an export's result (an empty code for 0).
inline std::error_code result_code(const char* export_name, std::uint32_t result) {
  if (result == ZEM_OK) return {};
  return {static_cast<int>(result), category(export_name)};
}

// The export whose result an error_code holds ("" for a code of another category).
inline const char* export_of(const std::error_code& ec) noexcept {
  return dynamic_cast<const detail::ExportCategory*>(&ec.category()) != nullptr ? ec.category().name() : "";
}

// A driver or link failure (63 and above), as opposed to the transponder's or the
// reader's outcome (1 to 62).
inline bool is_link_failure(const std::error_code& ec) noexcept {
  const bool ours = &ec.category() == &category() || *export_of(ec) != '\0';
  // An empty field is none, whatever its code (the pass-through's 176).
  return ours && ec.value() >= static_cast<int>(ZEM_FAILURE) && !detail::says_empty_field(export_of(ec), ec.value());
}

// A result other than 0, thrown: what() is "EXPORT: MEANING" (and a detail where there
// is one, such as the operating system's reason a port did not open).
class error : public std::system_error {
 public:
  error(std::error_code ec, const char* export_name, const std::string& detail = std::string())
      : std::system_error(ec, detail.empty() ? std::string(export_name) : std::string(export_name) + ": " + detail),
        export_name_(export_name) {}
  explicit error(std::error_code ec) : error(ec, export_of(ec)) {}
  // The export that failed; a string that lives as long as the program.
  const char* export_name() const noexcept { return export_name_; }

 private:
  const char* export_name_;
};

// ISO 15693 UIDs. The exports hand them over and take them least significant byte first,
// E0 last (4D 3C 2B 1A 10 01 04 E0); people and other tools write them most significant
// byte first (E0 04 01 10 1A 2B 3C 4D). The bytes a Reader returns and takes stay in the
// library's order; these turn them for showing and back.
//
// An 8-byte identifier whose last byte is E0 is an ISO 15693 UID (in the library's order).
inline bool is_iso15693_uid(const std::vector<std::uint8_t>& id) noexcept {
  return id.size() == 8 && id[7] == 0xE0;
}
// The identifier in the order people write it: an ISO 15693 UID found at 13.56 MHz (or a
// line mode) turned round; any other identifier (EPCs, 125 kHz identifiers, ISO 14443A
// UIDs) as it is.
inline std::vector<std::uint8_t> display_order(std::vector<std::uint8_t> id, zem::band band = zem::band::hf) {
  if (band != zem::band::lf && band != zem::band::uhf && is_iso15693_uid(id)) std::reverse(id.begin(), id.end());
  return id;
}
// An identifier as written (E0 first for an ISO 15693 UID) in the library's order.
inline std::vector<std::uint8_t> library_order(std::vector<std::uint8_t> written, zem::band band = zem::band::hf) {
  if (band != zem::band::lf && band != zem::band::uhf && written.size() == 8 && written[0] == 0xE0)
    std::reverse(written.begin(), written.end());
  return written;
}
// display_order as text: upper-case hex bytes with a space between them.
inline std::string identifier_text(const std::vector<std::uint8_t>& id, zem::band band = zem::band::hf) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t b : display_order(id, band)) {
    if (!text.empty()) text += ' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

// A transponder found by an inventory: its identifier (UID or EPC) and type code.
struct Transponder {
  std::vector<std::uint8_t> identifier;
  std::uint8_t type = 0;
};

// The reader's identification: its identifier and its data string.
struct ReaderId {
  std::uint32_t id = 0;
  std::vector<std::uint8_t> data;
};

// What the last identification found out about the transponder (type code and memory
// size in bytes, as c_get_transponder_parameters tells them).
struct TransponderParameters {
  std::uint32_t type = 0;
  std::uint32_t memory_size = 0;
  std::uint32_t family_bit = 0;
};

// The operating system's reason for a failed open or port call (number 0: none known).
struct OsError {
  int number = 0;
  std::string text;
};

namespace detail {

// A UTF-8 name as the wide name the C interface takes (UTF-16 where wchar_t has 16
// bits, else UTF-32); false for bytes that are not UTF-8 or a NUL inside the name.
inline bool widen(const std::string& utf8, std::wstring& wide) {
  wide.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t extra = 0;
    std::uint32_t point = 0;
    if (lead < 0x80) point = lead;
    else if ((lead & 0xE0) == 0xC0) extra = 1, point = lead & 0x1Fu;
    else if ((lead & 0xF0) == 0xE0) extra = 2, point = lead & 0x0Fu;
    else if ((lead & 0xF8) == 0xF0) extra = 3, point = lead & 0x07u;
    else return false;
    if (extra > 0 && i + extra >= utf8.size()) return false;  // cut short
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = point << 6 | (next & 0x3Fu);
    }
    static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (point == 0 || point < kLeast[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    if (sizeof(wchar_t) == 2 && point >= 0x10000) {
      wide += static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10));
      wide += static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(point);
    }
    i += 1 + extra;
  }
  return true;
}

[[noreturn]] inline void throw_error(const std::error_code& ec) { throw error(ec); }

// The value of body(ec), or body's error thrown.
template <class Body>
auto value_or_throw(Body&& body) {
  std::error_code ec;
  auto value = body(ec);
  if (ec) throw_error(ec);
  return value;
}

// The bytes of a length-prefixed output, never past the buffer.
inline std::vector<std::uint8_t> prefixed(const std::uint8_t* buffer, std::size_t size) {
  const std::size_t n = size == 0 ? 0 : std::min<std::size_t>(buffer[0], size - 1);
  return std::vector<std::uint8_t>(buffer + 1, buffer + 1 + n);
}

}  // namespace detail

class NdefTag;
struct NdefTarget;
class Watch;
struct WatchOptions;

class Reader {
 public:
  // Output sizes the header states for the generic exports.
  static constexpr std::size_t kIdentifierSize = 66;
  static constexpr std::size_t kInventorySize = 1472;
  static constexpr std::size_t kInventoryTypes = 32;
  static constexpr std::size_t kDataSize = 256;
  static constexpr std::size_t kMaxBytes = 4095;  // the longest read or write

  // A closed Reader; open() opens it.
  Reader() noexcept = default;
  // Opens the port in a driver context of the Reader's own, with band and protocol
  // applied; throws zem::error when it cannot (the operating system's reason in what()).
  explicit Reader(const std::string& port, zem::band band = zem::band::hf, std::int32_t protocol = protocol_automatic,
                  zem::port_type type = zem::port_type::com) {
    open(port, band, protocol, type);
  }
  ~Reader() { close_quietly(); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  Reader(Reader&& other) noexcept { take(other); }
  Reader& operator=(Reader&& other) noexcept {
    if (this != &other) {
      close_quietly();
      take(other);
    }
    return *this;
  }

  // A Reader on a port that the calling thread's current driver context has open
  // already (handle as c_initialize, c_openinterface or c_set_handle left it; -1 in
  // emulation mode). It owns neither: its destructor closes nothing.
  static Reader borrow(std::int32_t handle) noexcept {
    Reader r;
    r.context_ = zem_context_current();
    r.handle_ = handle;
    r.open_ = true;
    r.owned_ = false;
    r.addressing_ = Addressing::unknown;  // the caller's context may have run an inventory
    return r;
  }

  void open(const std::string& port, zem::band band = zem::band::hf, std::int32_t protocol = protocol_automatic,
            zem::port_type type = zem::port_type::com) {
    std::error_code ec;
    open(port, band, protocol, type, ec);
    if (!ec) return;
    const char* failed = *export_of(ec) != '\0' ? export_of(ec) : open_export_;
    std::string detail;
    if (os_error_.number != 0) detail = "cannot open " + port + ": " + os_error_.text;
    else if (ec == std::errc::invalid_argument) detail = "the port name is not UTF-8 text";
    throw error(ec, failed, detail);
  }
  void open(const std::string& port, zem::band band, std::error_code& ec) {
    open(port, band, protocol_automatic, zem::port_type::com, ec);
  }
  void open(const std::string& port, zem::band band, std::int32_t protocol, zem::port_type type,
            std::error_code& ec) {
    close_quietly();
    ec.clear();
    os_error_ = OsError{};
    open_export_ = "c_openinterface";
    std::wstring wide;
    if (!detail::widen(port, wide)) {
      ec = std::make_error_code(std::errc::invalid_argument);
      return;
    }
    context_ = zem_context_create();
    if (context_ == nullptr) {
      open_export_ = "zem_context_create";
      ec = std::make_error_code(std::errc::not_enough_memory);
      return;
    }
    open_ = true;
    owned_ = true;
    addressing_ = Addressing::identified;  // a new context: the identify-all flag is clear
    ec = in_context("zem_context_use", [&]() -> std::error_code {
      c_set_port_type(static_cast<std::uint32_t>(type), wide.c_str());
      if (protocol != protocol_automatic) {
        if (std::uint32_t r = c_set_protocol_type(protocol); r != ZEM_OK) return fail("c_set_protocol_type", r);
      }
      const std::int32_t handle = c_openinterface(wide.c_str());
      if (handle == -1 || handle == 0) {
        char text[256] = {};
        std::int32_t number = 0;
        zem_last_os_error(&number, text, sizeof text);
        os_error_ = OsError{number, text};
        return fail("c_openinterface", ZEM_NO_PORT);
      }
      handle_ = handle;
      if (std::uint32_t r = c_set_interface_type(static_cast<std::int32_t>(band)); r != ZEM_OK)
        return fail("c_set_interface_type", r);
      return {};
    });
    if (ec) close_quietly();
  }

  // Closes the port and frees the context (a borrowed Reader only lets go of them).
  void close() {
    std::error_code ec;
    close(ec);
    if (ec) detail::throw_error(ec);
  }
  void close(std::error_code& ec) noexcept {
    ec.clear();
    if (open_ && owned_) {
      if (const std::uint32_t r = zem_context_destroy(context_); r != ZEM_OK) {
        ec = std::error_code(static_cast<int>(r), category("zem_context_destroy"));
        return;  // still bound by a thread inside a call: the Reader stays open
      }
    }
    reset();
  }

  bool is_open() const noexcept { return open_; }
  // The port handle, the first argument of the family exports (-1 when closed).
  std::int32_t handle() const noexcept { return handle_; }
  // The driver context the Reader works on (null: the process default).
  zem_context* context() const noexcept { return context_; }
  // The identifier of the transponder identified last (by identify or inventory).
  const std::vector<std::uint8_t>& last_identifier() const noexcept { return last_identifier_; }
  // The operating system's reason for the last failed open.
  const OsError& os_error() const noexcept { return os_error_; }

  // --- generic operations --------------------------------------------------------------

  // The identifier (UID or EPC) of the transponder in the field (c_identify).
  std::vector<std::uint8_t> identify() { return detail::value_or_throw([&](std::error_code& ec) { return identify(ec); }); }
  std::vector<std::uint8_t> identify(std::error_code& ec) {
    std::uint8_t id[kIdentifierSize] = {};
    ec = checked("c_identify", [&] { return c_identify(id); });
    addressing_ = Addressing::identified;  // c_identify clears the flag, also when it fails
    if (ec) return {};
    last_identifier_ = detail::prefixed(id, sizeof id);
    return last_identifier_;
  }

  // Every transponder in the field (c_identify_all2); at 125 kHz, where a reader sees one
  // transponder at a time, the one c_identify finds (type 0).
  std::vector<Transponder> inventory() {
    return detail::value_or_throw([&](std::error_code& ec) { return inventory(ec); });
  }
  std::vector<Transponder> inventory(std::error_code& ec) {
    std::vector<Transponder> found;
    if (band(ec) == zem::band::lf && !ec) {
      std::vector<std::uint8_t> id = identify(ec);
      if (!ec) found.push_back({std::move(id), 0});
      return found;
    }
    if (ec) return found;
    std::uint8_t count = 0;
    std::vector<std::uint8_t> ids(kInventorySize);
    std::uint8_t types[kInventoryTypes] = {};
    ec = checked("c_identify_all2", [&] { return c_identify_all2(&count, ids.data(), types, 0, 0); });
    addressing_ = Addressing::inventoried;
    if (ec) return found;
    std::size_t at = 0;
    for (std::size_t i = 0; i < count && i < kInventoryTypes && at < ids.size(); ++i) {
      const std::size_t n = ids[at];
      if (at + 1 + n > ids.size()) break;
      found.push_back({std::vector<std::uint8_t>(ids.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                                 ids.begin() + static_cast<std::ptrdiff_t>(at + 1 + n)),
                       types[i]});
      at += 1 + n;
    }
    if (!found.empty()) last_identifier_ = found.front().identifier;
    return found;
  }

  // count bytes from byte address of the transponder with this identifier (c_readbytes);
  // without one, of the transponder identified last, identified now if none was. With an
  // identifier the Reader reaches that transponder even when others are in the field:
  // an ISO 15693 UID at 13.56 MHz and an EPC at 868 MHz are addressed directly (after an
  // inventory, where none found it yet; an EPC that none has is errc::no_transponder); a
  // transponder without addressed commands (125 kHz, ISO 14443A, ...), and a UID the
  // inventory did not find, must be the one an identification finds, else
  // errc::wrong_transponder.
  std::vector<std::uint8_t> read(std::uint32_t address, std::size_t count) {
    return detail::value_or_throw([&](std::error_code& ec) { return read(address, count, ec); });
  }
  std::vector<std::uint8_t> read(std::uint32_t address, std::size_t count, std::error_code& ec) {
    const std::vector<std::uint8_t> id = target(ec);
    return ec ? std::vector<std::uint8_t>() : read(address, count, id, ec);
  }
  std::vector<std::uint8_t> read(std::uint32_t address, std::size_t count, const std::vector<std::uint8_t>& identifier) {
    return detail::value_or_throw([&](std::error_code& ec) { return read(address, count, identifier, ec); });
  }
  std::vector<std::uint8_t> read(std::uint32_t address, std::size_t count, const std::vector<std::uint8_t>& identifier,
                                 std::error_code& ec) {
    if (!in_range(address, count)) {
      ec = result_code("c_readbytes", ZEM_OUT_OF_RANGE);
      return {};
    }
    ec = reach(identifier, "c_readbytes");
    if (ec) return {};
    std::vector<std::uint8_t> out(count + 1);
    ec = checked("c_readbytes", [&] {
      return c_readbytes(identifier.data(), static_cast<std::int32_t>(address), static_cast<std::int32_t>(count),
                         out.data());
    });
    if (ec) return {};
    out.erase(out.begin());
    return out;
  }

  // Writes bytes from byte address (c_writebytes); lock locks the written blocks
  // (13.56 MHz). The transponder as for read.
  void write(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    write(address, bytes, ec);
    if (ec) detail::throw_error(ec);
  }
  void write(std::uint32_t address, const std::vector<std::uint8_t>& bytes, std::error_code& ec) {
    const std::vector<std::uint8_t> id = target(ec);
    if (!ec) write(address, bytes, id, false, ec);
  }
  void write(std::uint32_t address, const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& identifier,
             bool lock = false) {
    std::error_code ec;
    write(address, bytes, identifier, lock, ec);
    if (ec) detail::throw_error(ec);
  }
  void write(std::uint32_t address, const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& identifier,
             bool lock, std::error_code& ec) {
    if (!in_range(address, bytes.size())) {
      ec = result_code("c_writebytes", ZEM_OUT_OF_RANGE);
      return;
    }
    ec = reach(identifier, "c_writebytes");
    if (ec) return;
    ec = checked("c_writebytes", [&] {
      return c_writebytes(identifier.data(), static_cast<std::int32_t>(address),
                          static_cast<std::int32_t>(bytes.size()), bytes.data(), lock ? 1 : 0);
    });
  }

  // The reader's identifier and data string (c_read_reader_id).
  ReaderId reader_id() { return detail::value_or_throw([&](std::error_code& ec) { return reader_id(ec); }); }
  ReaderId reader_id(std::error_code& ec) {
    ReaderId id;
    std::uint8_t data[kDataSize] = {};
    ec = checked("c_read_reader_id", [&] { return c_read_reader_id(&id.id, data); });
    if (!ec) id.data = detail::prefixed(data, sizeof data);
    return id;
  }

  // The temperature of a sensor transponder or the reader in degrees Celsius
  // (c_get_temperature).
  double temperature() { return detail::value_or_throw([&](std::error_code& ec) { return temperature(ec); }); }
  double temperature(std::error_code& ec) {
    double value = 0;
    std::uint8_t data[kDataSize] = {};
    ec = checked("c_get_temperature", [&] { return c_get_temperature(&value, data); });
    return ec ? 0.0 : value;
  }

  // Type code and memory size of the transponder identified last
  // (c_get_transponder_parameters).
  TransponderParameters parameters() { return detail::value_or_throw([&](std::error_code& ec) { return parameters(ec); }); }
  TransponderParameters parameters(std::error_code& ec) {
    TransponderParameters p;
    std::uint32_t reserved = 0;
    ec = checked("c_get_transponder_parameters",
                 [&] { return c_get_transponder_parameters(&p.type, &p.memory_size, &p.family_bit, &reserved); });
    return p;
  }

  // --- settings ------------------------------------------------------------------------

  zem::band band() { return detail::value_or_throw([&](std::error_code& ec) { return band(ec); }); }
  zem::band band(std::error_code& ec) {
    return static_cast<zem::band>(getting("c_get_interface_type", c_get_interface_type, ec));
  }
  void set_band(zem::band band) { throw_if(setting("c_set_interface_type", c_set_interface_type, static_cast<std::int32_t>(band))); }
  void set_band(zem::band band, std::error_code& ec) {
    ec = setting("c_set_interface_type", c_set_interface_type, static_cast<std::int32_t>(band));
  }
  // The protocol type in use (automatic reads as the one the band chose).
  std::int32_t protocol() { return detail::value_or_throw([&](std::error_code& ec) { return protocol(ec); }); }
  std::int32_t protocol(std::error_code& ec) { return getting("c_get_protocol_type", c_get_protocol_type, ec); }
  void set_protocol(std::int32_t protocol) { throw_if(setting("c_set_protocol_type", c_set_protocol_type, protocol)); }
  void set_protocol(std::int32_t protocol, std::error_code& ec) {
    ec = setting("c_set_protocol_type", c_set_protocol_type, protocol);
  }
  // The families the 13.56 MHz identification probes (a bit each).
  std::uint32_t system_mask() { return detail::value_or_throw([&](std::error_code& ec) { return system_mask(ec); }); }
  std::uint32_t system_mask(std::error_code& ec) { return getting("c_get_system_mask", c_get_system_mask, ec); }
  void set_system_mask(std::uint32_t mask) { throw_if(setting("c_set_system_mask", c_set_system_mask, mask)); }
  void set_system_mask(std::uint32_t mask, std::error_code& ec) {
    ec = setting("c_set_system_mask", c_set_system_mask, mask);
  }
  // The retry time of identification and memory access, 1..4999 ms.
  void set_timeout(std::uint32_t timeout_ms) { throw_if(setting("c_set_timeout", c_set_timeout, timeout_ms)); }
  void set_timeout(std::uint32_t timeout_ms, std::error_code& ec) {
    ec = setting("c_set_timeout", c_set_timeout, timeout_ms);
  }
  // Whether the port still answers (c_get_handle probes it; a dead port is closed).
  bool connected() {
    std::error_code ec;
    const std::int32_t handle = getting("c_get_handle", c_get_handle, ec);
    return !ec && handle != -1;
  }

  // --- tag events ----------------------------------------------------------------------

  // A watch of this Reader's field (see zem::Watch): zem::Watch w = reader.watch({...}).
  Watch watch(const WatchOptions& options);
  Watch watch(const WatchOptions& options, std::error_code& ec);

  // --- NDEF messages -------------------------------------------------------------------

  // The NDEF message of the transponder in the field (a Type 2 transponder first, then
  // ISO 15693), or of the one the target names; see zem::NdefTag.
  NdefTag ndef();
  NdefTag ndef(NdefTarget target);

  // --- any export ----------------------------------------------------------------------

  // Runs an export (or any callable that calls exports) in this Reader's context and
  // returns what it returns. A closed Reader, or one whose context the library refuses
  // to bind, runs nothing: a result code (std::uint32_t) then is ZEM_NO_PORT or the
  // library's refusal, any other result a value-initialised one.
  template <class F, class... Args>
  auto call(F&& f, Args&&... args) -> decltype(f(std::forward<Args>(args)...)) {
    using Result = decltype(f(std::forward<Args>(args)...));
    addressing_ = Addressing::unknown;  // the export may identify or run an inventory
    if constexpr (std::is_void_v<Result>) {
      in_context("call", [&] {
        f(std::forward<Args>(args)...);
        return std::error_code();
      });
    } else {
      Result value{};
      const std::error_code refused = in_context("call", [&] {
        value = f(std::forward<Args>(args)...);
        return std::error_code();
      });
      if constexpr (std::is_same_v<Result, std::uint32_t>) {
        if (refused) value = static_cast<std::uint32_t>(refused.value());
      }
      return value;
    }
  }
  // Runs an export that returns a result code in this Reader's context; a result other
  // than 0 is thrown as zem::error naming export_name.
  template <class F, class... Args>
  void run(const char* export_name, F&& f, Args&&... args) {
    throw_if(run_code(export_name, std::forward<F>(f), std::forward<Args>(args)...));
  }
  template <class F, class... Args>
  void run(std::error_code& ec, const char* export_name, F&& f, Args&&... args) {
    ec = run_code(export_name, std::forward<F>(f), std::forward<Args>(args)...);
  }

 private:
  // Binds this Reader's context to the calling thread for the duration of body, then
  // restores the thread's binding.
  template <class Body>
  std::error_code in_context(const char* export_name, Body&& body) {
    if (!open_) return result_code(export_name, ZEM_NO_PORT);
    struct Binding {
      zem_context* previous = zem_context_current();
      bool changed = false;
      ~Binding() {
        if (changed) zem_context_use(previous);  // also when body throws
      }
    } binding;
    if (binding.previous != context_) {
      if (const std::uint32_t r = zem_context_use(context_); r != ZEM_OK) return result_code(export_name, r);
      binding.changed = true;
    }
    return body();
  }
  template <class Body>
  std::error_code checked(const char* export_name, Body&& body) {
    return in_context(export_name, [&] { return result_code(export_name, body()); });
  }
  template <class F, class... Args>
  std::error_code run_code(const char* export_name, F&& f, Args&&... args) {
    addressing_ = Addressing::unknown;
    return checked(export_name, [&] { return static_cast<std::uint32_t>(f(std::forward<Args>(args)...)); });
  }
  // A stored setting, read in this Reader's context.
  template <class Value>
  Value getting(const char* export_name, Value (*getter)(), std::error_code& ec) {
    Value value{};
    ec = in_context(export_name, [&] {
      value = getter();
      return std::error_code();
    });
    return value;
  }
  template <class Setter, class Value>
  std::error_code setting(const char* export_name, Setter setter, Value value) {
    return checked(export_name, [&] { return setter(value); });
  }
  static std::error_code fail(const char* export_name, std::uint32_t result) { return result_code(export_name, result); }
  static void throw_if(const std::error_code& ec) {
    if (ec) detail::throw_error(ec);
  }

  // What the library's identify-all flag tells c_readbytes and c_writebytes. Clear (after
  // c_identify), they identify again and compare: they reach only the transponder an
  // identification finds first. Set (after c_identify_all or c_identify_all2), they
  // address the caller's identifier: ISO 15693 blocks with the addressed commands, EPCs
  // by their own inventory.
  enum class Addressing {
    unknown,      // another export ran in the context since
    identified,   // clear
    listed,       // set by c_identify_all, whose UIDs are in listed_
    inventoried,  // set by c_identify_all2
  };

  // Prepares the library to reach the transponder with this identifier, and not only
  // the first one in the field. At 868 MHz the flag is set (by an inventory), so that
  // the access finds the EPC among all that answer. At 13.56 MHz an ISO 15693 UID is
  // addressed directly once an ISO 15693 inventory (c_identify_all, which also makes the
  // current type one of that family) has set the flag and found it; later accesses to a
  // UID it found need no inventory. Other identifiers (125 kHz, families without
  // addressed commands, and a UID that inventory did not find) are identified and
  // compared by the library, with the flag cleared by an identification where it may be
  // set. When several ISO 15693 transponders are in the field the current type is the
  // one of the last UID the inventory found, so all are reached with that type's block
  // size (4 bytes for most; 8 for manufacturers 0x08 and 0x16, and my-d in custom mode).
  std::error_code reach(const std::vector<std::uint8_t>& identifier, const char* export_name) {
    std::error_code ec;
    const zem::band in_use = band(ec);
    if (ec) return ec;
    if (in_use == zem::band::uhf) {
      if (addressing_ == Addressing::listed || addressing_ == Addressing::inventoried) return {};
      std::uint8_t count = 0;
      std::vector<std::uint8_t> ids(kInventorySize);
      std::uint8_t types[kInventoryTypes] = {};
      ec = checked("c_identify_all2", [&] { return c_identify_all2(&count, ids.data(), types, 0, 0); });
      addressing_ = Addressing::inventoried;
      return not_found_as(export_name, ec);
    }
    // Identified just now: the library's identification finds it again.
    if (addressing_ == Addressing::identified && identifier == last_identifier_) return {};
    if (in_use != zem::band::lf && is_iso15693_uid(identifier)) {
      const auto listed = [&] { return std::find(listed_.begin(), listed_.end(), identifier) != listed_.end(); };
      if (addressing_ == Addressing::listed && listed()) return {};
      std::uint8_t list[249] = {};  // the count, then 8 bytes a UID
      ec = checked("c_identify_all", [&] { return c_identify_all(list, 0, 0); });
      addressing_ = Addressing::listed;
      listed_.clear();
      if (ec) return not_found_as(export_name, ec);
      for (std::size_t i = 0; i < list[0] && i < 31; ++i)
        listed_.emplace_back(list + 1 + 8 * i, list + 9 + 8 * i);
      if (listed()) return {};
      // Not an ISO 15693 transponder after all (zemk UIDs look alike): compared below.
    }
    if (addressing_ == Addressing::identified) return {};
    identify(ec);
    return not_found_as(export_name, ec);
  }
  // A search for the transponder that nobody answered (a result below 63) as
  // export_name's ZEM_NO_TRANSPONDER; a driver or link failure as it is.
  static std::error_code not_found_as(const char* export_name, const std::error_code& ec) {
    if (ec && ec.value() < static_cast<int>(ZEM_FAILURE)) return result_code(export_name, ZEM_NO_TRANSPONDER);
    return ec;
  }

  // The identifier a read or write without one addresses.
  std::vector<std::uint8_t> target(std::error_code& ec) {
    ec.clear();
    if (!last_identifier_.empty()) return last_identifier_;
    return identify(ec);
  }
  static bool in_range(std::uint32_t address, std::size_t count) noexcept {
    return count >= 1 && count <= kMaxBytes && address <= 0x7FFFFFFFu;
  }

  void close_quietly() noexcept {
    std::error_code ignored;
    close(ignored);
    if (ignored) reset();  // the context stays with the library; this Reader lets go of it
  }
  void reset() noexcept {
    context_ = nullptr;
    handle_ = -1;
    open_ = false;
    owned_ = false;
    last_identifier_.clear();
    addressing_ = Addressing::unknown;
    listed_.clear();
  }
  void take(Reader& other) noexcept {
    context_ = std::exchange(other.context_, nullptr);
    handle_ = std::exchange(other.handle_, -1);
    open_ = std::exchange(other.open_, false);
    owned_ = std::exchange(other.owned_, false);
    last_identifier_ = std::move(other.last_identifier_);
    other.last_identifier_.clear();
    addressing_ = std::exchange(other.addressing_, Addressing::unknown);
    listed_ = std::move(other.listed_);
    other.listed_.clear();
    os_error_ = std::move(other.os_error_);
    open_export_ = other.open_export_;
  }

  zem_context* context_ = nullptr;
  std::int32_t handle_ = -1;
  bool open_ = false;   // context_ is the Reader's to work on (null: the process default)
  bool owned_ = false;  // the Reader created context_ and destroys it
  std::vector<std::uint8_t> last_identifier_;
  Addressing addressing_ = Addressing::unknown;
  std::vector<std::vector<std::uint8_t>> listed_;  // the UIDs the last c_identify_all found
  OsError os_error_;
  const char* open_export_ = "c_openinterface";
};

// --- tag events ----------------------------------------------------------------------

// What a watch scans: bands (empty: the Reader's band), a round every period_ms, a
// departure after hold_off_ms unseen, room for queue_size events (0: the library's
// default), every sighting with seen, the 868 MHz signal strength with rssi.
struct WatchOptions {
  std::vector<zem::band> bands;
  std::uint32_t period_ms = 100;
  std::uint32_t hold_off_ms = 1000;
  std::uint32_t queue_size = 0;
  bool seen = false;
  bool rssi = true;
};

// One event (zem_watch_event): kind ZEM_EVENT_*, name "arrived", "departed", "seen",
// "reader_lost", "reader_back" or "overflow"; rssi -1 when unknown; result the failing
// result code of reader_lost; times as wall clock (ms since 1970 UTC) and ticks.
struct WatchEvent {
  std::uint32_t kind = 0;
  std::string name;
  std::int32_t band = 0;
  std::uint32_t type = 0;
  std::vector<std::uint8_t> id;
  std::uint32_t count = 0;
  std::int32_t rssi = -1;
  std::uint32_t result = 0;
  std::uint64_t first_seen_ms = 0;
  std::uint64_t last_seen_ms = 0;
  std::uint32_t first_seen_ticks = 0;
  std::uint32_t last_seen_ticks = 0;
};

// The library's event as a WatchEvent.
inline WatchEvent watch_event(const zem_watch_event& e) {
  WatchEvent event;
  event.kind = e.kind;
  event.name = zem_watch_event_name(e.kind);
  event.band = e.band;
  event.type = e.type;
  event.id.assign(e.id, e.id + std::min<std::size_t>(e.id_length, sizeof e.id));
  event.count = e.count;
  event.rssi = e.rssi;
  event.result = e.result;
  event.first_seen_ms = e.first_seen_ms;
  event.last_seen_ms = e.last_seen_ms;
  event.first_seen_ticks = e.first_seen_ticks;
  event.last_seen_ticks = e.last_seen_ticks;
  return event;
}

// A watch on a Reader, closed with it; the Reader must outlive it. next() waits at most
// timeout_ms for an event: true with it, false when none came or the watch has ended
// (ended()). end() may come from another thread: a running next() takes it between
// rounds.
class Watch {
 public:
  Watch(Reader& reader, const WatchOptions& options) {
    std::error_code ec;
    open(reader, options, ec);
    if (ec) throw error(ec);
  }
  Watch(Reader& reader, const WatchOptions& options, std::error_code& ec) { open(reader, options, ec); }
  ~Watch() {
    if (id_ != 0) reader_->call(zem_watch_close, id_);
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  bool next(WatchEvent& event, std::uint32_t timeout_ms) {
    std::error_code ec;
    const bool got = next(event, timeout_ms, ec);
    if (ec) throw error(ec);
    return got;
  }
  bool next(WatchEvent& event, std::uint32_t timeout_ms, std::error_code& ec) {
    ec.clear();
    zem_watch_event e{};
    e.size = sizeof e;
    const std::uint32_t r = reader_->call(zem_watch_next, id_, timeout_ms, &e);
    if (r == ZEM_WATCH_TIMEOUT) return false;
    if (r == ZEM_WATCH_ENDED) {
      ended_ = true;
      return false;
    }
    if (r != ZEM_OK) {
      ec = result_code("zem_watch_next", r);
      return false;
    }
    event = watch_event(e);
    return true;
  }
  // No more rounds; with report_departures the transponders still present come out as
  // departed before next() says the watch has ended.
  void end(bool report_departures = false) { reader_->call(zem_watch_end, id_, report_departures ? 1u : 0u); }
  bool ended() const noexcept { return ended_; }

 private:
  void open(Reader& reader, const WatchOptions& options, std::error_code& ec) {
    reader_ = &reader;
    ec.clear();
    zem_watch_config config{};
    config.size = sizeof config;
    std::vector<zem::band> bands = options.bands;
    if (bands.empty()) {
      bands.push_back(reader.band(ec));
      if (ec) return;
    }
    if (bands.size() > 3) {
      ec = result_code("zem_watch_open", ZEM_NOT_SUPPORTED);
      return;
    }
    config.band_count = static_cast<std::uint32_t>(bands.size());
    for (std::size_t i = 0; i < bands.size(); ++i) config.bands[i] = static_cast<std::int32_t>(bands[i]);
    config.period_ms = options.period_ms;
    config.hold_off_ms = options.hold_off_ms;
    config.queue_size = options.queue_size;
    config.flags = (options.seen ? ZEM_WATCH_REPORT_SEEN : 0u) | (options.rssi ? 0u : ZEM_WATCH_NO_RSSI);
    ec = result_code("zem_watch_open", reader.call(zem_watch_open, &config, &id_));
  }

  Reader* reader_ = nullptr;
  std::uint32_t id_ = 0;
  bool ended_ = false;
};

inline Watch Reader::watch(const WatchOptions& options) { return Watch(*this, options); }
inline Watch Reader::watch(const WatchOptions& options, std::error_code& ec) { return Watch(*this, options, ec); }

// --- NDEF messages ---------------------------------------------------------------------

// A record of an NDEF message as stored: type name format, type, ID and payload (a
// chunked record comes joined). The makers build the common record types; as_uri()
// and as_text() read them back.
struct NdefText {
  std::string text;  // UTF-8
  std::string lang;  // the language code ("en")
  bool utf16 = false;  // stored as UTF-16
};

struct NdefRecord {
  enum class Tnf : std::uint8_t { empty = 0, well_known = 1, mime = 2, absolute_uri = 3, external = 4, unknown = 5 };
  Tnf tnf = Tnf::empty;
  std::vector<std::uint8_t> type;
  std::vector<std::uint8_t> id;
  std::vector<std::uint8_t> payload;

  // Well-known "U": the URI, its beginning abbreviated by the longest code that fits.
  static NdefRecord uri(const std::string& address);
  // Absolute URI: the URI as the type, nothing else.
  static NdefRecord absolute_uri(const std::string& address);
  // Well-known "T": a UTF-8 text and its language code (at most 63 characters; longer
  // ones are cut).
  static NdefRecord text(const std::string& words, const std::string& lang = "en");
  // MIME media: the media type ("text/vcard", "application/vnd.wfa.wsc") and the data.
  static NdefRecord mime(const std::string& media_type, std::vector<std::uint8_t> data);
  // External type: "domain:type" (stored in lower case) and the payload.
  static NdefRecord external(const std::string& domain_type, std::vector<std::uint8_t> data);
  // Well-known "Sp": a URI with a title (none when empty); its payload is a message of
  // its own, which ndef_decode reads.
  static NdefRecord smart_poster(const std::string& address, const std::string& title = "",
                                 const std::string& lang = "en");

  // The URI of a "U" or an absolute-URI record (nullopt for any other).
  std::optional<std::string> as_uri() const;
  // The text of a "T" record (a UTF-16 one in UTF-8; nullopt for any other, or for one
  // whose payload does not hold its fields).
  std::optional<NdefText> as_text() const;
};

inline bool operator==(const NdefRecord& a, const NdefRecord& b) {
  return a.tnf == b.tnf && a.type == b.type && a.id == b.id && a.payload == b.payload;
}
inline bool operator!=(const NdefRecord& a, const NdefRecord& b) { return !(a == b); }

namespace detail {

// The abbreviations of URI records, by code.
inline constexpr const char* kUriPrefixes[] = {
    "",           "http://www.", "https://www.", "http://",     "https://",    "tel:",
    "mailto:",    "ftp://anonymous:anonymous@",  "ftp://ftp.",  "ftps://",     "sftp://",
    "smb://",     "nfs://",      "ftp://",       "dav://",      "news:",       "telnet://",
    "imap:",      "rtsp://",     "urn:",         "pop:",        "sip:",        "sips:",
    "tftp:",      "btspp://",    "btl2cap://",   "btgoep://",   "tcpobex://",  "irdaobex://",
    "file://",    "urn:epc:id:", "urn:epc:tag:", "urn:epc:pat:", "urn:epc:raw:", "urn:epc:",
    "urn:nfc:"};

inline std::vector<std::uint8_t> bytes_of(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

inline bool is_well_known(const NdefRecord& r, const char* type) {
  return r.tnf == NdefRecord::Tnf::well_known && r.type == bytes_of(type);
}

inline void put_utf8(std::string& out, std::uint32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | point >> 6);
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | point >> 12);
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | point >> 18);
    out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// UTF-16 (a byte order mark decides, else big endian) as UTF-8; false for an odd
// length or a broken surrogate pair.
inline bool from_utf16(const std::uint8_t* b, std::size_t n, std::string& out) {
  out.clear();
  if (n % 2 != 0) return false;
  std::size_t i = 0;
  bool big = true;
  if (n >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE))) {
    big = b[0] == 0xFE;
    i = 2;
  }
  auto unit = [&](std::size_t at) -> std::uint32_t {
    return big ? static_cast<std::uint32_t>(b[at] << 8 | b[at + 1]) : static_cast<std::uint32_t>(b[at + 1] << 8 | b[at]);
  };
  for (; i < n; i += 2) {
    std::uint32_t point = unit(i);
    if (point >= 0xD800 && point <= 0xDBFF) {
      if (i + 4 > n) return false;
      const std::uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (point >= 0xDC00 && point <= 0xDFFF) {
      return false;
    }
    put_utf8(out, point);
  }
  return true;
}

// The records of a message, each decoded by the library (zem_ndef_record) as run runs
// an export: in a Reader's context or in the calling thread's.
template <class Run>
std::vector<NdefRecord> decode_with(Run&& run, const std::vector<std::uint8_t>& message, std::error_code& ec,
                                    std::size_t* offset) {
  ec.clear();
  std::vector<NdefRecord> records;
  if (static_cast<std::uint64_t>(message.size()) > 0xFFFFFFFFull) {
    ec = result_code("zem_ndef_record", ZEM_NDEF_TOO_LARGE);
    return records;
  }
  const auto length = static_cast<std::uint32_t>(message.size());
  std::vector<std::uint8_t> payload(message.size() + 1);  // a payload is never longer than its message
  std::uint8_t type[256] = {};
  std::uint8_t id[256] = {};
  std::uint32_t count = 0;
  for (std::uint32_t index = 0; index == 0 || index < count; ++index) {
    std::uint8_t tnf = 0;
    std::uint32_t payload_length = 0;
    const std::uint32_t r = run(zem_ndef_record, message.data(), length, index, &count, &tnf, type, id, payload.data(),
                                static_cast<std::uint32_t>(payload.size()), &payload_length);
    if (r == ZEM_OUT_OF_RANGE && count == 0) break;  // a message without records
    if (r != ZEM_OK) {
      if (r == ZEM_NDEF_MALFORMED && offset != nullptr) *offset = payload_length;
      ec = result_code("zem_ndef_record", r);
      return {};
    }
    NdefRecord record;
    record.tnf = static_cast<NdefRecord::Tnf>(tnf);
    record.type.assign(type + 1, type + 1 + type[0]);
    record.id.assign(id + 1, id + 1 + id[0]);
    record.payload.assign(payload.begin(), payload.begin() + std::min<std::size_t>(payload_length, payload.size()));
    records.push_back(std::move(record));
  }
  if (records.size() == 1 && records.front() == NdefRecord{}) records.clear();  // the empty message
  return records;
}

// A failed decode thrown; a malformed message's what() says where the fault is.
inline void throw_undecoded(const std::error_code& ec, std::size_t offset) {
  if (ec == errc::ndef_malformed) throw error(ec, "zem_ndef_record", "at byte " + std::to_string(offset));
  if (ec) throw_error(ec);
}

}  // namespace detail

// One message of the records: MB on the first, ME on the last, a short record where
// the payload fits 255 bytes, an ID length only with an ID. No records: the empty
// message D0 00 00, as a formatted transponder carries it. A record whose type or ID
// passes 255 bytes cannot be stored: ZEM_NOT_SUPPORTED of "zem::ndef_encode".
inline std::vector<std::uint8_t> ndef_encode(const std::vector<NdefRecord>& records, std::error_code& ec) {
  ec.clear();
  if (records.empty()) return {0xD0, 0x00, 0x00};
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const NdefRecord& r = records[i];
    if (r.type.size() > 255 || r.id.size() > 255 || static_cast<std::uint64_t>(r.payload.size()) > 0xFFFFFFFFull) {
      ec = result_code("zem::ndef_encode", ZEM_NOT_SUPPORTED);
      return {};
    }
    const bool short_record = r.payload.size() <= 255;
    std::uint8_t flags = static_cast<std::uint8_t>(static_cast<std::uint8_t>(r.tnf) & 0x07);
    if (i == 0) flags |= 0x80;                   // MB
    if (i + 1 == records.size()) flags |= 0x40;  // ME
    if (short_record) flags |= 0x10;             // SR
    if (!r.id.empty()) flags |= 0x08;            // IL
    out.push_back(flags);
    out.push_back(static_cast<std::uint8_t>(r.type.size()));
    const auto n = static_cast<std::uint32_t>(r.payload.size());
    if (short_record) {
      out.push_back(static_cast<std::uint8_t>(n));
    } else {
      for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(n >> shift));
    }
    if (!r.id.empty()) out.push_back(static_cast<std::uint8_t>(r.id.size()));
    out.insert(out.end(), r.type.begin(), r.type.end());
    out.insert(out.end(), r.id.begin(), r.id.end());
    out.insert(out.end(), r.payload.begin(), r.payload.end());
  }
  return out;
}
inline std::vector<std::uint8_t> ndef_encode(const std::vector<NdefRecord>& records) {
  std::error_code ec;
  std::vector<std::uint8_t> out = ndef_encode(records, ec);
  if (ec) throw error(ec, "zem::ndef_encode", "a record's type or ID passes 255 bytes");
  return out;
}

// The records of a message (none for the empty message), decoded by the library
// (zem_ndef_record: no traffic) in the calling thread's driver context. Bytes that are
// no well-formed message give ZEM_NDEF_MALFORMED, and *offset where the fault is.
inline std::vector<NdefRecord> ndef_decode(const std::vector<std::uint8_t>& message, std::error_code& ec,
                                           std::size_t* offset = nullptr) {
  return detail::decode_with([](auto f, auto... args) { return f(args...); }, message, ec, offset);
}
inline std::vector<NdefRecord> ndef_decode(const std::vector<std::uint8_t>& message) {
  std::error_code ec;
  std::size_t offset = 0;
  std::vector<NdefRecord> records = ndef_decode(message, ec, &offset);
  detail::throw_undecoded(ec, offset);
  return records;
}

inline NdefRecord NdefRecord::uri(const std::string& address) {
  std::size_t best = 0;
  for (std::size_t code = 1; code < sizeof detail::kUriPrefixes / sizeof detail::kUriPrefixes[0]; ++code) {
    const std::size_t n = std::strlen(detail::kUriPrefixes[code]);
    if (n > std::strlen(detail::kUriPrefixes[best]) && address.compare(0, n, detail::kUriPrefixes[code]) == 0)
      best = code;
  }
  NdefRecord r{Tnf::well_known, {'U'}, {}, {static_cast<std::uint8_t>(best)}};
  r.payload.insert(r.payload.end(), address.begin() + static_cast<std::ptrdiff_t>(std::strlen(detail::kUriPrefixes[best])),
                   address.end());
  return r;
}
inline NdefRecord NdefRecord::absolute_uri(const std::string& address) {
  return {Tnf::absolute_uri, detail::bytes_of(address), {}, {}};
}
inline NdefRecord NdefRecord::text(const std::string& words, const std::string& lang) {
  const std::size_t n = std::min<std::size_t>(lang.size(), 63);
  NdefRecord r{Tnf::well_known, {'T'}, {}, {static_cast<std::uint8_t>(n)}};
  r.payload.insert(r.payload.end(), lang.begin(), lang.begin() + static_cast<std::ptrdiff_t>(n));
  r.payload.insert(r.payload.end(), words.begin(), words.end());
  return r;
}
inline NdefRecord NdefRecord::mime(const std::string& media_type, std::vector<std::uint8_t> data) {
  return {Tnf::mime, detail::bytes_of(media_type), {}, std::move(data)};
}
inline NdefRecord NdefRecord::external(const std::string& domain_type, std::vector<std::uint8_t> data) {
  std::vector<std::uint8_t> type = detail::bytes_of(domain_type);
  for (std::uint8_t& c : type)
    if (c >= 'A' && c <= 'Z') c = static_cast<std::uint8_t>(c - 'A' + 'a');
  return {Tnf::external, std::move(type), {}, std::move(data)};
}
inline NdefRecord NdefRecord::smart_poster(const std::string& address, const std::string& title,
                                           const std::string& lang) {
  std::vector<NdefRecord> inner = {uri(address)};
  if (!title.empty()) inner.push_back(text(title, lang));
  return {Tnf::well_known, {'S', 'p'}, {}, ndef_encode(inner)};
}

inline std::optional<std::string> NdefRecord::as_uri() const {
  if (tnf == Tnf::absolute_uri) return std::string(type.begin(), type.end());
  if (!detail::is_well_known(*this, "U") || payload.empty()) return std::nullopt;
  constexpr std::size_t kCodes = sizeof detail::kUriPrefixes / sizeof detail::kUriPrefixes[0];
  std::string address = payload[0] < kCodes ? detail::kUriPrefixes[payload[0]] : "";
  address.append(payload.begin() + 1, payload.end());
  return address;
}
inline std::optional<NdefText> NdefRecord::as_text() const {
  if (!detail::is_well_known(*this, "T") || payload.empty()) return std::nullopt;
  const std::size_t n = payload[0] & 0x3Fu;
  if (1 + n > payload.size()) return std::nullopt;
  NdefText t;
  t.utf16 = (payload[0] & 0x80) != 0;
  t.lang.assign(payload.begin() + 1, payload.begin() + 1 + static_cast<std::ptrdiff_t>(n));
  const std::uint8_t* body = payload.data() + 1 + n;
  const std::size_t body_length = payload.size() - 1 - n;
  if (!t.utf16) t.text.assign(body, body + body_length);
  else if (!detail::from_utf16(body, body_length, t.text)) return std::nullopt;
  return t;
}

// Which transponder a zem::NdefTag works on: type 0 the one in the field (a Type 2
// transponder first, then ISO 15693); type2 the Type 2 transponder in the field (with a
// uid: only the one with this UID, else ZEM_WRONG_TRANSPONDER); type5 the ISO 15693
// transponder with uid (none: the one iso15693_read_uid finds). A uid alone means type5
// for 8 bytes, else type2. UIDs in the order identify() gives them.
struct NdefTarget {
  static constexpr std::uint32_t type2 = ZEM_NDEF_TYPE2;  // MIFARE Ultralight, NTAG21x
  static constexpr std::uint32_t type5 = ZEM_NDEF_TYPE5;  // ISO 15693
  std::uint32_t type = 0;
  std::vector<std::uint8_t> uid;
};

// What the capability container and the TLV area say (zem_ndef_info).
struct NdefInfo {
  std::uint32_t version = 0;         // the container's version byte (Type 5: with its access bits)
  std::uint32_t data_size = 0;       // bytes of the data area
  bool read_only = false;
  bool multiple_block_read = false;
  bool has_message = false;          // an NDEF message TLV was found
  std::uint32_t message_length = 0;
  std::uint32_t room = 0;            // the longest message a write can place
  std::uint32_t block_size = 0;      // bytes per page or block
  std::uint32_t container_size = 0;  // bytes of the capability container
};

// The NDEF message of a transponder through a Reader (reader.ndef()): the Reader must
// outlive it (and stay where it is), and the Reader's thread rules hold for it. Unless
// its target is an ISO 15693 UID, every operation first asks which transponder is in
// the field (mifare_ul_c_read_uid, then iso15693_read_uid), so one NdefTag serves
// transponders as they come and go; found() tells which one the last operation
// addressed (its type and UID). Results as
// the Reader's: a code of the export that failed (zem_ndef_read, zem_ndef_write, ...,
// or a probe's on a link failure); a field without the transponder asked for is
// ZEM_NO_TRANSPONDER of the operation's export.
class NdefTag {
 public:
  static constexpr std::size_t kLargestMessage = 0xFFFE;  // what a TLV length can say

  explicit NdefTag(Reader& reader, NdefTarget target = {}) : reader_(&reader), target_(std::move(target)) {}

  // The message's bytes (without the TLV header).
  std::vector<std::uint8_t> read_bytes() { return detail::value_or_throw([&](std::error_code& ec) { return read_bytes(ec); }); }
  std::vector<std::uint8_t> read_bytes(std::error_code& ec) {
    std::vector<std::uint8_t> message;
    if (!find("zem_ndef_read", ec)) return message;
    message.resize(kLargestMessage);
    std::uint32_t length = 0;
    ec = result_code("zem_ndef_read", reader_->call(zem_ndef_read, found_.type, uid(), message.data(),
                                                    static_cast<std::uint32_t>(message.size()), &length));
    message.resize(ec ? 0 : std::min<std::size_t>(length, message.size()));
    return message;
  }
  // The records of the message (none for the empty message).
  std::vector<NdefRecord> read() {
    const std::vector<std::uint8_t> message = read_bytes();
    std::error_code ec;
    std::size_t offset = 0;
    std::vector<NdefRecord> records = decode(message, ec, &offset);
    detail::throw_undecoded(ec, offset);
    return records;
  }
  std::vector<NdefRecord> read(std::error_code& ec) {
    const std::vector<std::uint8_t> message = read_bytes(ec);
    return ec ? std::vector<NdefRecord>() : decode(message, ec, nullptr);
  }

  // Writes a message (checked to be well-formed first: ZEM_NDEF_MALFORMED of
  // zem_ndef_record, nothing written). One that does not fit is ZEM_NDEF_TOO_LARGE
  // before any write, and room() the longest that fits.
  void write_bytes(const std::vector<std::uint8_t>& message) {
    std::error_code ec;
    write_bytes(message, ec);
    if (ec == errc::ndef_too_large && std::strcmp(export_of(ec), "zem_ndef_write") == 0) {
      const std::string room = message.size() > kLargestMessage ? "a message has at most " + std::to_string(kLargestMessage)
                                                                : "room for " + std::to_string(room_);
      throw error(ec, "zem_ndef_write", std::to_string(message.size()) + " bytes, " + room);
    }
    if (ec) detail::throw_error(ec);
  }
  void write_bytes(const std::vector<std::uint8_t>& message, std::error_code& ec) {
    room_ = 0;
    if (message.size() > kLargestMessage) {
      ec = result_code("zem_ndef_write", ZEM_NDEF_TOO_LARGE);
      return;
    }
    if (!well_formed(message, ec) || !find("zem_ndef_write", ec)) return;
    std::uint32_t room = 0;
    const std::uint32_t r = reader_->call(zem_ndef_write, found_.type, uid(), message.data(),
                                          static_cast<std::uint32_t>(message.size()), &room);
    if (r == ZEM_NDEF_TOO_LARGE) room_ = room;
    ec = result_code("zem_ndef_write", r);
  }
  // Writes the records as the message.
  void write(const std::vector<NdefRecord>& records) { write_bytes(ndef_encode(records)); }
  void write(const std::vector<NdefRecord>& records, std::error_code& ec) {
    const std::vector<std::uint8_t> message = ndef_encode(records, ec);
    if (!ec) write_bytes(message, ec);
  }

  // A capability container and an empty message. A Type 2 transponder's container is
  // written once for good (its one-time bits); force formats a transponder formatted
  // otherwise anew (else ZEM_NDEF_FORMATTED_OTHERWISE).
  void format(bool force = false) {
    std::error_code ec;
    format(force, ec);
    if (ec) detail::throw_error(ec);
  }
  void format(bool force, std::error_code& ec) {
    const std::uint32_t flags = ZEM_NDEF_FORMAT_ONE_TIME | (force ? ZEM_NDEF_FORMAT_FORCE : 0u);
    if (find("zem_ndef_format", ec))
      ec = result_code("zem_ndef_format", reader_->call(zem_ndef_format, found_.type, uid(), flags));
  }

  // Makes the transponder read-only for good: the container's access, then its lock
  // bits. There is no way back.
  void lock_for_good() {
    std::error_code ec;
    lock_for_good(ec);
    if (ec) detail::throw_error(ec);
  }
  void lock_for_good(std::error_code& ec) {
    if (find("zem_ndef_lock", ec)) ec = result_code("zem_ndef_lock", reader_->call(zem_ndef_lock, found_.type, uid()));
  }

  // The container's facts; with ZEM_NDEF_NO_MESSAGE all but the message's.
  NdefInfo info() { return detail::value_or_throw([&](std::error_code& ec) { return info(ec); }); }
  NdefInfo info(std::error_code& ec) {
    NdefInfo i;
    if (!find("zem_ndef_info", ec)) return i;
    std::uint32_t v[8] = {};
    const std::uint32_t r = reader_->call(zem_ndef_info, found_.type, uid(), v);
    ec = result_code("zem_ndef_info", r);
    if (r != ZEM_OK && r != ZEM_NDEF_NO_MESSAGE) return i;
    i.version = v[0];
    i.data_size = v[1];
    i.read_only = (v[2] & 1u) != 0;
    i.multiple_block_read = (v[2] & 2u) != 0;
    i.has_message = (v[2] & 4u) != 0;
    i.message_length = v[3];
    i.room = v[4];
    i.block_size = v[5];
    i.container_size = v[6];
    return i;
  }

  // The transponder the last operation addressed (type 0 when none was found).
  const NdefTarget& found() const noexcept { return found_; }
  // The room that the last write refused as too large reported (0 after any other).
  std::uint32_t room() const noexcept { return room_; }

 private:
  const std::uint8_t* uid() const noexcept { return found_.uid.empty() ? nullptr : found_.uid.data(); }

  std::vector<NdefRecord> decode(const std::vector<std::uint8_t>& message, std::error_code& ec, std::size_t* offset) {
    return detail::decode_with([&](auto f, auto... args) { return reader_->call(f, args...); }, message, ec, offset);
  }
  bool well_formed(const std::vector<std::uint8_t>& message, std::error_code& ec) {
    std::uint8_t type[256], id[256], tnf = 0;
    std::uint32_t count = 0, length = 0;
    const std::uint32_t r = reader_->call(zem_ndef_record, message.data(), static_cast<std::uint32_t>(message.size()), 0u,
                                          &count, &tnf, type, id, nullptr, 0u, &length);
    ec = r == ZEM_NDEF_MALFORMED || r >= ZEM_FAILURE ? result_code("zem_ndef_record", r) : std::error_code();
    return !ec;
  }

  // Finds the transponder that the next call of export_name addresses (found_).
  bool find(const char* export_name, std::error_code& ec) {
    ec.clear();
    found_ = NdefTarget{};
    const std::vector<std::uint8_t>& wanted = target_.uid;
    std::uint32_t type = target_.type;
    if (type == 0 && !wanted.empty()) type = wanted.size() == 8 ? NdefTarget::type5 : NdefTarget::type2;
    if (type == NdefTarget::type5 && !wanted.empty()) {
      if (wanted.size() != 8) {
        ec = result_code(export_name, ZEM_NOT_SUPPORTED);  // an ISO 15693 UID has 8 bytes
        return false;
      }
      found_ = {NdefTarget::type5, wanted};
      return true;
    }
    if (type != 0 && type != NdefTarget::type2 && type != NdefTarget::type5) {
      found_.type = type;  // a type the export refuses
      return true;
    }
    // The reader's "no transponder" status (1) or the library's: an empty field.
    const auto empty = [](std::uint32_t r) { return r == ZEM_CLOSE_FAILED || r == ZEM_NO_TRANSPONDER; };
    const std::int32_t handle = reader_->handle();
    if (type != NdefTarget::type5) {
      std::uint8_t uid[11] = {};
      const std::uint32_t r = reader_->call(mifare_ul_c_read_uid, handle, uid);
      if (r >= ZEM_FAILURE) {  // a link failure: no use asking for ISO 15693
        ec = result_code("mifare_ul_c_read_uid", r);
        return false;
      }
      const bool there = r == ZEM_OK && uid[0] != 0;
      std::vector<std::uint8_t> id(uid + 1, uid + 1 + std::min<std::size_t>(uid[0], sizeof uid - 1));
      if (there && (wanted.empty() || wanted == id)) {
        found_ = {NdefTarget::type2, std::move(id)};
        return true;
      }
      if (type == NdefTarget::type2) {
        if (there) ec = result_code(export_name, ZEM_WRONG_TRANSPONDER);  // another one answers
        else if (r == ZEM_OK || empty(r)) ec = result_code(export_name, ZEM_NO_TRANSPONDER);
        else ec = result_code("mifare_ul_c_read_uid", r);
        return false;
      }
    }
    std::uint8_t uid[9] = {};
    const std::uint32_t r = reader_->call(iso15693_read_uid, handle, uid);
    if (r == ZEM_OK) {
      found_ = {NdefTarget::type5, std::vector<std::uint8_t>(uid + 1, uid + 9)};
      return true;
    }
    ec = empty(r) ? result_code(export_name, ZEM_NO_TRANSPONDER) : result_code("iso15693_read_uid", r);
    return false;
  }

  Reader* reader_;
  NdefTarget target_;
  NdefTarget found_;
  std::uint32_t room_ = 0;
};

inline NdefTag Reader::ndef() { return NdefTag(*this); }
inline NdefTag Reader::ndef(NdefTarget target) { return NdefTag(*this, std::move(target)); }

}  // namespace zem

// Reader::run with the export's own name: ZEM_RUN(reader, iso15693_read_uid, handle, uid)
// throws, ZEM_RUN_EC(reader, ec, iso15693_read_uid, handle, uid) sets ec.
#define ZEM_RUN(reader, export_function, ...) (reader).run(#export_function, export_function, __VA_ARGS__)
#define ZEM_RUN_EC(reader, ec, export_function, ...) (reader).run(ec, #export_function, export_function, __VA_ARGS__)

#endif  // ZEMDRV_HPP
