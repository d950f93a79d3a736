// Builds the glTF fixtures the C++ reader is checked with, using glTF-Transform
// (a reader and writer independent of ours), quantizes copies with its command
// line, and runs the Khronos validator on every file. Exits non-zero when a
// file does not validate.
//
//   node make_fixtures.mjs <output folder>
//
// Files written:
//   scene.gltf/.bin, scene.glb   two meshes under a node hierarchy; one mesh is
//                                used by two nodes; 16-bit, 32-bit and no indices
//   scene_quantized.glb          scene.glb with texture coordinates quantized
//   skin.gltf/.bin, skin.glb     a mesh skinned to two joints under a scaled
//                                parent; one clip with STEP, LINEAR and
//                                CUBICSPLINE channels
//   skin_quantized.glb           skin.glb with weights quantized to 16 bits
//   hostile_*.glb                damaged copies (not validated)
// The values here are repeated in gltf_fixtures_test.cpp, which evaluates them
// on its own.

import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { Document, NodeIO } from '@gltf-transform/core';
import { ALL_EXTENSIONS } from '@gltf-transform/extensions';
import validator from 'gltf-validator';

const here = dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) {
    console.error('usage: node make_fixtures.mjs <output folder>');
    process.exit(2);
}
mkdirSync(out, { recursive: true });

const io = new NodeIO().registerExtensions(ALL_EXTENSIONS);

function accessor(doc, buffer, type, array) {
    return doc.createAccessor().setType(type).setArray(array).setBuffer(buffer);
}

function sceneDocument() {
    const doc = new Document();
    const buffer = doc.createBuffer();
    const quadPositions = accessor(doc, buffer, 'VEC3',
        new Float32Array([0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0]));
    const quadNormals = accessor(doc, buffer, 'VEC3',
        new Float32Array([0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1]));
    const quadUv = accessor(doc, buffer, 'VEC2', new Float32Array([0, 0, 1, 0, 1, 1, 0, 1]));
    const quadIndices = accessor(doc, buffer, 'SCALAR', new Uint16Array([0, 1, 2, 0, 2, 3]));
    const quad = doc.createMesh('quad').addPrimitive(doc.createPrimitive()
        .setAttribute('POSITION', quadPositions)
        .setAttribute('NORMAL', quadNormals)
        .setAttribute('TEXCOORD_0', quadUv)
        .setIndices(quadIndices));

    // Two primitives: 32-bit indices, then an unindexed pair of triangles.
    const wedgePositions = accessor(doc, buffer, 'VEC3',
        new Float32Array([0, 0, 0, 0, 0, 2, 2, 0, 0, 0, 3, 0]));
    const wedgeIndices = accessor(doc, buffer, 'SCALAR', new Uint32Array([2, 1, 0, 0, 1, 3]));
    const loosePositions = accessor(doc, buffer, 'VEC3', new Float32Array([
        -1, 0, 0, -1, 1, 0, -1, 0, 1,
        -2, 0, 0, -2, 1, 1, -2, 0, 1,
    ]));
    const wedge = doc.createMesh('wedge')
        .addPrimitive(doc.createPrimitive()
            .setAttribute('POSITION', wedgePositions)
            .setIndices(wedgeIndices))
        .addPrimitive(doc.createPrimitive().setAttribute('POSITION', loosePositions));

    const top = doc.createNode('top').setMesh(quad)
        .setTranslation([3, 0, -1])
        .setRotation([0, 0.38268343, 0, 0.92387953])
        .setScale([2, 1, 0.5]);
    const raised = doc.createNode('raised').setMesh(quad).setTranslation([0, 4, 0]);
    const turned = doc.createNode('turned').setMesh(wedge)
        .setMatrix([0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1]);
    const aside = doc.createNode('aside').setMesh(wedge).setTranslation([-2, 0, 0]);
    top.addChild(raised).addChild(turned);
    doc.getRoot().setDefaultScene(doc.createScene('scene').addChild(top).addChild(aside));
    return doc;
}

function skinDocument() {
    const doc = new Document();
    const buffer = doc.createBuffer();
    const positions = accessor(doc, buffer, 'VEC3',
        new Float32Array([1, 2, 0, 1, 4, 0.5, 1.5, 3, 0, 2, 2.5, -1]));
    const joints = accessor(doc, buffer, 'VEC4',
        new Uint8Array([0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0]));
    const weights = accessor(doc, buffer, 'VEC4', new Float32Array([
        1, 0, 0, 0, 1, 0, 0, 0, 0.5, 0.5, 0, 0, 0.25, 0.75, 0, 0,
    ]));
    const indices = accessor(doc, buffer, 'SCALAR', new Uint16Array([0, 1, 2, 0, 2, 3]));
    const mesh = doc.createMesh('leg').addPrimitive(doc.createPrimitive()
        .setAttribute('POSITION', positions)
        .setAttribute('JOINTS_0', joints)
        .setAttribute('WEIGHTS_0', weights)
        .setIndices(indices));

    const root = doc.createNode('root').setTranslation([1, 0, 0]).setScale([2, 2, 2]);
    const hip = doc.createNode('hip').setTranslation([0, 1, 0]);
    const knee = doc.createNode('knee').setTranslation([0, 1, 0]);
    root.addChild(hip);
    hip.addChild(knee);
    // Inverse of the joints' rest world matrices (column-major): hip rests at
    // (1, 2, 0) scaled 2, knee at (1, 4, 0) scaled 2.
    const inverseBind = accessor(doc, buffer, 'MAT4', new Float32Array([
        0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0, -0.5, -1, 0, 1,
        0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0, -0.5, -2, 0, 1,
    ]));
    const skin = doc.createSkin('legs').addJoint(hip).addJoint(knee)
        .setInverseBindMatrices(inverseBind).setSkeleton(root);
    const body = doc.createNode('body').setMesh(mesh).setSkin(skin);
    doc.getRoot().setDefaultScene(doc.createScene('scene').addChild(root).addChild(body));

    const walk = doc.createAnimation('walk');
    const channel = (node, path, interpolation, times, type, values) => {
        const sampler = doc.createAnimationSampler()
            .setInput(accessor(doc, buffer, 'SCALAR', new Float32Array(times)))
            .setOutput(accessor(doc, buffer, type, new Float32Array(values)))
            .setInterpolation(interpolation);
        walk.addSampler(sampler).addChannel(doc.createAnimationChannel()
            .setTargetNode(node).setTargetPath(path).setSampler(sampler));
    };
    channel(root, 'translation', 'LINEAR', [0, 1], 'VEC3', [1, 0, 0, 1, 0, 2]);
    channel(hip, 'rotation', 'LINEAR', [0, 1], 'VEC4', [0, 0, 0, 1, 0, 0, 0.70710678, 0.70710678]);
    channel(hip, 'translation', 'STEP', [0, 0.5], 'VEC3', [0, 1, 0, 0, 2, 0]);
    // Cubic keys: in-tangent, value, out-tangent.
    channel(knee, 'scale', 'CUBICSPLINE', [0, 1], 'VEC3',
        [0, 0, 0, 1, 1, 1, 0, 0.5, 0, 0, -0.2, 0, 1, 1.5, 1, 0, 0, 0]);
    channel(knee, 'translation', 'CUBICSPLINE', [0, 0.4, 1], 'VEC3', [
        0, 0, 0, 0, 1, 0, 1, 0, 0,
        0.5, 0, 0, 0.3, 1.2, 0, -1, 0, 0.5,
        0, 0, 0, 0, 1, 0, 0, 0, 0,
    ]);
    return doc;
}

async function validate(path) {
    const bytes = new Uint8Array(readFileSync(path));
    const report = await validator.validateBytes(bytes, {
        uri: path,
        externalResourceFunction: (uri) =>
            Promise.resolve(new Uint8Array(readFileSync(join(dirname(path), decodeURIComponent(uri))))),
    });
    const errors = report.issues.messages.filter((m) => m.severity === 0);
    if (errors.length > 0) {
        console.error(`${path}: ${errors.length} validation error(s)`);
        for (const e of errors) console.error(`  ${e.code} ${e.pointer ?? ''}: ${e.message}`);
        return false;
    }
    return true;
}

// A GLB whose JSON chunk is replaced by `json` (binary chunk kept, or cut to
// `binBytes` when given).
function rebuildGlb(glb, json, binBytes) {
    const jsonLength = glb.readUInt32LE(12);
    const binStart = 20 + jsonLength;
    let bin = glb.subarray(binStart + 8, binStart + 8 + glb.readUInt32LE(binStart));
    if (binBytes !== undefined) bin = bin.subarray(0, binBytes);
    let text = Buffer.from(JSON.stringify(json));
    while (text.length % 4 !== 0) text = Buffer.concat([text, Buffer.from(' ')]);
    const header = Buffer.alloc(20);
    header.write('glTF', 0, 'latin1');
    header.writeUInt32LE(2, 4);
    header.writeUInt32LE(12 + 8 + text.length + 8 + bin.length, 8);
    header.writeUInt32LE(text.length, 12);
    header.writeUInt32LE(0x4e4f534a, 16);
    const binHeader = Buffer.alloc(8);
    binHeader.writeUInt32LE(bin.length, 0);
    binHeader.writeUInt32LE(0x004e4942, 4);
    return Buffer.concat([header, text, binHeader, bin]);
}

function writeHostile(glbPath, prefix) {
    const glb = readFileSync(glbPath);
    const json = () => JSON.parse(glb.subarray(20, 20 + glb.readUInt32LE(12)).toString('utf8'));
    const damage = {
        // Every accessor claims far more elements than its view holds.
        counts: (j) => j.accessors.forEach((a) => { a.count = a.count * 1000 + 7; }),
        // Index accessors read one triangle from the position data instead,
        // as 16-bit and as 32-bit values.
        indices: (j) => j.accessors.forEach((a, i) => {
            if (a.type === 'SCALAR' && a.componentType !== 5126) {
                a.bufferView = j.accessors[0].bufferView;
                a.byteOffset = 4;
                a.count = 3;
                a.componentType = i % 2 === 0 ? 5123 : 5125;
            }
        }),
        // Views moved past the end of the buffer; strides wider than the data.
        views: (j) => j.bufferViews.forEach((v, i) => {
            v.byteOffset = (v.byteOffset ?? 0) + (i % 2 === 0 ? 4096 : 2);
            if (i % 3 === 0) v.byteStride = 252;
        }),
        // Joints beyond the skeleton and animation outputs shorter than inputs.
        skeleton: (j) => {
            (j.skins ?? []).forEach((s) => { s.joints = [s.joints[0], 9999, -1]; });
            (j.animations ?? []).forEach((a) => a.samplers.forEach((s) => { s.output = s.input; }));
            (j.nodes ?? []).forEach((n) => { if (n.children) n.children.push(0); });
        },
    };
    for (const [name, hurt] of Object.entries(damage)) {
        const j = json();
        hurt(j);
        writeFileSync(join(out, `hostile_${prefix}_${name}.glb`), rebuildGlb(glb, j));
    }
    // The binary chunk cut in the middle, its declared lengths kept.
    writeFileSync(join(out, `hostile_${prefix}_cut.glb`),
        glb.subarray(0, Math.floor(glb.length * 0.6)));
}

const cli = join(here, 'node_modules', '@gltf-transform', 'cli', 'bin', 'cli.js');
function quantize(input, output, options) {
    execFileSync(process.execPath, [cli, 'quantize', input, output, ...options],
        { stdio: ['ignore', 'ignore', 'inherit'] });
}

const files = [];
for (const [name, make] of [['scene', sceneDocument], ['skin', skinDocument]]) {
    const doc = make();
    await io.write(join(out, `${name}.gltf`), doc);
    await io.write(join(out, `${name}.glb`), doc);
    files.push(`${name}.gltf`, `${name}.glb`);
}
quantize(join(out, 'scene.glb'), join(out, 'scene_quantized.glb'),
    ['--pattern', 'TEXCOORD_*', '--quantize-texcoord', '12']);
quantize(join(out, 'skin.glb'), join(out, 'skin_quantized.glb'),
    ['--pattern', 'WEIGHTS_*', '--quantize-weight', '16']);
files.push('scene_quantized.glb', 'skin_quantized.glb');

let ok = true;
for (const f of files) ok = (await validate(join(out, f))) && ok;
writeHostile(join(out, 'scene.glb'), 'scene');
writeHostile(join(out, 'skin_quantized.glb'), 'skin');
process.exit(ok ? 0 : 1);
