#!/usr/bin/env python3
"""Fails when a library reaches up a layer.

  check_layers.py SOURCE_DIR

Reads every first-party C++ file and checks its project includes ("core/format/...",
"widgets/dialogs/...") against the layers below, and its Qt includes against the Qt
modules its layer may use. The compiler refuses <QColor> in a library that does not
link Qt Gui, but not <QtGui/QColor> (Qt's include root is shared), nor a header of a
layer above, since every target shares the source root as its include folder.

A library may include its own folder and the folders listed for it. Tests and test
support may also include tests/support/. A program may include any library and its own
folder; its tests may also use another program's libraries (the Test's network tests run
the Monitor's service in the same process). Exits 1 with one line per crossing.
Python 3 standard library only.
"""

import re
import sys
from pathlib import Path

# The named text ids (strings/ids: the TextId type and the header generated from
# strings.tsv) are below everything: core/base's errors name shared texts.
TEXT_IDS = 'strings/ids'
CORE_BASE = [TEXT_IDS, 'core/base']
LAYERS = {
    TEXT_IDS: [],
    'core/base': [TEXT_IDS],
    'core/format': CORE_BASE,
    'core/settings': CORE_BASE,
    'core/l10n': CORE_BASE + ['core/settings'],
    'core/session': CORE_BASE + ['core/format'],
    'core/legacy': CORE_BASE + ['core/format'],
    'core/filter': CORE_BASE + ['core/format'],
    'metafile': CORE_BASE,
    'richtext': CORE_BASE + ['metafile'],
    'ole': CORE_BASE + ['metafile'],
    'report': CORE_BASE + ['core/format', 'core/filter'],
    'remote': CORE_BASE,
    'strings': CORE_BASE + ['core/settings', 'core/l10n'],
    'widgets/containers': CORE_BASE + ['core/format', 'richtext', 'ole', 'metafile'],
    'widgets/dialogs': CORE_BASE + ['core/format', 'core/settings'],
    'widgets/positioning': [],
    'tests/support': None,  # test fixtures may use any library
}
# strings/ids before strings: a folder is found by its first matching prefix.
LIBRARIES = [TEXT_IDS, 'core/base', 'core/format', 'core/settings', 'core/l10n', 'core/session',
             'core/legacy', 'core/filter', 'metafile', 'richtext', 'ole', 'report', 'remote',
             'strings', 'widgets/containers', 'widgets/dialogs', 'widgets/positioning']
# Inside a program, parts that must not see the others: the Monitor's service and
# listener have no window.
PROGRAM_PARTS = {
    'apps/quilvex-monitor/service': ['apps/quilvex-monitor/service'],
    'apps/quilvex-monitor/listener': ['apps/quilvex-monitor/listener'],
}
# Qt modules a library folder may not include, even by their module path.
NO_QT = {
    'core': ('QtGui', 'QtWidgets', 'QtPrintSupport', 'QtNetwork'),
    'strings': ('QtGui', 'QtWidgets', 'QtPrintSupport', 'QtNetwork'),
    'remote': ('QtGui', 'QtWidgets', 'QtPrintSupport'),
    'metafile': ('QtWidgets', 'QtPrintSupport'),
    'richtext': ('QtWidgets', 'QtPrintSupport'),
    'ole': ('QtWidgets', 'QtPrintSupport'),
    'report': ('QtWidgets', 'QtPrintSupport'),
}
QT_INCLUDE = re.compile(r'^\s*#\s*include\s+<(Qt[A-Za-z]+)/', re.M)
# The text ids link nothing, not even Qt Core.
ANY_QT_INCLUDE = re.compile(r'^\s*#\s*include\s+<(Q[A-Za-z/]+)>', re.M)
FIRST_PARTY = ['core', 'richtext', 'ole', 'report', 'widgets', 'remote', 'strings', 'apps', 'tests',
               'fuzz', 'bench']
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(include):
    """The layer folder an include names, or None for a file outside the project."""
    for lib in LIBRARIES + ['tests/support']:
        if include.startswith(lib + '/'):
            return lib
    m = re.match(r'(apps/[^/]+)/', include)
    return m.group(1) if m else None


def is_test(path):
    return path.stem.endswith('_test') or 'test_support' in path.stem or \
        'test_fixtures' in path.stem or path.stem.endswith('_fixture')


def allowed(rel, include, test):
    target = folder_of(include)
    if target is None:
        return True
    if target == 'tests/support':
        return test or rel.startswith('tests/support/')
    own = next((lib for lib in LIBRARIES + ['tests/support'] if rel.startswith(lib + '/')), None)
    if own is not None:
        below = LAYERS[own]
        return below is None or target == own or target in below
    m = re.match(r'(apps/[^/]+)/', rel)
    if m:
        program = m.group(1)
        for part, sees in PROGRAM_PARTS.items():
            if rel.startswith(part + '/') and not test:
                if target.startswith('apps/') or target.startswith('widgets/'):
                    if not any(include.startswith(s + '/') for s in sees):
                        return False
        if target.startswith('apps/') and target != program and not test:
            return False
        return True
    return True  # fuzz targets and benchmarks may use any library


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else '.').resolve()
    problems = []
    for top in FIRST_PARTY:
        for path in sorted((root / top).rglob('*')):
            if path.suffix not in ('.h', '.cpp') or 'build' in path.relative_to(root).parts:
                continue
            rel = path.relative_to(root).as_posix()
            text = path.read_text(encoding='utf-8', errors='replace')
            for m in INCLUDE.finditer(text):
                include = m.group(1)
                if not allowed(rel, include, is_test(path)):
                    line = text.count('\n', 0, m.start()) + 1
                    problems.append(f'{rel}:{line}: includes "{include}", which is not below it')
            if rel.startswith(TEXT_IDS + '/'):
                for m in ANY_QT_INCLUDE.finditer(text):
                    line = text.count('\n', 0, m.start()) + 1
                    problems.append(f'{rel}:{line}: includes <{m.group(1)}>; the text ids use '
                                    'nothing but the language')
            banned = NO_QT.get(rel.split('/')[0], ())
            for m in QT_INCLUDE.finditer(text):
                if m.group(1) in banned:
                    line = text.count('\n', 0, m.start()) + 1
                    problems.append(f'{rel}:{line}: includes {m.group(1)}, which its layer does not link')
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        return 1
    print('layers: no library reaches up')
    return 0


if __name__ == '__main__':
    sys.exit(main())
