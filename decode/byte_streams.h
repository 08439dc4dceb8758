// The two buffered byte streams between the LZHUF decoder and its files.
//
// ByteSource hands out an entry's stored bytes, reading the installer file in
// pieces of at most BufferSize bytes and never past the entry's last stored
// byte. ByteSink collects decoded bytes and writes them in chunks of at most
// BufferSize bytes; it knows the target's total, so the last chunk goes out by
// itself and nobody calls a flush. Both keep one process-wide state: one entry
// at a time, each started with a reset.
//
// Each stream moves one byte a call, or, for the decoder, the bytes of a
// piece or a chunk at a time straight in its buffer (SourceRun, SinkSpace and
// SinkTake), with the same reads and writes.
#pragma once

#include <cstdio>

#include "platform/win32_types.h"

inline constexpr int BufferSize = 16384;

// How many of the bytes handed to the sink before the open chunk it keeps in
// front of it, whatever chunk they went out in: as far back as an LZHUF match
// reaches.
inline constexpr int SinkHistory = 4096;

// The next stored byte (0 to 255). `limit` counts the entry's stored bytes not
// yet taken, this one included; a fill reads at most that many. A file that
// ends early gives the byte a fill left at the start of the buffer (0 after a
// reset) for every byte still asked for, and the streams have failed.
// Reset: ByteSource(nullptr, 0) empties the buffer and returns 0.
WORD ByteSource(std::FILE* input, DWORD limit);

// Hands out every byte of the piece in hand that ByteSource has not: points
// *bytes at them and returns how many (0 when none are left; it never fills).
int SourceRun(const BYTE** bytes);

// Takes one decoded byte of a target that is to receive `total` bytes; the
// chunk that completes the total is written inside the call that hands over
// its last byte, and a byte past the total is dropped: the target holds
// exactly its total. After a write that comes up short (a full disk) the
// streams have failed, and nothing more is written.
// Reset: ByteSink(nullptr, 0, 0).
void ByteSink(std::FILE* output, BYTE byte, DWORD total);

// Where the next byte of a target of `total` bytes goes, opening its chunk
// first as its first byte would; *room is how many bytes complete the chunk,
// 0 once the total has been handed over.
// The SinkHistory bytes before it are the last ones handed over, in order
// (after a reset, what the caller put there), and up to 8 bytes past the room
// may be stored over, to no effect.
BYTE* SinkSpace(DWORD total, int* room);

// Hands over the `count` bytes (1 to the room) stored from SinkSpace on, and
// writes the chunk when they complete it. False when a write has come up
// short since the reset.
bool SinkTake(std::FILE* output, int count);

// Whether, since the streams were last reset, a fill delivered nothing or a
// write came up short: the entry cannot be decoded whole.
bool ByteStreamsFailed();
