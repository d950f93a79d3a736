#pragma once
// A guard in front of stb_image for JPEG files: the decoder copies every
// Huffman table into a list of 257 entries without checking that the table's
// sixteen counts add up to at most 256, so a file that claims more writes past
// the list. Such a table breaks the format; the file is refused before stb
// sees it. Pure; any thread.

namespace quorin::core {

// False for a JPEG whose Huffman tables (DHT segments, wherever they stand)
// declare more than 256 symbols; true for every other file, JPEG or not.
bool JpegTablesFit(const unsigned char* bytes, int size);

}  // namespace quorin::core
