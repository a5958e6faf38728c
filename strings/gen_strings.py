#!/usr/bin/env python3
"""Checks the suite's source list of texts and makes the programs' tables from it.

  gen_strings.py --list strings.tsv [--cpp-dir DIR] [--pot-dir DIR] [--ids-header FILE]
                 [--check-po MODULE ...] [--complete]

Always checks the list: four or five tab-separated columns, ids ascending without
repeats, each id inside its owner's range, known escapes only, and each name (the
optional fifth column) an upper camel case identifier given once per owner. Then, as
asked:

  --cpp-dir   writes string_table_<program>.cpp for each program: its built-in table,
              the shared ids, its own ids and the language names, sorted by id;
  --ids-header writes the C++ header of the named ids, one namespace per owner
              (qx::ids::<owner>::<name>, each a qx::TextId);
  --pot-dir   writes the PO template of each module (quilvex.pot for the shared ids,
              <program>.pot for a program's ids and the language names);
  --check-po  checks translated modules (files named <module>.<code>): every entry names
              an id of that module, its msgid is the current English text, and a
              translation keeps the English text's printf directives (in order), its
              accelerator and its leading and trailing blanks;
  --complete  also requires every id of the module to be translated.

Exits with status 1 and one message per problem on standard error. Python 3 standard
library only.
"""

import argparse
import re
import sys
from collections import namedtuple
from pathlib import Path

OWNERS = {
    'shared': (48001, 48099),
    'starter': (48501, 48520),
    'converter': (48801, 48850),
    'editor': (49001, 49499),
    'test': (49501, 49599),
    'report': (50001, 50299),  # 50150-50249: the report layout editor
    'settings': (50501, 50599),
    'monitor': (51001, 51199),
    'languages': (54000, 54011),
}
PROGRAMS = ['test', 'editor', 'monitor', 'report', 'settings', 'starter', 'converter']
SHARED_MODULE = 'quilvex'

# printf directives the programs format into texts ("%s", "%d", "%3d", ...).
DIRECTIVE = re.compile(r'%(?:%|[-+ #0]*\d*(?:\.\d+)?[sdiuxXcfeEgG])')


# One row of the list; `name` is '' when the code does not use the id by name.
Entry = namedtuple('Entry', 'id owner text comment name')

# A name becomes a C++ constant: letters and digits starting with a capital (upper camel
# case), so that no name is a keyword.
NAME = re.compile(r'[A-Z][A-Za-z0-9]*')


class ListError(Exception):
    pass


def module_owners(module):
    if module == SHARED_MODULE:
        return ['shared']
    if module in PROGRAMS:
        return [module, 'languages']
    return None


def unescape(text, where):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c != '\\':
            out.append(c)
            i += 1
            continue
        if i + 1 >= len(text):
            raise ListError(f'{where}: the text ends in a lone backslash')
        e = text[i + 1]
        mapped = {'n': '\n', 't': '\t', '\\': '\\', '"': '"'}.get(e)
        if mapped is None:
            raise ListError(f'{where}: unknown escape \\{e}')
        out.append(mapped)
        i += 2
    return ''.join(out)


def read_list(path):
    """[Entry] from the source list, checked."""
    entries = []
    errors = []
    last_id = 0
    named = {}  # (owner, name) -> the id that has it
    for n, raw in enumerate(Path(path).read_text(encoding='utf-8').split('\n'), 1):
        if not raw.strip() or raw.startswith('#'):
            continue
        where = f'{path}:{n}'
        cols = raw.split('\t')
        if len(cols) not in (4, 5):
            errors.append(f'{where}: {len(cols)} columns, want 4 or 5 '
                          '(id, owner, text, comment[, name])')
            continue
        sid, owner, text, comment = cols[:4]
        name = cols[4] if len(cols) == 5 else ''
        if not re.fullmatch(r'\d{5}', sid):
            errors.append(f'{where}: "{sid}" is not a string id')
            continue
        sid = int(sid)
        if owner not in OWNERS:
            errors.append(f'{where}: unknown owner "{owner}"')
            continue
        lo, hi = OWNERS[owner]
        if not lo <= sid <= hi:
            errors.append(f'{where}: id {sid} is outside the {owner} range {lo}-{hi}')
        if sid == last_id:
            errors.append(f'{where}: id {sid} is listed twice')
        elif sid < last_id:
            errors.append(f'{where}: id {sid} comes after {last_id}; keep the list sorted')
        last_id = max(last_id, sid)
        try:
            text = unescape(text, where)
        except ListError as e:
            errors.append(str(e))
            continue
        if not text:
            errors.append(f'{where}: id {sid} has an empty text')
        if len(cols) == 5:
            if not NAME.fullmatch(name):
                errors.append(f'{where}: "{name}" is not a name (upper camel case: '
                              'letters and digits, starting with a capital letter)')
            elif (owner, name) in named:
                errors.append(f'{where}: the name {owner}::{name} is already given to id '
                              f'{named[owner, name]}')
            else:
                named[owner, name] = sid
        entries.append(Entry(sid, owner, text, comment.strip(), name))
    if errors:
        raise ListError('\n'.join(errors))
    return entries


def c_literal(text):
    out = ['"']
    for b in text.encode('utf-8'):
        ch = chr(b)
        if ch == '"' or ch == '\\':
            out.append('\\' + ch)
        elif ch == '\n':
            out.append('\\n')
        elif ch == '\t':
            out.append('\\t')
        elif 0x20 <= b < 0x7f:
            out.append(ch)
        else:
            out.append(f'\\{b:03o}')
    out.append('"')
    return ''.join(out)


def po_literal(text):
    return '"' + (text.replace('\\', '\\\\').replace('"', '\\"')
                  .replace('\n', '\\n').replace('\t', '\\t')) + '"'


def write_if_changed(path, content):
    path = Path(path)
    if path.exists() and path.read_text(encoding='utf-8') == content:
        return
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(content, encoding='utf-8')


def program_entries(entries, program):
    return [e for e in entries if e.owner in ('shared', program, 'languages')]


def write_cpp(entries, out_dir):
    for program in PROGRAMS + ['shared']:
        chosen = [e for e in entries if e.owner == 'shared'] if program == 'shared' \
            else program_entries(entries, program)
        lines = [
            '// Made by strings/gen_strings.py from strings/strings.tsv; edit the list, not this.',
            '#include "strings/string_tables.h"',
            '',
            'namespace qx::strings {',
            'namespace {',
            f'constexpr BuiltinText kTable[{len(chosen)}] = {{',
        ]
        lines += [f'    {{{e.id}, {c_literal(e.text)}}},' for e in chosen]
        lines += [
            '};',
            '}  // namespace',
            '',
            f'BuiltinTable {program}Table() {{ return kTable; }}',
            '',
            '}  // namespace qx::strings',
            '',
        ]
        write_if_changed(Path(out_dir) / f'string_table_{program}.cpp', '\n'.join(lines))


def text_hint(text, limit=60):
    """The start of a text, quoted in the list's own escapes, for a comment on one line
    (the closing quote keeps a backslash from ending the line)."""
    escaped = text.replace('\\', '\\\\').replace('\n', '\\n').replace('\t', '\\t')
    if len(escaped) > limit:
        escaped = escaped[:limit - 3].rstrip() + '...'
    return f'"{escaped}"'


def write_ids_header(entries, path):
    lines = [
        '#pragma once',
        '// Made by strings/gen_strings.py from strings/strings.tsv; edit the list, not this.',
        '// The ids the code uses by name (the list\'s fifth column), one namespace per owner.',
        '',
        '#include "strings/ids/text_id.h"',
        '',
        'namespace qx::ids {',
    ]
    for owner in OWNERS:
        named = [e for e in entries if e.owner == owner and e.name]
        lines += ['', f'namespace {owner} {{']
        lines += [f'inline constexpr TextId {e.name}{{{e.id}}};  // {text_hint(e.text)}'
                  for e in named]
        lines.append(f'}}  // namespace {owner}')
    lines += ['', '}  // namespace qx::ids', '']
    write_if_changed(path, '\n'.join(lines))


def is_c_format(text):
    # Flag only texts whose every "%" starts a directive ("(in %)" is plain text).
    return '%' in text and DIRECTIVE.sub('', text).count('%') == 0


POT_HEADER = '''# Quilvex System: {what} (language module Languages/{module}.<code>).
# Made from strings/strings.tsv; start a translation with msginit, update it with msgmerge.
#, fuzzy
msgid ""
msgstr ""
"Project-Id-Version: Quilvex System 3.8\\n"
"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\\n"
"Last-Translator: FULL NAME <EMAIL@ADDRESS>\\n"
"Language-Team: LANGUAGE <LL@li.org>\\n"
"Language: \\n"
"MIME-Version: 1.0\\n"
"Content-Type: text/plain; charset=UTF-8\\n"
"Content-Transfer-Encoding: 8bit\\n"
'''


def write_pots(entries, out_dir):
    for module in [SHARED_MODULE] + PROGRAMS:
        owners = module_owners(module)
        what = 'texts shared by all programs' if module == SHARED_MODULE \
            else f'texts of the {module.capitalize()} program'
        parts = [POT_HEADER.format(what=what, module=module)]
        for e in entries:
            if e.owner not in owners:
                continue
            block = ''
            if e.comment:
                block += f'#. {e.comment}\n'
            if is_c_format(e.text):
                block += '#, c-format\n'
            block += f'msgctxt "{e.id}"\nmsgid {po_literal(e.text)}\nmsgstr ""\n'
            parts.append(block)
        write_if_changed(Path(out_dir) / f'{module}.pot', '\n'.join(parts))


# ---- checking translated modules ----

PO_ESCAPES = {'n': '\n', 't': '\t', 'r': '\r', '"': '"', '\\': '\\'}


def po_string(rest, where):
    rest = rest.strip()
    if not rest.startswith('"'):
        raise ListError(f'{where}: a quoted string is expected')
    out = []
    i = 1
    while True:
        if i >= len(rest):
            raise ListError(f'{where}: the string is not closed')
        c = rest[i]
        i += 1
        if c == '"':
            break
        if c == '\\':
            if i >= len(rest) or rest[i] not in PO_ESCAPES:
                raise ListError(f'{where}: unknown escape')
            out.append(PO_ESCAPES[rest[i]])
            i += 1
        else:
            out.append(c)
    if rest[i:].strip():
        raise ListError(f'{where}: unexpected text after the closing quote')
    return ''.join(out)


def read_po(path):
    """[(line, context or None, msgid, msgstr, fuzzy)] of a PO file."""
    entries = []
    cur = None
    field = None
    fuzzy = False
    text = Path(path).read_bytes().decode('utf-8')
    for n, line in enumerate(text.lstrip('\ufeff').split('\n'), 1):
        line = line.strip()
        where = f'{path}:{n}'
        if not line:
            continue
        if line.startswith('#'):
            if field == 'msgstr':
                entries.append(cur)
                cur, field = None, None
            elif field is not None:
                raise ListError(f'{where}: comment inside an entry')
            if line.startswith('#,') and 'fuzzy' in [f.strip() for f in line[2:].split(',')]:
                fuzzy = True
            continue
        if line.startswith('"'):
            if field is None:
                raise ListError(f'{where}: a string outside an entry')
            cur[field] += po_string(line, where)
            continue
        word, _, rest = line.partition(' ')
        if word not in ('msgctxt', 'msgid', 'msgstr'):
            raise ListError(f'{where}: unexpected "{word}"')
        if word in ('msgctxt', 'msgid') and field == 'msgstr':
            entries.append(cur)
            cur, field = None, None
        if word == 'msgctxt' and field is not None or word == 'msgid' and field == 'msgid':
            raise ListError(f'{where}: {word} inside an entry')
        if word == 'msgstr' and field != 'msgid':
            raise ListError(f'{where}: msgstr without msgid')
        if cur is None:
            cur = {'line': n, 'msgctxt': None, 'msgid': '', 'msgstr': '', 'fuzzy': fuzzy}
            fuzzy = False
        cur[word] = po_string(rest, where)
        field = word
    if field == 'msgstr':
        entries.append(cur)
    elif field is not None:
        raise ListError(f'{path}: the last entry has no msgstr')
    return entries


def accelerator(text):
    return re.sub('&&', '', text).count('&')


def check_module(path, entries, complete):
    path = Path(path)
    module, _, code = path.name.rpartition('.')
    problems = []
    owners = module_owners(module)
    if owners is None or not re.fullmatch('[a-z]{3}', code):
        return [f'{path}: not a module name (<module>.<three-letter code>)']
    english = {e.id: e.text for e in entries if e.owner in owners}
    try:
        po = read_po(path)
    except (ListError, UnicodeDecodeError) as e:
        return [f'{path}: {e}']
    seen = set()
    for e in po:
        where = f'{path}:{e["line"]}'
        if e['msgctxt'] is None:
            if e['msgid']:
                problems.append(f'{where}: entry without a string id')
            elif 'charset=UTF-8' not in e['msgstr']:
                problems.append(f'{where}: the header must declare charset=UTF-8')
            continue
        if not re.fullmatch(r'\d+', e['msgctxt']) or int(e['msgctxt']) not in english:
            problems.append(f'{where}: "{e["msgctxt"]}" is not an id of module {module}')
            continue
        sid = int(e['msgctxt'])
        if sid in seen:
            problems.append(f'{where}: id {sid} is given twice')
        seen.add(sid)
        source = english[sid]
        if e['msgid'] != source:
            problems.append(f'{where}: id {sid}: msgid {e["msgid"]!r} is not the current '
                            f'English text {source!r}')
        tr = e['msgstr']
        if not tr or e['fuzzy']:
            if complete:
                problems.append(f'{where}: id {sid} is not translated')
            continue
        if DIRECTIVE.findall(tr) != DIRECTIVE.findall(source):
            problems.append(f'{where}: id {sid}: the directives differ from {source!r}')
        if accelerator(tr) != accelerator(source):
            problems.append(f'{where}: id {sid}: the accelerator (&) differs from {source!r}')
        for side, get in (('leading', lambda s: s[:len(s) - len(s.lstrip(' '))]),
                          ('trailing', lambda s: s[len(s.rstrip(' ')):])):
            if get(tr) != get(source):
                problems.append(f'{where}: id {sid}: {side} blanks differ from {source!r}')
    if complete:
        for sid in sorted(set(english) - seen):
            problems.append(f'{path}: id {sid} is missing')
    return problems


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--list', required=True)
    ap.add_argument('--cpp-dir')
    ap.add_argument('--pot-dir')
    ap.add_argument('--ids-header')
    ap.add_argument('--check-po', nargs='*', default=[])
    ap.add_argument('--complete', action='store_true')
    args = ap.parse_args()
    try:
        entries = read_list(args.list)
    except (ListError, OSError, UnicodeDecodeError) as e:
        print(e, file=sys.stderr)
        return 1
    if args.cpp_dir:
        write_cpp(entries, args.cpp_dir)
    if args.pot_dir:
        write_pots(entries, args.pot_dir)
    if args.ids_header:
        write_ids_header(entries, args.ids_header)
    problems = []
    for module in args.check_po:
        problems += check_module(module, entries, args.complete)
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
