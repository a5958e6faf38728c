#!/usr/bin/env python3
"""Proves that gen_strings.py refuses a faulty source list and faulty translations."""

import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import gen_strings as gen  # noqa: E402

GOOD = '48001\tshared\tVersion \tabout\tVersion\n48011\tshared\tSection %s not found.\t\n' \
       '48040\tshared\t&Help\t\tHelp\n50501\tsettings\t<none>\t\tNone\n'


class SourceList(unittest.TestCase):
    def read(self, text):
        with tempfile.TemporaryDirectory() as d:
            path = Path(d) / 'strings.tsv'
            path.write_text(text, encoding='utf-8')
            return gen.read_list(path)

    def test_good_list(self):
        entries = self.read('# comment\n\n' + GOOD)
        self.assertEqual([e.id for e in entries], [48001, 48011, 48040, 50501])
        self.assertEqual(entries[0].text, 'Version ')
        self.assertEqual([e.name for e in entries], ['Version', '', 'Help', 'None'])
        self.assertEqual(self.read('48001\tshared\ta\\tb\\nc\\\\\t\n')[0].text, 'a\tb\nc\\')
        # A name is unique per owner only: each owner has a namespace of its own.
        self.assertEqual(len(self.read('48038\tshared\tOK\t\tOk\n50501\tsettings\tOK\t\tOk\n')),
                         2)

    def test_faults(self):
        cases = [
            ('48001\tshared\tA\t\n48001\tshared\tB\t\n', 'listed twice'),
            ('48002\tshared\tA\t\n48001\tshared\tB\t\n', 'keep the list sorted'),
            ('49600\ttest\tA\t\n', 'outside the test range 49501-49599'),
            ('48501\tshared\tA\t\n', 'outside the shared range'),
            ('48001\tnobody\tA\t\n', 'unknown owner'),
            ('4800\tshared\tA\t\n', 'is not a string id'),
            ('48001\tshared\tA\n', '3 columns'),
            ('48001\tshared\tA\t\tName\tmore\n', '6 columns'),
            ('48001\tshared\tA\t\t\n', '"" is not a name'),
            ('48001\tshared\tA\t\tnotAdmitted\n', 'is not a name'),
            ('48001\tshared\tA\t\t2Up\n', 'is not a name'),
            ('48001\tshared\tA\t\tNot_Admitted\n', 'is not a name'),
            ('48001\tshared\tA\t\tOk \n', 'is not a name'),
            ('48001\tshared\tA\t\tOk\n48002\tshared\tB\t\tOk\n',
             'shared::Ok is already given to id 48001'),
            ('48001\tshared\t\t\n', 'empty text'),
            ('48001\tshared\ta\\q\t\n', 'unknown escape'),
        ]
        for text, message in cases:
            with self.subTest(message):
                with self.assertRaises(gen.ListError) as caught:
                    self.read(text)
                self.assertIn(message, str(caught.exception))


class Outputs(unittest.TestCase):
    def make(self, text):
        """{file name: content} of everything the generator writes from `text`."""
        with tempfile.TemporaryDirectory() as d:
            lst = Path(d) / 'strings.tsv'
            lst.write_text(text, encoding='utf-8')
            entries = gen.read_list(lst)
            out = Path(d) / 'out'
            gen.write_cpp(entries, out / 'cpp')
            gen.write_pots(entries, out / 'pot')
            gen.write_ids_header(entries, out / 'ids' / 'text_ids.h')
            return {p.relative_to(out).as_posix(): p.read_text(encoding='utf-8')
                    for p in out.rglob('*') if p.is_file()}

    def test_ids_header(self):
        header = self.make(GOOD + '50502\tsettings\tends in \\\\\t\tBackslash\n')['ids/text_ids.h']
        self.assertIn('#include "strings/ids/text_id.h"', header)
        shared = header[header.index('namespace shared {'):header.index('}  // namespace shared')]
        self.assertIn('inline constexpr TextId Version{48001};', shared)
        self.assertIn('inline constexpr TextId Help{48040};', shared)
        self.assertNotIn('48011', shared)  # no name: not in the header
        settings = header[header.index('namespace settings {'):]
        self.assertIn('inline constexpr TextId None{50501};', settings)
        # A text's backslash in the comment must not continue the comment on the next line.
        self.assertFalse([line for line in header.split('\n') if line.endswith('\\')])

    def test_names_change_neither_tables_nor_templates(self):
        unnamed = ''.join('\t'.join(line.split('\t')[:4]) + '\n' for line in GOOD.splitlines())
        named, plain = self.make(GOOD), self.make(unnamed)
        named.pop('ids/text_ids.h')
        plain.pop('ids/text_ids.h')
        self.assertEqual(named, plain)


class Modules(unittest.TestCase):
    def check(self, name, body, complete=False):
        with tempfile.TemporaryDirectory() as d:
            lst = Path(d) / 'strings.tsv'
            lst.write_text(GOOD, encoding='utf-8')
            module = Path(d) / name
            module.write_text('msgid ""\nmsgstr "Content-Type: text/plain; charset=UTF-8\\n"\n\n'
                              + body, encoding='utf-8')
            return gen.check_module(module, gen.read_list(lst), complete)

    @staticmethod
    def entry(sid, msgid, msgstr):
        return f'msgctxt "{sid}"\nmsgid "{msgid}"\nmsgstr "{msgstr}"\n\n'

    def test_good_module(self):
        body = (self.entry(48001, 'Version ', 'Версия ')
                + self.entry(48011, 'Section %s not found.', 'Раздел %s не найден.')
                + self.entry(48040, '&Help', '&Справка'))
        self.assertEqual(self.check('quilvex.rus', body, complete=True), [])
        self.assertEqual(self.check('quilvex.rus', self.entry(48001, 'Version ', '')), [])

    def test_faults(self):
        cases = [
            ('quilvex.rus', self.entry(50501, '<none>', 'x'), 'not an id of module quilvex'),
            ('quilvex.rus', self.entry(48001, 'Old text', 'x '), 'is not the current English'),
            ('quilvex.rus', self.entry(48011, 'Section %s not found.', 'Раздел %d'),
             'directives differ'),
            ('quilvex.rus', self.entry(48011, 'Section %s not found.', 'Раздел'),
             'directives differ'),
            ('quilvex.rus', self.entry(48040, '&Help', 'Справка'), 'accelerator'),
            ('quilvex.rus', self.entry(48001, 'Version ', 'Версия'), 'trailing blanks'),
            ('quilvex.rus', self.entry(48001, 'Version ', 'a ') * 2, 'given twice'),
            ('quilvex.rus', 'msgctxt "48001"\nmsgid "Version "\n', 'no msgstr'),
            ('quilvex.RU', '', 'not a module name'),
            ('nothing.rus', '', 'not a module name'),
        ]
        for name, body, message in cases:
            with self.subTest(message):
                problems = self.check(name, body)
                self.assertTrue(any(message in p for p in problems), problems)

    def test_complete_module(self):
        problems = self.check('quilvex.rus', self.entry(48001, 'Version ', 'Версия '),
                              complete=True)
        self.assertTrue(any('id 48011 is missing' in p for p in problems), problems)
        self.assertTrue(any('id 48040 is missing' in p for p in problems), problems)


if __name__ == '__main__':
    unittest.main()
