#!/usr/bin/env python3
"""Cross-check qxtool (C++) against the independent Python reader/writer qxref.

  python3 run_interop.py [--qxtool PATH] [--workdir DIR]

Without --qxtool only qxref is exercised (its built-in checks and a
write/read round trip of the samples), so this runs before the C++ tool exists.

With --qxtool, for every sample written by qxref:
  dump       `qxtool dump FILE --json --blobs` equals the expected dump
  reimport   `qxtool export-json` then `qxtool import-json` gives a file that
             qxref reads back to the expected dump
  password   a wrong password makes qxtool dump and qxref dump fail

Prints one line per check, then "N passed, M failed"; exits 1 on any failure.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
QXREF = os.path.join(HERE, 'qxref.py')
WRONG_PASSWORD = 'not-the-password'
TIMEOUT = 300


def first_difference(expected, actual, path='$'):
    """Path and values of the first difference, or None. Numbers compare as
    floats; booleans are not numbers."""
    def is_number(v):
        return isinstance(v, (int, float)) and not isinstance(v, bool)

    if is_number(expected) and is_number(actual):
        return None if float(expected) == float(actual) else (path, expected, actual)
    if type(expected) is not type(actual):
        return (path, expected, actual)
    if isinstance(expected, dict):
        for key in sorted(set(expected) | set(actual)):
            if key not in expected or key not in actual:
                return ('%s.%s' % (path, key), expected.get(key, '<missing>'),
                        actual.get(key, '<missing>'))
            diff = first_difference(expected[key], actual[key], '%s.%s' % (path, key))
            if diff:
                return diff
        return None
    if isinstance(expected, list):
        if len(expected) != len(actual):
            return ('%s (length)' % path, len(expected), len(actual))
        for i, (e, a) in enumerate(zip(expected, actual)):
            diff = first_difference(e, a, '%s[%d]' % (path, i))
            if diff:
                return diff
        return None
    return None if expected == actual else (path, expected, actual)


def _short(v, limit=120):
    text = json.dumps(v, ensure_ascii=False) if not isinstance(v, str) else repr(v)
    return text if len(text) <= limit else text[:limit] + '...'


class Runner:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def record(self, name, ok, detail=''):
        if ok:
            self.passed += 1
            print('PASS %s' % name)
        else:
            self.failed += 1
            print('FAIL %s%s' % (name, (': ' + detail) if detail else ''))

    def compare(self, name, expected, actual):
        diff = first_difference(expected, actual)
        if diff:
            path, e, a = diff
            self.record(name, False, 'at %s expected %s, got %s' % (path, _short(e), _short(a)))
        else:
            self.record(name, True)


def run(cmd, stdout=subprocess.PIPE, env=None):
    return subprocess.run(cmd, stdout=stdout, stderr=subprocess.PIPE, env=env,
                          timeout=TIMEOUT)


def password_args(password):
    # An empty password is the default on both sides.
    return ['--password', password] if password else []


def qxref_dump(path, entry, password):
    return run([sys.executable, QXREF, 'dump', path, '--kind', entry['kind'],
                '--code-page', str(entry['codePage'])] + password_args(password))


def parse_json(result):
    if result.returncode != 0:
        raise ValueError('exit %d: %s' % (result.returncode,
                                          result.stderr.decode('utf-8', 'replace').strip()))
    return json.loads(result.stdout.decode('utf-8'))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--qxtool', help='path of the qxtool program')
    parser.add_argument('--workdir', help='where to put samples and intermediate files')
    args = parser.parse_args()

    workdir = args.workdir or tempfile.mkdtemp(prefix='qx-interop-')
    samples_dir = os.path.join(workdir, 'samples')
    out_dir = os.path.join(workdir, 'roundtrip')
    os.makedirs(out_dir, exist_ok=True)
    runner = Runner()

    selftest = run([sys.executable, QXREF, 'selftest'])
    runner.record('qxref selftest', selftest.returncode == 0,
                  '\n' + selftest.stdout.decode('utf-8', 'replace')
                  + selftest.stderr.decode('utf-8', 'replace'))

    written = run([sys.executable, QXREF, 'write-samples', samples_dir])
    runner.record('qxref write-samples', written.returncode == 0,
                  written.stderr.decode('utf-8', 'replace').strip())
    if written.returncode != 0:
        print('%d passed, %d failed' % (runner.passed, runner.failed))
        return 1
    with open(os.path.join(samples_dir, 'samples.json'), encoding='utf-8') as fh:
        manifest = json.load(fh)

    # qxtool picks its code page from the locale; the samples are cp1252 texts.
    tool_env = dict(os.environ, LC_ALL='C.UTF-8', LANG='C.UTF-8')
    tool_env.pop('LC_MESSAGES', None)

    for entry in manifest:
        name = entry['file']
        path = os.path.join(samples_dir, name)
        password = entry['password']
        with open(os.path.join(samples_dir, entry['expected']), encoding='utf-8') as fh:
            expected = json.load(fh)

        try:
            runner.compare('%s: qxref reads back' % name, expected,
                           parse_json(qxref_dump(path, entry, password)))
        except ValueError as e:
            runner.record('%s: qxref reads back' % name, False, str(e))

        if password:
            r = qxref_dump(path, entry, WRONG_PASSWORD)
            runner.record('%s: qxref refuses a wrong password' % name, r.returncode != 0)

        if not args.qxtool:
            continue

        try:
            dumped = run([args.qxtool, 'dump', path, '--json', '--blobs'] +
                         password_args(password), env=tool_env)
            runner.compare('%s: qxtool dump' % name, expected, parse_json(dumped))
        except (ValueError, OSError, subprocess.TimeoutExpired) as e:
            runner.record('%s: qxtool dump' % name, False, str(e))

        check = '%s: qxtool export-json/import-json, read by qxref' % name
        try:
            exported = os.path.join(out_dir, name + '.export.json')
            reimported = os.path.join(out_dir, name)
            with open(exported, 'wb') as fh:
                r = run([args.qxtool, 'export-json', path] + password_args(password),
                        stdout=fh, env=tool_env)
            if r.returncode != 0:
                raise ValueError('export-json exit %d: %s'
                                 % (r.returncode, r.stderr.decode('utf-8', 'replace').strip()))
            if os.path.exists(reimported):
                os.remove(reimported)
            r = run([args.qxtool, 'import-json', exported, reimported] +
                    password_args(password), env=tool_env)
            if r.returncode != 0:
                raise ValueError('import-json exit %d: %s'
                                 % (r.returncode, r.stderr.decode('utf-8', 'replace').strip()))
            runner.compare(check, expected, parse_json(qxref_dump(reimported, entry, password)))
        except (ValueError, OSError, subprocess.TimeoutExpired) as e:
            runner.record(check, False, str(e))

        if password:
            check = '%s: qxtool dump refuses a wrong password' % name
            try:
                r = run([args.qxtool, 'dump', path, '--json', '--blobs',
                         '--password', WRONG_PASSWORD], env=tool_env)
                runner.record(check, r.returncode != 0,
                              'exit 0 with a wrong password' if r.returncode == 0 else '')
            except (OSError, subprocess.TimeoutExpired) as e:
                runner.record(check, False, str(e))

    if not args.qxtool:
        print('note: no --qxtool given; only qxref was checked')
    print('%d passed, %d failed' % (runner.passed, runner.failed))
    return 1 if runner.failed else 0


if __name__ == '__main__':
    sys.exit(main())
