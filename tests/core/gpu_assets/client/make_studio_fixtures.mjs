// Builds the glTF files the asset studio is walked with, using glTF-Transform
// and its command line, and runs the Khronos validator on every file. Exits
// non-zero when a file does not validate.
//
//   node make_studio_fixtures.mjs <output folder>
//
// Files written:
//   varias.gltf/.bin/.png  three boxes as three meshes, one of them textured
//   varias.glb             the same packed into one GLB by the command line
//   grande.glb             a 400 x 250 grid of 200 000 triangles
//   esqueleto.glb          a box skinned to two joints, with one animation

import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';

import { Document, NodeIO } from '@gltf-transform/core';
import validator from 'gltf-validator';

const here = dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) {
    console.error('usage: node make_studio_fixtures.mjs <output folder>');
    process.exit(2);
}
mkdirSync(out, { recursive: true });
const io = new NodeIO();

// An 8 x 8 RGB PNG in two colours, checked.
function makePng() {
    const crcTable = Array.from({ length: 256 }, (_, n) => {
        let c = n;
        for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        return c >>> 0;
    });
    const crc = (bytes) => {
        let c = 0xffffffff;
        for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
        return (c ^ 0xffffffff) >>> 0;
    };
    const chunk = (type, data) => {
        const length = Buffer.alloc(4);
        length.writeUInt32BE(data.length);
        const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
        const sum = Buffer.alloc(4);
        sum.writeUInt32BE(crc(body));
        return Buffer.concat([length, body, sum]);
    };
    const header = Buffer.alloc(13);
    header.writeUInt32BE(8, 0);
    header.writeUInt32BE(8, 4);
    header.writeUInt8(8, 8);
    header.writeUInt8(2, 9);
    const rows = [];
    for (let y = 0; y < 8; y++) {
        rows.push(0);
        for (let x = 0; x < 8; x++) rows.push(...((x + y) % 2 ? [230, 200, 60] : [40, 90, 200]));
    }
    return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk('IHDR', header), chunk('IDAT', deflateSync(Buffer.from(rows))),
        chunk('IEND', Buffer.alloc(0))]);
}

function accessor(doc, buffer, type, array) {
    return doc.createAccessor().setType(type).setArray(array).setBuffer(buffer);
}

// A box from (x0, 0, z0) of the given size: 24 vertices, 12 triangles.
function boxArrays(x0, z0, sx, sy, sz) {
    const p = [], n = [], uv = [], idx = [];
    const faces = [
        [[1, 0, 0], [[1, 0, 0], [1, 1, 0], [1, 1, 1], [1, 0, 1]]],
        [[-1, 0, 0], [[0, 0, 1], [0, 1, 1], [0, 1, 0], [0, 0, 0]]],
        [[0, 1, 0], [[0, 1, 0], [0, 1, 1], [1, 1, 1], [1, 1, 0]]],
        [[0, -1, 0], [[0, 0, 1], [0, 0, 0], [1, 0, 0], [1, 0, 1]]],
        [[0, 0, 1], [[1, 0, 1], [1, 1, 1], [0, 1, 1], [0, 0, 1]]],
        [[0, 0, -1], [[0, 0, 0], [0, 1, 0], [1, 1, 0], [1, 0, 0]]],
    ];
    for (const [normal, corners] of faces) {
        const base = p.length / 3;
        corners.forEach(([cx, cy, cz], k) => {
            p.push(x0 + cx * sx, cy * sy, z0 + cz * sz);
            n.push(...normal);
            uv.push(k === 0 || k === 3 ? 0 : 1, k < 2 ? 1 : 0);
        });
        idx.push(base, base + 1, base + 2, base, base + 2, base + 3);
    }
    return { p, n, uv, idx };
}

function boxMesh(doc, buffer, name, material, x0, z0, sx, sy, sz) {
    const b = boxArrays(x0, z0, sx, sy, sz);
    const primitive = doc.createPrimitive()
        .setAttribute('POSITION', accessor(doc, buffer, 'VEC3', new Float32Array(b.p)))
        .setAttribute('NORMAL', accessor(doc, buffer, 'VEC3', new Float32Array(b.n)))
        .setAttribute('TEXCOORD_0', accessor(doc, buffer, 'VEC2', new Float32Array(b.uv)))
        .setIndices(accessor(doc, buffer, 'SCALAR', new Uint16Array(b.idx)))
        .setMaterial(material);
    return doc.createMesh(name).addPrimitive(primitive);
}

function severalMeshes() {
    const doc = new Document();
    const buffer = doc.createBuffer('dados').setURI('varias.bin');
    const texture = doc.createTexture('xadrez').setImage(makePng()).setMimeType('image/png')
        .setURI('varias.png');
    const materials = [
        doc.createMaterial('xadrez').setBaseColorTexture(texture),
        doc.createMaterial('vermelho').setBaseColorFactor([0.8, 0.15, 0.1, 1]),
        doc.createMaterial('verde').setBaseColorFactor([0.2, 0.7, 0.25, 1]).setRoughnessFactor(0.4),
    ];
    const scene = doc.createScene('cena');
    [[0, 0, 1, 1, 1], [1.5, 0, 0.6, 2, 0.6], [-1.5, 0.5, 1, 0.5, 1]].forEach((box, i) => {
        const mesh = boxMesh(doc, buffer, 'caixa' + i, materials[i], ...box);
        scene.addChild(doc.createNode('no' + i).setMesh(mesh));
    });
    doc.getRoot().setDefaultScene(scene);
    return doc;
}

function bigGrid() {
    const doc = new Document();
    const buffer = doc.createBuffer();
    const w = 400, h = 250;
    const p = new Float32Array((w + 1) * (h + 1) * 3);
    for (let z = 0; z <= h; z++) {
        for (let x = 0; x <= w; x++) {
            const k = (z * (w + 1) + x) * 3;
            p[k] = x * 0.02;
            p[k + 1] = 0.3 * Math.sin(x * 0.05) * Math.cos(z * 0.07) + 0.3;
            p[k + 2] = z * 0.02;
        }
    }
    const idx = new Uint32Array(w * h * 6);
    let i = 0;
    for (let z = 0; z < h; z++) {
        for (let x = 0; x < w; x++) {
            const a = z * (w + 1) + x, b = a + 1, c = a + w + 1, d = c + 1;
            idx.set([a, c, b, b, c, d], i);
            i += 6;
        }
    }
    const primitive = doc.createPrimitive()
        .setAttribute('POSITION', accessor(doc, buffer, 'VEC3', p))
        .setIndices(accessor(doc, buffer, 'SCALAR', idx))
        .setMaterial(doc.createMaterial('terra').setBaseColorFactor([0.55, 0.45, 0.3, 1]));
    const node = doc.createNode('grade').setMesh(doc.createMesh('grade').addPrimitive(primitive));
    doc.getRoot().setDefaultScene(doc.createScene('cena').addChild(node));
    return doc;
}

function skinned() {
    const doc = new Document();
    const buffer = doc.createBuffer();
    const b = boxArrays(-0.5, -0.5, 1, 2, 1);
    const count = b.p.length / 3;
    const joints = new Uint16Array(count * 4);
    const weights = new Float32Array(count * 4);
    for (let v = 0; v < count; v++) {
        joints[v * 4] = b.p[v * 3 + 1] > 1 ? 1 : 0;
        weights[v * 4] = 1;
    }
    const primitive = doc.createPrimitive()
        .setAttribute('POSITION', accessor(doc, buffer, 'VEC3', new Float32Array(b.p)))
        .setAttribute('NORMAL', accessor(doc, buffer, 'VEC3', new Float32Array(b.n)))
        .setAttribute('JOINTS_0', accessor(doc, buffer, 'VEC4', joints))
        .setAttribute('WEIGHTS_0', accessor(doc, buffer, 'VEC4', weights))
        .setIndices(accessor(doc, buffer, 'SCALAR', new Uint16Array(b.idx)))
        .setMaterial(doc.createMaterial('pele').setBaseColorFactor([0.9, 0.7, 0.6, 1]));
    const root = doc.createNode('quadril');
    const top = doc.createNode('peito').setTranslation([0, 1, 0]);
    root.addChild(top);
    const inverse = new Float32Array([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
        1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1]);
    const skin = doc.createSkin('pele').addJoint(root).addJoint(top)
        .setInverseBindMatrices(accessor(doc, buffer, 'MAT4', inverse));
    const body = doc.createNode('corpo').setMesh(doc.createMesh('corpo').addPrimitive(primitive))
        .setSkin(skin);
    const sampler = doc.createAnimationSampler()
        .setInput(accessor(doc, buffer, 'SCALAR', new Float32Array([0, 1])))
        .setOutput(accessor(doc, buffer, 'VEC4', new Float32Array([0, 0, 0, 1, 0, 0.3826834, 0, 0.9238795])))
        .setInterpolation('LINEAR');
    const channel = doc.createAnimationChannel().setTargetNode(top).setTargetPath('rotation')
        .setSampler(sampler);
    doc.createAnimation('acenar').addSampler(sampler).addChannel(channel);
    doc.getRoot().setDefaultScene(doc.createScene('cena').addChild(root).addChild(body));
    return doc;
}

await io.write(join(out, 'varias.gltf'), severalMeshes());
await io.write(join(out, 'grande.glb'), bigGrid());
await io.write(join(out, 'esqueleto.glb'), skinned());
// The command line packs the glTF with its files into one GLB.
const cli = join(here, 'node_modules', '@gltf-transform', 'cli', 'bin', 'cli.js');
execFileSync(process.execPath, [cli, 'copy', join(out, 'varias.gltf'), join(out, 'varias.glb')],
    { stdio: 'inherit' });

let failed = false;
for (const name of ['varias.gltf', 'varias.glb', 'grande.glb', 'esqueleto.glb']) {
    const path = join(out, name);
    const report = await validator.validateBytes(new Uint8Array(readFileSync(path)), {
        uri: name,
        externalResourceFunction: (uri) =>
            Promise.resolve(new Uint8Array(readFileSync(join(out, decodeURIComponent(uri))))),
    });
    if (report.issues.numErrors > 0) {
        failed = true;
        console.error(name + ': ' + JSON.stringify(report.issues.messages.slice(0, 5)));
    }
}
process.exit(failed ? 1 : 0);
