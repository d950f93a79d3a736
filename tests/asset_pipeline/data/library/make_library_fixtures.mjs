// Builds the small GLB models the asset library tests load: tree trunks, a
// stump and an object, written by glTF-Transform from the npm client in
// tests/core/gpu_assets/client (installed by scripts/setup.sh).
//
//   node make_library_fixtures.mjs <client folder> <output folder>
//
// Files written:
//   tronco.glb   an 8-sided trunk from y = 2 to y = 5, radius 0.4 at the foot,
//                rings every 0.5 m narrowing upwards
//   chato.glb    a flat quad in the plane y = 1 (a trunk without height)
//   toco.glb     a box stump 2 x 1 x 2 whose top face lies at y = 1
//   coluna.glb   a 4-point column: every top vertex on the y axis
//   caixa.glb    a unit box from 0 to 1 on every axis, pure red base colour
// The values are repeated in the tests.

import { mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';

const [client, out] = process.argv.slice(2);
if (!client || !out) {
    console.error('usage: node make_library_fixtures.mjs <client folder> <output folder>');
    process.exit(2);
}
const require = createRequire(resolve(client, 'package.json'));
const { Document, NodeIO } = require('@gltf-transform/core');
mkdirSync(out, { recursive: true });
const io = new NodeIO();

async function write(name, positions, normals, indices, color) {
    const doc = new Document();
    const buffer = doc.createBuffer();
    const position = doc.createAccessor().setType('VEC3').setArray(new Float32Array(positions))
        .setBuffer(buffer);
    const normal = doc.createAccessor().setType('VEC3').setArray(new Float32Array(normals))
        .setBuffer(buffer);
    const index = doc.createAccessor().setType('SCALAR').setArray(new Uint16Array(indices))
        .setBuffer(buffer);
    const material = doc.createMaterial('m').setBaseColorFactor(color ?? [0.5, 0.35, 0.2, 1])
        .setMetallicFactor(0).setRoughnessFactor(1);
    const prim = doc.createPrimitive().setAttribute('POSITION', position)
        .setAttribute('NORMAL', normal).setIndices(index).setMaterial(material);
    const mesh = doc.createMesh(name).addPrimitive(prim);
    const node = doc.createNode(name).setMesh(mesh);
    doc.createScene('s').addChild(node);
    await io.write(join(out, name + '.glb'), doc);
}

// Rings of `sides` points at the given heights and radii, side walls between them.
function prism(rings, sides) {
    const p = [], n = [], idx = [];
    for (const [y, r] of rings) {
        for (let k = 0; k < sides; k++) {
            const a = (2 * Math.PI * k) / sides;
            p.push(r * Math.cos(a), y, r * Math.sin(a));
            n.push(Math.cos(a), 0, Math.sin(a));
        }
    }
    for (let i = 0; i + 1 < rings.length; i++) {
        for (let k = 0; k < sides; k++) {
            const a = i * sides + k, b = i * sides + ((k + 1) % sides);
            const c = a + sides, d = b + sides;
            idx.push(a, c, b, b, c, d);
        }
    }
    return [p, n, idx];
}

function box(min, max) {
    const p = [], n = [], idx = [];
    const faces = [
        [[0, 1, 0], [[0, 1, 0], [1, 1, 0], [1, 1, 1], [0, 1, 1]]],
        [[0, -1, 0], [[0, 0, 0], [0, 0, 1], [1, 0, 1], [1, 0, 0]]],
        [[1, 0, 0], [[1, 0, 0], [1, 0, 1], [1, 1, 1], [1, 1, 0]]],
        [[-1, 0, 0], [[0, 0, 0], [0, 1, 0], [0, 1, 1], [0, 0, 1]]],
        [[0, 0, 1], [[0, 0, 1], [0, 1, 1], [1, 1, 1], [1, 0, 1]]],
        [[0, 0, -1], [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]],
    ];
    for (const [normal, corners] of faces) {
        const base = p.length / 3;
        for (const c of corners) {
            p.push(...c.map((t, i) => min[i] + t * (max[i] - min[i])));
            n.push(...normal);
        }
        idx.push(base, base + 1, base + 2, base, base + 2, base + 3);
    }
    return [p, n, idx];
}

const trunkRings = [];
for (let i = 0; i <= 6; i++) trunkRings.push([2 + 0.5 * i, 0.4 - 0.05 * i]);
await write('tronco', ...prism(trunkRings, 8));
await write('chato', [-1, 1, -1, 1, 1, -1, 1, 1, 1, -1, 1, 1], [0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0],
    [0, 2, 1, 0, 3, 2]);
await write('toco', ...box([-1, 0, -1], [1, 1, 1]));
await write('coluna', [0, 1, 0, 0.5, 0, 0, -0.5, 0, 0, 0, 0, 0.5], [0, 1, 0, 1, 0, 0, -1, 0, 0, 0, 0, 1],
    [0, 1, 2, 0, 2, 3]);
await write('caixa', ...box([0, 0, 0], [1, 1, 1]), [1, 0, 0, 1]);
console.log('ok');
