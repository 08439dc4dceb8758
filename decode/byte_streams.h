// The two buffered byte streams between the LZHUF decoder and its files.
//
// ByteSource hands out an entry's stored bytes one at a time, reading the
// installer file in pieces of at most BufferSize bytes and never past the
// entry's last stored byte. ByteSink collects decoded bytes and writes them
// in chunks of at most BufferSize bytes; it knows the target's total, so the
// last chunk goes out by itself and nobody calls a flush. Both keep one
// process-wide state: one entry at a time, each started with a reset.
#pragma once

#include <cstdio>

#include "platform/win32_types.h"

inline constexpr int BufferSize = 16384;

// The next stored byte (0 to 255). `limit` counts the entry's stored bytes not
// yet taken, this one included; a fill reads at most that many. A file that
// ends early gives the byte a fill left at the start of the buffer (0 after a
// reset) for every byte still asked for, and the streams have failed.
// Reset: ByteSource(nullptr, 0) empties the buffer and returns 0.
WORD ByteSource(std::FILE* input, DWORD limit);

// Takes one decoded byte of a target that is to receive `total` bytes; the
// chunk that completes the total is written inside the call that hands over
// its last byte. After a write that comes up short (a full disk) the streams
// have failed, and nothing more is written.
// Reset: ByteSink(nullptr, 0, 0).
void ByteSink(std::FILE* output, BYTE byte, DWORD total);

// Whether, since the streams were last reset, a fill delivered nothing or a
// write came up short: the entry cannot be decoded whole.
bool ByteStreamsFailed();
