#pragma once

#include <cstddef>
#include <cstdint>

/**
 * Runs the terminals' request parser on arbitrary bytes (lines, GBK, fields, numbers, the
 * stored text and the password mask) and aborts when one of its promises breaks. The first
 * byte chooses where the bytes are cut into two reads.
 */
void FuzzTerminalRequestBytes(const uint8_t *data, size_t size);
