#!/usr/bin/env python3
"""Writes the game's text tables as C++ constants from game/data/texts/*.json.

usage: textgen.py TEXTS_DIR OUTPUT_DIR

OUTPUT_DIR/game/data/generated/texts.h receives, for languages 0-7, the dialogue lines with their
line-breaking widths, the answers and the other texts by id, and the menu label rows (ten
languages, in the order they are added). The JSON files are the one copy of every text, in UTF-8.
"""
import json
import os
import sys

LANGUAGES = 8         # rows of the text tables
OPTION_LANGUAGES = 10  # texts of a menu label


class TextError(Exception):
    pass


def load(path):
    try:
        with open(path, encoding='utf-8') as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        raise TextError(f'{path}: {e}')


def c_string(s):
    """A C++ literal of the UTF-8 text; octal escapes stay three digits so no digit joins them."""
    out = ['"']
    for b in s.encode('utf-8'):
        c = chr(b)
        if c == '\\' or c == '"':
            out.append('\\' + c)
        elif c == '\n':
            out.append('\\n')
        elif b < 0x20 or b == 0x7f or c == '?':
            out.append('\\%03o' % b)
        else:
            out.append(chr(b) if b < 0x80 else '\\%03o' % b)
    out.append('"')
    return ''.join(out)


def need(cond, message):
    if not cond:
        raise TextError(message)


def text(v, where):
    need(isinstance(v, str), f'{where}: not a text')
    return v


def others(row, key, count, where):
    v = row.get(key)
    if v is None:
        return None
    need(isinstance(v, list) and len(v) == count, f'{where}: "{key}" needs {count} entries')
    return v


def by_id(rows, count, where):
    out = {}
    for r in rows:
        i = r.get('id')
        need(isinstance(i, int) and 0 <= i < count, f'{where}: id {i!r} outside 0-{count - 1}')
        need(i not in out, f'{where}: id {i} given twice')
        out[i] = r
    return out


def width(v, where):
    need(isinstance(v, int) and 0 <= v <= 600 and v % 5 == 0, f'{where}: width {v!r} is no multiple of 5 in 0-600')
    return v


def lines_tables(doc):
    n_lines, n_choices = doc.get('line_count'), doc.get('choice_count')
    need(isinstance(n_lines, int) and isinstance(n_choices, int), 'lines: counts missing')
    unwritten = doc.get('unwritten', {})
    lines = by_id(doc.get('lines', []), n_lines, 'lines')
    texts = [[''] * n_lines for _ in range(LANGUAGES)]
    widths = [[0] * n_lines for _ in range(LANGUAGES)]
    for i in range(n_lines):
        r = lines.get(i, {})
        where = f'line {i}'
        en = text(r['en'], where) if 'en' in r else text(unwritten['line'], where).replace('{id}', str(i))
        need(en != '', f'{where}: the English text is empty')
        w = width(r.get('width', unwritten.get('width')), where)
        texts[0][i], widths[0][i] = en, w
        other = others(r, 'other', LANGUAGES - 1, where) or [''] * (LANGUAGES - 1)
        other_w = others(r, 'other_width', LANGUAGES - 1, where) or [w] * (LANGUAGES - 1)
        for lang in range(1, LANGUAGES):
            texts[lang][i] = text(other[lang - 1], where)
            widths[lang][i] = width(other_w[lang - 1], where)
    choices = by_id(doc.get('choices', []), n_choices, 'choices')
    answers = [[''] * n_choices for _ in range(LANGUAGES)]
    for i in range(n_choices):
        r = choices.get(i, {})
        where = f'choice {i}'
        en = text(r['en'], where) if 'en' in r else text(unwritten['choice'], where).replace('{id}', str(i))
        need(en != '' and '[' not in en and ']' not in en, f'{where}: an answer is plain, non-empty text')
        answers[0][i] = en
        other = others(r, 'other', LANGUAGES - 1, where) or [''] * (LANGUAGES - 1)
        for lang in range(1, LANGUAGES):
            answers[lang][i] = text(other[lang - 1], where)
    return texts, widths, answers


def misc_table(doc):
    n = doc.get('count')
    need(isinstance(n, int), 'misc: count missing')
    rows = by_id(doc.get('texts', []), n, 'misc')
    empty = doc.get('empty_in_other_languages', {})
    blank = {(lang, i) for i in range(empty.get('ids_from', n), empty.get('ids_to', -1) + 1)
             for lang in range(1, LANGUAGES)}
    for e in empty.get('also', []):
        blank |= {(lang, e['id']) for lang in e['languages']}
    out = [[''] * n for _ in range(LANGUAGES)]
    for i in range(n):
        r = rows.get(i, {})
        where = f'misc {i}'
        en = text(r['en'], where) if 'en' in r else text(doc['unwritten'], where).replace('{id}', str(i))
        need(en != '', f'{where}: the English text is empty')
        out[0][i] = en
        other = others(r, 'other', LANGUAGES - 1, where) or [en] * (LANGUAGES - 1)
        for lang in range(1, LANGUAGES):
            out[lang][i] = '' if (lang, i) in blank else text(other[lang - 1], where)
    return out


def option_rows(doc):
    out = []
    for k, r in enumerate(doc.get('rows', [])):
        where = f'option row {k}'
        en = text(r.get('en'), where)
        need(en != '', f'{where}: no label')
        other = others(r, 'other', OPTION_LANGUAGES - 1, where) or [en] * (OPTION_LANGUAGES - 1)
        out.append([en] + [text(t, where) for t in other])
    return out


def header(texts, widths, answers, misc, options):
    o = ['// Generated by tools/gamegen/textgen.py from game/data/texts: the game\'s texts by language.',
         '#pragma once', '#include <cstdint>', '', 'namespace gametext {', '',
         f'inline constexpr int32_t kLanguages = {LANGUAGES};',
         f'inline constexpr int32_t kOptionLanguages = {OPTION_LANGUAGES};',
         f'inline constexpr int32_t kLineCount = {len(texts[0])};',
         f'inline constexpr int32_t kChoiceCount = {len(answers[0])};',
         f'inline constexpr int32_t kMiscCount = {len(misc[0])};',
         f'inline constexpr int32_t kOptionRowCount = {len(options)};', '']

    def strings(name, rows):
        o.append(f'inline constexpr const char* {name}[kLanguages][{len(rows[0])}] = {{')
        for row in rows:
            o.append('  {')
            o.extend(f'    {c_string(s)},' for s in row)
            o.append('  },')
        o.append('};')
        o.append('')

    strings('kLineText', texts)
    o.append(f'inline constexpr int16_t kLineWidth[kLanguages][{len(widths[0])}] = {{')
    for row in widths:
        o.append('  {' + ', '.join(str(w) for w in row) + '},')
    o += ['};', '']
    strings('kChoiceText', answers)
    strings('kMiscText', misc)
    o.append('struct OptionRow {')
    o.append('  const char* text[kOptionLanguages];')
    o.append('};')
    o.append('inline constexpr OptionRow kOptionRows[kOptionRowCount] = {')
    for r in options:
        o.append('  {{' + ', '.join(c_string(s) for s in r) + '}},')
    o += ['};', '', '}  // namespace gametext', '']
    return '\n'.join(o)


def write_if_changed(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == content:
                return
    except OSError:
        pass
    with open(path, 'w', encoding='utf-8') as f:
        f.write(content)


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    src, out = argv[1], argv[2]
    try:
        texts, widths, answers = lines_tables(load(os.path.join(src, 'lines.json')))
        misc = misc_table(load(os.path.join(src, 'misc.json')))
        options = option_rows(load(os.path.join(src, 'options.json')))
        write_if_changed(os.path.join(out, 'game', 'data', 'generated', 'texts.h'),
                         header(texts, widths, answers, misc, options))
    except (TextError, KeyError, TypeError) as e:
        print(f'textgen: {e}', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
