/*
 * Checks game audio against a fake backend that records calls instead of making sound. ClipFor
 * resolves a sound name to a clip, from the folder or from Register, and Play or PlayAt starts a
 * voice on it; Emit also goes through Admit, so an effect sounds at most once per tick and key.
 * Voice ids belong to GameAudio and lead through Find to the backend's handle, under which the
 * fake keeps the last gain, pan and pitch. The backend is declared before the GameAudio that uses
 * it, because the audio's destructor still releases clips through it.
 */
#include "core/runtime/game_audio.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

// Records what game audio asks of it; voices play until told otherwise.
class FakeBackend final : public AudioBackend {
public:
    bool ready = true;
    int failLoadOf = -1;  // LoadClip call number that fails
    std::vector<std::filesystem::path> loaded;
    std::vector<int> released;
    std::vector<int> stopped;
    std::set<int> finished;
    struct Setting {
        float gain, pan, pitch;
    };
    std::map<int, Setting> settings;
    std::map<int, int> clipOfHandle;
    int nextClip = 0;
    int nextHandle = 100;
    int updates = 0;

    bool Ready() override { return ready; }
    int LoadClip(const std::filesystem::path& file) override {
        loaded.push_back(file);
        // The file is logged before this test, so the first call has number 0. A failed load uses
        // up no clip number.
        if (static_cast<int>(loaded.size()) - 1 == failLoadOf) return -1;
        return nextClip++;
    }
    int LoadSamples(const std::vector<float>&, int) override { return nextClip++; }
    void ReleaseClip(int clip) override { released.push_back(clip); }
    int StartVoice(int clip, bool) override {
        clipOfHandle[nextHandle] = clip;
        return nextHandle++;
    }
    void StopVoice(int handle) override { stopped.push_back(handle); }
    void SetVoice(int handle, float gain, float pan, float pitch) override {
        settings[handle] = {gain, pan, pitch};
    }
    // A voice counts as playing until its handle is put into finished; StopVoice only records the
    // call and does not change this answer.
    bool VoicePlaying(int handle) override { return finished.count(handle) == 0; }
    void Update() override { ++updates; }
};

// A sound folder holding the given files (contents do not matter to the fake).
struct SoundFolder {
    test::TempDir dir;
    explicit SoundFolder(std::initializer_list<const char*> files) {
        for (const char* f : files) EXPECT_TRUE(test::WriteFileBytes(dir / f, "x"));
    }
};

TEST(GameAudio, CategoryNames) {
    EXPECT_STREQ(SoundCategoryName(SoundCategory::Efeitos), "Efeitos");
    EXPECT_STREQ(SoundCategoryName(SoundCategory::Ambiente), "Ambiente");
    EXPECT_STREQ(SoundCategoryName(SoundCategory::Musica), "M\xC3\xBAsica");
    EXPECT_STREQ(SoundCategoryName(SoundCategory::Interface), "Interface");
    EXPECT_STREQ(SoundCategoryName(static_cast<SoundCategory>(4)), "?");
}

TEST(GameAudio, WithoutBackendEverythingIsSilent) {
    SoundFolder folder{"passo.wav"};
    // A voice cap of 0 is raised to 1. In the checks below, 0 as a voice id means that nothing was
    // started.
    GameAudio audio(nullptr, 0);
    EXPECT_EQ(audio.VoiceCap(), 1);
    audio.UseFolder(folder.dir.Path());
    EXPECT_EQ(audio.Play("passo", {}), 0u);
    EXPECT_FALSE(audio.Preload("passo"));
    EXPECT_FALSE(audio.Playing(1));
    EXPECT_FALSE(audio.Register("x", {0.5f}, 1));
    audio.Update();
    EXPECT_TRUE(audio.Voices().empty());
    EXPECT_TRUE(audio.Missing().empty());  // only a ready backend lists misses
    audio.Reset();
}

TEST(GameAudio, AdmissionOncePerTickAndKey) {
    GameAudio audio(nullptr, 24);
    struct Case {
        std::uint64_t tick, key;
        bool admitted;
    };
    // A newer tick starts a fresh set of keys, so 6/1 passes although 5/1 was used. Once tick 6
    // has been seen, 5/3 is refused as too old even though its key is new.
    const Case cases[] = {{5, 1, true}, {5, 1, false}, {5, 2, true}, {4, 9, false},
                          {6, 1, true}, {6, 2, true},  {5, 3, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(audio.Admit(c.tick, c.key), c.admitted) << c.tick << "/" << c.key;
    }
    audio.Reset();  // forgets admissions: an older tick is accepted again
    EXPECT_TRUE(audio.Admit(2, 1));
}

TEST(GameAudio, RefusedStartStillConsumesTheKey) {
    FakeBackend backend;
    GameAudio audio(&backend, 4);
    EXPECT_EQ(audio.Emit(3, 7, "nada", {}), 0u);  // no folder: the clip fails
    SoundFolder folder{"nada.wav"};
    audio.UseFolder(folder.dir.Path());
    // Admit by itself uses up key 8, so the Emit after it starts nothing although the file now
    // exists. Key 9 is fresh, and the name that failed before UseFolder now loads.
    EXPECT_TRUE(audio.Admit(3, 8));
    EXPECT_EQ(audio.Emit(3, 8, "nada", {}), 0u);
    EXPECT_NE(audio.Emit(3, 9, "nada", {}), 0u);
}

TEST(GameAudio, ClipSearchOrderAndCaching) {
    FakeBackend backend;
    {
        SoundFolder folder{"so_ogg.ogg", "ambos.wav", "ambos.ogg", "ruim.wav", "ruim.ogg"};
        GameAudio audio(&backend, 8);
        audio.UseFolder(folder.dir.Path());
        EXPECT_GE(audio.ClipFor("so_ogg"), 0);
        EXPECT_EQ(backend.loaded.back().filename(), "so_ogg.ogg");
        EXPECT_GE(audio.ClipFor("ambos"), 0);
        EXPECT_EQ(backend.loaded.back().filename(), "ambos.wav");
        // Two loads have been made, numbered 0 and 1, so this makes the next one, for ruim.wav,
        // fail.
        backend.failLoadOf = static_cast<int>(backend.loaded.size());
        EXPECT_LT(audio.ClipFor("ruim"), 0);
        EXPECT_EQ(backend.loaded.back().filename(), "ruim.wav");  // .ogg not tried
        EXPECT_LT(audio.ClipFor("sumido"), 0);
        const std::size_t loads = backend.loaded.size();
        EXPECT_LT(audio.ClipFor("ruim"), 0);  // failures are cached, not retried
        EXPECT_GE(audio.ClipFor("ambos"), 0);
        EXPECT_EQ(backend.loaded.size(), loads);
        EXPECT_EQ(audio.Missing(), (std::vector<std::string>{"ruim", "sumido"}));
        EXPECT_LT(audio.ClipFor(""), 0);
    }
    // The destructor released every good clip.
    EXPECT_EQ(backend.released, (std::vector<int>{0, 1}));
}

TEST(GameAudio, SoundNamesStayInsideTheFolder) {
    FakeBackend backend;
    // Names reach into subfolders of the sound folder, never out of it.
    test::TempDir outside;
    // Both files exist, so the refusals below come from the names and not from a missing file.
    ASSERT_TRUE(test::WriteFileBytes(outside / "sons/sub/passo.wav", "x"));
    ASSERT_TRUE(test::WriteFileBytes(outside / "fora.wav", "x"));
    GameAudio audio(&backend, 8);
    audio.UseFolder(outside / "sons");
    EXPECT_GE(audio.ClipFor("sub/passo"), 0);
    const std::size_t loads = backend.loaded.size();
    EXPECT_LT(audio.ClipFor("../fora"), 0);
    EXPECT_LT(audio.ClipFor("sub/../../fora"), 0);
    // In std::filesystem, joining a folder with an absolute path yields the absolute path alone,
    // so a plain join would lead straight out of the folder.
    EXPECT_LT(audio.ClipFor((outside / "fora").string()), 0);
    EXPECT_EQ(backend.loaded.size(), loads);
    EXPECT_EQ(audio.Missing(),
              (std::vector<std::string>{"../fora", "sub/../../fora", (outside / "fora").string()}));
}

TEST(GameAudio, FolderChangeResetsButTheSameFolderKeepsEverything) {
    FakeBackend backend;
    SoundFolder a{"som.wav"};
    SoundFolder b{"som.wav"};
    GameAudio audio(&backend, 8);
    audio.UseFolder(a.dir.Path());
    const SoundVoice voice = audio.Play("som", {});
    ASSERT_NE(voice, 0u);
    audio.ClipFor("falta");
    audio.UseFolder(a.dir.Path());
    EXPECT_TRUE(audio.Playing(voice));
    EXPECT_EQ(audio.Missing().size(), 1u);
    // The new folder also holds som.wav, yet nothing carries over: the voice is stopped, its clip
    // released and the list of misses emptied, as the same name now means another file.
    audio.UseFolder(b.dir.Path());
    EXPECT_FALSE(audio.Playing(voice));
    EXPECT_TRUE(audio.Missing().empty());
    EXPECT_EQ(backend.stopped.size(), 1u);
    EXPECT_EQ(backend.released.size(), 1u);
}

// At the cap, a newcomer may take the place of a voice of equal or lower priority. The voices
// early and late share the lowest priority, 1, so the older one goes. The priority 0 sound
// outranks no voice and is refused without stopping one.
TEST(GameAudio, CapStealsLowestPriorityThenEarliest) {
    FakeBackend backend;
    SoundFolder folder{"s.wav"};
    GameAudio audio(&backend, 3);
    audio.UseFolder(folder.dir.Path());
    SoundParams p3, p1, p0;
    p3.priority = 3;
    p1.priority = 1;
    p0.priority = 0;
    const SoundVoice high = audio.Play("s", p3);
    const SoundVoice early = audio.Play("s", p1);
    const SoundVoice late = audio.Play("s", p1);
    const SoundVoice newcomer = audio.Play("s", p1);
    ASSERT_NE(newcomer, 0u);
    EXPECT_EQ(audio.Find(early), nullptr);
    EXPECT_NE(audio.Find(high), nullptr);
    EXPECT_NE(audio.Find(late), nullptr);
    EXPECT_EQ(audio.Play("s", p0), 0u);  // lower than every victim: refused
    EXPECT_EQ(audio.Voices().size(), 3u);
    EXPECT_EQ(backend.stopped.size(), 1u);
}

TEST(GameAudio, FinishedVoicesLeaveAtUpdateAndNotReadyForgetsAll) {
    FakeBackend backend;
    SoundFolder folder{"s.wav"};
    GameAudio audio(&backend, 8);
    audio.UseFolder(folder.dir.Path());
    const SoundVoice a = audio.Play("s", {});
    const SoundVoice b = audio.Play("s", {});
    // The fake knows backend handles, not voice ids, so the handle is looked up first. Update then
    // finds that it has ended and drops the voice.
    backend.finished.insert(audio.Find(a)->handle);
    audio.Update();
    EXPECT_EQ(audio.Find(a), nullptr);
    EXPECT_NE(audio.Find(b), nullptr);
    backend.ready = false;
    const std::size_t stops = backend.stopped.size();
    audio.Update();
    EXPECT_TRUE(audio.Voices().empty());
    EXPECT_EQ(backend.stopped.size(), stops);  // forgotten without calling the backend
}

TEST(GameAudio, StopCategoryAndRegisterReplacingAClip) {
    FakeBackend backend;
    GameAudio audio(&backend, 8);
    EXPECT_FALSE(audio.Register("", {1.0f}, 1));
    EXPECT_FALSE(audio.Register("bip", {}, 1));
    EXPECT_FALSE(audio.Register("bip", {1.0f}, 0));
    ASSERT_TRUE(audio.Register("bip", {1.0f}, 1));
    SoundParams music;
    music.category = SoundCategory::Musica;
    const SoundVoice m = audio.Play("bip", music);
    const SoundVoice e = audio.Play("bip", {});
    audio.StopCategory(SoundCategory::Musica);
    EXPECT_EQ(audio.Find(m), nullptr);
    ASSERT_NE(audio.Find(e), nullptr);
    // The clip number must be read before the second Register, since that call ends the voice
    // holding it.
    const int oldClip = audio.Find(e)->clip;
    ASSERT_TRUE(audio.Register("bip", {0.5f}, 2));
    EXPECT_EQ(audio.Find(e), nullptr);  // its clip was replaced
    EXPECT_EQ(backend.released, (std::vector<int>{oldClip}));
    EXPECT_GE(audio.ClipFor("bip"), 0);
    EXPECT_NE(audio.ClipFor("bip"), oldClip);
}

TEST(GameAudio, SpatialLaw) {
    GameAudio audio(nullptr, 1);
    struct Case {
        float distance, gain;
    };
    // Gain is full up to near, then near / distance: 2 / 20 = 0.1. From 30 to 40 a linear fade is
    // multiplied in, so 35 gives 2 / 35 * 5 / 10, about 0.0286, and at far and beyond it is 0.
    const Case cases[] = {
        {1.0f, 1.0f},  {2.0f, 1.0f},
        {20.0f, 0.1f}, {35.0f, (2.0f / 35.0f) * (40.0f - 35.0f) / (40.0f - 30.0f)},
        {40.0f, 0.0f}, {90.0f, 0.0f}};
    for (const Case& c : cases) {
        const auto [gain, pan] = audio.Spatial({0.0f, 0.0f, -c.distance}, 2.0f, 40.0f);
        EXPECT_NEAR(gain, c.gain, 1e-6f) << c.distance;
        EXPECT_EQ(pan, 0.0f) << c.distance;  // straight ahead
    }
    // The listener starts at the origin looking along -z, so +x is fully to the right.
    EXPECT_FLOAT_EQ(audio.Spatial({5.0f, 0.0f, 0.0f}, 2.0f, 40.0f).second, 1.0f);
    EXPECT_FLOAT_EQ(audio.Spatial({-5.0f, 0.0f, 0.0f}, 2.0f, 40.0f).second, -1.0f);
    // Near below 0.01 is 0.01; far below near is near: everything beyond is silent.
    EXPECT_FLOAT_EQ(audio.Spatial({0.0f, 0.0f, 0.005f}, 0.0f, 40.0f).first, 1.0f);
    EXPECT_EQ(audio.Spatial({0.0f, 0.0f, 3.0f}, 5.0f, 1.0f).first, 1.0f);
    EXPECT_EQ(audio.Spatial({0.0f, 0.0f, 5.0f}, 5.0f, 1.0f).first, 0.0f);
    // A degenerate forward is ignored; forward = up gives no right vector, so no pan.
    audio.SetListener({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    EXPECT_FLOAT_EQ(audio.Spatial({5.0f, 0.0f, 0.0f}, 2.0f, 40.0f).second, 1.0f);
    audio.SetListener({10.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    EXPECT_EQ(audio.Spatial({15.0f, 0.0f, 0.0f}, 2.0f, 40.0f).second, 0.0f);
    // The position is taken even when the direction gives no pan: from x = 10, a sound at 12 is 2
    // away, still within near, and keeps full gain.
    EXPECT_FLOAT_EQ(audio.Spatial({12.0f, 0.0f, 0.0f}, 2.0f, 40.0f).first, 1.0f);
}

TEST(GameAudio, ApplyCombinesVolumesAndClamps) {
    FakeBackend backend;
    GameAudio audio(&backend, 8);
    ASSERT_TRUE(audio.Register("bip", {1.0f}, 1));
    audio.SetMasterVolume(2.0f);
    EXPECT_EQ(audio.MasterVolume(), 1.0f);
    // Category 7 is out of range and the call is ignored; the loop shows that none of the four
    // valid volumes changed.
    audio.SetCategoryVolume(static_cast<SoundCategory>(7), 0.1f);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(audio.CategoryVolume(static_cast<SoundCategory>(c)), 1.0f);
    }
    audio.SetMasterVolume(0.5f);
    audio.SetCategoryVolume(SoundCategory::Ambiente, 0.5f);
    SoundParams p;
    p.category = SoundCategory::Ambiente;
    p.volume = 3.0f;
    p.pitch = 0.0f;
    const SoundVoice flat = audio.Play("bip", p);
    const int flatHandle = audio.Find(flat)->handle;
    // The volume of 3 is clamped to 1, so the gain is 1 * 0.5 master * 0.5 category = 0.25. A
    // pitch of 0 is raised to 0.01.
    EXPECT_FLOAT_EQ(backend.settings[flatHandle].gain, 0.25f);
    EXPECT_FLOAT_EQ(backend.settings[flatHandle].pitch, 0.01f);
    p.volume = 1.0f;
    p.pitch = 1.5f;
    const SoundVoice placed = audio.PlayAt("bip", {20.0f, 0.0f, 0.0f}, p);
    const int placedHandle = audio.Find(placed)->handle;
    // The distance law scales the same 0.25 by 2 / 20, giving 0.025.
    EXPECT_NEAR(backend.settings[placedHandle].gain, 0.025f, 1e-6f);
    EXPECT_FLOAT_EQ(backend.settings[placedHandle].pan, 1.0f);
    EXPECT_FLOAT_EQ(backend.settings[placedHandle].pitch, 1.5f);
    // Move reaches the backend at once, without an Update. At 1 m the sound is inside near, so
    // only the volumes count.
    audio.Move(placed, {1.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(backend.settings[placedHandle].gain, 0.25f);
    audio.Move(flat, {100.0f, 0.0f, 0.0f});  // unpositioned: position ignored
    EXPECT_FLOAT_EQ(backend.settings[flatHandle].gain, 0.25f);
    audio.SetVolume(flat, 0.5f);
    EXPECT_FLOAT_EQ(backend.settings[flatHandle].gain, 0.125f);
    // The listener moves voices only at the next update.
    audio.SetListener({1.0f, 0.0f, 30.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f});
    EXPECT_FLOAT_EQ(backend.settings[placedHandle].gain, 0.25f);
    audio.Update();
    // The sound is now 30 away, so the gain is 0.25 * 2 / 30, about 0.0167. The fade factor is
    // still 10 / 10, as the fade only lowers the gain beyond 30.
    EXPECT_NEAR(backend.settings[placedHandle].gain, 0.25f * (2.0f / 30.0f) * 10.0f / 10.0f, 1e-6f);
}

}  // namespace
}  // namespace quorin::core
