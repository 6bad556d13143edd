#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The description of the exports (exports/exports.txt) against the places that name
exports: the header's export part in the tree must be what the description makes, every
hand-written function of the exports layer must be the call of a described export, every
export the Python package calls by name must be described, and the generator must refuse
a description that leaves a fact out.

    exports_description_test.py SOURCE_DIR"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(SOURCE, "exports"))
import gen_exports  # noqa: E402

DESCRIPTION = os.path.join(SOURCE, "exports", "exports.txt")
HEADER = os.path.join(SOURCE, "include", "zemdrv.h")


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class TreeAgainstDescription(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.items, _ = gen_exports.parse(DESCRIPTION)
        cls.exports = {e.name: e for e in gen_exports.exports_of(cls.items)}

    def test_header_export_part_is_current(self):
        text = read(HEADER)
        self.assertEqual(gen_exports.splice_header(self.items, text, HEADER), text,
                         "include/zemdrv.h is stale: cmake --build build --target zemdrv_header")

    def test_header_declares_exactly_the_described_exports(self):
        declared = re.findall(r"^ZEM_API[^(]*?\b(\w+)\(", read(HEADER), re.M)
        self.assertEqual(sorted(declared), sorted(self.exports))

    def test_every_hand_written_export_function_is_a_described_call(self):
        calls = {e.call.split("(")[0] for e in self.exports.values()}
        folder = os.path.join(SOURCE, "exports")
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".cpp"):
                continue
            text = read(os.path.join(folder, name))
            if "namespace zem::exports {" not in text:
                continue
            # Functions at namespace scope (not in the anonymous namespace's helpers).
            public = re.sub(r"namespace \{.*?\n\}  // namespace\n", "", text, flags=re.S)
            for function in re.findall(r"^[\w:<>* ]+?[ *](\w+)\([^;]*?\)\s*\{", public, re.M):
                self.assertTrue(f"zem::exports::{function}" in calls,
                              f"exports/{name}: {function} is the call of no export in exports/exports.txt")

    def test_python_package_calls_described_exports(self):
        folder = os.path.join(SOURCE, "python", "zemdrv")
        for name in sorted(os.listdir(folder)):
            if name.endswith(".py"):
                for export in re.findall(r"""_checked\(\s*["'](\w+)["']|raw\.output\(\s*["'](\w+)["']""",
                                         read(os.path.join(folder, name))):
                    export = export[0] or export[1]
                    self.assertIn(export, self.exports, f"python/zemdrv/{name} calls {export}")

    def test_the_cpp_faces_empty_field_codes_are_current(self):
        path = os.path.join(SOURCE, "include", "zemdrv.hpp")
        text = read(path)
        self.assertEqual(gen_exports.splice_header(self.items, text, path), text,
                         "include/zemdrv.hpp is stale: cmake --build build --target zemdrv_header")
        self.assertIn('    {"iso14443a_read_uid_sak", 176, 176},\n', text)

    def test_zemctl_names_described_exports_for_its_messages(self):
        folder = os.path.join(SOURCE, "tools")
        named = set()
        for name in os.listdir(folder):
            if name.endswith(".cpp"):
                text = read(os.path.join(folder, name))
                named |= set(re.findall(r'from\(\s*"(\w+)"', text))
                named |= set(re.findall(r'ZEMCTL_CALL\((\w+)', text))
                named |= set(re.findall(r'\{\d+, "[^"]+", [\w<>, ]+, "(\w+)"\}', text))  # scan's sources
        self.assertIn("iso14443a_read_uid_sak", named)
        for export in sorted(named):
            self.assertIn(export, self.exports, f"tools/ names {export} for its messages")


ONE = """include core/driver.hpp
group tests
export 7 uint32_t t_read(int32_t handle, uint32_t count, uint8_t *data)
  doc Reads.
  out data count + 1
  call zem::t::read
  results 0 17 63
"""


class GeneratorRefuses(unittest.TestCase):
    def parse(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write(text)
        try:
            return gen_exports.parse(f.name)
        finally:
            os.unlink(f.name)

    def refused(self, text, words):
        with self.assertRaises(gen_exports.DescriptionError) as caught:
            self.parse(text)
        self.assertIn(words, str(caught.exception))

    def test_a_sound_entry_passes(self):
        items, includes = self.parse(ONE)
        (e,) = gen_exports.exports_of(items)
        self.assertEqual((e.ordinal, e.name, e.failed, e.lock), (7, "t_read", "ZEM_FAILURE", "port"))
        self.assertEqual(includes, ["core/driver.hpp"])
        self.assertEqual(gen_exports.marker(e), "/* ordinal 7; out data[count + 1]; results 0, 17, 63 */")

    def test_meanings_of_result_codes(self):
        text = ONE + "  empty 36 nobody answered\n  result 1..62 the reader's status\n  result 63 no reply\n"
        items, _ = self.parse(text)
        (e,) = gen_exports.exports_of(items)
        self.assertEqual(e.empty(), [(36, 36)])
        self.assertEqual(e.codes(), [36, 1, 62, 63, 0, 17])
        # The table keeps the description's order: 36 before the range that holds it.
        rows = [r for r in gen_exports.meanings_table(items).split("\n") if r.startswith("ZEM_RESULT_MEANING(")]
        self.assertEqual(rows, ['ZEM_RESULT_MEANING("t_read", 36u, 36u, true, "nobody answered")',
                                'ZEM_RESULT_MEANING("t_read", 1u, 62u, false, "the reader\'s status")',
                                'ZEM_RESULT_MEANING("t_read", 63u, 63u, false, "no reply")'])
        header = gen_exports.header_part(items)
        self.assertIn("/* Reads.\n * Results:\n *   36 nobody answered\n *   1..62 the reader's status\n"
                      " *   63 no reply */\n", header)
        self.assertIn("    't_read': [(36, 36)],", gen_exports.python(items))

    def test_a_meaning_needs_codes_and_text(self):
        self.refused(ONE + "  result 36\n", "result CODES MEANING")
        self.refused(ONE + "  result 62..1 backwards\n", "no range of result codes")
        self.refused(ONE + "  empty x nobody\n", "a number or LOW..HIGH")
        self.refused(ONE + '  result 36 the "empty" field\n', "plain text")

    def test_the_fuzzer_draws_a_size_before_the_output_it_sizes(self):
        text = ONE.replace("uint32_t count, uint8_t *data", "uint8_t *data, uint32_t count")
        call = gen_exports.fuzz_table(self.parse(text)[0]).split("\n")[-2]
        self.assertLess(call.index("auto v_count"), call.index("auto v_data"))
        self.assertIn("t_read(v_handle, v_data, v_count)", call)

    def test_an_output_without_its_size(self):
        self.refused(ONE.replace("  out data count + 1\n", "  out data\n"), "an output needs its size")

    def test_a_pointer_without_direction(self):
        self.refused(ONE.replace("  out data count + 1\n", ""), "in, out or inout?")

    def test_a_size_of_something_else(self):
        self.refused(ONE.replace("count + 1", "length + 1"), "not a number parameter")

    def test_an_ordinal_twice(self):
        second = ONE.split("group tests\n")[1].replace("t_read", "t_other")
        self.refused(ONE + second, "ordinal 7")

    def test_a_name_twice(self):
        self.refused(ONE + ONE.split("group tests\n")[1].replace("export 7", "export 8"), "described twice")

    def test_a_result_other_than_uint32_without_failed_value(self):
        self.refused(ONE.replace("uint32_t t_read", "int32_t t_read"), "state its failed value")

    def test_a_stale_header_fails_the_check(self):
        text = read(HEADER)
        stale = text.replace("uint8_t *uid); /* ordinal", "uint8_t *uid_bytes); /* ordinal", 1)
        self.assertNotEqual(stale, text)
        with tempfile.NamedTemporaryFile("w", suffix=".h", delete=False) as f:
            f.write(stale)
        try:
            run = subprocess.run([sys.executable, os.path.join(SOURCE, "exports", "gen_exports.py"), DESCRIPTION,
                                  "--check", f.name], capture_output=True, text=True)
        finally:
            os.unlink(f.name)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("is stale", run.stderr)


if __name__ == "__main__":
    unittest.main()
