// The virtual reader: command dispatch, faults and the in-process attachment.
#include "sim/reader.hpp"
