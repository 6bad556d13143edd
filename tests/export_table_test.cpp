// SPDX-License-Identifier: Apache-2.0
// The exports of exports/exports.txt against the built shared library: ordinals and
// names are unique, every row resolves with dlsym, the library's dynamic symbol table
// defines no other global symbol, the module-definition file carries the same rows, and
// the port and settings exports sit at their fixed ordinals.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/export_table.hpp"

namespace {

using Row = zem::test::ExportRow;

std::vector<Row> read_table() { return zem::test::export_rows(); }

// A file that cannot be opened comes back as an empty string, so callers check the size before
// using the content.
std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The defined symbols of global or weak binding in the file's .dynsym, or an error.
template <class Ehdr, class Shdr, class Sym, unsigned char (*Bind)(unsigned char),
          unsigned char (*Type)(unsigned char)>
bool dynamic_exports(const std::string& f, std::set<std::string>* out, std::string* error) {
  // Written as a subtraction because off + size could wrap around. With 100 bytes, offset 90 and
  // size 2^64 - 1, the sum would be 89 and seem to fit, whereas comparing with 100 - 90 = 10
  // rejects it.
  auto fits = [&](uint64_t off, uint64_t size) { return off <= f.size() && size <= f.size() - off; };
  // The comma expression stores the message first and then yields false as the return value; the
  // error exits below use the same form.
  if (!fits(0, sizeof(Ehdr))) return *error = "short ELF header", false;
  Ehdr eh;
  // Structures are copied out of the buffer instead of being read through a cast pointer, as file
  // offsets need not be aligned for them.
  std::memcpy(&eh, f.data(), sizeof eh);
  // The entry size has to match exactly because the table is copied as an array of Shdr. The count
  // is widened to 64 bits before the multiplication.
  if (eh.e_shentsize != sizeof(Shdr) || !fits(eh.e_shoff, uint64_t{eh.e_shnum} * sizeof(Shdr)))
    return *error = "bad section table", false;
  std::vector<Shdr> sections(eh.e_shnum);
  std::memcpy(sections.data(), f.data() + eh.e_shoff, sections.size() * sizeof(Shdr));
  for (const Shdr& s : sections) {
    if (s.sh_type != SHT_DYNSYM) continue;
    if (s.sh_link >= sections.size() || s.sh_entsize != sizeof(Sym) || !fits(s.sh_offset, s.sh_size))
      return *error = "bad .dynsym", false;
    // For a symbol table sh_link is the section index of its string table. It was checked against
    // the section count above.
    const Shdr& strtab = sections[s.sh_link];
    if (!fits(strtab.sh_offset, strtab.sh_size)) return *error = "bad .dynstr", false;
    for (uint64_t i = 0; i < s.sh_size / sizeof(Sym); ++i) {
      Sym sym;
      std::memcpy(&sym, f.data() + s.sh_offset + i * sizeof(Sym), sizeof sym);
      const unsigned bind = Bind(sym.st_info);
      const unsigned type = Type(sym.st_info);
      // Undefined entries are the library's imports, and local symbols cannot be linked against,
      // so neither counts as an export.
      if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
      if (type == STT_SECTION || type == STT_FILE) continue;
      // The name offset is checked before a pointer is formed from it, and strnlen then keeps the
      // name inside the string table even without a terminator.
      if (sym.st_name >= strtab.sh_size) return *error = "bad symbol name", false;
      const char* name = f.data() + strtab.sh_offset + sym.st_name;
      out->insert(std::string(name, strnlen(name, strtab.sh_size - sym.st_name)));
    }
    return true;
  }
  return *error = "no .dynsym", false;
}

// The ELF header offers these as macros, which cannot be template arguments, so each one is
// wrapped in a function.
unsigned char bind64(unsigned char info) { return ELF64_ST_BIND(info); }
unsigned char type64(unsigned char info) { return ELF64_ST_TYPE(info); }
unsigned char bind32(unsigned char info) { return ELF32_ST_BIND(info); }
unsigned char type32(unsigned char info) { return ELF32_ST_TYPE(info); }

TEST(ExportTableTest, OrdinalsAndNamesAreUnique) {
  const std::vector<Row> rows = read_table();
  ASSERT_GE(rows.size(), 30u);
  std::map<uint32_t, std::string> by_ordinal;
  std::set<std::string> names;
  for (const Row& r : rows) {
    EXPECT_GT(r.ordinal, 0u) << r.name;
    EXPECT_TRUE(by_ordinal.emplace(r.ordinal, r.name).second)
        << "ordinal " << r.ordinal << " twice: " << by_ordinal[r.ordinal] << ", " << r.name;
    EXPECT_TRUE(names.insert(r.name).second) << r.name << " twice";
  }
}

TEST(ExportTableTest, PortAndSettingsExportsAtTheirOrdinals) {
  const std::map<uint32_t, std::string> expected = {
      {1, "c_openinterface"},
      {2, "c_closeinterface"},
      {3, "c_get_port_state"},
      {4, "c_set_port_type"},
      {5, "c_set_interface_type"},
      {8, "c_get_interface_type"},
      {20, "c_set_protocol_type"},
      {21, "c_get_protocol_type"},
      {50, "c_initialize"},
      {51, "c_terminate"},
      {55, "c_get_handle"},
      {58, "c_set_timeout"},
      {59, "c_get_timeout"},
      {60, "c_set_system_mask"},
      {61, "c_get_system_mask"},
      {65, "c_set_handle"},
      {69, "c_get_transponder_page"},
      {70, "c_set_transponder_page"},
      {71, "c_get_extended_status_information"},
      {72, "c_get_EPC_extended_parameter"},
      {73, "c_set_EPC_extended_parameter"},
      {74, "c_set_AFI_mask"},
      {75, "c_get_AFI_mask"},
      {76, "c_get_EPC_filter"},
      {77, "c_set_EPC_filter"},
      {100, "c_emul_on"},
      {101, "c_emul_off"},
      {102, "c_tag_appeared"},
      {103, "c_tag_disappeared"},
      {104, "c_get_driver_version"},
  };
  // A map drops repeated keys, so an ordinal entered twice in the list above would show up here as
  // a smaller size.
  ASSERT_EQ(expected.size(), 30u);
  std::map<uint32_t, std::string> table;
  for (const Row& r : read_table()) table[r.ordinal] = r.name;
  for (const auto& [ordinal, name] : expected) {
    auto it = table.find(ordinal);
    // This has to be an ASSERT, because the next line dereferences the iterator.
    ASSERT_NE(it, table.end()) << "no row for ordinal " << ordinal;
    EXPECT_EQ(it->second, name) << "ordinal " << ordinal;
  }
}

TEST(ExportTableTest, EveryRowResolvesInTheLibrary) {
  // RTLD_NOW resolves every undefined symbol at load time, so a missing dependency fails here and
  // not at a first call.
  void* lib = dlopen(ZEM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const Row& r : read_table()) EXPECT_NE(dlsym(lib, r.name.c_str()), nullptr) << r.name;
  // Internal names stay hidden.
  EXPECT_EQ(dlsym(lib, "_ZN3zem14default_driverEv"), nullptr);
  dlclose(lib);
}

TEST(ExportTableTest, TheLibraryExportsNothingElse) {
  const std::string file = read_file(ZEM_LIBRARY_PATH);
  // More than EI_NIDENT bytes guarantees that the magic number and the class byte read below
  // exist.
  ASSERT_GT(file.size(), static_cast<size_t>(EI_NIDENT));
  ASSERT_EQ(std::memcmp(file.data(), ELFMAG, SELFMAG), 0) << "not an ELF file";
  std::set<std::string> exported;
  std::string error;
  // The class byte tells whether the library was built for 32 or 64 bits, and with it which
  // structure layouts apply.
  bool ok = file[EI_CLASS] == ELFCLASS64
                ? dynamic_exports<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym, bind64, type64>(file, &exported, &error)
                : dynamic_exports<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym, bind32, type32>(file, &exported, &error);
  ASSERT_TRUE(ok) << error;
  std::set<std::string> table;
  for (const Row& r : read_table()) table.insert(r.name);
  // The sets are compared in both directions, so a failure names the exact symbol that is surplus
  // or missing.
  for (const std::string& name : exported) EXPECT_TRUE(table.count(name)) << "exported but not in the table: " << name;
  for (const std::string& name : table) EXPECT_TRUE(exported.count(name)) << "in the table but not exported: " << name;
}

TEST(ExportTableTest, ModuleDefinitionFileListsEveryRow) {
  const std::string def = read_file(ZEM_BINARY_DIR "/generated/zemdrv.def");
  ASSERT_FALSE(def.empty());
  std::set<std::string> lines;
  std::istringstream in(def);
  std::string line;
  while (std::getline(in, line)) {
    const size_t start = line.find_first_not_of(" \t");
    if (start != std::string::npos) lines.insert(line.substr(start));
  }
  size_t rows = 0;
  for (const Row& r : read_table()) {
    ++rows;
    EXPECT_TRUE(lines.count(r.name + " @" + std::to_string(r.ordinal))) << r.name;
  }
  EXPECT_TRUE(lines.count("EXPORTS"));
  EXPECT_EQ(lines.size(), rows + 2);  // LIBRARY and EXPORTS lines besides the rows
}

}  // namespace
