// A processor without a store file of its own: no single store, so every
// record goes by positioned writes.
#include <cstring>

#include "jobdata/single_store.h"

const bool SINGLE_STORE_AVAILABLE = false;
const bool SINGLE_STORE_CROSSES_PAGES = false;

// Never called (SINGLE_STORE_AVAILABLE is false); the bytes end the same.
void storeInOneInstruction(unsigned char* to, const unsigned char* from) {
    std::memcpy(to, from, STORE_BYTES);
}
