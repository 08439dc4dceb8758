// The LZHUF decoder of compressed catalogue entries.
//
// An entry's stored bytes are nothing but codes, most significant bit first:
// LZSS over a 4096-byte ring, literals and match lengths in one adaptive
// Huffman code, match positions in a fixed prefix code for their upper 6 bits
// followed by the lower 6 bits. No header, no end marker: the catalogue says
// how many bytes to produce (decodedSize) and how many may be read
// (storedSize).
#pragma once

#include <cstdio>

#include "platform/win32_types.h"

// Decodes one entry from `input` (positioned at its first stored byte) into
// `output`, through ByteSource and ByteSink, which the caller has reset.
// Produces exactly decodedSize bytes (a last match that runs past them gives
// only those) and returns the count; returns 0 at once for a decodedSize of
// 0 or one that is negative as a signed number. Every bit pattern decodes,
// but a stream may run short: when a code needs bits past the stored bytes
// (beyond the padding of the last one, which a sound stream never reads), or
// a fill of the source delivers nothing (the file ends early), decoding stops
// before that symbol gives a byte, and after a write that comes up short (the
// disk is full) it stops after it. The count returned is then what came
// before that symbol, below decodedSize.
int LzhufDecoder(std::FILE* input, std::FILE* output, int decodedSize, DWORD storedSize);
