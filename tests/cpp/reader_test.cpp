// SPDX-License-Identifier: Apache-2.0
// zemdrv.hpp against the virtual reader on a pseudo-terminal, through the exported C
// interface only. This file is compiled as C++17, as a host on an older compiler is.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "tests/cpp/virtual_reader.hpp"
#include "zemdrv.hpp"

#if __cplusplus != 201703L
#error "this test stands for a C++17 host: compile it with -std=c++17"
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;
using zem::cpp_testing::VirtualReader;

// The demo transponders of the virtual reader (see its --demo sets).
const Bytes kIso15693Uid = {0x4D, 0x3C, 0x2B, 0x1A, 0x10, 0x01, 0x04, 0xE0};
const Bytes kIso15693SecondUid = {0xEE, 0xFF, 0xC0, 0x00, 0x00, 0x00, 0x05, 0xE0};
const Bytes kEpc = {0xE2, 0x80, 0x11, 0x60, 0x60, 0x00, 0x02, 0x04, 0xAA, 0xBB, 0xCC, 0xDD};

TEST(CppReader, TheReadmeExampleIdentifiesReadsAndWrites) {
  VirtualReader sim({"--demo", "iso15693"});
  zem::Reader reader(sim.path(), zem::band::hf);
  std::vector<std::uint8_t> id = reader.identify();
  EXPECT_EQ(id, kIso15693Uid);
  std::vector<std::uint8_t> data = reader.read(0, 16);
  // The NDEF container and an empty message, then blank memory.
  Bytes formatted = {0xE1, 0x40, 0x0D, 0x01, 0x03, 0x00, 0xFE};
  formatted.resize(16, 0x00);
  EXPECT_EQ(data, formatted);
  reader.write(0, {0x01, 0x02, 0x03, 0x04});
  std::error_code ec;
  reader.identify(ec);
  EXPECT_FALSE(ec);
  EXPECT_FALSE(ec == zem::errc::no_transponder);

  EXPECT_EQ(reader.read(0, 6), Bytes({0x01, 0x02, 0x03, 0x04, 0x03, 0x00}));
  // The other transponder of the field, by its UID, although an identification finds
  // the first one.
  reader.write(2, {0xAB}, kIso15693SecondUid, false, ec);
  EXPECT_FALSE(ec) << ec.value();
  EXPECT_EQ(reader.read(0, 4, kIso15693SecondUid), Bytes({0x00, 0x00, 0xAB, 0x00}));
  EXPECT_EQ(reader.read(0, 4, kIso15693Uid), Bytes({0x01, 0x02, 0x03, 0x04}));
}

// Two transponders of a kind in the field: the one the identifier names is read and
// written, whatever an identification finds first, in both error styles; one that is
// not there is no_transponder, and where a band has no addressed access the library's
// comparison stands.
TEST(CppReader, AGivenIdentifierReachesThatTransponderAmongOthers) {
  VirtualReader sim({"--demo", "iso15693", "--demo", "epc", "--demo", "lf"});
  {
    zem::Reader reader(sim.path(), zem::band::hf);
    EXPECT_EQ(reader.identify(), kIso15693Uid);
    reader.write(4, {0x5A, 0x5B}, kIso15693SecondUid);
    std::error_code ec;
    EXPECT_EQ(reader.read(3, 4, kIso15693SecondUid, ec), Bytes({0x00, 0x5A, 0x5B, 0x00}));
    EXPECT_FALSE(ec);
    // The first one kept its bytes: the write went to the second only.
    EXPECT_EQ(reader.read(4, 2, kIso15693Uid), Bytes({0x03, 0x00}));
    EXPECT_EQ(reader.read(4, 2, kIso15693SecondUid), Bytes({0x5A, 0x5B}));

    // A UID that nobody in the field has: the one an identification finds is another.
    const Bytes absent = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x04, 0xE0};
    reader.read(0, 4, absent, ec);
    EXPECT_TRUE(ec == zem::errc::wrong_transponder) << ec.value();
    EXPECT_STREQ(zem::export_of(ec), "c_readbytes");
    try {
      reader.write(0, {0x01}, absent);
      ADD_FAILURE() << "write() to an absent UID did not throw";
    } catch (const zem::error& e) {
      EXPECT_TRUE(e.code() == zem::errc::wrong_transponder);
      EXPECT_STREQ(e.export_name(), "c_writebytes");
    }
    // After a family call the Reader asks again rather than trusting what it found.
    std::uint8_t uid[9] = {};
    ZEM_RUN(reader, iso15693_read_uid, reader.handle(), uid);
    EXPECT_EQ(reader.read(4, 2, kIso15693SecondUid), Bytes({0x5A, 0x5B}));
  }
  {
    Bytes second;
    {
      zem::Reader reader(sim.path(), zem::band::uhf);
      const std::vector<zem::Transponder> found = reader.inventory();
      ASSERT_EQ(found.size(), 2u);
      second = found[1].identifier;
      ASSERT_NE(second, kEpc);
    }
    zem::Reader fresh(sim.path(), zem::band::uhf);
    EXPECT_EQ(fresh.identify(), kEpc);
    fresh.write(0, {0xC0, 0xDE}, second);
    EXPECT_EQ(fresh.read(0, 2, second), Bytes({0xC0, 0xDE}));
    EXPECT_EQ(fresh.read(0, 2, kEpc), Bytes({0x00, 0x00}));
  }
  {
    // 125 kHz: one transponder at a time, no addressing; another identifier stays 8.
    zem::Reader reader(sim.path(), zem::band::lf);
    reader.set_timeout(50);
    reader.set_system_mask(0x02);  // the Titan transponder, which has blocks
    const Bytes id = reader.identify();
    std::error_code ec;
    EXPECT_EQ(reader.read(0, 4, id, ec).size(), 4u);
    EXPECT_FALSE(ec);
    Bytes other = id;
    other.back() ^= 0xFF;
    reader.read(0, 4, other, ec);
    EXPECT_TRUE(ec == zem::errc::wrong_transponder) << ec.value();
  }
}

TEST(CppReader, Iso15693UidsAreShownMostSignificantByteFirst) {
  EXPECT_TRUE(zem::is_iso15693_uid(kIso15693Uid));
  EXPECT_FALSE(zem::is_iso15693_uid(kEpc));
  EXPECT_EQ(zem::identifier_text(kIso15693Uid), "E0 04 01 10 1A 2B 3C 4D");
  EXPECT_EQ(zem::display_order(kIso15693Uid), Bytes({0xE0, 0x04, 0x01, 0x10, 0x1A, 0x2B, 0x3C, 0x4D}));
  EXPECT_EQ(zem::library_order({0xE0, 0x04, 0x01, 0x10, 0x1A, 0x2B, 0x3C, 0x4D}), kIso15693Uid);
  // Written in the library's order already, or not an ISO 15693 UID: as it is.
  EXPECT_EQ(zem::library_order(kIso15693Uid), kIso15693Uid);
  EXPECT_EQ(zem::identifier_text(kEpc, zem::band::uhf), "E2 80 11 60 60 00 02 04 AA BB CC DD");
  // An 8-byte identifier ending in E0 at 868 MHz is an EPC: never turned.
  EXPECT_EQ(zem::display_order(kIso15693Uid, zem::band::uhf), kIso15693Uid);
  EXPECT_EQ(zem::library_order({0xE0, 1, 2, 3, 4, 5, 6, 7}, zem::band::uhf), Bytes({0xE0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(CppReader, ReadWithoutAnIdentificationIdentifiesFirst) {
  VirtualReader sim({"--demo", "epc"});
  zem::Reader reader(sim.path(), zem::band::uhf);
  EXPECT_TRUE(reader.last_identifier().empty());
  EXPECT_EQ(reader.read(0, 8), Bytes(8, 0x00));
  EXPECT_EQ(reader.last_identifier(), kEpc);
  EXPECT_EQ(reader.protocol(), 4);  // automatic: the long-range reader's protocol at 868 MHz
}

TEST(CppReader, InventoryListsEveryTransponderWithItsType) {
  VirtualReader sim({"--demo", "iso15693"});
  zem::Reader reader(sim.path());
  const std::vector<zem::Transponder> found = reader.inventory();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].identifier, kIso15693Uid);
  EXPECT_EQ(found[0].type, 4);
  EXPECT_EQ(found[1].identifier, kIso15693SecondUid);
  EXPECT_EQ(found[1].type, 245);
  EXPECT_EQ(reader.last_identifier(), kIso15693Uid);
}

TEST(CppReader, ReaderIdTemperatureAndTransponderParameters) {
  VirtualReader sim({"--demo", "iso15693", "--reader-id", "34 12 00 00 00 00 00 40"});
  zem::Reader reader(sim.path());
  const zem::ReaderId id = reader.reader_id();
  EXPECT_EQ(id.id, 0x1234u);
  EXPECT_EQ(id.data, Bytes({0x34, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40}));
  EXPECT_DOUBLE_EQ(reader.temperature(), 37.1);  // the virtual reader's own sensor
  reader.identify();
  const zem::TransponderParameters p = reader.parameters();
  EXPECT_EQ(p.type, 216u);
  EXPECT_EQ(p.memory_size, 112u);
}

// What c_identify and c_readbytes answer on an empty field differs by band (the
// reader's status 1 at 125 kHz and 13.56 MHz, 36 at 868 MHz); both read as
// errc::no_transponder, and the code keeps the library's value.
struct EmptyFieldCase {
  const char* name;
  zem::band band;
  int identify_code;
};

const EmptyFieldCase kEmptyField[] = {
    {"125 kHz", zem::band::lf, 1},
    {"13.56 MHz", zem::band::hf, 1},
    {"868 MHz", zem::band::uhf, 36},
};

TEST(CppReader, AnEmptyFieldIsNoTransponderOnEveryBand) {
  VirtualReader sim;
  for (const EmptyFieldCase& c : kEmptyField) {
    SCOPED_TRACE(c.name);
    zem::Reader reader(sim.path(), c.band);
    reader.set_timeout(50);  // the retry time of identification and memory access
    std::error_code ec;
    const Bytes id = reader.identify(ec);
    EXPECT_TRUE(id.empty());
    EXPECT_EQ(ec.value(), c.identify_code);
    EXPECT_TRUE(ec == zem::errc::no_transponder);
    EXPECT_FALSE(ec == zem::errc::close_failed);
    EXPECT_FALSE(zem::is_link_failure(ec));
    EXPECT_STREQ(ec.category().name(), "c_identify");
    // What the code means for c_identify, whichever code the band gave.
    const std::string meaning = ec.message();
    EXPECT_EQ(meaning.rfind("no transponder answered (", 0), 0u) << meaning;

    reader.read(0, 4, kIso15693Uid, ec);
    EXPECT_TRUE(ec == zem::errc::no_transponder) << ec.value();
    EXPECT_STREQ(zem::export_of(ec), "c_readbytes");
    reader.write(0, {0x01}, kIso15693Uid, false, ec);
    EXPECT_TRUE(ec == zem::errc::no_transponder) << ec.value();
    reader.inventory(ec);
    EXPECT_TRUE(ec == zem::errc::no_transponder) << ec.value();

    try {
      reader.identify();
      ADD_FAILURE() << "identify() did not throw";
    } catch (const zem::error& e) {
      EXPECT_STREQ(e.export_name(), "c_identify");
      EXPECT_TRUE(e.code() == zem::errc::no_transponder);
      EXPECT_EQ(std::string(e.what()), "c_identify: " + meaning);
    }
  }
}

TEST(CppReader, TheISO14443ASelectionOfAnEmptyFieldIsNoTransponderNotALinkFailure) {
  VirtualReader sim;  // nobody in the field: the pass-through answers 0xB0
  zem::Reader reader(sim.path());
  std::uint8_t uid[11] = {};
  std::uint8_t sak = 0;
  std::error_code ec;
  ZEM_RUN_EC(reader, ec, iso14443a_read_uid_sak, reader.handle(), 0u, 0u, uid, &sak);
  EXPECT_EQ(ec.value(), 176);
  EXPECT_TRUE(ec == zem::errc::no_transponder);
  EXPECT_FALSE(zem::is_link_failure(ec));
  EXPECT_EQ(ec.message(), "no transponder answered (the reader's pass-through status 0xB0)");
  // The same status through the pass-through itself; a real link failure stays one.
  EXPECT_TRUE(zem::result_code("c_transparent_HF", 176) == zem::errc::no_transponder);
  EXPECT_TRUE(zem::is_link_failure(zem::result_code("iso14443a_read_uid_sak", 63)));
  EXPECT_FALSE(zem::result_code("c_closeinterface", 1) == zem::errc::no_transponder);
}

TEST(CppReader, ADeadReaderIsALinkFailureNotAnEmptyField) {
  // The reader answers the first request of the identification, then hangs up.
  VirtualReader sim({"--demo", "iso15693", "--hang-up-after", "1"});
  zem::Reader reader(sim.path());
  std::error_code ec;
  reader.identify(ec);
  EXPECT_EQ(ec.value(), 63);
  EXPECT_TRUE(ec == zem::errc::failure);
  EXPECT_FALSE(ec == zem::errc::no_transponder);
  EXPECT_TRUE(zem::is_link_failure(ec));
  EXPECT_FALSE(reader.connected());
  try {
    reader.read(0, 4, kIso15693Uid);
    ADD_FAILURE() << "read() did not throw";
  } catch (const zem::error& e) {
    // The inventory that looks for the UID meets the dead line first.
    EXPECT_STREQ(e.export_name(), "c_identify_all");
    EXPECT_TRUE(zem::is_link_failure(e.code())) << e.what();
  }
}

TEST(CppReader, APortThatCannotOpenSaysWhy) {
  const std::string missing = "/dev/zemdrv-no-such-device";
  try {
    zem::Reader reader(missing);
    ADD_FAILURE() << "the Reader opened " << missing;
  } catch (const zem::error& e) {
    EXPECT_STREQ(e.export_name(), "c_openinterface");
    EXPECT_TRUE(e.code() == zem::errc::no_port);
    EXPECT_EQ(std::string(e.what()).rfind("c_openinterface: cannot open " + missing + ": ", 0), 0u) << e.what();
  }
  zem::Reader reader;
  std::error_code ec;
  reader.open(missing, zem::band::hf, ec);
  EXPECT_TRUE(ec == zem::errc::no_port);
  EXPECT_FALSE(reader.is_open());
  EXPECT_EQ(reader.os_error().number, ENOENT);
  reader.identify(ec);  // a closed Reader runs nothing
  EXPECT_TRUE(ec == zem::errc::no_port);
  EXPECT_STREQ(zem::export_of(ec), "c_identify");
  EXPECT_EQ(reader.call(c_get_handle), 0);  // nothing ran
  std::uint8_t uid[9] = {};
  EXPECT_EQ(reader.call(iso15693_read_uid, reader.handle(), uid), ZEM_NO_PORT);
}

TEST(CppReader, ARefusedWriteKeepsTheReadersStatus) {
  VirtualReader sim({"--demo", "iso15693"});
  zem::Reader reader(sim.path());
  reader.identify();
  reader.write(0, {0x11, 0x22, 0x33, 0x44}, kIso15693Uid, true);  // and locked
  std::error_code ec;
  reader.write(0, {0x55}, kIso15693Uid, false, ec);
  EXPECT_EQ(ec.value(), 11);  // the reader's status for a locked block
  EXPECT_STREQ(ec.category().name(), "c_writebytes");
  EXPECT_FALSE(zem::is_link_failure(ec));
  EXPECT_FALSE(ec == zem::errc::no_transponder);
  try {
    reader.write(0, {0x55});
    ADD_FAILURE() << "write() did not throw";
  } catch (const zem::error& e) {
    EXPECT_STREQ(e.export_name(), "c_writebytes");
    EXPECT_EQ(e.code().value(), 11);
  }
  EXPECT_EQ(reader.read(0, 4), Bytes({0x11, 0x22, 0x33, 0x44}));
  // Lengths the export does not take are refused before it is called.
  reader.read(0, 4096, ec);
  EXPECT_TRUE(ec == zem::errc::out_of_range);
  reader.write(0, {}, ec);
  EXPECT_TRUE(ec == zem::errc::out_of_range);
}

TEST(CppReader, MovedReadersOwnTheirPortAndTheDestructorClosesIt) {
  VirtualReader sim({"--demo", "iso15693"});
  {
    zem::Reader first(sim.path());
    zem::Reader second = std::move(first);
    EXPECT_FALSE(first.is_open());
    std::error_code ec;
    first.identify(ec);
    EXPECT_TRUE(ec == zem::errc::no_port);
    EXPECT_EQ(second.identify(), kIso15693Uid);
    // The port is open exclusively: another Reader cannot open it meanwhile.
    zem::Reader other;
    other.open(sim.path(), zem::band::hf, ec);
    EXPECT_TRUE(ec == zem::errc::no_port);
    first = std::move(second);
    EXPECT_EQ(first.identify(), kIso15693Uid);
  }
  zem::Reader again(sim.path());  // the destructor closed it
  EXPECT_EQ(again.identify(), kIso15693Uid);
}

TEST(CppReader, TheUtf8PortNameReachesTheLibraryAsItsWideName) {
  VirtualReader sim({"--demo", "iso15693"});
  const std::string link = ::testing::TempDir() + "zemdrv-Leseger\xC3\xA4t-\xE2\x82\xAC-\xF0\x9F\x93\xA1";
  std::remove(link.c_str());
  ASSERT_EQ(symlink(sim.path().c_str(), link.c_str()), 0) << std::strerror(errno);
  {
    zem::Reader reader(link);
    EXPECT_EQ(reader.identify(), kIso15693Uid);
  }
  std::remove(link.c_str());
  // Bytes that are not UTF-8 (a cut sequence, an overlong form, a surrogate) are refused.
  for (const std::string& bad : {std::string("/dev/\xC3"), std::string("/dev/\xC0\xAF"), std::string("/dev/\xED\xA0\x80")}) {
    zem::Reader reader;
    std::error_code ec;
    reader.open(bad, zem::band::hf, ec);
    EXPECT_TRUE(ec == std::errc::invalid_argument) << ec.message();
    EXPECT_THROW(zem::Reader{bad}, zem::error);
  }
}

TEST(CppReader, FamilyCallsRunInTheReadersContext) {
  VirtualReader sim({"--demo", "iso15693"});
  zem::Reader reader(sim.path());
  std::uint8_t uid[9] = {};
  ZEM_RUN(reader, iso15693_read_uid, reader.handle(), uid);
  EXPECT_EQ(Bytes(uid + 1, uid + 9), kIso15693Uid);
  EXPECT_EQ(reader.call(iso15693_read_uid, reader.handle(), uid), 0u);
  // The Reader's settings are its context's, not the process default's.
  reader.set_system_mask(0x0001);
  EXPECT_EQ(reader.call(c_get_system_mask), 0x0001u);
  EXPECT_EQ(c_get_system_mask(), 0xFFFFu);
  std::error_code ec;
  std::uint8_t block[256] = {};
  ZEM_RUN_EC(reader, ec, iso15693_read_block, reader.handle(), 200u, block);
  EXPECT_STREQ(ec.category().name(), "iso15693_read_block");
  EXPECT_NE(ec.value(), 0);
  EXPECT_THROW(reader.set_timeout(0), zem::error);  // the library refuses 0 ms
  // A callable that throws leaves the thread's own binding as it was.
  EXPECT_THROW(reader.call([] {
    EXPECT_NE(zem_context_current(), nullptr);
    throw std::runtime_error("from inside");
  }), std::runtime_error);
  EXPECT_EQ(zem_context_current(), nullptr);
}

TEST(CppReader, ABorrowedReaderWorksOnThePortOfTheCallersContext) {
  VirtualReader sim({"--demo", "iso15693"});
  zem_context* mine = zem_context_create();
  ASSERT_NE(mine, nullptr);
  ASSERT_EQ(zem_context_use(mine), 0u);
  const std::wstring wide(sim.path().begin(), sim.path().end());
  const std::int32_t handle = c_openinterface(wide.c_str());
  ASSERT_GT(handle, 0);
  {
    zem::Reader borrowed = zem::Reader::borrow(handle);
    EXPECT_EQ(borrowed.context(), mine);
    EXPECT_EQ(borrowed.handle(), handle);
    EXPECT_EQ(borrowed.identify(), kIso15693Uid);
  }
  std::uint8_t uid[9] = {};
  EXPECT_EQ(iso15693_read_uid(handle, uid), 0u);  // still open: the borrowed Reader closed nothing
  EXPECT_EQ(c_closeinterface(handle), 0u);
  ASSERT_EQ(zem_context_use(nullptr), 0u);
  EXPECT_EQ(zem_context_destroy(mine), 0u);
}

TEST(CppReader, EachExportsCodesHaveTheirOwnCategory) {
  const std::error_code identify = zem::result_code("c_identify", 1);
  const std::error_code close = zem::result_code("c_closeinterface", 1);
  EXPECT_NE(identify, close);  // the same number means another thing
  EXPECT_TRUE(identify == zem::errc::no_transponder);
  EXPECT_TRUE(close == zem::errc::close_failed);
  EXPECT_FALSE(close == zem::errc::no_transponder);
  EXPECT_EQ(&zem::category("c_identify"), &identify.category());  // one category per export
  EXPECT_STREQ(zem::category().name(), "zemdrv");
  EXPECT_FALSE(zem::result_code("c_identify", 0));
  EXPECT_TRUE(zem::is_link_failure(zem::result_code("c_identify", 255)));
  EXPECT_FALSE(zem::is_link_failure(std::make_error_code(std::errc::io_error)));
  const zem::error e(zem::result_code("c_writebytes", 49));
  EXPECT_STREQ(e.export_name(), "c_writebytes");
  EXPECT_TRUE(e.code() == zem::errc::transponder_nak);
}

}  // namespace
