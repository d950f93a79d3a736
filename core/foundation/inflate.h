#pragma once
// Raw DEFLATE decoding (no zlib or gzip wrapper), the thin entry the ZIP reader
// decodes through. The decoder library stays behind this one function.

namespace quorin::core {

// Decodes one raw DEFLATE stream from `input` into `output`, never writing more
// than `capacity` bytes, and returns the number of bytes decoded. A damaged or
// truncated stream, or one that decodes to more than `capacity`, returns 0, so a
// caller that expects a known size treats any other count as damage.
int Inflate(void* output, int capacity, const void* input, int length);

}  // namespace quorin::core
