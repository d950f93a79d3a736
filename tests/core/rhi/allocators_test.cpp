// Device-free bookkeeping of the Direct3D 12 backend: descriptor indices,
// transient ranges, upload rings, buffer pages, tiles and the state tables.

#include "core/rhi/d3d12/allocators.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <set>
#include <string>

#include "core/rhi/d3d12/query_book.h"

namespace d3d12 = quorin::core::rhi::d3d12;

// The heap is sized to 8 and drained, so later requests can succeed only through indices given
// back; that makes the exact index returned after a Free predictable.
TEST(DescriptorIndices, ReusesFreedIndicesAndRefusesWhenFull) {
    d3d12::DescriptorIndices heap;
    heap.Reset(8);
    std::set<std::uint32_t> seen;
    std::uint32_t index = 0;
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(heap.Allocate(index));
        // The set checks that the eight indices differ without fixing the order in which they are
        // handed out.
        EXPECT_TRUE(seen.insert(index).second);
    }
    // With one hole in a full heap the next Allocate has to return 7. Had 8 or 100 been taken in
    // as free, the refusals further down would fail.
    heap.Free(7);
    heap.Free(8);    // past the capacity: ignored
    heap.Free(100);  // likewise
    ASSERT_TRUE(heap.Allocate(index));
    EXPECT_EQ(index, 7u);
    // Full: every further request is refused and logged; nothing is shared.
    for (int i = 0; i < 2; ++i) {
        ::testing::internal::CaptureStdout();
        // A value no index of this heap can have, so the check after the refusal shows that a
        // failed Allocate leaves the output untouched.
        index = 12345;
        EXPECT_FALSE(heap.Allocate(index));
        EXPECT_EQ(index, 12345u);
        EXPECT_NE(::testing::internal::GetCapturedStdout().find(
                      "DIRECTX 12: a pilha de descritores encheu"),
                  std::string::npos);
    }
    // A free after two refusals still works: being full is not a lasting state.
    heap.Free(3);
    ASSERT_TRUE(heap.Allocate(index));
    EXPECT_EQ(index, 3u);
}

// Begin picks the range of a frame and empties it. The starts for frames 0, 1 and 2 are 0x10000,
// 0x30000 and 0x50000, so indices below 0x10000 stay outside the transient ranges.
TEST(TransientRange, EachFrameStaysInsideItsOwnRange) {
    d3d12::TransientRange range;
    for (std::uint32_t frame = 0; frame < 3; ++frame) {
        range.Begin(frame);
        EXPECT_EQ(range.Start(), 0x10000u + frame * 0x20000u);
        std::uint32_t first = 0;
        ASSERT_TRUE(range.Take(1, first));
        EXPECT_EQ(first, range.Start());
        // 1 + (length - 2) + 1 takes the length exactly, which puts the last single index at
        // Start() + length - 1 and leaves nothing for the next Take.
        ASSERT_TRUE(range.Take(d3d12::kTransientLength - 2, first));
        ASSERT_TRUE(range.Take(1, first));
        EXPECT_EQ(first, range.Start() + d3d12::kTransientLength - 1);
        EXPECT_FALSE(range.Take(1, first));  // the next frame's range is not touched
        EXPECT_EQ(range.Left(), 0u);
    }
    // The last frame's range ends exactly at the heap's end.
    EXPECT_EQ(range.Start() + d3d12::kTransientLength, d3d12::kViewHeapCapacity);
}

// Place takes a size, an alignment and the frame number. The frame matters later: Reset uses the
// last frame in which a block was filled to decide whether it has been idle long enough to drop.
TEST(UploadRing, BumpsAlignsGrowsAndShrinks) {
    d3d12::UploadRingPlan ring;
    auto p = ring.Place(100, 16, 1);
    EXPECT_EQ(p.kind, d3d12::UploadPlacement::InBlock);
    EXPECT_EQ(p.offset, 0u);
    // The first 100 bytes end at 100, and the next multiple of 256 is 256; the block is then used
    // up to 266.
    p = ring.Place(10, 256, 1);
    EXPECT_EQ(p.offset, 256u);
    // One byte above the limit gets a resource of its own and takes no room in the ring, so the
    // next placement still lands in block 0.
    EXPECT_EQ(ring.Place(d3d12::kDedicatedUploadAbove + 1, 16, 1).kind,
              d3d12::UploadPlacement::Dedicated);
    // Exactly 32 MiB stays in the ring; what does not fit moves to a new block.
    p = ring.Place(d3d12::kDedicatedUploadAbove, 16, 1);
    EXPECT_EQ(p.block, 0u);
    p = ring.Place(d3d12::kDedicatedUploadAbove, 16, 1);
    EXPECT_EQ(p.kind, d3d12::UploadPlacement::NewBlock);
    EXPECT_EQ(p.block, 1u);
    EXPECT_EQ(p.offset, 0u);
    // Besides showing that block 1 is now the one being filled, this marks it as used in frame 2.
    // Left at frame 1 it would be 600 frames idle at Reset(601), where nothing may be dropped yet.
    p = ring.Place(64, 16, 2);  // the rest of block 0 stays empty until the reset
    EXPECT_EQ(p.block, 1u);
    // Block 1 already holds kDedicatedUploadAbove plus 64 bytes, so this request misses fitting by
    // those 64 bytes and opens block 2.
    p = ring.Place(d3d12::kUploadBlockSize - d3d12::kDedicatedUploadAbove, 16, 2);
    EXPECT_EQ(p.kind, d3d12::UploadPlacement::NewBlock);
    EXPECT_EQ(p.block, 2u);
    // A block that could not be made is given up.
    p = ring.Place(d3d12::kUploadBlockSize / 2, 16, 2);  // fills block 2 exactly
    EXPECT_EQ(p.kind, d3d12::UploadPlacement::InBlock);
    EXPECT_EQ(p.block, 2u);
    // Block 2 is full, so even one byte plans a new block. The plan lists that block before its
    // memory exists, which is why a caller that fails to create it has to call DropNew; the count
    // then returns to three.
    p = ring.Place(1, 1, 2);
    EXPECT_EQ(p.kind, d3d12::UploadPlacement::NewBlock);
    ring.DropNew();
    EXPECT_EQ(ring.Blocks().size(), 3u);

    // Reset returns how many blocks it dropped. It also rewinds filling to block 0 and zeroes the
    // used sizes, but does not count as a use: the idle time still runs from frame 2.
    EXPECT_EQ(ring.Reset(500), 0u);
    EXPECT_EQ(ring.Filling(), 0u);
    for (const auto& b : ring.Blocks()) EXPECT_EQ(b.used, 0u);
    EXPECT_EQ(ring.Reset(601), 0u);  // block 2 last used at 2: 599 frames
    EXPECT_EQ(ring.Reset(602), 2u);  // both extra blocks idle 600 frames
    EXPECT_EQ(ring.Blocks().size(), 1u);
    EXPECT_EQ(ring.Reset(100000), 0u);  // the first block is never dropped
}

// Sizes are rounded up to granules of 256 bytes: 1000 becomes 4 granules, 5000 becomes 20, and a
// size of zero still takes one.
TEST(BufferPages, BestFitInGranulesWithCoalescing) {
    EXPECT_EQ(d3d12::RoundedBufferSize(0), 256u);
    EXPECT_EQ(d3d12::RoundedBufferSize(1000), 1024u);
    EXPECT_EQ(d3d12::RoundedBufferSize(5000), 5120u);

    d3d12::BufferPages pages;
    int page = -1;
    std::uint64_t offset = 0;
    // Take does not create pages. It returns false both when nothing fits and when the size is
    // above the paged limit; the caller then adds a page or finds another home for the buffer.
    EXPECT_FALSE(pages.Take(256, page, offset));  // no page yet
    EXPECT_FALSE(pages.Take(d3d12::kPagedBufferLimit + 1, page, offset));
    // AddPage returns the page's index and has already reserved the given size at offset 0, so the
    // buffer that caused the page needs no Take. That is why the loop below starts at granule 1.
    EXPECT_EQ(pages.AddPage(256), 0);
    const std::uint64_t perPage = d3d12::kBufferPageSize / 256;
    for (std::uint64_t i = 1; i < perPage; ++i) {
        // 200 bytes occupy a whole granule, so the offsets advance by 256 and the page is full
        // after perPage - 1 takes.
        ASSERT_TRUE(pages.Take(200, page, offset));
        EXPECT_EQ(page, 0);
        EXPECT_EQ(offset, i * 256);
    }
    EXPECT_FALSE(pages.Take(1, page, offset));
    EXPECT_EQ(pages.AddPage(d3d12::kPagedBufferLimit), 1);
    ASSERT_TRUE(pages.Take(d3d12::kPagedBufferLimit, page, offset));
    EXPECT_EQ(page, 1);
    EXPECT_EQ(offset, d3d12::kPagedBufferLimit);
    // Returned in a scattered order, every page merges back into one range.
    for (std::uint64_t i = 0; i < perPage; i += 2) pages.Return(0, i * 256, 256);
    // The even granules went back first and lie apart from one another; each odd one now has to
    // join the free range before it and, where there is one, the range after it.
    for (std::uint64_t i = 1; i < perPage; i += 2) pages.Return(0, i * 256, 256);
    pages.Return(1, d3d12::kPagedBufferLimit, d3d12::kPagedBufferLimit);
    // The upper range was returned first, so this one has to merge forwards, with a free range
    // that starts where it ends.
    pages.Return(1, 0, d3d12::kPagedBufferLimit);
    for (int p = 0; p < 2; ++p) {
        ASSERT_EQ(pages.FreeRanges(p).size(), 1u);
        EXPECT_EQ(pages.FreeRanges(p).begin()->first, 0u);
        EXPECT_EQ(pages.FreeRanges(p).begin()->second, d3d12::kBufferPageSize);
    }
}

TEST(BufferPages, SmallestRangeWinsAndTiesGoToTheLowerPage) {
    d3d12::BufferPages pages;
    // Page 0 keeps 768 free bytes, pages 1 and 2 keep 512.
    const std::uint64_t keep[3] = {768, 512, 512};
    for (int p = 0; p < 3; ++p) {
        // Reserving all but keep[p] bytes leaves each page with a single free range at its very
        // end, whose offset is kBufferPageSize - keep[p].
        EXPECT_EQ(pages.AddPage(d3d12::kBufferPageSize - keep[p]), p);
    }
    int page = -1;
    std::uint64_t offset = 0;
    // 300 rounds to 512, an exact fit in pages 1 and 2. Page 0 comes first but its 768 bytes are a
    // looser fit, so page 1 wins; the same request again goes to page 2.
    ASSERT_TRUE(pages.Take(300, page, offset));
    EXPECT_EQ(page, 1);
    EXPECT_EQ(offset, d3d12::kBufferPageSize - 512);
    ASSERT_TRUE(pages.Take(300, page, offset));
    EXPECT_EQ(page, 2);
    // 400 also rounds to 512 and now fits only in page 0, where 768 - 512 leaves the 256 bytes
    // checked below.
    ASSERT_TRUE(pages.Take(400, page, offset));
    EXPECT_EQ(page, 0);
    EXPECT_EQ(offset, d3d12::kBufferPageSize - 768);
    ASSERT_EQ(pages.FreeRanges(0).size(), 1u);
    EXPECT_EQ(pages.FreeRanges(0).begin()->second, 256u);
    // A range given back twice is not free twice.
    pages.Return(1, d3d12::kBufferPageSize - 512, 512);
    pages.Return(1, d3d12::kBufferPageSize - 512, 512);
    // If the second Return had counted, two takes of 512 would succeed. One does, and the other
    // finds just the 256 bytes of page 0.
    ASSERT_TRUE(pages.Take(512, page, offset));
    EXPECT_FALSE(pages.Take(512, page, offset));
    pages.Return(7, 0, 256);  // no such page: ignored
}

// The pool asks the callback for each new heap and goes by its answer: false means no heap, and
// TakeTiles fails if the free tiles are not enough. The second argument of TakeTiles is the
// current frame.
TEST(TilePool, HeapsGrowByTwoHundredFiftySixAndTilesWaitThreeFrames) {
    int heapsMade = 0;
    bool allow = true;
    d3d12::TilePool pool([&] {
        if (!allow) return false;
        ++heapsMade;
        return true;
    });
    std::vector<d3d12::Tile> tiles;
    ASSERT_TRUE(pool.TakeTiles(3, 0, tiles));
    EXPECT_EQ(tiles, (std::vector<d3d12::Tile>{{0, 0}, {0, 1}, {0, 2}}));
    // 3 + 253 = 256 tiles use up the first heap exactly; taken tiles are appended to the vector,
    // so it keeps the earlier ones.
    ASSERT_TRUE(pool.TakeTiles(253, 0, tiles));
    EXPECT_EQ(heapsMade, 1);
    ASSERT_TRUE(pool.TakeTiles(1, 0, tiles));  // the 257th tile
    EXPECT_EQ(heapsMade, 2);
    EXPECT_EQ(tiles.back(), (d3d12::Tile{1, 0}));

    std::vector<d3d12::Tile> back(tiles.begin(), tiles.begin() + 2);
    // Tiles {0, 0} and {0, 1} are given back in frame 10 and can be taken again from frame 13. The
    // call empties the vector, so the caller no longer holds tiles that it gave away.
    pool.GiveTilesLater(back, 10);
    EXPECT_TRUE(back.empty());
    // With growth refused, the takes below can be met only from tiles the pool already has;
    // otherwise a new heap would hide the waiting.
    allow = false;
    std::vector<d3d12::Tile> more;
    ASSERT_TRUE(pool.TakeTiles(255, 12, more));  // heap 1's remaining tiles
    EXPECT_FALSE(pool.TakeTiles(1, 12, more));   // returned tiles still wait
    ASSERT_TRUE(pool.TakeTiles(2, 13, more));
    // Both returned tiles are taken here and {0, 0} comes second, so the one given back last is
    // handed out first.
    EXPECT_EQ(more.back(), (d3d12::Tile{0, 0}));
    // A request for zero tiles succeeds even with no tile free and no heap to be had.
    EXPECT_TRUE(pool.TakeTiles(0, 13, more));
    EXPECT_EQ(d3d12::kTileHeapSize / d3d12::kTileSize, d3d12::kTilesPerHeap);
}

TEST(PipelineKey, LaysOutStateInFixedBytes) {
    d3d12::PipelineKeyInput in;
    in.program = 0x01020304;
    in.blendMode = 5;
    in.depthTest = true;
    in.depthView = true;
    in.depthCompare = 0x203;
    in.colorMask = 0x0F;
    in.sampleCount = 4;
    in.colorFormat = 28;
    in.depthFormat = 45;
    // The length is given because the second byte is zero and would end a plain C string; the key
    // is binary and has to be compared with its zeros.
    const std::string key = d3d12::PipelineKey(in, std::string("\x29\x00", 2));
    // The program takes four bytes, lowest first (04 03 02 01), and the comparison two (03 02).
    // Blend mode, flags, mask, samples and the two formats take one each (28 is 1C, 45 is 2D);
    // with the two layout bytes that makes 14.
    EXPECT_EQ(key, std::string("\x04\x03\x02\x01\x05\x47\x03\x02\x0F\x04\x1C\x2D\x29\x00", 14));
    d3d12::PipelineKeyInput mask = in;
    mask.colorMask = 0x07;
    EXPECT_NE(d3d12::PipelineKey(mask, ""), d3d12::PipelineKey(in, ""));
    EXPECT_EQ(d3d12::PipelineKey(in, ""), d3d12::PipelineKey(in, ""));
}

// The first value tells the shader-side mode: 0 with the flag off whatever the matrix, 1 for an
// orthographic matrix and 2 for a perspective one. Near and far follow only in mode 2.
TEST(DepthMode, PerspectiveGivesNearAndFar) {
    const float n = 0.1f, f = 1000.0f;
    // With A = -(f + n) / (f - n) and B = -2fn / (f - n), near is B / (A - 1) and far is B / (A +
    // 1).
    const float perspective[16] = {
        1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -(f + n) / (f - n), -2 * f * n / (f - n), 0, 0, -1, 0};
    const float ortho[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.02f, -1.0f, 0, 0, 0, 1};
    float out[4];
    d3d12::DepthMode(false, perspective, out);
    EXPECT_EQ(out[0], 0.0f);
    d3d12::DepthMode(true, perspective, out);
    EXPECT_EQ(out[0], 2.0f);
    EXPECT_NEAR(out[1], 0.1f, 1e-4f);
    // The tolerance is wide because A is about -1.0002: A + 1 loses most of its digits in a float,
    // and far inherits that error.
    EXPECT_NEAR(out[2], 1000.0f, 1.0f);
    EXPECT_EQ(out[3], 0.0f);
    d3d12::DepthMode(true, ortho, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
}

TEST(StateTables, ComparisonsBlendsAndSamplers) {
    EXPECT_EQ(d3d12::DepthComparison(0x200, false), 1u);
    EXPECT_EQ(d3d12::DepthComparison(0x207, false), 8u);
    // With the flag set the ordered comparisons are mirrored: 0x201 gives 5 and 0x204 gives 2,
    // 0x203 gives 7 and 0x206 gives 4. Equality, 0x202, has no direction and stays 3.
    EXPECT_EQ(d3d12::DepthComparison(0x201, true), 5u);
    EXPECT_EQ(d3d12::DepthComparison(0x203, true), 7u);
    EXPECT_EQ(d3d12::DepthComparison(0x204, true), 2u);
    EXPECT_EQ(d3d12::DepthComparison(0x206, true), 4u);
    EXPECT_EQ(d3d12::DepthComparison(0x202, true), 3u);
    // Values just outside 0x200 to 0x207, on either side, fall back to 4, and the flag does not
    // mirror that fallback.
    EXPECT_EQ(d3d12::DepthComparison(0x1FF, false), 4u);
    EXPECT_EQ(d3d12::DepthComparison(0x208, true), 4u);

    const d3d12::BlendFactors alpha = d3d12::BlendFor(0);
    EXPECT_EQ(alpha.source, 5u);
    EXPECT_EQ(alpha.destination, 6u);
    EXPECT_EQ(d3d12::BlendFor(2).sourceAlpha, 7u);
    EXPECT_EQ(d3d12::BlendFor(4).operation, 2u);
    // A negative mode is included: it has to give defined factors and not index outside a table.
    for (int mode : {6, 7, -1}) {
        const d3d12::BlendFactors zero = d3d12::BlendFor(mode);
        EXPECT_EQ(zero.source, 1u);
        EXPECT_EQ(zero.destination, 1u);
        EXPECT_EQ(zero.sourceAlpha, 1u);
    }

    d3d12::SamplerSettings s;  // the default sampler: linear, trilinear minify, repeat
    d3d12::SamplerDescription d = d3d12::DescribeSampler(s);
    EXPECT_EQ(d.filter, 0x5u);
    EXPECT_EQ(d.maxLod, FLT_MAX);
    EXPECT_EQ(d.addressU, 1u);
    s.minification = 0x2601;
    s.magnification = 0x2600;
    s.wrapS = 0x8370;
    s.wrapT = 0x812F;
    d = d3d12::DescribeSampler(s);
    EXPECT_EQ(d.filter, 0x10u);
    // A minification without mipmaps is expressed through the level range: a largest level of 0
    // keeps sampling on the first level.
    EXPECT_EQ(d.maxLod, 0.0f);
    EXPECT_EQ(d.addressU, 2u);
    EXPECT_EQ(d.addressV, 3u);
    s.wrapS = 0x8742;
    s.minification = 0x2703;
    EXPECT_EQ(d3d12::DescribeSampler(s).addressU, 5u);
    EXPECT_EQ(d3d12::DescribeSampler(s).filter, 0x11u);
    // Anisotropy above 1 replaces the filter chosen from minification and magnification. Its level
    // is cut to a whole number, not rounded: 1.5 gives 1 and 8.9 gives 8.
    s.anisotropy = 1.5f;
    d = d3d12::DescribeSampler(s);
    EXPECT_EQ(d.filter, 0x55u);
    EXPECT_EQ(d.maxAnisotropy, 1u);
    s.anisotropy = 8.9f;
    EXPECT_EQ(d3d12::DescribeSampler(s).maxAnisotropy, 8u);
}

TEST(PyramidSize, HalvesToPowersOfTwo) {
    struct Case {
        int width, height;
        std::uint32_t w, h, levels;
    };
    // Each side is halved and then raised to a power of two: 1920 gives 960, then 1024. The levels
    // count down from the larger side to 1, so 5 x 9 gives 4 x 8 and the four levels 8, 4, 2, 1.
    // Zero and negative sizes become 1.
    const Case cases[] = {
        {1920, 1080, 1024, 1024, 11},
        {1280, 720, 1024, 512, 11},
        {2, 2, 1, 1, 1},
        {3, 1, 2, 1, 2},
        {5, 9, 4, 8, 4},
        {0, -4, 1, 1, 1},
        {512, 16, 256, 8, 9},
    };
    for (const Case& c : cases) {
        std::uint32_t w = 0, h = 0, levels = 0;
        d3d12::PyramidSize(c.width, c.height, w, h, levels);
        EXPECT_EQ(w, c.w) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.h) << c.width << "x" << c.height;
        EXPECT_EQ(levels, c.levels) << c.width << "x" << c.height;
    }
}

// Rows are numbered from 1, so 0 can stand for no query, and At returns null for it as for rows
// not created. A row gets a slot only when Place gives it a kind.
TEST(QueryBook, RowsSlotsAndKinds) {
    d3d12::QueryBook book;
    const std::uint32_t a = book.Create();
    const std::uint32_t b = book.Create();
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(book.At(0), nullptr);
    EXPECT_EQ(book.At(3), nullptr);
    ASSERT_NE(book.At(a), nullptr);
    EXPECT_EQ(book.At(a)->ready, d3d12::kQueryNeverPlaced);

    ASSERT_TRUE(book.Place(a, d3d12::QueryKind::Timestamp));
    ASSERT_TRUE(book.Place(b, d3d12::QueryKind::Timestamp));
    EXPECT_EQ(book.At(a)->slot, 0u);
    EXPECT_EQ(book.At(b)->slot, 1u);
    EXPECT_EQ(book.At(a)->ready, 0u);
    // The same kind keeps its slot.
    book.At(a)->ready = 7;
    ASSERT_TRUE(book.Place(a, d3d12::QueryKind::Timestamp));
    EXPECT_EQ(book.At(a)->slot, 0u);
    // Another kind takes a slot of that kind and frees the old one.
    ASSERT_TRUE(book.Place(a, d3d12::QueryKind::Occlusion));
    EXPECT_EQ(book.At(a)->kind, d3d12::QueryKind::Occlusion);
    EXPECT_EQ(book.At(a)->slot, 0u);
    // Slots are counted per kind, so occlusion slot 0 and timestamp slot 0 coexist; their results
    // do not, and the occlusion ones start kQuerySlots further on.
    EXPECT_EQ(d3d12::QueryBook::ResultIndex(*book.At(a)), d3d12::kQuerySlots);
    const std::uint32_t c = book.Create();
    ASSERT_TRUE(book.Place(c, d3d12::QueryKind::Timestamp));
    EXPECT_EQ(book.At(c)->slot, 0u);  // the slot a gave back

    // A destroyed row is reused from the lowest index, unplaced.
    book.Destroy(b);
    EXPECT_EQ(book.At(b), nullptr);
    // Rows 1 and 3 are still in use, so the new row is 2 again and starts without any placement of
    // the old one.
    EXPECT_EQ(book.Create(), b);
    EXPECT_EQ(book.At(b)->ready, d3d12::kQueryNeverPlaced);
    ASSERT_TRUE(book.Place(b, d3d12::QueryKind::Timestamp));
    EXPECT_EQ(book.At(b)->slot, 1u);  // b's old slot, given back at destroy
}

TEST(QueryBook, AFullKindRefusesWithoutTouchingTheRecord) {
    d3d12::QueryBook book;
    for (std::uint32_t i = 0; i < d3d12::kQuerySlots; ++i)
        ASSERT_TRUE(book.Place(book.Create(), d3d12::QueryKind::Timestamp));
    const std::uint32_t extra = book.Create();
    ASSERT_TRUE(book.Place(extra, d3d12::QueryKind::Occlusion));
    ::testing::internal::CaptureStdout();
    // Place has to find the new slot before it gives up the old one; in the other order this
    // refusal would leave the row without its occlusion slot.
    EXPECT_FALSE(book.Place(extra, d3d12::QueryKind::Timestamp));
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("DIRECTX 12: as consultas acabaram"), std::string::npos);
    EXPECT_EQ(book.At(extra)->kind, d3d12::QueryKind::Occlusion);
    // A freed timestamp slot makes room again.
    book.Destroy(5);
    EXPECT_TRUE(book.Place(extra, d3d12::QueryKind::Timestamp));
    // Rows count from 1 and slots from 0, so row 5 had held slot 4.
    EXPECT_EQ(book.At(extra)->slot, 4u);
}

TEST(QueryBook, TicksBecomeExactNanoseconds) {
    struct Case {
        std::uint64_t ticks, frequency, nanoseconds;
    };
    // Results are cut down, not rounded: 1 tick at 3 per second is 333333333. In the cases with a
    // frequency near 2^64, splitting off whole seconds is not enough, since the remainder times
    // 10^9 overflows 64 bits too.
    const Case cases[] = {
        {25000000, 10000000, 2500000000},
        {0, 10000000, 0},
        {7, 0, 7000000000},  // no frequency read counts as 1
        {3, 1000000000, 3},
        {1, 3, 333333333},
        // Past what ticks x 10^9 holds in 64 bits.
        {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 1000000000},
        {18446744073709ull, 1000000, 18446744073709000ull},
        {0x8000000000000001ull, 0xFFFFFFFFFFFFFFFFull, 500000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d3d12::TicksToNanoseconds(c.ticks, c.frequency), c.nanoseconds)
            << c.ticks << " / " << c.frequency;
}
