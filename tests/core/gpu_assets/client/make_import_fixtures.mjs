// Builds the glTF files the model import (asset_pipeline) is checked with,
// using glTF-Transform and its command line, and runs the Khronos validator on
// every file. Exits non-zero when a file does not validate.
//
//   node make_import_fixtures.mjs <output folder>
//
// Files written:
//   instanced.glb        a quad drawn by EXT_mesh_gpu_instancing at x = 0, 10, 20
//   textured.gltf/.bin   a quad whose base colour texture (cor.png) has a
//                        KHR_texture_transform on its second UV set, and a quad
//                        with a specular-glossiness material named "brilho"
//   quantized.glb        textured.gltf with every attribute quantized
//   meshopt.glb          textured.gltf with EXT_meshopt_compression
//   draco.glb            textured.gltf with KHR_draco_mesh_compression
//   skin.gltf, skin.glb  a quad skinned to one joint, with one animation
// The values are repeated in import_gltf_files_test.cpp.

import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';

import { Document, NodeIO } from '@gltf-transform/core';
import {
    ALL_EXTENSIONS,
    EXTMeshGPUInstancing,
    KHRMaterialsPBRSpecularGlossiness,
    KHRTextureTransform,
} from '@gltf-transform/extensions';
import draco3d from 'draco3dgltf';
import { MeshoptDecoder, MeshoptEncoder } from 'meshoptimizer';
import validator from 'gltf-validator';

const here = dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) {
    console.error('usage: node make_import_fixtures.mjs <output folder>');
    process.exit(2);
}
mkdirSync(out, { recursive: true });

await MeshoptDecoder.ready;
await MeshoptEncoder.ready;
const io = new NodeIO().registerExtensions(ALL_EXTENSIONS).registerDependencies({
    'draco3d.decoder': await draco3d.createDecoderModule(),
    'draco3d.encoder': await draco3d.createEncoderModule(),
    'meshopt.decoder': MeshoptDecoder,
    'meshopt.encoder': MeshoptEncoder,
});

// A 2 x 2 RGBA PNG: red, green, blue and white, alpha 128 on the last pixel.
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
    header.writeUInt32BE(2, 0);
    header.writeUInt32BE(2, 4);
    header.writeUInt8(8, 8);
    header.writeUInt8(6, 9);
    const rows = Buffer.from([0, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255, 128]);
    return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk('IHDR', header), chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}
const png = makePng();

function accessor(doc, buffer, type, array) {
    return doc.createAccessor().setType(type).setArray(array).setBuffer(buffer);
}

function quad(doc, buffer, name, material, secondUv) {
    const primitive = doc.createPrimitive()
        .setAttribute('POSITION', accessor(doc, buffer, 'VEC3',
            new Float32Array([0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0])))
        .setAttribute('NORMAL', accessor(doc, buffer, 'VEC3',
            new Float32Array([0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1])))
        .setAttribute('TEXCOORD_0', accessor(doc, buffer, 'VEC2',
            new Float32Array([0, 1, 1, 1, 1, 0, 0, 0])))
        .setIndices(accessor(doc, buffer, 'SCALAR', new Uint16Array([0, 1, 2, 0, 2, 3])));
    if (secondUv) {
        primitive.setAttribute('TEXCOORD_1', accessor(doc, buffer, 'VEC2',
            new Float32Array([0, 0, 2, 0, 2, 2, 0, 2])));
    }
    if (material) primitive.setMaterial(material);
    return doc.createMesh(name).addPrimitive(primitive);
}

function instancedDocument() {
    const doc = new Document();
    const buffer = doc.createBuffer();
    const instancing = doc.createExtension(EXTMeshGPUInstancing).setRequired(true);
    const batch = instancing.createInstancedMesh().setAttribute('TRANSLATION',
        accessor(doc, buffer, 'VEC3', new Float32Array([0, 0, 0, 10, 0, 0, 20, 0, 0])));
    const node = doc.createNode('muro').setMesh(quad(doc, buffer, 'quad'))
        .setExtension('EXT_mesh_gpu_instancing', batch);
    doc.getRoot().setDefaultScene(doc.createScene('cena').addChild(node));
    return doc;
}

function texturedDocument() {
    const doc = new Document();
    const buffer = doc.createBuffer();
    const transform = doc.createExtension(KHRTextureTransform);
    const texture = doc.createTexture('cor').setImage(png).setMimeType('image/png').setURI('cor.png');
    const material = doc.createMaterial('pedra').setBaseColorTexture(texture);
    material.getBaseColorTextureInfo().setTexCoord(1).setExtension('KHR_texture_transform',
        transform.createTransform().setOffset([0.25, 0.5]).setScale([2, 3]).setRotation(0.5));
    const specular = doc.createExtension(KHRMaterialsPBRSpecularGlossiness);
    const glossTexture = doc.createTexture('brilho').setImage(png).setMimeType('image/png')
        .setURI('brilho.png');
    const glossy = doc.createMaterial('brilho').setExtension('KHR_materials_pbrSpecularGlossiness',
        specular.createPBRSpecularGlossiness().setGlossinessFactor(0.5)
            .setSpecularGlossinessTexture(glossTexture));
    const scene = doc.createScene('cena')
        .addChild(doc.createNode('a').setMesh(quad(doc, buffer, 'quad', material, true)))
        .addChild(doc.createNode('b').setMesh(quad(doc, buffer, 'lustroso', glossy, false))
            .setTranslation([0, 0, -2]).setScale([3, 3, 3]));
    doc.getRoot().setDefaultScene(scene);
    return doc;
}

function skinDocument() {
    const doc = new Document();
    const buffer = doc.createBuffer();
    const mesh = quad(doc, buffer, 'perna');
    const primitive = mesh.listPrimitives()[0];
    primitive.setAttribute('JOINTS_0', accessor(doc, buffer, 'VEC4', new Uint8Array(16)));
    primitive.setAttribute('WEIGHTS_0', accessor(doc, buffer, 'VEC4',
        new Float32Array([1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0])));
    const joint = doc.createNode('osso');
    const skin = doc.createSkin('esqueleto').addJoint(joint);
    const body = doc.createNode('corpo').setMesh(mesh).setSkin(skin);
    const walk = doc.createAnimation('andar');
    const sampler = doc.createAnimationSampler()
        .setInput(accessor(doc, buffer, 'SCALAR', new Float32Array([0, 1])))
        .setOutput(accessor(doc, buffer, 'VEC3', new Float32Array([0, 0, 0, 0, 1, 0])))
        .setInterpolation('LINEAR');
    walk.addSampler(sampler).addChannel(doc.createAnimationChannel()
        .setTargetNode(joint).setTargetPath('translation').setSampler(sampler));
    doc.getRoot().setDefaultScene(doc.createScene('cena').addChild(joint).addChild(body));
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

const cli = join(here, 'node_modules', '@gltf-transform', 'cli', 'bin', 'cli.js');
function transform(command, input, output, options = []) {
    execFileSync(process.execPath, [cli, command, join(out, input), join(out, output), ...options],
        { stdio: ['ignore', 'ignore', 'inherit'] });
}

await io.write(join(out, 'instanced.glb'), instancedDocument());
await io.write(join(out, 'textured.gltf'), texturedDocument());
await io.write(join(out, 'skin.gltf'), skinDocument());
await io.write(join(out, 'skin.glb'), skinDocument());
transform('quantize', 'textured.gltf', 'quantized.glb');
transform('meshopt', 'textured.gltf', 'meshopt.glb');
transform('draco', 'textured.gltf', 'draco.glb');

let ok = true;
for (const f of ['instanced.glb', 'textured.gltf', 'skin.gltf', 'skin.glb', 'quantized.glb',
    'meshopt.glb', 'draco.glb']) {
    ok = (await validate(join(out, f))) && ok;
}
process.exit(ok ? 0 : 1);
