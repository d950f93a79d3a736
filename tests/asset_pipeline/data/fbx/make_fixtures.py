# Makes the FBX fixtures of the import tests. Run from this folder:
#   blender -b --factory-startup --python make_fixtures.py
#   assimp export cubos.fbx cubos_texto.fbx -ffbxa   (then see README.md)
#   assimp export cubos.fbx cubos_largo.fbx -ffbx
# Binary files come from Blender's exporter; the text one from assimp's.
import bpy
import bmesh
import os

here = os.path.dirname(os.path.abspath(__file__))


def reset():
    bpy.ops.wm.read_factory_settings(use_empty=True)


def checker(name, size, a, b):
    image = bpy.data.images.new(name, size, size, alpha=True)
    pixels = []
    for y in range(size):
        for x in range(size):
            pixels.extend(a if (x // 2 + y // 2) % 2 == 0 else b)
    image.pixels = pixels
    image.filepath_raw = os.path.join(here, name + ".png")
    image.file_format = 'PNG'
    image.save()
    return image


def textured_material(name, image):
    material = bpy.data.materials.new(name)
    material.use_nodes = True
    nodes = material.node_tree.nodes
    bsdf = nodes["Principled BSDF"]
    bsdf.inputs["Roughness"].default_value = 0.5
    tex = nodes.new("ShaderNodeTexImage")
    tex.image = image
    material.node_tree.links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])
    return material


def plain_material(name, rgb):
    material = bpy.data.materials.new(name)
    material.use_nodes = True
    bsdf = material.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = (*rgb, 1.0)
    material.diffuse_color = (*rgb, 1.0)
    return material


def cube(name, location, material):
    bpy.ops.mesh.primitive_cube_add(size=2.0, location=location)
    obj = bpy.context.active_object
    obj.name = name
    obj.data.name = name + "Malha"
    obj.data.materials.append(material)
    return obj


def export(path, **options):
    bpy.ops.export_scene.fbx(filepath=os.path.join(here, path), use_selection=False,
                             apply_unit_scale=True, bake_space_transform=False,
                             add_leaf_bones=False, bake_anim=False, **options)


# cubos.fbx: a textured cube with two UV sets and corner colours, its mirrored
# twin with a plain material, and an octagon (one eight-cornered face).
reset()
tijolo = checker("tijolo", 8, (0.8, 0.2, 0.1, 1.0), (0.9, 0.9, 0.8, 1.0))
caixa = cube("Caixa", (0, 0, 0), textured_material("Tijolo", tijolo))
caixa.data.uv_layers.new(name="Segundo")
colors = caixa.data.color_attributes.new(name="Cor", type='BYTE_COLOR', domain='CORNER')
for i, item in enumerate(colors.data):
    item.color = (1.0, 0.0, 0.0, 1.0) if i % 2 == 0 else (0.0, 0.0, 1.0, 1.0)
espelho = cube("Espelho", (4, 0, 0), plain_material("Liso", (0.2, 0.6, 0.3)))
espelho.scale = (-1.0, 1.0, 1.0)
bpy.ops.mesh.primitive_circle_add(vertices=8, radius=1.0, fill_type='NGON', location=(0, 0, 3))
tampa = bpy.context.active_object
tampa.name = "Tampa"
export("cubos.fbx", path_mode='RELATIVE')

# embutida.fbx: one cube whose texture travels inside the file.
reset()
pedra = checker("pedra", 4, (0.3, 0.3, 0.35, 1.0), (0.6, 0.6, 0.6, 1.0))
cube("Pedra", (0, 1, 0), textured_material("Pedra", pedra))
export("embutida.fbx", path_mode='COPY', embed_textures=True)
os.remove(os.path.join(here, "pedra.png"))
