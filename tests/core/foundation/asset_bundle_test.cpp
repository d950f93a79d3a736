/*
 * Pins down the bundle in memory: its defaults, moves, equality, counts and bounds, and then the
 * rules a bundle must meet. The validation cases are tables: each row takes a valid object,
 * changes it, and gives the exact text expected, with an empty text meaning valid. Validators
 * report the first problem they find and leave the text alone on success, so both the wording and
 * the order of the checks are part of what is fixed here. Numbers in the sentences count from 1,
 * while indices in the data count from 0.
 */
#include "core/foundation/asset_bundle.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace quorin::core;

namespace {

// NaN fails each ordered comparison, so a range check written as "below 0 or above 1" would let it
// pass. The NaN rows guard against that.
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// One triangle with one material, one raw 1 x 1 texture and one bone: valid,
// and small enough that each case below changes exactly one thing.
AssetBundle GoodBundle() {
    AssetBundle b;
    BundleTexture t;
    t.width = 1;
    t.height = 1;
    // Raw pixels take width x height x 4 bytes, here 1 x 1 x 4 = 4. The encoding keeps its
    // default, which is raw.
    t.bytes = {1, 2, 3, 4};
    b.textures.push_back(t);
    SurfaceMaterial m;
    m.Slot(SlotBaseColor).texture = 0;
    b.materials.push_back(m);
    BundleMesh mesh;
    mesh.material = 0;
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh.indices = {0, 1, 2};
    b.meshes.push_back(mesh);
    // With a single bone, 0 is the one valid joint index, and an animation needs one pose per
    // frame.
    BundleBone bone;
    bone.name = "raiz";
    b.bones.push_back(bone);
    return b;
}

// Returns an empty string for a valid bundle, otherwise the sentence. A refusal that forgot to
// write its reason would come back as "(intocado)" and fail the comparison in the table.
std::string Problem(const AssetBundle& b) {
    std::string problem = "(intocado)";
    const bool ok = ValidAssetBundle(b, problem);
    if (ok) {
        // Success must not touch the caller's text.
        EXPECT_EQ(problem, "(intocado)");
    }
    return ok ? std::string() : problem;
}

// Three floats per vertex, so HullOf(4) holds 12. The points all coincide, and such hulls still
// pass below: count and finite values are judged, not shape.
std::vector<float> HullOf(int vertices) { return std::vector<float>(3 * vertices, 0.5f); }

}  // namespace

TEST(AssetBundleModel, DefaultsAreTheDocumentedOnes) {
    AssetBundle b;
    EXPECT_EQ(b.version, 4u);
    EXPECT_EQ(b.sourceHash, 0u);
    EXPECT_TRUE(b.meshes.empty() && b.materials.empty() && b.textures.empty() && b.hull.empty());
    EXPECT_EQ(b.bounds.min.x, 0.0f);
    EXPECT_EQ(b.bounds.max.z, 0.0f);

    SurfaceMaterial m;
    EXPECT_EQ(m.baseColor[3], 1.0f);
    EXPECT_EQ(m.metallic, 1.0f);
    EXPECT_EQ(m.roughness, 1.0f);
    EXPECT_EQ(m.normalScale, 1.0f);
    EXPECT_EQ(m.alphaCutoff, 0.5f);
    EXPECT_EQ(m.alphaMode, AlphaModeOpaque);
    // -1 means no texture. 10497 is the glTF code for repeat, and a filter of 0 leaves the filter
    // unspecified.
    for (const TextureSlot& s : m.slots) {
        EXPECT_EQ(s.texture, -1);
        EXPECT_EQ(s.wrapS, 10497);
        EXPECT_EQ(s.wrapT, 10497);
        EXPECT_EQ(s.magFilter, 0);
        EXPECT_FALSE(s.Transformed());
    }
    std::string problem;
    // A default material must be valid even with zero textures to point at.
    EXPECT_TRUE(ValidSurfaceMaterial(m, 0, problem)) << problem;
}

TEST(AssetBundleModel, MoveLeavesTheSourceEmpty) {
    AssetBundle a = GoodBundle();
    a.source = "casa.glb";
    a.sourceHash = 77;
    a.version = 5;
    a.bounds.max.x = 3.0f;
    // A defaulted move would copy the plain numbers and leave 77 and 5 behind in the source. The
    // checks below require the source to return to its defaults: hash 0, version 4, zero bounds.
    AssetBundle b(std::move(a));
    EXPECT_EQ(b.source, "casa.glb");
    EXPECT_EQ(b.meshes.size(), 1u);
    EXPECT_TRUE(a.meshes.empty() && a.textures.empty() && a.bones.empty() && a.source.empty());
    EXPECT_EQ(a.sourceHash, 0u);
    EXPECT_EQ(a.version, 4u);
    EXPECT_EQ(a.bounds.max.x, 0.0f);

    AssetBundle c;
    // The same promise for move assignment, with b now as the source. The version 5 travels on to
    // c while b goes back to 4.
    c = std::move(b);
    EXPECT_EQ(c.sourceHash, 77u);
    EXPECT_EQ(c.version, 5u);
    EXPECT_TRUE(b.meshes.empty());
    EXPECT_EQ(b.version, 4u);
}

TEST(AssetBundleModel, SlotNumbersOutsideZeroToThreeSelectEmissive) {
    SurfaceMaterial m;
    // Gives each slot its own position as a mark, so a wrong pick shows up in the value.
    for (int i = 0; i < 5; ++i) m.slots[i].texture = i;
    const SurfaceMaterial& cm = m;
    for (int i = 0; i <= 3; ++i) EXPECT_EQ(cm.Slot(i).texture, i);
    for (int n : {4, 7, -1, 1000}) {
        // Addresses are compared, so both the const and the plain overload must return the slot
        // itself rather than a copy. Numbers out of range, negative ones included, are accepted
        // and do not read past the array.
        EXPECT_EQ(&m.Slot(n), &m.slots[SlotEmissive]);
        EXPECT_EQ(&cm.Slot(n), &m.slots[SlotEmissive]);
    }
}

TEST(AssetBundleModel, TransformAndEqualityTreatNaNAsDifferent) {
    TextureSlot s;
    EXPECT_FALSE(s.Transformed());
    s.transform[2] = 0.25f;
    EXPECT_TRUE(s.Transformed());
    s.transform[2] = NaN;
    // NaN differs from whatever value the untransformed slot holds, so the slot counts as
    // transformed.
    EXPECT_TRUE(s.Transformed());
    // Comparison goes value by value, with no shortcut for comparing an object with itself. Code
    // that searches for an equal slot will not find one that holds NaN.
    EXPECT_FALSE(s == s);

    SurfaceMaterial a;
    SurfaceMaterial b;
    EXPECT_TRUE(a == b);
    // A sampler field in a single slot is enough to make two materials differ.
    b.slots[SlotOcclusion].wrapT = 33071;
    EXPECT_FALSE(a == b);
    // Makes the two equal again, so that the next difference comes from unlit alone.
    b = a;
    b.unlit = true;
    EXPECT_FALSE(a == b);
    a.emissive[1] = NaN;
    EXPECT_FALSE(a == a);
}

TEST(AssetBundleModel, CountsSumOverMeshes) {
    AssetBundle b;
    b.meshes.resize(2);
    b.meshes[0].positions.assign(9, 0.0f);
    b.meshes[0].indices.assign(7, 0);  // a stray index does not make a triangle
    b.meshes[1].positions.assign(12, 0.0f);
    b.meshes[1].indices.assign(6, 0);
    // Indices: 7 / 3 = 2 and 6 / 3 = 2, together 4. Positions: 9 / 3 = 3 and 12 / 3 = 4, together
    // 7.
    EXPECT_EQ(b.Triangles(), 4);
    EXPECT_EQ(b.Vertices(), 7);
}

TEST(AssetBundleModel, BoundsCoverEveryCompleteTriple) {
    AssetBundle empty;
    empty.meshes.resize(1);
    empty.meshes[0].positions = {5.0f, 6.0f};  // fewer than three floats: no point
    BoundingBox box = BundleBounds(empty);
    // Without a single complete point the box is all zeros, not an inverted or infinite one.
    EXPECT_EQ(box.min.x, 0.0f);
    EXPECT_EQ(box.max.y, 0.0f);

    AssetBundle one;
    one.meshes.resize(1);
    one.meshes[0].positions = {2.0f, -3.0f, 4.0f};
    box = BundleBounds(one);
    // A box grown from the origin would give a minimum of 0 here, so the first point has to set
    // both corners.
    EXPECT_EQ(box.min.x, 2.0f);
    EXPECT_EQ(box.max.x, 2.0f);
    EXPECT_EQ(box.min.y, -3.0f);
    EXPECT_EQ(box.max.z, 4.0f);

    AssetBundle many;
    many.meshes.resize(3);
    many.meshes[0].positions = {1.0f, 1.0f, 1.0f, 2.0f, 0.5f, 3.0f};
    many.meshes[1].positions = {9.0f};
    many.meshes[2].positions = {-1.0f, 4.0f, 2.0f, 7.0f};  // trailing float ignored
    // The points that count are (1, 1, 1), (2, 0.5, 3) and (-1, 4, 2). The second mesh has one
    // float and adds nothing, but the mesh after it must still be visited.
    box = BundleBounds(many);
    EXPECT_EQ(box.min.x, -1.0f);
    EXPECT_EQ(box.min.y, 0.5f);
    EXPECT_EQ(box.min.z, 1.0f);
    EXPECT_EQ(box.max.x, 2.0f);
    EXPECT_EQ(box.max.y, 4.0f);
    EXPECT_EQ(box.max.z, 3.0f);
}

TEST(AssetBundleValidation, MaterialLimitsAndFragments) {
    // Each row changes a default material. The fragment is the bare reason, and ValidAssetBundle
    // puts the subject in front, as in "O material 1 aponta para uma textura que não existe."
    struct Case {
        const char* what;
        std::function<void(SurfaceMaterial&)> change;
        const char* fragment;  // empty: valid
    };
    const std::vector<Case> cases = {
        {"cor no limite",
         [](SurfaceMaterial& m) {
             // Both ends of the range, 0 and 1, are accepted.
             m.baseColor = {0, 0, 0, 1};
         },
         ""},
        {"cor acima de 1", [](SurfaceMaterial& m) { m.baseColor[2] = 1.01f; },
         "a cor base sai de 0 a 1"},
        {"cor negativa", [](SurfaceMaterial& m) { m.baseColor[0] = -0.1f; },
         "a cor base sai de 0 a 1"},
        {"cor NaN", [](SurfaceMaterial& m) { m.baseColor[3] = NaN; }, "a cor base sai de 0 a 1"},
        {"emissivo no limite", [](SurfaceMaterial& m) { m.emissive[0] = 100000.0f; }, ""},
        {"emissivo alto", [](SurfaceMaterial& m) { m.emissive[0] = 100001.0f; },
         "o emissivo não é um número aceito"},
        {"emissivo infinito", [](SurfaceMaterial& m) { m.emissive[2] = Inf; },
         "o emissivo não é um número aceito"},
        {"metal", [](SurfaceMaterial& m) { m.metallic = 1.5f; },
         "metal e rugosidade saem de 0 a 1"},
        {"rugosidade", [](SurfaceMaterial& m) { m.roughness = NaN; },
         "metal e rugosidade saem de 0 a 1"},
        {"normal -100", [](SurfaceMaterial& m) { m.normalScale = -100.0f; }, ""},
        {"normal 100.5", [](SurfaceMaterial& m) { m.normalScale = 100.5f; },
         "a escala do mapa de normais não é um número aceito"},
        {"oclusão", [](SurfaceMaterial& m) { m.occlusionStrength = -0.01f; },
         "a força da oclusão sai de 0 a 1"},
        {"corte", [](SurfaceMaterial& m) { m.alphaCutoff = 2.0f; }, "o corte do alfa sai de 0 a 1"},
        {"modo de alfa", [](SurfaceMaterial& m) { m.alphaMode = 3; },
         "o modo de alfa é desconhecido"},
        {"textura -1", [](SurfaceMaterial& m) { m.slots[4].texture = -1; }, ""},
        {"textura 1 de 2", [](SurfaceMaterial& m) { m.slots[4].texture = 1; }, ""},
        {"textura -2", [](SurfaceMaterial& m) { m.slots[1].texture = -2; },
         "aponta para uma textura que não existe"},
        {"textura 2 de 2", [](SurfaceMaterial& m) { m.slots[0].texture = 2; },
         "aponta para uma textura que não existe"},
        {"uv 1", [](SurfaceMaterial& m) { m.slots[2].uvSet = 1; }, ""},
        {"uv 2", [](SurfaceMaterial& m) { m.slots[2].uvSet = 2; },
         "usa um conjunto de UV além do segundo"},
        {"transformação", [](SurfaceMaterial& m) { m.slots[3].transform[4] = Inf; },
         "tem uma transformação de textura inválida"},
        {"filtros válidos",
         [](SurfaceMaterial& m) {
             // 9729 is linear and 9987 is linear with linear mipmaps. Mipmap filters are valid for
             // minification only, so the row below refuses 9984 as a magnification filter. 9987 is
             // also the highest code, hence 9988 fails.
             m.slots[0].magFilter = 9729;
             m.slots[0].minFilter = 9987;
         },
         ""},
        {"mag mipmap", [](SurfaceMaterial& m) { m.slots[0].magFilter = 9984; },
         "tem um sampler com valores fora do glTF"},
        {"min 9988", [](SurfaceMaterial& m) { m.slots[0].minFilter = 9988; },
         "tem um sampler com valores fora do glTF"},
        {"wrap 0", [](SurfaceMaterial& m) { m.slots[0].wrapS = 0; },
         "tem um sampler com valores fora do glTF"},
        {"wraps válidos",
         [](SurfaceMaterial& m) {
             // 33071 clamps to the edge and 33648 repeats mirrored. Together with 10497 they are
             // the wrap modes glTF knows.
             m.slots[0].wrapS = 33071;
             m.slots[0].wrapT = 33648;
         },
         ""},
        // The first failing slot wins, each checked fully before the next.
        {"ordem dos slots",
         [](SurfaceMaterial& m) {
             // If the texture indices of all slots were checked before the samplers, slot 1 with
             // its texture 9 would be reported instead.
             m.slots[0].wrapT = 1;
             m.slots[1].texture = 9;
         },
         "tem um sampler com valores fora do glTF"},
    };
    for (const Case& c : cases) {
        // A fresh material for each row, so no change carries over to the next.
        SurfaceMaterial m;
        c.change(m);
        std::string problem = "(intocado)";
        // The 2 is the number of textures, so 0 and 1 are valid indices, -1 means none, and both 2
        // and -2 are refused.
        const bool ok = ValidSurfaceMaterial(m, 2, problem);
        EXPECT_EQ(ok, c.fragment[0] == '\0') << c.what;
        // On success the text must still be the placeholder, otherwise exactly the fragment.
        EXPECT_EQ(problem, ok ? std::string("(intocado)") : std::string(c.fragment)) << c.what;
    }
}

TEST(AssetBundleValidation, BundleLimitsAndSentences) {
    using Change = std::function<void(AssetBundle&)>;
    // Rows work as in the material table, but each starts from GoodBundle and expects the whole
    // sentence.
    struct Case {
        const char* what;
        Change change;
        const char* sentence;  // empty: valid
    };
    // Puts one number into an otherwise default pose, so a NaN passed here is the pose's only
    // fault. The rows that use it capture it by reference, which holds because they run within
    // this same scope.
    auto pose = [](float value) {
        BundlePose p;
        p.rotation[0] = value;
        return p;
    };
    const std::vector<Case> cases = {
        {"base", [](AssetBundle&) {}, ""},
        {"vazio", [](AssetBundle& b) { b = AssetBundle(); },
         "O pacote não tem malhas nem texturas."},
        {"só textura", [](AssetBundle& b) { b.meshes.clear(); }, ""},
        {"largura 0", [](AssetBundle& b) { b.textures[0].width = 0; },
         "A textura 1 tem um tamanho fora de 1 a 16384 px."},
        {"altura 16385", [](AssetBundle& b) { b.textures[0].height = 16385; },
         "A textura 1 tem um tamanho fora de 1 a 16384 px."},
        {"bytes crus", [](AssetBundle& b) { b.textures[0].bytes.push_back(0); },
         "A textura 1 não tem largura x altura x 4 bytes."},
        {"png falso",
         [](AssetBundle& b) {
             b.textures[0].encoding = 1;
             // The PNG signature has 8 bytes and this is the first 7, so the texture is refused.
             b.textures[0].bytes = {0x89, 'P', 'N', 'G', 13, 10, 26};
         },
         "A textura 1 diz ser PNG e não é."},
        {"png",
         [](AssetBundle& b) {
             b.textures[0].encoding = 1;
             // The bare signature is enough: the image behind it is not decoded. The width x
             // height x 4 rule does not apply either, as 8 bytes pass for a 1 x 1 texture.
             b.textures[0].bytes = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
         },
         ""},
        {"jpeg falso",
         [](AssetBundle& b) {
             b.textures[0].encoding = 2;
             // Starts with the right pair of bytes, 0xFF 0xD8, but three bytes are too few.
             b.textures[0].bytes = {0xFF, 0xD8, 0xFF};
         },
         "A textura 1 diz ser JPEG e não é."},
        {"jpeg",
         [](AssetBundle& b) {
             b.textures[0].encoding = 2;
             // The same pair with four bytes passes, whatever the other two hold.
             b.textures[0].bytes = {0xFF, 0xD8, 0, 0};
         },
         ""},
        {"codificação 3", [](AssetBundle& b) { b.textures[0].encoding = 3; },
         "A textura 1 tem uma codificação desconhecida."},
        {"segunda textura",
         [](AssetBundle& b) {
             b.textures.push_back(b.textures[0]);
             // The copy still has 4 bytes, but 2 x 1 x 4 = 8 are now needed. The first texture
             // stays valid, so the sentence must name number 2.
             b.textures[1].width = 2;
         },
         "A textura 2 não tem largura x altura x 4 bytes."},
        {"material", [](AssetBundle& b) { b.materials[0].Slot(SlotNormal).texture = 1; },
         "O material 1 aponta para uma textura que não existe."},
        {"posições", [](AssetBundle& b) { b.meshes[0].positions.pop_back(); },
         "A malha 1 não tem 3 coordenadas por vértice."},
        {"sem posições", [](AssetBundle& b) { b.meshes[0].positions.clear(); },
         "A malha 1 não tem 3 coordenadas por vértice."},
        {"65535 vértices", [](AssetBundle& b) { b.meshes[0].positions.assign(3 * 65535, 0.0f); },
         ""},
        {"65536 vértices", [](AssetBundle& b) { b.meshes[0].positions.assign(3 * 65536, 0.0f); },
         "A malha 1 tem 65536 vértices, acima do limite de 65535."},
        {"normais", [](AssetBundle& b) { b.meshes[0].normals.assign(6, 0.0f); },
         "A malha 1 tem normais que não batem com os vértices."},
        {"uv", [](AssetBundle& b) { b.meshes[0].texcoords.assign(7, 0.0f); },
         "A malha 1 tem coordenadas de textura que não batem com os vértices."},
        {"cores", [](AssetBundle& b) { b.meshes[0].colors.assign(3, 0); },
         "A malha 1 tem cores que não batem com os vértices."},
        {"tangentes", [](AssetBundle& b) { b.meshes[0].tangents.assign(9, 0.0f); },
         "A malha 1 tem tangentes que não batem com os vértices."},
        {"uv2", [](AssetBundle& b) { b.meshes[0].texcoords2.assign(2, 0.0f); },
         "A malha 1 tem um segundo conjunto de coordenadas que não bate com os vértices."},
        {"atributos certos",
         [](AssetBundle& b) {
             // Sizes for three vertices: 3 floats each for normals, 2 for each set of texture
             // coordinates, 4 for colors and tangents.
             auto& m = b.meshes[0];
             m.normals.assign(9, 0.0f);
             // NaN in texture coordinates is accepted: the length is checked, the values are not.
             // Code that reads them cannot count on finite numbers.
             m.texcoords.assign(6, NaN);
             m.colors.assign(12, 9);
             m.tangents.assign(12, 0.0f);
             m.texcoords2.assign(6, 0.0f);
         },
         ""},
        {"sem índices", [](AssetBundle& b) { b.meshes[0].indices.clear(); },
         "A malha 1 não tem índices em triângulos."},
        {"índices soltos", [](AssetBundle& b) { b.meshes[0].indices.push_back(0); },
         "A malha 1 não tem índices em triângulos."},
        {"índice fora", [](AssetBundle& b) { b.meshes[0].indices[2] = 3; },
         "A malha 1 tem um índice fora dos vértices."},
        {"sem material", [](AssetBundle& b) { b.meshes[0].material = -1; }, ""},
        {"material 1", [](AssetBundle& b) { b.meshes[0].material = 1; },
         "A malha 1 aponta para um material que não existe."},
        {"material -2", [](AssetBundle& b) { b.meshes[0].material = -2; },
         "A malha 1 aponta para um material que não existe."},
        {"ossos sem pesos", [](AssetBundle& b) { b.meshes[0].joints.assign(12, 0); },
         "A malha 1 tem ossos sem pesos, ou pesos sem ossos."},
        {"pesos sem ossos", [](AssetBundle& b) { b.meshes[0].weights.assign(12, 0.25f); },
         "A malha 1 tem ossos sem pesos, ou pesos sem ossos."},
        {"pele certa",
         [](AssetBundle& b) {
             b.meshes[0].joints.assign(12, 0);
             // Four influences per vertex, so 3 x 4 = 12 entries in each array. Weights have to be
             // finite, but -7 passes: neither their range nor their sum is checked.
             b.meshes[0].weights.assign(12, -7.0f);
         },
         ""},
        {"pele curta",
         [](AssetBundle& b) {
             b.meshes[0].joints.assign(12, 0);
             // 8 weights cover two vertices, not three. Both arrays are present, so the complaint
             // is about length, not about a missing partner.
             b.meshes[0].weights.assign(8, 0.0f);
         },
         "A malha 1 tem ossos e pesos que não batem com os vértices."},
        {"osso inexistente",
         [](AssetBundle& b) {
             b.meshes[0].joints.assign(12, 0);
             // The single bone has index 0, so 1 is already one past the end.
             b.meshes[0].joints[5] = 1;
             b.meshes[0].weights.assign(12, 0.0f);
         },
         "A malha 1 aponta para um osso que não existe."},
        {"peso NaN",
         [](AssetBundle& b) {
             b.meshes[0].joints.assign(12, 0);
             b.meshes[0].weights.assign(12, 0.0f);
             // The last entry, so the check has to go through the whole array.
             b.meshes[0].weights[11] = NaN;
         },
         "A malha 1 tem um peso inválido."},
        {"segunda malha",
         [](AssetBundle& b) {
             b.meshes.push_back(b.meshes[0]);
             // The first mesh is still valid, which makes the second the one to be named.
             b.meshes[1].indices[0] = 9;
         },
         "A malha 2 tem um índice fora dos vértices."},
        {"256 ossos", [](AssetBundle& b) { b.bones.resize(256); }, ""},
        {"257 ossos", [](AssetBundle& b) { b.bones.resize(257); },
         "O esqueleto do pacote tem mais de 256 ossos."},
        {"nome de 31", [](AssetBundle& b) { b.bones[0].name.assign(31, 'x'); }, ""},
        {"nome de 32", [](AssetBundle& b) { b.bones[0].name.assign(32, 'x'); },
         "O osso 1 tem um nome de mais de 31 bytes."},
        {"pai depois",
         [](AssetBundle& b) {
             b.bones.resize(2);
             // A parent may come after its child in the array. Code that walks the bones cannot
             // assume the parent has already been handled.
             b.bones[0].parent = 1;
         },
         ""},
        {"pai inexistente",
         [](AssetBundle& b) {
             b.bones.resize(2);
             // Two bones allow parents 0 and 1, so 2 is one past the end.
             b.bones[1].parent = 2;
         },
         "O osso 2 aponta para um pai que não existe."},
        {"pai -2", [](AssetBundle& b) { b.bones[0].parent = -2; },
         "O osso 1 aponta para um pai que não existe."},
        {"pose de repouso", [](AssetBundle& b) { b.bones[0].rest.scale[2] = Inf; },
         "O osso 1 tem uma pose de repouso inválida."},
        {"animação",
         [&](AssetBundle& b) {
             // The fields are the name, the number of frames and the poses. Two frames with one
             // bone need 2 x 1 = 2 poses.
             b.animations.push_back({"andar", 2, {pose(0), pose(0.5f)}});
         },
         ""},
        {"animações sem ossos",
         [](AssetBundle& b) {
             // The mesh carries no joints, so removing the bones breaks nothing but the
             // animations. The sentence speaks of the whole package and gives no number.
             b.bones.clear();
             b.animations.resize(2);
         },
         "O pacote tem animações sem esqueleto."},
        {"nome da animação",
         [](AssetBundle& b) {
             // 32 bytes, one above the limit of 31 that bone names share.
             b.animations.push_back({std::string(32, 'a'), 0, {}});
         },
         "A animação 1 tem um nome de mais de 31 bytes."},
        {"poses faltando",
         [&](AssetBundle& b) {
             // Zero frames with zero poses is valid, so the check moves on and reports the second
             // animation, which has one pose where 2 x 1 are needed.
             b.animations.push_back({"a", 0, {}});
             b.animations.push_back({"b", 2, {pose(0)}});
         },
         "A animação 2 não tem uma pose por osso em cada quadro."},
        {"pose NaN",
         [&](AssetBundle& b) {
             // One frame, one bone, one pose: the count is right, so the NaN inside is what gets
             // reported.
             b.animations.push_back({"a", 1, {pose(NaN)}});
         },
         "A animação 1 tem uma pose inválida."},
        {"casco de 3", [](AssetBundle& b) { b.hull = HullOf(3); },
         "O casco convexo do pacote tem de 4 a 256 vértices."},
        {"casco de 4", [](AssetBundle& b) { b.hull = HullOf(4); }, ""},
        {"casco de 256", [](AssetBundle& b) { b.hull = HullOf(256); }, ""},
        {"casco de 257", [](AssetBundle& b) { b.hull = HullOf(257); },
         "O casco convexo do pacote tem de 4 a 256 vértices."},
        {"casco torto",
         [](AssetBundle& b) {
             b.hull = HullOf(5);
             // 15 floats become 14. Dividing by 3 would round to 4 vertices, which is within the
             // limits, so the leftover floats must be refused separately.
             b.hull.pop_back();
         },
         "O casco convexo do pacote tem de 4 a 256 vértices."},
        {"casco NaN",
         [](AssetBundle& b) {
             b.hull = HullOf(4);
             // Entry 7 is the y of the third vertex. The hull has a valid size, so the coordinate
             // is what fails.
             b.hull[7] = NaN;
         },
         "O casco convexo do pacote tem uma coordenada inválida."},
        // Order: textures before materials before meshes before the skeleton.
        {"ordem",
         [](AssetBundle& b) {
             // Four faults at once, in hull, skeleton, mesh and texture. The order of these
             // assignments does not matter; the sentence depends on the order in which the
             // validator looks.
             b.hull = HullOf(1);
             b.bones.resize(300);
             b.meshes[0].indices.clear();
             b.textures[0].width = 0;
         },
         "A textura 1 tem um tamanho fora de 1 a 16384 px."},
    };
    for (const Case& c : cases) {
        // Rebuilt for each row, as the changes resize and clear parts of the bundle.
        AssetBundle b = GoodBundle();
        c.change(b);
        EXPECT_EQ(Problem(b), c.sentence) << c.what;
    }
}
