// The sea-shore field's scheduling without a window: the first field at once,
// later changes waited out on an injected clock, what does and does not
// rebuild, the texture layout, releases, and refused or failed work.
#include "core/render/sea_shore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/foundation/jobs.h"
#include "core/rhi/image.h"
#include "core/scene/scene.h"
#include "core/scene/sea_shore.h"

using namespace quorin::core;

namespace {

// A 30 m map sloping from a beach at x = +15 down into the sea at x = -15,
// with a lake first in the list so that the sea is body 1.
Terrain Beach() {
    Terrain terrain;
    terrain.width = 30.0f;
    terrain.depth = 30.0f;
    terrain.legacyField = false;
    terrain.SetResolution(31);
    // Heights run from -3 m at x = -15 to +3 m at x = +15, so a sea at level 0 meets the ground at
    // x = 0.
    terrain.Fill([](float x, float) { return 0.2f * x; });
    WaterBody lake;
    lake.id = 1;
    lake.kind = WaterBody::Lake;
    // The lake is disabled but keeps its place in the list, so a sea slot of 1 proves that the
    // index counts all bodies, not just the enabled ones.
    lake.enabled = false;
    terrain.bodies.push_back(lake);
    WaterBody sea;
    sea.id = 2;
    sea.kind = WaterBody::Sea;
    sea.level = 0.0f;
    terrain.bodies.push_back(sea);
    return terrain;
}

// What the fake platform saw of the latest upload. `pixels` is a copy of its own, so tests can
// read it after the shore has let go of the image, and `fail` makes the next uploads return an
// empty texture.
struct Uploads {
    int made = 0;
    bool fail = false;
    Image last;
    std::vector<float> pixels;
};

// Each test makes its own shore as a local, so it is destroyed before the scheduler, the window
// flag and the upload record that its callbacks reach through `this`.
class SeaShoreTest : public ::testing::Test {
protected:
    SeaShoreTest() : scheduler_(Limits()) {}

    static jobs::SchedulerLimits Limits() {
        jobs::SchedulerLimits limits;
        limits.computeThreads = 1;
        return limits;
    }

    SeaShore::Platform Fake() {
        SeaShore::Platform platform;
        // The flag is read at each call, so a test can take the window away after the shore has
        // been built.
        platform.windowReady = [this] { return window_; };
        platform.upload = [this](const Image& image) {
            uploads_.last = image;
            // Only size and format are kept from the image; clearing the pointer stops a test from
            // reading pixels it does not own.
            uploads_.last.data = nullptr;
            const auto* p = static_cast<const float*>(image.data);
            // Four floats per texel: a 128 x 64 image gives 32768 values. They are copied before
            // the failure check, so a refused upload is recorded too.
            uploads_.pixels.assign(p, p + static_cast<std::size_t>(image.width) * image.height * 4);
            if (uploads_.fail) return Texture{};
            ++uploads_.made;
            // Ids start at 101 and grow with each upload, so a successful one is never 0, the id
            // that means no texture.
            return Texture{static_cast<unsigned>(100 + uploads_.made), image.width, image.height, 1,
                           image.format};
        };
        return platform;
    }

    // Lets the job out finish, as frames would while it runs.
    static void WaitForJob(const SeaShore& shore) {
        // The 30 s limit keeps a stuck job from hanging the run. Waiting only watches the flag;
        // the result is taken up by the next Update.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (shore.pending && !shore.pending->done.load(std::memory_order_acquire) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // A shore with its first field uploaded at clock 0.
    void FirstField(SeaShore& shore, const Terrain& terrain) {
        // It takes two calls: the first sends the job out, the second uploads what it made. Both
        // use clock 0, so the first field needs no settling time.
        shore.Update(terrain, 1, true, 0.0);
        ASSERT_TRUE(shore.pending);
        WaitForJob(shore);
        shore.Update(terrain, 1, true, 0.0);
        ASSERT_NE(shore.texture.id, 0u);
    }

    jobs::Scheduler scheduler_;
    bool window_ = true;
    Uploads uploads_;
};

TEST_F(SeaShoreTest, FirstFieldIsBuiltAtOnceInATwoHalvesTexture) {
    const Terrain terrain = Beach();
    SeaShore shore(&scheduler_, Fake());
    shore.Update(terrain, 1, true, 0.0);
    EXPECT_FALSE(shore.waiting);
    ASSERT_TRUE(shore.pending);
    // The slot is set only with the upload; until then there is no field to sample, even though a
    // sea exists.
    EXPECT_EQ(shore.seaSlot, -1);
    WaitForJob(shore);
    shore.Update(terrain, 1, true, 0.01);
    EXPECT_EQ(shore.pending, nullptr);
    EXPECT_EQ(shore.uploads, 1u);
    EXPECT_EQ(shore.seaSlot, 1);
    EXPECT_EQ(shore.uploadedKey, SeaShore::FieldKey(terrain, 1, 1));
    // The lowest bit is set in the key, so it cannot be confused with 0, the value held when no
    // field is uploaded.
    EXPECT_EQ(shore.uploadedKey & 1u, 1u);
    // A 30 m map: 64 texels a side, field on the left and slopes on the right.
    EXPECT_EQ(uploads_.last.width, 128);
    EXPECT_EQ(uploads_.last.height, 64);
    EXPECT_EQ(uploads_.last.format, PIXELFORMAT_UNCOMPRESSED_R32G32B32A32);
    // The same field built directly in the test, as the reference for the area and the texels.
    const ShoreField expected = BuildShoreField(terrain, terrain.bodies[1], 64, nullptr);
    EXPECT_FLOAT_EQ(shore.area.z, expected.width);
    EXPECT_FLOAT_EQ(shore.area.x, expected.originX);
    for (int row : {0, 17, 63}) {
        // A texture row holds 128 texels of four floats, so row 17 starts at float 17 * 512 =
        // 8704. The slopes of that row begin 64 * 4 = 256 floats further on.
        const float* line = uploads_.pixels.data() + static_cast<std::size_t>(row) * 128 * 4;
        // Each half row is 64 texels * 4 channels * 4 bytes = 1024 bytes, and they must match bit
        // for bit.
        EXPECT_EQ(std::memcmp(line, expected.values.data() + row * 64 * 4, 64 * 4 * 4), 0) << row;
        EXPECT_EQ(std::memcmp(line + 64 * 4, expected.slopes.data() + row * 64 * 4, 64 * 4 * 4), 0)
            << row;
    }
}

// The steps bracket the settling time: a key still for 0.30 s keeps waiting, one still for 0.36 s
// is rebuilt. The clock is passed in, so no real time has to go by.
TEST_F(SeaShoreTest, ChangesWaitUntilTheKeyHasBeenStillForTheSettlingTime) {
    Terrain terrain = Beach();
    SeaShore shore(&scheduler_, Fake());
    FirstField(shore, terrain);

    struct Step {
        double time;
        float level;  // a new level is a new key
        bool settled;
        bool waiting;
        bool jobOut;
    };
    const Step steps[] = {
        {10.0, 0.1f, true, true, false},   // change seen
        {10.2, 0.2f, true, true, false},   // changed again: the wait restarts
        {10.5, 0.2f, true, true, false},   // 0.30 s still
        {10.56, 0.2f, true, false, true},  // 0.36 s still: rebuild
    };
    for (const Step& s : steps) {
        terrain.bodies[1].level = s.level;
        shore.Update(terrain, 1, s.settled, s.time);
        EXPECT_EQ(shore.waiting, s.waiting) << s.time;
        EXPECT_EQ(shore.pending != nullptr, s.jobOut) << s.time;
        // The old field stays in use meanwhile.
        EXPECT_EQ(shore.seaSlot, 1) << s.time;
        EXPECT_NE(shore.texture.id, 0u) << s.time;
    }
    WaitForJob(shore);
    shore.Update(terrain, 1, true, 10.6);
    EXPECT_EQ(shore.uploads, 2u);
    EXPECT_EQ(shore.uploadedKey, SeaShore::FieldKey(terrain, 1, 1));

    // While the terrain bake is behind a change waits three seconds.
    shore.Update(terrain, 2, false, 20.0);
    // Revision 2 was first seen at 20.0, so this is 2.9 s of stillness: far more than a settled
    // terrain needs, yet too little here because the third argument is false.
    shore.Update(terrain, 2, false, 22.9);
    EXPECT_TRUE(shore.waiting);
    EXPECT_EQ(shore.pending, nullptr);
    // Exactly 3.0 s is enough; the limit itself counts as waited out.
    shore.Update(terrain, 2, false, 23.0);
    EXPECT_FALSE(shore.waiting);
    EXPECT_TRUE(shore.pending);
}

// Each variant differs from the base in one value, so each inequality shows that this value alone
// reaches the key.
TEST_F(SeaShoreTest, OnlyLevelPeriodDirectionRevisionAndSizeRebuild) {
    const Terrain base = Beach();
    const std::uint64_t key = SeaShore::FieldKey(base, 1, 1);
    Terrain height = base;
    // Swell height stays out of the key, so changing it costs no rebuild.
    height.bodies[1].swellHeight = 2.5f;
    EXPECT_EQ(SeaShore::FieldKey(height, 1, 1), key);
    Terrain period = base;
    period.bodies[1].swellPeriod = 11.0f;
    Terrain direction = base;
    direction.bodies[1].swellDirection = 0.7f;
    Terrain level = base;
    level.bodies[1].level = -0.5f;
    Terrain wide = base;
    wide.width = 31.0f;
    for (const Terrain* t : {&period, &direction, &level, &wide})
        EXPECT_NE(SeaShore::FieldKey(*t, 1, 1), key);
    EXPECT_NE(SeaShore::FieldKey(base, 2, 1), key);

    SeaShore shore(&scheduler_, Fake());
    FirstField(shore, base);
    // Update gets the terrain with the other swell height and the same revision. The key matches
    // the uploaded one, so not even a wait begins.
    shore.Update(height, 1, true, 5.0);
    EXPECT_FALSE(shore.waiting);
    EXPECT_EQ(shore.pending, nullptr);
    EXPECT_EQ(shore.uploads, 1u);
}

TEST_F(SeaShoreTest, NoSeaOrNoWindowReleasesTheField) {
    for (int variant = 0; variant < 2; ++variant) {
        Terrain terrain = Beach();
        // The second variant clears this flag, and FirstField cannot upload without a window.
        window_ = true;
        SeaShore shore(&scheduler_, Fake());
        FirstField(shore, terrain);
        if (variant == 0)
            terrain.bodies[1].enabled = false;
        else
            window_ = false;
        // A single call is enough to release: losing the sea or the window is not subject to the
        // settling time.
        shore.Update(terrain, 1, true, 1.0);
        EXPECT_EQ(shore.texture.id, 0u) << variant;
        EXPECT_EQ(shore.seaSlot, -1) << variant;
        EXPECT_EQ(shore.uploadedKey, 0u) << variant;
        EXPECT_EQ(shore.pending, nullptr) << variant;
    }
}

TEST_F(SeaShoreTest, FailedUploadBuildsAgainWithoutWaiting) {
    const Terrain terrain = Beach();
    SeaShore shore(&scheduler_, Fake());
    uploads_.fail = true;
    shore.Update(terrain, 1, true, 0.0);
    WaitForJob(shore);
    // This call takes the finished job, gets texture id 0 back and sends out a new job before it
    // returns.
    shore.Update(terrain, 1, true, 0.01);
    EXPECT_EQ(shore.texture.id, 0u);
    EXPECT_EQ(shore.seaSlot, -1);
    EXPECT_EQ(shore.uploads, 0u);
    // Nothing uploaded and no job out: the same frame starts the next build.
    EXPECT_TRUE(shore.pending);
    EXPECT_FALSE(shore.waiting);
    // Uploading happens inside Update, not in the job, so clearing the flag before the next Update
    // is early enough for the second build to succeed.
    uploads_.fail = false;
    WaitForJob(shore);
    shore.Update(terrain, 1, true, 0.02);
    EXPECT_EQ(shore.uploads, 1u);
}

TEST_F(SeaShoreTest, ReleaseDrainsTheJobAndRefusedWorkIsTriedAgain) {
    const Terrain terrain = Beach();
    {
        SeaShore shore(&scheduler_, Fake());
        shore.Update(terrain, 1, true, 0.0);
        ASSERT_TRUE(shore.pending);
        // No WaitForJob comes first, so the job may still be running; Release has to see it
        // through, and the running count of 0 below checks that.
        shore.Release();
        EXPECT_EQ(shore.pending, nullptr);
        EXPECT_EQ(scheduler_.Metrics().running, 0u);
        EXPECT_EQ(shore.seaSlot, -1);
    }
    jobs::Scheduler stopped(Limits());
    // A scheduler that has shut down refuses the job. `pending` must then stay null, since a job
    // that never ran would never set its done flag.
    stopped.Shutdown();
    SeaShore shore(&stopped, Fake());
    shore.Update(terrain, 1, true, 0.0);
    EXPECT_EQ(shore.pending, nullptr);
    // A null scheduler is accepted as well: nothing is built and nothing is uploaded.
    SeaShore none(nullptr, Fake());
    none.Update(terrain, 1, true, 0.0);
    EXPECT_EQ(none.pending, nullptr);
    EXPECT_EQ(none.texture.id, 0u);
}

}  // namespace
