// stb_image's implementation once more, for the fuzz targets only: the
// libraries' copy is built without the fuzzers' coverage counters (it decodes
// the water pictures at every renderer start), and a decoder the fuzzer cannot
// see inside would be fuzzed blind. Linked as objects, this copy defines the
// decoder for every fuzz target.
#include "core/rhi/stb_image_impl.cpp"
