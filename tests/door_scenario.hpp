// SPDX-License-Identifier: Apache-2.0
// The door scenario (tests/scenarios/door.json) as the watch tests of the library,
// zemctl and Python see it.
#pragma once

#include <string>
#include <vector>

namespace zem::testing_watch {

// The door scenario (tests/scenarios/door.json, reader 0): what a host sees, in order.
// The Python binding sees the same sequence from the same file, zemctl the one below.
inline const std::vector<std::string> kDoorSequence = {
    "arrived 1356 4D3C2B1A100104E0", "departed 1356 4D3C2B1A100104E0", "arrived 1356 046A2B11935C80",
    "departed 1356 046A2B11935C80",  "reader_lost 1356 ",               "reader_back 1356 ",
    "arrived 1356 4D3C2B1A100104E0",
};

// The same as zemctl shows it: the ISO 15693 UID most significant byte first.
inline const std::vector<std::string> kDoorSequenceInZemctl = {
    "arrived 1356 E00401101A2B3C4D", "departed 1356 E00401101A2B3C4D", "arrived 1356 046A2B11935C80",
    "departed 1356 046A2B11935C80",  "reader_lost 1356 ",               "reader_back 1356 ",
    "arrived 1356 E00401101A2B3C4D",
};

}  // namespace zem::testing_watch
