#!/usr/bin/env python3
"""Writes the game's generated sources and its data-file description from the manifest.

usage: gamegen.py MANIFEST_DIR OUTPUT_DIR

OUTPUT_DIR receives:
  game/data/generated/constants.h  the asset indexes (OBJ_*, RM_*, SPR_*, SND_*, FNT_*, SHD_*, PTH_*,
                                   TL_*, SCR_*) and the totals
  game/data/generated/tables.h     the compiled-function table and the name records
  game/data/generated/tables.cpp   their definitions; every entry starts on its stand-in, a script
                                   file named like a script on the body that binds its global
  description.json                 what vn-datafile turns into the game's data file
Every index comes from the manifest, so the headers and the data file cannot disagree.
"""
import json
import os
import re
import sys

EVENT_TYPES = {
    'Create': ('create', 0), 'Destroy': ('destroy', 1), 'Alarm': ('alarm', 2), 'Step': ('step', 3),
    'Collision': ('collision', 4), 'Keyboard': ('keyboard', 5), 'Mouse': ('mouse', 6), 'Other': ('other', 7),
    'Draw': ('draw', 8), 'KeyPress': ('keypress', 9), 'KeyRelease': ('keyrelease', 10), 'CleanUp': ('cleanup', 12),
    'Gesture': ('gesture', 13), 'PreCreate': ('precreate', 14),
}
IDENT = re.compile(r'^[A-Za-z_][A-Za-z0-9_]*$')


class ManifestError(Exception):
    pass


def load(manifest, kind):
    path = os.path.join(manifest, kind + '.json')
    try:
        with open(path, encoding='utf-8') as f:
            rows = json.load(f)[kind]
    except (OSError, ValueError, KeyError) as e:
        raise ManifestError(f'{path}: {e}')
    if not isinstance(rows, list):
        raise ManifestError(f'{path}: "{kind}" is no list')
    return rows


def indexed(rows, kind, need_name):
    """The rows by index; indexes unique, names unique and plain identifiers."""
    by_index, names = {}, set()
    for r in rows:
        i = r.get('index')
        if not isinstance(i, int) or i < 0:
            raise ManifestError(f'{kind}: {r} has no valid index')
        if i in by_index:
            raise ManifestError(f'{kind}: index {i} given twice')
        n = r.get('name')
        if n is None and need_name:
            raise ManifestError(f'{kind}: index {i} has no name')
        if n is not None:
            if not IDENT.match(n):
                raise ManifestError(f'{kind}: "{n}" is no identifier')
            if n in names:
                raise ManifestError(f'{kind}: name {n} given twice')
            names.add(n)
        by_index[i] = r
    return by_index


def c_string(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def constant_name(prefix, strip, name):
    base = name[len(strip):] if strip and name.startswith(strip) and len(name) > len(strip) else name
    return prefix + base


class Game:
    def __init__(self, manifest):
        self.manifest = manifest
        self.objects = indexed(load(manifest, 'objects'), 'objects', True)
        self.rooms = indexed(load(manifest, 'rooms'), 'rooms', True)
        self.sprites = indexed(load(manifest, 'sprites'), 'sprites', False)
        self.sounds = indexed(load(manifest, 'sounds'), 'sounds', False)
        self.fonts = indexed(load(manifest, 'fonts'), 'fonts', False)
        self.shaders = indexed(load(manifest, 'shaders'), 'shaders', False)
        self.paths = indexed(load(manifest, 'paths'), 'paths', False)
        self.timelines = indexed(load(manifest, 'timelines'), 'timelines', False)
        self.scripts = load(manifest, 'scripts')
        self.global_scripts = load(manifest, 'global_scripts')
        self.variables = [v['name'] for v in load(manifest, 'variables')]
        has_builtins = os.path.exists(os.path.join(manifest, 'builtins.json'))
        self.builtins = [b['name'] for b in load(manifest, 'builtins')] if has_builtins else []
        if len(set(self.builtins)) != len(self.builtins):
            raise ManifestError('builtins: a name is given twice')
        for kind, rows in (('scripts', self.scripts), ('global_scripts', self.global_scripts)):
            seen = set()
            for r in rows:
                n = r.get('name')
                if not isinstance(n, str) or not IDENT.match('_' + n) or n in seen:
                    raise ManifestError(f'{kind}: bad or repeated name {n!r}')
                seen.add(n)
        if len(set(self.variables)) != len(self.variables):
            raise ManifestError('variables: a name is given twice')
        self.object_names = {r['name']: i for i, r in self.objects.items()}
        for i, r in self.objects.items():
            p = r.get('parent')
            if p is not None and p not in self.object_names:
                raise ManifestError(f'objects: parent {p} of {r["name"]} is no object')
        self.functions = self.function_order()

    def object_count(self):
        return max(self.objects) + 1 if self.objects else 0

    def room_count(self):
        return max(self.rooms) + 1 if self.rooms else 0

    def object_name(self, i):
        r = self.objects.get(i)
        return r['name'] if r else f'__unused_object_{i}'

    def room_name(self, i):
        r = self.rooms.get(i)
        return r['name'] if r else f'__unused_room_{i}'

    def event_code(self, obj, event):
        return f'tsl_Object_{obj}_{event}'

    def function_order(self):
        """Every compiled function name, in the one fixed order of the table and the CODE chunk."""
        out = []
        out += [f'tsl_Script_{s["name"]}' for s in self.scripts]
        out += [f'tsl_GlobalScript_{g["name"]}' for g in self.global_scripts]
        for i in sorted(self.objects):
            r = self.objects[i]
            for e in r.get('events', []):
                kind = e.split('_', 1)[0]
                if kind not in EVENT_TYPES or '_' not in e:
                    raise ManifestError(f'objects: event {e} of {r["name"]} is no event')
                out.append(self.event_code(r['name'], e))
        for i in sorted(self.rooms):
            r = self.rooms[i]
            if r.get('room_code'):
                out.append(f'tsl_Room_{r["name"]}_Create')
            for n in range(r.get('precreate_codes', 0)):
                out.append(f'tsl_RoomCC_{r["name"]}_{n}_PreCreate')
            for n in range(r.get('instance_codes', 0)):
                out.append(f'tsl_RoomCC_{r["name"]}_{n}_Create')
        if len(set(out)) != len(out):
            seen, twice = set(), []
            for n in out:
                if n in seen:
                    twice.append(n)
                seen.add(n)
            raise ManifestError('compiled functions named twice: ' + ', '.join(twice[:5]))
        return out

    # ------------------------------------------------------------------ headers
    def constants_h(self):
        lines = ['// Generated by tools/gamegen from game/data: the game\'s asset indexes.', '#pragma once',
                 '#include <cstdint>', '']
        used = set()

        def emit(prefix, strip, rows):
            for i in sorted(rows):
                n = rows[i].get('name')
                if n is None:
                    continue
                c = constant_name(prefix, strip, n)
                if c in used:
                    raise ManifestError(f'constant {c} would be defined twice')
                used.add(c)
                lines.append(f'constexpr int32_t {c} = {i};')
            lines.append('')

        emit('OBJ_', 'obj_', self.objects)
        emit('RM_', 'room_', self.rooms)
        emit('SPR_', 'spr_', self.sprites)
        emit('SND_', 'snd_', self.sounds)
        emit('FNT_', 'fnt_', self.fonts)
        emit('SHD_', 'shd_', self.shaders)
        emit('PTH_', 'pth_', self.paths)
        emit('TL_', 'tl_', self.timelines)
        emit('SCR_', '', {i: s for i, s in enumerate(self.scripts)})
        lines += [
            f'constexpr int32_t GAME_OBJECT_COUNT = {self.object_count()};',
            f'constexpr int32_t GAME_ROOM_COUNT = {self.room_count()};',
            f'constexpr int32_t GAME_SCRIPT_COUNT = {len(self.scripts)};',
            f'constexpr int32_t GAME_GLOBAL_SCRIPT_COUNT = {len(self.global_scripts)};',
            f'constexpr int32_t GAME_FUNCTION_COUNT = {len(self.functions)};',
            f'constexpr int32_t GAME_VARIABLE_COUNT = {len(self.variables)};',
            f'constexpr int32_t GAME_NAMED_OBJECT_COUNT = {len(self.objects)};',
            f'constexpr int32_t GAME_NAMED_ROOM_COUNT = {len(self.rooms)};',
            '',
        ]
        return '\n'.join(lines)

    def tables_h(self):
        return '\n'.join([
            '// Generated by tools/gamegen from game/data: the compiled-function table and the name records.',
            '#pragma once',
            '#include <cstdint>',
            '',
            '#include "engine/core/compiled_game.h"',
            '',
            '// One entry per code index of the data file, in its order; each starts on its stand-in (a',
            '// script file named like a script on the body that binds its global).',
            'extern CompiledFunctionEntry g_GameFunctionTable[];',
            '// What each entry started as, to tell a stand-in from written code.',
            'extern const CompiledFunction g_GameFunctionStandIns[];',
            'extern const int32_t g_GameFunctionTableCount;',
            '// Null-terminated, one per variable name and one per function name.',
            'extern VariableRef* g_GameVariableRefs[];',
            'extern FunctionRef* g_GameFunctionRefs[];',
            'extern const int32_t g_GameVariableRefCount;',
            '',
            '// Raised by every stand-in: "<function name> is not written yet". Defined with the table\'s user.',
            'void GameStandIn_Reached(int32_t index);',
            '',
        ])

    def tables_cpp(self):
        fn = self.functions
        script_index = {f'tsl_Script_{s["name"]}': i for i, s in enumerate(self.scripts)}
        table_index = {name: i for i, name in enumerate(fn)}
        variable_index = {v: i for i, v in enumerate(self.variables)}
        out = ['// Generated by tools/gamegen from game/data.',
               '#include "game/data/generated/tables.h"',
               '#include "game/table/script_file_body.h"',
               '',
               'namespace {',
               'template <int32_t N>',
               'void StandInEvent(KXObjectBase*, KXObjectBase*) { GameStandIn_Reached(N); }',
               'template <int32_t N>',
               'RValue* StandInScript(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) {',
               '  GameStandIn_Reached(N);',
               '  return result;',
               '}',
               '',
               'FunctionRef s_FunctionRefs[] = {']
        for s in self.scripts:
            out.append(f'  {{{c_string(s["name"])}, -1, 0}},')
        for b in self.builtins:
            out.append(f'  {{{c_string(b)}, 0, 0}},')
        out += ['};', 'VariableRef s_VariableRefs[] = {']
        for v in self.variables:
            out.append(f'  {{{c_string(v)}, -1, 0}},')
        out += ['};', '}  // namespace', '']

        def file_body(i, name):
            # A script file named like a script binds the global of that name to the script.
            base = name[len('tsl_GlobalScript_'):]
            script = table_index.get('tsl_Script_' + base)
            var = variable_index.get(base)
            if script is None or var is None:
                return None
            return f'{{.script = ScriptFileBody<{i}, {var}, {script}>}}'

        def entry(i, name):
            if name.startswith('tsl_GlobalScript_') and file_body(i, name):
                fun = file_body(i, name)
            elif name.startswith(('tsl_Script_', 'tsl_GlobalScript_')):
                fun = f'{{.script = StandInScript<{i}>}}'
            else:
                fun = f'{{.event = StandInEvent<{i}>}}'
            ref = f'&s_FunctionRefs[{script_index[name]}]' if name in script_index else 'nullptr'
            return fun, ref

        out.append('CompiledFunctionEntry g_GameFunctionTable[] = {')
        for i, name in enumerate(fn):
            fun, ref = entry(i, name)
            out.append(f'  {{{c_string(name)}, {fun}, {ref}}},')
        out += ['};', '', 'const CompiledFunction g_GameFunctionStandIns[] = {']
        for i, name in enumerate(fn):
            stand_in = 'StandInScript' if name.startswith(('tsl_Script_', 'tsl_GlobalScript_')) else 'StandInEvent'
            member = 'script' if stand_in == 'StandInScript' else 'event'
            out.append(f'  {{.{member} = {stand_in}<{i}>}},')
        out += ['};', f'const int32_t g_GameFunctionTableCount = {len(fn)};', '',
                'VariableRef* g_GameVariableRefs[] = {']
        for i in range(len(self.variables)):
            out.append(f'  &s_VariableRefs[{i}],')
        out += ['  nullptr,', '};', f'const int32_t g_GameVariableRefCount = {len(self.variables)};', '',
                'FunctionRef* g_GameFunctionRefs[] = {']
        for i in range(len(self.scripts) + len(self.builtins)):
            out.append(f'  &s_FunctionRefs[{i}],')
        out += ['  nullptr,', '};', '']
        return '\n'.join(out)

    # ------------------------------------------------------------------ data file
    def description(self):
        objects = []
        for i in range(self.object_count()):
            r = self.objects.get(i, {})
            o = {'name': self.object_name(i)}
            for key in ('depth', 'persistent', 'visible', 'solid', 'sprite', 'mask'):
                if key in r:
                    o[key] = r[key]
            if 'parent' in r:
                o['parent'] = r['parent']
            events = []
            for e in r.get('events', []):
                kind, sub = e.split('_', 1)
                etype = EVENT_TYPES[kind][0]
                if kind == 'Collision':
                    subtype = int(sub) if sub.isdigit() else sub
                    if isinstance(subtype, str) and subtype not in self.object_names:
                        raise ManifestError(f'objects: {r["name"]} collides with {sub}, no object')
                else:
                    if not sub.isdigit():
                        raise ManifestError(f'objects: event {e} of {r["name"]} has no number')
                    subtype = int(sub)
                events.append({'type': etype, 'subtype': subtype, 'code': self.event_code(r['name'], e)})
            o['events'] = events
            objects.append(o)
        rooms = []
        for i in range(self.room_count()):
            r = self.rooms.get(i, {})
            name = self.room_name(i)
            d = {'name': name}
            for key in ('width', 'height', 'speed', 'persistent'):
                if key in r:
                    d[key] = r[key]
            if r.get('room_code'):
                d['creation_code'] = f'tsl_Room_{name}_Create'
            inst = []
            for k in r.get('instances', []):
                if k.get('object') not in self.object_names:
                    raise ManifestError(f'rooms: {name} places {k.get("object")}, no object')
                d_inst = {key: k[key] for key in ('object', 'x', 'y', 'id', 'scale_x', 'scale_y') if key in k}
                # "creation" and "pre_create" number the room's instance codes
                if 'creation' in k:
                    if not 0 <= k['creation'] < r.get('instance_codes', 0):
                        raise ManifestError(f'rooms: {name} has no instance creation code {k["creation"]}')
                    d_inst['creation_code'] = f'tsl_RoomCC_{name}_{k["creation"]}_Create'
                if 'pre_create' in k:
                    if not 0 <= k['pre_create'] < r.get('precreate_codes', 0):
                        raise ManifestError(f'rooms: {name} has no pre-create code {k["pre_create"]}')
                    d_inst['pre_create_code'] = f'tsl_RoomCC_{name}_{k["pre_create"]}_PreCreate'
                inst.append(d_inst)
            d['instances'] = inst
            rooms.append(d)
        code = []
        args = {f'tsl_Script_{s["name"]}': s.get('arguments', 0) for s in self.scripts}
        for name in self.functions:
            c = {'name': name}
            a = args.get(name, 0)
            if a > 0:
                c['arguments'] = a
            code.append(c)
        page_entries = [{'x': 16, 'y': 0, 'w': 16, 'h': 16}]  # the fonts' glyph box
        sprites = self.sprite_records(page_entries)
        return {
            'header': {'bytecode_version': 17, 'name': 'VashenNull', 'display_name': 'Vashen Null', 'game_id': 1,
                       'window_width': 1280, 'window_height': 720, 'game_speed': 60,
                       'room_order': [self.room_name(i) for i in range(self.room_count())]},
            'options': {'audio': True},
            'code': code,
            'variables': {'list': []},
            'functions': [],
            'scripts': [{'name': f'tsl_Script_{s["name"]}', 'code': f'tsl_Script_{s["name"]}'} for s in self.scripts],
            'global_init': [f'tsl_GlobalScript_{g["name"]}' for g in self.global_scripts],
            'game_end': [],
            'objects': objects,
            'rooms': rooms,
            # Art stands in: one small generated texture page whose white square every sprite
            # frame shows at the sprite's size, and whose box every font's glyph shows; sounds
            # share one short silent wave. Frame counts, sizes, origins and shader uniforms are
            # the manifest's.
            'texture_pages': [self.texture_page()],
            'page_entries': page_entries,
            'sprites': sprites,
            'sounds': self.sound_records(),
            'audio_files': [{'wave': {'frames': 16, 'value': 0}}],
            'fonts': self.font_records(),
            'shaders': self.shader_records(),
        }

    def sound_records(self):
        out = []
        for i in range(max(self.sounds) + 1 if self.sounds else 0):
            r = self.sounds.get(i)
            if r is None:
                out.append(None)
                continue
            name = r.get('name') or f'__sound_{i}'
            out.append({'name': name, 'file': name + '.wav', 'file_index': 0})
        return out

    def sprite_records(self, page_entries):
        """The sprites; each size gets one page entry that stretches the page's white square over it."""
        out, entry_of_size = [], {}
        for i in range(max(self.sprites) + 1 if self.sprites else 0):
            r = self.sprites.get(i)
            if r is None:
                name = f'__unused_sprite_{i}'
            else:
                name = r.get('name') or f'__sprite_{i}'
            r = r or {}
            frames = r.get('frames', 1)
            if not isinstance(frames, int) or isinstance(frames, bool) or frames < 1:
                raise ManifestError(f'sprites: sprite {i} has no valid frame count')
            size = (r.get('width', 16), r.get('height', 16))
            if not all(isinstance(v, int) and not isinstance(v, bool) and 1 <= v <= 32767 for v in size):
                raise ManifestError(f'sprites: sprite {i} has no valid size')
            origin = r.get('origin', [0, 0])
            if (not isinstance(origin, list) or len(origin) != 2
                    or not all(isinstance(v, int) and not isinstance(v, bool) for v in origin)):
                raise ManifestError(f'sprites: sprite {i} has no valid origin')
            if size not in entry_of_size:
                entry_of_size[size] = len(page_entries)
                page_entries.append({'x': 0, 'y': 0, 'w': 16, 'h': 16, 'target_w': size[0], 'target_h': size[1]})
            rec = {'name': name, 'width': size[0], 'height': size[1], 'frames': [entry_of_size[size]] * frames}
            # Geometry a script's collisions depend on, where the manifest gives it.
            for key in ('origin', 'bbox', 'collision', 'masks'):
                if key in r:
                    rec[key] = r[key]
            out.append(rec)
        return out

    @staticmethod
    def texture_page():
        """32x32 texels: a white square on the left, a glyph's box outline on the right."""
        white, clear = 0xFFFFFFFF, 0
        texels = []
        for y in range(32):
            for x in range(32):
                if x < 16 and y < 16:
                    texels.append(white)
                elif 17 <= x <= 22 and 2 <= y <= 11 and (x in (17, 22) or y in (2, 11)):
                    texels.append(white)
                else:
                    texels.append(clear)
        return {'width': 32, 'height': 32, 'raw': {'width': 32, 'height': 32, 'texels': texels}}

    def font_records(self):
        """Every font draws the printable ASCII range with one box glyph (space blank)."""
        glyphs = [{'char': c, 'x': 1, 'y': 2, 'w': 0 if c == 32 else 6, 'h': 10, 'shift': 7, 'offset': 0}
                  for c in range(32, 127)]
        out = []
        for i in range(max(self.fonts) + 1 if self.fonts else 0):
            r = self.fonts.get(i)
            if r is None:
                out.append(None)
                continue
            name = r.get('name') or f'__font_{i}'
            size = r.get('size', 12)
            if not isinstance(size, (int, float)) or isinstance(size, bool) or size <= 0:
                raise ManifestError(f'fonts: font {i} has no valid size')
            out.append({'name': name, 'face': name, 'size': size, 'first': 32, 'last': 126, 'page_entry': 0,
                        'glyphs': glyphs})
        return out

    def shader_records(self):
        """Each shader: the shared pass-through vertex stage and the manifest's pixel stage, whose
        uniform block is declared from the manifest's uniforms so the two cannot disagree."""
        out = []
        vertex = read_stage(self.manifest, 'shaders/pass.vsh') if self.shaders else ''
        for i in range(max(self.shaders) + 1 if self.shaders else 0):
            r = self.shaders.get(i)
            if r is None:
                out.append(None)
                continue
            uniforms = []
            for u in r.get('uniforms', []):
                if (not isinstance(u, list) or len(u) != 2 or not isinstance(u[0], str) or not IDENT.match(u[0])
                        or u[1] not in (1, 2, 3, 4)):
                    raise ManifestError(f'shaders: shader {i}: a uniform is a name and 1 to 4 components')
                uniforms.append({'name': u[0], 'columns': u[1]})
            if 'pixel' not in r:
                raise ManifestError(f'shaders: shader {i} has no pixel stage')
            types = {1: 'float', 2: 'vec2', 3: 'vec3', 4: 'vec4'}
            block = ''.join(f' {types[u["columns"]]} {u["name"]};' for u in uniforms)
            header = ('#version 330 core\n'
                      + (f'layout(std140) uniform PS {{{block} }};\n' if uniforms else '')
                      + 'uniform sampler2D tw_BaseTexture;\nin vec2 v_uv;\nin vec4 v_col;\nout vec4 out_Colour;\n')
            pixel = {'source': header + read_stage(self.manifest, r['pixel']),
                     'samplers': [{'name': 'tw_BaseTexture', 'register': 0}]}
            if uniforms:
                pixel['buffers'] = [{'name': 'PS', 'uniforms': uniforms}]
            out.append({
                'name': r.get('name') or f'__shader_{i}',
                'attributes': ['in_Position', 'in_Colour', 'in_TextureCoord'],
                'vertex': {'source': vertex,
                           'buffers': [{'name': 'tw_VS', 'uniforms': [
                               {'name': 'tw_Matrices', 'columns': 4, 'rows': 4, 'elements': 5}]}],
                           'inputs': [{'semantic': 'POSITION'}, {'semantic': 'COLOR'}, {'semantic': 'TEXCOORD'}]},
                'pixel': pixel,
            })
        return out


def read_stage(manifest, relative):
    """A shader stage's GLSL, kept beside the manifest."""
    if not isinstance(relative, str) or '..' in relative.split('/') or relative.startswith('/'):
        raise ManifestError(f'shaders: {relative} is no file of the manifest')
    try:
        with open(os.path.join(manifest, relative), encoding='utf-8') as f:
            return f.read()
    except OSError as e:
        raise ManifestError(f'shaders: {e}')


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    manifest, out = argv[1], argv[2]
    try:
        g = Game(manifest)
        gen = os.path.join(out, 'game', 'data', 'generated')
        write_if_changed(os.path.join(gen, 'constants.h'), g.constants_h())
        write_if_changed(os.path.join(gen, 'tables.h'), g.tables_h())
        write_if_changed(os.path.join(gen, 'tables.cpp'), g.tables_cpp())
        write_if_changed(os.path.join(out, 'description.json'), json.dumps(g.description(), indent=1) + '\n')
    except ManifestError as e:
        print(f'gamegen: {e}', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
