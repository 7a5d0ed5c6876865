// libFuzzer's entry into the terminals' request parser (scripts/fuzz builds it with clang).
#include "terminalfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzTerminalRequestBytes(data, size);
    return 0;
}
