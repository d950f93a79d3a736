# Builds personagem.fbx: a two-bone arm skinning a subdivided box, a mirrored
# copy of the box hanging unskinned from the arm object, and two actions ("Acenar" bends the
# upper bone, "Esticar" moves and scales the root bone).
# Run from this folder: blender -b --factory-startup --python make_character.py
import bpy
import math

bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.render.fps = 24

arm_data = bpy.data.armatures.new("Braco")
arm = bpy.data.objects.new("Braco", arm_data)
scene.collection.objects.link(arm)
bpy.context.view_layer.objects.active = arm
bpy.ops.object.mode_set(mode="EDIT")
root = arm_data.edit_bones.new("Ombro")
root.head = (0, 0, 0)
root.tail = (0, 0, 1)
upper = arm_data.edit_bones.new("Cotovelo")
upper.head = (0, 0, 1)
upper.tail = (0, 0, 2)
upper.parent = root
bpy.ops.object.mode_set(mode="OBJECT")


def box(name, location, scale, skinned):
    bpy.ops.mesh.primitive_cube_add(size=1, location=location)
    obj = bpy.context.active_object
    obj.name = name
    obj.scale = scale
    bpy.ops.object.mode_set(mode="EDIT")
    bpy.ops.mesh.subdivide(number_cuts=2)
    bpy.ops.object.mode_set(mode="OBJECT")
    obj.parent = arm
    if not skinned:
        return obj
    lower = obj.vertex_groups.new(name="Ombro")
    higher = obj.vertex_groups.new(name="Cotovelo")
    for v in obj.data.vertices:
        z = (obj.matrix_world @ v.co).z
        w = max(0.0, min(1.0, (z - 0.5) / 1.0))
        lower.add([v.index], 1.0 - w, "REPLACE")
        higher.add([v.index], w, "REPLACE")
    modifier = obj.modifiers.new("Armature", "ARMATURE")
    modifier.object = arm
    return obj


box("Corpo", (0, 0, 1), (0.3, 0.3, 2.0), True)
box("Espelho", (0.8, 0, 1), (-0.3, 0.3, 2.0), False)

bpy.context.view_layer.objects.active = arm
bpy.ops.object.mode_set(mode="POSE")
arm.animation_data_create()


def action(name, keys):
    act = bpy.data.actions.new(name)
    arm.animation_data.action = act
    for frame, bone, path, value in keys:
        pose_bone = arm.pose.bones[bone]
        setattr(pose_bone, path, value)
        pose_bone.keyframe_insert(data_path=path, frame=frame)
    track = arm.animation_data.nla_tracks.new()
    track.name = name
    track.strips.new(name, 1, act)
    arm.animation_data.action = None
    for pose_bone in arm.pose.bones:
        pose_bone.location = (0, 0, 0)
        pose_bone.rotation_quaternion = (1, 0, 0, 0)
        pose_bone.scale = (1, 1, 1)


action("Acenar", [(1, "Cotovelo", "rotation_quaternion", (1, 0, 0, 0)),
                  (13, "Cotovelo", "rotation_quaternion",
                   (math.cos(0.4), math.sin(0.4), 0, 0))])
action("Esticar", [(1, "Ombro", "location", (0, 0, 0)),
                   (7, "Ombro", "location", (0, 0.5, 0)),
                   (1, "Ombro", "scale", (1, 1, 1)),
                   (7, "Ombro", "scale", (1, 1.5, 1))])
bpy.ops.object.mode_set(mode="OBJECT")

bpy.ops.export_scene.fbx(filepath="personagem.fbx", add_leaf_bones=False,
                         bake_anim=True, bake_anim_use_all_actions=True,
                         bake_anim_use_nla_strips=False, bake_anim_simplify_factor=0.0)
