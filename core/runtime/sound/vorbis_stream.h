#pragma once
// Private state of VorbisDecoder, shared by the container and header reader
// (vorbis_decoder.cpp) and the audio packet decoder (vorbis_audio.cpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/runtime/sound/vorbis_decoder.h"

namespace quorin::core {

// Reads one packet least significant bit first. Past the end every read
// yields 0 and `overrun` stays set.
struct BitReader {
    const std::uint8_t* bytes = nullptr;
    std::size_t sizeBits = 0;
    std::size_t position = 0;
    bool overrun = false;

    BitReader(const std::uint8_t* data, std::size_t size) : bytes(data), sizeBits(size * 8) {}

    std::uint32_t Read(int count) {
        if (count <= 0) return 0;
        if (overrun || sizeBits - position < static_cast<std::size_t>(count)) {
            position = sizeBits;
            overrun = true;
            return 0;
        }
        std::uint64_t value = 0;
        std::size_t byte = position >> 3;
        const int shift = static_cast<int>(position & 7);
        const int needed = (shift + count + 7) >> 3;
        for (int i = 0; i < needed; ++i) value |= std::uint64_t{bytes[byte + i]} << (8 * i);
        position += static_cast<std::size_t>(count);
        value >>= shift;
        if (count < 32) value &= (std::uint64_t{1} << count) - 1;
        return static_cast<std::uint32_t>(value);
    }
    int Bit() {
        if (overrun || position >= sizeBits) {
            position = sizeBits;
            overrun = true;
            return 0;
        }
        const int bit = (bytes[position >> 3] >> (position & 7)) & 1;
        ++position;
        return bit;
    }
};

struct VorbisCodebook {
    int dimensions = 0;
    int entries = 0;
    std::vector<int> tree;      // children of node i at 2i and 2i + 1; ~v is entry v
    std::vector<float> values;  // entries x dimensions, empty without lookup

    // The entry read from the packet, or -1 for a codeword that leads nowhere
    // or a packet that ended inside it.
    int Decode(BitReader& reader) const {
        int node = 0;
        for (;;) {
            const int bit = reader.Bit();
            if (reader.overrun) return -1;
            const std::size_t slot = 2 * static_cast<std::size_t>(node) + bit;
            const int next = tree[slot];
            if (next == 0) return -1;
            if (next < 0) return ~next;
            node = next;
        }
    }
};

struct VorbisFloor {
    std::vector<int> partitionClasses;
    std::array<int, 16> classDimensions{};
    std::array<int, 16> classSubclasses{};
    std::array<int, 16> classMasterbooks{};
    std::array<std::array<int, 8>, 16> subclassBooks{};
    int multiplier = 1;
    std::vector<int> xList;
    std::vector<int> sorted;
    std::vector<int> lowNeighbour;
    std::vector<int> highNeighbour;
};

struct VorbisResidue {
    int type = 0;
    int partitionSize = 0;
    int classifications = 0;
    int classbook = 0;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    std::vector<std::array<int, 8>> books;
};

struct VorbisMapping {
    int submaps = 1;
    std::vector<int> magnitudes;
    std::vector<int> angles;
    std::vector<int> mux;
    std::vector<int> submapFloors;
    std::vector<int> submapResidues;
};

struct VorbisMode {
    bool blockFlag = false;
    int mapping = 0;
};

// Window and the tables of the n / 4-point FFT behind the inverse transform.
struct VorbisTransform {
    int size = 0;
    std::vector<float> window;
    std::vector<float> preCos, preSin, postCos, postSin;
    std::vector<float> twiddleCos, twiddleSin;
    std::vector<int> bitReverse;
    std::vector<float> workRe, workIm;

    void Build(int n);
    // n / 2 spectral values into n samples.
    void Inverse(const float* spectrum, float* out);
};

struct OggReaderState {
    std::size_t scan = 0;
    std::size_t header = 0;
    std::size_t bodyStart = 0;
    std::size_t end = 0;
    int segments = 0;
    std::uint8_t flags = 0;
    std::uint32_t serial = 0;
    std::int64_t granule = 0;
    int nextSegment = 0;
    std::size_t readOffset = 0;
    bool havePage = false;
    bool endOfStream = false;
};

struct VorbisDecoder::Stream {
    std::vector<std::uint8_t> data;

    std::uint32_t serial = 0;
    int channels = 0;
    int rate = 0;
    std::array<int, 2> blockSizes{};

    std::vector<VorbisCodebook> codebooks;
    std::vector<VorbisFloor> floors;
    std::vector<VorbisResidue> residues;
    std::vector<VorbisMapping> mappings;
    std::vector<VorbisMode> modes;
    std::array<VorbisTransform, 2> transforms;

    OggReaderState ogg;
    std::vector<std::uint8_t> packet;
    OggReaderState setupState;
    std::uint64_t totalFrames = 0;

    // Audio decoding state.
    std::vector<std::vector<float>> blocks;
    std::vector<std::vector<float>> overlap;
    std::vector<std::vector<float>> spectrum;
    std::vector<std::vector<float>> floorCurve;
    std::vector<float> interleaved;
    std::vector<int> classes;
    // Per channel: its floor was unused in this packet (its output is zero),
    // and it gets no residue. Coupling clears the second for both channels of
    // a pair when either is heard, never the first.
    std::vector<std::uint8_t> floorUnused;
    std::vector<std::uint8_t> noResidue;
    std::vector<int> floorY;
    std::vector<std::int64_t> floorFinal;
    std::vector<std::uint8_t> floorStep;
    std::vector<int> floorSteps;
    int previousOverlap = 0;
    int currentHalf = 0;  // n / 2 of the packet being decoded
    int readyBegin = 0;
    int readyEnd = 0;
    std::uint64_t delivered = 0;

    // Bytes the setup may claim; far above what any encoder writes.
    std::size_t budget = 0;

    bool Open();
    bool NextPacket(bool anySerial);
    bool ReadIdentification();
    bool ReadSetup();
    bool ReadCodebook(BitReader& reader, VorbisCodebook& book);
    bool ReadFloor(BitReader& reader, VorbisFloor& floor);
    bool Charge(std::size_t bytes);
    void FindLength();

    bool DecodeAudio();
    bool DecodeFloor(const VorbisFloor& floor, BitReader& reader, int channel, float* curve);
    void DecodePartitions(const VorbisResidue& residue, BitReader& reader, float* const* vectors,
                          const bool* doNotDecode, int vectorCount, int vectorLength, int type);
    template <typename Sample>
    std::uint64_t ReadFrames(Sample* out, std::uint64_t frames);
};

inline int VorbisIlog(std::uint32_t value) {
    int bits = 0;
    while (value != 0) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

}  // namespace quorin::core
