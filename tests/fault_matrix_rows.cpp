// SPDX-License-Identifier: Apache-2.0
// The rows of the fault matrix: one per export, in the order of the export table.
// Outputs have exactly the sizes that exports/exports.txt states for them
// (b.out_for<size::EXPORT::PARAMETER>(), from the generated export_sizes.hpp).
#include <string>

#include "export_sizes.hpp"

#include "platform/scripted.hpp"
#include "sim/legic_module.hpp"
#include "sim/sensor_bus.hpp"
#include "tests/fault_matrix.hpp"
#include "zemdrv.h"

namespace zem::matrix {
namespace {

namespace size = zem::export_size;

// The macro is variadic because the expression may hold commas that no parentheses shield, as in
// b.words({6, 1, 2}). The lambda captures nothing, so it converts to the plain function pointer
// Call, and an expression can use only b, h and names of static life. The cast covers the whole
// expression, a conditional included, and wraps a negative result into a large unsigned one. C++
// leaves the order in which arguments are evaluated open, so with several outputs in one call the
// number k in Buffers::overrun() follows the order of allocation, which need not be the order of
// the parameters.
#define CALL(...)                              \
  [](Buffers& b, int32_t h) -> uint32_t {      \
    (void)b;                                   \
    (void)h;                                   \
    return static_cast<uint32_t>(__VA_ARGS__); \
  }

// The values equal the defaults of Setup, with no prepare step. Some rows measure these very
// numbers: c_get_interface_type expects 1356 as its clean result and c_get_protocol_type expects
// 3, so a change here has to be made there too.
constexpr Setup kHf{1356, 3};
// Differs from kHf in the band alone. run() hands the band to the driver through
// c_set_interface_type, while the protocol goes both to the driver and to the virtual reader's
// settings, so the two sides agree on the framing before the call.
constexpr Setup kLf{125, 3};
// The band and the protocol both differ from kHf. The zem_watch_next row runs under this set-up as
// well, and the watch it opens names band 868 itself, so the two have to be kept in step.
constexpr Setup kUhf{868, 4};
// Shares the band with kUhf, so it is the protocol that brings in the other message format. The
// rows that use it take kCnGet or kCnSet as their profile, because the general profiles count on a
// checksum that these messages do not have.
constexpr Setup kCn{868, 4097};
// Shares the band with kHf and differs in the protocol. It leaves the module as the demo set-up
// has it, with no medium selected; a row that needs one uses kLegicSelected instead. The legic_c_
// exports do not belong here: their rows run under kHf.
constexpr Setup kLegic{1356, 4098};

// A frame the reader sends on its own, for the export that collects one.
sim::Bytes unasked_frame(sim::Reader& r, platform::ScriptedDevice&) {
  // The reader is still attached at this point, and run() merely records the bytes it gets back,
  // so putting them on the port is left to send_unasked. Returning them makes this the first entry
  // of Observation::frames, the frame number 0 that Expect::on_frame(0) speaks of.
  return r.send_unasked(sim::ok({0x11, 0x22, 0x33}));
}
// The GPS receiver's sentences, once, 200 ms after the call begins (the export
// discards what came before it). The queued fault shapes the stream.
sim::Bytes gps_sentences(sim::Reader& r, platform::ScriptedDevice& device) {
  // The text opens with an empty line, so the first byte of the stream belongs to the line end and
  // not to a sentence. The row accordingly expects 0, not 63, when the start byte is wrong.
  std::string text = "\r\n";
  // The sentences are joined as they come, with nothing put between them, so each has to bring its
  // own line end. Joined into one text they form a single frame, and one queued fault covers the
  // whole burst.
  for (const std::string& s : sim::gps_burst()) text += s;
  // The raw member carries bytes that are already complete, as it does for the frames that
  // oversize_reply() builds in the runner. The sentences are plain text and must not be wrapped in
  // a reader frame with a status and a checksum.
  sim::Reply stream;
  // Character by character into bytes; the string's terminating zero is outside the range and is
  // not sent.
  stream.raw = sim::Bytes(text.begin(), text.end());
  // The reader is taken off the device so that send_unasked yields the bytes without putting them
  // on the port itself. Delivered at once, they would already be waiting when the call begins, and
  // the export would discard them.
  r.detach();
  // The faults were queued before prepare ran, so what comes back is the stream as a fault has
  // left it: shortened, altered or empty. From here on the code has to use sent, since stream.raw
  // still holds the undamaged text.
  sim::Bytes sent = r.send_unasked(stream);
  // The reader must be back on the device before the call. Attaching installs the reader's own
  // responder in place of the recording one that run() had set, which is why run() calls record()
  // once more after prepare; without that, later answers would reach the port but be absent from
  // Observation::frames.
  r.attach(device);
  // An empty result means that a fault swallowed the stream; then nothing is scheduled and the row
  // expects 36. The 200 ms run on the virtual clock from now, which is also the start of the call,
  // because run() does nothing that takes virtual time between prepare and the call. That lies
  // well inside the 1350 ms of waits that the row allows.
  if (!sent.empty()) device.deliver(sent, 200);
  // May be empty. run() adds a frame to its record only when there are bytes, so a swallowed
  // stream leaves no frame behind.
  return sent;
}
// Goes with the c_get_in_data row. run() clears the device's records before it calls prepare, so a
// write made by opening the port or setting the type does not count against the kListen profile,
// which says that the export writes nothing.
constexpr Setup kUnasked{1356, 3, unasked_frame};
// The row that uses this changes kListen in several places. A silent receiver gives 36 instead of
// 63, damage to the first or the last byte of the burst still gives 0, and truncation is skipped.
constexpr Setup kGps{1356, 3, gps_sentences};

// The profiles beyond the shared ones in tests/fault_matrix.hpp.
// A protocol-aware exchange: a whole answer with a correct checksum is taken whatever
// length it states (outputs keep their stated sizes), so an oversized one gives 0.
constexpr Expect kFrame = kExchange.with_oversize(0);
// The cn module's messages carry no checksum: the inverted last byte is the module's
// result byte, which the export returns; their first byte is not tested.
constexpr Expect kCnGet = kExchange.with_checksum(255).with_start(0);
// Used by the cn exports that set or write something and have no outputs to fill. Followed through
// the chain, it expects 63 for silence, truncation and a wrong echo, 0 for a wrong start byte and
// 0 for an oversized message, where kCnGet keeps 63. The 255 for the checksum fault comes from the
// result byte: a clean 0x00 inverted is 0xFF, which the export returns as it is.
constexpr Expect kCnSet = kCnGet.with_oversize(0);
// Writes whose answer is trusted on its CRC alone: the start byte is not tested.
constexpr Expect kStartUnchecked = kExchange.with_start(kSame);
// A classic answer of the header alone with a non-zero status is the reader's
// refusal, taken unchecked: the clean status stays under a bad checksum.
constexpr Expect kRefusal = kExchange.with_checksum(kSame);
// An export that tries again (within its tries or its retry time): a single broken
// answer is repeated away, a reader that stays silent fails it.
constexpr Expect kRetried = kExchange.failing_with(0).with_silence(63);
// tarnp sensors: every exchange of the measurement is repeated until it succeeds, so a
// single broken answer is repeated away; the reading frame (the sixth) is taken on
// its start byte and sequence echo.
constexpr FrameFaults kTarnpFrames[] = {{0, 0, 0, 0}, {0, 0, 0, 0},   {0, 0, 0, 0}, {0, 0, 0, 0},
                                        {0, 0, 0, 0}, {0, 0, 63, 63}, {0, 0, 0, 0}, {0, 0, 0, 0}};
// Indexed by request, counted from 0, so the 63 at index 5 belongs to the sixth request, the
// reading that kTarnpFrames also singles out. The two zeros after it equal the fallback: past the
// end of the table oversize_of() returns the profile's own value, which kRetried has set to 0.
constexpr uint32_t kTarnpOversizes[] = {0, 0, 0, 0, 0, 63, 0, 0};
// Built up in layers. kRetried gives 0 for a single broken answer and 63 for silence; the tables
// then override single frames and requests. For the sixth frame, a truncated answer or a bad
// checksum is repeated away and gives 0, while a wrong start byte or sequence echo gives 63. The
// 3400 ms are the waits allowed beyond the port's own read time-outs. The pressure, status and
// temperature rows share this profile.
constexpr Expect kTarnp = kRetried.with_frames(kTarnpFrames).with_oversizes(kTarnpOversizes).with_waits(3400);
// The calibration export has no frame that needs special treatment, so there are no tables:
// on_frame() and oversize_of() fall back to the values of kRetried for each frame and request. The
// time allowance is the same as for the measurements.
constexpr Expect kTarnpCalibration = kRetried.with_waits(3400);
// A first answer that is only checked when it comes whole (the second decides).
constexpr FrameFaults kPrepareFrames[] = {{0, 63, 63, 0}, {63, 63, 63, 63}};
// The first answer does not count at all; the second decides.
constexpr FrameFaults kSecondDecidesFrames[] = {{0, 0, 0, 0}, {63, 63, 63, 63}};
// A write of one of the transponder's blocks after a read of the configuration: the
// write's answer is trusted on its CRC alone.
constexpr FrameFaults kReadThenWriteFrames[] = {{63, 63, 63, 63}, {63, 63, 0, 63}};
// The four columns are truncated, checksum, start and echo. The read in front needs an intact
// start byte (63), the two writes do not (0). The icu_c_write_data row passes 2 bytes of input. A
// row that made more writes would need more entries, because a frame past the end of the table
// falls back to the profile's 63 for a wrong start byte.
constexpr FrameFaults kReadThenTwoWritesFrames[] = {{63, 63, 63, 63}, {63, 63, 0, 63}, {63, 63, 0, 63}};
// The reader kind comes from the hardware information: when that answer is broken
// the older reader's command is used, which the virtual reader answers too.
constexpr FrameFaults kTemperatureFrames[] = {{0, 0, 0, 0}, {63, 63, 63, 63}};
// Follows kTemperatureFrames: an oversized answer to the hardware information leads to the older
// command and still ends in 0, while the temperature answer itself gives 63. The second entry
// equals the fallback of kExchange and is there to show the whole series.
constexpr uint32_t kTemperatureOversizes[] = {0, 63};
// Open, command, close: a broken close leaves the command's result.
constexpr FrameFaults kDialogueFrames[] = {{63, 63, 63, 63}, {63, 63, 63, 63}, {kSame, kSame, kSame, kSame}};
// The last entry is kSame and not 0 because both rows that use the table have a clean result of
// 39. With an oversized answer to the close, the expected result is therefore 39, the one the
// command had already produced.
constexpr uint32_t kDialogueOversizes[] = {63, 63, kSame};
// The read-all series: a broken first answer ends the series with nothing found (36);
// a broken later UID answer drops that UID only; the closing answer is taken on its
// status byte, and one that is cut short breaks the series (the stop command follows).
// Split answers are not tried: the series' answers follow each other at once, so
// their pieces would interleave.
constexpr FrameFaults kReadAllFrames[] = {{36, 36, 36, 63}, {0, 0, 0, 63}, {63, 0, 0, 63}};
// ISO 14443A selection: request, anticollision and select per cascade level; an
// oversized answer to each is taken as its own frame and read as far as it goes.
constexpr uint32_t kSelectOversizes[] = {176, 36, 0, 36, 0};

// zemk: the automatic power-off and the activation before a command do not count
// (their answers are not checked), the zone change does; the zone change's answer
// and a write's answer are trusted on their CRC alone.
constexpr FrameFaults kIgnored{0, 0, 0, 0};
// The same four values that FrameFaults has by default, under a name so that the tables can tell a
// frame where any damage counts from an ignored one. Its 63 is literal and does not depend on the
// row's clean result.
constexpr FrameFaults kBroken{63, 63, 63, 63};
// Only the start column differs from kBroken. kSame stands there instead of 0 so that the entry
// also fits rows whose clean result is another number: in the zemk_c_write_system_zone row, a
// wrong start byte in the write's answer gives 18.
constexpr FrameFaults kCrcOnly{63, 63, kSame, 63};
// Five answers in order: the power-off and the activation, whose damage is ignored, then one that
// has to be intact, the zone change at index 3, and the read itself. A wrong start byte thus gives
// 0 at index 3 but 63 at index 4, while a bad checksum gives 63 at both. The rows for read_zone,
// read_linear and read_block_32 share the table, so it holds as long as these three make the same
// series of exchanges.
constexpr FrameFaults kZemkZoneReadFrames[] = {kIgnored, kIgnored, kBroken, kCrcOnly, kBroken};
// Not a copy of the frame table: the third answer gives 63 when it is damaged but 0 when it is
// oversized, because an oversized answer arrives whole and with a correct checksum. The zone
// change and the final command do give 63. The zone write rows use this table too, since their
// series has the same shape.
constexpr uint32_t kZemkZoneReadOversizes[] = {0, 0, 0, 63, 63};
// Equal to the zone read table except for the last entry. The final answer is that of a write, so
// its wrong start byte gives the clean result instead of 63. The zeros of kIgnored are literal, so
// this table suits rows whose clean result is 0, which holds for the three that use it.
constexpr FrameFaults kZemkZoneWriteFrames[] = {kIgnored, kIgnored, kBroken, kCrcOnly, kCrcOnly};
// The same as the last three entries of kZemkZoneReadFrames. The two ignored answers in front are
// absent, so the frame that has to be intact is number 0 here and not number 2. The
// zemk_c_read_afi row uses the table as well.
constexpr FrameFaults kZemkSystemReadFrames[] = {kBroken, kCrcOnly, kBroken};
// Again the tail of the zone read values: the first request takes an oversized answer as it is,
// the other two give 63.
constexpr uint32_t kZemkSystemReadOversizes[] = {0, 63, 63};
// Two ignored answers and then the one that carries the identifier. There is no zone change in
// this series, so the third answer alone decides the result.
constexpr FrameFaults kZemkUidFrames[] = {kIgnored, kIgnored, kBroken};
// Shared by the UID read and the password check, which both consist of three exchanges. An
// oversized final answer gives 63 in both, although they differ in how they treat a wrong start
// byte.
constexpr uint32_t kZemkUidOversizes[] = {0, 0, 63};
// Differs from kZemkUidFrames in the start column of the last answer: the password check does not
// look at that byte and keeps its clean result, while the UID read gives 63.
constexpr FrameFaults kZemkPasswordFrames[] = {kIgnored, kIgnored, kCrcOnly};
// A write to the system zone that the transponder refuses (18) whatever the first
// two answers say; the write's own answer is trusted on its CRC alone.
constexpr FrameFaults kZemkSystemWriteFrames[] = {{kSame, kSame, kSame, kSame}, {kSame, kSame, kSame, kSame}, kCrcOnly};
// The first two entries have to be kSame, because this row's clean result is 18: whatever length
// those answers state, the transponder's refusal is what the caller sees. A 0 there would demand a
// success that does not occur even on a clean run. An oversized answer to the write itself gives
// 63.
constexpr uint32_t kZemkSystemWriteOversizes[] = {kSame, kSame, 63};
// zemlog: reader EEPROM accesses are tried up to five times; only the closing service
// command counts at once.
constexpr FrameFaults kZemlogSetFrames[] = {kIgnored, kIgnored, kIgnored, kIgnored, kIgnored, kIgnored,
                                            kIgnored, kIgnored, kIgnored, kIgnored, kIgnored, kIgnored,
                                            kIgnored, kIgnored, kIgnored, kIgnored, kBroken};
// There are 17 entries, as in kZemlogSetFrames: 16 requests that are repeated when their answer is
// bad, and the closing command at index 16. The position matters. With one zero too few, the 63
// would stand at index 15 and be expected for a request that is in fact repeated. Silence is not
// covered by the table and keeps the 63 of kExchange, since a reader that stays silent uses up the
// tries.
constexpr uint32_t kZemlogSetOversizes[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 63};
// Used on top of kRetried, so the fallback past the second entry is 0 here, unlike in the tables
// that go with kExchange. The first request survives an oversized answer, the second gives 63,
// although any other single damage to its answer is repeated away.
constexpr uint32_t kRolloverOversizes[] = {0, 63};
// zeml sensor identification: reader identification, power-up, sensor information.
constexpr uint32_t kSensorInformationOversizes[] = {0, 3, 0};

// The LEGIC module has found and selected the demo's LEGIC medium and its segment 1.
sim::Bytes legic_selected(sim::Reader& r, platform::ScriptedDevice&) {
  // This has to be a reference. The state belongs to the virtual reader, and changes to a copy
  // would be lost when the function returns. run() makes a new reader each time, so nothing set
  // here carries over into another run.
  auto& module = r.state<sim::LegicModuleState>();
  // The assignment replaces the whole list with one identifier of five bytes. It must stay
  // non-empty, because the selection below takes its first element.
  module.search_ids = {sim::from_hex("4C 47 10 20 30")};
  // Runs in parallel with search_ids, one entry for each identifier, so both lists have to be
  // changed together.
  module.search_techs = {0};  // LEGIC
  // Taken from the list rather than written out again, so that the selected medium is the one the
  // search found. This has to come after the list is filled: front() on an empty vector is
  // undefined.
  module.selected = module.search_ids.front();
  // The rows that name a segment, legic_direct_search_segment and legic_direct_remove_segment
  // among them, pass 1 as well, so the segment they address is the current one.
  module.segment = 1;
  // Nothing is sent unasked. run() therefore adds no frame of its own, and frame 0 of these rows
  // is the answer to the export's first request.
  return {};
}
// Writing the state straight into the reader saves a search and a select over the port. The
// requests and frames that a run counts are then those of the tested export alone, and a fault
// aimed at frame 0 cannot land on a preparing exchange. Several rows have a clean result other
// than 0 even with a medium selected, such as 12 for legic_direct_select_user_key and 13 for
// legic_direct_add_segment.
constexpr Setup kLegicSelected{1356, 4098, legic_selected};

// Identification of all transponders: single broken answers of the series are tried
// again, but a first answer without a header (the series is gone) fails at once, and
// a closing answer cut short breaks the series.
// NDEF on the demo ICODE SLIX: the system information first, whose oversized answer
// (flags not 0) gives 79; an oversized block 0 is no container (50, or for the
// format a container that differs, 54), block 1 no TLV (53); later blocks and the
// writes' statuses take an oversized answer as it is.
constexpr uint32_t kNdefWriteOversizes[] = {79, 50, 0, 0, 0, 0, 0};
// The second request differs from the write's table: an oversized block 0 gives 54 here and 50
// there, because the format compares it with the container it would write. The other three
// requests take an oversized answer and still end in 0. A sixth request would fall back to 63.
constexpr uint32_t kNdefFormatOversizes[] = {79, 54, 0, 0, 0};
// The format asks whether the multiple-block read is answered (a broken answer: it is
// not, and the container in place is kept all the same).
constexpr FrameFaults kNdefFormatFrames[] = {kBroken, kBroken, kIgnored};
// One entry for each step that has its own way to fail: system information, block 0, block 1. The
// export returns what it makes of the contents, so a well-formed but meaningless answer shows up
// as 79, 50 or 53 and not as the 63 of a broken link.
constexpr uint32_t kNdefInfoOversizes[] = {79, 50, 53};
// NDEF lock on the demo NTAG213: a page read before each page write (container, static
// lock bytes, dynamic lock bytes); the writes' answers are trusted on their CRC.
constexpr FrameFaults kNdefLockFrames[] = {kBroken, kCrcOnly, kBroken, kCrcOnly, kBroken, kCrcOnly};
// The columns are truncated, checksum, start and echo. A wrong sequence echo gives 63 at each of
// the three frames, while a bad checksum or start byte gives 0 at each. Compare kReadAllFrames,
// where the same damage to the first answer gives 36 because that export does not try again. The
// row also skips the split delivery, as the read-all row does. c_identify_all2 needs no table: it
// uses kRetried as it stands.
constexpr FrameFaults kIdentifyAllFrames[] = {{0, 0, 0, 63}, {0, 0, 0, 63}, {63, 0, 0, 63}};

// The reader identification marks a zemlog device.
sim::Bytes zemlog_reader(sim::Reader& r, platform::ScriptedDevice&) {
  // The zemlog rows that check for the device read this identification first. Without it they
  // would return 79, the result for a reader that is no zemlog device, before the tested exchange
  // began. The demo's own identity stays in force for the rows that run under kHf.
  r.identity().reader_id = sim::from_hex("34 12 00 00 00 00 01 40");
  // Only the identity changes and no bytes are sent, so run() records no frame for this step.
  return {};
}
// Used by zemlog_c_get_parameters and zemlog_c_set_rollover_flag; the other zemlog rows run under
// kHf and do without the mark. prepare comes after the port is open and the protocol is set, so it
// is the identification request made during the call that sees the changed identity.
constexpr Setup kZemlog{1356, 3, zemlog_reader};

// The demo transponders' identifiers.
constexpr const char* kSlixUid = "4D 3C 2B 1A 10 01 04 E0";
// Eight bytes in the order of transmission, lowest first: the E0 with which an ISO 15693 UID
// begins stands last, as in kSlixUid. It has to match the demo transponder, since an addressed
// command is answered by the transponder with that UID alone.
constexpr const char* kMydUid = "EE FF C0 00 00 00 05 E0";
// The five my-d page rows pass this flag together with kMydUid; the rows that pass a null UID
// along with a flags argument give 0 there. In ISO 15693 the bit has this meaning as long as the
// inventory flag (0x04) is clear.
constexpr uint8_t kAddressed = 0x20;  // ISO 15693 request flag: the UID follows
// Twelve bytes, or 96 bits. The cn rows for reading and writing data pass the length 12 next to
// it, so the two have to be changed together.
constexpr const char* kEpc = "E2 80 11 60 60 00 02 04 AA BB CC DD";
// Sixteen bytes, the length that the iso18000_6_c_kill row passes, and that row also has to give
// the same password. Killing the transponder has no effect on other rows: run() builds a new
// reader and places the demo transponders afresh each time, including the clean run that comes
// before an oversized one.
constexpr const char* kWideEpc = "30 08 33 B2 DD D9 01 40 00 00 00 00 00 00 12 34";  // kill password 12345678

// A watch of one band (868 MHz: one inventory a round, no signal-strength request):
// opens it, takes one event within one round, closes it. The event's kind, or 100 plus
// a result other than 0.
uint32_t watch_first_event(Buffers& b) {
  // The first member states the size of the structure, the next two a band count of 1 and the
  // band, which is the one kUhf sets. Using sizeof config inside its own initialiser is allowed
  // because sizeof does not evaluate its operand. The flag at the end keeps the signal-strength
  // request out of the traffic; with it, the frames to disturb are those of the inventory.
  const zem_watch_config config = {sizeof config, 1, {868}, 100, 0, 0, ZEM_WATCH_NO_RSSI};
  uint32_t watch = 0;
  // Adding 100 keeps a failed call apart from an event's kind: a result of 63 would come back as
  // 163 and could not pass for an event that the row expects. No watch is open on this path, so
  // there is nothing to close.
  if (const uint32_t r = zem_watch_open(&config, &watch); r != ZEM_OK) return 100 + r;
  // The event lives in a guarded output and not on the stack, so that overrun() notices when the
  // driver writes past the structure. var_for also sets all its members to zero first.
  auto* event = b.var_for<size::zem_watch_next::event>();
  // Has to be set before the call, since var_for left it at zero. It states the structure's size,
  // like the first member of the configuration.
  event->size = sizeof *event;
  // The result is kept and not returned at once, so that the watch is closed whether or not an
  // event came.
  const uint32_t r = zem_watch_next(watch, 0, event);
  // The event stays readable after this, because its memory belongs to the buffers and not to the
  // watch. Closing here also means that no watch is left open when run() detaches the reader and
  // resets the default driver. The result of the close is dropped; the zem_watch_close row tests
  // that.
  zem_watch_close(watch);
  // A failing inventory is not an error of this call: the watch delivers an event that says the
  // reader is lost, with the result ZEM_OK. That is why the row names event kinds as its values.
  // It expects ZEM_EVENT_ARRIVED on a clean run and ZEM_EVENT_READER_LOST for the broken ones,
  // while late and split answers keep the clean value.
  return r == ZEM_OK ? event->kind : 100 + r;
}

// Opens a watch, lets the row do its step with it and closes it again. No event is asked for, so
// no round runs, and the rows built on this can use kNoTraffic. The step is a plain function
// pointer, which a lambda without captures converts to. The result is that of the step, or 100
// plus the result of a failed open.
uint32_t watch_open_close(uint32_t (*between)(uint32_t watch)) {
  // The members left out are set to zero, so no flag is given. The signal-strength request that
  // watch_first_event switches off does not matter here, since no inventory is made. The band is
  // the one that kHf sets.
  const zem_watch_config config = {sizeof config, 1, {1356}, 100};
  uint32_t watch = 0;
  // When the open fails, the step is not run and nothing is closed. The rows expect 0, so any
  // result here fails them, and the added 100 shows in the test's output that the open failed and
  // not the step.
  if (const uint32_t r = zem_watch_open(&config, &watch); r != ZEM_OK) return 100 + r;
  // The step gets a watch that is still open. The zem_watch_open row does nothing with it and
  // returns 0; the zem_watch_end row ends it and returns what that call gives, so in that row the
  // close below meets a watch that has already been ended.
  const uint32_t r = between(watch);
  // Its result is dropped so that it cannot hide the result of the step.
  zem_watch_close(watch);
  return r;
}

}  // namespace

// A clean result other than 0 is the reader's own answer to the request in the demo
// set-up (nothing selected or answering: 36, 176; no dialogue open: 38; a command the
// transponder does not know: 39; no zemlog device: 79); the faults are measured
// against it.
const std::vector<Row>& rows() {
  // Built once, on the first call, and constant from then on. A row holds its Expect by value, but
  // the frames and oversizes members inside point at the tables above, so those tables must have
  // static life; an array local to a function would leave dangling pointers. A result is worked
  // out from a row in steps: on_frame() or oversize_of() picks the value, kSkip leaves the fault
  // out, and kSame stands for the clean value. For epc_c_custom, a damaged third frame gives
  // kSame, hence 39.
  static const std::vector<Row> table = {
      // --- port and settings ---
      {"c_openinterface", kHf, kNoTraffic, CALL(c_closeinterface(h) == 0 && c_openinterface(nullptr) > 0 ? 0 : 1)},
      {"c_closeinterface", kHf, kNoTraffic, CALL(c_closeinterface(h))},
      {"c_get_port_state", kHf, kNoTraffic, CALL(c_get_port_state(h) == h ? 0 : 1)},
      {"c_set_port_type", kHf, kNoTraffic, CALL(c_set_port_type(0, L"COM2:"))},
      {"c_set_interface_type", kHf, kNoTraffic, CALL(c_set_interface_type(1356))},
      {"c_get_interface_type", kHf, kNoTraffic.with_clean(1356), CALL(c_get_interface_type())},
      {"c_set_protocol_type", kHf, kNoTraffic, CALL(c_set_protocol_type(3))},
      {"c_get_protocol_type", kHf, kNoTraffic.with_clean(3), CALL(c_get_protocol_type())},
      {"c_initialize", kHf, kNoTraffic, CALL(c_closeinterface(h) == 0 ? c_initialize() : 1)},
      {"c_terminate", kHf, kNoTraffic, CALL(c_terminate())},
      {"c_get_handle", kHf, kNoTraffic, CALL(c_get_handle() == h ? 0 : 1)},
      {"c_set_timeout", kHf, kNoTraffic, CALL(c_set_timeout(500))},
      {"c_get_timeout", kHf, kNoTraffic.with_clean(1000), CALL(c_get_timeout())},
      {"c_set_system_mask", kHf, kNoTraffic, CALL(c_set_system_mask(0xFFFF))},
      {"c_get_system_mask", kHf, kNoTraffic.with_clean(0xFFFF), CALL(c_get_system_mask())},
      {"c_set_handle", kHf, kNoTraffic, CALL(c_set_handle(h))},
      {"c_get_transponder_page", kHf, kNoTraffic.with_clean(3), CALL(c_get_transponder_page())},
      {"c_set_transponder_page", kHf, kNoTraffic, CALL(c_set_transponder_page(3))},
      {"c_get_extended_status_information", kHf, kNoTraffic, CALL(c_get_extended_status_information())},
      {"c_get_EPC_extended_parameter", kHf, kNoTraffic, CALL(c_get_EPC_extended_parameter())},
      {"c_set_EPC_extended_parameter", kHf, kNoTraffic, CALL((c_set_EPC_extended_parameter(5), 0))},
      {"c_set_AFI_mask", kHf, kNoTraffic, CALL(c_set_AFI_mask(1))},
      {"c_get_AFI_mask", kHf, kNoTraffic.with_clean(79), CALL(c_get_AFI_mask(b.var_for<size::c_get_AFI_mask::afi>()))},
      {"c_get_EPC_filter", kHf, kNoTraffic.with_clean(79),
       CALL(c_get_EPC_filter(b.var_for<size::c_get_EPC_filter::bank>(), b.var_for<size::c_get_EPC_filter::bit_pointer>(), b.var_for<size::c_get_EPC_filter::bit_length>(), b.out_for<size::c_get_EPC_filter::mask>()))},
      {"c_set_EPC_filter", kHf, kNoTraffic, CALL(c_set_EPC_filter(1, 32, 16, b.in("30 00")))},
      {"c_emul_on", kHf, kNoTraffic, CALL(c_emul_on())},
      {"c_emul_off", kHf, kNoTraffic, CALL(c_emul_off())},
      {"c_tag_appeared", kHf, kNoTraffic, CALL(c_tag_appeared())},
      {"c_tag_disappeared", kHf, kNoTraffic, CALL(c_tag_disappeared())},
      {"c_get_driver_version", kHf, kNoTraffic, CALL(c_get_driver_version(b.var_for<size::c_get_driver_version::major>(), b.var_for<size::c_get_driver_version::minor>()))},

      // --- reader control and LF identifiers ---
      {"c_set_mode_125", kLf, kExchange.with_waits(300), CALL(c_set_mode_125(h, 1))},
      {"c_sleep_on", kHf, kFrame, CALL(c_sleep_on(h))},
      {"titan_c_read_block", kLf, kExchange, CALL(titan_c_read_block(h, 1, b.out_for<size::titan_c_read_block::block_out>()))},
      {"titan_c_write_block", kLf, kExchange, CALL(titan_c_write_block(h, 1, b.in("01 02 03 04")))},
      {"unique_c_read_identifier", kLf, kExchange, CALL(unique_c_read_identifier(h, b.out_for<size::unique_c_read_identifier::identifier>()))},
      {"fdxb_c_read_identifier", kLf, kExchange, CALL(fdxb_c_read_identifier(h, b.out_for<size::fdxb_c_read_identifier::identifier>()))},
      {"psk_1_c_read_identifier", kLf, kExchange, CALL(psk_1_c_read_identifier(h, b.out_for<size::psk_1_c_read_identifier::identifier>()))},
      {"psk_2_c_read_identifier", kLf, kExchange, CALL(psk_2_c_read_identifier(h, b.out_for<size::psk_2_c_read_identifier::identifier>()))},
      {"c_get_in_data", kUnasked, kListen, CALL(c_get_in_data(h, b.out_for<size::c_get_in_data::data>()))},
      {"c_reader_set_sleep", kHf, kFrame, CALL(c_reader_set_sleep(h, 0, 5))},
      {"c_reader_set_operation_mode", kHf, kExchange, CALL(c_reader_set_operation_mode(h, 0, 1, 0))},
      {"c_reader_get_operation_mode", kHf, kExchange, CALL(c_reader_get_operation_mode(h, 0, b.var_for<size::c_reader_get_operation_mode::mode>()))},
      {"zemr_c_read_reader_id", kHf, kFrame, CALL(zemr_c_read_reader_id(h, b.var_for<size::zemr_c_read_reader_id::reader_id>(), b.out_for<size::zemr_c_read_reader_id::data>()))},
      {"c_read_reader_id_zemr", kHf, kFrame, CALL(c_read_reader_id_zemr(h, b.var_for<size::c_read_reader_id_zemr::reader_id>(), b.out_for<size::c_read_reader_id_zemr::data>()))},
      {"c_reader_send_test_zemr", kHf, kExchange, CALL(c_reader_send_test_zemr(h, 1))},
      {"c_reader_set_rfid_zemr", kHf, kExchange, CALL(c_reader_set_rfid_zemr(h, b.in("01 02 03 04")))},
      {"c_read_reader_e2prom_zemr", kHf, kExchange, CALL(c_read_reader_e2prom_zemr(h, 30, b.var_for<size::c_read_reader_e2prom_zemr::value>()))},
      {"c_write_reader_e2prom_zemr", kHf, kExchange, CALL(c_write_reader_e2prom_zemr(h, 30, 1))},
      {"c_led_on_zemr", kHf, kExchange, CALL(c_led_on_zemr(h))},
      {"c_led_off_zemr", kHf, kExchange, CALL(c_led_off_zemr(h))},
      {"c_reader_set_auto_off_zemr", kHf, kFrame, CALL(c_reader_set_auto_off_zemr(h, 5))},
      {"c_reader_sleep_on_zemr", kHf, kFrame, CALL(c_reader_sleep_on_zemr(h))},
      {"c_reader_set_service_zemr", kHf, kExchange, CALL(c_reader_set_service_zemr(h, 0))},

      // --- pass-through and ISO 14443A ---
      {"c_send_transparent_data", kHf, kFrame.with_clean(36),
       CALL(c_send_transparent_data(h, 3, 0, 0, b.in("26 01 00"), b.var_for<size::c_send_transparent_data::length>(10), b.out_for<size::c_send_transparent_data::reply>()))},
      {"c_send_transparent_data_iso15693", kHf, kFrame.with_clean(36),
       CALL(c_send_transparent_data_iso15693(h, 3, 0, 0, b.in("26 01 00"), b.var_for<size::c_send_transparent_data_iso15693::length>(), b.out_for<size::c_send_transparent_data_iso15693::reply>()))},
      {"c_communicate_sam_data", kHf, kFrame.with_waits(2400),
       CALL(c_communicate_sam_data(h, 2, b.in("00 84"), b.var_for<size::c_communicate_sam_data::length>(), b.out_for<size::c_communicate_sam_data::data>()))},
      {"c_send_transparent_iso15693", kHf, kFrame.with_clean(176),
       CALL(c_send_transparent_iso15693(h, 3, 0, 0, 0, b.in("26 01 00"), b.var_for<size::c_send_transparent_iso15693::length>(), b.out_for<size::c_send_transparent_iso15693::reply>()))},
      {"mifare_ul_c_read_uid", kHf, kExchange, CALL(mifare_ul_c_read_uid(h, b.out_for<size::mifare_ul_c_read_uid::uid>()))},
      {"mifare_ul_c_read_block_16", kHf, kExchange, CALL(mifare_ul_c_read_block_16(h, 0, 0, b.out_for<size::mifare_ul_c_read_block_16::data>()))},
      {"mifare_ul_c_write_block_4", kHf, kStartUnchecked,
       CALL(mifare_ul_c_write_block_4(h, 0, 0, b.in("01 02 03 04")))},
      {"c_transparent_HF", kHf, kFrame.with_clean(176),
       CALL(c_transparent_HF(h, 0, 0, 0, 0, 0, 0, 0, 0, 2, b.in("30 04"), b.out_for<size::c_transparent_HF::reply>()))},
      {"iso14443a_read_uid_sak", kHf, kFrame.with_oversizes(kSelectOversizes),
       CALL(iso14443a_read_uid_sak(h, 0, 0, b.out_for<size::iso14443a_read_uid_sak::uid>(), b.var_for<size::iso14443a_read_uid_sak::sak>()))},
      {"iso14443a_read_transparent", kHf, kFrame.with_clean(176),
       CALL(iso14443a_read_transparent(h, 0, 0, 4, b.out_for<size::iso14443a_read_transparent::data>()))},
      // An oversized answer to the WRITE carries no ACK: the transponder refused (49).
      {"iso14443a_write_transparent", kHf, kFrame.with_clean(176).with_oversize(49),
       CALL(iso14443a_write_transparent(h, 0, 0, 4, b.in("01 02 03 04")))},
      {"ntag_password_auth", kHf, kFrame.with_clean(176),
       CALL(ntag_password_auth(h, 0, 0, b.in("FF FF FF FF"), b.var_for<size::ntag_password_auth::pack>()))},
      {"ntag_get_version", kHf, kFrame.with_clean(176).with_oversize(36),
       CALL(ntag_get_version(h, 0, 0, b.var_for<size::ntag_get_version::vendor_id>(), b.var_for<size::ntag_get_version::product_type>(), b.var_for<size::ntag_get_version::product_subtype>(), b.var_for<size::ntag_get_version::major_version>(),
                             b.var_for<size::ntag_get_version::minor_version>(), b.var_for<size::ntag_get_version::storage_size>(), b.var_for<size::ntag_get_version::protocol_type>()))},

      // --- transponder types, ISO 15693 and my-d ---
      {"c_get_transponder_parameters", kHf, kNoTraffic,
       CALL(c_get_transponder_parameters(b.var_for<size::c_get_transponder_parameters::type>(), b.var_for<size::c_get_transponder_parameters::memory_size>(), b.var_for<size::c_get_transponder_parameters::family_bit>(), b.var_for<size::c_get_transponder_parameters::reserved>()))},
      {"iso15693_read_uid", kHf, kFrame, CALL(iso15693_read_uid(h, b.out_for<size::iso15693_read_uid::uid>()))},
      {"iso15693_read_block", kHf, kFrame, CALL(iso15693_read_block(h, 0, b.out_for<size::iso15693_read_block::data>()))},
      {"iso15693_write_block", kHf, kFrame.with_waits(400), CALL(iso15693_write_block(h, 0, b.in(8, 0x11)))},
      {"iso15693_lock_block", kHf, kFrame, CALL(iso15693_lock_block(h, 0))},
      {"iso15693_set_optionflag", kHf, kFrame, CALL(iso15693_set_optionflag(h, 255))},
      {"iso15693_set_myd_custom_mode", kHf, kNoTraffic, CALL(iso15693_set_myd_custom_mode(1))},
      {"iso15693_get_myd_custom_mode", kHf, kNoTraffic, CALL(iso15693_get_myd_custom_mode())},
      {"iso15693_myd_write_byte", kHf, kFrame.with_clean(11), CALL(iso15693_myd_write_byte(h, 0, 0, 1))},
      {"iso15693_read_uid_all", kHf, kExchange.with_frames(kReadAllFrames).with_oversize(63).with_split(kSkip),
       CALL(iso15693_read_uid_all(h, b.var_for<size::iso15693_read_uid_all::count>(), b.out_for<size::iso15693_read_uid_all::list>()))},
      {"iso15693_stop_read_uid_all", kHf, kFrame, CALL(iso15693_stop_read_uid_all(h))},
      {"iso15693_read_block_addressed", kHf, kFrame,
       CALL(iso15693_read_block_addressed(h, b.in(kSlixUid), 0, b.out_for<size::iso15693_read_block_addressed::data>()))},
      {"iso15693_write_block_addressed", kHf, kFrame.with_waits(400),
       CALL(iso15693_write_block_addressed(h, b.in(kSlixUid), 0, b.in(8, 0x22)))},
      {"iso15693_get_multiple_block_security_information", kHf, kFrame,
       CALL(iso15693_get_multiple_block_security_information(h, nullptr, 0, 0, 0, 4, b.out_for<size::iso15693_get_multiple_block_security_information::reply>()))},
      {"iso15693_myd_authenticate_a", kHf, kFrame,
       CALL(iso15693_myd_authenticate_a(h, nullptr, 0, 0, 1, 2, 3, b.out_for<size::iso15693_myd_authenticate_a::r1>(), b.out_for<size::iso15693_myd_authenticate_a::r2>()))},
      {"iso15693_myd_authenticate_b", kHf, kFrame,
       CALL(iso15693_myd_authenticate_b(h, nullptr, 0, 0, 0, b.in(4, 1), b.in(8, 2), b.in(4, 3), b.out_for<size::iso15693_myd_authenticate_b::r1>(), b.out_for<size::iso15693_myd_authenticate_b::r2>()))},
      {"iso15693_myd_read_page", kHf, kFrame.with_oversize(79),
       CALL(iso15693_myd_read_page(h, b.in(kMydUid), kAddressed, 0, 0, 3, nullptr, b.out_for<size::iso15693_myd_read_page::page_data>()))},
      // A page write whose answer starts with flags other than 0 returns its next byte,
      // the transponder's error code, as the result: 0x5A (90) from an oversized answer,
      // above 62 like the driver's own codes.
      {"iso15693_myd_write_page", kHf, kFrame.with_oversize(90),
       CALL(iso15693_myd_write_page(h, b.in(kMydUid), kAddressed, 0, 0, 3, nullptr, b.in(10, 0x33)))},
      {"iso15693_myd_restricted_write_page", kHf, kFrame.with_oversize(90),
       CALL(iso15693_myd_restricted_write_page(h, b.in(kMydUid), kAddressed, 0, 0, 3, 0, b.in(10, 0x33)))},
      {"iso15693_myd_write_and_reread_page", kHf, kFrame.with_oversize(79),
       CALL(iso15693_myd_write_and_reread_page(h, b.in(kMydUid), kAddressed, 0, 0, 3, b.out_for<size::iso15693_myd_write_and_reread_page::extra>(), b.in(10, 0x44),
                                               b.out_for<size::iso15693_myd_write_and_reread_page::page_data>()))},
      {"iso15693_myd_restricted_write_and_reread_page", kHf, kFrame.with_oversize(79),
       CALL(iso15693_myd_restricted_write_and_reread_page(h, b.in(kMydUid), kAddressed, 0, 0, 3, b.out_for<size::iso15693_myd_restricted_write_and_reread_page::extra>(),
                                                          b.in(10, 0x44), b.out_for<size::iso15693_myd_restricted_write_and_reread_page::page_data>()))},
      {"iso15693_get_AFI", kHf, kFrame.with_oversize(79),
       CALL(iso15693_get_AFI(h, nullptr, b.var_for<size::iso15693_get_AFI::afi>(), b.out_for<size::iso15693_get_AFI::reply>()))},
      {"iso15693_get_DSFID", kHf, kFrame.with_oversize(79),
       CALL(iso15693_get_DSFID(h, nullptr, b.var_for<size::iso15693_get_DSFID::dsfid>(), b.out_for<size::iso15693_get_DSFID::reply>()))},
      {"iso15693_write_AFI", kHf, kFrame.with_oversize(79), CALL(iso15693_write_AFI(h, nullptr, 1, b.out_for<size::iso15693_write_AFI::reply>()))},
      {"iso15693_write_DSFID", kHf, kFrame.with_oversize(79), CALL(iso15693_write_DSFID(h, nullptr, 1, b.out_for<size::iso15693_write_DSFID::reply>()))},

      // --- UHF: EPC Gen 2, long-range reader settings, cn module ---
      {"iso18000_6_c_read_epc_code_intprotv4", kUhf, kExchange.with_waits(1600),
       CALL(iso18000_6_c_read_epc_code_intprotv4(h, 0, b.var_for<size::iso18000_6_c_read_epc_code_intprotv4::count>(), b.out_for<size::iso18000_6_c_read_epc_code_intprotv4::classes>(), b.out_for<size::iso18000_6_c_read_epc_code_intprotv4::lengths>(), b.out_for<size::iso18000_6_c_read_epc_code_intprotv4::identifiers>()))},
      {"iso18000_6_c_read_words", kUhf, kExchange.with_waits(600),
       CALL(iso18000_6_c_read_words(h, 0, 0, 1, 0, 4, nullptr, 0, b.out_for<size::iso18000_6_c_read_words::reply>()))},
      {"iso18000_6_c_write_words", kUhf, kExchange.with_waits(600),
       CALL(iso18000_6_c_write_words(h, 0, 0, 3, 0, 4, nullptr, 0, b.in(4, 0x55)))},
      {"iso18000_6_c_lock", kUhf, kExchange.with_waits(600), CALL(iso18000_6_c_lock(h, 0, 0, 0, nullptr, 0))},
      {"iso18000_6_c_read_epc_gen2", kUhf, kExchange.with_waits(1600),
       CALL(iso18000_6_c_read_epc_gen2(h, 0, b.var_for<size::iso18000_6_c_read_epc_gen2::count>(), b.out_for<size::iso18000_6_c_read_epc_gen2::classes>(), b.out_for<size::iso18000_6_c_read_epc_gen2::lengths>(), b.out_for<size::iso18000_6_c_read_epc_gen2::identifiers>()))},
      {"iso18000_6_c_kill", kUhf, kExchange.with_waits(600),
       CALL(iso18000_6_c_kill(h, 0, 0, b.in("12 34 56 78"), 0, b.in(kWideEpc), 16))},
      {"cn_c_read_reader_id", kCn, kCnGet, CALL(cn_c_read_reader_id(h, b.var_for<size::cn_c_read_reader_id::identity>(), b.out_for<size::cn_c_read_reader_id::text>()))},
      {"cn_c_get_Q", kCn, kCnGet, CALL(cn_c_get_Q(h, b.var_for<size::cn_c_get_Q::q>()))},
      {"cn_c_set_Q", kCn, kCnSet, CALL(cn_c_set_Q(h, 4))},
      {"cn_c_get_power", kCn, kCnGet, CALL(cn_c_get_power(h, b.var_for<size::cn_c_get_power::power>()))},
      {"cn_c_set_power", kCn, kCnSet, CALL(cn_c_set_power(h, 20))},
      {"cn_c_rf_onoff", kCn, kCnSet, CALL(cn_c_rf_onoff(h, 1))},
      {"cn_c_read_IDs", kCn, kCnGet, CALL(cn_c_read_IDs(h, b.var_for<size::cn_c_read_IDs::count>(), b.out_for<size::cn_c_read_IDs::classes>(), b.out_for<size::cn_c_read_IDs::lengths>(), b.out_for<size::cn_c_read_IDs::identifiers>()))},
      {"cn_c_read_data", kCn, kCnGet, CALL(cn_c_read_data(h, b.in(kEpc), 12, 1, 0, 4, b.out_for<size::cn_c_read_data::out>()))},
      {"cn_c_write_data", kCn, kCnSet, CALL(cn_c_write_data(h, b.in(kEpc), 12, 3, 0, 4, b.in(4, 0x66)))},
      {"c_set_power_intprotv4", kUhf, kExchange, CALL(c_set_power_intprotv4(h, 0, 0, 1, 2))},
      {"c_set_RF_state_intprotv4", kUhf, kExchange, CALL(c_set_RF_state_intprotv4(h, 0, 0, 1))},
      {"c_set_RF_frequency_intprotv4", kUhf, kExchange, CALL(c_set_RF_frequency_intprotv4(h, 0, 0, 868000))},
      {"c_get_Q_intprotv4", kUhf, kExchange, CALL(c_get_Q_intprotv4(h, 0, 0, b.var_for<size::c_get_Q_intprotv4::q>()))},
      {"c_set_Q_intprotv4", kUhf, kExchange, CALL(c_set_Q_intprotv4(h, 0, 0, 4))},
      {"c_get_AutoHop_intprotv4", kUhf, kExchange, CALL(c_get_AutoHop_intprotv4(h, 0, 0, b.var_for<size::c_get_AutoHop_intprotv4::value>()))},
      {"c_set_AutoHop_intprotv4", kUhf, kExchange, CALL(c_set_AutoHop_intprotv4(h, 0, 0, 1))},
      {"c_get_HoppingStep_intprotv4", kUhf, kExchange, CALL(c_get_HoppingStep_intprotv4(h, 0, 0, b.var_for<size::c_get_HoppingStep_intprotv4::value>()))},
      {"c_set_HoppingStep_intprotv4", kUhf, kExchange, CALL(c_set_HoppingStep_intprotv4(h, 0, 0, 1))},
      {"c_get_FilterProfile_intprotv4", kUhf, kExchange,
       CALL(c_get_FilterProfile_intprotv4(h, 0, 0, b.var_for<size::c_get_FilterProfile_intprotv4::value>()))},
      {"c_set_FilterProfile_intprotv4", kUhf, kExchange, CALL(c_set_FilterProfile_intprotv4(h, 0, 0, 1))},
      {"c_get_selected_antenna_intprotv4", kUhf, kExchange,
       CALL(c_get_selected_antenna_intprotv4(h, 0, 0, b.var_for<size::c_get_selected_antenna_intprotv4::antenna>(), b.var_for<size::c_get_selected_antenna_intprotv4::value>()))},
      {"c_set_selected_antenna_intprotv4", kUhf, kExchange, CALL(c_set_selected_antenna_intprotv4(h, 0, 0, 1))},
      {"c_soft_reset_intprotv4", kUhf, kExchange, CALL(c_soft_reset_intprotv4(h))},
      {"c_get_hardware_information_intprotv4", kUhf, kExchange,
       CALL(c_get_hardware_information_intprotv4(h, 0, 0, b.out_for<size::c_get_hardware_information_intprotv4::info1>(), b.out_for<size::c_get_hardware_information_intprotv4::info2>(), b.out_for<size::c_get_hardware_information_intprotv4::info3>(), b.out_for<size::c_get_hardware_information_intprotv4::info4>(), b.out_for<size::c_get_hardware_information_intprotv4::info5>(), b.out_for<size::c_get_hardware_information_intprotv4::info6>(),
                                                 b.out_for<size::c_get_hardware_information_intprotv4::reply>()))},
      {"c_read_DataMemory_intprotv4", kUhf, kExchange, CALL(c_read_DataMemory_intprotv4(h, 0, 0, 0, 16, b.out_for<size::c_read_DataMemory_intprotv4::data>()))},
      {"c_erase_DataMemory_intprotv4", kUhf, kExchange, CALL(c_erase_DataMemory_intprotv4(h, 0, 0, 0, 16))},
      {"c_update_DataMemory_intprotv4", kUhf, kExchange,
       CALL(c_update_DataMemory_intprotv4(h, 0, 0, 0, 4, b.in(4, 0x77)))},
      {"c_set_output_intprotv4", kUhf, kExchange, CALL(c_set_output_intprotv4(h, 0, 0, 1, 2))},
      {"c_set_buzzer_intprotv4", kUhf, kExchange, CALL(c_set_buzzer_intprotv4(h, 0, 0, 1, 2))},
      {"c_set_led_intprotv4", kUhf, kExchange, CALL(c_set_led_intprotv4(h, 0, 0, 1, 2))},
      {"c_set_display_intprotv4", kUhf, kExchange,
       CALL(c_set_display_intprotv4(h, 0, 0, 1, 0, 5, b.in("48 45 4C 4C 4F")))},
      {"c_get_DateTime_intprotv4", kUhf, kExchange,
       CALL(c_get_DateTime_intprotv4(h, 0, 0, b.var_for<size::c_get_DateTime_intprotv4::t1>(), b.var_for<size::c_get_DateTime_intprotv4::t2>(), b.var_for<size::c_get_DateTime_intprotv4::t3>(), b.var_for<size::c_get_DateTime_intprotv4::t4>(),
                                     b.var_for<size::c_get_DateTime_intprotv4::t5>(), b.var_for<size::c_get_DateTime_intprotv4::t6>(), b.var_for<size::c_get_DateTime_intprotv4::t7>(), b.var_for<size::c_get_DateTime_intprotv4::offset_minutes>()))},
      {"c_set_DateTime_intprotv4", kUhf, kExchange, CALL(c_set_DateTime_intprotv4(h, 0, 0, 1, 2, 3, 4, 5, 6, 7, 0))},
      {"c_stop_script_intprotv4", kUhf, kExchange, CALL(c_stop_script_intprotv4(h))},
      {"c_set_bluetooth_intprotv4", kUhf, kExchange, CALL(c_set_bluetooth_intprotv4(h, 0, 0, 1))},
      {"c_get_batstate_intprotv4", kUhf, kExchange,
       CALL(c_get_batstate_intprotv4(h, 0, 0, b.var_for<size::c_get_batstate_intprotv4::state>(), b.var_for<size::c_get_batstate_intprotv4::value1>(), b.var_for<size::c_get_batstate_intprotv4::value2>(), b.out_for<size::c_get_batstate_intprotv4::reply>()))},
      {"c_get_trigger", kUhf, kExchange, CALL(c_get_trigger(h, 0, 0, 0, b.var_for<size::c_get_trigger::active>()))},
      {"c_set_AutoOffUhf_intprotv4", kUhf, kExchange, CALL(c_set_AutoOffUhf_intprotv4(h, 0, 0, 5))},

      // --- zemd, I-CODE1, ICU, zemg, PicoTag ---
      {"zemd_c_read_ro_code", kHf, kExchange, CALL(zemd_c_read_ro_code(h, b.out_for<size::zemd_c_read_ro_code::code>()))},
      {"zemd_c_write_ro_code", kHf, kExchange, CALL(zemd_c_write_ro_code(h, b.in(8, 0x12)))},
      {"zemd_c_set_lockbit", kHf, kExchange, CALL(zemd_c_set_lockbit(h))},
      {"zemd_c_read_block", kHf, kExchange, CALL(zemd_c_read_block(h, 1, b.out_for<size::zemd_c_read_block::block_out>()))},
      {"zemd_c_write_block", kHf, kExchange, CALL(zemd_c_write_block(h, 1, b.in(16, 0x13)))},
      {"zemd_c_send_read_protect_code", kHf, kExchange, CALL(zemd_c_send_read_protect_code(h, b.in(8, 0)))},
      {"zemd_c_prog_read_protect_code", kHf, kExchange.with_frames(kPrepareFrames),
       CALL(zemd_c_prog_read_protect_code(h, 1, b.in(8, 0), b.in(16, 0)))},
      {"zemd_c_send_write_protect_code", kHf, kExchange, CALL(zemd_c_send_write_protect_code(h, b.in(8, 0)))},
      {"zemd_c_prog_write_protect_code", kHf, kExchange.with_frames(kPrepareFrames),
       CALL(zemd_c_prog_write_protect_code(h, 1, b.in(8, 0), b.in(16, 0)))},
      {"zemd_c_get_temperature", kHf, kExchange, CALL(zemd_c_get_temperature(h, b.var_for<size::zemd_c_get_temperature::temperature>(), b.out_for<size::zemd_c_get_temperature::raw>()))},
      {"zemd_c_read_ro_readonly", kHf, kRefusal.with_clean(1), CALL(zemd_c_read_ro_readonly(h, b.out_for<size::zemd_c_read_ro_readonly::code>()))},
      {"zemg_c_read_uid", kHf, kExchange, CALL(zemg_c_read_uid(h, b.out_for<size::zemg_c_read_uid::uid>()))},
      {"zemg_c_read_block_16", kHf, kExchange, CALL(zemg_c_read_block_16(h, 1, 0, b.out_for<size::zemg_c_read_block_16::block_out>()))},
      {"zemg_c_write_block_16", kHf, kStartUnchecked, CALL(zemg_c_write_block_16(h, 1, 0, b.in(16, 0x14)))},
      {"zemg_c_read_ro", kHf, kExchange, CALL(zemg_c_read_ro(h, b.out_for<size::zemg_c_read_ro::code>()))},
      {"zemg_c_set_lockbit", kHf, kStartUnchecked, CALL(zemg_c_set_lockbit(h))},
      {"zemg_c_read_complete_uid", kHf, kExchange, CALL(zemg_c_read_complete_uid(h, b.out_for<size::zemg_c_read_complete_uid::uid>()))},
      {"zemg_c_lock_block_16", kHf, kExchange.with_frames(kReadThenWriteFrames), CALL(zemg_c_lock_block_16(h, 0, 0))},
      {"ic1_c_read_serial", kHf, kExchange, CALL(ic1_c_read_serial(h, b.out_for<size::ic1_c_read_serial::serial>()))},
      {"ic1_c_read_block", kHf, kExchange, CALL(ic1_c_read_block(h, 3, b.out_for<size::ic1_c_read_block::block_out>()))},
      {"ic1_c_write_block", kHf, kExchange, CALL(ic1_c_write_block(h, 5, b.in(4, 0x15)))},
      {"ic1_set_familycode", kHf, kExchange, CALL(ic1_set_familycode(h, 1, 2))},
      {"ic1_read_familycode", kHf, kExchange, CALL(ic1_read_familycode(h, b.var_for<size::ic1_read_familycode::family>(), b.var_for<size::ic1_read_familycode::application>()))},
      {"ic1_set_access", kHf, kExchange, CALL(ic1_set_access(h, 5))},
      {"ic1_read_access", kHf, kExchange, CALL(ic1_read_access(h, b.out_for<size::ic1_read_access::access>()))},
      {"icu_c_read_uid", kHf, kExchange, CALL(icu_c_read_uid(h, b.out_for<size::icu_c_read_uid::uid>()))},
      {"icu_c_read_data", kHf, kExchange, CALL(icu_c_read_data(h, 0, 4, b.out_for<size::icu_c_read_data::data>(4), 0))},
      {"icu_c_write_byte", kHf, kStartUnchecked, CALL(icu_c_write_byte(h, 2, b.in("11")))},
      {"icu_c_write_data", kHf, kExchange.with_frames(kReadThenTwoWritesFrames),
       CALL(icu_c_write_data(h, 0, 2, b.in(2, 0x16), 0))},
      {"picotag_c_read_uid", kHf, kExchange, CALL(picotag_c_read_uid(h, b.out_for<size::picotag_c_read_uid::uid>()))},
      {"picotag_c_write_block_8", kHf, kStartUnchecked.with_clean(3),
       CALL(picotag_c_write_block_8(h, 13, 0, b.in(8, 0x17)))},
      {"picotag_c_read_block_8", kHf, kRefusal.with_clean(3), CALL(picotag_c_read_block_8(h, 13, 0, b.out_for<size::picotag_c_read_block_8::block_out>()))},
      {"picotag_c_lock_block_8", kHf, kExchange.with_frames(kReadThenWriteFrames),
       CALL(picotag_c_lock_block_8(h, 7, 1))},

      // --- zeml, tarnw and tarn/qdx sensors ---
      {"zeml_c_read_block", kHf, kExchange, CALL(zeml_c_read_block(h, 5, b.out_for<size::zeml_c_read_block::buffer>()))},
      {"zeml_c_write_block", kHf, kExchange, CALL(zeml_c_write_block(h, 5, b.in(4, 0x18), 0))},
      {"zeml_c_write_configuration", kHf, kExchange, CALL(zeml_c_write_configuration(h, b.in(3, 0)))},
      {"zeml_c_read_ro_code", kHf, kExchange, CALL(zeml_c_read_ro_code(h, b.out_for<size::zeml_c_read_ro_code::buffer>()))},
      {"zeml_c_write_ro_code", kHf, kExchange, CALL(zeml_c_write_ro_code(h, b.in(4, 0x19), 0))},
      {"zeml_c_set_protection", kHf, kExchange, CALL(zeml_c_set_protection(h, 0))},
      {"zeml_c_send_protect_code", kHf, kExchange, CALL(zeml_c_send_protect_code(h, b.in(4, 0)))},
      {"zeml_c_prog_protect_code", kHf, kExchange.with_frames(kSecondDecidesFrames),
       CALL(zeml_c_prog_protect_code(h, b.in(4, 0), b.in(4, 1)))},
      {"zeml_c_read_block_ee", kHf, kExchange, CALL(zeml_c_read_block_ee(h, 0x100, b.out_for<size::zeml_c_read_block_ee::buffer>()))},
      {"zeml_c_write_block_ee", kHf, kExchange, CALL(zeml_c_write_block_ee(h, 0x100, b.in(16, 0x1A)))},
      {"zeml_c_read_in2", kHf, kExchange, CALL(zeml_c_read_in2(h, b.var_for<size::zeml_c_read_in2::input>()))},
      {"zeml_c_set_out2", kHf, kExchange, CALL(zeml_c_set_out2(h, 1))},
      {"tarnw_c_read_in", kHf, kExchange, CALL(tarnw_c_read_in(h, b.var_for<size::tarnw_c_read_in::input>()))},
      {"tarnw_c_set_out", kHf, kExchange, CALL(tarnw_c_set_out(h, 1))},
      {"zeml_c_read_block_ee_128", kHf, kExchange, CALL(zeml_c_read_block_ee_128(h, 0, b.out_for<size::zeml_c_read_block_ee_128::buffer>()))},
      {"zeml_c_write_block_ee_128", kHf, kExchange, CALL(zeml_c_write_block_ee_128(h, 0, b.in(128, 0x1B)))},
      {"zeml_c_read_block_ee_64", kHf, kExchange, CALL(zeml_c_read_block_ee_64(h, 0, b.out_for<size::zeml_c_read_block_ee_64::buffer>()))},
      {"zeml_c_write_block_ee_64", kHf, kExchange, CALL(zeml_c_write_block_ee_64(h, 0, b.in(64, 0x1C)))},
      {"c_get_temperature_tarnv", kHf, kExchange, CALL(c_get_temperature_tarnv(h, b.var_for<size::c_get_temperature_tarnv::temperature>(), b.out_for<size::c_get_temperature_tarnv::raw>()))},
      {"c_get_data_qdx", kHf, kExchange, CALL(c_get_data_qdx(h, b.var_for<size::c_get_data_qdx::value>(), b.out_for<size::c_get_data_qdx::raw>()))},
      {"tarnp_c_get_pressure", kHf, kTarnp,
       CALL(tarnp_c_get_pressure(h, 0, b.words({6, 1, 2, 3, 4, 5, 6}), 20.0, b.var_for<size::tarnp_c_get_pressure::pressure>(), b.out_for<size::tarnp_c_get_pressure::raw>(), b.out_for<size::tarnp_c_get_pressure::identifier>()))},
      {"tarnp_c_get_status", kHf, kTarnp, CALL(tarnp_c_get_status(h, 0, b.out_for<size::tarnp_c_get_status::raw>(), b.out_for<size::tarnp_c_get_status::identifier>()))},
      {"tarnp_c_get_temperature", kHf, kTarnp,
       CALL(tarnp_c_get_temperature(h, 0, b.words({6, 1, 2, 3, 4, 5, 6}), b.var_for<size::tarnp_c_get_temperature::temperature>(), b.out_for<size::tarnp_c_get_temperature::raw>(), b.out_for<size::tarnp_c_get_temperature::identifier>()))},
      {"tarnp_c_get_calibration", kHf, kTarnpCalibration,
       CALL(tarnp_c_get_calibration(h, 0, b.out_for<size::tarnp_c_get_calibration::calibration>(), b.out_for<size::tarnp_c_get_calibration::raw>(), b.out_for<size::tarnp_c_get_calibration::identifier>()))},

      // --- tarnq, GPS, I2C, SPI, zemp, UII ---
      {"tarnq_c_get_data", kHf, kExchange.with_waits(1700),
       CALL(tarnq_c_get_data(h, b.out_for<size::tarnq_c_get_data::calibration>(), b.out_for<size::tarnq_c_get_data::raw_reply>(), b.var_for<size::tarnq_c_get_data::status_nibble>(), b.var_for<size::tarnq_c_get_data::value_12bit>(),
                             b.var_for<size::tarnq_c_get_data::temperature>(), b.var_for<size::tarnq_c_get_data::pressure>()))},
      {"zemp_c_read_block", kHf, kExchange, CALL(zemp_c_read_block(h, 1, 2, b.out_for<size::zemp_c_read_block::result>()))},
      {"zemp_c_write_block", kHf, kStartUnchecked, CALL(zemp_c_write_block(h, 1, b.in(4, 0x1D)))},
      {"zemp_c_lock_block", kHf, kStartUnchecked, CALL(zemp_c_lock_block(h, 1))},
      {"gps_c_read_data", kGps,
       kListen.with_silence(36).with_truncated(kSkip).with_checksum(0).with_start(0).with_waits(1350),
       CALL(gps_c_read_data(h, 0, b.out_for<size::gps_c_read_data::sentence>()))},
      {"zeml_c_read_i2c_1", kHf, kExchange.with_oversize(79).with_waits(250),
       CALL(zeml_c_read_i2c_1(h, 2, b.in("A0 00"), b.out_for<size::zeml_c_read_i2c_1::reply>()))},
      {"zeml_c_write_i2c_1", kHf, kExchange, CALL(zeml_c_write_i2c_1(h, 2, b.in("A0 00")))},
      {"c_reader_set_i2c_timing", kHf, kExchange, CALL(c_reader_set_i2c_timing(h, 1, 2))},
      {"zeml_c_get_spi_0", kHf, kExchange, CALL(zeml_c_get_spi_0(h, 0, 4, b.out_for<size::zeml_c_get_spi_0::result>()))},
      {"c_uii_decode", kHf, kNoTraffic, CALL(c_uii_decode(0, 1, b.in("04 10 C4"), 0, 3, b.out_for<size::c_uii_decode::chars>(3), b.var_for<size::c_uii_decode::count>()))},
      {"c_uii_encode", kHf, kNoTraffic,
       CALL(c_uii_encode(0, 1, b.in("41 42 43 44"), 0, 4, b.out_for<size::c_uii_encode::bytes>(4), b.var_for<size::c_uii_encode::length>()))},

      // --- search mode, device information, reader key ---
      {"c_search_on", kHf, kExchange, CALL(c_search_on(h, 0, 0, 0))},
      {"c_search_off", kHf, kFrame.with_clean(1), CALL(c_search_off(h, 0, b.var_for<size::c_search_off::type_bits>(), b.out_for<size::c_search_off::identifier>()))},
      {"c_search_get_state", kHf, kNoTraffic.with_clean(1), CALL(c_search_get_state(h))},
      {"c_reader_set_random", kHf, kExchange, CALL(c_reader_set_random(h, 1, 0x1234))},
      {"c_reader_load_key", kHf, kExchange, CALL(c_reader_load_key(h, 1, b.in("04 01 02 03 04")))},
      {"c_get_device_information", kHf, kExchange, CALL(c_get_device_information(h, b.var_for<size::c_get_device_information::version>(), b.out_for<size::c_get_device_information::device_data>()))},

      // --- EPC custom and transparent UHF, RSSI, UHF temperature ---
      {"epc_c_direct_custom_command", kUhf, kExchange.with_waits(600),
       CALL(epc_c_direct_custom_command(h, 0, 0, nullptr, 0, 0, nullptr, b.out_for<size::epc_c_direct_custom_command::reply>()))},
      {"epc_c_custom", kUhf,
       kExchange.with_clean(39).with_frames(kDialogueFrames).with_oversizes(kDialogueOversizes).with_waits(600),
       CALL(epc_c_custom(h, 0, 0, nullptr, 0, b.in("02 E0 01"), b.out_for<size::epc_c_custom::reply>()))},
      {"c_get_temperature_intprotv4", kUhf,
       kExchange.with_frames(kTemperatureFrames).with_oversizes(kTemperatureOversizes).with_waits(1100),
       CALL(c_get_temperature_intprotv4(h, 0, 0, 0, 0, nullptr, 0, b.var_for<size::c_get_temperature_intprotv4::temperature>(), b.out_for<size::c_get_temperature_intprotv4::reply>()))},
      {"c_get_last_RSSI", kUhf, kExchange.with_waits(600), CALL(c_get_last_RSSI(h, b.var_for<size::c_get_last_RSSI::rssi>()))},
      {"c_transparent_UHF_open", kUhf, kExchange.with_waits(600),
       CALL(c_transparent_UHF_open(h, 0, 0, 0, nullptr, b.out_for<size::c_transparent_UHF_open::reply>()))},
      {"c_transparent_UHF_close", kUhf, kExchange.with_clean(38).with_waits(600),
       CALL(c_transparent_UHF_close(h, 0, 0))},
      {"c_transparent_UHF_execute", kUhf, kExchange.with_clean(38).with_waits(600),
       CALL(c_transparent_UHF_execute(h, 0, 0, 1, 16, 0, 2, b.in("E0 01"), 0, b.in("00 00"), b.out_for<size::c_transparent_UHF_execute::reply>()))},
      {"epc_c_custom_ext", kUhf,
       kExchange.with_clean(39).with_frames(kDialogueFrames).with_oversizes(kDialogueOversizes).with_waits(600),
       CALL(epc_c_custom_ext(h, 0, 0, nullptr, 0, 2, b.in("E0 01"), 0, 16, 0, b.out_for<size::epc_c_custom_ext::reply>()))},

      // --- zemlog logging device and zeml sensor data ---
      {"pouch_makenibble", kHf, kNoTraffic.with_clean(0x25), CALL(pouch_makenibble(25))},
      {"pouch_makefromnibble", kHf, kNoTraffic.with_clean(25), CALL(pouch_makefromnibble(0x25))},
      {"zemlog_c_get_time", kHf, kExchange,
       CALL(zemlog_c_get_time(h, b.var_for<size::zemlog_c_get_time::year>(), b.var_for<size::zemlog_c_get_time::field_1>(), b.var_for<size::zemlog_c_get_time::field_2>(), b.var_for<size::zemlog_c_get_time::field_3>(),
                              b.var_for<size::zemlog_c_get_time::field_4>(), b.var_for<size::zemlog_c_get_time::field_5>(), b.var_for<size::zemlog_c_get_time::spare>()))},
      {"zemlog_c_set_time", kHf, kExchange, CALL(zemlog_c_set_time(h, 2026, 12, 24, 13, 30, 0))},
      {"zemlog_c_read_block_ee", kHf, kExchange, CALL(zemlog_c_read_block_ee(h, 0x10, 16, b.out_for<size::zemlog_c_read_block_ee::out>(16)))},
      {"zemlog_c_write_block_ee", kHf, kExchange, CALL(zemlog_c_write_block_ee(h, 0x100, 8, b.in(8, 0x21)))},
      {"zemlog_c_reset_datasetcount", kHf, kExchange, CALL(zemlog_c_reset_datasetcount(h, 33))},
      {"zemlog_c_set_datasetnumber", kHf, kExchange, CALL(zemlog_c_set_datasetnumber(h, 33, 1))},
      {"zemlog_c_get_datacount", kHf, kExchange,
       CALL(zemlog_c_get_datacount(h, 33, b.var_for<size::zemlog_c_get_datacount::count>(), b.var_for<size::zemlog_c_get_datacount::number>()))},
      {"zemlog_c_get_dataset", kHf, kExchange, CALL(zemlog_c_get_dataset(h, 33, 1, 1, b.out_for<size::zemlog_c_get_dataset::out>()))},
      {"zemlog_c_set_parameters", kHf, kExchange.with_frames(kZemlogSetFrames).with_oversizes(kZemlogSetOversizes),
       CALL(zemlog_c_set_parameters(h, 1, 2, 3, 4, 5, 6))},
      {"zemlog_c_get_parameters", kZemlog, kRetried,
       CALL(zemlog_c_get_parameters(h, b.out_for<size::zemlog_c_get_parameters::record>(), b.out_for<size::zemlog_c_get_parameters::raw>()))},
      {"zemlog_c_get_state", kHf, kExchange,
       CALL(zemlog_c_get_state(h, 0, b.var_for<size::zemlog_c_get_state::value_1>(), b.var_for<size::zemlog_c_get_state::value_2>(), b.var_for<size::zemlog_c_get_state::value_3>(), b.var_for<size::zemlog_c_get_state::flag>(), b.out_for<size::zemlog_c_get_state::raw>()))},
      // A reader that stays silent fails the device check, which gives 79 (the check must
      // give 0), not the link's 63.
      {"zemlog_c_set_rollover_flag", kZemlog, kRetried.with_silence(79).with_oversizes(kRolloverOversizes),
       CALL(zemlog_c_set_rollover_flag(h, 1))},
      {"zeml_c_get_sensor_information", kHf, kExchange.with_oversizes(kSensorInformationOversizes),
       CALL(zeml_c_get_sensor_information(h, 0, 1, b.var_for<size::zeml_c_get_sensor_information::sensor_id>(), b.var_for<size::zeml_c_get_sensor_information::type>(), b.var_for<size::zeml_c_get_sensor_information::sub_type>(),
                                          b.var_for<size::zeml_c_get_sensor_information::channel_count>(), b.out_for<size::zeml_c_get_sensor_information::channel_codes>(), b.out_for<size::zeml_c_get_sensor_information::calibration>()))},
      {"zeml_c_get_sensor_data", kHf, kExchange.with_clean(8).with_oversize(kSame),
       CALL(zeml_c_get_sensor_data(h, 0, 1, 0, 0, 0, b.var_for<size::zeml_c_get_sensor_data::channel_count>(), b.out_for<size::zeml_c_get_sensor_data::channel_codes>(), b.in(256, 0), b.var_for<size::zeml_c_get_sensor_data::value_count>(),
                                   b.out_for<size::zeml_c_get_sensor_data::values>()))},
      {"zeml_c_get_sensor_data_extended", kHf, kExchange.with_clean(8).with_oversize(kSame),
       CALL(zeml_c_get_sensor_data_extended(h, 1, 0xFC, 0, 0, nullptr, 0, 0, 0, b.var_for<size::zeml_c_get_sensor_data_extended::channel_count>(), b.out_for<size::zeml_c_get_sensor_data_extended::channel_codes>(),
                                            b.in(256, 0), b.var_for<size::zeml_c_get_sensor_data_extended::value_count>(),
                                            b.out_for<size::zeml_c_get_sensor_data_extended::values>()))},

      // --- zemk and the LEGIC reader module ---
      {"zemk_c_activate", kHf, kStartUnchecked, CALL(zemk_c_activate(h, 1))},
      {"zemk_c_set_active_zone", kHf, kStartUnchecked, CALL(zemk_c_set_active_zone(h, 0, 1))},
      {"zemk_c_read_zone", kHf, kExchange.with_frames(kZemkZoneReadFrames).with_oversizes(kZemkZoneReadOversizes),
       CALL(zemk_c_read_zone(h, 0, 0, 8, 1, 0, b.out_for<size::zemk_c_read_zone::out>(8), 0, nullptr))},
      {"zemk_c_read_system_zone", kHf,
       kExchange.with_frames(kZemkSystemReadFrames).with_oversizes(kZemkSystemReadOversizes),
       CALL(zemk_c_read_system_zone(h, 0, 0, 8, 1, 0, b.out_for<size::zemk_c_read_system_zone::out>(8), 0, nullptr))},
      {"zemk_c_read_linear", kHf, kExchange.with_frames(kZemkZoneReadFrames).with_oversizes(kZemkZoneReadOversizes),
       CALL(zemk_c_read_linear(h, 0, 1, 0, b.out_for<size::zemk_c_read_linear::out>(), 0, nullptr))},
      {"zemk_c_write_zone", kHf, kExchange.with_frames(kZemkZoneWriteFrames).with_oversizes(kZemkZoneReadOversizes),
       CALL(zemk_c_write_zone(h, 0, 0, 4, 1, 0, b.in(4, 0x31), 0, nullptr))},
      {"zemk_c_write_linear", kHf, kExchange.with_frames(kZemkZoneWriteFrames).with_oversizes(kZemkZoneReadOversizes),
       CALL(zemk_c_write_linear(h, 2, 1, 0, b.in(32, 0x32), 0, nullptr))},
      {"zemk_c_read_block_32", kHf, kExchange.with_frames(kZemkZoneReadFrames).with_oversizes(kZemkZoneReadOversizes),
       CALL(zemk_c_read_block_32(h, 0, 0, 1, 0, b.out_for<size::zemk_c_read_block_32::out>(), 0, nullptr))},
      {"zemk_c_write_block_32", kHf, kExchange.with_frames(kZemkZoneWriteFrames).with_oversizes(kZemkZoneReadOversizes),
       CALL(zemk_c_write_block_32(h, 0, 2, 1, 0, b.in(32, 0x33), 0, nullptr))},
      {"zemk_c_read_uid", kHf, kExchange.with_frames(kZemkUidFrames).with_oversizes(kZemkUidOversizes),
       CALL(zemk_c_read_uid(h, 1, 0, b.out_for<size::zemk_c_read_uid::uid>()))},
      {"zemk_c_check_password", kHf, kExchange.with_frames(kZemkPasswordFrames).with_oversizes(kZemkUidOversizes),
       CALL(zemk_c_check_password(h, 1, 1, 0, b.in("03 31 32 33")))},
      {"zemk_c_write_system_zone", kHf,
       kExchange.with_clean(18).with_frames(kZemkSystemWriteFrames).with_oversizes(kZemkSystemWriteOversizes),
       CALL(zemk_c_write_system_zone(h, 0, 16, 1, 1, 0, b.in(1, 0x34), 0, nullptr))},
      {"zemk_c_read_afi", kHf, kExchange.with_frames(kZemkSystemReadFrames).with_oversizes(kZemkSystemReadOversizes),
       CALL(zemk_c_read_afi(h, 1, 0, b.var_for<size::zemk_c_read_afi::afi>()))},
      {"zemk_c_write_afi", kHf, kStartUnchecked.with_clean(4),
       CALL(zemk_c_write_afi(h, 0, 0, 5, 0, b.in("03 31 32 33")))},
      {"legic_direct_appl_state", kLegic, kFrame, CALL(legic_direct_appl_state(h, 2, b.var_for<size::legic_direct_appl_state::out>()))},
      {"legic_direct_search_txp", kLegic, kFrame.with_oversize(63),
       CALL(legic_direct_search_txp(h, 0, b.var_for<size::legic_direct_search_txp::count>(), b.out_for<size::legic_direct_search_txp::lengths>(), b.out_for<size::legic_direct_search_txp::identifiers>()))},
      {"legic_direct_reader_id", kLegic, kFrame, CALL(legic_direct_reader_id(h, b.var_for<size::legic_direct_reader_id::identifier>(), b.out_for<size::legic_direct_reader_id::out>()))},
      {"legic_direct_select_txp", kLegicSelected, kFrame,
       CALL(legic_direct_select_txp(h, 0, 0, 0, 0, b.var_for<size::legic_direct_select_txp::out>()))},
      {"legic_direct_search_segment", kLegicSelected, kFrame,
       CALL(legic_direct_search_segment(h, 1, 0, 0, nullptr, b.out_for<size::legic_direct_search_segment::out>()))},
      {"legic_direct_read", kLegicSelected, kFrame, CALL(legic_direct_read(h, 2, 4, b.out_for<size::legic_direct_read::out>()))},
      {"legic_direct_write", kLegicSelected, kFrame, CALL(legic_direct_write(h, 8, 2, b.in("CA FE")))},
      {"legic_direct_envelope", kLegicSelected, kFrame, CALL(legic_direct_envelope(h, 2, b.in("01 02"), b.out_for<size::legic_direct_envelope::out>()))},
      {"legic_direct_get_idb", kLegic, kFrame, CALL(legic_direct_get_idb(h, 2, b.out_for<size::legic_direct_get_idb::out>()))},
      {"legic_direct_set_idb", kLegic, kFrame, CALL(legic_direct_set_idb(h, 3, 2, b.in("01 02")))},
      {"legic_direct_set_port", kLegic, kFrame, CALL(legic_direct_set_port(h, 1, 1))},
      {"legic_direct_auth_a", kLegic, kFrame, CALL(legic_direct_auth_a(h, b.out_for<size::legic_direct_auth_a::out>()))},
      {"legic_direct_auth_b", kLegic, kFrame, CALL(legic_direct_auth_b(h, b.in(32, 0x41), b.out_for<size::legic_direct_auth_b::out>()))},
      {"legic_direct_encrypted", kLegic, kFrame, CALL(legic_direct_encrypted(h, 2, b.in("01 02"), b.out_for<size::legic_direct_encrypted::out>()))},
      {"legic_direct_select_user_key", kLegicSelected, kFrame.with_clean(12), CALL(legic_direct_select_user_key(h, 1))},
      {"legic_direct_switch_fs", kLegic, kFrame, CALL(legic_direct_switch_fs(h, 1))},
      {"legic_direct_get_port", kLegic, kFrame, CALL(legic_direct_get_port(h, b.var_for<size::legic_direct_get_port::out1>(), b.var_for<size::legic_direct_get_port::out2>()))},
      {"legic_direct_set_user_key", kLegic, kFrame, CALL(legic_direct_set_user_key(h, 1, 2, 3, b.in(32, 0x42)))},
      {"legic_direct_get_user_key", kLegic, kFrame,
       CALL(legic_direct_get_user_key(h, 1, b.var_for<size::legic_direct_get_user_key::out1>(), b.var_for<size::legic_direct_get_user_key::out2>(), b.out_for<size::legic_direct_get_user_key::out>()))},
      {"legic_direct_authenticate_txp", kLegicSelected, kFrame.with_clean(12),
       CALL(legic_direct_authenticate_txp(h, b.in("01 02"), 2))},
      {"legic_direct_mifare", kLegicSelected, kFrame, CALL(legic_direct_mifare(h, b.in("30 04"), 2, b.out_for<size::legic_direct_mifare::out>()))},
      {"legic_direct_envelope2", kLegicSelected, kFrame, CALL(legic_direct_envelope2(h, b.in("01 02"), 2, b.out_for<size::legic_direct_envelope2::out>()))},
      {"legic_direct_get_info", kLegic, kFrame,
       CALL(legic_direct_get_info(h, 0, 0, b.var_for<size::legic_direct_get_info::out1>(), b.var_for<size::legic_direct_get_info::out2>(), b.out_for<size::legic_direct_get_info::out>()))},
      {"legic_direct_set_master_data_timeout", kLegic, kFrame, CALL(legic_direct_set_master_data_timeout(h, 5))},
      {"legic_direct_add_master_data", kLegic, kFrame, CALL(legic_direct_add_master_data(h, 1, 0x123456))},
      {"legic_direct_get_master_data", kLegic, kFrame,
       CALL(legic_direct_get_master_data(h, 0, 0, b.var_for<size::legic_direct_get_master_data::o1>(), b.var_for<size::legic_direct_get_master_data::o2>(), b.var_for<size::legic_direct_get_master_data::o3>(),
                                         b.var_for<size::legic_direct_get_master_data::o4>(), b.var_for<size::legic_direct_get_master_data::o5>(), b.var_for<size::legic_direct_get_master_data::o6>(), b.var_for<size::legic_direct_get_master_data::o7>(),
                                         b.out_for<size::legic_direct_get_master_data::identifier>(), b.var_for<size::legic_direct_get_master_data::o9>(), b.var_for<size::legic_direct_get_master_data::value>()))},
      {"legic_direct_clear_master_data", kLegic, kFrame, CALL(legic_direct_clear_master_data(h, 0))},
      {"legic_direct_add_segment", kLegicSelected, kFrame.with_clean(13),
       CALL(legic_direct_add_segment(h, 1, b.in("01 02"), 2))},
      {"legic_direct_remove_segment", kLegicSelected, kFrame, CALL(legic_direct_remove_segment(h, 1))},
      {"legic_direct_read_amp_data", kLegicSelected, kFrame.with_clean(36),
       CALL(legic_direct_read_amp_data(h, b.var_for<size::legic_direct_read_amp_data::value>()))},
      {"legic_direct_write_amp_data", kLegic, kFrame, CALL(legic_direct_write_amp_data(h, 1, 2, 1, 0x123456))},
      {"legic_direct_config_txp", kLegic, kFrame, CALL(legic_direct_config_txp(h))},

      // --- generic identification and memory access, LEGIC reads ---
      {"c_identify", kHf, kRetried, CALL(c_identify(b.out_for<size::c_identify::identifier>()))},
      {"c_read_reader_id", kHf, kFrame, CALL(c_read_reader_id(b.var_for<size::c_read_reader_id::reader_id>(), b.out_for<size::c_read_reader_id::data>()))},
      {"c_get_temperature", kHf, kRetried, CALL(c_get_temperature(b.var_for<size::c_get_temperature::temperature>(), b.out_for<size::c_get_temperature::data>()))},
      {"c_readbytes", kHf, kRetried, CALL(c_readbytes(b.in(kSlixUid), 0, 8, b.out_for<size::c_readbytes::data>(8)))},
      {"c_writebytes", kHf, kRetried.with_waits(400), CALL(c_writebytes(b.in(kSlixUid), 0, 8, b.in(8, 0x51), 0))},
      {"c_identify_all", kHf, kExchange.with_frames(kIdentifyAllFrames).with_split(kSkip),
       CALL(c_identify_all(b.out_for<size::c_identify_all::uid_list>(), 0, 0))},
      {"c_identify_all2", kHf, kRetried.with_split(kSkip),
       CALL(c_identify_all2(b.var_for<size::c_identify_all2::count>(), b.out_for<size::c_identify_all2::identifiers>(), b.out_for<size::c_identify_all2::types>(), 0, 0))},
      {"legic_c_read_uid", kHf, kExchange, CALL(legic_c_read_uid(h, b.var_for<size::legic_c_read_uid::kind>(), b.out_for<size::legic_c_read_uid::uid>()))},
      {"legic_c_read_block_8", kHf, kExchange, CALL(legic_c_read_block_8(h, 0, b.out_for<size::legic_c_read_block_8::data>()))},
      {"legic_c_read_segment", kHf, kExchange, CALL(legic_c_read_segment(h, 0, b.var_for<size::legic_c_read_segment::kind>(), b.out_for<size::legic_c_read_segment::data>()))},

      // --- LEGIC record read and variosens labels ---
      {"legic_c_read_data", kHf, kExchange, CALL(legic_c_read_data(h, 32, b.var_for<size::legic_c_read_data::kind_out>(), b.out_for<size::legic_c_read_data::data>()))},
      {"c_variosens_init", kHf, kFrame, CALL(c_variosens_init(h, nullptr, 0, 1))},
      {"c_variosens_set_log_mode", kHf, kFrame,
       CALL(c_variosens_set_log_mode(h, nullptr, 0, 1, 0, 0, 0, b.var<double>(20), b.var<double>(30), b.var<double>(0),
                                     b.var<double>(100), 100, 900))},
      {"c_variosens_set_log_timer", kHf, kFrame, CALL(c_variosens_set_log_timer(h, nullptr, 0, 10, 20))},
      {"c_variosens_set_custom", kHf, kFrame, CALL(c_variosens_set_custom(h, nullptr, 0, 1, 0x1234))},
      {"c_variosens_start_log", kHf, kNoTraffic, CALL(c_variosens_start_log())},
      {"c_variosens_get_log_state", kHf, kExchange, CALL(c_variosens_get_log_state(h, nullptr, 0, b.out_for<size::c_variosens_get_log_state::state>()))},
      {"c_variosens_get_calibration_data", kHf, kNoTraffic,
       CALL(c_variosens_get_calibration_data(b.var_for<size::c_variosens_get_calibration_data::t1>(), b.var_for<size::c_variosens_get_calibration_data::t2>(), b.var_for<size::c_variosens_get_calibration_data::c1>(), b.var_for<size::c_variosens_get_calibration_data::c2>()))},
      {"c_variosens_get_log_timer", kHf, kNoTraffic,
       CALL(c_variosens_get_log_timer(b.var_for<size::c_variosens_get_log_timer::start_time>(), b.var_for<size::c_variosens_get_log_timer::field_a>(), b.var_for<size::c_variosens_get_log_timer::field_b>()))},
      {"c_variosens_get_log_mode", kHf, kNoTraffic,
       CALL(c_variosens_get_log_mode(b.var_for<size::c_variosens_get_log_mode::mode>(), b.var_for<size::c_variosens_get_log_mode::flag_a>(), b.var_for<size::c_variosens_get_log_mode::parameter>(), b.var_for<size::c_variosens_get_log_mode::flag_b>(),
                                     b.var_for<size::c_variosens_get_log_mode::limit1>(), b.var_for<size::c_variosens_get_log_mode::limit2>(), b.var<double>(0), b.var<double>(100), 100,
                                     900))},
      {"c_variosens_get_log_counter", kHf, kNoTraffic,
       CALL(c_variosens_get_log_counter(b.var_for<size::c_variosens_get_log_counter::counter_byte>(), b.var_for<size::c_variosens_get_log_counter::field>(), b.var_for<size::c_variosens_get_log_counter::flag1>(), b.var_for<size::c_variosens_get_log_counter::flag2>(),
                                        b.var_for<size::c_variosens_get_log_counter::value>()))},
      {"c_variosens_set_passive", kHf, kFrame, CALL(c_variosens_set_passive(h, nullptr, 0))},
      {"c_variosens_countervalue_to_temp", kHf, kNoTraffic,
       CALL(c_variosens_countervalue_to_temp(b.var_for<size::c_variosens_countervalue_to_temp::temperature>(), 500, b.var<double>(0), b.var<double>(100), 100, 900))},
      {"c_variosens_get_state", kHf, kExchange,
       CALL(c_variosens_get_state(h, nullptr, 0, b.var_for<size::c_variosens_get_state::first>(), 0, 0, 0, b.var_for<size::c_variosens_get_state::second>(), b.out_for<size::c_variosens_get_state::reply>()))},
      {"c_variosens_read_multiple_blocks", kHf, kExchange,
       CALL(c_variosens_read_multiple_blocks(h, nullptr, 0, 0, 1, b.out_for<size::c_variosens_read_multiple_blocks::reply>()))},
      {"c_variosens_get_start_time", kHf, kNoTraffic,
       CALL(c_variosens_get_start_time(0, 0, 0, 0, 0, 0, b.var_for<size::c_variosens_get_start_time::start_time>()))},
      {"c_variosens_write_single_block", kHf, kFrame,
       CALL(c_variosens_write_single_block(h, nullptr, 0, 1, b.in(4, 0x61)))},
      {"c_variosens_get_timer_state", kHf, kExchange,
       CALL(c_variosens_get_timer_state(h, nullptr, 0, b.var_for<size::c_variosens_get_timer_state::value>(), b.var_for<size::c_variosens_get_timer_state::field>(), b.var_for<size::c_variosens_get_timer_state::flag>(),
                                        b.out_for<size::c_variosens_get_timer_state::reply>()))},

      // --- zema data logger ---
      {"c_zema_init", kHf, kFrame.with_oversize(90), CALL(c_zema_init(h, nullptr, 0, 1, 2, 3))},
      {"c_zema_set_log_mode", kHf, kFrame.with_oversize(90),
       CALL(c_zema_set_log_mode(h, nullptr, 0, b.var<double>(40), 0, 0, 0, 0, 0, 0, 0))},
      {"c_zema_set_log_limits", kHf, kFrame.with_oversize(90),
       CALL(c_zema_set_log_limits(h, nullptr, 0, b.var<double>(10), b.var<double>(20), b.var<double>(30), 0))},
      {"c_zema_set_passive", kHf, kFrame.with_oversize(90), CALL(c_zema_set_passive(h, nullptr, 0))},
      {"c_zema_start_log", kHf, kFrame.with_oversize(90),
       CALL(c_zema_start_log(h, nullptr, 0, nullptr, 2026, 12, 24, 13, 30, 0))},
      {"c_zema_verify_password", kHf, kFrame.with_oversize(90), CALL(c_zema_verify_password(h, nullptr, 0, 1))},
      {"c_zema_set_password", kHf, kFrame.with_oversize(90), CALL(c_zema_set_password(h, nullptr, 0, 1, b.in(4, 0)))},
      {"c_zema_get_battery_level", kHf, kFrame.with_oversize(90),
       CALL(c_zema_get_battery_level(h, nullptr, 0, 0, b.var_for<size::c_zema_get_battery_level::voltage>()))},
      {"c_zema_get_log_state", kHf, kFrame,
       CALL(c_zema_get_log_state(h, nullptr, 0, b.var_for<size::c_zema_get_log_state::s0>(), b.var_for<size::c_zema_get_log_state::s1>(), b.var_for<size::c_zema_get_log_state::s2>(),
                                 b.var_for<size::c_zema_get_log_state::s3>(), b.var_for<size::c_zema_get_log_state::s4>(), b.var_for<size::c_zema_get_log_state::s5>(), b.var_for<size::c_zema_get_log_state::s6>(),
                                 b.var_for<size::c_zema_get_log_state::s7>(), b.var_for<size::c_zema_get_log_state::s8>(), b.out_for<size::c_zema_get_log_state::raw>()))},
      {"c_zema_get_measurement_setup", kHf, kFrame, CALL(c_zema_get_measurement_setup(h, nullptr, 0, b.out_for<size::c_zema_get_measurement_setup::raw>()))},
      {"c_zema_get_start_time", kHf, kNoTraffic.with_clean(63),
       CALL(c_zema_get_start_time(b.var_for<size::c_zema_get_start_time::raw_start>(), b.var_for<size::c_zema_get_start_time::year>(), b.var_for<size::c_zema_get_start_time::month>(), b.var_for<size::c_zema_get_start_time::day>(),
                                  b.var_for<size::c_zema_get_start_time::hour>(), b.var_for<size::c_zema_get_start_time::minute>(), b.var_for<size::c_zema_get_start_time::second>(), b.in(256, 0)))},
      {"c_zema_get_log_limits", kHf, kNoTraffic.with_clean(63),
       CALL(c_zema_get_log_limits(b.var_for<size::c_zema_get_log_limits::limit1>(), b.var_for<size::c_zema_get_log_limits::limit2>(), b.var_for<size::c_zema_get_log_limits::limit3>(), b.var_for<size::c_zema_get_log_limits::limit4>(), b.in(256, 0)))},
      {"c_zema_get_log_mode", kHf, kNoTraffic.with_clean(63),
       CALL(c_zema_get_log_mode(b.var_for<size::c_zema_get_log_mode::m0>(), b.var_for<size::c_zema_get_log_mode::m1>(), b.var_for<size::c_zema_get_log_mode::m2>(), b.var_for<size::c_zema_get_log_mode::m3>(),
                                b.var_for<size::c_zema_get_log_mode::m4>(), b.var_for<size::c_zema_get_log_mode::m5>(), b.var_for<size::c_zema_get_log_mode::m6>(), b.in(256, 0)))},
      {"c_zema_get_delay_time", kHf, kNoTraffic.with_clean(63),
       CALL(c_zema_get_delay_time(b.var_for<size::c_zema_get_delay_time::d0>(), b.var_for<size::c_zema_get_delay_time::d1>(), b.var_for<size::c_zema_get_delay_time::d2>(), b.var_for<size::c_zema_get_delay_time::d3>(),
                                  b.in(256, 0)))},
      {"c_zema_get_temperature_log", kHf, kFrame.with_clean(63),
       CALL(c_zema_get_temperature_log(h, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, b.out_for<size::c_zema_get_temperature_log::extra>(),
                                       b.out_for<size::c_zema_get_temperature_log::battery>(), b.out_for<size::c_zema_get_temperature_log::temperature>(),
                                       b.out_for<size::c_zema_get_temperature_log::raw>()))},
      {"c_zema_get_internal_calibration", kHf, kFrame,
       CALL(c_zema_get_internal_calibration(h, nullptr, 0, b.out_for<size::c_zema_get_internal_calibration::reply>()))},
      {"c_zema_set_internal_calibration", kHf, kFrame,
       CALL(c_zema_set_internal_calibration(h, nullptr, 0, b.in(4, 0)))},
      {"c_zema_get_temperature", kHf, kFrame,
       CALL(c_zema_get_temperature(h, nullptr, 0, 0, b.out_for<size::c_zema_get_temperature::raw>(), b.var_for<size::c_zema_get_temperature::temperature>()))},

      // --- extensions beyond the reader's own set ---
      {"zem_set_trace_hook", kHf, kNoTraffic, CALL(zem_set_trace_hook(nullptr, nullptr))},
      {"zem_result_meaning", kHf, kNoTraffic, CALL(zem_result_meaning(63) != nullptr ? 0 : 1)},
      {"zem_set_notifier", kHf, kNoTraffic, CALL(zem_set_notifier(nullptr, nullptr))},
      // driver contexts
      {"zem_context_create", kHf, kNoTraffic, CALL([] {
         // This row needs several statements, so its expression is a lambda that is called on the
         // spot; the CALL around it casts what it returns. It needs neither the buffers nor the
         // handle and can do without captures.
         zem_context* c = zem_context_create();
         // The conditional binds last, so this reads as (created and destroyed) ? 0 : 1. The
         // destroy call is reached only with a context that is not null, and a failure of either
         // step gives 1.
         return c != nullptr && zem_context_destroy(c) == 0 ? 0 : 1;
       }())},
      {"zem_context_destroy", kHf, kNoTraffic, CALL(zem_context_destroy(zem_context_create()))},
      {"zem_context_use", kHf, kNoTraffic, CALL([] {
         // A context of its own, so that the row can switch to one that is not the default. It is
         // owned here and has to be given back before the lambda returns.
         zem_context* c = zem_context_create();
         // The one result that counts for this row. It is stored because two more calls have to
         // follow, whatever it says.
         const uint32_t r = zem_context_use(c);
         // Goes back to having no context chosen, before the context is destroyed, so that the
         // current choice does not point at something that is gone. run() resets the default
         // driver but not this choice, and the zem_context_current row expects a null pointer.
         zem_context_use(nullptr);
         // Comes after the switch back. The result is left aside, since zem_context_destroy has a
         // row of its own.
         zem_context_destroy(c);
         // The result of choosing the context, not of the clean-up after it.
         return r;
       }())},
      {"zem_context_current", kHf, kNoTraffic, CALL(zem_context_current() == nullptr ? 0 : 1)},
      // operating-system errors
      {"zem_last_os_error", kHf, kNoTraffic,
       CALL(zem_last_os_error(b.var_for<size::zem_last_os_error::error_number>(), b.out_for<size::zem_last_os_error::text>(), 256))},
      // tag events: a round whose inventory fails reports the reader lost
      {"zem_watch_open", kHf, kNoTraffic, CALL(watch_open_close([](uint32_t) { return 0u; }))},
      {"zem_watch_next", kUhf, kExchange.with_waits(1600).with_clean(ZEM_EVENT_ARRIVED).failing_with(ZEM_EVENT_READER_LOST),
       CALL(watch_first_event(b))},
      {"zem_watch_end", kHf, kNoTraffic, CALL(watch_open_close([](uint32_t w) { return zem_watch_end(w, 1); }))},
      {"zem_watch_close", kHf, kNoTraffic, CALL([] {
         // Three members are enough for a watch that is closed again straight away; the others
         // become zero. No round is run, so the row can keep kNoTraffic.
         const zem_watch_config config = {sizeof config, 1, {1356}};
         uint32_t watch = 0;
         // The result is not looked at here; the zem_watch_open row is the one that tests it. What
         // this row needs from the call is the watch number.
         zem_watch_open(&config, &watch);
         // The row returns the result of the close itself. watch_open_close() drops exactly that
         // value, which is why this row spells out its own steps.
         return zem_watch_close(watch);
       }())},
      {"zem_watch_event_name", kHf, kNoTraffic, CALL(std::string(zem_watch_event_name(ZEM_EVENT_ARRIVED)) == "arrived" ? 0 : 1)},
      {"zem_transponder_type_name", kHf, kNoTraffic,
       CALL(std::string(zem_transponder_type_name(131, 868)) == "EPC Gen 2" ? 0 : 1)},
      // NDEF messages on transponders: the demo NTAG213 (Type 2) and ICODE SLIX (Type 5)
      {"zem_ndef_read", kHf, kExchange,
       CALL(zem_ndef_read(ZEM_NDEF_TYPE2, nullptr, b.out_for<size::zem_ndef_read::message>(4096), 4096, b.var_for<size::zem_ndef_read::message_length>()))},
      {"zem_ndef_write", kHf, kExchange.with_oversizes(kNdefWriteOversizes),
       CALL(zem_ndef_write(ZEM_NDEF_TYPE5, b.in(kSlixUid), b.in("D0 00 00"), 3, b.var_for<size::zem_ndef_write::room>()))},
      {"zem_ndef_format", kHf, kExchange.with_oversizes(kNdefFormatOversizes).with_frames(kNdefFormatFrames), CALL(zem_ndef_format(ZEM_NDEF_TYPE5, b.in(kSlixUid), 0))},
      {"zem_ndef_lock", kHf, kExchange.with_frames(kNdefLockFrames), CALL(zem_ndef_lock(ZEM_NDEF_TYPE2, nullptr))},
      {"zem_ndef_info", kHf, kExchange.with_oversizes(kNdefInfoOversizes), CALL(zem_ndef_info(ZEM_NDEF_TYPE5, b.in(kSlixUid), b.out_for<size::zem_ndef_info::info>()))},
      {"zem_ndef_record", kHf, kNoTraffic,
       CALL(zem_ndef_record(b.in("D1 01 02 55 00 78"), 6, 0, b.var_for<size::zem_ndef_record::count>(), b.var_for<size::zem_ndef_record::tnf>(), b.out_for<size::zem_ndef_record::type>(),
                            b.out_for<size::zem_ndef_record::id>(), b.out_for<size::zem_ndef_record::payload>(4096), 4096, b.var_for<size::zem_ndef_record::payload_length>()))},
      // low-latency mode
      {"zem_set_low_latency", kHf, kNoTraffic, CALL(zem_set_low_latency(1))},
      {"zem_get_low_latency", kHf, kNoTraffic,
       CALL(zem_get_low_latency(b.var_for<size::zem_get_low_latency::on>(),
                                b.var_for<size::zem_get_low_latency::port_low_latency>()))},
      // trace decoding: a classic request 01 F6 00 and its CRC
      {"zem_trace_decode", kHf, kNoTraffic,
       CALL(zem_trace_decode(0, b.in("01 F6 00 37 4B"), 5, 0, b.out_for<size::zem_trace_decode::fields>()))},
      {"zem_command_name", kHf, kNoTraffic,
       CALL(std::string(zem_command_name(0xF6, 1356, 3, 0)) == "ReadReaderId" ? 0 : 1)},
      {"zem_command_family", kHf, kNoTraffic,
       CALL(std::string(zem_command_family(0xF6, 1356, 3, 0)) == "reader" ? 0 : 1)},
      {"zem_frame_kind_name", kHf, kNoTraffic, CALL(std::string(zem_frame_kind_name(4)) == "intprotv4" ? 0 : 1)},
      // meanings of result codes
      {"zem_result_meaning_of", kHf, kNoTraffic, CALL(zem_result_meaning_of("c_identify", 1) != nullptr ? 0 : 1)},
  };
  // The reference stays valid for the rest of the program, and find_row() relies on that when it
  // hands out the address of a single row. Returning the table by value would leave such a pointer
  // dangling.
  return table;
}

}  // namespace zem::matrix
