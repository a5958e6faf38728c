#!/usr/bin/env python3
"""Proves that gen_strings.py refuses a faulty source list and faulty translations."""

import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import gen_strings as gen  # noqa: E402

GOOD = '48001\tshared\tVersion \tabout\n48011\tshared\tSection %s not found.\t\n' \
       '48040\tshared\t&Help\t\n50501\tsettings\t<none>\t\n'


class SourceList(unittest.TestCase):
    def read(self, text):
        with tempfile.TemporaryDirectory() as d:
            path = Path(d) / 'strings.tsv'
            path.write_text(text, encoding='utf-8')
            return gen.read_list(path)

    def test_good_list(self):
        entries = self.read('# comment\n\n' + GOOD)
        self.assertEqual([e[0] for e in entries], [48001, 48011, 48040, 50501])
        self.assertEqual(entries[0][2], 'Version ')
        self.assertEqual(self.read('48001\tshared\ta\\tb\\nc\\\\\t\n')[0][2], 'a\tb\nc\\')

    def test_faults(self):
        cases = [
            ('48001\tshared\tA\t\n48001\tshared\tB\t\n', 'listed twice'),
            ('48002\tshared\tA\t\n48001\tshared\tB\t\n', 'keep the list sorted'),
            ('49600\ttest\tA\t\n', 'outside the test range 49501-49568'),
            ('48501\tshared\tA\t\n', 'outside the shared range'),
            ('48001\tnobody\tA\t\n', 'unknown owner'),
            ('4800\tshared\tA\t\n', 'is not a string id'),
            ('48001\tshared\tA\n', '3 columns'),
            ('48001\tshared\t\t\n', 'empty text'),
            ('48001\tshared\ta\\q\t\n', 'unknown escape'),
        ]
        for text, message in cases:
            with self.subTest(message):
                with self.assertRaises(gen.ListError) as caught:
                    self.read(text)
                self.assertIn(message, str(caught.exception))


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
