// Water, waterfall, joint, render and lighting sections of the scene text.
// Readers check counts and codes only; value ranges are judged by Valid once
// the whole scene is read.

#include <unordered_map>
#include <unordered_set>

#include "core/scene/scene_format.h"
#include "core/scene/scene_format_internal.h"

namespace quorin::core {

namespace {

using scene_text_internal::Keyword;
using scene_text_internal::ReadMaps;

// Turns parts of a scene into lines of tokens and back, through a SceneTextOut that appends and a
// SceneTextIn that moves along the text. A writer and its reader take the fields in the same
// order, so a field added to one must be added to the other, behind a version test when older text
// lacks it. List sections open with a keyword and a count, while ReadLighting and ReadHaze start
// after a keyword the caller has already consumed. A failed read leaves behind what was stored
// before the failure.
void Maps(SceneTextOut& out, const std::array<std::string, 4>& maps) {
    for (const std::string& m : maps) out.String(m);
}

// A count read as a signed 64-bit integer, refused when negative or above the limit.
bool Count(SceneTextIn& in, std::int64_t maximum, std::int64_t& count) {
    if (!in.Int64(count)) return false;
    // The limit itself is accepted: with a maximum of 16, counts 0 to 16 pass and 17 fails.
    // Testing here, before a caller resizes or loops, keeps a huge number in the text from driving
    // an allocation.
    if (count < 0 || count > maximum) {
        in.Fail();
        return false;
    }
    return true;
}

}  // namespace

void WriteWaterSection(SceneTextOut& out, const std::vector<WaterBody>& bodies) {
    out.Word("WATER");
    out.UInt(bodies.size());
    out.EndLine();
    // The float form is state of the writer that outlasts a section, so it is set here instead of
    // being taken from whatever ran before.
    out.SetFloatForm(SceneTextOut::FloatForm::General9);
    for (const WaterBody& w : bodies) {
        out.Int(w.id);
        out.Int(w.kind);
        out.Flag(w.enabled);
        out.String(w.name);
        out.Float(w.level);
        out.Float(w.flow);
        out.Int(w.style);
        out.Float(w.textureScale);
        out.Float(w.clarity);
        out.Float(w.waves);
        out.Float(w.speed);
        out.Float(w.foam);
        Maps(out, w.maps);
        out.UInt(w.outline.size());
        for (const WaterPoint& p : w.outline) {
            out.Float(p.x);
            out.Float(p.z);
        }
        out.UInt(w.nodes.size());
        for (const WaterBody::Node& n : w.nodes) {
            out.Float(n.x);
            out.Float(n.z);
            out.Float(n.width);
            out.Float(n.level);
        }
        // Terrain::Valid holds the other kinds to fixed swell values (0.8, 8 and 0), so their
        // lines leave these fields out.
        if (w.kind == WaterBody::Sea) {
            out.Float(w.swellHeight);
            out.Float(w.swellPeriod);
            out.Float(w.swellDirection);
        }
        out.EndLine();
    }
}

bool ReadWaterSection(SceneTextIn& in, int version, std::vector<WaterBody>& bodies) {
    std::int64_t count = 0;
    if (!Keyword(in, "WATER") || !Count(in, 16, count)) return false;
    for (std::int64_t k = 0; k < count; ++k) {
        WaterBody w;
        int kind = 0;
        if (!in.Int(w.id) || !in.Int(kind) || !in.Flag(w.enabled) || !in.String(w.name) ||
            !in.Float(w.level) || !in.Float(w.flow) || !in.Int(w.style) ||
            !in.Float(w.textureScale) || !in.Float(w.clarity) || !in.Float(w.waves) ||
            !in.Float(w.speed) || !in.Float(w.foam) || !ReadMaps(in, w.maps)) {
            return false;
        }
        // Text up to version 27 knows kinds 0 and 1; kind 2 is accepted from version 28 on. The
        // test comes before the cast, so the enum never receives another code.
        if (kind < 0 || kind > (version <= 27 ? 1 : 2)) return in.Fail(), false;
        w.kind = static_cast<WaterBody::Kind>(kind);
        std::int64_t points = 0;
        if (!Count(in, 64, points)) return false;
        w.outline.resize(static_cast<std::size_t>(points));
        for (WaterPoint& p : w.outline) {
            if (!in.Float(p.x) || !in.Float(p.z)) return false;
        }
        std::int64_t nodes = 0;
        if (!Count(in, 64, nodes)) return false;
        w.nodes.resize(static_cast<std::size_t>(nodes));
        for (WaterBody::Node& n : w.nodes) {
            if (!in.Float(n.x) || !in.Float(n.z) || !in.Float(n.width) || !in.Float(n.level)) {
                return false;
            }
        }
        // The swell fields depend on the kind read near the front of the line. Reading them for
        // another kind would consume the next body's id as a float.
        if (w.kind == WaterBody::Sea) {
            if (!in.Float(w.swellHeight) || !in.Float(w.swellPeriod) ||
                !in.Float(w.swellDirection)) {
                return false;
            }
        }
        bodies.push_back(std::move(w));
    }
    return true;
}

void WriteWaterfallSection(SceneTextOut& out, const std::vector<Waterfall>& waterfalls) {
    out.Word("WATERFALLS");
    out.UInt(waterfalls.size());
    out.EndLine();
    out.SetFloatForm(SceneTextOut::FloatForm::General9);
    for (const Waterfall& f : waterfalls) {
        out.Int(f.id);
        out.Flag(f.enabled);
        // The order inside the braces is the order in the text; ReadWaterfallSection reads the
        // same eight names in turn.
        for (float v : {f.x, f.y, f.z, f.yaw, f.width, f.flow, f.foam, f.mist}) out.Float(v);
        out.Int(f.from);
        out.Int(f.to);
        out.EndLine();
    }
}

bool ReadWaterfallSection(SceneTextIn& in, int version, std::vector<Waterfall>& waterfalls) {
    int count = 0;
    if (!Keyword(in, "WATERFALLS") || !in.Int(count)) return false;
    if (count < 0 || count > 16) return in.Fail(), false;
    for (int k = 0; k < count; ++k) {
        Waterfall f;
        if (!in.Int(f.id) || !in.Flag(f.enabled) || !in.Float(f.x) || !in.Float(f.y) ||
            !in.Float(f.z) || !in.Float(f.yaw) || !in.Float(f.width) || !in.Float(f.flow) ||
            !in.Float(f.foam) || !in.Float(f.mist)) {
            return false;
        }
        // Text before version 27 has no link fields, so from and to keep the values a new
        // Waterfall starts with. Reading them anyway would take the next waterfall's id as a link.
        if (version >= 27 && (!in.Int(f.from) || !in.Int(f.to))) return false;
        waterfalls.push_back(f);
    }
    return true;
}

// Sets no float form of its own: the joint floats take the form left by the code that ran before,
// so moving this section among the others can change its text.
void WriteJointSection(SceneTextOut& out, const std::vector<SceneJoint>& joints) {
    out.Word("JOINTS");
    out.UInt(joints.size());
    out.EndLine();
    for (const SceneJoint& j : joints) {
        out.Int(j.id);
        out.Int(j.type);
        out.Int(j.a);
        out.Int(j.b);
        for (float v : {j.x, j.y, j.z, j.axisX, j.axisY, j.axisZ}) out.Float(v);
        out.Flag(j.limited);
        out.Float(j.lower);
        out.Float(j.upper);
        out.Flag(j.motor);
        out.Float(j.motorSpeed);
        out.Float(j.motorMaxForce);
        out.Flag(j.collideConnected);
        out.EndLine();
    }
}

bool ReadJointSection(SceneTextIn& in, std::vector<SceneJoint>& joints) {
    std::int64_t count = 0;
    if (!Keyword(in, "JOINTS") || !Count(in, 256, count)) return false;
    for (std::int64_t k = 0; k < count; ++k) {
        SceneJoint j;
        int type = 0;
        if (!in.Int(j.id) || !in.Int(type) || !in.Int(j.a) || !in.Int(j.b) || !in.Float(j.x) ||
            !in.Float(j.y) || !in.Float(j.z) || !in.Float(j.axisX) || !in.Float(j.axisY) ||
            !in.Float(j.axisZ) || !in.Flag(j.limited) || !in.Float(j.lower) || !in.Float(j.upper) ||
            !in.Flag(j.motor) || !in.Float(j.motorSpeed) || !in.Float(j.motorMaxForce) ||
            !in.Flag(j.collideConnected)) {
            return false;
        }
        // The test runs on the int because narrowing first would wrap: 256 would become 0 and pass
        // as a known type.
        if (type < 0 || type > 2) return in.Fail(), false;
        j.type = static_cast<std::uint8_t>(type);
        joints.push_back(j);
    }
    return true;
}

// The count stands before the lines, so a first pass counts with the same test the second pass
// skips by. If the two tests drifted apart, the reader would stop early or run into the next
// section. With three objects of which one casts no shadow and the others are at their defaults,
// the section announces 1 and holds one line.
void WriteRenderSection(SceneTextOut& out, const Scene& scene, bool extended) {
    std::size_t listed = 0;
    for (const SceneObject& o : scene.objects) listed += o.RenderValuesAtDefaults() ? 0 : 1;
    out.Word("RENDER");
    out.UInt(listed);
    out.EndLine();
    out.SetFloatForm(SceneTextOut::FloatForm::General9);
    for (const SceneObject& o : scene.objects) {
        if (o.RenderValuesAtDefaults()) continue;
        out.Int(o.id);
        out.Float(o.draw_distance);
        out.Flag(o.cast_shadow);
        // An object that differs from the defaults in these fields alone is still listed when they
        // are not written; its line then carries just the id, distance and shadow.
        if (extended) {
            for (float v : o.tint) out.Float(v);
            out.Float(o.color_variation);
            out.Float(o.groundBlend);
            out.Float(o.coverage);
            out.Flag(o.renderFlag);
        }
        out.EndLine();
    }
}

// A caller that had to read one word ahead to learn which section follows passes that word in;
// null means the keyword is still in the text. The objects must already be in the scene, since
// lines are matched to them by id.
bool ReadRenderSection(SceneTextIn& in, Scene& scene, int version, const std::string* keyword) {
    std::string word;
    if (keyword != nullptr) {
        word = *keyword;
    } else if (!in.Word(word)) {
        return false;
    }
    if (word != "RENDER") return in.Fail(), false;
    std::int64_t count = 0;
    if (!Count(in, static_cast<std::int64_t>(scene.objects.size()), count)) return false;
    std::unordered_map<int, std::size_t> byId;
    // Walking backwards makes the lowest index win when two objects share an id, because later
    // assignments overwrite earlier ones.
    for (std::size_t i = scene.objects.size(); i-- > 0;) byId[scene.objects[i].id] = i;
    std::unordered_set<int> listed;
    for (std::int64_t k = 0; k < count; ++k) {
        int id = 0;
        float drawDistance = 0.0f;
        bool shadow = true;
        // These are the values ExtendedRenderValuesOff treats as defaults, so a line from before
        // version 37 puts the object's extended fields back to them.
        std::array<float, 3> tint{1.0f, 1.0f, 1.0f};
        float colorVariation = -1.0f, groundBlend = -1.0f, coverage = -1.0f;
        bool flag = false;
        if (!in.Int(id) || !in.Float(drawDistance) || !in.Flag(shadow)) return false;
        if (version >= 37) {
            if (!in.Float(tint[0]) || !in.Float(tint[1]) || !in.Float(tint[2]) ||
                !in.Float(colorVariation) || !in.Float(groundBlend) || !in.Float(coverage) ||
                !in.Flag(flag)) {
                return false;
            }
        }
        auto it = byId.find(id);
        // An id that no object carries fails the read, and so does one listed twice, for which
        // insert reports false.
        if (it == byId.end() || !listed.insert(id).second) return in.Fail(), false;
        SceneObject& o = scene.objects[it->second];
        o.draw_distance = drawDistance;
        o.cast_shadow = shadow;
        o.tint = tint;
        o.color_variation = colorVariation;
        o.groundBlend = groundBlend;
        o.coverage = coverage;
        o.renderFlag = flag;
    }
    return true;
}

// The two lines are independent: an environment with default lighting and legacy haze writes
// nothing here, so a reader has to tell from the next keyword whether either line is present.
void WriteLighting(SceneTextOut& out, const Environment& e) {
    out.SetFloatForm(SceneTextOut::FloatForm::General9);
    if (!e.LightingAtDefaults()) {
        out.Word("LIGHTING");
        out.Int(e.lighting_model);
        out.Float(e.exposure_ev);
        out.Int(e.tone);
        out.Float(e.ao_strength);
        out.Float(e.ao_radius);
        for (float v : e.ground_bounce) out.Float(v);
        out.EndLine();
    }
    if (!e.haze.legacy) {
        out.Word("HAZE");
        out.Float(e.haze.density);
        out.Float(e.haze.aerial);
        out.Float(e.haze.sun_scatter);
        out.Int(e.haze.colorSource);
        for (float v : e.haze.fixed_color) out.Float(v);
        out.EndLine();
    }
}

// No code or range is tested here, so lighting_model and tone may hold any int until LightingValid
// has run.
bool ReadLighting(SceneTextIn& in, Environment& e) {
    return in.Int(e.lighting_model) && in.Float(e.exposure_ev) && in.Int(e.tone) &&
           in.Float(e.ao_strength) && in.Float(e.ao_radius) && in.Float(e.ground_bounce[0]) &&
           in.Float(e.ground_bounce[1]) && in.Float(e.ground_bounce[2]);
}

bool ReadHaze(SceneTextIn& in, Environment::Haze& h) {
    // The flag has no token of its own: WriteLighting writes a HAZE line just when the haze is not
    // legacy, so the line's presence carries it.
    h.legacy = false;
    return in.Float(h.density) && in.Float(h.aerial) && in.Float(h.sun_scatter) &&
           in.Int(h.colorSource) && in.Float(h.fixed_color[0]) && in.Float(h.fixed_color[1]) &&
           in.Float(h.fixed_color[2]);
}

}  // namespace quorin::core
